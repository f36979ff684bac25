/*
 * Drives the sign-up, session, certificate, two-factor and password requests of FrontendConnection
 * through a probe that collects outgoing frames and is fed hand-built answers. A request travels
 * through the test tables as an int: registrationIssue turns it into the matching send call, and
 * kRequests gives the signal to watch and the lowest state it needs. An accepted request leaves a
 * watchdog under its opaque id, which an answer, a time-out, a dropped connection or a
 * deinitialization takes away again. The tests follow that life from the exact bytes sent to the
 * values reported, and end by checking that secrets stay out of the log. The connection is built
 * anew and put in StateOnline before each test row, so ids and captured frames do not carry over.
 */
#include "command_test_fixture.h"
#include "test_registry.h"

#include <QtEndian>
#include <QtTest>

namespace {

// A non-zero result for the refused verification code. It does not fit in 32 bits, so a result cut
// to a smaller type on its way to the signal would fail the comparison.
constexpr quint64 kRegistrationRefused = 0x4000000600000025ULL;

using State = FrontendConnectionInterface::FrontendConnectionState;

// The values are also row indexes of kRequests and loop counters from 0 up to the count. A new
// request therefore goes before RegistrationRequestCount, with a row at the same position in
// kRequests and its own case in registrationIssue; without the case it would be sent as a password
// change by the default branch.
enum RegistrationRequest {
    CheckLoginV2,
    CheckLogin,
    NewUserV2,
    NewUser,
    NewUserWithoutCaptcha,
    ContinueSessionV2,
    ContinueSession,
    NewUserVerify,
    ChangeCaptcha,
    RepeatCode,
    CertReq,
    CertMake,
    SetTwoFAKey,
    IsTwoFAEnabled,
    ChangePassword,
    RegistrationRequestCount
};

// What the table-driven tests need to know about a request besides how to send it.
struct RequestInfo
{
    // Used only as the data row name in stateGatesAndWaitingIds, so it has to differ between
    // requests to keep a failure traceable.
    const char *name;
    // Held as text because the tests pick the signal at run time. Two requests may share one: both
    // versions of the login check report through callbackCheckLoginResult.
    const char *signal;
    // The lowest client state the request goes out in; 6 only for the two-factor pair.
    State minimum;
};

// Rows must stand in the order of RegistrationRequest, which the compiler does not check. Two
// swapped rows would make a test watch the wrong signal or expect the wrong minimum state.
const RequestInfo kRequests[RegistrationRequestCount] = {
    {"CheckLoginV2", "callbackCheckLoginResult", State::StateTlsEstablished},
    {"CheckLogin", "callbackCheckLoginResult", State::StateTlsEstablished},
    {"NewUserV2", "callbackNewUserResult", State::StateTlsEstablished},
    {"NewUser", "callbackNewUserResult", State::StateTlsEstablished},
    {"NewUserLoginWithoutCaptcha", "callbackNewUserWithoutCaptchaResult", State::StateTlsEstablished},
    {"ContinueSessionV2", "callbackContinueSessionResult", State::StateTlsEstablished},
    {"ContinueSession", "callbackContinueSessionResult", State::StateTlsEstablished},
    {"NewUserVerify", "callbackNewUserVerifyResult", State::StateTlsEstablished},
    {"ChangeCaptcha", "callbackNewCaptcha", State::StateTlsEstablished},
    {"RepeatCode", "callbackCodeResent", State::StateTlsEstablished},
    {"CertReq", "callbackCertReq", State::StatePasswordLogin},
    {"CertMake", "callbackCertMakeResult", State::StatePasswordLogin},
    {"SetAccount2FAKey", "callbackSet2FAKeyResultReceived", State::StateOnline},
    {"IsTwoFAEnabled", "callbackIs2FAEnabledResultReceived", State::StateOnline},
    {"ChangeLoginPassword", "callbackChangeLoginPasswordResult", State::StateTlsEstablished},
};

// The secret material of the requests: none of it may reach a log line.
const QByteArray kLoginHash = "lh";
// Short values keep the expected frames readable. "ab" appears on the wire as 00000002 6162, a
// four-byte big-endian length followed by the bytes.
const QByteArray kCredential = "ab";
const QByteArray kPasswordHash = "pw";
const QByteArray kVerifyCode = "123456";
// The two signing requests differ, 4c against 45 in hex, so that a frame carrying them in the
// wrong order cannot match.
const QByteArray kLoginCsr = "L";
const QByteArray kEncryptionCsr = "E";
const QByteArray kSecretKey = "k";
const QByteArray kNewKeyCode = "n";
const QByteArray kOldKeyCode = "o";

struct Material
{
    QByteArray loginHash = kLoginHash;
    QByteArray credential = kCredential;
    QByteArray passwordHash = kPasswordHash;
    // The same letters serve as new and old key code further down. They still tell the order
    // apart: the password change ends in 6f then 6e, the two-factor key in 6e then 6f.
    QByteArray newPasswordHash = "n";
    QByteArray oldPasswordHash = "o";
    QByteArray sessionId = "s";
    QByteArray verifyCode = kVerifyCode;
    QByteArray loginCsr = kLoginCsr;
    QByteArray encryptionCsr = kEncryptionCsr;
    QByteArray secretKey = kSecretKey;
    QByteArray newKeyCode = kNewKeyCode;
    QByteArray oldKeyCode = kOldKeyCode;
};

// Maps a request number to its send call, for all table-driven tests. It does not look at the
// outcome: a refused request is seen only through the signal, an accepted one through the captured
// frame and the watchdog.
void registrationIssue(FrontendConnection &connection, int request, quint64 opaque, const Material &m = {})
{
    switch (request) {
    case CheckLoginV2:
        connection.sendCheckLoginV2(opaque, m.loginHash);
        break;
    case CheckLogin:
        connection.sendCheckLogin(opaque, m.loginHash);
        break;
    case NewUserV2:
        // The two sign-up versions use different login types on purpose: the e-mail type shows up
        // as 00000005 in the frame, the phone type of NewUser as 00000004.
        connection.sendNewUserV2(opaque, m.credential, m.passwordHash, FrontendConnectionInterface::NewLoginEmail);
        break;
    case NewUser:
        connection.sendNewUser(opaque, m.credential, m.passwordHash, FrontendConnectionInterface::NewLoginPhone);
        break;
    case NewUserWithoutCaptcha:
        connection.sendNewUserLoginWithoutCaptcha(opaque, m.credential, m.passwordHash);
        break;
    case ContinueSessionV2:
        connection.sendContinueSessionV2(opaque, m.sessionId);
        break;
    case ContinueSession:
        connection.sendContinueSession(opaque, m.sessionId);
        break;
    case NewUserVerify:
        connection.sendNewUserVerify(opaque, m.verifyCode);
        break;
    case ChangeCaptcha:
        connection.sendChangeCaptcha(opaque);
        break;
    case RepeatCode:
        connection.sendRepeatCode(opaque);
        break;
    case CertReq:
        // The call takes the login request first, while the frame carries the encryption request
        // first. requestFrames_data pins that reversal.
        connection.sendCertReq(opaque, m.loginCsr, m.encryptionCsr);
        break;
    case CertMake:
        // The 7 is the number sent after the opaque, written as eight bytes: 0000000000000007.
        connection.sendCertMake(opaque, 7);
        break;
    case SetTwoFAKey:
        connection.sendSetAccount2FAKey(opaque, m.secretKey, m.newKeyCode, m.oldKeyCode);
        break;
    case IsTwoFAEnabled:
        connection.sendIsTwoFAEnabled(opaque);
        break;
    // ChangePassword has no case of its own and lands here, as would a number outside the enum.
    default:
        connection.sendChangeLoginPassword(opaque, m.oldPasswordHash, m.newPasswordHash);
        break;
    }
}

// The failure reports carry empty values after the opaque and the result.
bool isDefault(const QVariant &value)
{
    // The certificate result is a struct inside the variant, so its fields are looked at one by
    // one: a zero server value and two empty lists count as empty. A refused CertMake, for
    // example, must deliver exactly that as its third argument.
    if (value.userType() == qMetaTypeId<CertMakeResultParams>()) {
        const auto params = value.value<CertMakeResultParams>();
        return params.serverValue == 0 && params.encryptionCertificates.isEmpty() && params.loginCertificates.isEmpty();
    }
    return isEmptyValue(value);
}

// The log lines written meanwhile, every category and level.
class LogCapture
{
public:
    // The target list is set before the handler goes in, so that the first message already has
    // somewhere to go. The filter rule turns on the debug output of the category; while it and the
    // handler are in place, messages are collected here instead of going to the earlier handler.
    LogCapture()
    {
        lines_ = &lines;
        QLoggingCategory::setFilterRules(QStringLiteral("c.front.nt.debug=true"));
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    // Undoes the constructor: the earlier handler returns first, then the filter rules are emptied
    // and the pointer is cleared, so no message is written to a list that is about to be
    // destroyed.
    ~LogCapture()
    {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
        lines_ = nullptr;
    }
    QStringList lines;

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (lines_)
            lines_->append(message);
    }
    // Qt takes a plain function as message handler, with no object attached, so the handler finds
    // the list through this static pointer. It can serve only one LogCapture at a time.
    static inline QStringList *lines_ = nullptr;
    QtMessageHandler previous_ = nullptr;
};

} // namespace

// The sign-up, certificate-issuing, two-factor and password commands: their frames, the states
// they need, their time-outs and their answers.
class TstFrontendConnectionRegistration : public CommandTestFixture
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again before each data row, so every row
    // starts with a new connection and no waiting ids.
    void init()
    {
        connection_ = std::make_unique<FrontendConnectionProbe>();
        // The client prefix takes the OS code from the initialization.
        QVERIFY(connection_->doInitialize());
        // A drop must not start a real connection attempt within the test.
        FrontendConnection::Timings timings;
        // One hour, far longer than a test runs, so the reconnect timers do not fire after the
        // tests that drop the connection.
        timings.foregroundReconnectMs = timings.backgroundReconnectMs = 3600000;
        connection_->setTimings(timings);
        // These two values are visible in the prefixed frames as 01020304 and 04;
        // requestFrames_data depends on them.
        connection_->setBuildVersion(0x01020304);
        connection_->setTestMark(4);
        // StateOnline is the highest state any row of kRequests asks for, so a test that does not
        // set a state itself can issue every request.
        connection_->storeClientState(State::StateOnline);
    }

    // Runs after each row, also after a failed one. It expects an initialized connection, which is
    // why passwordChangeTimeOutAndDrop initializes again before it returns.
    void cleanup()
    {
        connection_->doDeinitialize();
        stopProbe();
    }

    // Each frame opens with a two-byte command code and a two-byte length that leaves out these
    // four bytes. For the first row the length is 4 (version) + 1 (mark) + 1 (OS) + 8 (opaque) + 4
    // + 2 (hash with its length) = 20, or 0x14.
    void requestFrames_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<QByteArray>("frame");
        // Prefix: build version 01020304, test mark 04, client OS 03.
        QTest::newRow("check login v2: prefix, opaque, hash") << int(CheckLoginV2)
                                                              << hex("08c30014"
                                                                     "01020304"
                                                                     "04"
                                                                     "03"
                                                                     "8000000000000005"
                                                                     "000000026c68");
        QTest::newRow("check login: opaque first") << int(CheckLogin)
                                                   << hex("08b3000e"
                                                          "8000000000000005"
                                                          "000000026c68");
        // Here the opaque follows the credential instead of the prefix. The length 0x1e is 30: 6
        // for the prefix, 6 for the credential, 8 for the opaque, 4 for the type and 6 for the
        // password hash.
        QTest::newRow("new user v2: prefix, credential, opaque, type, password") << int(NewUserV2)
                                                                                 << hex("08c2001e"
                                                                                        "01020304"
                                                                                        "04"
                                                                                        "03"
                                                                                        "000000026162"
                                                                                        "8000000000000005"
                                                                                        "00000005"
                                                                                        "000000027077");
        QTest::newRow("new user: credential before the opaque, no prefix") << int(NewUser)
                                                                           << hex("08b40018"
                                                                                  "000000026162"
                                                                                  "8000000000000005"
                                                                                  "00000004"
                                                                                  "000000027077");
        // Same layout as the second sign-up version but without the four-byte login type, so the
        // length drops from 30 to 26, or 0x1a.
        QTest::newRow("new user without captcha: prefix, credential, opaque, password") << int(NewUserWithoutCaptcha)
                                                                                        << hex("08c5001a"
                                                                                               "01020304"
                                                                                               "04"
                                                                                               "03"
                                                                                               "000000026162"
                                                                                               "8000000000000005"
                                                                                               "000000027077");
        QTest::newRow("continue session v2: prefix, opaque, session") << int(ContinueSessionV2)
                                                                      << hex("08c40013"
                                                                             "01020304"
                                                                             "04"
                                                                             "03"
                                                                             "8000000000000005"
                                                                             "0000000173");
        QTest::newRow("continue session") << int(ContinueSession)
                                          << hex("08b8000d"
                                                 "8000000000000005"
                                                 "0000000173");
        QTest::newRow("verify") << int(NewUserVerify)
                                << hex("08b90012"
                                       "8000000000000005"
                                       "00000006313233343536");
        // The opaque is the whole payload: 4 header bytes and 8 id bytes make the 12 of the row
        // name.
        QTest::newRow("change captcha: 12 bytes") << int(ChangeCaptcha)
                                                  << hex("08b60008"
                                                         "8000000000000005");
        QTest::newRow("repeat code: 12 bytes") << int(RepeatCode)
                                               << hex("08b70008"
                                                      "8000000000000005");
        // 45 is the encryption request "E" and 4c the login request "L", the reverse of the
        // argument order in registrationIssue.
        QTest::newRow("signing requests: encryption first") << int(CertReq)
                                                            << hex("08200012"
                                                                   "8000000000000005"
                                                                   "0000000145"
                                                                   "000000014c");
        QTest::newRow("cert make: 20 bytes") << int(CertMake)
                                             << hex("08210010"
                                                    "8000000000000005"
                                                    "0000000000000007");
        QTest::newRow("two-factor key: secret, new code, old code") << int(SetTwoFAKey)
                                                                    << hex("08640017"
                                                                           "8000000000000005"
                                                                           "000000016b"
                                                                           "000000016e"
                                                                           "000000016f");
        QTest::newRow("two-factor question") << int(IsTwoFAEnabled)
                                             << hex("08660008"
                                                    "8000000000000005");
        QTest::newRow("password change: old, then new") << int(ChangePassword)
                                                        << hex("0b310012"
                                                               "8000000000000005"
                                                               "000000016f"
                                                               "000000016e");
    }

    // Comparing the whole list also proves that the call wrote exactly one frame. The watchdog
    // under the same opaque shows that the request is now waiting for its answer.
    void requestFrames()
    {
        QFETCH(int, request);
        QFETCH(QByteArray, frame);
        registrationIssue(*connection_, request, kOpaque);
        QCOMPARE(connection_->frames, QList<QByteArray>({frame}));
        QVERIFY(connection_->hasWatchDog(kOpaque));
    }

    // One row for each entry of kRequests, so a request added to the table is covered without
    // touching this test.
    void stateGatesAndWaitingIds_data()
    {
        QTest::addColumn<int>("request");
        for (int request = 0; request < RegistrationRequestCount; ++request)
            QTest::newRow(kRequests[request].name) << request;
    }

    // Below its state a request is refused at once with empty values and writes nothing; from
    // its state on it goes out, and a second one under the same waiting id is refused.
    void stateGatesAndWaitingIds()
    {
        QFETCH(int, request);
        const RequestInfo &info = kRequests[request];
        const auto spy = spyOn(connection_.get(), info.signal);
        QVERIFY(spy);
        // Listed from lowest to highest. The gate is checked with a plain >= on the enum, so its
        // numeric order matters: CertReq, with StatePasswordLogin as minimum, is refused in the
        // first five states and sent in the last two.
        const State states[]
            = {State::StateSocketError,    State::StateDisconnected,  State::StateConnecting, State::StateTcpConnected,
               State::StateTlsEstablished, State::StatePasswordLogin, State::StateOnline};
        // Raised before every first send, giving 101 to 107. A request accepted in one state may
        // still be waiting when the next state is tried, and reusing its id would bring the
        // duplicate refusal instead of the state check.
        quint64 opaque = 100;
        for (const State state : states) {
            connection_->storeClientState(state);
            // Both captures are emptied for each state, so the sizes below count only what this
            // state produced.
            connection_->frames.clear();
            spy->clear();
            registrationIssue(*connection_, request, ++opaque);
            const bool allowed = state >= info.minimum;
            QVERIFY2(connection_->hasWatchDog(opaque) == allowed, qPrintable(QString::number(state)));
            QCOMPARE(connection_->frames.size(), allowed ? 1 : 0);
            if (!allowed) {
                QCOMPARE(spy->size(), 1);
                QCOMPARE(spy->at(0).at(0).value<quint64>(), opaque);
                QCOMPARE(spy->at(0).at(1).value<quint64>(), ClientResultCode::kStateNotAllowed);
                // The values after the opaque and the result depend on the signal. Signals with
                // two arguments skip this loop; CertReq has one more value to check.
                for (int i = 2; i < spy->at(0).size(); ++i)
                    QVERIFY(isDefault(spy->at(0).at(i)));
                continue;
            }
            QVERIFY(spy->isEmpty());
            // Sent again with the id that is still waiting. The frame count stays at 1 and the
            // refusal is the first signal seen in this state.
            registrationIssue(*connection_, request, opaque);
            QCOMPARE(connection_->frames.size(), 1);
            QCOMPARE(spy->size(), 1);
            QCOMPARE(spy->at(0).at(0).value<quint64>(), opaque);
            QCOMPARE(spy->at(0).at(1).value<quint64>(), ClientResultCode::kOpaqueAlreadyWaiting);
            for (int i = 2; i < spy->at(0).size(); ++i)
                QVERIFY(isDefault(spy->at(0).at(i)));
            // The refusal belongs to the second call alone: the first request must go on waiting
            // for its answer.
            QVERIFY(connection_->hasWatchDog(opaque));
        }
    }

    // Both can be invoked by name without arguments: a fresh id goes out and comes back.
    void captchaAndCodeWithoutArguments()
    {
        QSignalSpy captchas(connection_.get(), &FrontendConnectionInterface::callbackNewCaptcha);
        QSignalSpy codes(connection_.get(), &FrontendConnectionInterface::callbackCodeResent);
        // Called through the meta-object by name, which works only as long as both methods can be
        // invoked without an opaque. No id is supplied, so the tests below read it from the frame.
        QVERIFY(QMetaObject::invokeMethod(connection_.get(), "sendChangeCaptcha"));
        QVERIFY(QMetaObject::invokeMethod(connection_.get(), "sendRepeatCode"));
        QCOMPARE(connection_->frames.size(), 2);
        QCOMPARE(connection_->frames.at(0).size(), 12);
        QVERIFY(connection_->frames.at(0).startsWith(hex("08b60008")));
        QVERIFY(connection_->frames.at(1).startsWith(hex("08b70008")));
        // Everything after the four header bytes is the id in big-endian order. The raw bytes are
        // kept to build the answers, and the decoded number is used for the signal and watchdog
        // checks.
        const QByteArray captchaIdBytes = connection_->frames.at(0).mid(4);
        const QByteArray codeIdBytes = connection_->frames.at(1).mid(4);
        const quint64 captchaId = qFromBigEndian<quint64>(captchaIdBytes.constData());
        const quint64 codeId = qFromBigEndian<quint64>(codeIdBytes.constData());
        // Both requests wait at the same time, so equal ids would make the second one a duplicate.
        QVERIFY(captchaId != 0 && codeId != 0 && captchaId != codeId);

        // The captcha answer is the id followed directly by the picture: length 3, then 706e67,
        // which is "png". No result value stands between them, unlike in the answers made by
        // answerPayload.
        receive(0x8818, captchaIdBytes + hex("00000003706e67"));
        receive(0x8819, codeIdBytes);
        QCOMPARE(captchas.size(), 1);
        QCOMPARE(captchas.at(0).at(0).value<quint64>(), captchaId);
        QCOMPARE(captchas.at(0).at(1).value<qlonglong>(), 0);
        QCOMPARE(captchas.at(0).at(2).toByteArray(), QByteArray("png"));
        QCOMPARE(codes.size(), 1);
        QCOMPARE(codes.at(0).at(0).value<quint64>(), codeId);
        QVERIFY(!connection_->hasWatchDog(captchaId));
        QVERIFY(!connection_->hasWatchDog(codeId));
    }

    // A row holds the request, the code of its answer, the raw payload and the complete argument
    // list of the signal. Answer codes are written out because they do not always follow from the
    // request: both login checks are answered by 0x88B3, and the captcha request 0x08b6 by 0x8818.
    void answers_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<quint16>("code");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QVariantList>("expected");
        // Stored as qulonglong because answers() compares types as well as values, and the signal
        // delivers the opaque as an unsigned 64-bit number.
        const QVariant opaque = qulonglong(kOpaque);
        const QByteArray id = hex("8000000000000005");
        QTest::newRow("login taken") << int(CheckLoginV2) << quint16(0x88B3) << answerPayload(kOpaque, 1)
                                     << QVariantList {opaque, qulonglong(1)};
        QTest::newRow("login free, first version")
            << int(CheckLogin) << quint16(0x88B3) << answerPayload(kOpaque, 2) << QVariantList {opaque, qulonglong(2)};
        // The sign-up answer starts with an array that must be skipped before the opaque can be
        // read; here it is 3 bytes long. After the result come "c", 0xb4 = 180, "s" and 0x258 =
        // 600.
        QTest::newRow("new user after a leading array")
            << int(NewUserV2) << quint16(0x8806)
            << hex("00000003787978")
                + answerPayload(kOpaque, 0,
                                hex("0000000163"
                                    "000000b4"
                                    "0000000173"
                                    "00000258"))
            << QVariantList {opaque, qulonglong(0), QByteArray("c"), 180, QByteArray("s"), 600};
        // A length of ffffffff marks a null array with no bytes after it, so the opaque follows at
        // once. Read as a real length it would run past the end of the payload.
        QTest::newRow("new user after a null leading array")
            << int(NewUser) << quint16(0x8806)
            << hex("ffffffff")
                + answerPayload(kOpaque, 0,
                                hex("0000000163"
                                    "000000b4"
                                    "0000000173"
                                    "00000258"))
            << QVariantList {opaque, qulonglong(0), QByteArray("c"), 180, QByteArray("s"), 600};
        // The session id claims 5 bytes but only one is left. What was read before it is still
        // reported, while the session id and the number after it come out as empty and 0.
        QTest::newRow("new user cut inside the session id")
            << int(NewUserV2) << quint16(0x8806)
            << hex("00000000")
                + answerPayload(kOpaque, 3,
                                hex("0000000163"
                                    "000000b4"
                                    "0000000573"))
            << QVariantList {opaque, qulonglong(3), QByteArray("c"), 180, QByteArray(), 0};
        // The leading array runs past the end: nothing after it can be trusted.
        QTest::newRow("new user whose leading array claims too much")
            << int(NewUserV2) << quint16(0x8806) << hex("7fffffff") + answerPayload(kOpaque, 0)
            << QVariantList {qulonglong(0), qulonglong(0), QByteArray(), 0, QByteArray(), 0};
        QTest::newRow("sign-up without captcha refused")
            << int(NewUserWithoutCaptcha) << quint16(0x88C5) << answerPayload(kOpaque, 1)
            << QVariantList {opaque, qulonglong(1)};
        QTest::newRow("session continued")
            << int(ContinueSessionV2) << quint16(0x88B8) << answerPayload(kOpaque, 0, hex("00000003"))
            << QVariantList {opaque, qulonglong(0), 3};
        QTest::newRow("session cut before its state")
            << int(ContinueSession) << quint16(0x88B8) << answerPayload(kOpaque, 0, hex("0000"))
            << QVariantList {opaque, qulonglong(0), 0};
        // This payload and that of the next row carry the same two arrays, "c" and "vc". The
        // result decides which one is reported: 0 passes on the second as vCard, the refusal
        // passes on the first as captcha.
        QTest::newRow("code accepted: the vCard, no captcha")
            << int(NewUserVerify) << quint16(0x88B9)
            << answerPayload(kOpaque, 0,
                             hex("0000000163"
                                 "00000002"
                                 "7663"))
            << QVariantList {opaque, qulonglong(0), QByteArray(), QByteArray("vc")};
        QTest::newRow("code refused: the captcha, no vCard")
            << int(NewUserVerify) << quint16(0x88B9)
            << answerPayload(kOpaque, kRegistrationRefused,
                             hex("0000000163"
                                 "00000002"
                                 "7663"))
            << QVariantList {opaque, qulonglong(kRegistrationRefused), QByteArray("c"), QByteArray()};
        // The expected 0 is a signed qlonglong here, not the unsigned type of the other results,
        // because the signal declares it that way and the type is compared.
        QTest::newRow("captcha: reported as 0") << int(ChangeCaptcha) << quint16(0x8818) << id + hex("00000003706e67")
                                                << QVariantList {opaque, qlonglong(0), QByteArray("png")};
        QTest::newRow("code resent: 0 whatever follows")
            << int(RepeatCode) << quint16(0x8819) << id + hex("4000000000000001")
            << QVariantList {opaque, qlonglong(0)};
        QTest::newRow("signing requests taken")
            << int(CertReq) << quint16(0x8820) << answerPayload(kOpaque, 0, hex("0000000000000009"))
            << QVariantList {opaque, qulonglong(0), qulonglong(9)};
        // The refusal carries nothing after the result, so the third argument falls back to 0.
        QTest::newRow("signing requests refused") << int(CertReq) << quint16(0x8820) << answerPayload(kOpaque, 0x14)
                                                  << QVariantList {opaque, qulonglong(0x14), qulonglong(0)};
        QTest::newRow("two-factor key set")
            << int(SetTwoFAKey) << quint16(0x8864) << answerPayload(kOpaque, 0) << QVariantList {opaque, qulonglong(0)};
        QTest::newRow("two-factor on") << int(IsTwoFAEnabled) << quint16(0x8866) << answerPayload(kOpaque, 0, hex("01"))
                                       << QVariantList {opaque, qulonglong(0), true};
        QTest::newRow("two-factor: any non-zero byte is on")
            << int(IsTwoFAEnabled) << quint16(0x8866) << answerPayload(kOpaque, 0, hex("80"))
            << QVariantList {opaque, qulonglong(0), true};
        QTest::newRow("two-factor off") << int(IsTwoFAEnabled) << quint16(0x8866)
                                        << answerPayload(kOpaque, 0, hex("00"))
                                        << QVariantList {opaque, qulonglong(0), false};
        // With no flag byte the answer reads as off, the same values as an explicit 00.
        QTest::newRow("two-factor cut before the flag")
            << int(IsTwoFAEnabled) << quint16(0x8866) << answerPayload(kOpaque, 0)
            << QVariantList {opaque, qulonglong(0), false};
        QTest::newRow("password changed") << int(ChangePassword) << quint16(0x8B31) << answerPayload(kOpaque, 0)
                                          << QVariantList {opaque, qulonglong(0)};
        QTest::newRow("old password wrong")
            << int(ChangePassword) << quint16(0x8B31) << answerPayload(kOpaque, 0x4000000200000020ULL)
            << QVariantList {opaque, qulonglong(0x4000000200000020ULL)};
    }

    // Sends the request, feeds the answer and compares the whole argument list. This also covers
    // rows whose payload is cut short or names no waiting id.
    void answers()
    {
        QFETCH(int, request);
        QFETCH(quint16, code);
        QFETCH(QByteArray, payload);
        QFETCH(QVariantList, expected);
        const auto spy = spyOn(connection_.get(), kRequests[request].signal);
        registrationIssue(*connection_, request, kOpaque);
        receive(code, payload);
        QVERIFY(connection_->skipped.isEmpty());
        QCOMPARE(spy->size(), 1);
        QCOMPARE(spy->at(0).size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            // QVariant can convert numbers while comparing, so a signed 0 could equal an unsigned
            // one. The separate type check catches a signal argument that changed its type.
            QCOMPARE(spy->at(0).at(i).userType(), expected.at(i).userType());
            QCOMPARE(spy->at(0).at(i), expected.at(i));
        }
        // A whole answer ends its request; one that names no waiting id is still reported.
        QCOMPARE(connection_->hasWatchDog(kOpaque), expected.at(0) != QVariant(qulonglong(kOpaque)));
        // The same answer once more, now usually with nothing waiting for it. It must produce a
        // second signal rather than be dropped.
        receive(code, payload);
        QCOMPARE(spy->size(), 2);
    }

    // Each row gives only the bytes after the opaque and the result: an eight-byte number, 0x2a =
    // 42 in most rows, then the encryption list and the login list.
    void certificatesAnswer_data()
    {
        QTest::addColumn<QByteArray>("rest");
        QTest::addColumn<qlonglong>("serverValue");
        QTest::addColumn<QList<QByteArray>>("encryption");
        QTest::addColumn<QList<QByteArray>>("login");
        const QByteArray value = hex("000000000000002a");
        QTest::newRow("both lists") << value + byteArrayList({"enc-pem"}) + byteArrayList({"login-pem", "old"})
                                    << qlonglong(42) << QList<QByteArray>({"enc-pem"})
                                    << QList<QByteArray>({"login-pem", "old"});
        QTest::newRow("empty lists") << value + byteArrayList({}) + byteArrayList({}) << qlonglong(42)
                                     << QList<QByteArray>() << QList<QByteArray>();
        // Two bytes are missing from the end of "login-pem". The broken list is reported as empty
        // instead of partly filled, and the complete list before it is kept.
        QTest::newRow("second list cut") << value + byteArrayList({"enc-pem"}) + byteArrayList({"login-pem"}).chopped(2)
                                         << qlonglong(42) << QList<QByteArray>({"enc-pem"}) << QList<QByteArray>();
        // The true count is cut off with mid(4) and replaced by 7fffffff, about two billion
        // entries. The first list cannot be read to its end, so the start of the second is unknown
        // and both stay empty; only the number survives.
        QTest::newRow("hostile first count")
            << value + hex("7fffffff") + byteArrayList({"enc-pem"}).mid(4) + byteArrayList({"login-pem"})
            << qlonglong(42) << QList<QByteArray>() << QList<QByteArray>();
        QTest::newRow("hostile second count") << value + byteArrayList({"enc-pem"}) + hex("ffffffff") << qlonglong(42)
                                              << QList<QByteArray>({"enc-pem"}) << QList<QByteArray>();
        QTest::newRow("nothing after the result")
            << QByteArray() << qlonglong(0) << QList<QByteArray>() << QList<QByteArray>();
    }

    // The request ends in every row, even when the lists are damaged: the opaque and result come
    // first and are readable in all of them.
    void certificatesAnswer()
    {
        QFETCH(QByteArray, rest);
        QFETCH(qlonglong, serverValue);
        QFETCH(QList<QByteArray>, encryption);
        QFETCH(QList<QByteArray>, login);
        QSignalSpy results(connection_.get(), &FrontendConnectionInterface::callbackCertMakeResult);
        connection_->sendCertMake(kOpaque, 7);
        receive(0x8821, answerPayload(kOpaque, 0, rest));
        QVERIFY(!connection_->hasWatchDog(kOpaque));
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.at(0).at(0).value<quint64>(), kOpaque);
        QCOMPARE(results.at(0).at(1).value<quint64>(), 0ULL);
        const auto params = results.at(0).at(2).value<CertMakeResultParams>();
        QCOMPARE(params.serverValue, serverValue);
        QCOMPARE(params.encryptionCertificates, encryption);
        QCOMPARE(params.loginCertificates, login);
    }

    // The timeout column is an index into the members array of timeouts(): 0 for the command
    // time-out, 1 for new users, 2 for the repeated code, 3 for the password change.
    void timeouts_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<int>("timeout");
        QTest::newRow("check login: command") << int(CheckLoginV2) << 0;
        QTest::newRow("signing requests: command") << int(CertReq) << 0;
        QTest::newRow("two-factor: command") << int(IsTwoFAEnabled) << 0;
        QTest::newRow("new user v2") << int(NewUserV2) << 1;
        QTest::newRow("new user") << int(NewUser) << 1;
        QTest::newRow("without captcha: new user") << int(NewUserWithoutCaptcha) << 1;
        QTest::newRow("repeat code") << int(RepeatCode) << 2;
        QTest::newRow("password change") << int(ChangePassword) << 3;
    }

    // Each request waits as long as its own time-out says: with only that one short, it times
    // out once with empty values, and an answer after it is still reported.
    void timeouts()
    {
        QFETCH(int, request);
        QFETCH(int, timeout);
        // The time-outs are static members, so plain int pointers reach them. The order here must
        // match the indexes in timeouts_data.
        int *const members[]
            = {&FrontendConnection::commandTimeout, &FrontendConnection::newUserCommandTimeout,
               &FrontendConnection::repeatCodeCommandTimeout, &FrontendConnection::changeLoginPasswordCommandTimeout};
        for (int *member : members)
            *member = 60000;
        *members[timeout] = 20;
        const auto spy = spyOn(connection_.get(), kRequests[request].signal);
        registrationIssue(*connection_, request, kOpaque);
        QTRY_COMPARE(spy->size(), 1);
        QCOMPARE(spy->at(0).at(0).value<quint64>(), kOpaque);
        QCOMPARE(spy->at(0).at(1).value<quint64>(), ClientResultCode::kTimedOut);
        for (int i = 2; i < spy->at(0).size(); ++i)
            QVERIFY(isDefault(spy->at(0).at(i)));
        QVERIFY(!connection_->hasWatchDog(kOpaque));
        // Runs on for more than twice the short time-out, to show that the report is not repeated.
        runEventsFor(50);
        QCOMPARE(spy->size(), 1);
    }

    // The password change reports its own end: the time-out, or the drop of the connection it
    // waited on; a deinitialization ends it without a word.
    void passwordChangeTimeOutAndDrop()
    {
        QSignalSpy results(connection_.get(), &FrontendConnectionInterface::callbackChangeLoginPasswordResult);
        // Short for the first request, which has to end by itself.
        FrontendConnection::changeLoginPasswordCommandTimeout = 20;
        connection_->sendChangeLoginPassword(kOpaque, "o", "n");
        QTRY_COMPARE(results.size(), 1);
        QCOMPARE(results.at(0).at(0).value<quint64>(), kOpaque);
        QCOMPARE(results.at(0).at(1).value<quint64>(), ClientResultCode::kTimedOut);

        // Long again, so that only the drop can end the second request. The next ids are kOpaque +
        // 1 and + 2, which lets each result be matched to its own request.
        FrontendConnection::changeLoginPasswordCommandTimeout = 60000;
        connection_->sendChangeLoginPassword(kOpaque + 1, "o", "n");
        connection_->onTcpSocketStateChanged(QAbstractSocket::UnconnectedState);
        QCOMPARE(results.size(), 2);
        QCOMPARE(results.at(1).at(0).value<quint64>(), kOpaque + 1);
        QCOMPARE(results.at(1).at(1).value<quint64>(), ClientResultCode::kConnectionLost);

        // The drop is over, so the state is put back to the lowest one a password change is sent
        // in. In a lower state the call would be refused at once, adding a third result and
        // leaving no watchdog.
        connection_->storeClientState(State::StateTlsEstablished);
        connection_->sendChangeLoginPassword(kOpaque + 2, "o", "n");
        QVERIFY(connection_->hasWatchDog(kOpaque + 2));
        connection_->doDeinitialize();
        QVERIFY(!connection_->hasWatchDog(kOpaque + 2));
        // Gives a late or queued report time to arrive; the count must still be 2.
        runEventsFor(50);
        QCOMPARE(results.size(), 2);
        QVERIFY(connection_->doInitialize());
    }

    // Credentials, password hashes, codes, secrets and signing requests go to the server only:
    // no log line of the requests, their answers or their ends carries them in any spelling.
    void noSecretInAnyLogLine()
    {
        // The one-letter defaults would be found in almost any log line, so the values searched
        // for below are replaced by longer ones that do not turn up by chance.
        Material secrets;
        secrets.credential = "alice@example.org";
        secrets.passwordHash = QByteArray::fromHex("5e8d4429dcf0d91fefd5339ec971b1781d339b12122d5eebe1fdfa6b2e1a61e7");
        secrets.oldPasswordHash
            = QByteArray::fromHex("a665a45920422f9d417e4867efdc4fb8a04a1f3fff1fa07e998e86f7f7a27ae3");
        secrets.newPasswordHash
            = QByteArray::fromHex("2c26b46b68ffc68ff99b453c1d30413413422d706483bfa0f98a5e886266e7ae");
        secrets.sessionId = "session-5f1a0c";
        secrets.verifyCode = "864209";
        secrets.loginCsr = "-----BEGIN CERTIFICATE REQUEST-----login-csr-body";
        secrets.encryptionCsr = "-----BEGIN CERTIFICATE REQUEST-----encryption-csr-body";
        secrets.secretKey = "JBFHX9CSUMMI2IFV";
        secrets.newKeyCode = "310574";
        secrets.oldKeyCode = "928316";
        // Lets the password change time out while the log is being captured, so the lines of that
        // ending are searched too.
        FrontendConnection::changeLoginPasswordCommandTimeout = 20;

        LogCapture log;
        // Each request gets its own id, kOpaque plus its number, so all of them can wait side by
        // side and the answers below can address one of them.
        for (int request = 0; request < RegistrationRequestCount; ++request)
            registrationIssue(*connection_, request, kOpaque + quint64(request), secrets);
        QTRY_VERIFY(!connection_->hasWatchDog(kOpaque + ChangePassword));
        // A sign-up answer that brings a secret in: an empty leading array, an empty captcha, a 0,
        // then the session id. Its length 0x0e is 14, the size of "session-5f1a0c". The explicit 4
        // is needed because the length bytes contain zeros, which would otherwise end the string.
        receive(0x8806,
                hex("00000000")
                    + answerPayload(kOpaque + NewUserV2, 0,
                                    hex("00000000"
                                        "00000000")
                                        + QByteArray("\0\0\0\x0e", 4) + secrets.sessionId));
        receive(0x88B9, answerPayload(kOpaque + NewUserVerify, 0));
        // Ends the requests that are still waiting, so their closing log lines are captured as
        // well.
        connection_->onTcpSocketStateChanged(QAbstractSocket::UnconnectedState);

        // At least one line per request must be there. Without this an empty capture would pass
        // the search below without having checked anything.
        QVERIFY(log.lines.size() >= RegistrationRequestCount);
        const QList<QByteArray> material
            = {secrets.credential, secrets.passwordHash, secrets.oldPasswordHash, secrets.newPasswordHash,
               secrets.sessionId,  secrets.verifyCode,   secrets.loginCsr,        secrets.encryptionCsr,
               secrets.secretKey,  secrets.newKeyCode,   secrets.oldKeyCode};
        for (const QString &line : qAsConst(log.lines)) {
            for (const QByteArray &secret : material) {
                // Each value is looked for as raw bytes, as hex and as Base64. Case is ignored, so
                // hex digits in capitals are found too, and Latin-1 turns each raw byte of a hash
                // into one character.
                for (const QByteArray &spelling : {secret, secret.toHex(), secret.toBase64()}) {
                    QVERIFY2(!line.contains(QString::fromLatin1(spelling), Qt::CaseInsensitive), qPrintable(line));
                }
            }
        }
    }
};

// The moc output is included after the class because a Q_OBJECT class defined in a source file
// needs its generated code in the same translation unit.
ZORBEL_TEST(TstFrontendConnectionRegistration)
#include "tst_frontend_connection_registration.moc"
