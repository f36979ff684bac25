/*
 * Sends service messages, plain chat messages and analytics events through the SMAPI client and
 * brings each answer back to its own request. The two message senders fill a record and pass it to
 * postOnce, which waits for the matching request id; finishPost then reports, logs and emits
 * callbackSendMessageResult. A message that cannot be posted emits Failed at once, so both ways
 * end in that signal. Events go through postOnce to finishEvent but emit no result signal: the
 * caller learns of success through an optional callback.
 */
#include "core/network/http/message_service_results.h"
#include "core/network/http/messageserviceclient.h"
#include "serialization/smapi/smapi_client.h"
#include "serialization/smapi/smapi_post_records.h"

#include <QMetaObject>
#include <QThread>

#include <memory>

namespace CoreApi::ApiV2 {

namespace {

using Messenger::smapi::client::RequestId;
using Messenger::smapi::client::SMAPIClient;

// Hands the answer to the request that `send` makes to `handle`, once, on a context object that
// is a child of `owner`, so a handler whose answer never comes goes with the client. False when
// nothing was sent; the handler is gone by then.
template<typename Response, typename Send>
bool postOnce(QObject *owner, SMAPIClient *smapi,
              void (SMAPIClient::*signal)(RequestId, Messenger::Error, const Response &), Send send,
              std::function<void(const Messenger::Error &, const Response &)> handle)
{
    auto *context = new QObject(owner);
    // The id is known only when send returns, after the slot is connected, so the slot reads it
    // through this shared cell. It starts at 0, the value that also stands for nothing sent.
    auto ownRequest = std::make_shared<RequestId>(0);
    QObject::connect(smapi, signal, context,
                     [context, ownRequest, handle = std::move(handle)](RequestId requestId, Messenger::Error error,
                                                                       const Response &response) {
                         // Requests of the same kind answer through one signal: with 7 and 8
                         // pending, the slot that owns 7 skips the answer to 8.
                         if (requestId != *ownRequest)
                             return;
                         handle(error, response);
                         // Deleting the context ends the connection, so it comes after the
                         // handler, and a repeated answer finds no slot.
                         delete context;
                     });
    *ownRequest = send();
    if (*ownRequest != 0)
        return true;
    // With no request there is no answer that would delete the context, so it goes here.
    delete context;
    return false;
}

// Report texts are Latin-1 and end at the first NUL byte.
QString reportText(const QByteArray &text)
{
    return QString::fromLatin1(text.constData());
}

} // namespace

void MessageServiceClient::sendServiceMessage(qint64 senderMessageId, const FileInfo &info, const QByteArray &data)
{
    Messenger::PostChatServiceMessageData_v2 record;
    record.chatId = info.chatId;
    record.silent = info.silent;
    record.message = data;
    record.serviceData = data;
    record.encrypted = false;
    record.mentionList = info.mentionList;
    // A null client short-circuits to false, the same value as a post that was not sent, so the
    // one branch below covers both.
    const bool sent
        = smapiClient_
        && postOnce<Messenger::PostChatServiceMessageResponseData>(
              this, smapiClient_, &SMAPIClient::postChatServiceMessageResponse,
              [this, &record] {
                  // This runs before postOnce returns, so the local record can be captured by
                  // reference. The answer handler runs later and therefore holds copies of
                  // senderMessageId and info.
                  return smapiClient_->postCommand("/chat_service_message", record,
                                                   &SMAPIClient::postChatServiceMessageResponse);
              },
              [this, senderMessageId, info](const Messenger::Error &error,
                                            const Messenger::PostChatServiceMessageResponseData &response) {
                  qCDebug(lcMessageServiceClient)
                      << qUtf8Printable(objectName())
                      << "sendServiceMessage postChatServiceMessageResponse:" << error.errorString();
                  // An answer without a message id is passed on as 0.
                  finishPost(PostKind::Service, senderMessageId, info, error, response.messageId.value_or(0));
              });
    if (!sent)
        emit callbackSendMessageResult(senderMessageId, MessageServiceRequestResult::Failed, 0, QDateTime());
}

void MessageServiceClient::sendNonSecretMessage(qint64 senderMessageId, const FileInfo &info, const QByteArray &data)
{
    Messenger::PostChatMessageData_v3 record;
    record.data = data;
    record.chatId = info.chatId;
    record.senderMessageId = senderMessageId;
    record.mentionList = info.mentionList;
    // Only a positive id marks an edit; for 0 or less the field stays unset.
    if (info.editMessageId > 0)
        record.editMessageId = info.editMessageId;
    const bool sent
        = smapiClient_
        && postOnce<Messenger::PostChatMessageResponseData>(
              this, smapiClient_, &SMAPIClient::postChatMessageResponse,
              [this, &record] {
                  return smapiClient_->postCommand("/chat_message_v2", record, &SMAPIClient::postChatMessageResponse);
              },
              [this, senderMessageId, info](const Messenger::Error &error,
                                            const Messenger::PostChatMessageResponseData &response) {
                  finishPost(PostKind::Plain, senderMessageId, info, error, response.messageId.value_or(0));
              });
    if (!sent)
        emit callbackSendMessageResult(senderMessageId, MessageServiceRequestResult::Failed, 0, QDateTime());
}

// Common end of both posts, for success and failure alike. The signal goes out last, after the
// report and the log call, with an empty creation time because no such value reaches this method.
void MessageServiceClient::finishPost(PostKind kind, qint64 senderMessageId, const FileInfo &info,
                                      const Messenger::Error &error, qint64 serverMessageId)
{
    const bool service = kind == PostKind::Service;
    const QString operation = service ? QStringLiteral("sendServiceMessage") : QStringLiteral("sendNonSecretMessage");
    // An unreachable service is NetworkProblem here: the caller waits and retries without
    // counting the attempt, so there is nothing to report.
    const MessageServiceRequestResult result = messageServiceResultOf(error);
    // Results other than Failed skip the reports and go straight to the log call and the signal.
    if (result == MessageServiceRequestResult::Failed) {
        // The debug information goes out in Base64, which holds no NUL byte, so reportText keeps
        // it whole. A service post takes the other branch even for a serialize error.
        if (!service && error == Messenger::CommonError::SerializeError) {
            reportUploadError(
                reportText("sendNonSecretMessage serialize error data: " + error.debugInformation().toBase64()), info);
        } else {
            // Only the service post's error-string report names its message.
            reportUploadError(reportText(operation.toLatin1() + " error string: " + error.errorString()),
                              service ? info : FileInfo());
        }
    }
    logToFirebaseWhenError(operation, error);
    emit callbackSendMessageResult(senderMessageId, result, serverMessageId, QDateTime());
}

// Off the component's thread the call queues itself with copies of event and done, so the members
// below are read on that thread only. An event that comes before both the endpoint and the token
// are set, or without a client, is dropped, and done is not called.
void MessageServiceClient::sendEvent(const QByteArray &event, std::function<void()> done)
{
    if (QThread::currentThread() != thread()) {
        zorbel::invokeMethod(
            this, [this, event, done] { sendEvent(event, done); }, Qt::QueuedConnection);
        return;
    }
    const bool ready = apiEndpointInfoSet_ && accessTokenSet_;
    qCDebug(lcMessageServiceClient) << qUtf8Printable(objectName()) << "sendEvent"
                                    << "ready:" << ready;
    if (!ready || !smapiClient_)
        return;
    postOnce<Messenger::PostAmplitudeStatisticsEventDataResponse>(
        this, smapiClient_, &SMAPIClient::postAmplitudeStatisticsEventResponse,
        [this, &event] { return smapiClient_->postAmplitudeStatisticsEvent(event); },
        [this, done](const Messenger::Error &error, const Messenger::PostAmplitudeStatisticsEventDataResponse &) {
            finishEvent(error, done);
        });
}

// Sorts the answer to an event. done runs for Success only; network errors, timeouts and transport
// failures are written to the debug log without an upload report, and the last branch reports
// whatever the earlier ones left.
void MessageServiceClient::finishEvent(const Messenger::Error &error, const std::function<void()> &done)
{
    if (error == Messenger::CommonError::Success) {
        // The event still went out without a callback: the caller only loses its notice.
        if (done)
            done();
    } else if (error.category() == Messenger::Error::Network || error == Messenger::CommonError::Timeout
               || Messenger::smapi::client::SMAPIClientError::isTransportFailure(error)) {
        qCDebug(lcMessageServiceClient) << qUtf8Printable(objectName()) << "sendEvent network error:" << error.string();
    } else if (error == Messenger::CommonError::SerializeError) {
        reportUploadError(reportText("sendEvent serialize error data: " + error.debugInformation().toBase64()),
                          FileInfo());
    } else {
        qCDebug(lcMessageServiceClient) << qUtf8Printable(objectName()) << "sendEvent result:" << error.string();
        reportUploadError(reportText("error while sending analytics event: " + error.string()), FileInfo());
    }
    // Reached from every branch, success and network trouble included.
    logToFirebaseWhenError(QStringLiteral("sendEvent"), error);
}

} // namespace CoreApi::ApiV2
