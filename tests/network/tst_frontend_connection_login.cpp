/*
 * Drives the login half of a frontend connection and checks both the bytes it writes and the
 * signals it emits. Each test gets a fresh probe placed in the TLS-established state; a nonce
 * message then makes the prepared login go out as one frame, which LoginRecord takes apart with
 * its own reader. Server answers are fed in as hand-built messages, and the signals they cause
 * collect in events_ as short text lines, so one list comparison covers content and order
 * together. A login must be prepared, or a command chosen, before the nonce or the answer arrives,
 * because that choice decides which record is written and which state a success leads to.
 */
#include "account_storages_fixture.h"
#include "command_test_fixture.h"
#include "login_material.h"
#include "test_registry.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QtTest>

namespace {

using State = FrontendConnectionInterface::FrontendConnectionState;
using Connection = FrontendConnectionInterface::ConnectionState;

// Its eight bytes all differ, so a swapped byte order or a shortened read of the certificate id
// cannot pass unnoticed.
constexpr quint64 kLoginSerial = 0x0102030405060708ULL;
// Result codes as a login answer carries them. The event log prints them in hex without a prefix,
// so kBadPassword appears as "loginError 4000000500000020".
constexpr quint64 kVersionNotSupported = 0x400000030000002FULL;
constexpr quint64 kCertificateNotFound = 0x4000000500000015ULL;
constexpr quint64 kNoSuchUser = 0x400000050000001BULL;
constexpr quint64 kBadPassword = 0x4000000500000020ULL;
constexpr quint64 kDeviceDeleted = 0x4000000500000042ULL;
constexpr quint64 kOtherFailure = 0x4000000500000099ULL;

// Turns narrow UTF-8 literals into a QStringList, which keeps the expected events in the data
// tables short.
QStringList list(std::initializer_list<const char *> items)
{
    QStringList result;
    for (const char *item : items)
        result.append(QString::fromUtf8(item));
    return result;
}

const QByteArray kLogin = "User@Example.org";
const QByteArray kNonce = "nonce of the server";

// The fields of one login record, read independently of the writer.
struct LoginRecord
{
    // The starting values are what a field keeps when the reader never reaches it, so a test that
    // expects the same value should also look at atEnd.
    quint16 code = 0;
    quint16 length = 0;
    int payloadSize = 0;
    qint32 build = 0;
    qint8 testMark = 0;
    qint16 apiVersion = 0;
    qint8 clientOs = 0;
    QByteArray osVersion;
    qint8 char1 = 0, char2 = 0;
    QByteArray loginHash;
    qint64 deviceHash = 0;
    QByteArray deviceUniqueHash;
    QByteArray deviceName;
    QByteArray opaqueBytes;
    quint64 certificateId = 0;
    QByteArray signature;
    // Starts at -1 because the expected value is 0; a field that was never read then cannot pass
    // for a correct one.
    qint32 zero = -1;
    QHostAddress address;
    qint32 flags = 0;
    quint64 settingsHash = 0;
    QByteArray language1, language2;
    qint32 commandCount = 0;
    QList<QPair<qint16, QByteArray>> commands;
    QByteArray password;
    QByteArray twoFACode;
    // True when the reads succeeded and no byte is left over, so both a missing and a surplus
    // field turn it false.
    bool atEnd = false;

    // Reads the fields strictly in wire order. The two record kinds share a beginning, differ by
    // one extra field in the middle and then split into separate tails, with the message code
    // choosing the way. A short frame does not stop the parse; it shows up as atEnd being false.
    static LoginRecord parse(const QByteArray &frame)
    {
        LoginRecord r;
        QDataStream s(frame);
        // The stream version fixes how Qt types such as QHostAddress are encoded, so the reading
        // does not shift with the Qt release the tests are built against.
        s.setVersion(QDataStream::Qt_5_4);
        s >> r.code >> r.length;
        // The code and the length take two bytes each, and the length counts what follows them. A
        // frame of 104 bytes must therefore announce 100.
        r.payloadSize = frame.size() - 4;
        s >> r.build >> r.testMark >> r.apiVersion >> r.clientOs >> r.osVersion >> r.char1 >> r.char2 >> r.loginHash
            >> r.deviceHash;
        // The password record (0x0865) has the device's unique hash between the numeric device
        // hash and the name. The certificate record (0x084A) goes straight on to the name, so
        // reading the hash there would shift all later fields.
        if (r.code == 0x0865)
            s >> r.deviceUniqueHash;
        s >> r.deviceName;
        // The opaque is eight bare bytes with no length in front, so it is read raw; streaming it
        // as a QByteArray would take its first four bytes for a size.
        r.opaqueBytes.resize(8);
        s.readRawData(r.opaqueBytes.data(), 8);
        if (r.code == 0x084A) {
            s >> r.certificateId >> r.signature >> r.zero >> r.address >> r.flags >> r.settingsHash >> r.language1
                >> r.language2 >> r.commandCount;
            // The status check ends the loop at the first read past the end, so a wrong count
            // cannot keep it appending empty commands. A count of zero or below skips it.
            for (int i = 0; i < r.commandCount && s.status() == QDataStream::Ok; ++i) {
                qint16 code = 0;
                QByteArray payload;
                // An embedded command has a code and a length-prefixed payload, unlike the outer
                // frame with its two-byte length.
                s >> code >> payload;
                r.commands.append({code, payload});
            }
        } else {
            s >> r.password >> r.flags >> r.settingsHash >> r.language1 >> r.language2 >> r.twoFACode;
        }
        // Both halves are needed: a failed read can also leave the stream at its end, and a good
        // read can stop short of it.
        r.atEnd = s.status() == QDataStream::Ok && s.atEnd();
        return r;
    }
};

} // namespace

// The test class. Qt Test calls init and cleanup around each data row as well as around each plain
// test, so rows do not share a connection or an event list.
class TstFrontendConnectionLogin : public CommandTestFixture
{
    Q_OBJECT

    QStringList events_;

    // The message that sets a login off. A prepared connection answers it with one record in
    // frames, and a certificate login signs exactly these bytes.
    void receiveNonce(const QByteArray &nonce = kNonce) { receive(0x0814, streamed(nonce)); }

    // The 7 passed as the first argument does not reach the record as device hash: that value is
    // taken from the certificate, as 0x1A2B or 0 in the tests below.
    void prepareCertLogin(const LoginMaterial &material, const QByteArray &osVersion = "Linux 6",
                          const QByteArray &deviceName = "laptop")
    {
        connection_->prepareForCertLogin(7, deviceName, "unique", osVersion, kLogin, material.privateKeyPem,
                                         material.certificatePem);
    }

    // Every signal of the login, in order, as one readable list.
    void record()
    {
        // The handlers are bound to the current probe, so they must be connected anew for each
        // one; Qt drops them when that probe is destroyed.
        FrontendConnectionProbe *c = connection_.get();
        connect(c, &FrontendConnectionInterface::callbackLoginError, this, [this](qulonglong result, QByteArray extra) {
            // " extra" is added only for a non-empty second argument, so an expected line without
            // it also asserts that the argument was empty.
            events_ << QStringLiteral("loginError %1%2")
                           .arg(result, 0, 16)
                           .arg(extra.isEmpty() ? QString() : QStringLiteral(" extra"));
        });
        connect(c, &FrontendConnectionInterface::callbackSmapiAccessTokenRecieved, this,
                [this](QByteArray token) { events_ << QStringLiteral("token ") + QString::fromUtf8(token); });
        connect(c, &FrontendConnectionInterface::callbackClientVersionNotSupported, this,
                [this] { events_ << QStringLiteral("versionNotSupported"); });
        connect(c, &FrontendConnectionInterface::callbackNeedRepeatAuthorization, this,
                [this](int reason) { events_ << QStringLiteral("repeatAuthorization %1").arg(reason); });
        connect(c, &FrontendConnectionInterface::callbackDeviceDeletedByUser, this,
                [this] { events_ << QStringLiteral("deviceDeleted"); });
        // Enumerators are logged as their numbers, so "connection 0" and "state 0" come from two
        // different signals and are not interchangeable in the expected lists.
        connect(c, &FrontendConnectionInterface::callbackConnectionStateChanged, this,
                [this](Connection state) { events_ << QStringLiteral("connection %1").arg(int(state)); });
        connect(c, &FrontendConnectionInterface::callbackStateChanged, this,
                [this](State state) { events_ << QStringLiteral("state %1").arg(int(state)); });
        connect(c, &FrontendConnectionInterface::callbackNowYouTester, this,
                [this] { events_ << QStringLiteral("tester"); });
        connect(c, &FrontendConnectionInterface::callbackClientSettingsResult, this,
                [this](QMap<QString, QString> map, uchar contour, qulonglong hash, bool changed) {
                    // Written as keys, contour, hash and changed flag. A map with the key "new",
                    // contour 1, hash 6 and a change gives "settings new 1 6 1"; an empty map
                    // leaves two spaces in a row.
                    events_ << QStringLiteral("settings %1 %2 %3 %4")
                                   .arg(QStringList(map.keys()).join(QLatin1Char(',')))
                                   .arg(int(contour))
                                   .arg(hash)
                                   .arg(changed);
                });
        connect(c, &FrontendConnectionInterface::callbackConnectionPreempted, this,
                [this](QByteArray name) { events_ << QStringLiteral("preempted ") + QString::fromUtf8(name); });
    }

private slots:
    void init()
    {
        // events_ belongs to the test object, which outlives the single test, so it has to be
        // emptied by hand.
        events_.clear();
        connection_ = std::make_unique<FrontendConnectionProbe>();
        QVERIFY(connection_->doInitialize());
        // The state is stored before record() connects the handlers, so this setup step cannot
        // appear as an event in a test.
        connection_->storeClientState(State::StateTlsEstablished);
        connection_->setLocaleName(QStringLiteral("de_DE"));
        record();
    }

    void cleanup()
    {
        // Qt Test runs this after a failed check as well, so tests need no shutdown code of their
        // own.
        connection_->doDeinitialize();
        stopProbe();
    }

    void certificateLoginLayout_data()
    {
        // The key type travels as an int, which QFETCH can handle without registering the enum as
        // a metatype, and is cast back in the test.
        QTest::addColumn<int>("keyType");
        QTest::newRow("EC P-256") << int(LoginMaterial::Ec);
        QTest::newRow("RSA 2048") << int(LoginMaterial::Rsa);
    }

    void certificateLoginLayout()
    {
        QFETCH(int, keyType);
        const LoginMaterial material = LoginMaterial::make(LoginMaterial::KeyType(keyType), kLoginSerial, "1A2B");
        const QByteArray longOs(200, 'o');
        const QByteArray longName(200, 'n');
        // 200 characters go over the 128 limit. In a certificate login only the system version is
        // cut, while the device name arrives whole; the password login below cuts both.
        prepareCertLogin(material, longOs, longName);
        connection_->setBuildVersion(77);
        connection_->setOwnCertsHash(0x1122334455667788ULL);
        connection_->setCachedClientSettings({}, 0x99);
        // Forcing the address makes the field predictable; otherwise it could depend on the
        // machine that runs the test.
        connection_->setForcedInternalAddress(QHostAddress(QStringLiteral("192.0.2.7")));
        receiveNonce();

        QCOMPARE(connection_->frames.size(), 1);
        const LoginRecord r = LoginRecord::parse(connection_->frames.at(0));
        QCOMPARE(r.code, quint16(0x084A));
        // Compares the announced length with the bytes really present; atEnd then shows that the
        // fields fill them exactly.
        QCOMPARE(int(r.length), r.payloadSize);
        QVERIFY(r.atEnd);
        QCOMPARE(r.build, 77);
        QCOMPARE(r.apiVersion, qint16(18));
        QCOMPARE(r.clientOs, qint8(3));
        QCOMPARE(r.osVersion, longOs.left(128));
        QCOMPARE(r.char1, qint8('X'));
        QCOMPARE(r.char2, qint8('X'));
        QCOMPARE(r.loginHash, QCryptographicHash::hash("user@example.org", QCryptographicHash::Sha256));
        // The device hash comes from the certificate's subject.
        QCOMPARE(r.deviceHash, qint64(0x1A2B));
        QCOMPARE(r.deviceName, longName);
        // Fields 11 and 12: the login's opaque, then the certificate's serial.
        QCOMPARE(r.opaqueBytes.toHex(), QByteArray("a5a5a5a5a5a5a5a5"));
        QCOMPARE(r.certificateId, kLoginSerial);
        // An EC signature differs from run to run even for the same key and nonce, so it is
        // verified rather than compared with stored bytes.
        QVERIFY(material.verifies(kNonce, r.signature));
        QCOMPARE(r.zero, 0);
        QCOMPARE(r.address, QHostAddress(QStringLiteral("192.0.2.7")));
        // 8 is the value without the kill-previous option; with it the record carries 9, as
        // killPreviousLastsOneLogin shows.
        QCOMPARE(r.flags, 8);
        QCOMPARE(r.settingsHash, quint64(0x99));
        // The locale "de_DE" is reduced to its language part, and both language fields carry the
        // same text.
        QCOMPARE(r.language1, QByteArray("de"));
        QCOMPARE(r.language2, QByteArray("de"));

        QCOMPARE(r.commandCount, 4);
        QList<qint16> codes;
        QSet<QByteArray> opaques;
        for (const auto &command : r.commands) {
            codes.append(command.first);
            // The first eight bytes of an embedded payload are that command's own opaque.
            // Collecting them in a set exposes duplicates: four commands must leave four entries,
            // or their answers could not be told apart.
            opaques.insert(command.second.left(8));
        }
        // The order of the embedded commands is part of the check, and the positions used below
        // rely on it.
        QCOMPARE(codes, QList<qint16>({0x0B4B, 0x0868, 0x0B5A, 0x086A}));
        QCOMPARE(opaques.size(), 4);
        // What follows the opaque is the hash given to setOwnCertsHash, most significant byte
        // first.
        QCOMPARE(r.commands.at(0).second.mid(8).toHex(), QByteArray("1122334455667788"));
        // Eight bytes in total means that these two commands carry their opaque and nothing else.
        QCOMPARE(r.commands.at(2).second.size(), 8);
        QCOMPARE(r.commands.at(3).second.size(), 8);
        // The timestamp, then 1.
        QCOMPARE(r.commands.at(1).second.right(4).toHex(), QByteArray("00000001"));
        // Writing the record also starts the wait for its answer, filed under the login's opaque.
        QVERIFY(connection_->hasWatchDog(FrontendConnection::kLoginOpaque));
    }

    // The login asks which chats changed since the stored time: the epoch until one is set.
    void embeddedModifiedChatsQuestionCarriesTheStoredTime_data()
    {
        QTest::addColumn<QDateTime>("stored");
        QTest::addColumn<QByteArray>("time");
        // The expected bytes are a streamed QDateTime: eight for the Julian day, four for the
        // milliseconds since midnight, one for the time spec. 0x253d8c is day 2440588, 1 January
        // 1970, and the final 01 is Qt::UTC.
        QTest::newRow("never set") << QDateTime()
                                   << QByteArray("0000000000253d8c"
                                                 "00000000"
                                                 "01");
        // One second past midnight shows that the time of day is sent as well: 1000 ms is 0x3e8,
        // and 0x2584e2 is Julian day 2458850.
        QTest::newRow("set") << QDateTime(QDate(2020, 1, 1), QTime(0, 0, 1), Qt::UTC)
                             << QByteArray("00000000002584e2"
                                           "000003e8"
                                           "01");
    }

    void embeddedModifiedChatsQuestionCarriesTheStoredTime()
    {
        QFETCH(QDateTime, stored);
        QFETCH(QByteArray, time);
        const LoginMaterial material = LoginMaterial::make(LoginMaterial::Ec, kLoginSerial, "1A2B");
        prepareCertLogin(material, "Linux", "desk");
        // The "never set" row leaves the setter uncalled, so it tests the connection's own
        // starting value and not how a null time is handled.
        if (stored.isValid())
            connection_->setModifiedChatsInfoTimestamp(stored);
        receiveNonce();
        QCOMPARE(connection_->frames.size(), 1);
        const LoginRecord r = LoginRecord::parse(connection_->frames.at(0));
        QCOMPARE(r.commands.at(1).first, qint16(0x0868));
        // mid(8) skips the command's opaque, which is covered by the layout test.
        QCOMPARE(r.commands.at(1).second.mid(8).toHex(), time + "00000001");
    }

    // The first sign-in of an account: no chat is stored, and the time the chats storage answers
    // goes into the login as it does at start. The question is from the epoch in UTC, not a null
    // time, whatever the machine's zone.
    void firstSignInAsksForTheChatsChangedSinceTheEpoch()
    {
        AccountStoragesFixture storages;
        QVERIFY(storages.isReady());
        const LoginMaterial material = LoginMaterial::make(LoginMaterial::Ec, kLoginSerial, "1A2B");
        prepareCertLogin(material, "Linux", "desk");
        // Unlike the "never set" row, the time is set here, to what an empty storage answers. A
        // local time would show up in the spec byte, which is 00 for Qt::LocalTime and 01 for UTC.
        connection_->setModifiedChatsInfoTimestamp(storages.chats->getMaxChatsModifiedTimestamp());
        receiveNonce();
        QCOMPARE(connection_->frames.size(), 1);
        const LoginRecord r = LoginRecord::parse(connection_->frames.at(0));
        QCOMPARE(r.commands.at(1).first, qint16(0x0868));
        // Julian day 2440588, midnight, UTC; then 1.
        QCOMPARE(r.commands.at(1).second.mid(8).toHex(),
                 QByteArray("0000000000253d8c"
                            "00000000"
                            "01"
                            "00000001"));
    }

    void noncesOfAnyLengthAreSigned_data()
    {
        QTest::addColumn<QByteArray>("nonce");
        // An empty but non-null array is streamed with length 0, whereas a null QByteArray would
        // be streamed with the marker 0xFFFFFFFF.
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("one byte") << QByteArray("\x01", 1);
        // 40000 lies above 32767 and below 65535, so a length handled as a signed 16-bit number
        // would turn negative.
        QTest::newRow("long") << QByteArray(40000, 'z');
    }

    void noncesOfAnyLengthAreSigned()
    {
        QFETCH(QByteArray, nonce);
        const LoginMaterial material = LoginMaterial::make(LoginMaterial::Ec, kLoginSerial, "1A2B");
        prepareCertLogin(material);
        receiveNonce(nonce);
        QCOMPARE(connection_->frames.size(), 1);
        QVERIFY(material.verifies(nonce, LoginRecord::parse(connection_->frames.at(0)).signature));
    }

    // A nonce whose length claims more than the frame holds reads as empty; nothing is allocated.
    void nonceWithForgedLength()
    {
        connection_->setCommandAfterConnect(FrontendConnectionInterface::NoCommandAfterConnect);
        // Just the four length bytes are sent, claiming almost 2 GiB of data that does not follow.
        receive(0x0814, streamed(quint32(0x7FFFFFF0)));
        QVERIFY(connection_->frames.isEmpty());
    }

    void passwordLoginLayout()
    {
        // "C" has no language and country parts to separate, so it is sent unchanged in both
        // language fields.
        connection_->setLocaleName(QStringLiteral("C"));
        // The option is switched off, yet the flags below are 9: a password login carries that
        // value without it.
        connection_->setOptKillPrevious(false);
        connection_->prepareForPasswordLogin(0x55, QByteArray(200, 'n'), "unique-hash", QByteArray(200, 'o'), kLogin,
                                             "secret", "123456");
        receiveNonce();
        QCOMPARE(connection_->frames.size(), 1);
        const LoginRecord r = LoginRecord::parse(connection_->frames.at(0));
        QCOMPARE(r.code, quint16(0x0865));
        QCOMPARE(int(r.length), r.payloadSize);
        QVERIFY(r.atEnd);
        QCOMPARE(r.osVersion, QByteArray(128, 'o'));
        // Here the first argument of the prepare call is what arrives as device hash, as no
        // certificate is involved.
        QCOMPARE(r.deviceHash, qint64(0x55));
        QCOMPARE(r.deviceUniqueHash, QByteArray("unique-hash"));
        QCOMPARE(r.deviceName, QByteArray(128, 'n'));
        QCOMPARE(r.opaqueBytes.toHex(), QByteArray("a5a5a5a5a5a5a5a5"));
        QCOMPARE(r.password, QByteArray("secret"));
        QCOMPARE(r.flags, 9);
        QCOMPARE(r.language1, QByteArray("C"));
        QCOMPARE(r.language2, QByteArray("C"));
        QCOMPARE(r.twoFACode, QByteArray("123456"));
    }

    // Flag 9 once, then 8: the option lasts one written record.
    void killPreviousLastsOneLogin()
    {
        const LoginMaterial material = LoginMaterial::make(LoginMaterial::Ec, kLoginSerial, "1A2B");
        prepareCertLogin(material);
        connection_->setOptKillPrevious(true);
        receiveNonce();
        // Ends the wait for the first login. Without this the second nonce would be refused, as in
        // refusedLoginKeepsKillPrevious, and no second frame would exist.
        connection_->cancelRequests({FrontendConnection::kLoginOpaque});
        receiveNonce();
        QCOMPARE(connection_->frames.size(), 2);
        QCOMPARE(LoginRecord::parse(connection_->frames.at(0)).flags, 9);
        QCOMPARE(LoginRecord::parse(connection_->frames.at(1)).flags, 8);
        QVERIFY(!connection_->killPreviousOption());
    }

    // A second nonce while the login waits writes nothing and keeps the option for the next login.
    void refusedLoginKeepsKillPrevious()
    {
        const LoginMaterial material = LoginMaterial::make(LoginMaterial::Ec, kLoginSerial, "1A2B");
        prepareCertLogin(material);
        receiveNonce();
        // Set after the first record has gone out, so nothing but the refused attempt could use it
        // up. The option is cleared by writing a record, not by trying to.
        connection_->setOptKillPrevious(true);
        receiveNonce();
        QCOMPARE(connection_->frames.size(), 1);
        QCOMPARE(events_, QStringList({QStringLiteral("loginError 4000001000000001")}));
        QVERIFY(connection_->killPreviousOption());
    }

    void noLoginStoresTheNonceOnly()
    {
        connection_->setCommandAfterConnect(FrontendConnectionInterface::NoCommandAfterConnect);
        receiveNonce();
        QVERIFY(connection_->frames.isEmpty());
        QVERIFY(events_.isEmpty());
    }

    // A certificate login that cannot be signed sends nothing, least of all a password record
    // with an empty password.
    void unsignedCertificateLoginStops_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("certificate");
        const LoginMaterial material = LoginMaterial::make(LoginMaterial::Ec, kLoginSerial, "1A2B");
        QTest::newRow("no key") << QByteArray() << material.certificatePem;
        // The first 60 characters hold the opening of the PEM block but not its closing line, so
        // the key is present yet cannot be loaded.
        QTest::newRow("broken key") << material.privateKeyPem.left(60) << material.certificatePem;
        QTest::newRow("no certificate") << material.privateKeyPem << QByteArray();
        QTest::newRow("broken certificate") << material.privateKeyPem << QByteArray("-----BEGIN CERTIFICATE-----\nAA");
    }

    void unsignedCertificateLoginStops()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, certificate);
        // An earlier good login left a signature behind.
        const LoginMaterial good = LoginMaterial::make(LoginMaterial::Ec, kLoginSerial, "1A2B");
        prepareCertLogin(good);
        receiveNonce();
        // Releases the login slot, so that the next nonce fails because of the key or certificate
        // and not because a login is still waiting.
        connection_->cancelRequests({FrontendConnection::kLoginOpaque});
        connection_->frames.clear();
        // Makes sure there is an old signature to lose; otherwise the later check for an empty one
        // would prove nothing.
        QVERIFY(!connection_->signature().isEmpty());

        connection_->prepareForCertLogin(7, "laptop", "unique", "os", kLogin, key, certificate);
        // A different nonce, so the signature kept from the first login would not match it. The
        // attempt has to clear that signature rather than send it.
        receiveNonce("another nonce");
        QVERIFY(connection_->frames.isEmpty());
        QVERIFY(connection_->signature().isEmpty());
        // The link nobody can sign in on goes, and no new one is tried with the same key.
        QCOMPARE(events_,
                 QStringList({QStringLiteral("loginError %1").arg(FrontendConnection::kLoginSignatureFailed, 0, 16),
                              QStringLiteral("connection 0")}));
        QVERIFY(!connection_->hasWatchDog(FrontendConnection::kLoginOpaque));
        QVERIFY(!connection_->isReconnectPending());
    }

    void certificateWithoutSubjectSerialGivesDeviceHashZero()
    {
        // Two serials are involved: the certificate's own, 0x99, still goes out as certificate id,
        // while the empty one in the subject leaves the device hash at 0.
        const LoginMaterial material = LoginMaterial::make(LoginMaterial::Ec, 0x99, QByteArray());
        prepareCertLogin(material);
        receiveNonce();
        QCOMPARE(connection_->deviceHash(), quint64(0));
        QCOMPARE(LoginRecord::parse(connection_->frames.at(0)).certificateId, quint64(0x99));
    }

    // A refusal stops the connection from trying again; a server that only cannot take the login
    // now has the link dropped and the reconnect timer sign in anew.
    void failedLoginResults_data()
    {
        QTest::addColumn<quint64>("result");
        QTest::addColumn<QStringList>("expected");
        // Says whether a reconnect is pending afterwards. The event lists show the same split: a
        // refusal logs "connection 0", a busy server "state 0".
        QTest::addColumn<bool>("retried");
        const QString disconnected = QStringLiteral("connection 0");
        const QString dropped = QStringLiteral("state 0");
        auto error = [](quint64 result) { return QStringLiteral("loginError %1").arg(result, 0, 16); };
        // The one row without a loginError line: this result has a signal of its own that takes
        // its place.
        QTest::newRow("version not supported")
            << kVersionNotSupported << QStringList({QStringLiteral("versionNotSupported"), disconnected}) << false;
        // The request to sign in again comes after the disconnect, and its reason 21 is 0x15, the
        // low part of the result code.
        QTest::newRow("certificate not found")
            << kCertificateNotFound
            << QStringList({error(kCertificateNotFound), disconnected, QStringLiteral("repeatAuthorization 21")})
            << false;
        QTest::newRow("no such user") << kNoSuchUser << QStringList({error(kNoSuchUser), disconnected}) << false;
        QTest::newRow("bad password") << kBadPassword << QStringList({error(kBadPassword), disconnected}) << false;
        QTest::newRow("any other") << kOtherFailure << QStringList({error(kOtherFailure), disconnected}) << false;
        // The row names give the last digits of the code in hex, so 19 stands for 0x19, not for
        // decimal nineteen.
        QTest::newRow("server busy 19") << 0x4000000500000019ULL << QStringList({error(0x4000000500000019ULL), dropped})
                                        << true;
        QTest::newRow("server busy 31") << 0x4000000500000031ULL << QStringList({error(0x4000000500000031ULL), dropped})
                                        << true;
    }

    void failedLoginResults()
    {
        QFETCH(quint64, result);
        QFETCH(QStringList, expected);
        QFETCH(bool, retried);
        connection_->prepareForPasswordLogin(1, "d", "u", "os", kLogin, "pw", {});
        receiveNonce();
        // A timer is started beforehand so that a refusal has something to stop. One second is
        // long enough for it not to fire before the checks.
        connection_->startReconnectTimer(1000);
        receive(0x8801, streamed(FrontendConnection::kLoginOpaque, result, QByteArray("token")));
        QCOMPARE(events_, expected);
        QVERIFY(!connection_->hasWatchDog(FrontendConnection::kLoginOpaque));
        QCOMPARE(connection_->isReconnectPending(), retried);
        // Both groups end disconnected, although the refusals log no "state 0"; the state
        // therefore has to be read directly.
        QCOMPARE(connection_->getClientState(), State::StateDisconnected);
    }

    // The deleted device confirms, and the connection goes only after the delay.
    void deletedDeviceDisconnectsLater()
    {
        FrontendConnection::Timings timings;
        // Long enough to look in at 50 ms and find the connection still up, short enough to keep
        // the test quick.
        timings.deviceDeletedDisconnectMs = 150;
        connection_->setTimings(timings);
        connection_->prepareForPasswordLogin(1, "d", "u", "os", kLogin, "pw", {});
        receiveNonce();
        // Drops the login record, so the list below holds the confirmation alone.
        connection_->frames.clear();
        receive(0x8801, streamed(FrontendConnection::kLoginOpaque, kDeviceDeleted, QByteArray()));
        QCOMPARE(
            events_,
            QStringList({QStringLiteral("loginError %1").arg(kDeviceDeleted, 0, 16), QStringLiteral("deviceDeleted")}));
        // A bare header: code 0x0A27 and length 0, with no payload.
        QCOMPARE(connection_->frames, QList<QByteArray>({QByteArray::fromHex("0a270000")}));
        runEventsFor(50);
        // Still two events after 50 of the 150 ms, so the disconnect did not come along with the
        // answer.
        QCOMPARE(events_.size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(events_.size(), 3, 2000);
        QCOMPARE(events_.last(), QStringLiteral("connection 0"));
    }

    void successfulLogin_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("clientState");
        // The command chosen beforehand decides where a success leads: the same answer ends in
        // StateOnline for a certificate and in StatePasswordLogin for a password.
        QTest::newRow("certificate") << int(FrontendConnectionInterface::CertificateLoginAfterConnect)
                                     << list({"token tk", "connection 5", "state 6"}) << int(State::StateOnline);
        QTest::newRow("password") << int(FrontendConnectionInterface::PasswordLoginAfterConnect)
                                  << list({"token tk", "connection 4", "state 5"}) << int(State::StatePasswordLogin);
    }

    void successfulLogin()
    {
        QFETCH(int, command);
        QFETCH(QStringList, expected);
        QFETCH(int, clientState);
        connection_->setCommandAfterConnect(FrontendConnectionInterface::CommandAfterConnect(command));
        // Five seconds behind the local clock. The delta is local minus server time, so it comes
        // out at 5000 or slightly more; the wide upper bound allows for a slow machine.
        const qint64 serverTime = QDateTime::currentMSecsSinceEpoch() - 5000;
        // The fields are opaque, result, token, a flag, the root certificate if that flag is 1,
        // device count, server time and text mark.
        receive(0x8801,
                streamed(FrontendConnection::kLoginOpaque, quint64(0), QByteArray("tk"), qint8(1), QByteArray("root"),
                         qint8(-2), serverTime, QByteArray("mark\0rest", 9)));
        QCOMPARE(events_, expected);
        QCOMPARE(int(connection_->getClientState()), clientState);
        // The count is sent as a signed byte but read as unsigned, so -2 becomes 254.
        QCOMPARE(connection_->getDeviceCount(), quint8(254));
        QVERIFY(connection_->getTimeDelta() >= 5000 && connection_->getTimeDelta() < 60000);
        // The nine bytes contain a zero after "mark", and the text ends there.
        QCOMPARE(connection_->getServerTextMark(), QStringLiteral("mark"));
        QCOMPARE(connection_->getServerUntrustedRootCert(), QByteArray("root"));

        // A later success without the certificate flag keeps the root.
        connection_->storeClientState(State::StateTlsEstablished);
        // With the flag at 0 the root field is left out altogether, and the device count follows
        // at once.
        receive(0x8801,
                streamed(FrontendConnection::kLoginOpaque, quint64(0), QByteArray(), qint8(0), qint8(1), serverTime,
                         QByteArray()));
        QCOMPARE(connection_->getServerUntrustedRootCert(), QByteArray("root"));
        // The text mark, unlike the root certificate, is overwritten by each of these answers, so
        // an empty one clears it.
        QCOMPARE(connection_->getServerTextMark(), QString());
    }

    void serverTimeFarOffGivesNoDelta_data()
    {
        QTest::addColumn<qint64>("serverTime");
        // Subtracting either value from the current time gives more than a qint64 can hold. The
        // delta must then stay 0, and the login must still succeed.
        QTest::newRow("lowest") << std::numeric_limits<qint64>::min() + 5;
        QTest::newRow("highest negative distance") << std::numeric_limits<qint64>::min();
    }

    void serverTimeFarOffGivesNoDelta()
    {
        QFETCH(qint64, serverTime);
        connection_->setCommandAfterConnect(FrontendConnectionInterface::PasswordLoginAfterConnect);
        receive(0x8801,
                streamed(FrontendConnection::kLoginOpaque, quint64(0), QByteArray(), qint8(0), qint8(1), serverTime,
                         QByteArray()));
        QCOMPARE(connection_->getTimeDelta(), qint64(0));
        QCOMPARE(connection_->getClientState(), State::StatePasswordLogin);
    }

    // Only the login's own opaque may sign the connection in; the login keeps waiting.
    void resultForAnotherOpaqueIsIgnored()
    {
        connection_->prepareForPasswordLogin(1, "d", "u", "os", kLogin, "pw", {});
        receiveNonce();
        // Apart from the opaque this is a complete success answer, so nothing else in it can be
        // the reason it is ignored.
        receive(0x8801,
                streamed(quint64(0x1234), quint64(0), QByteArray("tk"), qint8(0), qint8(1), qint64(0), QByteArray()));
        QVERIFY(events_.isEmpty());
        QCOMPARE(connection_->getClientState(), State::StateTlsEstablished);
        QVERIFY(connection_->hasWatchDog(FrontendConnection::kLoginOpaque));
    }

    // The link a login went unanswered on is dropped after the error, so that a new one signs in.
    void loginTimesOut()
    {
        // Shortened before the login is written, so the wait that starts with it is the short one.
        FrontendConnection::commandTimeout = 50;
        connection_->prepareForPasswordLogin(1, "d", "u", "os", kLogin, "pw", {});
        receiveNonce();
        QTRY_COMPARE_WITH_TIMEOUT(
            events_, QStringList({QStringLiteral("loginError 4000001000000007"), QStringLiteral("state 0")}), 2000);
        QCOMPARE(connection_->getClientState(), State::StateDisconnected);
    }

    // An answer cut after any byte reads as far as it goes.
    void cutLoginResultsDoNotCrash()
    {
        const QByteArray full = streamed(FrontendConnection::kLoginOpaque, quint64(0), QByteArray("tk"), qint8(1),
                                         QByteArray("root"), qint8(3), qint64(1), QByteArray("mark"));
        // The upper bound is inclusive: the last round delivers the whole answer, which is why the
        // text mark can be checked after the loop.
        for (int cut = 0; cut <= full.size(); ++cut) {
            // State and command are set again in each round because a cut answer may already have
            // moved the connection on.
            connection_->storeClientState(State::StateTlsEstablished);
            connection_->setCommandAfterConnect(FrontendConnectionInterface::CertificateLoginAfterConnect);
            receive(0x8801, full.left(cut));
        }
        QCOMPARE(connection_->getServerTextMark(), QStringLiteral("mark"));
    }

    void contourInfo_data()
    {
        QTest::addColumn<qint8>("contour");
        QTest::addColumn<quint64>("storedHash");
        QTest::addColumn<quint64>("receivedHash");
        QTest::addColumn<QStringList>("expected");
        // The keys left in the cache afterwards, which tell whether the received map replaced the
        // stored one.
        QTest::addColumn<QString>("keptKeys");
        QTest::newRow("tester, new hash")
            << qint8(1) << quint64(5) << quint64(6) << list({"tester", "settings new 1 6 1"}) << QStringLiteral("new");
        // Equal hashes mean the stored map is current: "old" stays, although the message carried
        // "new", and the changed flag is 0.
        QTest::newRow("same hash keeps the map")
            << qint8(0) << quint64(5) << quint64(5) << list({"settings old 0 5 0"}) << QStringLiteral("old");
        // 0 does not count as a known hash, so two zeros are not a match and the received map is
        // taken over.
        QTest::newRow("hash 0 always replaces")
            << qint8(2) << quint64(0) << quint64(0) << list({"settings new 2 0 1"}) << QStringLiteral("new");
    }

    void contourInfo()
    {
        QFETCH(qint8, contour);
        QFETCH(quint64, storedHash);
        QFETCH(quint64, receivedHash);
        QFETCH(QStringList, expected);
        QFETCH(QString, keptKeys);
        connection_->setCachedClientSettings({{QStringLiteral("old"), QStringLiteral("1")}}, storedHash);
        const QMap<QString, QString> received {{QStringLiteral("new"), QStringLiteral("2")}};
        receive(0x085E, streamed(contour, received, receivedHash));
        QCOMPARE(events_, expected);
        QCOMPARE(QStringList(connection_->getCachedClientSettings().keys()).join(QLatin1Char(',')), keptKeys);
        // Contour 1 alone sets the test mark; it is also the row in which "tester" is logged ahead
        // of the settings.
        QCOMPARE(connection_->isTestMarkInstalled(), contour == 1);
    }

    // A map count above the bytes left is refused before anything is allocated.
    void contourInfoWithForgedCount()
    {
        receive(0x085E, streamed(qint8(0), quint32(0x7FFFFFFF)));
        // The refused map is empty, hence the two spaces. The hash reads as 0 because no bytes
        // remain, and by the hash 0 rule this still counts as a change.
        QCOMPARE(events_, QStringList({QStringLiteral("settings  0 0 1")}));
    }

    void preemptedConnectionDisconnectsFirst()
    {
        receive(0x0827, streamed(QByteArray("desktop")));
        // The order matters: by the time a listener learns which device took over, the connection
        // has already reported itself as closed.
        QCOMPARE(events_, QStringList({QStringLiteral("connection 0"), QStringLiteral("preempted desktop")}));
    }
};

// Because the Q_OBJECT class is defined in a .cpp file, the moc include after this line has to
// stay; it supplies the meta object through which Qt Test finds the private slots.
ZORBEL_TEST(TstFrontendConnectionLogin)
#include "tst_frontend_connection_login.moc"
