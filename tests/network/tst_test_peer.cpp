/*
 * Drives a scripted TLS peer with raw protocol frames and compares what comes back byte for byte.
 * Three QTest classes share the helpers here: the first covers stream encoding, framing, scripted
 * rules, dropped connections and device commands, the second covers signing in and pushed
 * notifications, and the third covers the peer's stateful mode. Each class keeps one peer process
 * for its whole run, resets it in init() and discards queued events, so a test has to script its
 * settings again before it connects. A test then writes requests through PeerFrameClient, reads
 * whole frames back and checks the JSON events in which the peer reports what it saw.
 */
#include "core/utils/config/config.h"
#include "core/utils/crypto/otp_utils.h"
#include "raw_peer_client.h"
#include "test_peer.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSslCipher>
#include <QSslKey>
#include <QSslSocket>
#include <QtTest>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using rawpeer::chunkFrame;
using rawpeer::commandOrWarn;
using rawpeer::frame;
using rawpeer::kLoginOpaque;
using rawpeer::kWaitMs;
using rawpeer::op;
using rawpeer::passwordLogin;
using rawpeer::sha256;
using rawpeer::sign;
using rawpeer::streamed;
using zorbel::test::TestPeer;

namespace {

// Message codes as they stand in the first two bytes of a frame. They are 16-bit and unsigned
// because answers use the top bit: 0x0B1B is answered as 0x8B1B, and several tests below form the
// answer code with "| 0x8000" instead of naming a second constant.
constexpr quint16 kGetGroupChat = 0x0B1B;
// The moment the stateful peer checks two-factor codes at, fixed so no step boundary falls inside a test.
constexpr qint64 kSignedInTotpClock = 1700000015;
constexpr quint16 kGetGroupChatAnswer = 0x8B1B;
constexpr quint16 kGetChatInfo = 0x0B2B;
constexpr quint16 kGetChatInfoAnswer = 0x8B2B;
constexpr quint16 kGetContactListAnswer = 0x8C03;
constexpr quint16 kMessageNotification = 0x085B;
constexpr quint16 kTestPeerNonce = 0x0814;
constexpr quint16 kKeepAlive = 0x0815;
constexpr quint16 kSetUserVCard = 0x0B48;
constexpr quint16 kListDevices = 0x0825;
constexpr quint16 kRenameDevice = 0x0824;
constexpr quint16 kRemoveDevice = 0x0826;
constexpr quint16 kDeletionSeen = 0x0A27;
constexpr quint64 kNoSuchDeviceResult = 0x4000000200000027ULL;
// Size at which a body is cut into chunks. A frame header holds its length in 16 bits, so a
// payload ends at 65535 bytes; 65000 leaves room in the same frame for what travels along with the
// chunk.
constexpr int kPiece = 65000;
// The top bit is set on purpose of range: the value exceeds a signed 64-bit integer and has no
// exact double, so a peer or a JSON message that narrowed it would show up. In events it appears
// as the hex text 8000000000000001, and as a JSON field value it is the decimal string
// 9223372036854775809.
constexpr quint64 kOpaque = 0x8000000000000001ULL;

// Parses any JSON value, not just an object or array. The text is wrapped in brackets first, so a
// bare scalar such as null or -1 becomes a one-element array that the parser accepts, and element
// 0 is handed back. Text that does not parse leaves an empty array, for which at(0) gives an
// undefined value rather than null.
QJsonValue json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

QJsonArray field(const char *type, const QJsonValue &value)
{
    return QJsonArray {QLatin1String(type), value};
}

// Builds a rule command by adding "op" and the request code to an action, normally one made by
// reply(). An empty action is meaningful: the rule then matches the request and sends nothing,
// which is how the silence rows and the device rule row keep a request unanswered.
QJsonObject rule(quint16 code, const QJsonObject &action)
{
    QJsonObject command = action;
    command.insert(QStringLiteral("op"), QStringLiteral("on"));
    command.insert(QStringLiteral("code"), code);
    return command;
}

// Puts the options (cuts, gap_ms, merge, delay_ms) next to the frames inside the "reply" object.
// Keys that belong to the rule itself, such as "times", "close" or "event", have to be inserted
// into the returned object or into the finished rule, not passed here.
QJsonObject reply(const QJsonArray &frames, const QJsonObject &options = {})
{
    QJsonObject send = options;
    send.insert(QStringLiteral("frames"), frames);
    return QJsonObject {{QStringLiteral("reply"), send}};
}

// The answer the rules below script: the request's opaque, result 0 and a text.
QJsonObject answerFrame(quint16 code)
{
    // The string "$opaque" stands for the opaque of the request being answered, so one rule can
    // answer requests with different opaques. The field types have to stay in step with
    // answerBytes(), which builds the same frame as the bytes the client should read.
    return QJsonObject {
        {QStringLiteral("code"), code},
        {QStringLiteral("fields"),
         QJsonArray {field("u64", QStringLiteral("$opaque")), field("i64", 0), field("string", QStringLiteral("ok"))}}};
}

// Byte form of answerFrame(): opaque as u64, result 0 as i64, then the text as a QString. Tests
// script the one and expect the other, so a change to either layout has to be made in both.
QByteArray answerBytes(quint16 code, quint64 opaque)
{
    return frame(code, streamed(opaque, qint64(0), QStringLiteral("ok")));
}

// Event fields carry binary data as hex text. An absent key yields an empty array instead of an
// error, so a comparison with non-empty bytes still catches it, while a comparison with empty
// bytes cannot tell absent from empty.
QByteArray hexOf(const QJsonObject &object, const char *key)
{
    return QByteArray::fromHex(object.value(QLatin1String(key)).toString().toLatin1());
}

// (part, chunk size) of each chunk of one body.
using ChunkLayout = QList<QPair<int, int>>;

// The layout in which the client cuts a body of this size.
ChunkLayout clientLayout(int size)
{
    // A body below one piece travels whole under part number -1. The comparison is strict, so
    // exactly 65000 bytes already takes the path for pieces and becomes a single chunk numbered
    // 127.
    if (size < kPiece)
        return {{-1, size}};
    ChunkLayout layout;
    // Pieces are numbered from 0 by the list's size at that moment. For 150000 bytes this gives
    // 65000, 65000 and 20000; qMin trims the last one to what is left.
    for (int offset = 0; offset < size; offset += kPiece)
        layout.append({int(layout.size()), qMin(kPiece, size - offset)});
    // The final piece gives up its running number for 127, which marks the end. 65001 bytes become
    // {0, 65000}, {127, 1}. For 8254999 bytes there are 127 pieces, numbered 0 to 125 and then
    // 127, the last holding 64999 bytes, so the number 126 does not occur. The list cannot be
    // empty here, because a size of at least one piece has run the loop once.
    layout.last().first = 127;
    return layout;
}

// One device record as the client's stream operators read it.
QByteArray deviceRecord(qint64 serverData, quint64 hash, const QByteArray &name, const QDateTime &registered,
                        const QByteArray &ip, qint8 os)
{
    // Argument types decide the bytes, so they are part of the contract: the hash is unsigned, the
    // os a single signed byte, and name and address are byte arrays with a length in front. A null
    // QByteArray would be written differently from an empty one, which is why callers pass "" for
    // an absent address.
    return streamed(serverData, hash, name, registered, ip, os);
}

// A client socket that reads frames the way the connection does: headers and payloads cut from
// whatever arrives.
class PeerFrameClient
{
public:
    PeerFrameClient()
    {
        // Received bytes are only appended here; nothing is parsed until takeFrames() is called. A
        // test can therefore let several reads pile up, and a frame split over reads is put
        // together by the buffer.
        QObject::connect(&socket_, &QIODevice::readyRead, [this] { buffer_ += socket_.readAll(); });
        // Verification errors are collected and the socket is never told to ignore them, so Qt
        // still breaks off a handshake that raised one. The list is what lets a test say why it
        // was refused.
        QObject::connect(&socket_, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors),
                         [this](const QList<QSslError> &errors) { errors_ += errors; });
    }

    QSslSocket &socket() { return socket_; }
    QList<QSslError> errors() const { return errors_; }

    // Applies the frontend TLS configuration before the connection starts, since a configuration
    // set later would not shape the running handshake. Returns at once: the caller has to wait for
    // isEncrypted() or for an event of the peer. Tests that need another trust store or verify
    // name set up the socket themselves instead.
    void connectTo(quint16 port)
    {
        socket_.setSslConfiguration(Config::getSslConfigurationFrontend());
        socket_.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    }

    // Whole frames received so far, taken out of the buffer.
    QList<QByteArray> takeFrames()
    {
        // Cuts as many whole frames as the buffer holds, header included, and leaves a partial one
        // for the next call. Frames are handed out once, so a caller waiting for several has to
        // add up the results of repeated calls instead of looking at the latest one.
        QList<QByteArray> frames;
        while (buffer_.size() >= 4) {
            // The length is big-endian in bytes 2 and 3 and counts the payload alone. Both bytes
            // go through quint8 because char may be signed: 0x00 0xC8 has to read as 200, not as a
            // negative number. With 200, the frame takes 204 bytes of the buffer.
            const int length = (quint8(buffer_.at(2)) << 8) | quint8(buffer_.at(3));
            if (buffer_.size() < 4 + length)
                break;
            frames.append(buffer_.left(4 + length));
            buffer_.remove(0, 4 + length);
        }
        return frames;
    }

    // What remains after takeFrames() is the start of a frame that has not fully arrived. Tests
    // compare it with an empty array to show that the peer sent no stray bytes behind the expected
    // frames.
    QByteArray leftOver() const { return buffer_; }

    // The peer's number for this connection, once it reported the handshake.
    int connection = 0;

private:
    QSslSocket socket_;
    QByteArray buffer_;
    QList<QSslError> errors_;
};

} // namespace

// Tests of the wire format and of the scripting itself: stream forms, handshake, framing, rules,
// drops and device commands. The class lives in a source file and carries Q_OBJECT, so its
// meta-object comes from the .moc include at the end of the file; without that include the slots
// would not be found.
class TstTestPeer : public QObject
{
    Q_OBJECT

private:
    // A client with the frontend configuration, encrypted and seen by the peer.
    std::unique_ptr<PeerFrameClient> connectedClient()
    {
        // Connects and waits for both ends: first for the client's own handshake, then for the
        // peer's "encrypted" event, from which the connection number is taken. Taking the event
        // also removes it from the queue. On a timeout it only warns and still returns the client
        // with number 0, so callers never get a null pointer and their own checks fail next.
        auto client = std::make_unique<PeerFrameClient>();
        client->connectTo(peer_.port());
        if (!QTest::qWaitFor([&] { return client->socket().isEncrypted(); }, kWaitMs))
            qWarning() << "no handshake:" << client->socket().errorString() << client->errors();
        client->connection
            = peer_.takeEvent(QStringLiteral("encrypted"), kWaitMs).value(QStringLiteral("conn")).toInt();
        if (client->connection == 0)
            qWarning() << "the peer reported no handshake";
        return client;
    }

    // Used where a command is expected to succeed; a failed command yields an empty object. Tests
    // that expect a refusal call peer_.command() directly and look at errorText().
    QJsonObject send(const QJsonObject &command) { return commandOrWarn(peer_, command); }

    // Sets the rules, connects, writes the requests and checks that the client reads exactly the
    // expected frames.
    void exchange(const QJsonArray &rules, const QByteArray &requests, const QList<QByteArray> &expected,
                  std::unique_ptr<PeerFrameClient> &client)
    {
        // Rules go in before the connection is made, because a rule may fire on the handshake
        // itself, as the nonce rule does, and would come too late once the client is connected.
        for (const QJsonValue &command : rules)
            QVERIFY(!send(command.toObject()).isEmpty());
        client = connectedClient();
        client->socket().write(requests);

        QList<QByteArray> received;
        // The macro evaluates its condition again and again, and takeFrames() empties the buffer
        // each time, so the comma expression adds to the list before testing its size. Comparing
        // with ">=" lets surplus frames through to the comparison below, where they make the test
        // fail with their contents shown.
        QTRY_VERIFY_WITH_TIMEOUT((received += client->takeFrames(), received.size() >= expected.size()), kWaitMs);
        QCOMPARE(received, expected);
        QCOMPARE(client->leftOver(), QByteArray());
    }

    // One peer serves all tests of the class, started once in initTestCase(). State carries over
    // between tests unless the reset in init() clears it, so no test may rely on a rule or setting
    // of an earlier one.
    TestPeer peer_;

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY2(peer_.start(), qPrintable(peer_.errorText()));
    }

    void init()
    {
        // Order matters: the reset comes first and the queue is emptied after it, so that events
        // of the previous test's connections that were reported up to then cannot be taken for
        // events of the next test.
        QVERIFY(!send({{QStringLiteral("op"), QStringLiteral("reset")}}).isEmpty());
        peer_.discardEvents();
    }

    // The peer writes and reads Qt's own stream forms: what it encodes equals QDataStream's bytes
    // at version 16, and it decodes those bytes back to the value it was given.
    void qtFormsMatchQDataStream_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QByteArray>("qtBytes");
        QTest::addColumn<QJsonValue>("decoded");

        // Adds one row from JSON text and the expected Qt bytes. The value expected back from
        // decoding is the input itself unless a different text is given, which is needed where the
        // peer returns a normalised form, as with the sorted map.
        const auto row = [](const char *name, const char *type, const char *value, const QByteArray &qtBytes,
                            const char *decoded = nullptr) {
            QTest::newRow(name) << QString::fromLatin1(type) << json(value) << qtBytes
                                << json(decoded ? decoded : value);
        };
        // Null and empty are separate values in Qt's stream form: a null string is written as the
        // length 0xFFFFFFFF, an empty one as length 0. The two rows, and the pair for bytes, fail
        // if the peer folds one into the other.
        row("string null", "string", "null", streamed(QString()));
        row("string empty", "string", R"("")", streamed(QString(QLatin1String(""))));
        row("string beyond BMP", "string", R"("Zoë €\ud83d\ude00")", streamed(QString::fromUtf8("Zoë €😀")));
        row("bytes null", "bytes", "null", streamed(QByteArray()));
        row("bytes empty", "bytes", R"("")", streamed(QByteArray("")));
        row("bytes", "bytes", R"("00ff7f")", streamed(QByteArray::fromHex("00ff7f")));
        row("i8", "i8", "-1", streamed(qint8(-1)));
        row("u16", "u16", "65535", streamed(quint16(65535)));
        // The smallest 32-bit value is written as a subtraction because the literal 2147483648
        // does not fit an int; negating it would start from a wider type.
        row("i32", "i32", "-2147483648", streamed(qint32(-2147483647 - 1)));
        // 64-bit values go as decimal strings, since a JSON number is a double and is exact only
        // up to 2^53. The next row, with the top bit set, could not survive as a number.
        row("i64", "i64", R"("-2")", streamed(qint64(-2)));
        row("u64 opaque", "u64", R"("9223372036854775809")", streamed(kOpaque));
        row("bool", "bool", "true", streamed(true));
        row("datetime invalid", "datetime", "null", streamed(QDateTime()));
        row("datetime epoch utc", "datetime", R"({"date":"1970-01-01","time":"00:00:00.000","spec":"utc"})",
            streamed(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)));
        row("datetime utc", "datetime", R"({"date":"2024-02-29","time":"23:59:58.999","spec":"utc"})",
            streamed(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 999), Qt::UTC)));
        row("datetime local", "datetime", R"({"date":"2023-01-15","time":"08:00:00.000","spec":"local"})",
            streamed(QDateTime(QDate(2023, 1, 15), QTime(8, 0), Qt::LocalTime)));
        // The offset is in seconds east of UTC, so -12600 means three and a half hours behind. A
        // fractional hour and a time of 5 milliseconds show that neither is rounded away.
        row("datetime offset", "datetime",
            R"({"date":"1999-12-31","time":"20:30:00.005","spec":"offset","offset":-12600})",
            streamed(QDateTime(QDate(1999, 12, 31), QTime(20, 30, 0, 5), Qt::OffsetFromUTC, -12600)));
        row("host null", "host", "null", streamed(QHostAddress()));
        row("host any", "host", R"("any")", streamed(QHostAddress(QHostAddress::Any)));
        row("host v4", "host", R"("192.168.10.20")", streamed(QHostAddress(QStringLiteral("192.168.10.20"))));
        row("host v6", "host", R"("2001:db8::42")", streamed(QHostAddress(QStringLiteral("2001:db8::42"))));
        row("host v6 any", "host", R"("::")", streamed(QHostAddress(QHostAddress::AnyIPv6)));
        row("host v6 scoped", "host", R"("fe80::1%eth0")", streamed(QHostAddress(QStringLiteral("fe80::1%eth0"))));
        const QMap<QString, QString> settings {{QStringLiteral("b"), QStringLiteral("2")},
                                               {QStringLiteral("a"), QString()},
                                               {QStringLiteral("\u00e9"), QString(QLatin1String(""))},
                                               {QStringLiteral("B"), QStringLiteral("x")}};
        // Checks that order and null survive a map. The pairs are given as b, a, é, B, while QMap
        // keeps its keys sorted by code unit, so the decoded list is B, a, b, é. The value of "a"
        // is null and that of "é" empty, and both have to come back as they were.
        row("map in key order", "map<string,string>", R"([["b","2"],["a",null],["é",""],["B","x"]])",
            streamed(settings), R"([["B","x"],["a",null],["b","2"],["é",""]])");
        row("map of bytes", "map<string,bytes>", R"([["k",null]])",
            streamed(QMap<QString, QByteArray> {{QStringLiteral("k"), QByteArray()}}));
        row("list", "list<i64>", R"(["1","-1"])", streamed(QList<qint64> {1, -1}));
        row("list of pairs", "list<pair<bytes,bytes>>", R"([["01",""]])",
            streamed(QList<QPair<QByteArray, QByteArray>> {{QByteArray("\x01"), QByteArray("")}}));
    }

    void qtFormsMatchQDataStream()
    {
        QFETCH(QString, type);
        QFETCH(QJsonValue, value);
        QFETCH(QByteArray, qtBytes);
        QFETCH(QJsonValue, decoded);

        // The inner array is wrapped in QJsonValue on purpose. A braced QJsonArray with a single
        // QJsonArray in it may be taken as a copy of that array, which would send [type, value] in
        // place of a list holding one field.
        const QJsonObject encoded
            = send({{QStringLiteral("op"), QStringLiteral("encode")},
                    {QStringLiteral("fields"), QJsonArray {QJsonValue(QJsonArray {type, value})}}});
        QCOMPARE(hexOf(encoded, "hex").toHex(), qtBytes.toHex());

        // The reverse direction starts from Qt's bytes, not from what the peer encoded, so an
        // encoding and a decoding that were wrong in the same way could not cancel out. "rest"
        // holds the undecoded tail and has to be empty, which shows that the type consumed exactly
        // its own bytes.
        const QJsonObject read = send({{QStringLiteral("op"), QStringLiteral("decode")},
                                       {QStringLiteral("types"), QJsonArray {type}},
                                       {QStringLiteral("hex"), QString::fromLatin1(qtBytes.toHex())}});
        QCOMPARE(read.value(QStringLiteral("values")).toArray(), QJsonArray {decoded});
        QCOMPARE(read.value(QStringLiteral("rest")).toString(), QString());
    }

    void refusesDamagedStreams_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("bytes");

        // The length says 4 bytes but only 00 e9 follow, so the string ends too early. The next
        // row claims 1 byte, which cannot be a whole number of two-byte UTF-16 units.
        QTest::newRow("string cut short") << QStringLiteral("string") << QByteArray::fromHex("0000000400e9");
        QTest::newRow("string of odd size") << QStringLiteral("string") << QByteArray::fromHex("0000000100");
        // A count of 2147483647 with no element behind it: the peer has to find the end of the
        // data and refuse, not deliver an empty or partial list.
        QTest::newRow("list count past the end") << QStringLiteral("list<i64>") << QByteArray::fromHex("7fffffff");
        QTest::newRow("unknown address kind") << QStringLiteral("host") << QByteArray::fromHex("05");
    }

    void refusesDamagedStreams()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, bytes);

        // Calls the peer directly instead of through send(), as a refusal is the wanted outcome
        // here. A refused command returns an empty object and leaves its reason in errorText(),
        // and both are checked.
        const QJsonObject read = peer_.command({{QStringLiteral("op"), QStringLiteral("decode")},
                                                {QStringLiteral("types"), QJsonArray {type}},
                                                {QStringLiteral("hex"), QString::fromLatin1(bytes.toHex())}});
        QVERIFY(read.isEmpty());
        QVERIFY(!peer_.errorText().isEmpty());
    }

    // The frontend configuration completes TLS 1.3 with the peer through the built-in root alone.
    void handshakeWithFrontendConfiguration()
    {
        // No verify name and no extra trust are set, so an empty error list means the frontend
        // configuration alone accepted the peer's certificate for 127.0.0.1.
        auto client = connectedClient();
        QSslSocket &socket = client->socket();
        QVERIFY(socket.isEncrypted());
        QVERIFY(client->errors().isEmpty());
        QCOMPARE(socket.sessionProtocol(), QSsl::TlsV1_3);
        const QString cipher = socket.sessionCipher().name();
        QVERIFY2(cipher == QLatin1String("TLS_AES_128_GCM_SHA256") || cipher == QLatin1String("TLS_AES_256_GCM_SHA384"),
                 qPrintable(cipher));
        QCOMPARE(socket.peerAddress(), QHostAddress(QHostAddress::LocalHost));

        const QSslCertificate certificate = socket.peerCertificate();
        QCOMPARE(certificate.publicKey().algorithm(), QSsl::Ec);
        QCOMPARE(certificate.publicKey().length(), 256);
        // Compares names only. That a root with the same name but another key is not enough is
        // shown by the impostor row of otherRootRefused().
        QCOMPARE(certificate.issuerInfo(QSslCertificate::CommonName),
                 QSslCertificate(Config::rootCertificate(), QSsl::Pem).subjectInfo(QSslCertificate::CommonName));
    }

    // Verification stays on: a name the certificate does not carry, or a trust store without the
    // built-in root, ends the handshake, and the peer sees it fail.
    void handshakeRefusedWhenNotTrusted_data()
    {
        QTest::addColumn<bool>("systemTrust");
        QTest::addColumn<int>("error");

        QTest::newRow("other name") << false << int(QSslError::HostNameMismatch);
        QTest::newRow("system trust only") << true << int(QSslError::UnableToGetLocalIssuerCertificate);
    }

    void handshakeRefusedWhenNotTrusted()
    {
        QFETCH(bool, systemTrust);
        QFETCH(int, error);

        PeerFrameClient client;
        // Works on a copy of the frontend configuration and changes one thing per row, either the
        // trust store or the expected name. If the copy were altered in both ways at once, the
        // reported error could come from either cause.
        QSslConfiguration configuration = Config::getSslConfigurationFrontend();
        if (systemTrust)
            configuration.setCaCertificates(QSslConfiguration::systemCaCertificates());
        client.socket().setSslConfiguration(configuration);
        if (!systemTrust)
            client.socket().setPeerVerifyName(QStringLiteral("frontend.other.test"));
        client.socket().connectToHostEncrypted(QStringLiteral("127.0.0.1"), peer_.port());

        // TLS 1.3 ends the handshake on the server's side before the client verifies, so the
        // peer sees the client leave rather than a failed handshake.
        const QJsonObject accepted = peer_.takeEvent(QStringLiteral("accepted"), kWaitMs);
        // Waits for the end of exactly this connection, by the number taken from its "accepted"
        // event. Once the peer has seen it close, the client has finished verifying and its errors
        // can be read below.
        QVERIFY(!peer_
                     .takeEvent(QStringLiteral("closed"), kWaitMs,
                                TestPeer::onConnection(accepted.value(QStringLiteral("conn")).toInt()))
                     .isEmpty());
        QVERIFY(!client.socket().isEncrypted());
        QStringList reported;
        bool found = false;
        // One bad certificate can raise several errors, and their order is not part of this test,
        // so the list is searched. All texts are collected along the way and printed if the
        // expected one is not among them.
        for (const QSslError &sslError : client.errors()) {
            reported.append(sslError.errorString());
            found = found || sslError.error() == error;
        }
        QVERIFY2(found, qPrintable(reported.join(QStringLiteral("; "))));
    }

    // Whatever the writes, the peer reports each frame once and whole. Each write is seen by the
    // peer as a read of its own before the next is made, so the cuts are real.
    void framesReportedWhole_data()
    {
        QTest::addColumn<QList<QByteArray>>("writes");
        QTest::addColumn<QList<QByteArray>>("frames");

        // A request of 20 bytes: 4 of header, 8 of opaque and 8 of chat id. The rows cut it at
        // offsets chosen from this layout, and in each of them the writes joined together equal
        // the frames joined together.
        const QByteArray first = frame(kGetGroupChat, streamed(kOpaque, qint64(42)));
        const QByteArray second = frame(kGetChatInfo, streamed(kOpaque + 1, QStringLiteral("chat")));
        const QByteArray keepAlive = frame(kKeepAlive, {});
        QTest::newRow("two frames in one write")
            << QList<QByteArray> {first + second} << QList<QByteArray> {first, second};
        // Seven bytes are the header and three bytes of the opaque, so the peer knows the length
        // but has to wait for the rest of the payload.
        QTest::newRow("one frame in two writes")
            << QList<QByteArray> {first.left(7), first.mid(7)} << QList<QByteArray> {first};
        // Two bytes hold the code without the length. A reader that took the header as soon as
        // anything arrived would go wrong here.
        QTest::newRow("header cut") << QList<QByteArray> {first.left(2), first.mid(2)} << QList<QByteArray> {first};
        // The first write ends a frame with no payload and starts another whose header stops in
        // the middle of its length field. The second write brings bytes 3 to 7, and the third the
        // remainder, so a zero-length frame and a split length are covered together.
        QTest::newRow("empty frame, then a frame over three writes")
            << QList<QByteArray> {keepAlive + second.left(3), second.mid(3, 5), second.mid(8)}
            << QList<QByteArray> {keepAlive, second};
        QTest::newRow("end of one frame with the next")
            << QList<QByteArray> {first.left(10), first.mid(10) + second} << QList<QByteArray> {first, second};
    }

    void framesReportedWhole()
    {
        QFETCH(QList<QByteArray>, writes);
        QFETCH(QList<QByteArray>, frames);

        // Asks the peer to report its reads as events. The loop below depends on it: without these
        // events there would be no sign of when one write had been consumed, and TCP would be free
        // to merge it with the next.
        send({{QStringLiteral("op"), QStringLiteral("config")}, {QStringLiteral("report_reads"), true}});
        auto client = connectedClient();
        for (const QByteArray &bytes : writes) {
            client->socket().write(bytes);
            const QJsonObject read = peer_.takeEvent(QStringLiteral("read"), kWaitMs);
            QCOMPARE(read.value(QStringLiteral("bytes")).toInt(), bytes.size());
        }
        // Events are taken in the order in which the peer queued them, so this checks order as
        // well as content. Code and length are compared on their own because the reported payload
        // excludes the 4 header bytes.
        for (const QByteArray &expected : frames) {
            const QJsonObject reported = peer_.takeEvent(QStringLiteral("frame"), kWaitMs);
            QCOMPARE(reported.value(QStringLiteral("code")).toInt(),
                     (quint8(expected.at(0)) << 8) | quint8(expected.at(1)));
            QCOMPARE(reported.value(QStringLiteral("length")).toInt(), expected.size() - 4);
            QCOMPARE(hexOf(reported, "payload").toHex(), expected.mid(4).toHex());
        }
        // Every frame of a read is reported before the peer takes its next command.
        QVERIFY(!send({{QStringLiteral("op"), QStringLiteral("config")}}).isEmpty());
        // Anything still queued would be a frame reported twice or cut in two. The empty config
        // command just before serves as a barrier: its answer cannot overtake the events of
        // earlier reads.
        QCOMPARE(peer_.pendingEvents(QStringLiteral("frame"), TestPeer::onConnection(client->connection)).size(), 0);
    }

    // A chunked request body is reported chunk by chunk and then joined.
    void chunkedRequestJoined()
    {
        auto client = connectedClient();
        // 120 bytes, sent as a chunk of 50 numbered 0 and one of 70 numbered 127. Both chunks
        // carry the same opaque, by which they belong to one body.
        const QByteArray body = QByteArray("vcard-").repeated(20);
        client->socket().write(chunkFrame(kSetUserVCard, kOpaque, 0, body.left(50))
                               + chunkFrame(kSetUserVCard, kOpaque, 127, body.mid(50)));

        // Each chunk still produces its own frame event, and the joined "body" event comes in
        // addition. The two takes are in sending order, so the parts have to be 0 and then 127.
        QCOMPARE(peer_.takeFrame(kSetUserVCard).value(QStringLiteral("part")).toInt(), 0);
        QCOMPARE(peer_.takeFrame(kSetUserVCard).value(QStringLiteral("part")).toInt(), 127);
        const QJsonObject joined = peer_.takeEvent(QStringLiteral("body"), kWaitMs);
        QCOMPARE(joined.value(QStringLiteral("opaque")).toString(), QStringLiteral("8000000000000001"));
        QCOMPARE(joined.value(QStringLiteral("pieces")).toInt(), 2);
        QCOMPARE(hexOf(joined, "body"), body);
    }

    // What the script answers is what the client reads, byte for byte and in order.
    void scriptedAnswersReadByClient_data()
    {
        QTest::addColumn<QJsonArray>("rules");
        QTest::addColumn<QByteArray>("requests");
        QTest::addColumn<QList<QByteArray>>("expected");
        QTest::addColumn<bool>("closes");

        const QByteArray getGroupChat = frame(kGetGroupChat, streamed(kOpaque, qint64(7)));
        const QByteArray answer = answerBytes(kGetGroupChatAnswer, kOpaque);
        const QJsonObject answerRule = rule(kGetGroupChat, reply({answerFrame(kGetGroupChatAnswer)}));

        QTest::newRow("answer") << QJsonArray {answerRule} << getGroupChat << QList<QByteArray> {answer} << false;
        // Two cuts turn one answer into three writes, and the first cut leaves a single byte, half
        // of the code. The expected frame is the same as in the row above: how the bytes were
        // split must not be visible after takeFrames().
        QTest::newRow("answer in three writes")
            << QJsonArray {rule(kGetGroupChat,
                                reply({answerFrame(kGetGroupChatAnswer)},
                                      {{QStringLiteral("cuts"), QJsonArray {1, 6}}, {QStringLiteral("gap_ms"), 5}}))}
            << getGroupChat << QList<QByteArray> {answer} << false;

        const QJsonObject notification {
            {QStringLiteral("code"), kMessageNotification},
            {QStringLiteral("fields"), QJsonArray {field("i64", 3), field("bytes", QStringLiteral("aa"))}}};
        // Both frames leave in one write, the notification first. The client has to find the
        // boundary from the length field, and the expected list fixes that the order of "frames"
        // is the order on the wire.
        QTest::newRow("notification merged with the answer")
            << QJsonArray {rule(
                   kGetGroupChat,
                   reply({notification, answerFrame(kGetGroupChatAnswer)}, {{QStringLiteral("merge"), true}}))}
            << getGroupChat
            << QList<QByteArray> {frame(kMessageNotification, streamed(qint64(3), QByteArray("\xaa"))), answer}
            << false;
        QTest::newRow("late answer") << QJsonArray {rule(
            kGetGroupChat, reply({answerFrame(kGetGroupChatAnswer)}, {{QStringLiteral("delay_ms"), 30}}))}
                                     << getGroupChat << QList<QByteArray> {answer} << false;

        // 140 bytes with a piece size of 64 give chunks of 64, 64 and 12, numbered 0, 1 and 127.
        // The size can be set here, so the layout is tested without sending bodies of 65000 bytes.
        const QByteArray body = QByteArray("contact").repeated(20);
        const QJsonObject chunked {{QStringLiteral("code"), kGetContactListAnswer},
                                   {QStringLiteral("chunked"),
                                    QJsonObject {{QStringLiteral("opaque"), QStringLiteral("$opaque")},
                                                 {QStringLiteral("body"), QString::fromLatin1(body.toHex())},
                                                 {QStringLiteral("piece"), 64}}}};
        QTest::newRow("chunked answer")
            << QJsonArray {rule(kGetGroupChat, reply({chunked}))} << getGroupChat
            << QList<QByteArray> {chunkFrame(kGetContactListAnswer, kOpaque, 0, body.left(64)),
                                  chunkFrame(kGetContactListAnswer, kOpaque, 1, body.mid(64, 64)),
                                  chunkFrame(kGetContactListAnswer, kOpaque, 127, body.mid(128))}
            << false;

        // The silenced request comes first; had it been answered, that answer would come first too.
        QTest::newRow("silence") << QJsonArray {rule(kGetGroupChat, {}),
                                                rule(kGetChatInfo, reply({answerFrame(kGetChatInfoAnswer)}))}
                                 << getGroupChat + frame(kGetChatInfo, streamed(kOpaque + 1))
                                 << QList<QByteArray> {answerBytes(kGetChatInfoAnswer, kOpaque + 1)} << false;
        // The rule is good for one match. Two equal requests are sent and then one for chat info;
        // the expected list goes from the first answer straight to the chat info answer, which
        // proves that the second request was passed over and not merely delayed.
        QJsonObject answerOnce = answerRule;
        answerOnce.insert(QStringLiteral("times"), 1);
        QTest::newRow("answer once") << QJsonArray {answerOnce,
                                                    rule(kGetChatInfo, reply({answerFrame(kGetChatInfoAnswer)}))}
                                     << getGroupChat + getGroupChat + frame(kGetChatInfo, streamed(kOpaque + 1))
                                     << QList<QByteArray> {answer, answerBytes(kGetChatInfoAnswer, kOpaque + 1)}
                                     << false;

        // "close" is set on the rule, beside "reply" and not inside it. The answer is still
        // expected in full, so the peer has to send it before it ends the connection.
        QJsonObject answerThenClose = answerRule;
        answerThenClose.insert(QStringLiteral("close"), true);
        QTest::newRow("answer, then close")
            << QJsonArray {answerThenClose} << getGroupChat << QList<QByteArray> {answer} << true;

        // This rule is tied to an event instead of a request code, so it is not built by rule().
        // It fires when the handshake is done, and the row accordingly writes no request. The
        // single field is wrapped in QJsonValue to keep it nested as one field in the list.
        QJsonObject nonceRule = reply({QJsonObject {
            {QStringLiteral("code"), kTestPeerNonce},
            {QStringLiteral("fields"), QJsonArray {QJsonValue(field("bytes", QStringLiteral("0123")))}}}});
        nonceRule.insert(QStringLiteral("op"), QStringLiteral("on"));
        nonceRule.insert(QStringLiteral("event"), QStringLiteral("encrypted"));
        QTest::newRow("nonce after the handshake")
            << QJsonArray {nonceRule} << QByteArray()
            << QList<QByteArray> {frame(kTestPeerNonce, streamed(QByteArray("\x01\x23")))} << false;
    }

    void scriptedAnswersReadByClient()
    {
        QFETCH(QJsonArray, rules);
        QFETCH(QByteArray, requests);
        QFETCH(QList<QByteArray>, expected);
        QFETCH(bool, closes);

        std::unique_ptr<PeerFrameClient> client;
        exchange(rules, requests, expected, client);
        // A failing QVERIFY or QCOMPARE inside exchange() only returns from exchange(). Without
        // this check the test would carry on with a client that may be null or not connected.
        if (QTest::currentTestFailed())
            return;
        if (closes) {
            QTRY_COMPARE_WITH_TIMEOUT(client->socket().state(), QAbstractSocket::UnconnectedState, kWaitMs);
            QVERIFY(!peer_.takeEvent(QStringLiteral("closed"), kWaitMs, TestPeer::onConnection(client->connection))
                         .isEmpty());
        } else {
            QCOMPARE(client->socket().state(), QAbstractSocket::ConnectedState);
        }
    }

    // The other roots issue a certificate for the same address, so only the issuer makes the
    // frontend configuration refuse it; trusting the shown root as well lets the handshake through.
    void otherRootRefused_data()
    {
        QTest::addColumn<int>("certificate");
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<bool>("trustShownRoot");
        QTest::addColumn<int>("error");

        // A negative value marks the row in which the handshake is expected to succeed; the test
        // branches on it before it looks for an error.
        const int none = -1;
        const int other = int(TestPeer::Certificate::Other);
        const int impostor = int(TestPeer::Certificate::Impostor);
        QTest::newRow("other root") << other << false << false << int(QSslError::UnableToGetLocalIssuerCertificate);
        QTest::newRow("other root from the start")
            << other << true << false << int(QSslError::UnableToGetLocalIssuerCertificate);
        QTest::newRow("impostor under the test root's name")
            << impostor << false << false << int(QSslError::UnableToGetLocalIssuerCertificate);
        QTest::newRow("other root, trusted as well") << other << false << true << none;
    }

    void otherRootRefused()
    {
        QFETCH(int, certificate);
        QFETCH(bool, atStart);
        QFETCH(bool, trustShownRoot);
        QFETCH(int, error);

        // The enum travels through the data table as int, since a custom enum would have to be
        // registered as a metatype to be a column.
        const auto shown = TestPeer::Certificate(certificate);
        TestPeer startedOther;
        // The second peer object exists in every row but is started only where the certificate has
        // to be in place from the start. Otherwise the shared peer switches its certificate while
        // running. Tests further down connect with the plain frontend configuration again, so they
        // depend on the reset in init() to bring the usual certificate back.
        TestPeer &peer = atStart ? startedOther : peer_;
        if (atStart)
            QVERIFY2(startedOther.start(15000, shown), qPrintable(startedOther.errorText()));
        else
            QVERIFY(peer_.setCertificate(shown));
        // Guards against an empty test: if the peer handed out no root, or the same root the
        // frontend trusts, the refusal below would not show what it claims. The certificate is
        // compared as a whole, as the impostor shares the name.
        const QSslCertificate root(peer.rootCertificatePem(shown), QSsl::Pem);
        QVERIFY(!root.isNull());
        QVERIFY(root != QSslCertificate(Config::rootCertificate(), QSsl::Pem));

        PeerFrameClient client;
        QSslConfiguration configuration = Config::getSslConfigurationFrontend();
        // The shown root is added to the frontend's own list rather than replacing it. With that
        // single change the handshake succeeds, so in the other rows the unknown issuer was the
        // only obstacle.
        if (trustShownRoot)
            configuration.setCaCertificates(configuration.caCertificates() << root);
        client.socket().setSslConfiguration(configuration);
        client.socket().connectToHostEncrypted(QStringLiteral("127.0.0.1"), peer.port());

        if (error < 0) {
            QTRY_VERIFY_WITH_TIMEOUT(client.socket().isEncrypted(), kWaitMs);
            QCOMPARE(client.socket().peerCertificate().issuerDisplayName(), root.subjectDisplayName());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(client.socket().state(), QAbstractSocket::UnconnectedState, kWaitMs);
        QVERIFY(!client.socket().isEncrypted());
        QVERIFY(!client.errors().isEmpty());
        // Looks at the first error alone, unlike handshakeRefusedWhenNotTrusted(), because the
        // issuer problem is expected to be the leading one. The issuer name has to match the shown
        // root, which ties the refusal to the certificate that was switched in and not to a
        // leftover of the usual one.
        const QSslError first = client.errors().first();
        QCOMPARE(int(first.error()), error);
        QCOMPARE(first.certificate().issuerDisplayName(), root.subjectDisplayName());
    }

    // A drop comes when it is told: now, or once the connection sent that many frames; the frames
    // before it are reported, those after it are not, and the client sees the remote host leave.
    void connectionDropped_data()
    {
        QTest::addColumn<QJsonObject>("config");
        QTest::addColumn<QJsonObject>("onConnection");
        QTest::addColumn<int>("framesWritten");
        QTest::addColumn<int>("framesReported");

        // An empty object means that the row has no such command. Each row uses either a config
        // sent before connecting, which applies to every connection, or a close command for the
        // one connection that is already open.
        const QJsonObject none;
        const QJsonObject closeNow = op("close");
        const QJsonObject abortNow = op("close", {{QStringLiteral("abort"), true}});
        QTest::newRow("close now") << none << closeNow << 0 << 0;
        QTest::newRow("abort now") << none << abortNow << 0 << 0;
        QTest::newRow("close after two frames") << none << op("close", {{QStringLiteral("after_frames"), 2}}) << 3 << 2;
        QTest::newRow("abort after two frames")
            << none << op("close", {{QStringLiteral("after_frames"), 2}, {QStringLiteral("abort"), true}}) << 3 << 2;
        // A count of 0 drops the connection at its handshake, before any frame. The "drop" key
        // selects an abort; the row after this one leaves it out and gets an ordinary close after
        // one frame.
        QTest::newRow("every connection aborted at its handshake") << op(
            "config", {{QStringLiteral("drop_after_frames"), 0}, {QStringLiteral("drop"), QStringLiteral("abort")}})
                                                                   << none << 0 << 0;
        QTest::newRow("every connection closed after a frame")
            << op("config", {{QStringLiteral("drop_after_frames"), 1}}) << none << 2 << 1;
    }

    void connectionDropped()
    {
        QFETCH(QJsonObject, config);
        QFETCH(QJsonObject, onConnection);
        QFETCH(int, framesWritten);
        QFETCH(int, framesReported);

        if (!config.isEmpty())
            QVERIFY(!send(config).isEmpty());
        PeerFrameClient client;
        client.connectTo(peer_.port());
        const int connection
            = peer_.takeEvent(QStringLiteral("encrypted"), kWaitMs).value(QStringLiteral("conn")).toInt();
        QVERIFY(connection > 0);
        // Frames can be written only when the client's side is encrypted as well. The rows without
        // frames must not wait for this, since the peer may already be dropping the connection and
        // the state could be gone before it is seen.
        if (framesWritten > 0)
            QTRY_VERIFY_WITH_TIMEOUT(client.socket().isEncrypted(), kWaitMs);
        // The connection number is known only now, so it is added to the command taken from the
        // table. The close command is sent before the frames are written; otherwise the frames
        // could pass before the peer had been told to count them.
        if (!onConnection.isEmpty()) {
            onConnection.insert(QStringLiteral("conn"), connection);
            QVERIFY(!send(onConnection).isEmpty());
        }
        QByteArray frames;
        // Opaques run upwards from kOpaque so that the reported frames can be recognised. With
        // three written and two allowed, the events have to carry 8000000000000001 and
        // 8000000000000002, which shows that the first ones were kept and not just any two.
        for (int index = 0; index < framesWritten; ++index)
            frames += frame(kGetGroupChat, streamed(kOpaque + quint64(index)));
        client.socket().write(frames);

        // Waits for the close before counting. Until then more frame events could still come in,
        // and a count taken earlier might be right by accident.
        QVERIFY(peer_.waitClosed(connection));
        const QList<QJsonObject> reported
            = peer_.pendingEvents(QStringLiteral("frame"), TestPeer::onConnection(connection));
        QCOMPARE(reported.size(), framesReported);
        for (int index = 0; index < reported.size(); ++index)
            QCOMPARE(reported.at(index).value(QStringLiteral("opaque")).toString(),
                     QString::number(kOpaque + quint64(index), 16));
        QTRY_COMPARE_WITH_TIMEOUT(client.socket().state(), QAbstractSocket::UnconnectedState, kWaitMs);
        // Qt reports the same error for an orderly end and for a reset, so this line holds in all
        // rows and cannot tell a close from an abort. abortResetsTcp() does that with a plain
        // socket.
        QCOMPARE(client.socket().error(), QAbstractSocket::RemoteHostClosedError);
    }

    // What tells the two drops apart on the wire: an abort resets the TCP connection, a close ends
    // it. Seen by a plain socket, which reads the kernel's verdict unfiltered.
    void abortResetsTcp_data()
    {
        QTest::addColumn<bool>("abort");
        QTest::addColumn<int>("readError");

        QTest::newRow("close ends the stream") << false << 0;
        QTest::newRow("abort resets it") << true << ECONNRESET;
    }

    void abortResetsTcp()
    {
        QFETCH(bool, abort);
        QFETCH(int, readError);

        // In silent mode the peer accepts TCP and sends no TLS data, so a socket without TLS can
        // stay connected and will read nothing but the end of the connection.
        send(op("config", {{QStringLiteral("tls"), QStringLiteral("silent")}}));
        const int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(descriptor >= 0);
        // The checks below leave the function early when they fail, so the descriptor is closed by
        // the guard and not by a last line that might not be reached.
        const auto closeDescriptor = qScopeGuard([descriptor] { ::close(descriptor); });
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(peer_.port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::connect(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        const int connection
            = peer_.takeEvent(QStringLiteral("accepted"), kWaitMs).value(QStringLiteral("conn")).toInt();
        QVERIFY(connection > 0);

        QVERIFY(!send(op("close", {{QStringLiteral("conn"), connection}, {QStringLiteral("abort"), abort}})).isEmpty());
        QVERIFY(peer_.waitClosed(connection));
        pollfd readable {descriptor, POLLIN, 0};
        // Waits until there is something to read. Both an end of stream and a reset make the
        // descriptor readable, so the recv() that follows returns at once and cannot hang the
        // test.
        QCOMPARE(::poll(&readable, 1, kWaitMs), 1);
        char byte = 0;
        const ssize_t read = ::recv(descriptor, &byte, 1, 0);
        // Folds both outcomes into one number: recv() returns 0 for an orderly end, and -1 with
        // errno ECONNRESET for a reset. An unexpected data byte would give 1 and match neither
        // row. errno is read right after the call, before anything can overwrite it.
        QCOMPARE(read < 0 ? errno : int(read), readError);
    }

    // Bodies cut the way the client cuts them are joined without a fault, up to the largest the
    // client sends; a body cut any other way is joined all the same and its fault named.
    void chunkedLayoutChecked_data()
    {
        QTest::addColumn<ChunkLayout>("layout");
        QTest::addColumn<QString>("fault");

        const QString exact;
        // The sizes sit around the edges of clientLayout(): 64999 is the last size sent whole,
        // 65000 the first sent as a chunk numbered 127, and 65001 the first in two chunks. 8254999
        // makes 127 chunks and so uses the running numbers up to 125.
        for (const int size : {1, 64999, 65000, 65001, 150000, 8254999})
            QTest::addRow("client's cut of %d bytes", size) << clientLayout(size) << exact;
        // 65000 bytes under part -1 is a layout clientLayout() does not produce, as a body of that
        // size goes out numbered 127. The peer still joins it and names the departure.
        QTest::newRow("whole body of a piece") << ChunkLayout {{-1, kPiece}} << QStringLiteral("whole body of 65000");
        // Breaks the numbering: after piece 0 the next running number would be 1. The fault text
        // lists all part numbers as they arrived, which is what the test searches for.
        QTest::newRow("piece numbered 126")
            << ChunkLayout {{0, kPiece}, {126, kPiece}, {127, 5}} << QStringLiteral("parts [0, 126, 127]");
        // A piece that is not the last has to be full. Here piece 0 is 1000 bytes short, although
        // the numbering 0, 127 is in order.
        QTest::newRow("short piece before the last")
            << ChunkLayout {{0, 64000}, {127, 5000}} << QStringLiteral("pieces [0] are not 65000 bytes");
        // 65000 bytes and an empty end chunk. clientLayout() would have put the whole body into
        // chunk 127, so an empty last piece is named even though the joined body is complete.
        QTest::newRow("short body in pieces")
            << ChunkLayout {{0, kPiece}, {127, 0}} << QStringLiteral("last piece of 0 bytes");
        QTest::newRow("whole after a piece") << ChunkLayout {{0, kPiece}, {-1, 3}} << QStringLiteral("parts [0, -1]");
    }

    void chunkedLayoutChecked()
    {
        QFETCH(ChunkLayout, layout);
        QFETCH(QString, fault);

        // Only digests of the big bodies travel back.
        send(op("config", {{QStringLiteral("hex_limit"), 0}}));
        auto client = connectedClient();
        QByteArray body;
        QJsonArray expectedParts;
        for (const auto &[part, size] : layout) {
            QByteArray chunk(size, Qt::Uninitialized);
            // Fills the chunk with a pattern that runs on over the whole body, because body.size()
            // is still the offset of this chunk. The part number is mixed in as well, so chunks
            // joined in the wrong order or one of them taken twice would change the digest.
            for (int index = 0; index < size; ++index)
                chunk[index] = char((body.size() + index) * 7 + part);
            client->socket().write(chunkFrame(kSetUserVCard, kOpaque, qint8(part), chunk));
            body += chunk;
            expectedParts.append(QJsonArray {part, size});
        }

        // Allows 20 seconds instead of the usual wait because the largest row sends over 8 MB
        // through TLS. Taking the body leaves the frame events of the chunks in the queue, where
        // they are counted at the end.
        const QJsonObject joined = peer_.takeBody(kSetUserVCard, 20000);
        QCOMPARE(joined.value(QStringLiteral("opaque")).toString(), QStringLiteral("8000000000000001"));
        QCOMPARE(joined.value(QStringLiteral("size")).toInt(), body.size());
        QCOMPARE(joined.value(QStringLiteral("pieces")).toInt(), layout.size());
        QCOMPARE(joined.value(QStringLiteral("parts")).toArray(), expectedParts);
        QCOMPARE(joined.value(QStringLiteral("body_sha256")).toString().toLatin1(),
                 QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex());
        // Confirms that the hex limit of 0 took effect: the event has the size and the digest but
        // no body. If it did carry the body, the largest row would send more than 16 million hex
        // digits back as JSON.
        QVERIFY(!joined.contains(QStringLiteral("body")));
        const QJsonArray faults = joined.value(QStringLiteral("faults")).toArray();
        if (fault.isEmpty()) {
            QCOMPARE(faults, QJsonArray());
        } else {
            // Exactly one fault is expected per broken layout, so each row has to be wrong in a
            // single respect. The text is searched rather than compared, which leaves the peer
            // free to add words around it.
            QCOMPARE(faults.size(), 1);
            QVERIFY2(faults.at(0).toString().contains(fault), qPrintable(faults.at(0).toString()));
        }
        const QList<QJsonObject> frames
            = peer_.pendingEvents(QStringLiteral("frame"), TestPeer::withCode(kSetUserVCard));
        QCOMPARE(frames.size(), layout.size());
        QCOMPARE(frames.last().value(QStringLiteral("chunk_size")).toInt(), layout.last().second);
    }

    // Switched on, the devices answer the device commands from their state and change it; a rule
    // for a device code still wins.
    void deviceCommandsAnswered_data()
    {
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QJsonArray>("rules");
        QTest::addColumn<QByteArray>("requests");
        QTest::addColumn<QList<QByteArray>>("answers");
        QTest::addColumn<QStringList>("hashesLeft");
        QTest::addColumn<int>("deletionsSeen");

        // Has the top bit set, so it must go as the string 0x8000000000000010 in the settings and
        // comes back as the decimal string 9223372036854775824 in the device state.
        const quint64 phoneHash = 0x8000000000000010ULL;
        const QDateTime registered(QDate(2024, 2, 29), QTime(10, 0), Qt::UTC);
        // A function and not a value because the rename row expects the same record under another
        // name, with all other fields unchanged.
        const auto laptop
            = [&](const QByteArray &name) { return deviceRecord(-1, 7, name, registered, "10.0.0.1", 3); };
        // This device covers the odd values: a name given as hex for non-ASCII bytes, no
        // registration time, no address and an os of -1. The address is left out of the settings,
        // and the record is expected to hold an empty byte array for it, not a null one.
        const QByteArray phone = deviceRecord(5, phoneHash, "\xc3\xa9", QDateTime(), "", -1);
        const QJsonObject devices {
            {QStringLiteral("devices"),
             QJsonArray {QJsonObject {{QStringLiteral("server_data"), -1},
                                      {QStringLiteral("hash"), 7},
                                      {QStringLiteral("name"), QStringLiteral("laptop")},
                                      {QStringLiteral("registered"),
                                       json(R"({"date":"2024-02-29","time":"10:00:00.000","spec":"utc"})")},
                                      {QStringLiteral("ip"), QStringLiteral("10.0.0.1")},
                                      {QStringLiteral("os"), 3}},
                         QJsonObject {{QStringLiteral("server_data"), 5},
                                      {QStringLiteral("hash"), QStringLiteral("0x8000000000000010")},
                                      {QStringLiteral("name_hex"), QStringLiteral("c3a9")},
                                      {QStringLiteral("registered"), QJsonValue::Null},
                                      {QStringLiteral("os"), -1}}}},
            {QStringLiteral("current"), 7}};
        const QStringList both {QStringLiteral("7"), QString::number(phoneHash)};

        const quint64 second = kOpaque + 1;
        const QByteArray list = frame(kListDevices, streamed(second));
        // The records follow the count without separators or lengths of their own, so they are
        // appended to the streamed head as raw bytes. A failed listing has the same shape with a
        // count of 0.
        const auto listAnswer = [&](quint64 result, const QList<QByteArray> &records) {
            return frame(kListDevices | 0x8000, streamed(second, result, quint32(records.size())) + records.join());
        };
        // Answer to a command that only returns a result: the request code with its top bit set,
        // the opaque and the result. It uses kOpaque, while the list requests use kOpaque + 1, so
        // the two answers of a row cannot be mistaken for each other.
        const auto result = [](quint16 code, quint64 value) { return frame(code | 0x8000, streamed(kOpaque, value)); };
        const QByteArray longName(200, 'n');

        QTest::newRow("list") << devices << QJsonArray() << list
                              << QList<QByteArray> {listAnswer(0, {laptop("laptop"), phone})} << both << 0;
        // The request names no device; the peer renames the one set as "current", which is hash 7.
        // The list request after it shows that the name of 128 bytes was kept whole and that the
        // other device was not touched.
        QTest::newRow("rename the current device")
            << devices << QJsonArray() << frame(kRenameDevice, streamed(kOpaque, longName.left(128))) + list
            << QList<QByteArray> {result(kRenameDevice, 0), listAnswer(0, {laptop(longName.left(128)), phone})} << both
            << 0;
        QTest::newRow("remove a device") << devices << QJsonArray()
                                         << frame(kRemoveDevice, streamed(kOpaque, quint64(7))) + list
                                         << QList<QByteArray> {result(kRemoveDevice, 0), listAnswer(0, {phone})}
                                         << QStringList {QString::number(phoneHash)} << 0;
        QTest::newRow("remove a device the account lacks")
            << devices << QJsonArray() << frame(kRemoveDevice, streamed(kOpaque, quint64(99)))
            << QList<QByteArray> {result(kRemoveDevice, kNoSuchDeviceResult)} << both << 0;
        // "results" is keyed by request code in hex and forces the result of that command. The
        // removal is refused and both hashes are still there afterwards, so a forced failure has
        // to skip the change and not only alter the answer.
        QJsonObject failing = devices;
        failing.insert(QStringLiteral("results"),
                       QJsonObject {{QStringLiteral("0x0825"), QStringLiteral("0x4000000500000001")},
                                    {QStringLiteral("0x0826"), QStringLiteral("0x4000000500000002")}});
        QTest::newRow("forced failures change nothing")
            << failing << QJsonArray() << frame(kRemoveDevice, streamed(kOpaque, quint64(7))) + list
            << QList<QByteArray> {result(kRemoveDevice, 0x4000000500000002ULL), listAnswer(0x4000000500000001ULL, {})}
            << both << 0;
        // This command gets no answer, so the only frame expected is the list that follows it.
        // That it was received is seen from the counter, which goes from 0 to 1.
        QTest::newRow("deletion seen, not answered")
            << devices << QJsonArray() << frame(kDeletionSeen, {}) + list
            << QList<QByteArray> {listAnswer(0, {laptop("laptop"), phone})} << both << 1;
        // The rule has an empty action, so the removal is neither answered nor carried out: the
        // device with hash 7 is still in the list and in the final state.
        QTest::newRow("a rule wins") << devices << QJsonArray {rule(kRemoveDevice, {})}
                                     << frame(kRemoveDevice, streamed(kOpaque, quint64(7))) + list
                                     << QList<QByteArray> {listAnswer(0, {laptop("laptop"), phone})} << both << 0;
    }

    void deviceCommandsAnswered()
    {
        QFETCH(QJsonObject, settings);
        QFETCH(QJsonArray, rules);
        QFETCH(QByteArray, requests);
        QFETCH(QList<QByteArray>, answers);
        QFETCH(QStringList, hashesLeft);
        QFETCH(int, deletionsSeen);

        QVERIFY(!send(op("devices", settings)).isEmpty());
        std::unique_ptr<PeerFrameClient> client;
        exchange(rules, requests, answers, client);
        if (QTest::currentTestFailed())
            return;

        // Looks at the peer's state itself, because the answers alone would not reveal a change
        // made behind a refused or unanswered command. Hashes are compared in order, so a removal
        // must not reorder the remaining devices.
        const QJsonObject state = send(op("devices_state"));
        QStringList hashes;
        for (const QJsonValue &device : state.value(QStringLiteral("devices")).toArray())
            hashes.append(device.toObject().value(QStringLiteral("hash")).toString());
        QCOMPARE(hashes, hashesLeft);
        QCOMPARE(state.value(QStringLiteral("deletions_seen")).toInt(), deletionsSeen);
    }

    // A removal reports the rows it deleted; a request cut short is reported and left unanswered.
    void deviceRequestsReported()
    {
        QVERIFY(!send(op("devices",
                         {{QStringLiteral("devices"),
                           QJsonArray {QJsonObject {{QStringLiteral("hash"), 7},
                                                    {QStringLiteral("name"), QStringLiteral("a")}}}}}))
                     .isEmpty());
        // Three removals in one write: a complete one, one whose payload ends after the opaque,
        // and one for the same hash again. The second must not stop the third from being read, and
        // the third must find the device already gone.
        auto client = connectedClient();
        client->socket().write(frame(kRemoveDevice, streamed(kOpaque, quint64(7)))
                               + frame(kRemoveDevice, streamed(kOpaque))
                               + frame(kRemoveDevice, streamed(kOpaque + 1, quint64(7))));

        // Each call takes the next device event for removals, so the calls below read them in the
        // order of the requests.
        const auto device
            = [&] { return peer_.takeEvent(QStringLiteral("device"), kWaitMs, TestPeer::withCode(kRemoveDevice)); };
        QJsonObject removed = device();
        QCOMPARE(removed.value(QStringLiteral("rows_deleted")).toInt(), 1);
        QCOMPARE(removed.value(QStringLiteral("result")).toString(), QStringLiteral("0"));
        QVERIFY(device().value(QStringLiteral("fault")).toString().contains(QLatin1String("cut short")));
        removed = device();
        QCOMPARE(removed.value(QStringLiteral("rows_deleted")).toInt(), 0);
        QCOMPARE(removed.value(QStringLiteral("result")).toString(), QString::number(kNoSuchDeviceResult));

        QList<QByteArray> received;
        QTRY_VERIFY_WITH_TIMEOUT((received += client->takeFrames(), received.size() >= 2), kWaitMs);
        // Two answers for three requests: the one cut short has no frame here. The extra
        // parentheses around the list keep the commas inside its braces from being read as
        // separators between macro arguments.
        QCOMPARE(received,
                 (QList<QByteArray> {frame(kRemoveDevice | 0x8000, streamed(kOpaque, quint64(0))),
                                     frame(kRemoveDevice | 0x8000, streamed(kOpaque + 1, kNoSuchDeviceResult))}));
    }

    // A silent peer takes the connection and the client's hello and never answers the handshake.
    void silentHandshake()
    {
        send({{QStringLiteral("op"), QStringLiteral("config")},
              {QStringLiteral("tls"), QStringLiteral("silent")},
              {QStringLiteral("report_reads"), true}});
        PeerFrameClient client;
        client.connectTo(peer_.port());
        const int connection
            = peer_.takeEvent(QStringLiteral("accepted"), kWaitMs).value(QStringLiteral("conn")).toInt();
        // Some bytes arrived at the peer before any answer was sent, which is the client's opening
        // handshake message. Waiting for this read makes sure that the state checked below is that
        // of a client left waiting, not of one that has not started.
        QVERIFY(peer_.takeEvent(QStringLiteral("read"), kWaitMs, TestPeer::onConnection(connection))
                    .value(QStringLiteral("bytes"))
                    .toInt()
                > 0);
        QCOMPARE(client.socket().state(), QAbstractSocket::ConnectedState);
        QVERIFY(!client.socket().isEncrypted());
        QCOMPARE(peer_.pendingEvents(QStringLiteral("encrypted")).size(), 0);
    }
};

ZORBEL_TEST(TstTestPeer)

namespace {

constexpr quint16 kCertLogin = 0x084A;
constexpr quint16 kLoginResult = 0x8801;
constexpr quint16 kOwnCerts = 0x0B4B;
constexpr quint16 kModifiedChats = 0x0868;
constexpr quint16 kContentCert = 0x0B5A;
constexpr quint16 kUnreadServiceChats = 0x086A;
constexpr quint16 kMessageNotificationChunked = 0x0860;
constexpr quint16 kReadPointerNotification = 0x085C;
constexpr quint16 kPreempted = 0x0827;
constexpr quint16 kContourInfo = 0x085E;
constexpr quint64 kCertId = 0x1122334455667788ULL;
constexpr quint64 kTestPeerCertificateNotFound = 0x4000000500000015ULL;
constexpr quint64 kTestPeerNoSuchUser = 0x400000050000001BULL;
constexpr quint64 kTestPeerBadPassword = 0x4000000500000020ULL;
constexpr qint64 kServerTimeMs = 1700000000123;

using SharedKey = std::shared_ptr<EVP_PKEY>;

// The shared pointer frees the key through EVP_PKEY_free, so a test can pass the raw pointer to
// OpenSSL without handing over ownership. Keys are made anew on each call; nothing is read from
// disk, and two calls never give the same key.
SharedKey makeKey(bool rsa)
{
    return SharedKey(rsa ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256"), EVP_PKEY_free);
}

// BIO_get_mem_data only points into the BIO's own buffer. The QByteArray constructor copies that
// range, so the result stays valid after the caller's BIO has been freed.
QByteArray memoryText(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}

// A self-signed certificate of the key, whose serial is the login certificate id.
QByteArray certificatePem(EVP_PKEY *key, quint64 serial)
{
    std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
    // X.509 versions are stored counting from zero, so 2 means version 3. The same rule makes the
    // 0 in certificateRequestPem() version 1 of a request.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificate.get()), serial);
    // Valid from one hour ago to one hour ahead, relative to now. The margin before now keeps the
    // certificate valid where the two clocks differ a little, and the test does not depend on a
    // stored file that would expire.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 3600);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME *name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("login"), -1, -1, 0);
    // Issuer and subject are the same name and the key signs itself, which makes the certificate
    // self-signed. Signing has to be the last step, since the signature covers all the fields set
    // above.
    X509_set_issuer_name(certificate.get(), name);
    if (X509_sign(certificate.get(), key, EVP_sha256()) <= 0)
        return {};
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_X509(bio.get(), certificate.get());
    return memoryText(bio.get());
}

// The four requests a certificate login carries, each led by its opaque.
QList<QPair<quint16, QByteArray>> embeddedRequests()
{
    // The opaques count up from kOpaque in the order of the list. embeddedAnswers() repeats this
    // order and these offsets, so an entry added or moved here has to be added or moved there as
    // well.
    return {{kOwnCerts, streamed(kOpaque, quint64(0x55))},
            {kModifiedChats, streamed(kOpaque + 1, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC), qint32(1))},
            {kContentCert, streamed(kOpaque + 2)},
            {kUnreadServiceChats, streamed(kOpaque + 3)}};
}

QByteArray certificateLogin(quint64 certId, const QByteArray &signature)
{
    // The field order and the exact integer widths are the layout the peer checks. Id and
    // signature follow kLoginOpaque, the opaque under which the login is answered, while the
    // requests behind the login bring their own opaques.
    QByteArray payload = streamed(qint32(1), qint8(0), qint16(18), qint8(3), QByteArray("os"), qint8(0x58), qint8(0x58),
                                  QByteArray(32, '\x01'), qint64(7), QByteArray("desk"), kLoginOpaque, certId,
                                  signature, qint32(0), QHostAddress(QHostAddress::LocalHost), qint32(8), quint64(0),
                                  QByteArray("de"), QByteArray("de"), qint32(4));
    // Each request is appended as its code in 16 bits and its payload, with no length between
    // them. A reader has to know the layout of each request to find where the next one starts, so
    // a wrong field in one of them would shift all those after it.
    for (const auto &request : embeddedRequests())
        payload += streamed(qint16(request.first), request.second);
    return frame(kCertLogin, payload);
}

// The answers the options below script.
QJsonObject loginOptions()
{
    // Binary values are hex text, so 746f6b is the "tok" and 636f6e74 the "cont" that
    // loginResult() and embeddedAnswers() expect. The second own certificate is an empty string on
    // purpose: an empty entry has to stay in the list. The server time is a string because it is a
    // 64-bit value.
    return {{QStringLiteral("token"), QStringLiteral("746f6b")},
            {QStringLiteral("device_count"), 2},
            {QStringLiteral("server_time_ms"), QString::number(kServerTimeMs)},
            {QStringLiteral("text_mark"), QStringLiteral("mark")},
            {QStringLiteral("own_certs"),
             QJsonObject {{QStringLiteral("hash_matches"), false},
                          {QStringLiteral("certs"), QJsonArray {QStringLiteral("6331"), QStringLiteral("")}}}},
            {QStringLiteral("content_cert"), QJsonObject {{QStringLiteral("cert"), QStringLiteral("636f6e74")}}},
            {QStringLiteral("unread_service_chats"),
             QJsonObject {{QStringLiteral("chat_ids"), QJsonArray {5, QStringLiteral("-1")}}}}};
}

QByteArray loginResult(quint64 result)
{
    QByteArray payload = streamed(kLoginOpaque, result, QByteArray("tok"));
    // Only a success carries what comes after the token: two single bytes, of which the second is
    // the device count, the server time and the mark. A refused login ends with the token, which
    // is present in both cases.
    if (result == 0)
        payload += streamed(qint8(0), qint8(2), kServerTimeMs, QByteArray("mark"));
    return frame(kLoginResult, payload);
}

QList<QByteArray> embeddedAnswers()
{
    // The answers in the order of the requests, each with its own opaque. The modified chats
    // answer is framed as a chunk with part -1 even though it is small, while the other three are
    // plain frames.
    return {frame(kOwnCerts | 0x8000, streamed(kOpaque, quint64(0), false, QList<QByteArray> {"c1", ""})),
            chunkFrame(kModifiedChats | 0x8000, kOpaque + 1, -1, streamed(quint64(0), qint32(0))),
            frame(kContentCert | 0x8000, streamed(kOpaque + 2, quint64(0), QByteArray("cont"))),
            frame(kUnreadServiceChats | 0x8000, streamed(kOpaque + 3, quint64(0), QList<qint64> {5, -1}))};
}

QByteArray testPeerMessagePayload(qint64 chatId, qint64 messageId, const QByteArray &files)
{
    // Bytes of a message notification. The constants mirror messageSpec(), which describes the
    // same message to the peer in JSON, so both have to be changed together. Only the file list is
    // a parameter, because the specification leaves it to a default unless a row sets it.
    return streamed(chatId, messageId, QDateTime(QDate(2024, 2, 29), QTime(10, 0), Qt::UTC), QByteArray("data"),
                    QByteArray("sender"), qint64(-3), true, QByteArray("svc"), files);
}

QJsonObject messageSpec(qint64 chatId, qint64 messageId)
{
    // 64-bit ids go as strings to keep their exact value, and the byte fields are the hex forms of
    // "data", "sender" and "svc". No file list is given here; the peer then writes the single byte
    // 1e that the expected messages contain.
    return {{QStringLiteral("chat_id"), QString::number(chatId)},
            {QStringLiteral("message_id"), QString::number(messageId)},
            {QStringLiteral("sent"), json(R"({"date":"2024-02-29","time":"10:00:00.000","spec":"utc"})")},
            {QStringLiteral("data"), QStringLiteral("64617461")},
            {QStringLiteral("sender_hash"), QStringLiteral("73656e646572")},
            {QStringLiteral("sender_message_id"), -3},
            {QStringLiteral("secret"), true},
            {QStringLiteral("service_message_id"), QStringLiteral("737663")}};
}

} // namespace

// Signing in against the peer: the nonce, both login layouts checked, the scripted results, the
// requests a certificate login carries, and what the peer pushes to a signed-in connection.
class TstTestPeerLogin : public QObject
{
    Q_OBJECT

private:
    // Connects and takes the nonce the peer sends after the handshake.
    std::unique_ptr<PeerFrameClient> connectForNonce(QByteArray &nonce)
    {
        auto client = std::make_unique<PeerFrameClient>();
        client->connectTo(peer_.port());
        QList<QByteArray> received;
        // The peer speaks first after the handshake, so the arrival of a frame also proves that
        // the connection is encrypted. On a timeout the client is returned with an empty nonce and
        // connection number 0, and the checks of the caller fail on those.
        if (!QTest::qWaitFor([&] { return (received += client->takeFrames(), !received.isEmpty()); }, kWaitMs)) {
            qWarning() << "no nonce:" << client->socket().errorString();
            return client;
        }
        client->connection
            = peer_.takeEvent(QStringLiteral("encrypted"), kWaitMs).value(QStringLiteral("conn")).toInt();
        // Skips the 4 header bytes and reads the payload as a byte array with its length in front.
        // Taking the nonce frame here also means that a later receive() starts with the first real
        // answer.
        QDataStream stream(received.first().mid(4));
        stream >> nonce;
        if (received.first().left(2) != QByteArray::fromHex("0814"))
            qWarning() << "first frame is not the nonce:" << received.first().toHex();
        return client;
    }

    QList<QByteArray> receive(PeerFrameClient &client, int count)
    {
        // Gathers frames until at least the wanted number is there and returns all of them,
        // including surplus ones that came along, so that a comparison with the expected list
        // notices them. It does not wait to see whether more would follow.
        QList<QByteArray> received;
        // The callers compare what arrived; a short count is named here so a failure says why.
        if (!QTest::qWaitFor([&] { return (received += client.takeFrames(), received.size() >= count); }, kWaitMs))
            qWarning() << "only" << received.size() << "of" << count << "frames arrived";
        return received;
    }

    // Registers a fresh key's certificate under kCertId and signs in with it.
    std::unique_ptr<PeerFrameClient> signIn(bool rsa, const QJsonObject &options, bool signNonce = true)
    {
        // The order is fixed by the protocol: the certificate and the login settings have to be
        // known before the connection, because the nonce is sent right after the handshake, and
        // the signature can be made only once the nonce has been read. A second call replaces the
        // certificate under the same id with that of a new key.
        const SharedKey key = makeKey(rsa);
        if (!peer_.registerAccount(kCertId, certificatePem(key.get(), kCertId)) || !peer_.enableLogin(options))
            qWarning() << "peer refused the account:" << peer_.errorText();
        QByteArray nonce;
        auto client = connectForNonce(nonce);
        // For the negative rows the nonce is signed with one byte added. The signature itself is
        // then valid and made with the right key, only over other bytes, so the test shows that
        // the peer checks what was signed and not just that a signature is there.
        client->socket().write(certificateLogin(kCertId, sign(key.get(), signNonce ? nonce : nonce + "x")));
        return client;
    }

    TestPeer peer_;

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY2(peer_.start(), qPrintable(peer_.errorText()));
    }

    void init()
    {
        QVERIFY(!peer_.command(op("reset")).isEmpty());
        peer_.discardEvents();
    }

    void nonceFollowsHandshake_data()
    {
        QTest::addColumn<QJsonObject>("options");
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("fixed");

        QTest::newRow("default size") << QJsonObject() << 32 << QByteArray();
        // With size 0 the frame still arrives and holds an empty byte array; connectForNonce()
        // waits for a frame, not for nonce bytes. The fixed value further down begins with a zero
        // byte to show that the nonce is not treated as text.
        QTest::newRow("empty") << QJsonObject {{QStringLiteral("nonce_size"), 0}} << 0 << QByteArray();
        QTest::newRow("odd size") << QJsonObject {{QStringLiteral("nonce_size"), 7}} << 7 << QByteArray();
        QTest::newRow("fixed") << QJsonObject {{QStringLiteral("nonce"), QStringLiteral("00ff01")}} << 3
                               << QByteArray::fromHex("00ff01");
    }

    void nonceFollowsHandshake()
    {
        QFETCH(QJsonObject, options);
        QFETCH(int, size);
        QFETCH(QByteArray, fixed);

        QVERIFY(peer_.enableLogin(options));
        QByteArray nonce;
        auto client = connectForNonce(nonce);
        QCOMPARE(nonce.size(), size);
        // Random nonces cannot be predicted, so for those rows only the size is compared here. The
        // event check below still ties the bytes the client read to the ones the peer says it
        // sent.
        if (!fixed.isEmpty())
            QCOMPARE(nonce, fixed);
        const QJsonObject reported = peer_.takeEvent(QStringLiteral("nonce"), kWaitMs);
        QCOMPARE(hexOf(reported, "nonce"), nonce);
        QCOMPARE(reported.value(QStringLiteral("conn")).toInt(), client->connection);
    }

    // A signature over the nonce made with OpenSSL verifies for EC and RSA keys and the login is
    // answered with its result, then the four carried requests; a bad one is refused alone.
    void certificateLoginVerified_data()
    {
        QTest::addColumn<bool>("rsa");
        QTest::addColumn<bool>("signNonce");
        QTest::addColumn<QList<QByteArray>>("answers");

        QTest::newRow("EC") << false << true << (QList<QByteArray> {loginResult(0)} + embeddedAnswers());
        QTest::newRow("RSA") << true << true << (QList<QByteArray> {loginResult(0)} + embeddedAnswers());
        // A refused login gets its result frame and nothing else: the four requests it carries
        // stay unanswered. The same holds for both key types, as the result is the one for an
        // unknown certificate in either case.
        QTest::newRow("EC, other bytes signed")
            << false << false << QList<QByteArray> {loginResult(kTestPeerCertificateNotFound)};
        QTest::newRow("RSA, other bytes signed")
            << true << false << QList<QByteArray> {loginResult(kTestPeerCertificateNotFound)};
    }

    void certificateLoginVerified()
    {
        QFETCH(bool, rsa);
        QFETCH(bool, signNonce);
        QFETCH(QList<QByteArray>, answers);

        auto client = signIn(rsa, loginOptions(), signNonce);
        const QJsonObject login = peer_.takeLogin(client->connection);
        QCOMPARE(login.value(QStringLiteral("variant")).toString(), QStringLiteral("certificate"));
        QCOMPARE(login.value(QStringLiteral("cert_id")).toString(), QString::number(kCertId));
        // A fault is reported exactly when the signature was spoiled, so the absence of the key
        // has to equal signNonce. The fields checked after it are expected in both cases: the
        // login is parsed completely before it is refused.
        QCOMPARE(login.value(QStringLiteral("fault")).isUndefined(), signNonce);
        QCOMPARE(login.value(QStringLiteral("language")).toString(), QStringLiteral("6465"));
        QCOMPARE(login.value(QStringLiteral("flags")).toInt(), 8);
        QStringList embedded;
        // Codes are turned into hex without leading zeros, so 0x0B4B appears as "b4b". Finding all
        // four in order shows that the peer located the border of each request inside the login.
        for (const QJsonValue &request : login.value(QStringLiteral("embedded")).toArray())
            embedded.append(QString::number(request.toObject().value(QStringLiteral("code")).toInt(), 16));
        QCOMPARE(
            embedded,
            (QStringList {QStringLiteral("b4b"), QStringLiteral("868"), QStringLiteral("b5a"), QStringLiteral("86a")}));
        QCOMPARE(receive(*client, answers.size()), answers);
    }

    void unknownCertificateRefused()
    {
        QVERIFY(peer_.enableLogin(loginOptions()));
        // The key signs correctly but is never registered. Earlier tests used the same certificate
        // id, so this test depends on the reset in init() having removed their accounts. The
        // client sees the same result as for a bad signature; only the fault text tells the two
        // apart.
        const SharedKey key = makeKey(false);
        QByteArray nonce;
        auto client = connectForNonce(nonce);
        client->socket().write(certificateLogin(kCertId, sign(key.get(), nonce)));
        QCOMPARE(receive(*client, 1), QList<QByteArray> {loginResult(kTestPeerCertificateNotFound)});
        QVERIFY(peer_.takeLogin().value(QStringLiteral("fault")).toString().contains(QLatin1String("no certificate")));
    }

    // A login cut short is reported and left unanswered; the next one on the connection is answered,
    // with the opaque the script puts in its place.
    void malformedLoginReported()
    {
        const SharedKey key = makeKey(false);
        QVERIFY(peer_.registerAccount(kCertId, certificatePem(key.get(), kCertId)));
        QVERIFY(peer_.enableLogin(loginOptions()));
        // A second call that names one option leaves those set before in place: the answer checked
        // below still has the token, time and mark of loginOptions(), with just the opaque
        // replaced.
        QVERIFY(peer_.enableLogin({{QStringLiteral("answer_opaque"), QStringLiteral("0x0102030405060708")}}));
        QByteArray nonce;
        auto client = connectForNonce(nonce);
        const QByteArray login = certificateLogin(kCertId, sign(key.get(), nonce));
        // Sixty bytes are the header and 56 bytes of payload. The length field is rewritten to 56,
        // so the frame is complete and only the login inside it is too short. With the old length
        // the peer would instead take bytes of the next login as the end of this one.
        QByteArray cut = login.left(60);
        cut[2] = 0;
        cut[3] = char(56);
        client->socket().write(cut + login);

        QVERIFY(peer_.takeLogin(client->connection)
                    .value(QStringLiteral("fault"))
                    .toString()
                    .contains(QLatin1String("cut short")));
        QVERIFY(peer_.takeLogin(client->connection).value(QStringLiteral("fault")).isUndefined());
        QByteArray answer = loginResult(0);
        // The opaque is the first payload field, so it sits at offset 4 behind the header and is 8
        // bytes long. Replacing it in the ready answer keeps all other bytes as loginResult()
        // built them.
        answer.replace(4, 8, streamed(quint64(0x0102030405060708ULL)));
        // Only the first frame is compared. The carried requests are answered after it, and how
        // many of those frames have arrived by now is left open.
        QCOMPARE(receive(*client, 1).value(0), answer);
    }

    // A valid login is answered with the scripted result, and only a success carries the fields
    // after the token; "results" go first, one a login.
    void scriptedLoginResults_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<quint64>("expected");

        QTest::newRow("client version not supported") << QStringLiteral("0x400000030000002F") << 0x400000030000002FULL;
        QTest::newRow("certificate not found") << QStringLiteral("0x4000000500000015") << kTestPeerCertificateNotFound;
        QTest::newRow("no such user") << QStringLiteral("0x400000050000001B") << kTestPeerNoSuchUser;
        QTest::newRow("bad password") << QStringLiteral("0x4000000500000020") << kTestPeerBadPassword;
        QTest::newRow("device deleted") << QStringLiteral("0x4000000500000042") << 0x4000000500000042ULL;
    }

    void scriptedLoginResults()
    {
        QFETCH(QString, result);
        QFETCH(quint64, expected);

        QJsonObject options = loginOptions();
        options.insert(QStringLiteral("result"), result);
        // The signature is valid here, so the refusal comes from the scripted result alone. One
        // frame is expected in return, without the four carried answers.
        auto client = signIn(false, options);
        QCOMPARE(receive(*client, 1), QList<QByteArray> {loginResult(expected)});
        QCOMPARE(peer_.takeLogin().value(QStringLiteral("result")).toString(), QString::number(expected));

        // A result for the next login only, then the standing one again.
        QVERIFY(peer_.enableLogin({{QStringLiteral("results"), QJsonArray {0}}}));
        // An empty options object leaves the settings as they are, so this login takes the queued
        // result 0. The queue is then used up, and the sign-in after it gets the standing result
        // again without anything being set in between.
        client = signIn(false, {});
        QCOMPARE(receive(*client, 1).value(0), loginResult(0));
        client = signIn(false, {});
        QCOMPARE(receive(*client, 1).value(0), loginResult(expected));
    }

    void passwordLoginChecked_data()
    {
        QTest::addColumn<QByteArray>("loginHash");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<quint64>("expected");

        const QByteArray hash = QCryptographicHash::hash("user", QCryptographicHash::Sha256);
        QTest::newRow("registered") << hash << QByteArray("secret") << quint64(0);
        // Differs from the registered password in the case of one letter, which shows that
        // passwords are compared as exact bytes. The row after it uses an unregistered hash and
        // gets another result, so the two refusals are distinct to the client.
        QTest::newRow("other password") << hash << QByteArray("secreT") << kTestPeerBadPassword;
        QTest::newRow("unknown login") << QCryptographicHash::hash("other", QCryptographicHash::Sha256)
                                       << QByteArray("secret") << kTestPeerNoSuchUser;
    }

    void passwordLoginChecked()
    {
        QFETCH(QByteArray, loginHash);
        QFETCH(QByteArray, password);
        QFETCH(quint64, expected);

        QVERIFY(peer_.registerPasswordAccount(QCryptographicHash::hash("user", QCryptographicHash::Sha256), "secret"));
        QVERIFY(peer_.enableLogin(loginOptions()));
        QByteArray nonce;
        auto client = connectForNonce(nonce);
        client->socket().write(passwordLogin(loginHash, password));
        // A password login carries no further requests, so a success brings a single frame.
        // Compare certificateLoginVerified(), where five frames are expected.
        QCOMPARE(receive(*client, 1), QList<QByteArray> {loginResult(expected)});
        const QJsonObject login = peer_.takeLogin(client->connection);
        QCOMPARE(login.value(QStringLiteral("variant")).toString(), QStringLiteral("password"));
        QCOMPARE(hexOf(login, "password"), password);
        QCOMPARE(login.value(QStringLiteral("flags")).toInt(), 9);
    }

    // The message, modified-chats and certificate requests get the small answers the script set,
    // byte for byte as the client reads them.
    void commandsAnswered_data()
    {
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QList<QByteArray>>("answers");

        // One set of values serves all rows, and each request reads only its own. 255 is the
        // largest value of the one-byte result in the certificate answers and would be lost if it
        // were written as a signed number.
        const QJsonObject settings {
            {QStringLiteral("unread_count"), 12},
            {QStringLiteral("token"), QStringLiteral("746f6b")},
            {QStringLiteral("find_result"), 255},
            {QStringLiteral("certs"), QJsonArray {QStringLiteral("6331"), QStringLiteral("6332")}},
            {QStringLiteral("content_cert"), QStringLiteral("636f6e74")}};
        const auto plain
            = [](quint16 code, quint64 result = 0) { return frame(code | 0x8000, streamed(kOpaque, result)); };
        const QList<QByteArray> certs {"c1", "c2"};

        QTest::newRow("read pointer") << settings << frame(0x0856, streamed(kOpaque, quint64(77), qint64(1000)))
                                      << QList<QByteArray> {plain(0x0856)};
        QTest::newRow("unread count") << settings << frame(0x0857, streamed(kOpaque, quint64(77)))
                                      << QList<QByteArray> {frame(0x8857, streamed(kOpaque, quint64(0), qint64(12)))};
        QJsonObject failing = settings;
        failing.insert(QStringLiteral("results"),
                       QJsonObject {{QStringLiteral("0x0C09"), QStringLiteral("0x4000000500000007")}});
        QTest::newRow("deletion, scripted result") << failing << frame(0x0C09, streamed(kOpaque, false, quint32(0)))
                                                   << QList<QByteArray> {plain(0x0C09, 0x4000000500000007ULL)};
        QTest::newRow("empty preview") << settings
                                       << frame(0x0B52, streamed(kOpaque, QByteArray("http://x"), qint32(10)))
                                       << QList<QByteArray> {plain(0x0B52)};
        QTest::newRow("token renewal") << settings << frame(0x0B55, streamed(kOpaque))
                                       << QList<QByteArray> {
                                              frame(0x8B55, streamed(kOpaque, quint64(0), QByteArray("tok")))};
        // The answer is framed as a chunk with part -1 and a body of result and list. With nothing
        // scripted for the list it holds the single byte 1e, the same value a message without
        // files has.
        QTest::newRow("modified chats, no list")
            << settings << frame(0x0863, streamed(kOpaque, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC), qint32(1)))
            << QList<QByteArray> {chunkFrame(0x8863, kOpaque, -1, streamed(quint64(0), QByteArray::fromHex("1e")))};
        QTest::newRow("encryption certificates")
            << settings << frame(0x0B50, streamed(kOpaque, QByteArray(32, 'r'), quint64(0)))
            << QList<QByteArray> {frame(0x8B50, streamed(kOpaque, quint64(0), quint8(255), certs))};
        QJsonObject inThree = settings;
        inThree.insert(QStringLiteral("group_chunks"), 3);
        // The body of the parted answer is 25 bytes: chat id 8, result byte 1, list count 4 and
        // two certificates of 6 each, as both have 4 bytes of length and 2 of data. It holds no
        // 64-bit result, unlike the plain certificate answer in the row above.
        const QByteArray group = streamed(qint64(-42), quint8(255), certs);
        // Rounds up so that three parts are always enough: (25 + 2) / 3 is 9, and the parts hold
        // 9, 9 and 7 bytes. Plain division would give 8 and leave one byte without a part.
        const int third = (group.size() + 2) / 3;
        QTest::newRow("group certificates in three parts")
            << inThree << frame(0x0B51, streamed(kOpaque, qint64(-42), quint64(0)))
            << QList<QByteArray> {chunkFrame(0x8B51, kOpaque, 0, group.left(third)),
                                  chunkFrame(0x8B51, kOpaque, 1, group.mid(third, third)),
                                  chunkFrame(0x8B51, kOpaque, 127, group.mid(2 * third))};
        QTest::newRow("content certificate")
            << settings << frame(0x0B5A, streamed(kOpaque))
            << QList<QByteArray> {frame(0x8B5A, streamed(kOpaque, quint64(0), QByteArray("cont")))};
    }

    void commandsAnswered()
    {
        QFETCH(QJsonObject, settings);
        QFETCH(QByteArray, request);
        QFETCH(QList<QByteArray>, answers);

        QVERIFY(!peer_.command(op("answers", settings)).isEmpty());
        // Login is switched on only to get the nonce frame, which connectForNonce() takes out of
        // the way of the answers. The client never signs in, so these scripted answers do not
        // depend on an account.
        QVERIFY(peer_.enableLogin());
        QByteArray nonce;
        auto client = connectForNonce(nonce);
        client->socket().write(request);
        QCOMPARE(receive(*client, answers.size()), answers);
        QCOMPARE(peer_.takeEvent(QStringLiteral("answered"), kWaitMs).value(QStringLiteral("opaque")).toString(),
                 QStringLiteral("8000000000000001"));
    }

    // Notifications pushed to the account's connections arrive as the client reads them;
    // keep-alives are reported.
    void notificationsPushed_data()
    {
        QTest::addColumn<QJsonArray>("notifications");
        QTest::addColumn<QList<QByteArray>>("expected");

        const QByteArray files = QByteArray::fromHex("1e");
        const QByteArray message = testPeerMessagePayload(77, 1000, files);
        QTest::newRow("message") << QJsonArray {QJsonObject {{QStringLiteral("message"), messageSpec(77, 1000)}}}
                                 << QList<QByteArray> {frame(kMessageNotification, message)};
        // Same message with an explicit file list, which has to appear in place of the default
        // byte and with the length that belongs to it.
        QJsonObject withFiles = messageSpec(77, 1001);
        withFiles.insert(QStringLiteral("files"), QStringLiteral("1c7b0000"));
        QTest::newRow("message with a file list")
            << QJsonArray {QJsonObject {{QStringLiteral("message"), withFiles}}}
            << QList<QByteArray> {
                   frame(kMessageNotification, testPeerMessagePayload(77, 1001, QByteArray::fromHex("1c7b0000")))};
        // Rounded up like the group certificates above, so three parts hold the whole message. The
        // row places another complete message between the first and the second chunk; a client
        // must keep the chunks apart from it by code and opaque.
        const int third = (message.size() + 2) / 3;
        QTest::newRow("chunked, a message between")
            << QJsonArray {QJsonObject {{QStringLiteral("message"), messageSpec(77, 1000)},
                                        {QStringLiteral("chunks"), 3},
                                        {QStringLiteral("opaque"), 9},
                                        {QStringLiteral("between"), messageSpec(78, 2)}}}
            << QList<QByteArray> {chunkFrame(kMessageNotificationChunked, 9, 0, message.left(third)),
                                  frame(kMessageNotification, testPeerMessagePayload(78, 2, files)),
                                  chunkFrame(kMessageNotificationChunked, 9, 1, message.mid(third, third)),
                                  chunkFrame(kMessageNotificationChunked, 9, 127, message.mid(2 * third))};
        // A single chunk is numbered -1, not 127, and the opaque falls back to 1 when the row
        // gives none.
        QTest::newRow("chunked, one chunk")
            << QJsonArray {QJsonObject {{QStringLiteral("message"), messageSpec(77, 1000)},
                                        {QStringLiteral("chunks"), 1}}}
            << QList<QByteArray> {chunkFrame(kMessageNotificationChunked, 1, -1, message)};
        QTest::newRow("read pointer")
            << QJsonArray {QJsonObject {{QStringLiteral("read_pointer"),
                                         QJsonObject {{QStringLiteral("chat_id"), 77},
                                                      {QStringLiteral("user_hash"), QStringLiteral("75")},
                                                      {QStringLiteral("last_read_message_id"), 999}}}}}
            << QList<QByteArray> {frame(kReadPointerNotification, streamed(qint64(77), QByteArray("u"), qint64(999)))};
        QTest::newRow("preempted") << QJsonArray {QJsonObject {
            {QStringLiteral("preempted"), QJsonObject {{QStringLiteral("device_name"), QStringLiteral("6f74686572")}}}}}
                                   << QList<QByteArray> {frame(kPreempted, streamed(QByteArray("other")))};
        // The settings are handed over as b, a, while the expected bytes come from a QMap sorted
        // by key. The peer therefore has to sort the pairs before writing, as Qt does. The hash
        // has its top bit set and goes as a hex string.
        QTest::newRow("contour info")
            << QJsonArray {QJsonObject {{QStringLiteral("contour_info"),
                                         QJsonObject {{QStringLiteral("contour"), 1},
                                                      {QStringLiteral("settings"), json(R"([["b","2"],["a","1"]])")},
                                                      {QStringLiteral("hash"), QStringLiteral("0x8000000000000002")}}}}}
            << QList<QByteArray> {frame(kContourInfo,
                                        streamed(qint8(1),
                                                 QMap<QString, QString> {{QStringLiteral("a"), QStringLiteral("1")},
                                                                         {QStringLiteral("b"), QStringLiteral("2")}},
                                                 quint64(0x8000000000000002ULL)))};
    }

    void notificationsPushed()
    {
        QFETCH(QJsonArray, notifications);
        QFETCH(QList<QByteArray>, expected);

        auto client = signIn(false, loginOptions());
        // Clears the login result and the four carried answers first. If they stayed in the
        // buffer, the next receive() would return them in place of the notifications.
        QCOMPARE(receive(*client, 5).size(), 5);
        QByteArray nonce;
        // A second connection that never signs in. The push by certificate id must list only the
        // signed-in one in "conns"; the later push by connection number has to reach this one all
        // the same.
        auto stranger = connectForNonce(nonce);

        const QJsonObject pushed = peer_.command(op(
            "notify",
            {{QStringLiteral("cert_id"), QString::number(kCertId)}, {QStringLiteral("notifications"), notifications}}));
        QCOMPARE(pushed.value(QStringLiteral("conns")).toArray(), QJsonArray {client->connection});
        QCOMPARE(receive(*client, expected.size()), expected);

        // By connection id to one that never signed in.
        QVERIFY(!peer_
                     .command(op("notify",
                                 {{QStringLiteral("conn"), stranger->connection},
                                  {QStringLiteral("notifications"), notifications}}))
                     .isEmpty());
        QCOMPARE(receive(*stranger, expected.size()), expected);

        client->socket().write(frame(kKeepAlive, {}));
        QCOMPARE(peer_.takeEvent(QStringLiteral("keepalive"), kWaitMs).value(QStringLiteral("conn")).toInt(),
                 client->connection);
    }
};

ZORBEL_TEST(TstTestPeerLogin)

namespace {

constexpr quint64 kRejected = 0x4000000200000014ULL;
constexpr quint64 kSessionExpired = 0x400000060000002BULL;
constexpr quint64 kWrongCode = 0x4000000600000025ULL;
constexpr quint64 kTestPeerNotFound = 0x400000020000001CULL;
constexpr quint64 kBlockRejected = 0x400000020000002DULL;
constexpr qint64 kClockMs = 1700000000000;
constexpr quint16 kActivity = 0x0828;
constexpr quint16 kGroupActivity = 0x0B08;

// Build version, test mark and client OS, which the sign-up requests carry first.
QByteArray clientPrefix()
{
    // Six bytes placed before the fields of the newer sign-up requests. The older codes leave them
    // out: 0x08B3 is 0x08C3 without this prefix, and both are answered under 0x88B3.
    return streamed(qint32(1), qint8(0), qint8(3));
}

// The login goes in plain text and stands before the opaque, whereas in the requests that only
// check a login the opaque comes first. The peer therefore cannot read the opaque until it has
// read the login.
QByteArray signUpByLogin(const QByteArray &login, const QByteArray &passwordHash, quint64 opaque = kOpaque)
{
    return frame(0x08C5, clientPrefix() + streamed(login, opaque, passwordHash));
}

QByteArray contactRecord(const QByteArray &hash, qint64 serverData, qint16 flags)
{
    // 46 bytes for a 32-byte hash: 4 of length, 32 of hash, 8 of server data and 2 of flags. Flags
    // of 0 mean a present contact and 1 a removed one, as the expected lists below use them.
    return streamed(hash, serverData, flags);
}

// The body in count near-equal chunks numbered 0, 1, ... and 127, as the peer cuts answers in parts.
QList<QByteArray> inParts(quint16 code, quint64 opaque, const QByteArray &body, int count)
{
    // Rounds up so that count parts cover the body; count must not be 0. A list of two contacts is
    // 104 bytes (result 8, number of records 4, twice 46), and three parts of it are 35, 35 and
    // 34.
    const int size = (body.size() + count - 1) / count;
    QList<QByteArray> chunks;
    // The last chunk is numbered 127, even if it is the only one; this differs from a whole body,
    // which the rows send with part -1. mid() stops at the end of the body, so the last chunk may
    // be shorter than the others or empty.
    for (int index = 0; index < count; ++index)
        chunks.append(chunkFrame(code, opaque, qint8(index == count - 1 ? 127 : index), body.mid(index * size, size)));
    return chunks;
}

QByteArray textOf(X509_NAME *name, int nid)
{
    // Searching from -1 starts before the first entry, so the first match is used. A name without
    // such an entry gives an empty array, which fails the comparison in the caller. The ASN.1 data
    // need not end in a zero byte, so its length is passed along.
    const int index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0)
        return {};
    const ASN1_STRING *data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
    return QByteArray(reinterpret_cast<const char *>(ASN1_STRING_get0_data(data)), ASN1_STRING_length(data));
}

// A signing request as the client makes one: CN "1", the device id as serialNumber, the device
// name as description, basic constraints and key usage, SHA-256.
QByteArray certificateRequestPem(EVP_PKEY *key, const char *serialNumber)
{
    // Built in a fixed order: name and public key first, then the extensions, then the signature
    // over all of it. Anything set after signing would make the request invalid. The device name
    // and number chosen here are what certificatesIssued() expects to find again in the issued
    // certificate.
    std::unique_ptr<X509_REQ, decltype(&X509_REQ_free)> request(X509_REQ_new(), X509_REQ_free);
    X509_REQ_set_version(request.get(), 0);
    X509_NAME *name = X509_REQ_get_subject_name(request.get());
    const auto add = [name](const char *field, const char *value) {
        X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(value), -1, -1,
                                   0);
    };
    add("CN", "1");
    add("serialNumber", serialNumber);
    add("description", "desk");
    X509_REQ_set_pubkey(request.get(), key);
    // X509_REQ_add_extensions encodes the stack into the request and does not take it over, so the
    // stack and its elements are freed here right after the call.
    STACK_OF(X509_EXTENSION) *extensions = sk_X509_EXTENSION_new_null();
    sk_X509_EXTENSION_push(extensions, X509V3_EXT_conf_nid(nullptr, nullptr, NID_basic_constraints, "CA:FALSE"));
    sk_X509_EXTENSION_push(extensions, X509V3_EXT_conf_nid(nullptr, nullptr, NID_key_usage, "digitalSignature"));
    X509_REQ_add_extensions(request.get(), extensions);
    sk_X509_EXTENSION_pop_free(extensions, X509_EXTENSION_free);
    if (X509_REQ_sign(request.get(), key, EVP_sha256()) <= 0)
        return {};
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_X509_REQ(bio.get(), request.get());
    return memoryText(bio.get());
}

using SharedCertificate = std::shared_ptr<X509>;

// BIO_new_mem_buf reads the caller's bytes in place without copying; that is fine because the
// parsing is done before the function returns. Text that is not a certificate gives an empty
// pointer, which callers test before using it.
SharedCertificate readCertificate(const QByteArray &pem)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), pem.size()), BIO_free);
    return SharedCertificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
}

// What `openssl verify -CAfile root.pem` checks: the chain from the certificate to the build's test root.
bool verifiesAgainstTestRoot(X509 *certificate)
{
    QFile rootFile(QStringLiteral(ZORBEL_TEST_ROOT_CA_FILE));
    if (!rootFile.open(QIODevice::ReadOnly))
        return false;
    const SharedCertificate root = readCertificate(rootFile.readAll());
    // The store holds the test root and nothing else, and no intermediate certificates are passed,
    // so the certificate has to be issued by that root directly. The store takes its own reference
    // to the root. The context is declared after the store and is therefore freed before it, as it
    // refers to it.
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(), X509_STORE_CTX_free);
    if (!root || X509_STORE_add_cert(store.get(), root.get()) != 1
        || X509_STORE_CTX_init(context.get(), store.get(), certificate, nullptr) != 1)
        return false;
    // X509_verify_cert returns 1 for success, 0 for a failed check and a negative number for an
    // error, so only an exact 1 counts. The reason is logged before the context that holds it goes
    // away.
    const bool verified = X509_verify_cert(context.get()) == 1;
    if (!verified)
        qWarning() << "verify:" << X509_verify_cert_error_string(X509_STORE_CTX_get_error(context.get()));
    return verified;
}

// Does for any peer what connectForNonce() does for the login tests: it waits for the first frame,
// takes the connection number and reads the nonce. On a timeout the client comes back without a
// nonce, so a login signed afterwards is refused and the test fails there.
std::unique_ptr<PeerFrameClient> connectWithNonce(TestPeer &peer, QByteArray &nonce)
{
    auto client = std::make_unique<PeerFrameClient>();
    client->connectTo(peer.port());
    QList<QByteArray> received;
    if (!QTest::qWaitFor([&] { return (received += client->takeFrames(), !received.isEmpty()); }, kWaitMs)) {
        qWarning() << "no nonce:" << client->socket().errorString();
        return client;
    }
    client->connection = peer.takeEvent(QStringLiteral("encrypted"), kWaitMs).value(QStringLiteral("conn")).toInt();
    QDataStream stream(received.first().mid(4));
    stream >> nonce;
    return client;
}

// Returns at least count frames, or fewer after the wait with a warning. A count of 0 does not
// wait at all and just hands over what is already buffered, which the tests use where no frame is
// expected.
QList<QByteArray> receiveFrames(PeerFrameClient &client, int count)
{
    QList<QByteArray> received;
    if (!QTest::qWaitFor([&] { return (received += client.takeFrames(), received.size() >= count); }, kWaitMs))
        qWarning() << "only" << received.size() << "of" << count << "frames arrived";
    return received;
}

} // namespace

// The stateful mode: accounts made by signing up, certificates the test root issues for the signed-in
// user, the user's contacts, block list and vCards, and activity status routed between connections.
class TstTestPeerStateful : public QObject
{
    Q_OBJECT

private:
    QJsonObject send(const QJsonObject &command) { return commandOrWarn(peer_, command); }

    // Signs a client in by a certificate the script registers for that login.
    std::unique_ptr<PeerFrameClient> signInAs(const QByteArray &login, quint64 certId)
    {
        // The account command ties the certificate to a login name, so the peer knows which user's
        // contacts and keys the connection works on. Different logins need different certificate
        // ids, since the id is all the login sends to name its certificate.
        const SharedKey key = makeKey(false);
        send(op("account",
                {{QStringLiteral("certificate_pem"), QString::fromLatin1(certificatePem(key.get(), certId))},
                 {QStringLiteral("login"), QString::fromLatin1(login)}}));
        QByteArray nonce;
        auto client = connectWithNonce(peer_, nonce);
        client->socket().write(certificateLogin(certId, sign(key.get(), nonce)));
        // The login result and the four answers it carries.
        if (receiveFrames(*client, 5).size() != 5)
            qWarning() << "no login answers for" << login;
        return client;
    }

    TestPeer peer_;

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY2(peer_.start(), qPrintable(peer_.errorText()));
    }

    void init()
    {
        QVERIFY(!send(op("reset")).isEmpty());
        peer_.discardEvents();
        // The nonce is needed by every test here, so login is enabled after the reset has cleared
        // the settings. Stateful mode is left to the tests, because each of them starts it with
        // settings of its own.
        QVERIFY(peer_.enableLogin(loginOptions()));
    }

    // The sign-up commands answered from the state on a connection that never signed in, byte for
    // byte as the client reads them.
    void signUpAnswered_data()
    {
        QTest::addColumn<QJsonArray>("commands");
        QTest::addColumn<QByteArray>("requests");
        QTest::addColumn<QList<QByteArray>>("answers");

        const QByteArray alice = sha256("alice");
        const QByteArray password = sha256("pw");
        // Newer form of the login check. Its answer comes under the first version's code 0x88B3,
        // with the result 2 for a free login and 1 for a taken one, so this answer code is not
        // simply the request code with its top bit set.
        const QByteArray checkV2 = frame(0x08C3, clientPrefix() + streamed(kOpaque, alice));
        const auto plain = [](quint16 code, quint64 result) { return frame(code, streamed(kOpaque, result)); };
        // A complete sign-up used as a first step in two rows. It has its own opaque so that its
        // answer can be told from that of the request under test.
        const QByteArray taken = signUpByLogin("alice", password, kOpaque + 1);
        const QByteArray takenAnswer = frame(0x88C5, streamed(kOpaque + 1, quint64(0)));

        QTest::newRow("login free") << QJsonArray() << checkV2 << QList<QByteArray> {plain(0x88B3, 2)};
        QTest::newRow("login taken after a sign-up, first version")
            << QJsonArray() << taken + frame(0x08B3, streamed(kOpaque, alice))
            << QList<QByteArray> {takenAnswer, plain(0x88B3, 1)};
        // The account is scripted as "Alice" and the check asks for the hash of "alice". The
        // answer is taken, so the peer lowers the login before hashing it.
        QTest::newRow("login taken by a scripted password login") << QJsonArray {op(
            "account",
            {{QStringLiteral("login"), QStringLiteral("Alice")}, {QStringLiteral("password"), QStringLiteral("00")}})}
                                                                  << checkV2 << QList<QByteArray> {plain(0x88B3, 1)};
        QTest::newRow("sign-up by login")
            << QJsonArray() << signUpByLogin("alice", password) << QList<QByteArray> {plain(0x88C5, 0)};
        // Both sign-ups travel in one write and are handled in order: the first creates the user,
        // the second finds the login taken and gets the result 1.
        QTest::newRow("sign-up by a taken login") << QJsonArray() << taken + signUpByLogin("alice", password)
                                                  << QList<QByteArray> {takenAnswer, plain(0x88C5, 1)};
        QTest::newRow("code without a session")
            << QJsonArray() << frame(0x08B9, streamed(kOpaque, QByteArray("123456")))
            << QList<QByteArray> {frame(0x88B9, streamed(kOpaque, kSessionExpired, QByteArray(""), QByteArray("")))};
        QTest::newRow("unknown session continued")
            << QJsonArray() << frame(0x08C4, clientPrefix() + streamed(kOpaque, QByteArray("nope")))
            << QList<QByteArray> {frame(0x88B8, streamed(kOpaque, kSessionExpired, qint32(0)))};
        QTest::newRow("captcha") << QJsonArray {op("stateful", {{QStringLiteral("captcha"), QStringLiteral("6361")}})}
                                 << frame(0x08B6, streamed(kOpaque))
                                 << QList<QByteArray> {frame(0x8818, streamed(kOpaque, QByteArray("ca")))};
        QTest::newRow("code repeated without a session")
            << QJsonArray() << frame(0x08B7, streamed(kOpaque)) << QList<QByteArray> {frame(0x8819, streamed(kOpaque))};
        QTest::newRow("certificate request before signing in")
            << QJsonArray() << frame(0x0820, streamed(kOpaque, QByteArray("e"), QByteArray("l")))
            << QList<QByteArray> {frame(0x8820, streamed(kOpaque, kRejected, quint64(0)))};
        QTest::newRow("certificates before signing in")
            << QJsonArray() << frame(0x0821, streamed(kOpaque, quint64(1)))
            << QList<QByteArray> {
                   frame(0x8821, streamed(kOpaque, kRejected, qint64(0), QList<QByteArray>(), QList<QByteArray>()))};
        QTest::newRow("two-factor state before signing in")
            << QJsonArray() << frame(0x0866, streamed(kOpaque))
            << QList<QByteArray> {frame(0x8866, streamed(kOpaque, kRejected, false))};
        QTest::newRow("password change before signing in")
            << QJsonArray() << frame(0x0B31, streamed(kOpaque, password, sha256("new")))
            << QList<QByteArray> {plain(0x8B31, kRejected)};
        // The forced result replaces the sign-up as a whole. The check behind it still reports 2,
        // so no user was created.
        QTest::newRow("a forced result") << QJsonArray {op(
            "stateful",
            {{QStringLiteral("results"),
              QJsonObject {{QStringLiteral("0x08C5"), QStringLiteral("0x4000000600000001")}}}})}
                                         << signUpByLogin("alice", password) + checkV2
                                         << QList<QByteArray> {plain(0x88C5, 0x4000000600000001ULL), plain(0x88B3, 2)};
        QTest::newRow("a rule wins") << QJsonArray {rule(0x08C3, reply(QJsonArray {answerFrame(0x88B3)}))} << checkV2
                                     << QList<QByteArray> {answerBytes(0x88B3, kOpaque)};
        // Twenty bytes are the header and 16 of payload: prefix 6, opaque 8 and the first two
        // bytes of the hash's length. Setting the low length byte to 16 makes it a complete frame;
        // the high byte is 0 already, as the whole payload is only 50 bytes. The request after it
        // shows that the connection goes on working.
        QByteArray cut = checkV2.left(20);
        cut[3] = char(16);
        QTest::newRow("a request cut short is not answered")
            << QJsonArray() << cut + frame(0x08B3, streamed(kOpaque, alice)) << QList<QByteArray> {plain(0x88B3, 2)};
    }

    void signUpAnswered()
    {
        QFETCH(QJsonArray, commands);
        QFETCH(QByteArray, requests);
        QFETCH(QList<QByteArray>, answers);

        // Stateful mode first, then the commands that build on it, then the connection. All three
        // have to be in place before the requests are written, since the requests are answered
        // from that state.
        QVERIFY(peer_.enableStatefulMode());
        for (const QJsonValue &command : commands)
            QVERIFY(!send(command.toObject()).isEmpty());
        QByteArray nonce;
        auto client = connectWithNonce(peer_, nonce);
        client->socket().write(requests);
        QCOMPARE(receiveFrames(*client, answers.size()), answers);
        QCOMPARE(client->leftOver(), QByteArray());
    }

    // A sign-up by e-mail address: the session and its code, a wrong code, a new code, the session
    // continued on another connection, the code accepted (with the vCard of a user who already had
    // the address), then a password login with the new password.
    void phoneOrEmailSignUpVerified_data()
    {
        QTest::addColumn<bool>("firstVersion");
        QTest::addColumn<QByteArray>("existingVCard");

        QTest::newRow("with the client prefix") << false << QByteArray("");
        QTest::newRow("first versions, no prefix") << true << QByteArray("");
        QTest::newRow("a user who had the address") << false << QByteArray("vc");
    }

    void phoneOrEmailSignUpVerified()
    {
        QFETCH(bool, firstVersion);
        QFETCH(QByteArray, existingVCard);

        // Two lifetimes with different values, 120 and 900, so that the answer checked below would
        // reveal the two being swapped.
        QVERIFY(peer_.enableStatefulMode({{QStringLiteral("ttl"), 120},
                                          {QStringLiteral("session_ttl"), 900},
                                          {QStringLiteral("captcha"), QStringLiteral("6361")}}));
        const QByteArray credential = "bob@example.org";
        const QByteArray password = sha256("tmp");
        if (!existingVCard.isEmpty())
            QVERIFY(!send(op("user",
                             {{QStringLiteral("login"), QString::fromLatin1(credential)},
                              {QStringLiteral("vcard"), QString::fromLatin1(existingVCard.toHex())}}))
                         .isEmpty());
        QByteArray nonce;
        auto first = connectWithNonce(peer_, nonce);
        const QByteArray newUserBody = streamed(credential, kOpaque, qint32(5), password);
        // Both versions carry the same fields, and the newer one only puts the client prefix in
        // front. They share one expected answer, which is what the firstVersion rows are for.
        first->socket().write(firstVersion ? frame(0x08B4, newUserBody) : frame(0x08C2, clientPrefix() + newUserBody));
        const QList<QByteArray> newUser = receiveFrames(*first, 1);
        // Asked for after the answer has arrived, so the session is sure to exist. The session id
        // is made up by the peer, so the expected answer cannot be written down before the id has
        // been read here.
        const QJsonArray codes = send(op("codes")).value(QStringLiteral("codes")).toArray();
        QCOMPARE(codes.size(), 1);
        const QJsonObject session = codes.at(0).toObject();
        const QByteArray sessionId = hexOf(session, "session_id");
        QCOMPARE(sessionId.size(), 16);
        QCOMPARE(hexOf(session, "login_hash"), sha256(credential));
        QCOMPARE(session.value(QStringLiteral("login_type")).toInt(), 5);
        QCOMPARE(newUser,
                 (QList<QByteArray> {frame(0x8806,
                                           streamed(QByteArray(""), kOpaque, quint64(0), QByteArray("ca"), qint32(120),
                                                    sessionId, qint32(900)))}));
        const QString firstCode = peer_.verificationCode(QString::fromLatin1(credential));
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9]{6}$")).match(firstCode).hasMatch());

        // The text "wrong" can never equal a code, as codes are six digits. The request for a new
        // code follows in the same write and must still be accepted, so a wrong attempt does not
        // end the session.
        first->socket().write(frame(0x08B9, streamed(kOpaque + 1, QByteArray("wrong")))
                              + frame(0x08B7, streamed(kOpaque + 2)));
        QCOMPARE(receiveFrames(*first, 2),
                 (QList<QByteArray> {frame(0x88B9, streamed(kOpaque + 1, kWrongCode, QByteArray("ca"), QByteArray(""))),
                                     frame(0x8819, streamed(kOpaque + 2))}));
        // Read again because the request just made replaces the code; the value read before may no
        // longer be the one the session accepts.
        const QString code = peer_.verificationCode(QString::fromLatin1(credential));
        QVERIFY(!code.isEmpty());
        // Closes the first connection before the second is opened. The session has to live in the
        // peer's state and not in the connection, or continuing it below would fail.
        first.reset();

        auto second = connectWithNonce(peer_, nonce);
        const QByteArray continued = streamed(kOpaque + 3, sessionId);
        // The code request names no session, so the one continued just before it on this
        // connection is used. That is why the order within the write matters; without it the code
        // would be answered as belonging to an expired session.
        second->socket().write((firstVersion ? frame(0x08B8, continued) : frame(0x08C4, clientPrefix() + continued))
                               + frame(0x08B9, streamed(kOpaque + 4, code.toLatin1())));
        QCOMPARE(receiveFrames(*second, 2),
                 (QList<QByteArray> {frame(0x88B8, streamed(kOpaque + 3, quint64(0), qint32(0))),
                                     frame(0x88B9, streamed(kOpaque + 4, quint64(0), QByteArray(""), existingVCard))}));
        // Once accepted, the code is gone. The login that follows therefore proves that the user
        // was created with the password from the first request.
        QVERIFY(peer_.verificationCode(QString::fromLatin1(credential)).isEmpty());

        auto third = connectWithNonce(peer_, nonce);
        third->socket().write(passwordLogin(sha256(credential), password));
        QCOMPARE(receiveFrames(*third, 1), QList<QByteArray> {loginResult(0)});
        QCOMPARE(hexOf(peer_.takeLogin(third->connection), "user_hash"), sha256(credential));
    }

    // A user made by signing up signs in by password and has both requests signed by the test root,
    // the common name set to its user hash and the serialNumber kept; the login certificate then
    // signs it in.
    void certificatesIssued()
    {
        QVERIFY(peer_.enableStatefulMode());
        const QByteArray password = sha256("pw");
        QByteArray nonce;
        auto signUp = connectWithNonce(peer_, nonce);
        // Signs up as "Alice" and logs in below with the hash of "alice". The user is stored under
        // the lowered login, and the same hash shows up later as the common name.
        signUp->socket().write(signUpByLogin("Alice", password));
        QCOMPARE(receiveFrames(*signUp, 1), QList<QByteArray> {frame(0x88C5, streamed(kOpaque, quint64(0)))});

        auto client = connectWithNonce(peer_, nonce);
        client->socket().write(passwordLogin(sha256("alice"), password));
        QCOMPARE(receiveFrames(*client, 1), QList<QByteArray> {loginResult(0)});

        // Different key types for the two purposes, so that mixing them up when the certificates
        // are issued would be noticed by the key comparison. The encryption request comes first on
        // the wire, as does its certificate in the answer.
        const SharedKey loginKey = makeKey(false);
        const SharedKey encryptionKey = makeKey(true);
        client->socket().write(frame(0x0820,
                                     streamed(kOpaque, certificateRequestPem(encryptionKey.get(), "1a2b"),
                                              certificateRequestPem(loginKey.get(), "1a2b")))
                               + frame(0x0820, streamed(kOpaque + 1, QByteArray("junk"), QByteArray("junk"))));
        const QList<QByteArray> requested = receiveFrames(*client, 2);
        QCOMPARE(requested.size(), 2);
        quint64 requestId = 0;
        // Offset 20 is the header of 4, the opaque of 8 and the result of 8. The id is chosen by
        // the peer, so it is read out first and then used to rebuild the whole frame for the
        // comparison, which also proves that nothing follows it.
        QDataStream(requested.at(0).mid(20)) >> requestId;
        QCOMPARE(requested.at(0), frame(0x8820, streamed(kOpaque, quint64(0), requestId)));
        QVERIFY(requestId != 0);
        QCOMPARE(requested.at(1), frame(0x8820, streamed(kOpaque + 1, kRejected, quint64(0))));

        // The first request asks for an id that was not handed out and is refused with empty
        // lists. The second uses the real id on the same connection, so the refusal did not spoil
        // the pending request.
        client->socket().write(frame(0x0821, streamed(kOpaque + 2, requestId + 1))
                               + frame(0x0821, streamed(kOpaque + 3, requestId)));
        const QList<QByteArray> made = receiveFrames(*client, 2);
        QCOMPARE(made.value(0),
                 frame(0x8821, streamed(kOpaque + 2, kRejected, qint64(0), QList<QByteArray>(), QList<QByteArray>())));
        QDataStream answer(made.value(1).mid(4));
        // The starting values differ from those expected for a good answer, so a read that stopped
        // early could not pass as a result of 0.
        quint64 opaque = 0, result = 1;
        qint64 unused = -1;
        QList<QByteArray> encryptionCerts, loginCerts;
        answer >> opaque >> result >> unused >> encryptionCerts >> loginCerts;
        QCOMPARE(answer.status(), QDataStream::Ok);
        // Together with the status check this shows that the answer has exactly these fields:
        // nothing was cut off and nothing is left over.
        QVERIFY(answer.atEnd());
        QCOMPARE(opaque, kOpaque + 3);
        QCOMPARE(result, quint64(0));
        QCOMPARE(unused, qint64(0));
        QCOMPARE(encryptionCerts.size(), 1);
        QCOMPARE(loginCerts.size(), 1);

        // Pairs each certificate with the key whose request it came from. The loop then checks
        // both in the same way, and comparing the public keys catches certificates returned in the
        // wrong list.
        const QList<QPair<QByteArray, EVP_PKEY *>> issued {{encryptionCerts.first(), encryptionKey.get()},
                                                           {loginCerts.first(), loginKey.get()}};
        for (const auto &[pem, key] : issued) {
            const SharedCertificate certificate = readCertificate(pem);
            QVERIFY(certificate);
            QVERIFY(verifiesAgainstTestRoot(certificate.get()));
            X509_NAME *subject = X509_get_subject_name(certificate.get());
            // The request asked for the common name "1", so this value was set by the issuer: the
            // user hash as 64 hex digits. Serial number and description are taken over from the
            // request unchanged.
            QCOMPARE(textOf(subject, NID_commonName), sha256("alice").toHex());
            QCOMPARE(textOf(subject, NID_serialNumber), QByteArray("1a2b"));
            QCOMPARE(textOf(subject, NID_description), QByteArray("desk"));
            QCOMPARE(EVP_PKEY_eq(X509_get0_pubkey(certificate.get()), key), 1);
            // Far from the client's renewal threshold of ten days.
            int days = 0, seconds = 0;
            QVERIFY(ASN1_TIME_diff(&days, &seconds, nullptr, X509_get0_notAfter(certificate.get())));
            QVERIFY(days > 300);
        }

        const SharedCertificate loginCertificate = readCertificate(loginCerts.first());
        const ASN1_INTEGER *serial = X509_get0_serialNumber(loginCertificate.get());
        const QByteArray serialBytes(reinterpret_cast<const char *>(ASN1_STRING_get0_data(serial)),
                                     ASN1_STRING_length(serial));
        quint64 certId = 0;
        // Takes the last 8 bytes of the serial as a big-endian number, which is the id a login has
        // to send. A serial with the bytes 01 02 gives 0x0102, that is 258. A longer serial keeps
        // its low 64 bits, a shorter one is handled as it is.
        for (const char byte : serialBytes.right(8))
            certId = (certId << 8) | quint8(byte);
        auto online = connectWithNonce(peer_, nonce);
        online->socket().write(certificateLogin(certId, sign(loginKey.get(), nonce)));
        // The peer knows the certificate because it issued it; no account command is sent for it.
        // This closes the circle from sign-up through password login to certificate login.
        QCOMPARE(receiveFrames(*online, 5), QList<QByteArray> {loginResult(0)} + embeddedAnswers());
        const QJsonObject login = peer_.takeLogin(online->connection);
        QCOMPARE(login.value(QStringLiteral("cert_id")).toString(), QString::number(certId));
        QCOMPARE(hexOf(login, "user_hash"), sha256("alice"));
    }

    // The two-factor key and the password of the user signed in by certificate.
    void signedInCommandsAnswered_data()
    {
        QTest::addColumn<QByteArray>("requests");
        QTest::addColumn<QList<QByteArray>>("answers");

        // The peer takes a key only with a code of it, and clears it only with a code of the kept one,
        // at the moment its clock is set to.
        const QByteArray secret("JBFHX9CSUMMI2IFV");
        // Computes the code from the same clock value the peer is given in the test, so both sides
        // agree no matter how long the test takes. With the usual step of 30 seconds the clock is
        // 5 seconds into a step. The number is padded to six digits, since 1234 has to be sent as
        // 001234.
        const QByteArray code
            = QByteArray::number(otputils::getValidationCodeForKeyAndTimeslot(secret, 0, kSignedInTotpClock))
                  .rightJustified(6, '0');
        // Three fields decide what happens: the new key, a code made with the new key, and a code
        // of the key in force. Setting fills the first two; clearing sends them empty and fills
        // the third.
        const QByteArray setKey = frame(0x0864, streamed(kOpaque, secret, code, QByteArray()));
        const auto enabled = [](quint64 opaque, bool on) { return frame(0x8866, streamed(opaque, quint64(0), on)); };
        const QByteArray keySet = frame(0x8864, streamed(kOpaque, quint64(0)));
        QTest::newRow("no two-factor key")
            << frame(0x0866, streamed(kOpaque + 1)) << QList<QByteArray> {enabled(kOpaque + 1, false)};
        QTest::newRow("two-factor key set")
            << setKey + frame(0x0866, streamed(kOpaque + 1)) << QList<QByteArray> {keySet, enabled(kOpaque + 1, true)};
        QTest::newRow("two-factor key cleared")
            << setKey + frame(0x0864, streamed(kOpaque, QByteArray(""), QByteArray(""), code))
                + frame(0x0866, streamed(kOpaque + 1))
            << QList<QByteArray> {keySet, keySet, enabled(kOpaque + 1, false)};
        // The second change offers the old password again and is refused, which shows that the
        // first one took effect in the state and was not merely answered with success.
        QTest::newRow("password changed once")
            << frame(0x0B31, streamed(kOpaque, sha256("old"), sha256("new")))
                + frame(0x0B31, streamed(kOpaque + 1, sha256("old"), sha256("newer")))
            << QList<QByteArray> {frame(0x8B31, streamed(kOpaque, quint64(0))),
                                  frame(0x8B31, streamed(kOpaque + 1, 0x4000000200000020ULL))};
    }

    void signedInCommandsAnswered()
    {
        QFETCH(QByteArray, requests);
        QFETCH(QList<QByteArray>, answers);

        // The clock is set before signing in. The password account and the certificate registered
        // by signInAs() belong to the same user, since "alice" is known here by its hash and there
        // by its name, so the password change acts on the account made here.
        QVERIFY(peer_.enableStatefulMode({{QStringLiteral("totp_clock"), kSignedInTotpClock}}));
        QVERIFY(peer_.registerPasswordAccount(sha256("alice"), sha256("old")));
        auto client = signInAs("alice", kCertId);
        client->socket().write(requests);
        QCOMPARE(receiveFrames(*client, answers.size()), answers);
        QCOMPARE(client->leftOver(), QByteArray());
    }

    // The contact family answered from the signed-in user's state, byte for byte as the client
    // reads it; the clock is fixed so the entries' server data is known.
    void contactCommandsAnswered_data()
    {
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QByteArray>("requests");
        QTest::addColumn<QList<QByteArray>>("answers");

        const QByteArray alice = sha256("alice"), bob = sha256("bob"), carol = sha256("carol");
        const auto plain
            = [](quint16 code, quint64 opaque, quint64 result) { return frame(code, streamed(opaque, result)); };
        const auto add = [](quint64 opaque, const QByteArray &hash) { return frame(0x0C01, streamed(opaque, hash)); };
        // The second argument is a point in the server data: 0 asks for the full list, any later
        // value for what changed after it.
        const auto list = [](quint64 opaque, quint64 since) { return frame(0x0C03, streamed(opaque, since)); };
        const auto listBody = [](const QList<QByteArray> &records) {
            return streamed(quint64(0), quint32(records.size())) + records.join();
        };
        // Tells the peer to cut the answer to one request code into a number of parts; without it
        // the same answer goes out as one piece.
        const auto parts = [](const char *code, int count) {
            return QJsonObject {{QStringLiteral("parts"), QJsonObject {{QLatin1String(code), count}}}};
        };

        QTest::newRow("added contact listed")
            << QJsonObject() << add(kOpaque, bob) + list(kOpaque + 1, 0)
            << QList<QByteArray> {plain(0x8C01, kOpaque, 0),
                                  chunkFrame(0x8C03, kOpaque + 1, -1, listBody({contactRecord(bob, kClockMs, 0)}))};
        // Two adds get consecutive server data, kClockMs and kClockMs + 1, even though the clock
        // stands still, so entries keep a strict order. The list body of 104 bytes is split into
        // 35, 35 and 34.
        QTest::newRow("contact list in three parts")
            << parts("0x0C03", 3) << add(kOpaque, bob) + add(kOpaque, carol) + list(kOpaque + 1, 0)
            << QList<QByteArray> {plain(0x8C01, kOpaque, 0), plain(0x8C01, kOpaque, 0)}
                + inParts(0x8C03, kOpaque + 1,
                          listBody({contactRecord(bob, kClockMs, 0), contactRecord(carol, kClockMs + 1, 0)}), 3);
        // Adding bob, adding carol and removing carol take kClockMs, + 1 and + 2. The full list
        // shows bob alone. The list since kClockMs leaves bob out, as his value is not greater,
        // and shows carol with + 2 and the flag 1. A removal is thus kept as an entry and not
        // simply erased, or a client could not learn of it.
        QTest::newRow("removed contact left out, then read as a change")
            << QJsonObject()
            << add(kOpaque, bob) + add(kOpaque, carol) + frame(0x0C02, streamed(kOpaque, carol)) + list(kOpaque + 1, 0)
                + list(kOpaque + 2, kClockMs)
            << QList<QByteArray> {
                   plain(0x8C01, kOpaque, 0), plain(0x8C01, kOpaque, 0), plain(0x8C02, kOpaque, 0),
                   chunkFrame(0x8C03, kOpaque + 1, -1, listBody({contactRecord(bob, kClockMs, 0)})),
                   chunkFrame(0x8C03, kOpaque + 2, -1, listBody({contactRecord(carol, kClockMs + 2, 1)}))};
        // Five steps in one write: block bob, try to block alice, list, unblock bob, list. Alice
        // is the signed-in user, so her own entry is refused and the first list holds bob alone.
        // The last list has to be empty.
        QTest::newRow("block list") << QJsonObject()
                                    << frame(0x0B13, streamed(kOpaque, bob))
                + frame(0x0B13, streamed(kOpaque + 1, alice)) + frame(0x0B12, streamed(kOpaque + 2))
                + frame(0x0B14, streamed(kOpaque + 3, bob)) + frame(0x0B12, streamed(kOpaque + 4))
                                    << QList<QByteArray> {
                                           plain(0x8B13, kOpaque, 0), plain(0x8B13, kOpaque + 1, kBlockRejected),
                                           frame(0x8B12, streamed(kOpaque + 2, quint64(0), QList<QByteArray> {bob})),
                                           plain(0x8B14, kOpaque + 3, 0),
                                           frame(0x8B12, streamed(kOpaque + 4, quint64(0), QList<QByteArray>()))};
        // The receivers follow the count as bare 32-byte hashes without lengths, which is why they
        // are appended behind the streamed part instead of being streamed as a list.
        const QByteArray publish
            = chunkFrame(0x0B48, kOpaque, -1, streamed(QByteArray("vc"), QByteArray("av"), qint32(2)) + bob + carol);
        const QByteArray readOwn = frame(0x0B47, streamed(kOpaque + 1, alice));
        QTest::newRow("published vCard read whole, avatar in parts")
            << QJsonObject() << publish + readOwn + frame(0x0B49, streamed(kOpaque + 2, alice))
            << QList<QByteArray> {plain(0x8B48, kOpaque, 0),
                                  frame(0x8B47, streamed(kOpaque + 1, quint64(0), QByteArray("vc"))),
                                  chunkFrame(0x8B49, kOpaque + 2, -1, streamed(quint64(0), QByteArray("av")))};
        // Cut in parts, the vCard comes under another code, 0x8B45 instead of 0x8B47. Its 14 bytes
        // (result 8, length 4, "vc" 2) make two parts of 7.
        QTest::newRow("published vCard read in two parts") << parts("0x0B47", 2) << publish + readOwn
                                                           << QList<QByteArray> {plain(0x8B48, kOpaque, 0)}
                + inParts(0x8B45, kOpaque + 1, streamed(quint64(0), QByteArray("vc")), 2);
        // Unknown data is answered with a result and an empty byte array, so the layout stays the
        // same as for a hit. The avatar answer remains a chunk with part -1 here as well.
        QTest::newRow("nothing published")
            << QJsonObject() << frame(0x0B47, streamed(kOpaque, bob)) + frame(0x0B49, streamed(kOpaque + 1, bob))
            << QList<QByteArray> {frame(0x8B47, streamed(kOpaque, kTestPeerNotFound, QByteArray(""))),
                                  chunkFrame(0x8B49, kOpaque + 1, -1, streamed(kTestPeerNotFound, QByteArray("")))};
        QTest::newRow("contact's vCard saved and read")
            << QJsonObject()
            << chunkFrame(0x0C04, kOpaque, -1, streamed(bob, QByteArray("vc"), QByteArray("av")))
                + frame(0x0C05, streamed(kOpaque + 1, bob)) + frame(0x0C06, streamed(kOpaque + 2, bob))
                + frame(0x0C05, streamed(kOpaque + 3, carol))
            << QList<QByteArray> {plain(0x8C04, kOpaque, 0),
                                  chunkFrame(0x8C05, kOpaque + 1, -1, streamed(quint64(0), QByteArray("vc"))),
                                  chunkFrame(0x8C06, kOpaque + 2, -1, streamed(quint64(0), QByteArray("av"))),
                                  chunkFrame(0x8C05, kOpaque + 3, -1, streamed(kTestPeerNotFound, QByteArray("")))};
        QTest::newRow("import part") << QJsonObject()
                                     << frame(0x0A22,
                                              streamed(kOpaque, qint64(1000), qint8(2), qint8(1), qint64(2), qint64(2),
                                                       QList<QByteArray> {alice, carol}, QList<QByteArray> {"a", "c"},
                                                       QList<QByteArray> {"1", "2"}, QList<QByteArray> {"A", "C"}))
                                     << QList<QByteArray> {frame(0x8A22,
                                                                 streamed(kOpaque, quint64(0), qint64(1000), qint8(1),
                                                                          qint64(2), qint64(1)))};
        // The count promises three hashes and two follow, so the request is dropped as a whole.
        // The empty block list behind it shows that the connection is still in step with the
        // frames.
        QTest::newRow("a publish whose hash run falls short is not answered")
            << QJsonObject()
            << chunkFrame(0x0B48, kOpaque, -1, streamed(QByteArray("vc"), QByteArray("av"), qint32(3)) + bob + carol)
                + frame(0x0B12, streamed(kOpaque + 1))
            << QList<QByteArray> {frame(0x8B12, streamed(kOpaque + 1, quint64(0), QList<QByteArray>()))};
        // Bob has been added, yet the forced result turns the list into a refusal with a count of
        // 0. A failed listing must not leak records from the state.
        QTest::newRow("a forced result")
            << QJsonObject {{QStringLiteral("results"),
                             QJsonObject {{QStringLiteral("0x0C03"), QString::number(kRejected)}}}}
            << add(kOpaque, bob) + list(kOpaque + 1, 0)
            << QList<QByteArray> {plain(0x8C01, kOpaque, 0),
                                  chunkFrame(0x8C03, kOpaque + 1, -1, streamed(kRejected, quint32(0)))};
    }

    void contactCommandsAnswered()
    {
        QFETCH(QJsonObject, settings);
        QFETCH(QByteArray, requests);
        QFETCH(QList<QByteArray>, answers);

        // Fixes the clock for all rows, as the server data of new entries starts from it. The
        // value goes as a string for its size, and QFETCH has made a local copy, so the table row
        // itself stays unchanged.
        settings.insert(QStringLiteral("clock_ms"), QString::number(kClockMs));
        QVERIFY(peer_.enableStatefulMode(settings));
        auto client = signInAs("alice", kCertId);
        client->socket().write(requests);
        QCOMPARE(receiveFrames(*client, answers.size()), answers);
        QCOMPARE(client->leftOver(), QByteArray());
    }

    // A connection signed in by password is refused the contact commands with their empty defaults,
    // and its activity status is dropped.
    void contactsNeedCertificateLogin()
    {
        QVERIFY(peer_.enableStatefulMode());
        QVERIFY(peer_.registerPasswordAccount(sha256("alice"), "pw"));
        QByteArray nonce;
        auto client = connectWithNonce(peer_, nonce);
        // All four frames go out in one write, the login first, so the rest are handled on a
        // connection that is already signed in. The refusals therefore come from the way of
        // signing in and not from a login still pending.
        client->socket().write(passwordLogin(sha256("alice"), "pw") + frame(0x0C01, streamed(kOpaque, sha256("bob")))
                               + frame(0x0B12, streamed(kOpaque + 1))
                               + frame(kActivity, streamed(quint16(1), sha256("bob"))));
        QCOMPARE(receiveFrames(*client, 3),
                 (QList<QByteArray> {loginResult(0), frame(0x8C01, streamed(kOpaque, kRejected)),
                                     frame(0x8B12, streamed(kOpaque + 1, kRejected, QList<QByteArray>()))}));
        // Activity has no answer on the wire, so its fate can only be seen in the event: a fault
        // that says it was dropped, and nobody in the list of receivers.
        const QJsonObject activity = peer_.takeEvent(QStringLiteral("activity"), kWaitMs);
        QVERIFY(activity.value(QStringLiteral("fault")).toString().contains(QLatin1String("dropped")));
        QCOMPARE(activity.value(QStringLiteral("delivered")).toArray(), QJsonArray());
    }

    // Activity status of one signed-in client reaches the connections of the users it names, and
    // no other.
    void activityRouted_data()
    {
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<bool>("fromAlice");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QList<QByteArray>>("toAlice");
        QTest::addColumn<QList<QByteArray>>("toBob");

        const QByteArray alice = sha256("alice"), bob = sha256("bob");
        // The request names the receiver, and the forwarded frame names the sender in its place
        // and puts it first. The receiver learns from the peer, not from the request, who is
        // active.
        QTest::newRow("to a contact") << QJsonObject() << true << frame(kActivity, streamed(quint16(1), bob))
                                      << QList<QByteArray>()
                                      << QList<QByteArray> {frame(0x0829, streamed(alice, quint16(1)))};
        // Fields change their order on the way: the request has activity, group and receivers, the
        // notification sender, group and activity. The negative group id shows that it is passed
        // on as a signed number.
        QTest::newRow("to a group's receivers")
            << QJsonObject() << false
            << frame(kGroupActivity, streamed(quint16(2), qint64(-5), QList<QByteArray> {alice}))
            << QList<QByteArray> {frame(0x0B09, streamed(bob, qint64(-5), quint16(2)))} << QList<QByteArray>();
        // The request lists no receivers, so they come from the group's members in the settings.
        // Object keys in JSON are strings, hence "7" for the group id 7.
        QTest::newRow("to a scripted group")
            << QJsonObject {{QStringLiteral("groups"),
                             QJsonObject {{QStringLiteral("7"), QJsonArray {QString::fromLatin1(alice.toHex())}}}}}
            << false << frame(kGroupActivity, streamed(quint16(3), qint64(7), QList<QByteArray>()))
            << QList<QByteArray> {frame(0x0B09, streamed(bob, qint64(7), quint16(3)))} << QList<QByteArray>();
        QTest::newRow("to a user not connected")
            << QJsonObject() << true << frame(kActivity, streamed(quint16(1), sha256("carol"))) << QList<QByteArray>()
            << QList<QByteArray>();
    }

    void activityRouted()
    {
        QFETCH(QJsonObject, settings);
        QFETCH(bool, fromAlice);
        QFETCH(QByteArray, request);
        QFETCH(QList<QByteArray>, toAlice);
        QFETCH(QList<QByteArray>, toBob);

        QVERIFY(peer_.enableStatefulMode(settings));
        auto alice = signInAs("alice", kCertId);
        // The second user needs an id of its own, as a certificate is registered per id. The third
        // connection made below never signs in and must not receive anything.
        auto bob = signInAs("bob", kCertId + 1);
        QByteArray nonce;
        auto stranger = connectWithNonce(peer_, nonce);
        (fromAlice ? alice : bob)->socket().write(request);

        const QJsonObject routed = peer_.takeEvent(QStringLiteral("activity"), kWaitMs);
        // Builds the expected receivers from the rows: a user appears exactly if frames are
        // expected for it. Comparing connection numbers covers the rows where nothing is
        // delivered, for which waiting for frames would prove little.
        QJsonArray delivered;
        if (!toAlice.isEmpty())
            delivered.append(alice->connection);
        if (!toBob.isEmpty())
            delivered.append(bob->connection);
        QCOMPARE(routed.value(QStringLiteral("delivered")).toArray(), delivered);
        QCOMPARE(receiveFrames(*alice, toAlice.size()), toAlice);
        QCOMPARE(receiveFrames(*bob, toBob.size()), toBob);
        // Lets the socket hand over anything that has already arrived before the buffer is looked
        // at; takeFrames() alone sees only what readyRead has delivered.
        QCoreApplication::processEvents();
        QCOMPARE(stranger->takeFrames(), QList<QByteArray>());
    }
};

ZORBEL_TEST(TstTestPeerStateful)

#include "tst_test_peer.moc"
