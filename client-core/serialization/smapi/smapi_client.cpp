#include "serialization/smapi/smapi_client.h"

#include <QMutexLocker>

namespace Messenger::smapi::client {

QMutex SMAPIClient::mutex_;

namespace {

template<typename... Records> void constructOnce()
{
    (Records(), ...);
}

} // namespace

SMAPIClient::SMAPIClient(QNetworkAccessManager *manager, QObject *parent) : SMAPIClientBase(manager, parent)
{
    qRegisterMetaType<Error>("Error");
    // A record's field table is complete after its first construction; doing it here, before any
    // answer arrives, keeps that work off the first request. Records that only occur inside these
    // fill theirs when first decoded.
    QMutexLocker lock(&mutex_);
    constructOnce<PostChatMessageResponseData_v2, PostChatServiceMessageResponseData_v1,
                  PostEncryptedChatMessageResponseData_v2, GetEncryptHeaderResponseData_v1,
                  GetChatMessagesByOffsetResponseData_v1, GetChatServiceMessagesResponseData_v1,
                  PostPrepareFileUploadResponseData_v1, PostAmplitudeStatisticsEventDataResponse_v1>();
}

} // namespace Messenger::smapi::client
