/*
 * Takes new accounts from sign-up to certificate sign-in against a test peer that remembers them,
 * then uses them for activity messages, contacts, vCards and avatars. signUpAndCertify() fills an
 * Account, signInByCertificate() turns it into an online connection, and twoAccountsOnline() does
 * both for two users. Connections come from newConnection() and belong to connections_ until
 * cleanup(), so the raw pointers the helpers return last for one test. The QTest macros in
 * signUpAndCertify() leave that helper but not its caller, so callers ask currentTestFailed()
 * before they go on. Signal spies are made before the request whose answer they record.
 */
#include "core/utils/crypto/x509_utils.h"
#include "frontend_connection_probe.h"
#include "peer_accounts.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QtTest>

#include <openssl/x509.h>

namespace {

using zorbel::test::TestPeer;
using State = FrontendConnectionInterface::FrontendConnectionState;

// Applies to each wait by itself, the run of openssl included.
constexpr int kSignupPeerWaitMs = 5000;

QByteArray signupPeerSha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

FrontendConnection::Timings signupPeerTestTimings()
{
    FrontendConnection::Timings timings;
    timings.keepAliveMs = 1000;
    // An hour, far beyond the waits here, so a connection that ends stays down and does not sign
    // in a second time by itself.
    timings.foregroundReconnectMs = 3600000;
    timings.backgroundReconnectMs = 3600000;
    return timings;
}

// What `openssl verify` says of the certificate against the build's test root.
QString opensslVerify(const QByteArray &certificatePem)
{
    // The file is removed when this object goes, so it has to outlive the openssl run. It stays
    // open meanwhile, and the flush makes the buffered bytes visible to the other process.
    QTemporaryFile file;
    if (!file.open() || file.write(certificatePem) != certificatePem.size() || !file.flush())
        return QStringLiteral("could not write the certificate");
    QProcess openssl;
    // Error text is read together with the normal output, so a refusal comes back as its reason
    // and QCOMPARE prints it.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("verify"), QStringLiteral("-CAfile"), QStringLiteral(ZORBEL_TEST_ROOT_CA_FILE),
                   file.fileName()});
    // waitForFinished() is also false when openssl could not be started.
    if (!openssl.waitForFinished(kSignupPeerWaitMs))
        return QStringLiteral("openssl did not finish");
    const QString output = QString::fromUtf8(openssl.readAll()).trimmed();
    // The exit code has a meaning after a normal exit alone, so the exit status is looked at
    // first.
    return openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0 ? QStringLiteral("OK") : output;
}

QByteArray commonNameOf(const QByteArray &certificatePem)
{
    const SharedX509 certificate = makeSharedX509(certificatePem);
    // A certificate that cannot be read gives an empty name, like a subject without a common name,
    // so a comparison with a hash fails in both cases.
    if (!certificate)
        return {};
    // The name and its entries belong to the certificate and are not freed here; the shared
    // pointer has to live until the bytes are copied.
    X509_NAME *subject = X509_get_subject_name(certificate.get());
    const int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index < 0)
        return {};
    const ASN1_STRING *text = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
    // The length is passed along because an ASN.1 string may contain zero bytes, at which the
    // constructor without a length would stop.
    return QByteArray(reinterpret_cast<const char *>(ASN1_STRING_get0_data(text)), ASN1_STRING_length(text));
}

// One account's sign-in material once its certificates are issued.
struct Account
{
    // Kept as the user typed it, unlike the hash, which is made from the lower-case form.
    QByteArray login;
    // SHA-256 of the lower-cased login, 32 bytes. Other accounts address this one by it, and in
    // hex it is the common name of the login certificate.
    QByteArray userHash;
    // The private key that belongs to loginCertificatePem; both are needed for the certificate
    // sign-in.
    QByteArray loginKeyPem;
    QByteArray loginCertificatePem;
    // Stored without its private key, which stays local to signUpAndCertify().
    QByteArray encryptionCertificatePem;
};

} // namespace

// A new account made, certified and signed in by certificate against the stateful test peer,
// with the client's own commands only; two accounts then see each other's activity.
class TstFrontendConnectionSignUpOverPeer : public PeerTestFixture
{
    Q_OBJECT

    std::vector<std::unique_ptr<FrontendConnectionProbe>> connections_;

    FrontendConnectionProbe *newConnection()
    {
        // The vector holds pointers, so growing it does not move the probes, and pointers returned
        // earlier stay valid.
        connections_.push_back(std::make_unique<FrontendConnectionProbe>());
        FrontendConnectionProbe *connection = connections_.back().get();
        connection->doInitialize();
        connection->setFrameSink({});
        connection->setTimings(signupPeerTestTimings());
        connection->setDisconnectWaitMs(2000);
        connection->setBuildVersion(77);
        return connection;
    }

    static bool waitState(FrontendConnection *connection, State state)
    {
        // Looks for this exact state, so one that the connection passes through quickly can be
        // missed; callers wait for states in which it stays.
        return QTest::qWaitFor([connection, state] { return connection->getClientState() == state; },
                               kSignupPeerWaitMs);
    }

    // Signs up by login on a connection that never signs in, then by password on a second one,
    // where the two signing requests are certified; the certificates come back in *account.
    void signUpAndCertify(const QByteArray &login, const QByteArray &password, Account *account)
    {
        account->login = login;
        account->userHash = signupPeerSha256(login.toLower());
        const QByteArray passwordHash = signupPeerSha256(password);

        FrontendConnectionProbe *signUp = newConnection();
        // With no command after the connect the connection stays at StateTlsEstablished, where the
        // sign-up commands are sent.
        signUp->setCommandAfterConnect(FrontendConnectionInterface::NoCommandAfterConnect);
        signUp->connectToServer();
        QVERIFY(waitState(signUp, State::StateTlsEstablished));
        QSignalSpy checks(signUp, &FrontendConnectionInterface::callbackCheckLoginResult);
        QSignalSpy made(signUp, &FrontendConnectionInterface::callbackNewUserWithoutCaptchaResult);
        signUp->sendCheckLoginV2(0, account->userHash);
        QTRY_COMPARE_WITH_TIMEOUT(checks.size(), 1, kSignupPeerWaitMs);
        // The same question is asked before and after the sign-up: the answer is 2 while the login
        // is unknown and 1 once the account exists.
        QCOMPARE(checks.at(0).at(1).value<quint64>(), 2ULL);
        signUp->sendNewUserLoginWithoutCaptcha(0x51, login.toLower(), passwordHash);
        QTRY_COMPARE_WITH_TIMEOUT(made.size(), 1, kSignupPeerWaitMs);
        // The first argument repeats the id given to the request, which ties this result to it.
        QCOMPARE(made.at(0).at(0).value<quint64>(), 0x51ULL);
        QCOMPARE(made.at(0).at(1).value<quint64>(), 0ULL);
        signUp->sendCheckLoginV2(0, account->userHash);
        QTRY_COMPARE_WITH_TIMEOUT(checks.size(), 2, kSignupPeerWaitMs);
        QCOMPARE(checks.at(1).at(1).value<quint64>(), 1ULL);
        signUp->disconnectFromHost();

        FrontendConnectionProbe *certify = newConnection();
        // The peer was given the hash at sign-up, not the password, so the same value has to be
        // passed here.
        certify->prepareForPasswordLogin(1, "desk", "unique", "Linux", login, passwordHash, QByteArray());
        certify->connectToServer();
        QVERIFY(waitState(certify, State::StatePasswordLogin));
        // Takes this login out of the peer's records, so that a later takeLogin() in a test finds
        // the certificate one.
        QCOMPARE(peer_.takeLogin().value(QStringLiteral("variant")).toString(), QStringLiteral("password"));

        QByteArray loginRequest;
        QByteArray encryptionKeyPem;
        QByteArray encryptionRequest;
        // Two separate key pairs: EC for signing in, RSA for encryption. The login key goes
        // straight into the account because signInByCertificate() needs it next to its
        // certificate.
        QVERIFY(generateECKeyAndCertReq(0x1a2b, "desk", account->loginKeyPem, loginRequest));
        QVERIFY(generateRSAKeyAndCertReq(0x1a2b, "desk", encryptionKeyPem, encryptionRequest));
        QSignalSpy requested(certify, &FrontendConnectionInterface::callbackCertReq);
        QSignalSpy issued(certify, &FrontendConnectionInterface::callbackCertMakeResult);
        certify->sendCertReq(0x61, loginRequest, encryptionRequest);
        QTRY_COMPARE_WITH_TIMEOUT(requested.size(), 1, kSignupPeerWaitMs);
        QCOMPARE(requested.at(0).at(0).value<quint64>(), 0x61ULL);
        QCOMPARE(requested.at(0).at(1).value<quint64>(), 0ULL);
        // sendCertMake() refers to the two signing requests by this number, so the first answer
        // has to be in before the second command can go out.
        const quint64 requestId = requested.at(0).at(2).value<quint64>();
        QVERIFY(requestId != 0);
        certify->sendCertMake(0x62, requestId);
        QTRY_COMPARE_WITH_TIMEOUT(issued.size(), 1, kSignupPeerWaitMs);
        QCOMPARE(issued.at(0).at(1).value<quint64>(), 0ULL);
        const auto params = issued.at(0).at(2).value<CertMakeResultParams>();
        // Exactly one entry in each list is what makes the first() calls below valid and
        // unambiguous.
        QCOMPARE(params.encryptionCertificates.size(), 1);
        QCOMPARE(params.loginCertificates.size(), 1);
        account->encryptionCertificatePem = params.encryptionCertificates.first();
        account->loginCertificatePem = params.loginCertificates.first();
        certify->disconnectFromHost();
    }

    FrontendConnectionProbe *signInByCertificate(const Account &account)
    {
        FrontendConnectionProbe *connection = newConnection();
        connection->prepareForCertLogin(2, "desk", "unique", "Linux", account.login, account.loginKeyPem,
                                        account.loginCertificatePem);
        connection->connectToServer();
        // On failure the caller gets null, while connections_ still owns the probe and cleanup()
        // takes it down.
        return waitState(connection, State::StateOnline) ? connection : nullptr;
    }

    // Alice and Bob signed up, certified and signed in by certificate, each on a connection of
    // their own; a connection is null when its sign-in failed.
    struct TwoAccounts
    {
        // The tests unpack this struct by position, so the order of the members matters:
        // exchanging alice and bob would still compile and silently swap the two accounts.
        Account alice;
        Account bob;
        FrontendConnectionProbe *aliceOnline = nullptr;
        FrontendConnectionProbe *bobOnline = nullptr;
    };

    TwoAccounts twoAccountsOnline()
    {
        TwoAccounts accounts;
        signUpAndCertify("alice", "a-password", &accounts.alice);
        signUpAndCertify("bob", "b-password", &accounts.bob);
        // A failed sign-up leaves an account incomplete, so no sign-in is tried and both pointers
        // stay null.
        if (QTest::currentTestFailed())
            return accounts;
        accounts.aliceOnline = signInByCertificate(accounts.alice);
        accounts.bobOnline = signInByCertificate(accounts.bob);
        return accounts;
    }

private slots:
    void init()
    {
        // More than one test signs up "alice" and "bob", and signUpAndCertify() expects the login
        // to be unknown at first, so the accounts of the previous test have to be gone.
        QVERIFY(resetPeer());
        QVERIFY(peer_.enableStatefulMode());
    }

    void cleanup()
    {
        for (const auto &connection : connections_)
            connection->doDeinitialize();
        connections_.clear();
    }

    // The issued certificates verify against the test root and name the user; the login one
    // signs the new account in by certificate.
    void signedUpCertifiedAndOnline()
    {
        Account account;
        // The mixed case puts the lower-casing to use: the certificate's name and the peer's
        // user_hash both have to equal the hash of the lower-case form.
        signUpAndCertify("Alice@Example.org", "correct horse", &account);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(opensslVerify(account.loginCertificatePem), QStringLiteral("OK"));
        QCOMPARE(opensslVerify(account.encryptionCertificatePem), QStringLiteral("OK"));
        // 32 hash bytes make a name of 64 hex characters.
        QCOMPARE(commonNameOf(account.loginCertificatePem), account.userHash.toHex());
        // A certificate of another root is refused by the same check.
        QVERIFY(opensslVerify(peer_.rootCertificatePem(TestPeer::Certificate::Other)) != QStringLiteral("OK"));

        FrontendConnectionProbe *online = signInByCertificate(account);
        QVERIFY(online);
        const QJsonObject login = peer_.takeLogin();
        QCOMPARE(login.value(QStringLiteral("variant")).toString(), QStringLiteral("certificate"));
        QCOMPARE(login.value(QStringLiteral("user_hash")).toString(), QString::fromLatin1(account.userHash.toHex()));
        // Online, the commands of the certificate sign-in answer from the account.
        QSignalSpy twoFactor(online, &FrontendConnectionInterface::callbackIs2FAEnabledResultReceived);
        online->sendIsTwoFAEnabled(0x71);
        QTRY_COMPARE_WITH_TIMEOUT(twoFactor.size(), 1, kSignupPeerWaitMs);
        QCOMPARE(twoFactor.at(0).at(1).value<quint64>(), 0ULL);
        QCOMPARE(twoFactor.at(0).at(2).toBool(), false);
    }

    // An e-mail sign-up: the session continued on another connection, a wrong code refused with
    // a captcha, a new code drawn and the mailed one accepted; the temporary password then signs in.
    void signedUpByMailedCode()
    {
        const QByteArray mail = "Carol@Example.org";
        const QByteArray passwordHash = signupPeerSha256("temporary-password");
        FrontendConnectionProbe *first = newConnection();
        first->setCommandAfterConnect(FrontendConnectionInterface::NoCommandAfterConnect);
        first->connectToServer();
        QVERIFY(waitState(first, State::StateTlsEstablished));
        QSignalSpy opened(first, &FrontendConnectionInterface::callbackNewUserResult);
        first->sendNewUserV2(0x81, mail.toLower(), passwordHash, FrontendConnectionInterface::NewLoginEmail);
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, kSignupPeerWaitMs);
        QCOMPARE(opened.at(0).at(0).value<quint64>(), 0x81ULL);
        QCOMPARE(opened.at(0).at(1).value<quint64>(), 0ULL);
        // This id is all that the second connection needs to go on: it sends neither the address
        // nor the password again.
        const QByteArray sessionId = opened.at(0).at(4).toByteArray();
        QCOMPARE(sessionId.size(), 16);
        QVERIFY(opened.at(0).at(3).toInt() > 0);
        first->disconnectFromHost();

        FrontendConnectionProbe *second = newConnection();
        second->setCommandAfterConnect(FrontendConnectionInterface::NoCommandAfterConnect);
        second->connectToServer();
        QVERIFY(waitState(second, State::StateTlsEstablished));
        QSignalSpy continued(second, &FrontendConnectionInterface::callbackContinueSessionResult);
        QSignalSpy verified(second, &FrontendConnectionInterface::callbackNewUserVerifyResult);
        QSignalSpy captchas(second, &FrontendConnectionInterface::callbackNewCaptcha);
        QSignalSpy resent(second, &FrontendConnectionInterface::callbackCodeResent);
        second->sendContinueSessionV2(0x82, sessionId);
        QTRY_COMPARE_WITH_TIMEOUT(continued.size(), 1, kSignupPeerWaitMs);
        QCOMPARE(continued.at(0).at(1).value<quint64>(), 0ULL);
        // The code is looked up by the address as typed, although the sign-up sent it in lower
        // case.
        const QString firstCode = peer_.verificationCode(QString::fromLatin1(mail));
        QVERIFY(!firstCode.isEmpty());

        // A refused code does not end the session: the same connection goes on and is accepted at
        // its second try.
        second->sendNewUserVerify(0x83, "wrong");
        QTRY_COMPARE_WITH_TIMEOUT(verified.size(), 1, kSignupPeerWaitMs);
        QVERIFY(verified.at(0).at(1).value<quint64>() != 0);
        QVERIFY(verified.at(0).at(3).toByteArray().isEmpty());
        second->sendChangeCaptcha();
        second->sendRepeatCode();
        QTRY_COMPARE_WITH_TIMEOUT(captchas.size(), 1, kSignupPeerWaitMs);
        // The repeat has to be confirmed before the code is read again; otherwise the peer might
        // still give the earlier one.
        QTRY_COMPARE_WITH_TIMEOUT(resent.size(), 1, kSignupPeerWaitMs);
        QCOMPARE(captchas.at(0).at(1).value<qlonglong>(), 0);
        QCOMPARE(resent.at(0).at(1).value<qlonglong>(), 0);
        const QString code = peer_.verificationCode(QString::fromLatin1(mail));
        QVERIFY(!code.isEmpty());
        second->sendNewUserVerify(0x84, code.toUtf8());
        QTRY_COMPARE_WITH_TIMEOUT(verified.size(), 2, kSignupPeerWaitMs);
        QCOMPARE(verified.at(1).at(0).value<quint64>(), 0x84ULL);
        QCOMPARE(verified.at(1).at(1).value<quint64>(), 0ULL);
        QVERIFY(verified.at(1).at(2).toByteArray().isEmpty());
        second->disconnectFromHost();

        FrontendConnectionProbe *signedIn = newConnection();
        // The password hash is the one sent with the sign-up on the first connection, so this
        // shows that the peer kept it through the change of connection.
        signedIn->prepareForPasswordLogin(1, "desk", "unique", "Linux", mail, passwordHash, QByteArray());
        signedIn->connectToServer();
        QVERIFY(waitState(signedIn, State::StatePasswordLogin));
    }

    // Each account's activity reaches the other one, from one connection to the other.
    void activityBetweenTwoAccounts()
    {
        const auto [alice, bob, aliceOnline, bobOnline] = twoAccountsOnline();
        if (QTest::currentTestFailed())
            return;
        // twoAccountsOnline() reports a failed sign-in as null without failing the test, so this
        // check has to stand before the pointers are used.
        QVERIFY(aliceOnline && bobOnline);

        QSignalSpy toBob(bobOnline, &FrontendConnectionInterface::callbackContactActivityStatusChanged);
        QSignalSpy groupToBob(bobOnline, &FrontendConnectionInterface::callbackGroupChatActivityStatusChanged);
        QSignalSpy toAlice(aliceOnline, &FrontendConnectionInterface::callbackContactActivityStatusChanged);
        aliceOnline->sendActivityStatus(bob.userHash, 1);
        QTRY_COMPARE_WITH_TIMEOUT(toBob.size(), 1, kSignupPeerWaitMs);
        QCOMPARE(toBob.at(0).at(0).toByteArray(), alice.userHash);
        QCOMPARE(toBob.at(0).at(1).value<ushort>(), ushort(1));

        // The two bytes differ, so a swapped byte order would show as 0x0302.
        bobOnline->sendActivityStatus(alice.userHash, 0x0203);
        QTRY_COMPARE_WITH_TIMEOUT(toAlice.size(), 1, kSignupPeerWaitMs);
        QCOMPARE(toAlice.at(0).at(0).toByteArray(), bob.userHash);
        QCOMPARE(toAlice.at(0).at(1).value<ushort>(), ushort(0x0203));

        aliceOnline->sendGroupActivityStatus({bob.userHash}, 77, 2);
        QTRY_COMPARE_WITH_TIMEOUT(groupToBob.size(), 1, kSignupPeerWaitMs);
        QCOMPARE(groupToBob.at(0).at(0).toByteArray(), alice.userHash);
        QCOMPARE(groupToBob.at(0).at(1).value<qlonglong>(), 77);
        QCOMPARE(groupToBob.at(0).at(2).value<ushort>(), ushort(2));
        // The group status arrived on its own signal alone: it has not been reported as a
        // contact's activity as well, and both counts are still 1.
        QCOMPARE(toBob.size(), 1);
        QCOMPARE(toAlice.size(), 1);
    }

    // What one account keeps on the server comes back through the other commands: the contact
    // and block lists, the published vCard to another account, a contact's vCard and an avatar
    // long enough to travel in pieces both ways, and the counts of an import part.
    void contactsAndVCardsKeptForTheAccount()
    {
        const auto [alice, bob, aliceOnline, bobOnline] = twoAccountsOnline();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(aliceOnline && bobOnline);

        QSignalSpy added(aliceOnline, &FrontendConnectionInterface::callbackAddToContactListResult);
        QSignalSpy lists(aliceOnline, &FrontendConnectionInterface::callbackGetContactListResult);
        QSignalSpy blocks(aliceOnline, &FrontendConnectionInterface::callbackAddContactToBlockListResult);
        QSignalSpy blocked(aliceOnline, &FrontendConnectionInterface::callbackBlockedContactsListReceived);
        // As long as a SHA-256 hash, but not the hash of an account signed up here.
        const QByteArray stranger(32, '\x5a');
        aliceOnline->sendAddToContactList(0, bob.userHash);
        aliceOnline->sendAddContactToBlockList(0, stranger);
        // Both changes are confirmed before the lists are asked for, so the lists have to contain
        // them.
        QTRY_COMPARE_WITH_TIMEOUT(added.size(), 1, kSignupPeerWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(blocks.size(), 1, kSignupPeerWaitMs);
        QCOMPARE(added.at(0).at(1).value<quint64>(), 0ULL);
        QCOMPARE(blocks.at(0).at(1).value<quint64>(), 0ULL);
        aliceOnline->sendGetContactList(0, 0);
        aliceOnline->sendGetBlockedContactsList(0);
        QTRY_COMPARE_WITH_TIMEOUT(lists.size(), 1, kSignupPeerWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(blocked.size(), 1, kSignupPeerWaitMs);
        const auto contacts = lists.at(0).at(2).value<QList<ContactListRecord>>();
        QCOMPARE(contacts.size(), 1);
        QCOMPARE(contacts.at(0).hash, bob.userHash);
        QVERIFY(!contacts.at(0).isRemoved());
        QCOMPARE(blocked.at(0).at(2).value<QList<QByteArray>>(), QList<QByteArray>({stranger}));

        QSignalSpy published(aliceOnline, &FrontendConnectionInterface::callbackSetUserVCardV2Result);
        QSignalSpy cards(bobOnline, &FrontendConnectionInterface::callbackGetUserVCardResult);
        const QByteArray vCard = "BEGIN:VCARD\r\nFN:Alice\r\nEND:VCARD\r\n";
        aliceOnline->sendSetUserVCardV2(0, vCard, QByteArray(70000, '\x89'), {bob.userHash, alice.userHash});
        QTRY_COMPARE_WITH_TIMEOUT(published.size(), 1, kSignupPeerWaitMs);
        QCOMPARE(published.at(0).at(1).value<quint64>(), 0ULL);
        const QJsonObject publishedBody = peer_.takeBody(0x0B48);
        // The avatar's 70000 bytes do not fit into one piece of 65000, and the card and the two
        // hashes add little, so the body takes two pieces, the second a little over 5000 bytes.
        QCOMPARE(publishedBody.value(QStringLiteral("pieces")).toInt(), 2);
        QVERIFY(publishedBody.value(QStringLiteral("faults")).toArray().isEmpty());
        bobOnline->sendGetUserVCardV2(0, alice.userHash);
        QTRY_COMPARE_WITH_TIMEOUT(cards.size(), 1, kSignupPeerWaitMs);
        QCOMPARE(cards.at(0).at(1).value<quint64>(), 0ULL);
        QCOMPARE(cards.at(0).at(2).toByteArray(), vCard);
        // The same card answered in parts reaches the same signal.
        QVERIFY(!send({{QStringLiteral("op"), QStringLiteral("stateful")},
                       {QStringLiteral("parts"), QJsonObject {{QStringLiteral("0x0B47"), 2}}}})
                     .isEmpty());
        // The peer now answers command 0x0B47 in two parts. The client has to join them before it
        // emits, so this request adds one signal with the whole card.
        bobOnline->sendGetUserVCardV2(0, alice.userHash);
        QTRY_COMPARE_WITH_TIMEOUT(cards.size(), 2, kSignupPeerWaitMs);
        QCOMPARE(cards.at(1).at(1).value<quint64>(), 0ULL);
        QCOMPARE(cards.at(1).at(2).toByteArray(), vCard);

        QSignalSpy saved(aliceOnline, &FrontendConnectionInterface::callbackSaveContactVCardResult);
        QSignalSpy contactCards(aliceOnline, &FrontendConnectionInterface::callbackGetContactVCardResult);
        QSignalSpy avatars(aliceOnline, &FrontendConnectionInterface::callbackGetContactAvatarResult);
        QByteArray avatar(130500, Qt::Uninitialized);
        // The values repeat every 256 bytes, and 65000 is no multiple of that: byte 0 is 0, byte
        // 65000 is 88. Pieces joined in the wrong order therefore give a different avatar.
        for (int i = 0; i < avatar.size(); ++i)
            avatar[i] = char(i * 7);
        aliceOnline->sendSaveContactVCard(0, bob.userHash, "BEGIN:VCARD\r\nFN:Bobby\r\nEND:VCARD\r\n", avatar);
        QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, kSignupPeerWaitMs);
        QCOMPARE(saved.at(0).at(1).value<quint64>(), 0ULL);
        const QJsonObject savedBody = peer_.takeBody(0x0C04);
        // 130500 bytes are two full pieces of 65000 and 500 more; the hash and the card add far
        // less than a piece, which makes three.
        QCOMPARE(savedBody.value(QStringLiteral("pieces")).toInt(), 3);
        QVERIFY(savedBody.value(QStringLiteral("faults")).toArray().isEmpty());
        // Card and avatar are fetched by separate commands and come back on separate signals, so
        // the two answers may arrive in either order.
        aliceOnline->sendGetContactVCard(0, bob.userHash);
        aliceOnline->sendGetContactAvatar(0, bob.userHash);
        QTRY_COMPARE_WITH_TIMEOUT(contactCards.size(), 1, kSignupPeerWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(avatars.size(), 1, kSignupPeerWaitMs);
        QCOMPARE(contactCards.at(0).at(2).toByteArray(), QByteArray("BEGIN:VCARD\r\nFN:Bobby\r\nEND:VCARD\r\n"));
        QCOMPARE(avatars.at(0).at(1).value<quint64>(), 0ULL);
        QCOMPARE(avatars.at(0).at(2).toByteArray(), avatar);

        QSignalSpy imported(aliceOnline, &FrontendConnectionInterface::callbackImportContactsResult);
        ImportContactsSessionRequestNetworkData part;
        part.sessionId = 1700000000000;
        // Derived from the session, 1700000000001 here, and so different from it: the answer is
        // checked for both values, and a mix-up of the two would show.
        part.opaque = quint64(part.sessionId) + 1;
        part.normalizedPhonesCount = 2;
        part.contactsCount = 2;
        // Two parts are announced and one is sent: the answer belongs to this part and does not
        // wait for the other.
        part.partsCount = 2;
        part.partNumber = 1;
        // The four lists run in parallel: index 0 is Bob in each of them and index 1 the stranger.
        // An entry without an address-book phone still needs its empty string, or the later ones
        // would shift.
        part.credentialHashes = {bob.userHash, stranger};
        part.credentials = {"bob", "+15550100"};
        part.addressBookPhones = {"", "+1 555 0100"};
        part.names = {"Bob", "Someone"};
        aliceOnline->sendImportContacts(part);
        QTRY_COMPARE_WITH_TIMEOUT(imported.size(), 1, kSignupPeerWaitMs);
        QCOMPARE(imported.at(0).at(0).value<quint64>(), part.opaque);
        QCOMPARE(imported.at(0).at(1).value<quint64>(), 0ULL);
        QCOMPARE(imported.at(0).at(2).value<qlonglong>(), part.sessionId);
        QCOMPARE(imported.at(0).at(3).value<qint8>(), qint8(1));
        // Two entries were sent, and Bob's hash is the one that belongs to an account here, which
        // agrees with the counts 2 and 1.
        QCOMPARE(imported.at(0).at(4).value<qlonglong>(), 2);
        QCOMPARE(imported.at(0).at(5).value<qlonglong>(), 1);
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its moc output is included below, after the
// full class definition it depends on.
ZORBEL_TEST(TstFrontendConnectionSignUpOverPeer)
#include "tst_frontend_connection_signup_peer.moc"
