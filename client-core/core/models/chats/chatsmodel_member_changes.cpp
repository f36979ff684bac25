#include "core/models/chats/chatsmodel.h"

// Membership and rights changes that service messages bring: until this area is built they change
// nothing, and no onSuccess is called.

void ChatsModel::onCallbackUserAdded(qint64, QByteArray, QByteArray, QString, QDateTime, std::function<void()>, bool)
{ }

void ChatsModel::onCallbackUserRemoved(qint64, QByteArray, QByteArray, QDateTime)
{ }

void ChatsModel::onCallbackLeaved(qint64, QByteArray, QDateTime)
{ }

void ChatsModel::onCallbackSetRights(qint64, QByteArray, QByteArray, CoreApi::ChatMemberRole, QDateTime,
                                     std::function<void()>, QList<QPair<QByteArray, quint8>>)
{ }

void ChatsModel::onCallbackExcluded(qint64, QByteArray, QDateTime)
{ }

void ChatsModel::onCallbackUserJoined(qint64, QByteArray, QDateTime)
{ }

void ChatsModel::onCallbackClosed(qint64, QByteArray, QDateTime)
{ }
