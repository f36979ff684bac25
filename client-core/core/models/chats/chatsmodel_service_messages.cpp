#include "core/models/chats/chatsmodel.h"

// Chat changes that service messages bring: until this area is built they change nothing, and no
// onSuccess is called, so no service message line is added.

void ChatsModel::onCallbackCreated(qint64, QByteArray, QList<QPair<QByteArray, QByteArray>>, QString, QByteArray,
                                   QDateTime, qint64, QByteArray, QByteArray, std::function<void()>)
{ }

void ChatsModel::onCallbackCreatedV2(qint64, QByteArray, ChatInfoParams, std::function<void()>)
{ }

void ChatsModel::onCallbackNameChanged(qint64, QByteArray, QString, QDateTime)
{ }

void ChatsModel::onCallbackAvatarChanged(qint64, QByteArray, QByteArray, QDateTime)
{ }

void ChatsModel::onCallbackYouAdded(qint64, QByteArray, ChatInfoParams, std::function<void()>)
{ }

void ChatsModel::onCallbackGroupChatMuteChanged(qint64, bool)
{ }

void ChatsModel::onMessageFromUnknownGroupChat(qint64)
{ }

void ChatsModel::onCallbackGroupChatAdded(qint64)
{ }

void ChatsModel::onCallbackGroupChatDeletedByServiceMessage(qint64)
{ }

void ChatsModel::onCallbackClosedAndDeleted(qint64)
{ }

void ChatsModel::onCallbackChatFirstMessagesUpdatedViaImport(QList<ChatFirstMessagesInfo>)
{ }
