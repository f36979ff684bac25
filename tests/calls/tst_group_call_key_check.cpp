/*
 * Sends session key requests to a party and checks whether it answers with a wrapped key.
 * keyRequest starts from a request that is granted and changes one property per refused row, so a
 * refusal points to a single condition. A granted answer is unwrapped by a Python script with the
 * requesting device's private key and compared with the holder's session key. The last test sends
 * a proper request to a member that has no key yet.
 */
#include "group_call_rig.h"
#include "python_helper.h"
#include "test_registry.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

const QString kGroupCallKeyCheckKeyAnswer = QStringLiteral("sendGetGroupCallEncryptionKeyResult");
constexpr quint64 kCallId = 0x3100;
// Serves both as the device id issued into the certificate and as the id named in the request; the
// two must agree for a key to be wrapped.
constexpr quint64 kBobDevice = 0xB2;

const TestAuthority &groupCallKeyCheckRoot()
{
    static const TestAuthority made = TestAuthority::makeRoot("group call key check");
    return made;
}

// A second authority, so that a certificate can be sound in itself and carry the right device id
// but chain to a root alice was not given.
const TestAuthority &strangerRoot()
{
    static const TestAuthority made = TestAuthority::makeRoot("somebody else");
    return made;
}

} // namespace

// The four conditions a key holder checks before it wraps the session key for a request: the
// call and the key, the requester's membership, the certificate's trust and key, and its device.
class TstGroupCallKeyCheck : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void keyRequest_data()
    {
        QTest::addColumn<QString>("requester"); // "bob" is a member, "carol" is not, "alice" is the holder
        QTest::addColumn<QString>("certificate"); // rsa, rsa1024, ec, stranger, garbage
        QTest::addColumn<quint64>("requestDevice");
        QTest::addColumn<quint64>("callId");
        QTest::addColumn<bool>("wrapped");
        QTest::newRow("a member's device") << "bob"
                                           << "rsa" << kBobDevice << kCallId << true;
        // The requester is alice's own login, but from device 0xB2 and not her 0xA1: another
        // device of the holder's account is served like any member.
        QTest::newRow("the account's other device") << "alice"
                                                    << "rsa" << kBobDevice << kCallId << true;
        // Certificate and device are the same as in the granted rows, so membership is the only
        // reason to refuse.
        QTest::newRow("not a member") << "carol"
                                      << "rsa" << kBobDevice << kCallId << false;
        // The request names 0xB3 while the certificate was issued for 0xB2.
        QTest::newRow("another device id") << "bob"
                                           << "rsa" << kBobDevice + 1 << kCallId << false;
        QTest::newRow("another CA") << "bob"
                                    << "stranger" << kBobDevice << kCallId << false;
        QTest::newRow("an EC key") << "bob"
                                   << "ec" << kBobDevice << kCallId << false;
        QTest::newRow("RSA-1024") << "bob"
                                  << "rsa1024" << kBobDevice << kCallId << false;
        QTest::newRow("no certificate") << "bob"
                                        << "garbage" << kBobDevice << kCallId << false;
        QTest::newRow("another call") << "bob"
                                      << "rsa" << kBobDevice << kCallId + 1 << false;
    }
    void keyRequest()
    {
        QFETCH(QString, requester);
        QFETCH(QString, certificate);
        QFETCH(quint64, requestDevice);
        QFETCH(quint64, callId);
        QFETCH(bool, wrapped);
        const auto timers = std::make_shared<FakeCallTimers>();
        GroupParty alice(timers, groupCallKeyCheckRoot(), QStringLiteral("alice"), 0xA1);
        const QByteArray bobHash = GroupParty::hashOf(QStringLiteral("bob"));
        // Carol is left out on purpose, which is what makes her request fail.
        alice.chats->chat(7)->members = {alice.loginHash, bobHash};
        const auto context = alice.start();
        emit alice.frontend->callbackStartGroupCallResult(context->opaque(), 0, GroupParty::kGroupServerId);
        emit alice.frontend->callbackGroupCallInitiatorNotify(kCallId, GroupParty::kGroupServerId, QDateTime());
        // Guards the refused rows: without a session key alice would stay silent anyway, and they
        // would pass for the wrong reason.
        QVERIFY(context->sessionKeyPresent());

        TestDevice device;
        // The first argument of issue() selects RSA or EC, and the optional third one the key
        // size. Any other name falls through to PEM markers around content that is no certificate.
        if (certificate == QLatin1String("rsa"))
            device = groupCallKeyCheckRoot().issue(true, kBobDevice);
        else if (certificate == QLatin1String("rsa1024"))
            device = groupCallKeyCheckRoot().issue(true, kBobDevice, 1024);
        else if (certificate == QLatin1String("ec"))
            device = groupCallKeyCheckRoot().issue(false, kBobDevice);
        else if (certificate == QLatin1String("stranger"))
            device = strangerRoot().issue(true, kBobDevice);
        else
            device.certificatePem = QByteArrayLiteral("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
        const QByteArray requesterHash = GroupParty::hashOf(requester);

        emit alice.frontend->callbackGetGroupCallEncryptionKey(callId, requesterHash, requestDevice,
                                                               device.certificatePem);
        if (!wrapped) {
            // Silence gives no event to wait for. Running the event loop for 50 ms lets a late
            // answer show up before the count is taken.
            QTest::qWait(50);
            QCOMPARE(alice.frontend->callCount(kGroupCallKeyCheckKeyAnswer), 0);
            return;
        }
        const QVariantList answer = alice.lastSent(kGroupCallKeyCheckKeyAnswer);
        QCOMPARE(answer.value(0).toULongLong(), callId);
        QCOMPARE(answer.value(1).toByteArray(), requesterHash);
        QCOMPARE(answer.value(2).toULongLong(), requestDevice);
        // The directory is removed when this goes out of scope, and the private key file with it.
        QTemporaryDir directory;
        QFile keyFile(directory.filePath(QStringLiteral("member.pem")));
        QVERIFY(keyFile.open(QIODevice::WriteOnly));
        keyFile.write(device.keyPem);
        // Closing flushes the buffered key to disk; the script, a separate process, could
        // otherwise read an incomplete file.
        keyFile.close();
        QString failure;
        // Unwrapping outside the C++ code keeps an error shared by its wrap and unwrap sides from
        // going unnoticed. Bytes travel as hex both ways, since arguments and output are text.
        const QByteArray unwrapped = runCallsPython(
            QStringLiteral("session_key.py"),
            {keyFile.fileName(), QString::fromLatin1(answer.value(3).toByteArray().toHex())}, &failure);
        // Empty output means the script failed, and its message is then shown.
        QVERIFY2(!unwrapped.isEmpty(), qPrintable(failure));
        QCOMPARE(QByteArray::fromHex(unwrapped), context->sessionKey());
    }

    void requestBeforeTheKeyIsIgnored()
    {
        const auto timers = std::make_shared<FakeCallTimers>();
        GroupParty bob(timers, groupCallKeyCheckRoot(), QStringLiteral("bob"), kBobDevice);
        // Bob is a member and uses his own device and certificate, so the request fails no other
        // condition than the absent key.
        bob.chats->chat(7)->members = {bob.loginHash};
        const auto member = bob.ringFor(kCallId);
        // Accepting without any key answer afterwards leaves the member in the call but with no
        // session key to hand out.
        member->accept();
        emit bob.frontend->callbackGetGroupCallEncryptionKey(kCallId, bob.loginHash, kBobDevice,
                                                             bob.account->device.certificatePem);
        QTest::qWait(50);
        QCOMPARE(bob.frontend->callCount(kGroupCallKeyCheckKeyAnswer), 0);
    }
};

ZORBEL_TEST(TstGroupCallKeyCheck)
#include "tst_group_call_key_check.moc"
