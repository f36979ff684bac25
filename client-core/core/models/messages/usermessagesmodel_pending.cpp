#include "core/models/messages/usermessagesmodel.h"

// The operations the model is still to grow: present in the interface, answering nothing (or the
// least answer) until their part of the model is built.

void UserMessagesModel::clearChatMessages(qint64, bool) { }

void UserMessagesModel::removeChatMessages(qint64, const QList<qint64> &) { }

void UserMessagesModel::markMessagesRemoved(qint64, const QList<qint64> &) { }

int UserMessagesModel::editMessage(qint64, const QString &, const QByteArray &)
{
    return 1;
}

bool UserMessagesModel::searchChatMessages(qint64, const QString &, qint64, qint64, QList<qint64> &)
{
    return false;
}

bool UserMessagesModel::getChatMessagesWithMimeType(qint64, const QByteArray &, qint64, qint64, QList<qint64> &)
{
    return false;
}

void UserMessagesModel::onChatMessageEdited(const std::shared_ptr<DownloadedMessage> &) { }
