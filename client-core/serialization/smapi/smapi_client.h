#pragma once

#include "serialization/smapi/smapi_client_base.h"
#include "serialization/smapi/smapi_response_records.h"

#include <QMutex>

namespace Messenger {
class GetChatServiceMessagesItemData_v1;
}

// Constructed on any thread; used afterwards only on its owner's thread (see SMAPIClientBase).
namespace Messenger::smapi::client {

// The message service's typed commands. Each signal is emitted for every completed command of its
// endpoint, whoever sent it: a receiver tells its own answer by the id the command returned.
class SMAPIClient : public SMAPIClientBase
{
    Q_OBJECT

public:
    explicit SMAPIClient(QNetworkAccessManager *manager = nullptr, QObject *parent = nullptr);

    // Typed commands whose request is not one record. Each returns the request id that its answer
    // signal carries, or 0 when nothing was sent.
    // A page of a chat's messages, all parameters in the path (smapi_client_queries.cpp).
    RequestId getChatMessagesByOffset(qint64 chatId, qint64 fromMessageId, qint32 offset, quint32 count,
                                      qint64 horizon);
    // The service messages of several chats, the query in the path (smapi_client_queries.cpp).
    RequestId getChatServiceMessages(const QList<GetChatServiceMessagesItemData_v1> &items, unsigned int count);
    // One statistics event, a JSON text (smapi_client_events.cpp).
    RequestId postAmplitudeStatisticsEvent(const QByteArray &event);

signals:
    void postChatMessageResponse(RequestId requestId, Error error, const PostChatMessageResponseData &response);
    void postChatServiceMessageResponse(RequestId requestId, Error error,
                                        const PostChatServiceMessageResponseData &response);
    void postEncryptedChatMessageResponse(RequestId requestId, Error error,
                                          const PostEncryptedChatMessageResponseData &response);
    void getEncryptHeaderResponse(RequestId requestId, Error error, const GetEncryptHeaderResponseData &response);
    void getChatMessagesByOffsetResponse(RequestId requestId, Error error,
                                         const GetChatMessagesByOffsetResponseData &response);
    void getChatServiceMessagesResponse(RequestId requestId, Error error,
                                        const GetChatServiceMessagesResponseData &response);
    void postPrepareFileUploadResponse(RequestId requestId, Error error,
                                       const PostPrepareFileUploadResponseData &response);
    void postAmplitudeStatisticsEventResponse(RequestId requestId, Error error,
                                              const PostAmplitudeStatisticsEventDataResponse &response);

private:
    // Serializes the record registration of clients made at the same time on several threads.
    static QMutex mutex_;
};

} // namespace Messenger::smapi::client
