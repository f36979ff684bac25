#pragma once

#include "core/api/calls/call_context_base.h"
#include "core/network/call_records.h"

#include <QByteArray>
#include <QDateTime>

#include <memory>

class AudioInputProcessorOpusDirect;
class AudioPlayerOpusGroup;
class GroupCallApiInterface;
class GroupCallAudioProcessor;
class GroupCallConnection;
class GroupCallKeyRecipientsInterface;

// The clock and intervals of a group call, the running values by default.
struct GroupCallContextTiming
{
    std::shared_ptr<zorbel::calls::CallTimerSource> timers = zorbel::calls::qtCallTimers();
    int ringingMs = 30000; // an incoming call rings this long at most
    int deInitializeDelayMs = 1000; // after death
};

// What a context checks a key request's certificate against: the root CA (PEM) and the server's
// untrusted root (DER) as the chain between them.
struct GroupCallKeyTrust
{
    QByteArray caCertificatePem;
    QByteArray untrustedCertificateDer;
};

// A group call that this client joins: it fetches the relay's keys from the server, gets the
// call's session key (unwrapped from what the server hands over, or made by the initiator),
// keys the voice with it, carries the voice through the group-call connection, follows the
// network to reconnect, and wraps the key for other members when the server asks.
//
// Rules of our own, beyond the wire's:
// - the key is wrapped for a request only when the requester is a member of the call's group or
//   the account itself (the injected recipients check), and the certificate chains to the root CA
//   with an RSA key of at least 2048 bits and names the requesting device; a refusal is logged
//   with hashes only, and nothing is sent;
// - server keys whose key block is shorter than 64 bytes end the call with UnknownError.
//
// The context's thread (the direct-connection thread) for every slot and timer; the API sets the
// credentials before initialize.
class GroupCallContext : public CallContextBase
{
    Q_OBJECT
public:
    // Any thread; the context moves itself to the thread.
    GroupCallContext(CallEndPoint endPoint, const std::shared_ptr<GroupCallApiInterface> &api,
                     const std::shared_ptr<CoreThread> &thread, CallContextType type,
                     GroupCallContextTiming timing = {});
    ~GroupCallContext() override;

    // Before initialize.
    void setPrivateKey(QByteArray privateKeyPem) { privateKey_ = std::move(privateKeyPem); }
    void setKeyRecipients(std::shared_ptr<GroupCallKeyRecipientsInterface> recipients);
    void setKeyTrust(GroupCallKeyTrust trust) { trust_ = std::move(trust); }
    void setIncomingCallId(CallId id) { setCallId(id); }

    // Any thread (a death asked for elsewhere sends its record): the write happens on the context's.
    void sendToSignalSocket(QByteArray &record, QDataStream &stream) override;
    void accept() override;
    void connectToFc(std::shared_ptr<FrontendConnectionInterface> connection) override;
    std::shared_ptr<AudioInputProcessorInterface> inputProcessor() override;
    std::shared_ptr<AudioPlayerInterface> player() override;
    bool hasCallDefinition() const override { return true; }
    void deInitialize() override;
    void initialize() override;

    void onSessionKeyPresent();
    std::shared_ptr<GroupCallApiInterface> groupApi() const { return groupApi_.lock(); }
    void startConnection();
    void startVoice();
    void stopVoice();
    void assumeEstablished();

    // For tests: the context's thread.
    bool isInitiator() const { return isInitiator_; }
    bool sessionKeyPresent() const { return sessionKeyPresent_; }
    QByteArray sessionKey() const { return sessionKey_; }
    GroupCallConnection *connection() const { return connection_.get(); }
    bool isRinging() const { return ringingWatchdog_ != nullptr; }

public slots:
    void onGroupCallEndNotify(qulonglong callId, qlonglong groupId);
    void onGroupCallServerKeys(GroupCallServerKeysParams params);
    void onGetGroupCallEncryptionKey(qulonglong groupCallId, QByteArray loginHash, qulonglong deviceHash,
                                     QByteArray certPem);
    void onRequestGroupCallEncryptionKeyResult(qulonglong groupCallId, QByteArray encryptionKey, qlonglong resultCode);
    void onStateChanged(std::shared_ptr<CoreApi::CoreStateGeneratedInterface> newState) override;

signals:
    void sigRequestServerKeys(qulonglong callId);
    void sigRequestCallEncriptionKeys(qulonglong callId);
    void callbackGetGroupCallEncryptionKeyResult(qulonglong groupCallId, QByteArray loginHash, qulonglong deviceHash,
                                                 QByteArray encryptionKey);

protected:
    void takeNewSessionKey(); // the initiator's: random bytes
    void setInitiator(bool initiator) { isInitiator_ = initiator; }
    void requestServerKeys();

private:
    void onRingingStateChanged(CoreApi::CallState state, CoreApi::CallState prevState);
    void wrapCheckedKey(qulonglong groupCallId, QByteArray loginHash, qulonglong deviceHash, QByteArray certPem);
    void stopTransport();

    std::weak_ptr<GroupCallApiInterface> groupApi_;
    GroupCallContextTiming timing_;
    bool online_ = false;
    bool isInitiator_ = false;
    bool sessionKeyPresent_ = false;
    QByteArray sessionKey_;
    utility::optional<GroupCallServerKeysParams> serverKeys_;
    QByteArray privateKey_;
    std::shared_ptr<GroupCallKeyRecipientsInterface> keyRecipients_;
    GroupCallKeyTrust trust_;
    std::shared_ptr<GroupCallConnection> connection_;
    std::shared_ptr<AudioInputProcessorOpusDirect> encoder_;
    std::shared_ptr<AudioPlayerOpusGroup> player_;
    std::shared_ptr<GroupCallAudioProcessor> processor_;
    std::unique_ptr<zorbel::calls::CallTimer> ringingWatchdog_;
};
