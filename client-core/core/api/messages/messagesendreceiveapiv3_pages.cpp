// History pages: the open requests, their answers, resends and the time-out.
//
// Each open request keeps its own deadline; the time-out timer is set for the earliest of them,
// so an answer to one request never leaves another without a time-out.

#include "core/api/messages/messagesendreceiveapiv3.h"

#include "core/api/messages/queuemanager.h"
#include "core/api/service_info_api/service_info_api_interface.h"
#include "core/network/http/messageserviceclientinterface.h"
#include "core/state_dispatcher_interface.h"
#include "core/types/errors_reports_api_interface.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <limits>

namespace CoreApi::ApiV2 {

namespace {

// The road of an edit's download, whose message is the edit, not the one a page lists.
constexpr quint32 kEditedPageOrigin = 4;

qint64 nowMs()
{
    return QDeadlineTimer::current().deadline();
}

GetChatMessagesRequestData requestDataOf(const GetChatMessagesRequestParams &params)
{
    GetChatMessagesRequestData data;
    data.opaque = qint64(params.opaque);
    data.chatId = params.chatId;
    data.fromMessageId = params.fromMessageId;
    data.offset = params.offset;
    data.count = params.count;
    data.firstMessageId = qint32(params.firstMessageId);
    return data;
}

} // namespace

void MessageSendReceiveHttpApi::getChatMessages(std::shared_ptr<GetChatMessagesRequestParams> &params)
{
    if (!params)
        return;
    auto copy = std::make_shared<GetChatMessagesRequestParams>(*params);
    copy->opaque = getUniqueOpaque();
    hashGetChatMessagesRequests_.insert(copy->opaque, qMakePair(copy, params->opaque));
    getChatMessagesStates_.insert(copy->opaque, {nowMs() + timings_.historyTimeoutMs, false});
    armGetChatMessagesTimeout();
    qCDebug(lcMessageSendReceiveHttpApi).noquote()
        << logName() << "getChatMessages"
        << "chatId:" << copy->chatId << "opaque:" << params->opaque << "request:" << copy->opaque;

    if (online_ && frontendConnection_) {
        if (stateDispatcher_)
            stateDispatcher_->setReceivingMessagesState(true);
        sendGetChatMessagesRequest(*copy);
    }

    if (params->analytics && serviceInfoApi_) {
        const QJsonObject event {{QStringLiteral("Channel Name"), params->channelName}};
        serviceInfoApi_->addAnalyticsEvent(AnalyticsEventType::ChannelMessagesLoaded,
                                           QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)),
                                           QString());
    }
}

void MessageSendReceiveHttpApi::sendGetChatMessagesRequest(const GetChatMessagesRequestParams &params)
{
    if (!messageServiceClient_)
        return;
    if (apiEndpointUrl_.isEmpty())
        pagesSentUnnamed_.insert(params.opaque);
    else
        pagesSentUnnamed_.remove(params.opaque);
    auto *client = messageServiceClient_.get();
    const GetChatMessagesRequestData data = requestDataOf(params);
    zorbel::invokeMethod(
        client, [client, data] { client->getChatMessages(data); }, Qt::QueuedConnection);
}

void MessageSendReceiveHttpApi::fetchGetChatMessages()
{
    for (auto it = hashGetChatMessagesRequests_.cbegin(); it != hashGetChatMessagesRequests_.cend(); ++it) {
        if (!online_ || !frontendConnection_)
            return;
        // A page that has come is not asked for again: its messages would be counted twice.
        if (getChatMessagesStates_.value(it.key()).answered)
            continue;
        sendGetChatMessagesRequest(*it.value().first);
    }
}

void MessageSendReceiveHttpApi::onGetChatMessagesResult(qlonglong opaque, MessageServiceRequestResult result,
                                                        QList<std::shared_ptr<GetMessagesResultData>> messages)
{
    const quint64 requestId = quint64(opaque);
    if (!hashGetChatMessagesRequests_.contains(requestId) || getChatMessagesStates_.value(requestId).answered) {
        qCDebug(lcMessageSendReceiveHttpApi).noquote() << logName() << "onGetChatMessagesResult"
                                                       << "no open request" << requestId << result;
        return;
    }

    switch (result) {
    case MessageServiceRequestResult::Success:
        break;
    case MessageServiceRequestResult::AuthorizationRequired: {
        // Sent again through the retry timer, by which time the renewal is on its way; should it
        // not arrive, the deadline ends the request.
        qCDebug(lcMessageSendReceiveHttpApi).noquote() << logName() << "onGetChatMessagesResult"
                                                       << "token rejected, renewing" << requestId;
        if (frontendConnection_) {
            auto *connection = frontendConnection_.get();
            const quint64 renewOpaque = connection->getUniqueOpaque();
            zorbel::invokeMethod(
                connection, [connection, renewOpaque] { connection->sendSMAPIRenewToken(renewOpaque); },
                Qt::QueuedConnection);
        }
        if (getChatMessagesTimer_)
            getChatMessagesTimer_->start();
        return;
    }
    case MessageServiceRequestResult::Failed:
        if (!pagesSentUnnamed_.remove(requestId))
            break;
        // Refused before the client settings named the message service, which follow the login:
        // asked again after the retry pause, within the request's deadline.
        qCDebug(lcMessageSendReceiveHttpApi).noquote() << logName() << "onGetChatMessagesResult"
                                                       << "no message service yet, retrying" << requestId;
        if (getChatMessagesTimer_)
            getChatMessagesTimer_->start();
        return;
    case MessageServiceRequestResult::NetworkProblem:
        qCDebug(lcMessageSendReceiveHttpApi).noquote() << logName() << "onGetChatMessagesResult"
                                                       << "network problem, retrying" << requestId;
        if (getChatMessagesTimer_)
            getChatMessagesTimer_->start();
        return;
    default:
        break;
    }
    if (result != MessageServiceRequestResult::Success) {
        qCWarning(lcMessageSendReceiveHttpApi).noquote() << logName() << "onGetChatMessagesResult"
                                                         << "failed" << requestId << result;
        // The retry timer keeps running: other requests may be waiting for it.
        answerGetChatMessages(requestId, ChatMessagesApiResult::ConnectionError);
        return;
    }

    const auto params = hashGetChatMessagesRequests_.value(requestId).first;
    for (const auto &record : qAsConst(messages)) {
        if (!record)
            continue;
        if (unusableMessageData(record->encrypted, record->message)) {
            reportEmptyPageRecord(*record);
            continue;
        }
        if (record->encrypted) {
            if (!messagesQueue_)
                continue;
            // On its way already by another road (a notification, a report, another page): the
            // page waits for that download and takes its message, so that it holds every message
            // of its range, each downloaded once.
            const auto queued = messagesQueue_->getDownloadOfServerMessage(record->messageId);
            if (queued && queued->origin != kEditedPageOrigin) {
                params->pendingRawMessages.insert(quint64(record->messageId), queued);
                continue;
            }
            auto item = getPendingDownloadFromGetMessagesResultData(record);
            item->getChatMessagesAptiCallOpaueData = requestId;
            if (messagesQueue_->enqueue(item))
                params->pendingRawMessages.insert(quint64(item->serverMessageId), item);
        } else {
            if (auto message = getDownloadedMessageFromGetMessagesResultData(record))
                params->messages.append(message);
        }
    }

    if (params->pendingRawMessages.isEmpty())
        answerGetChatMessages(requestId, ChatMessagesApiResult::Success);
    else
        getChatMessagesStates_[requestId].answered = true;
    fetchDownloads();
}

void MessageSendReceiveHttpApi::reportEmptyPageRecord(const GetMessagesResultData &record)
{
    if (!errorsReportsApi_)
        return;
    const QString text = QStringLiteral("onGetChatMessagesResult messageData->message.isEmpty, secret chat message: ")
        + QString::number(int(record.encrypted)) + QStringLiteral(" sent timestamp: ")
        + record.created.toUTC().toString(Qt::TextDate) + QStringLiteral(" server message id: ")
        + QString::number(record.messageId);
    auto *reports = errorsReportsApi_.get();
    const QByteArray sender = record.senderId;
    const qulonglong senderMessageId = qulonglong(record.senderMessageId);
    const qint64 chatId = record.chatId;
    zorbel::invokeMethod(reports, [reports, text, sender, senderMessageId, chatId] {
        reports->reportDownloadError(text, sender, senderMessageId, QByteArray(), chatId, 0, 0);
    });
}

void MessageSendReceiveHttpApi::processGetChatMessagesResultMessage(
    const std::shared_ptr<FileForDeviceExInternal2> &item, const DownloadedMessage &message, bool success)
{
    // Every open page that waits for this message takes it, whichever road downloaded it.
    if (item->origin == kEditedPageOrigin)
        return;
    const quint64 serverMessageId = quint64(item->serverMessageId);
    QList<quint64> waiting;
    for (auto it = hashGetChatMessagesRequests_.cbegin(); it != hashGetChatMessagesRequests_.cend(); ++it) {
        if (it.value().first && it.value().first->pendingRawMessages.contains(serverMessageId))
            waiting.append(it.key());
    }
    if (waiting.isEmpty() && item->origin == 2)
        qCDebug(lcMessageSendReceiveHttpApi).noquote()
            << logName() << "processGetChatMessagesResultMessage"
            << "!hashGetChatMessagesRequests_.contains(msg->getChatMessagesAptiCallOpaueData) (request canceled)";
    for (const quint64 requestId : qAsConst(waiting)) {
        const auto params = hashGetChatMessagesRequests_.value(requestId).first;
        if (success)
            params->messages.append(std::make_shared<DownloadedMessage>(message));
        params->pendingRawMessages.remove(serverMessageId);
        qCDebug(lcMessageSendReceiveHttpApi).noquote()
            << logName() << "processGetChatMessagesResultMessage"
            << "pendingRawMessages.count:" << params->pendingRawMessages.count() << "messagesQueue->canFetchDownloads:"
            << (messagesQueue_ && messagesQueue_->canFetchDownloads() ? "true" : "false");
        if (params->pendingRawMessages.isEmpty())
            answerGetChatMessages(requestId, ChatMessagesApiResult::Success);
    }
}

void MessageSendReceiveHttpApi::answerGetChatMessages(quint64 requestId, ChatMessagesApiResult result)
{
    const auto entry = hashGetChatMessagesRequests_.take(requestId);
    getChatMessagesStates_.remove(requestId);
    pagesSentUnnamed_.remove(requestId);
    armGetChatMessagesTimeout();
    QList<std::shared_ptr<DownloadedMessage>> messages;
    if (result == ChatMessagesApiResult::Success && entry.first)
        messages = entry.first->messages;
    emit callbackGetChatMessagesResult(entry.second, result, messages);
}

void MessageSendReceiveHttpApi::armGetChatMessagesTimeout()
{
    if (!getChatMessagesTimeoutTimer_)
        return;
    if (getChatMessagesStates_.isEmpty()) {
        getChatMessagesTimeoutTimer_->stop();
        return;
    }
    qint64 earliest = std::numeric_limits<qint64>::max();
    for (const auto &state : qAsConst(getChatMessagesStates_))
        earliest = qMin(earliest, state.deadlineMs);
    // Precise, so that the timer does not fire before the deadline it was set for.
    getChatMessagesTimeoutTimer_->setTimerType(Qt::PreciseTimer);
    getChatMessagesTimeoutTimer_->start(int(qBound<qint64>(0, earliest - nowMs(), timings_.historyTimeoutMs)));
}

void MessageSendReceiveHttpApi::onGetChatMessagesTimeout()
{
    const qint64 now = nowMs();
    QList<quint64> expired;
    for (auto it = getChatMessagesStates_.cbegin(); it != getChatMessagesStates_.cend(); ++it) {
        if (it.value().deadlineMs <= now)
            expired.append(it.key());
    }
    for (const quint64 requestId : qAsConst(expired)) {
        qCWarning(lcMessageSendReceiveHttpApi).noquote() << logName() << "onGetChatMessagesTimeout"
                                                         << "request timed out" << requestId;
        answerGetChatMessages(requestId, ChatMessagesApiResult::ConnectionError);
    }
    if (!expired.isEmpty() && frontendConnection_) {
        auto *connection = frontendConnection_.get();
        zorbel::invokeMethod(
            connection, [connection, expired] { connection->cancelRequests(expired); }, Qt::QueuedConnection);
    }
    armGetChatMessagesTimeout();
}

void MessageSendReceiveHttpApi::cancelAllChatMessagesRequests()
{
    const QList<quint64> requestIds = hashGetChatMessagesRequests_.keys();
    if (frontendConnection_) {
        auto *connection = frontendConnection_.get();
        zorbel::invokeMethod(
            connection, [connection, requestIds] { connection->cancelRequests(requestIds); }, Qt::QueuedConnection);
    }
    hashGetChatMessagesRequests_.clear();
    getChatMessagesStates_.clear();
    pagesSentUnnamed_.clear();
    if (getChatMessagesTimeoutTimer_)
        getChatMessagesTimeoutTimer_->stop();
}

void MessageSendReceiveHttpApi::cancelChatMessagesRequest(quint64)
{
    // A single page cannot be taken back: it is answered, times out or goes with the others.
}

void MessageSendReceiveHttpApi::failOpenChatMessagesRequests()
{
    const QList<quint64> requestIds = hashGetChatMessagesRequests_.keys();
    for (const quint64 requestId : requestIds)
        answerGetChatMessages(requestId, ChatMessagesApiResult::ConnectionError);
}

} // namespace CoreApi::ApiV2
