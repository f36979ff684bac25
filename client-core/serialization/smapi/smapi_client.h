#pragma once

#include "serialization/smapi/smapi_client_base.h"
#include "serialization/smapi/smapi_response_records.h"

#include <QMutex>

// Constructed on any thread; used afterwards only on its owner's thread (see SMAPIClientBase).
namespace Messenger::smapi::client {

// The message service's typed commands. Each signal is emitted for every completed command of its
// endpoint, whoever sent it: a receiver tells its own answer by the id the command returned.
class SMAPIClient : public SMAPIClientBase
{
    Q_OBJECT

public:
    explicit SMAPIClient(QNetworkAccessManager *manager = nullptr, QObject *parent = nullptr);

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
