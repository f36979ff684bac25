#pragma once

#include "json_lines_process.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace zorbel::test {

// What the stateful frontend keeps of sign-ups and two-factor secrets (its "codes" and "totp"
// commands), asked of the peer or of the whole service that runs it: the code of the newest open
// sign-up session of that credential (compared lower-cased), and the code the two-factor secret
// kept for that login gives now, offset steps of 30 s away; empty when there is none.
QString verificationCodeOf(JsonLinesProcess &service, const QString &credential);
QString twoFactorCodeOf(JsonLinesProcess &service, const QString &login, int offset = 0);

// Drives tests/peer/peer.py, the scriptable frontend server (the script language is described at
// the top of peer.py). Test thread only; sockets of the same thread keep working while a test
// waits for the peer.
class TestPeer : public JsonLinesProcess
{
    Q_OBJECT

public:
    // The root whose certificate the peer's handshake shows: the build's test root, which the
    // frontend configuration trusts, or one the peer made at start that nobody trusts, under its
    // own name or under the test root's name.
    enum class Certificate { Test, Other, Impostor };

    explicit TestPeer(QObject *parent = nullptr);

    // False when the build trusts a real CA: the peer has no key to issue its certificate with.
    static bool isAvailable();

    // Starts the peer and waits for its port; false (see errorText) when it does not come up.
    // certificate is what connections show until setCertificate says otherwise.
    bool start(int timeoutMs = 15000, Certificate certificate = Certificate::Test);
    quint16 port() const { return port_; }

    // The next reported frame of that code.
    QJsonObject takeFrame(quint16 code, int timeoutMs = kDefaultTimeoutMs);
    // The next joined chunked body of that request code.
    QJsonObject takeBody(quint16 code, int timeoutMs = kDefaultTimeoutMs);
    // Whether the peer reported that connection closed, within timeoutMs.
    bool waitClosed(int connection, int timeoutMs = kDefaultTimeoutMs);

    // Connections accepted from now on show this root's certificate; false when the peer refused.
    bool setCertificate(Certificate certificate);
    // The PEM certificate of that root, empty when the peer did not answer.
    QByteArray rootCertificatePem(Certificate certificate);
    // Registers a login certificate under that certificate id, whose key must sign the nonce of a
    // certificate login; false when the peer refused it.
    bool registerAccount(quint64 certId, const QByteArray &certificatePem);
    // Registers a password login: the login's hash and the password bytes the login must carry.
    bool registerPasswordAccount(const QByteArray &loginHash, const QByteArray &password);
    // Switches signing in on (see the "login" op of peer.py for the options, e.g. "result"); the
    // nonce follows each handshake from then on. False when the peer refused.
    bool enableLogin(const QJsonObject &options = {});
    // The next login the peer checked, of any connection or the given one.
    QJsonObject takeLogin(int connection = 0, int timeoutMs = kDefaultTimeoutMs);

    // Switches the stateful mode on, and signing in with it (see the "stateful" op of peer.py for
    // the options, e.g. "code"). False when the peer refused.
    bool enableStatefulMode(const QJsonObject &options = {});
    // The verification code of the newest open sign-up session of that credential (compared
    // lower-cased), empty when there is none.
    QString verificationCode(const QString &credential);
    // The code the two-factor secret the stateful mode keeps for that login gives now, offset steps
    // of 30 s away, by the peer's own reckoning; empty when it keeps none.
    QString twoFactorCode(const QString &login, int offset = 0);
    // Takes the next finished handshake and tells whether it resumed an earlier TLS session; false
    // when none came.
    bool takeHandshake(bool *resumed, int timeoutMs = kDefaultTimeoutMs);
    // The stateful mode's users, codes and issued certificates ("accounts_state" op).
    QJsonObject accountsState();

    // Makes a group of the stateful mode ("group" op) -> its id in decimal, empty when refused.
    QString addGroup(const QJsonObject &group);
    // The stateful mode's groups, single chats and held parts ("groups_state" op).
    QJsonObject groupsState();
    // The stateful mode's calls, group calls, kept push tokens and error reports ("calls_state" op).
    QJsonObject callsState();
    // Sends the parts of answers in parts held back for that request code ("release" op) -> how
    // many, or -1 when the peer refused.
    int releaseHeldParts(quint16 requestCode);

    // Matches the events of one connection (the peer numbers them from 1).
    static EventFilter onConnection(int connection);
    // Matches the events about one command code.
    static EventFilter withCode(quint16 code);

private:
    quint16 port_ = 0;
};

} // namespace zorbel::test

// Skips the calling test function when the peer cannot run in this build.
#define ZORBEL_SKIP_WITHOUT_TEST_PEER()                                                                                \
    do {                                                                                                               \
        if (!::zorbel::test::TestPeer::isAvailable())                                                                  \
            QSKIP("the build trusts a configured root CA whose key the test peer does not have");                      \
    } while (false)
