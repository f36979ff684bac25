/*
 * Drives one group call from ringing or dialling to its end. Accepting or starting asks the server
 * for the relay keys; once those and the session key are there, the connection opens its tunnel,
 * and its success starts the player, the processor and voice. While it holds the session key, the
 * context also answers other devices' requests for it, after a membership check and a certificate
 * check. Losing the server connection turns an established call into a reconnecting one, which
 * later starts its transport again from the stored keys. Handlers of server answers drop what
 * comes for another call or after the context's death.
 */
#include "core/api/calls/group_call_context.h"

#include "core/api/calls/group_call_api_interface.h"
#include "core/api/calls/group_call_audio_processor.h"
#include "core/api/calls/group_call_connection.h"
#include "core/api/calls/group_call_key.h"
#include "core/api/calls/group_call_key_recipients_interface.h"
#include "core/network/directconnection/direct_connection_voice_cipher.h"
#include "core/network/frontend_connection_interface.h"
#include "core/rtaudio/audio_input_processor_opus_direct.h"
#include "core/rtaudio/audio_player_opus_group.h"
#include "core/state_dispatcher_interface.h"

#include <QMetaObject>
#include <QThread>

#include <openssl/rand.h>

using CoreApi::CalledPartyReturnCode;
using CoreApi::CallState;

namespace {

constexpr int kVoiceBitrate = 20000;
constexpr int kServerKeyBlockBytes = 64;

// These codes end the call as NetworkError; other non-zero codes end it as UnknownError.
bool isNetworkFailure(quint64 resultCode)
{
    return resultCode == 0x4000001000000004ULL || resultCode == 0x4000001000000007ULL
        || resultCode == 0x4000001000000011ULL;
}

const char *verdictName(zorbel::calls::RecipientCertificateVerdict verdict)
{
    using V = zorbel::calls::RecipientCertificateVerdict;
    // There is no default case, so a compiler that checks switches can point out a verdict added
    // later without a name.
    switch (verdict) {
    case V::Accepted:
        return "accepted";
    case V::Unreadable:
        return "unreadable certificate";
    case V::NotRsa:
        return "not an RSA key";
    case V::KeyTooSmall:
        return "RSA key too small";
    case V::KeyTooLarge:
        return "RSA key too large";
    case V::Untrusted:
        return "certificate not trusted";
    case V::OtherDevice:
        return "certificate of another device";
    }
    return "?";
}

} // namespace

GroupCallContext::GroupCallContext(CallEndPoint endPoint, const std::shared_ptr<GroupCallApiInterface> &api,
                                   const std::shared_ptr<CoreThread> &thread, CallContextType type,
                                   GroupCallContextTiming timing)
    : CallContextBase(std::move(endPoint), api, thread, type, timing.timers,
                      CallContextIntervals {timing.deInitializeDelayMs})
    , groupApi_(api)
    , timing_(std::move(timing))
{
    // Signals carrying these types may be delivered queued between threads, and Qt then needs the
    // types registered under the names used in the signatures.
    qRegisterMetaType<GroupCallServerKeysParams>("GroupCallServerKeysParams");
    qRegisterMetaType<std::shared_ptr<CoreApi::CoreStateGeneratedInterface>>(
        "std::shared_ptr<CoreApi::CoreStateGeneratedInterface>");
}

GroupCallContext::~GroupCallContext()
{
    // In a destructor the call resolves to this class's version, which releases the members here
    // and then runs the base class's.
    deInitialize();
}

void GroupCallContext::setKeyRecipients(std::shared_ptr<GroupCallKeyRecipientsInterface> recipients)
{
    // Until this is set, onGetGroupCallEncryptionKey refuses every request for the session key.
    keyRecipients_ = std::move(recipients);
}

void GroupCallContext::sendToSignalSocket(QByteArray &record, QDataStream &stream)
{
    // Death may be asked for on another thread; the tunnel's socket and cipher are this thread's.
    // The record is not sealed yet: it goes over as it stands and is sealed there.
    if (QThread::currentThread() != thread()) {
        // The caller's record and stream may be gone when the queued call runs, so it owns a copy
        // and opens a new stream over it. The second pass runs on this object's thread and so goes
        // on to the tunnel.
        zorbel::invokeMethod(
            this,
            [this, unsealed = record]() mutable {
                QDataStream again(&unsealed, QIODevice::ReadWrite);
                sendToSignalSocket(unsealed, again);
            },
            Qt::QueuedConnection);
        return;
    }
    // Without a tunnel the record is dropped.
    if (connection_ && connection_->relayConnection() != nullptr)
        connection_->sendToSignalSocket(record, stream);
}

std::shared_ptr<AudioInputProcessorInterface> GroupCallContext::inputProcessor()
{
    // Null before initialize and after deInitialize, as is player().
    return encoder_;
}

std::shared_ptr<AudioPlayerInterface> GroupCallContext::player()
{
    return player_;
}

void GroupCallContext::initialize()
{
    connection_ = std::make_shared<GroupCallConnection>(timing_.timers);
    encoder_ = std::make_shared<AudioInputProcessorOpusDirect>();
    encoder_->setSender(connection_);
    encoder_->setOpusBitrate(kVoiceBitrate);
    player_ = std::make_shared<AudioPlayerOpusGroup>();
    player_->setMinDelay(true);
    processor_ = std::make_shared<GroupCallAudioProcessor>(player_);
    connect(connection_.get(), &GroupCallConnection::callbackIncomingPacket, processor_.get(),
            &GroupCallAudioProcessor::onIncomingPacket);
    // Queued, so that die runs from the event loop after the connection's signal has returned, not
    // in the middle of the tunnel's own code.
    connect(
        connection_.get(), &GroupCallConnection::callbackError, this, [this](CalledPartyReturnCode code) { die(code); },
        Qt::QueuedConnection);
    // Only incoming calls ring. The watchdog is hooked up before the base class initializes, so a
    // change to Incoming made there is not missed.
    if (contextType() == CallContextType::Incoming)
        connect(this, &CallContextInterface::callbackStateVoiceChanged, this,
                [this](CallState state, CallState prevState, CalledPartyReturnCode) {
                    onRingingStateChanged(state, prevState);
                });
    CallContextBase::initialize();
}

void GroupCallContext::onRingingStateChanged(CallState state, CallState prevState)
{
    if (state == CallState::Incoming) {
        // Limits ringing to timing_.ringingMs. A call nobody answered ends with NoError, as an
        // ordinary end; the state test keeps a late timeout from ending a call that has moved on.
        ringingWatchdog_ = timing_.timers->makeTimer(this, true, [this] {
            if (this->state() != CallState::Incoming)
                return;
            ringingWatchdog_.reset();
            die(CalledPartyReturnCode::NoError);
        });
        ringingWatchdog_->start(timing_.ringingMs);
    } else if (prevState == CallState::Incoming) {
        // Any way out of Incoming, whether accepted or ended, cancels the timeout.
        ringingWatchdog_.reset();
    }
}

void GroupCallContext::accept()
{
    CallContextBase::accept();
    requestServerKeys();
}

void GroupCallContext::requestServerKeys()
{
    setCallState(CallState::Establishing, CalledPartyReturnCode::NoError);
    // With no call id yet the request carries 0, and onGroupCallServerKeys ignores answers for as
    // long as the id is unset.
    emit sigRequestServerKeys(callId().value_or(0));
}

void GroupCallContext::connectToFc(std::shared_ptr<FrontendConnectionInterface> connection)
{
    if (!connection)
        return;
    // The lambdas below may hold a raw pointer because server is also their receiver: Qt drops the
    // connections when it is destroyed.
    FrontendConnectionInterface *server = connection.get();
    connect(server, &FrontendConnectionInterface::callbackGroupCallServerKeys, this,
            &GroupCallContext::onGroupCallServerKeys);
    connect(server, &FrontendConnectionInterface::callbackGroupCallEndNotify, this,
            &GroupCallContext::onGroupCallEndNotify);
    connect(server, &FrontendConnectionInterface::callbackGetGroupCallEncryptionKey, this,
            &GroupCallContext::onGetGroupCallEncryptionKey);
    connect(server, &FrontendConnectionInterface::callbackRequestGroupCallEncryptionKeyResult, this,
            &GroupCallContext::onRequestGroupCallEncryptionKeyResult);
    // Run on the server connection's thread.
    connect(this, &GroupCallContext::sigRequestServerKeys, server,
            zorbel::seenSlot([server](qulonglong id) { server->sendGetGroupCallServerKeys(id); }));
    connect(this, &GroupCallContext::sigRequestCallEncriptionKeys, server,
            zorbel::seenSlot([server](qulonglong id) { server->sendRequestGroupCallEncryptionKey(id); }));
    connect(this, &GroupCallContext::callbackGetGroupCallEncryptionKeyResult, server,
            zorbel::seenSlot([server](qulonglong id, QByteArray loginHash, qulonglong deviceHash, QByteArray key) {
                server->sendGetGroupCallEncryptionKeyResult(id, loginHash, deviceHash, key);
            }));
    CallContextBase::connectToFc(std::move(connection));
}

void GroupCallContext::onGroupCallServerKeys(GroupCallServerKeysParams params)
{
    qCDebug(lcCallsApi) << objectName() << "onGroupCallServerKeys";
    // The server connection's signal reaches each context connected to it, so the id picks out the
    // call that is meant.
    if (!alive() || !callId() || params.groupCallId != *callId())
        return;
    // Tested before the general check below, which these non-zero codes would also fail, ending
    // the call as UnknownError.
    if (isNetworkFailure(params.resultCode)) {
        die(CalledPartyReturnCode::NetworkError);
        return;
    }
    // A zero result is not enough: 63 bytes of relay keys end the call, 64 pass.
    if (params.resultCode != 0 || params.relayKeys.size() < kServerKeyBlockBytes) {
        die(CalledPartyReturnCode::UnknownError);
        return;
    }
    // Kept beyond this answer: a reconnect opens its tunnel with these keys and does not ask
    // again.
    serverKeys_ = params;
    // Without a session key, the tunnel waits for onRequestGroupCallEncryptionKeyResult. An
    // initiator that already has one connects at once. Anyone else who already has one just gets
    // the stored relay keys renewed.
    if (!sessionKeyPresent_)
        emit sigRequestCallEncriptionKeys(*callId());
    else if (isInitiator_)
        onSessionKeyPresent();
}

void GroupCallContext::takeNewSessionKey()
{
    QByteArray key(zorbel::calls::kSessionKeyBytes, Qt::Uninitialized);
    // RAND_bytes returns 1 on success only. On failure the uninitialized buffer must not become
    // the key, so the members are set after this check.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), key.size()) != 1) {
        die(CalledPartyReturnCode::UnknownError);
        return;
    }
    sessionKey_ = key;
    sessionKeyPresent_ = true;
}

void GroupCallContext::onRequestGroupCallEncryptionKeyResult(qulonglong groupCallId, QByteArray encryptionKey,
                                                             qlonglong resultCode)
{
    // Once a session key is present, further answers are ignored, so a repeated answer can neither
    // replace the key nor restart the connection.
    if (!alive() || !callId() || groupCallId != *callId() || sessionKeyPresent_)
        return;
    if (resultCode != 0 || privateKey_.isEmpty()) {
        die(CalledPartyReturnCode::UnknownError);
        return;
    }
    const QByteArray key = zorbel::calls::unwrapSessionKey(privateKey_, encryptionKey);
    // A key of any other length would be split wrongly into voice key and iv, so it ends the call
    // before anything is stored.
    if (key.size() != zorbel::calls::kSessionKeyBytes) {
        die(CalledPartyReturnCode::UnknownError);
        return;
    }
    sessionKey_ = key;
    sessionKeyPresent_ = true;
    onSessionKeyPresent();
}

void GroupCallContext::onSessionKeyPresent()
{
    // Reached from the server keys, from the unwrapped session key and from coming back online; it
    // goes on only when both keys are there. Callers test alive() first, because encoder_ and
    // player_ are used below without a null check and are null after deInitialize.
    if (!connection_ || !serverKeys_ || !sessionKeyPresent_)
        return;
    // The first kSessionVoiceKeyBytes are the voice key, the remaining bytes the iv. Both
    // directions use the same pair.
    const QByteArray voiceKey = sessionKey_.left(zorbel::calls::kSessionVoiceKeyBytes);
    const QByteArray iv = sessionKey_.mid(zorbel::calls::kSessionVoiceKeyBytes);
    if (encoder_->encryptor() == nullptr)
        encoder_->setEncryptor(std::make_unique<DirectConnectionVoiceEncryptor>());
    encoder_->encryptor()->setup(voiceKey, iv);
    // A decryptor the player already has, as a reconnect may find, stays in place.
    if (!player_->hasVoiceDecryptor()) {
        auto decryptor = std::make_unique<DirectConnectionVoiceDecryptor>();
        decryptor->setup(voiceKey, iv);
        player_->setVoiceDecryptor(std::move(decryptor));
    }
    // The connection keeps this callback while its tunnel is being set up. A shared pointer in it
    // would make the context own itself through connection_, so it holds a weak one and touches
    // this only after locking it.
    const std::weak_ptr<CallContextInterface> weak = weak_from_this();
    connection_->start(*serverKeys_, false, [this, weak](bool ok) {
        const auto self = weak.lock();
        if (!self || !alive())
            return;
        if (!ok) {
            die(CalledPartyReturnCode::UnknownError);
            return;
        }
        if (!isAudioDeviceSet())
            requestAudioDevice();
        // Player and processor come before voice: the connection emits its held datagrams right
        // after this callback if voice runs, and a stopped processor would drop them.
        player_->start();
        processor_->start();
        connection_->startVoice();
        // An initiator's first tunnel leaves the state alone; assumeEstablished can set it. Those
        // who join, and anyone reconnecting, are established here.
        if (!isInitiator_ || state() == CallState::Reconnecting)
            setCallState(CallState::Established, CalledPartyReturnCode::NoError);
    });
}

void GroupCallContext::onGetGroupCallEncryptionKey(qulonglong groupCallId, QByteArray loginHash, qulonglong deviceHash,
                                                   QByteArray certPem)
{
    if (!alive() || !callId() || groupCallId != *callId() || !sessionKeyPresent_)
        return;
    if (!keyRecipients_) {
        qCWarning(lcCallsApi) << objectName() << "key request refused: no membership check" << loginHash.toHex();
        return;
    }
    // The check may outlast the context, so a weak pointer is passed on.
    const std::weak_ptr<CallContextInterface> weak = weak_from_this();
    const qint64 groupId = callEndPoint().groupChatServerId();
    keyRecipients_->checkRecipient(
        groupId, loginHash, [weak, groupCallId, loginHash, deviceHash, certPem](bool member) {
            const auto self = std::static_pointer_cast<GroupCallContext>(weak.lock());
            if (!self)
                return;
            // The answer may come on another thread, while the call's state and keys belong to
            // this one. The queued call locks the weak pointer again, so waiting in the queue does
            // not prolong the context's life.
            zorbel::invokeMethod(
                self.get(),
                [weak, member, groupCallId, loginHash, deviceHash, certPem] {
                    const auto context = std::static_pointer_cast<GroupCallContext>(weak.lock());
                    if (!context)
                        return;
                    if (!member) {
                        qCWarning(lcCallsApi)
                            << context->objectName() << "key request refused: not a member" << loginHash.toHex();
                        return;
                    }
                    context->wrapCheckedKey(groupCallId, loginHash, deviceHash, certPem);
                },
                Qt::QueuedConnection);
        });
}

void GroupCallContext::wrapCheckedKey(qulonglong groupCallId, QByteArray loginHash, qulonglong deviceHash,
                                      QByteArray certPem)
{
    // Tested again because the call may have ended while the membership check was running.
    if (!alive() || !callId() || groupCallId != *callId() || !sessionKeyPresent_)
        return;
    zorbel::ossl::EvpPkeyPtr key;
    const auto verdict = zorbel::calls::checkRecipientCertificate(certPem, deviceHash, trust_.caCertificatePem,
                                                                  trust_.untrustedCertificateDer, &key);
    // The key is used for wrapping only after an Accepted verdict. A refusal is logged and sends
    // no answer, and the call itself goes on.
    if (verdict != zorbel::calls::RecipientCertificateVerdict::Accepted) {
        qCWarning(lcCallsApi) << objectName() << "key request refused:" << verdictName(verdict) << loginHash.toHex()
                              << Qt::hex << deviceHash;
        return;
    }
    const QByteArray wrapped = zorbel::calls::wrapSessionKey(key.get(), sessionKey_);
    if (!wrapped.isEmpty())
        emit callbackGetGroupCallEncryptionKeyResult(groupCallId, loginHash, deviceHash, wrapped);
}

void GroupCallContext::onGroupCallEndNotify(qulonglong, qlonglong groupId)
{
    // Matched by group alone; the call id plays no part.
    if (groupId == callEndPoint().groupChatServerId())
        die(CalledPartyReturnCode::NoError);
}

void GroupCallContext::stopTransport()
{
    // The connection stops first, so no packet reaches a player that is stopping. The objects
    // themselves stay, which lets onSessionKeyPresent start them again.
    if (connection_)
        connection_->stop();
    if (processor_)
        processor_->stop();
    if (player_)
        player_->stop();
}

void GroupCallContext::onStateChanged(std::shared_ptr<CoreApi::CoreStateGeneratedInterface> newState)
{
    if (!newState || !alive())
        return;
    const bool online = newState->isOnlineState();
    // Only a change between online and offline matters; other state updates end here.
    if (online == online_)
        return;
    online_ = online;
    if (online) {
        // The stored relay and session keys are used again, and success leads back to Established.
        if (state() == CallState::Reconnecting)
            onSessionKeyPresent();
        return;
    }
    // Going offline suspends an established call and ends one still ringing or establishing with
    // NetworkError. One already reconnecting stays so.
    if (state() == CallState::Established) {
        setCallState(CallState::Reconnecting, CalledPartyReturnCode::NoError);
        if (connection_)
            connection_->stopVoice();
    } else if (state() != CallState::Reconnecting) {
        die(CalledPartyReturnCode::NetworkError);
        return;
    }
    // Also ends a tunnel that a reconnect was still opening. Without the stop, the connection
    // would count as started and ignore the next start.
    stopTransport();
}

void GroupCallContext::startConnection()
{
    // The same key request as in accept, without the base class's accept step.
    requestServerKeys();
}

void GroupCallContext::startVoice()
{
    if (player_)
        player_->start();
    if (processor_)
        processor_->start();
    if (connection_)
        connection_->startVoice();
}

void GroupCallContext::stopVoice()
{
    // The tunnel, the player and the processor keep running, so startVoice can resume without new
    // keys.
    if (connection_)
        connection_->stopVoice();
}

void GroupCallContext::assumeEstablished()
{
    setCallState(CallState::Established, CalledPartyReturnCode::NoError);
}

void GroupCallContext::deInitialize()
{
    isInitiator_ = false;
    // Stopped before the player and the processor are released, so that no packet is on its way to
    // them. The connection object itself is kept, without a tunnel.
    if (connection_)
        connection_->stop();
    encoder_.reset();
    player_.reset();
    processor_.reset();
    online_ = false;
    ringingWatchdog_.reset();
    CallContextBase::deInitialize();
}

#include "moc_group_call_context.cpp"
