// Chat state: unread counts, read pointers and modified chats.

#include "core/api/messages/messagesendreceiveapiv3.h"

namespace CoreApi::ApiV2 {

void MessageSendReceiveHttpApi::getChatUnreadMessageCount(qint64)
{ }
void MessageSendReceiveHttpApi::updateChatLastReadPtr(quint64, qint64)
{ }
void MessageSendReceiveHttpApi::getModifiedChatsInfoV2(const QDateTime &)
{ }
void MessageSendReceiveHttpApi::setModifiedChatsInfoTimestamp(const QDateTime &)
{ }
void MessageSendReceiveHttpApi::updateModifiedChatsInfoTimestamp(const QDateTime &)
{ }
void MessageSendReceiveHttpApi::updateServiceMessageReadPointers(const QHash<qint64, QByteArray> &)
{ }
void MessageSendReceiveHttpApi::onGetChatUnreadMessageCountResult(qulonglong, qulonglong, qlonglong)
{ }
void MessageSendReceiveHttpApi::onUpdateChatLastReadPtrResult(qulonglong, qulonglong)
{ }
void MessageSendReceiveHttpApi::onGetModifiedChatsInfoV4Result(qulonglong, qulonglong,
                                                               std::optional<QList<Messenger::ChatUserInfoData>>)
{ }
void MessageSendReceiveHttpApi::onGetModifiedChatsInfoV6Result(qulonglong, qulonglong, QList<ModifiedChatsInfoV6Item>)
{ }
void MessageSendReceiveHttpApi::onCallbackGetChatsWithUnreadServiceMessageForDeviceResult(qulonglong, qulonglong,
                                                                                          QList<qint64>)
{ }
void MessageSendReceiveHttpApi::onCallbacketSetChatsLastReadServiceMessageForDevice(qulonglong, qulonglong)
{ }
void MessageSendReceiveHttpApi::fetchReadPointersFromCache()
{ }
void MessageSendReceiveHttpApi::fetchServiceMessagesReadPointersFromCache()
{ }

} // namespace CoreApi::ApiV2
