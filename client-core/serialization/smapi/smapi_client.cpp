#include "serialization/smapi/smapi_client.h"

#include "serialization/smapi/smapi_encrypted_message_records.h"
#include "serialization/smapi/smapi_file_records.h"
#include "serialization/smapi/smapi_post_records.h"
#include "serialization/smapi/smapi_query_records.h"
#include "serialization/smapi/smapi_statistics_event_records.h"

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
    // request or answer, keeps that work off the first request. The list holds the records that
    // only name a GET's path parameters too; records that only occur inside these fill theirs when
    // first used.
    QMutexLocker lock(&mutex_);
    constructOnce<
        PostChatMessageData_v3, PostChatMessageResponseData_v2, PostChatServiceMessageData_v2,
        PostChatServiceMessageResponseData_v1, PostEncryptedChatMessageData_v3, PostEncryptedChatMessageResponseData_v2,
        GetEncryptHeaderResponseData_v1, GetChatMessagesByOffsetData_v1, GetChatMessagesByOffsetResponseData_v1,
        GetChatServiceMessagesItemData_v1, GetChatServiceMessagesData_v1, GetChatServiceMessagesResponseData_v1,
        PostPrepareFileUploadData_v1, PostPrepareFileUploadResponseData_v1, PostAmplitudeStatisticsEventData_v1,
        PostAmplitudeStatisticsEventDataResponse_v1, GetEncryptHeaderData_v1, GetEncryptHeaderResponseData_v1>();
}

} // namespace Messenger::smapi::client

#include "moc_smapi_client.cpp"
