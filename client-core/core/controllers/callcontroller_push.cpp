#include "core/controllers/callcontroller.h"

#include "core/models/calls/call_model_interface.h"
#include "core/models/chats/chatsmodel_interface.h"
#include "core/models/contacts/contactsmodel_interface.h"
#include "core/state_dispatcher_interface.h"
#include "core/utils/config/config.h"

#include <QDataStream>
#include <QDebug>
#include <QHostAddress>
#include <QHostInfo>
#include <QUdpSocket>

// Calls announced by push notifications before, or instead of, the server connection: kept
// pending until their real call arrives, shown early for a known caller, ended by an end push,
// and rejected by a datagram to the service.
namespace CoreApi {

namespace {

// Push texts are decimal; anything else counts as 0.
quint64 decimalId(const QString &text)
{
    bool ok = false;
    const quint64 value = text.toULongLong(&ok, 10);
    return ok ? value : 0;
}

// A caller's salted login hash is 32 bytes, written as 64 hexadecimal digits.
utility::optional<QByteArray> saltedHashFromHex(const QString &text)
{
    constexpr int kHashBytes = 32;
    if (text.size() != 2 * kHashBytes)
        return utility::optional<QByteArray>();
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
              || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return utility::optional<QByteArray>();
    }
    return QByteArray::fromHex(text.toLatin1());
}

} // namespace

void CallController::subtractEndedPushCalls()
{
    const qint64 now = nowMs();
    for (auto ended = endedVoicePushCalls_.begin(); ended != endedVoicePushCalls_.end();) {
        if (now - ended.value() > timings_.endedPushKeepMs) {
            ended = endedVoicePushCalls_.erase(ended);
            continue;
        }
        pendingVoicePushCalls_.remove(ended.key());
        ++ended;
    }
}

void CallController::forgetPendingPushCall(CallId callId)
{
    pendingVoicePushCalls_.remove(callId);
    pushCallsInfo_.remove(callId);
}

void CallController::notifyAboutCallPush(QString callId)
{
    qCDebug(lcCallController).noquote() << objectName() << "notifyAboutCallPush"
                                        << "callsDebug: callId: " << callId;
    pendingVoicePushCalls_.insert(decimalId(callId));
}

void CallController::notifyAboutCallPush2(QString callId, QString callerSaltedHash)
{
    qCDebug(lcCallController).noquote() << objectName() << "notifyAboutCallPush2"
                                        << "callId: " << callId << ", callerSaltedHash " << callerSaltedHash;
    const CallId id = decimalId(callId);
    pendingVoicePushCalls_.insert(id);
    // Shorter texts carry no usable hash: such a call is only matched once it arrives.
    if (callerSaltedHash.size() > 32) {
        const utility::optional<QByteArray> hash = saltedHashFromHex(callerSaltedHash);
        if (hash) {
            CallByPushInfo_ info;
            info.expiresAt = QDateTime::fromMSecsSinceEpoch(nowMs() + timings_.pushInfoLifeMs);
            info.callerSaltedHash = *hash;
            pushCallsInfo_.insert(id, info);
        } else {
            qCWarning(lcCallController).noquote() << objectName() << "notifyAboutCallPush2"
                                                  << "the caller's hash is no 32-byte hexadecimal text";
        }
    }
    const std::shared_ptr<CoreStateGeneratedInterface> state = stateDispatcher_->getCurrentState();
    if (state && state->isContainerOpenState())
        checkPushCall();
}

void CallController::checkPushCall()
{
    qCDebug(lcCallController).noquote() << objectName() << "checkPushCall"
                                        << "callsDebug: pendingVoicePushCalls_.count():"
                                        << pendingVoicePushCalls_.size();
    subtractEndedPushCalls();
    const qint64 now = nowMs();
    for (const CallId id : qAsConst(pendingVoicePushCalls_)) {
        const auto info = pushCallsInfo_.constFind(id);
        if (info == pushCallsInfo_.constEnd() || info->expiresAt.toMSecsSinceEpoch() < now)
            continue;

        qint64 contactId = 0;
        if (contactsModel_->getContactIdBySaltedHash(info->callerSaltedHash, contactId)
            != ContactsModelInterface::LookupResult::Found) {
            shownPushCallId_ = id;
            shownPushCallChatId_ = 0;
            reportIncoming(CallState2::NoConnection, CallState2::ViaPush, 0);
            reportIncoming(CallState2::ViaPush, CallState2::ConnectingUnknown, 0);
            return;
        }
        QByteArray loginHash;
        if (contactsModel_->getContactHash(contactId, loginHash) != ContactsModelInterface::LookupResult::Found
            || loginHash.isEmpty() || callModel_->checkCallActiveByEndPoint(CallEndPoint(loginHash)))
            return;
        chatsModel_->requestOpenSingleChatV2(
            contactId,
            Delegate<OpenSingleChatResult, qint64>(this, [this, id](OpenSingleChatResult result, qint64 chatId) {
                if (result != OpenSingleChatResult::Ok || chatId == 0)
                    return;
                shownPushCallId_ = id;
                shownPushCallChatId_ = chatId;
                reportIncoming(CallState2::NoConnection, CallState2::ViaPush, 0);
                reportIncoming(CallState2::ViaPush, CallState2::Connecting, chatId);
            }));
        return;
    }
}

void CallController::failShownPushCall()
{
    if (shownPushCallChatId_ != 0)
        reportIncoming(CallState2::Connecting, CallState2::ConnectingFailed, shownPushCallChatId_);
    else
        reportIncoming(CallState2::ConnectingUnknown, CallState2::ConnectingUnknownFailed, 0);
    shownPushCallId_ = 0;
}

void CallController::notifyAboutCallEndPush2(QString callId)
{
    qCDebug(lcCallController).noquote() << objectName() << "notifyAboutCallEndPush2"
                                        << "callsDebug: callId: " << callId;
    const CallId id = decimalId(callId);
    if (isShownPushCall(id))
        failShownPushCall();
    forgetPendingPushCall(id);
    endedVoicePushCalls_.insert(id, nowMs());
}

void CallController::acceptVoiceCallViaPush(QString callId)
{
    qCDebug(lcCallController).noquote() << objectName() << "acceptVoiceCallViaPush"
                                        << "callsDebug: callId: " << callId;
    subtractEndedPushCalls();
    const CallId id = decimalId(callId);
    if (pendingVoicePushCalls_.contains(id) && pushCallChats_.contains(id)) {
        emit callbackIncomingCallViaPush(pushCallChats_.value(id));
        return;
    }
    if (isShownPushCall(id))
        failShownPushCall();
    else
        qCWarning(lcCallController).noquote() << objectName() << "callId: " << callId << " CALL NOT FOUND!";
    pendingVoicePushCalls_.remove(id);
}

QString CallController::acceptedRejectHost(const utility::optional<QString> &callEndHost) const
{
    const QString entryPoint = Config::serverEntryPoint();
    if (!callEndHost || callEndHost->isEmpty())
        return entryPoint;
    // The datagram carries the push key in the clear: it goes to the service's own hosts only.
    if (callEndHost->compare(entryPoint, Qt::CaseInsensitive) == 0 || Config::isServiceHost(*callEndHost))
        return *callEndHost;
    qCWarning(lcCallController).noquote() << objectName() << "rejectVoiceCallViaPush"
                                          << "ignoring a call-end host outside the service:" << *callEndHost;
    return entryPoint;
}

void CallController::rejectVoiceCallViaPush(QString callId, QString key, QString calleeDevId,
                                            utility::optional<QString> callEndHost)
{
    rejectCallId_ = callId;
    rejectKey_ = key;
    rejectCalleeDevId_ = calleeDevId;
    const QString host = acceptedRejectHost(callEndHost);
    qCDebug(lcCallController).noquote() << objectName() << "rejectVoiceCallViaPush"
                                        << "callsDebug: callId:" << callId << "calleeDevId:" << calleeDevId
                                        << "host:" << host;
    QHostInfo::lookupHost(host, this, [this](const QHostInfo &info) { rejectVoiceCallViaPushImpl(info); });

    const CallId id = decimalId(callId);
    if (isShownPushCall(id))
        shownPushCallId_ = 0;
    if (pendingVoicePushCalls_.contains(id))
        forgetPendingPushCall(id);
}

void CallController::rejectVoiceCallViaPushImpl(const QHostInfo &hostInfo)
{
    const QList<QHostAddress> addresses = hostInfo.addresses();
    qCDebug(lcCallController).noquote() << objectName() << "rejectVoiceCallViaPushImpl"
                                        << "callsDebug:" << hostInfo.hostName() << addresses.size();
    if (addresses.isEmpty())
        return;

    QByteArray datagram;
    {
        QDataStream stream(&datagram, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_5_4);
        stream.setByteOrder(QDataStream::BigEndian);
        stream << qint64(decimalId(rejectCallId_)) << qint64(decimalId(rejectKey_))
               << qint64(decimalId(rejectCalleeDevId_));
    }

    QUdpSocket socket;
    const bool bound = socket.bind(addresses.first().protocol() == QAbstractSocket::IPv6Protocol
                                       ? QHostAddress(QHostAddress::AnyIPv6)
                                       : QHostAddress(QHostAddress::AnyIPv4),
                                   0);
    qCDebug(lcCallController).noquote() << objectName() << "udp_bind:" << (bound ? "true" : "false");
    if (!bound)
        return;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const qint64 written = socket.writeDatagram(datagram, addresses.first(), timings_.rejectPort);
        qCDebug(lcCallController).noquote() << objectName() << "wBytes:" << written << "try:" << attempt;
    }
    socket.close();
}

} // namespace CoreApi
