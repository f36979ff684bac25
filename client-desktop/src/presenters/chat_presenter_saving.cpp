// The chat presenter's saving of attachments outside the container: the container files of a
// message or of the selection, and one attachment onto a file the user chose.
#include "base/gui_affinity.h"
#include "entries/attachment_message_entry.h"
#include "interfaces/i_container_file_service.h"
#include "interfaces/i_message_repository.h"
#include "presenters/chat_presenter.h"
#include "presenters/chat_presenter_log.h"
#include "registry/client_root.h"
#include "registry/registry.h"
#include "repositories/file_repository.h"

#include <QFileInfo>

void ChatPresenter::handleAttachmentSaveToClicked(Int64 messageId, const QUrl &targetFile)
{
    GUI_THREAD_ONLY();
    auto *messages = Registry::object<IMessageRepository>();
    if (messages == nullptr) {
        logUnavailable(this, "handleAttachmentSaveToClicked", kNoMessageRepository);
        return;
    }
    const QSharedPointer<MessageEntry> message = messages->findMessage(messageId.value());
    auto *attachment = dynamic_cast<AttachmentMessageEntry *>(message.data());
    IContainerFileService *files = ClientRoot::containerFileService();
    const QString target = targetFile.toLocalFile();
    if (attachment == nullptr || attachment->getState() != MessageEntry::ContentAvailable || files == nullptr
        || target.isEmpty())
        return;
    const QFileInfo info(target);
    files->requestExportFileFromContainer(messageId.value(), chatId().value(), attachment->getFilePath(),
                                          info.absolutePath(), info.fileName());
}

QVariantList ChatPresenter::getAttachmentFiles(Int64 messageId)
{
    GUI_THREAD_ONLY();
    auto *messages = Registry::object<IMessageRepository>();
    if (messages == nullptr) {
        logUnavailable(this, "getAttachmentFiles", kNoMessageRepository);
        return {};
    }
    const QList<qint64> ids = selection_.isEmpty() ? QList<qint64> {messageId.value()} : selection_.attachmentIds();
    QVariantList files;
    for (const qint64 id : qAsConst(ids)) {
        const QSharedPointer<MessageEntry> message = messages->findMessage(id);
        auto *attachment = dynamic_cast<AttachmentMessageEntry *>(message.data());
        if (attachment != nullptr && attachment->getState() == MessageEntry::ContentAvailable) {
            QUrl url;
            url.setScheme(FileRepository::getContainerFSScheme());
            url.setPath(attachment->getFilePath(), QUrl::DecodedMode);
            files.append(url);
            continue;
        }
        if (message.isNull())
            qCWarning(lcChatPresenter) << "getAttachmentFiles"
                                       << "Unable to get a MessageEntry instance";
        else
            qCWarning(lcChatPresenter) << "getAttachmentFiles"
                                       << "Previously 'downloaded' message content is not available now.";
        emit chatActionError(tr("Unable to obtain the list of downloaded files."));
        clearSelectedMessages();
        return {};
    }
    return files;
}
