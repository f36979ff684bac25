// The alerts of the chat service: what the user is told when the core refuses to create or delete
// a chat. Only the sentence is translated; the result's name is the same in every language.
#include "services/chat_service.h"
#include "services/chat_service_log.h"

void ChatService::onCreateGroupChatResult(qlonglong chatId, CoreApi::NewChatResult result)
{
    if (result != CoreApi::NewChatResult::Ok)
        showAlert(tr("Failed to create chat #%1: %2").arg(QString::number(chatId), resultName(result)));
}

void ChatService::onDeleteChatResult(qlonglong chatId, CoreApi::DeleteChatResult result)
{
    if (result != CoreApi::DeleteChatResult::Ok)
        showAlert(tr("Failed to delete chat #%1: %2").arg(QString::number(chatId), resultName(result)));
}

void ChatService::showAlert(const QString &text) const
{
    if (UiServiceInterface *ui = uiService_ ? uiService_() : nullptr) {
        ui->showAlert(text, kAlertTimeoutMs);
        return;
    }
    // Without a user interface (a test, the end of the program) the alert is not lost.
    qCWarning(lcChatService) << objectName() << "showAlert" << text;
}

QString ChatService::resultName(CoreApi::NewChatResult result)
{
    switch (result) {
    case CoreApi::NewChatResult::Ok:
        return QStringLiteral("Ok");
    case CoreApi::NewChatResult::UnknownError:
        return QStringLiteral("UnknownError");
    case CoreApi::NewChatResult::NetworkError:
        return QStringLiteral("NetworkError");
    case CoreApi::NewChatResult::UnacceptableGroupName:
        return QStringLiteral("UnacceptableGroupName");
    case CoreApi::NewChatResult::AvatarOversize:
        return QStringLiteral("AvatarOversize");
    }
    return QStringLiteral("Unknown_::CoreApi::NewChatResult_state(%1)").arg(quint32(result));
}

QString ChatService::resultName(CoreApi::DeleteChatResult result)
{
    switch (result) {
    case CoreApi::DeleteChatResult::Ok:
        return QStringLiteral("Ok");
    case CoreApi::DeleteChatResult::InvalidId:
        return QStringLiteral("InvalidId");
    case CoreApi::DeleteChatResult::UnknownError:
        return QStringLiteral("UnknownError");
    }
    return QStringLiteral("Unknown_::CoreApi::DeleteChatResult_state(%1)").arg(quint32(result));
}
