/*
 * Checks the five kinds of request that the group chat API keeps as stored rows: the bytes of each
 * row, the answers that remove or keep it, and what is sent again after a sign-in or a restart.
 * The id of a row is also the request id on the connection, so a test reads it from the storage
 * and answers under it through the fake connection. A Queue value picks the storage tag, the API
 * call and the answer signal, which lets one data table cover all five kinds.
 */
#include "core/api/groupchatserverapi/cached_group_requests.h"
#include "group_chat_api_fixture.h"
#include "test_registry.h"

#include <QRegularExpression>
#include <QtTest>

using namespace group_chat_test;

namespace {

// The data tables carry these values as int, which QTest columns take without registering a type.
// Screenshot has no case of its own in the switches below and takes their default branch, so a new
// value needs a case in all three.
enum Queue { Invite, Mute, Delete, DeleteForAll, Screenshot };

Tag tagOf(int queue)
{
    switch (queue) {
    case Invite:
        return Tag::AcceptGroupChatInvite;
    case Mute:
        return Tag::SetGroupChatMute;
    case Delete:
        return Tag::DeleteChat;
    case DeleteForAll:
        return Tag::DeleteChatForAll;
    default:
        return Tag::ChatScreenshotTaken;
    }
}

// Requests group 77 of local chat 5 in the queue.
void request(GroupChatServerAPI &api, int queue)
{
    switch (queue) {
    case Invite:
        api.requestAcceptGroupChatInvite(77, 5);
        break;
    case Mute:
        api.requestSetGroupChatMute(77, 5, true);
        break;
    case Delete:
        api.requestDeleteChat(77, 5);
        break;
    case DeleteForAll:
        api.requestDeleteChatForAll(77, 5);
        break;
    default:
        // The order is turned round here: the struct takes the local chat 5 first and the group 77
        // second, while the calls above take the group first. The last field, the user, is left
        // empty.
        api.sendChatScreenshotTaken({5, 77, {}});
    }
}

// Plays the server's answer for one kind of request. The opaque value has to be the id of the
// stored row, or the API cannot match the answer to it. The invite and mute signals take a signed
// code; the codes used here are below 2^63, so the cast keeps their value.
void queuesAnswer(FakeFrontendConnection &connection, int queue, quint64 opaque, quint64 code)
{
    switch (queue) {
    case Invite:
        emit connection.callbackAcceptGroupChatInviteResult(opaque, qlonglong(code), 77);
        break;
    case Mute:
        emit connection.callbackSetGroupChatMuteResult(opaque, qlonglong(code));
        break;
    case Delete:
        emit connection.callbackDeleteGroupChatResult(opaque, code);
        break;
    case DeleteForAll:
        emit connection.callbackDeleteChatForAllResult(opaque, code);
        break;
    default:
        emit connection.callbackScreenshotTakenResult(opaque, code);
    }
}

// Wherever the tests below use one of the first four codes, the row stays stored for another try.
// kRefused depends on the kind: it removes an invite or mute row but leaves a Delete or Screenshot
// row in place.
constexpr quint64 kLost = 0x4000001000000004ULL;
constexpr quint64 kTimedOut = 0x4000001000000007ULL;
constexpr quint64 kNotSignedIn = 0x4000001000000011ULL;
constexpr quint64 kAlreadyWaiting = 0x4000001000000001ULL;
constexpr quint64 kRefused = 0x4000000200000029ULL;

} // namespace

// A test that needs the API builds its own fixture, since rows and logged signals left by one test
// would upset the exact lists compared in the next.
class TstGroupChatServerApiQueues : public QObject
{
    Q_OBJECT

private slots:
    // The rows outlive the process: their bytes are checked against layouts written by hand
    // (Python's struct), not against the code that writes them.
    void rowsAreStoredInTheirLayout_data()
    {
        // The hex column is the whole stored row and the command column the connection call it
        // leads to. The tail column holds the arguments after the request id, which is not known
        // until the row exists.
        QTest::addColumn<int>("queue");
        QTest::addColumn<QByteArray>("hex");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QVariantList>("tail");
        // An invite is stored as the group id in decimal text: 77 becomes the characters 7 and 7,
        // bytes 37 37.
        QTest::newRow("invite") << int(Invite) << QByteArray("3737") << QStringLiteral("sendAcceptGroupChatInvite")
                                << QVariantList {qint64(77)};
        // Eight bytes of group id with the high byte first, then one byte for the flag: 77 is 4d
        // and mute is 01.
        QTest::newRow("mute") << int(Mute) << QByteArray("000000000000004d01") << QStringLiteral("sendSetGroupChatMute")
                              << QVariantList {qint64(77), true};
        // Group id and local chat, eight bytes each. Both are stored, though the command carries
        // the group alone. Deletion for all has the same layout and differs only in its tag and
        // command.
        QTest::newRow("delete") << int(Delete) << QByteArray("000000000000004d0000000000000005")
                                << QStringLiteral("sendDeleteGroupChat") << QVariantList {qint64(77)};
        QTest::newRow("delete for all") << int(DeleteForAll) << QByteArray("000000000000004d0000000000000005")
                                        << QStringLiteral("sendDeleteChatForAll") << QVariantList {qint64(77)};
        // Here the local chat comes before the group, and the user follows as a length and its
        // bytes. The length ffffffff is how QDataStream writes a null QByteArray; an empty one
        // that is not null would give 00000000.
        QTest::newRow("screenshot") << int(Screenshot) << QByteArray("0000000000000005000000000000004dffffffff")
                                    << QStringLiteral("sendScreenshotTaken") << QVariantList {qint64(77), QByteArray()};
    }

    void rowsAreStoredInTheirLayout()
    {
        QFETCH(int, queue);
        QFETCH(QByteArray, hex);
        QFETCH(QString, command);
        QFETCH(QVariantList, tail);
        GroupChatApiFixture fixture;
        // No sign-in comes first, and still the request is both stored and handed to the
        // connection at once.
        request(*fixture.api, queue);
        QCOMPARE(fixture.rows(tagOf(queue)), QList<QByteArray> {QByteArray::fromHex(hex)});
        const auto calls = fixture.sentCalls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.at(0).name, command);
        // The request id must be the row's id, since a later answer finds its row by nothing else.
        QCOMPARE(calls.at(0).arguments, QVariantList {quint64(fixture.rowIds(tagOf(queue)).at(0))} + tail);
    }

    // Covers values that the requests above do not reach: negative ids, an id that fills all eight
    // bytes and a user that is not empty.
    void payloadsOfOtherValues_data()
    {
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QByteArray>("hex");
        // The text keeps its sign: 2d is the minus, 34 and 32 are the digits 4 and 2.
        QTest::newRow("negative group text") << CachedGroupRequests::groupIdText(-42) << QByteArray("2d3432");
        QTest::newRow("unmute of a negative group")
            << CachedGroupRequests::muteRow(-2, false) << QByteArray("fffffffffffffffe00");
        // Eight different bytes make a wrong byte order visible: 01 has to come first and 08 last,
        // before the flag.
        QTest::newRow("mute of a wide group")
            << CachedGroupRequests::muteRow(0x0102030405060708LL, true) << QByteArray("010203040506070801");
        QTest::newRow("deletion of a negative group")
            << CachedGroupRequests::deletionRow(-1, 9) << QByteArray("ffffffffffffffff0000000000000009");
        // The user is written as its length, 00000002, and then the bytes 61 62 for "ab".
        QTest::newRow("screenshot about a user") << CachedGroupRequests::screenshotRow({5, 77, "ab"})
                                                 << QByteArray("0000000000000005000000000000004d000000026162");
    }

    void payloadsOfOtherValues()
    {
        QFETCH(QByteArray, written);
        QFETCH(QByteArray, hex);
        QCOMPARE(written.toHex(), hex);
    }

    // Invite and mute rows go on success and also on a refusal, and they give no signal, so the
    // row is their only trace. Deletion and screenshot rows go on code 0 alone and report the
    // other answers while the row stays. With kRefused, for example, a mute row is removed and a
    // Delete row is kept.
    void rowsAreRemovedByTheirOwnRule_data()
    {
        QTest::addColumn<int>("queue");
        QTest::addColumn<quint64>("code");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("emitted");
        // A null QString compares equal to the empty text that joining a log without lines gives.
        const QString none;
        const QString deleted = QStringLiteral("callbackDeleteChatResult %1");
        const QString deletedForAll = QStringLiteral("callbackDeleteChatForAllResult %1");
        // The screenshot signal names chat 5 on failure too, while a failed deletion names chat 0.
        const QString screenshot = QStringLiteral("callbackChatScreenshotTakenResult 5 %1");
        QTest::newRow("invite accepted") << int(Invite) << quint64(0) << false << none;
        QTest::newRow("invite refused") << int(Invite) << kRefused << false << none;
        QTest::newRow("invite timed out") << int(Invite) << kTimedOut << true << none;
        QTest::newRow("mute done") << int(Mute) << quint64(0) << false << none;
        QTest::newRow("mute refused") << int(Mute) << kRefused << false << none;
        QTest::newRow("mute lost") << int(Mute) << kLost << true << none;
        QTest::newRow("mute same id waiting") << int(Mute) << kAlreadyWaiting << true << none;
        QTest::newRow("delete done") << int(Delete) << quint64(0) << false << deleted.arg(QLatin1String("5 Ok"));
        QTest::newRow("delete refused") << int(Delete) << kRefused << true
                                        << deleted.arg(QLatin1String("0 UnknownError"));
        QTest::newRow("delete for all done")
            << int(DeleteForAll) << quint64(0) << false << deletedForAll.arg(QLatin1String("5 Ok"));
        QTest::newRow("delete for all signed out")
            << int(DeleteForAll) << kNotSignedIn << true << deletedForAll.arg(QLatin1String("0 UnknownError"));
        QTest::newRow("screenshot done") << int(Screenshot) << quint64(0) << false
                                         << screenshot.arg(QLatin1String("Ok"));
        QTest::newRow("screenshot refused")
            << int(Screenshot) << kRefused << true << screenshot.arg(QLatin1String("UnknownError"));
        // A timeout is told apart from a refusal here, as NetworkError against UnknownError. The
        // deletions above report UnknownError even when signed out.
        QTest::newRow("screenshot timed out")
            << int(Screenshot) << kTimedOut << true << screenshot.arg(QLatin1String("NetworkError"));
    }

    void rowsAreRemovedByTheirOwnRule()
    {
        QFETCH(int, queue);
        QFETCH(quint64, code);
        QFETCH(bool, kept);
        QFETCH(QString, emitted);
        GroupChatApiFixture fixture;
        request(*fixture.api, queue);
        // The id is read before the answer, which may remove the row.
        const qint64 row = fixture.rowIds(tagOf(queue)).at(0);
        queuesAnswer(*fixture.connection, queue, quint64(row), code);
        // Comparing ids and not just the count also shows that a kept row is the same one, not
        // removed and added anew.
        QCOMPARE(fixture.rowIds(tagOf(queue)), kept ? QList<qint64> {row} : QList<qint64>());
        QCOMPARE(fixture.log->lines.join(QLatin1Char('\n')), emitted);
    }

    // Two requests for one group are neither merged nor swapped. Sent in the order asked, they
    // leave group 77 unmuted; the other way round it would end up muted.
    void muteAndUnmuteOfflineGoOutInTheirOrder()
    {
        GroupChatApiFixture fixture;
        fixture.api->requestSetGroupChatMute(77, 5, true);
        fixture.api->requestSetGroupChatMute(77, 5, false);
        const QList<qint64> rows = fixture.rowIds(Tag::SetGroupChatMute);
        for (const qint64 row : rows)
            emit fixture.connection->callbackSetGroupChatMuteResult(quint64(row), qlonglong(kNotSignedIn));
        // Taking the calls empties the list, so the check after the sign-in sees only what was
        // sent again.
        fixture.sentCalls();

        fixture.signIn();
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(
            fixture.sentArguments(QStringLiteral("sendSetGroupChatMute")),
            (QList<QVariantList> {{quint64(rows.at(0)), qint64(77), true}, {quint64(rows.at(1)), qint64(77), false}}));
    }

    // Refused while signed out, then sent again at the next sign-in: in the same run the success
    // names the local chat; after a restart nobody remembers it.
    void aDeletionWhileSignedOutSucceedsAtTheNextSignIn_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::addColumn<QString>("done");
        QTest::newRow("same run") << false << QStringLiteral("callbackDeleteChatResult 5 Ok");
        QTest::newRow("after a restart") << true << QStringLiteral("callbackDeleteChatResult 0 Ok");
    }

    void aDeletionWhileSignedOutSucceedsAtTheNextSignIn()
    {
        QFETCH(bool, restart);
        QFETCH(QString, done);
        GroupChatApiFixture fixture;
        fixture.api->requestDeleteChat(77, 5);
        const qint64 row = fixture.rowIds(Tag::DeleteChat).at(0);
        emit fixture.connection->callbackDeleteGroupChatResult(quint64(row), kNotSignedIn);
        // The failure is told at once although the row stays, so one request can give two results:
        // this one and the success after the sign-in.
        QCOMPARE(fixture.log->lines, QStringList {QStringLiteral("callbackDeleteChatResult 0 UnknownError")});
        fixture.sentCalls();
        if (restart)
            fixture.restart();

        // The id read before the restart is used again here, so row ids have to survive it.
        fixture.signIn();
        QCOMPARE(fixture.sentArguments(QStringLiteral("sendDeleteGroupChat")),
                 QList<QVariantList> {(QVariantList {quint64(row), qint64(77)})});
        fixture.log->lines.clear();
        emit fixture.connection->callbackDeleteGroupChatResult(quint64(row), 0);
        QCOMPARE(fixture.log->lines, QStringList {done});
        QVERIFY(fixture.rows(Tag::DeleteChat).isEmpty());
    }

    // A deletion sent again after a restart answers with chat 0, but this notice still has to name
    // chat 5.
    void aScreenshotNoticeResentAfterARestartNamesItsChat()
    {
        GroupChatApiFixture fixture;
        fixture.api->sendChatScreenshotTaken({5, 77, {}});
        const qint64 row = fixture.rowIds(Tag::ChatScreenshotTaken).at(0);
        fixture.sentCalls();
        fixture.restart();
        fixture.signIn();
        QCOMPARE(fixture.sentArguments(QStringLiteral("sendScreenshotTaken")).size(), 1);
        emit fixture.connection->callbackScreenshotTakenResult(quint64(row), 0);
        // The log is not cleared after the sign-in, and the answer is expected as its second line.
        // If the log is shorter, value() gives an empty string, which fails the comparison without
        // an assert.
        QCOMPARE(fixture.log->lines.value(1), QStringLiteral("callbackChatScreenshotTakenResult 5 Ok"));
        QVERIFY(fixture.rows(Tag::ChatScreenshotTaken).isEmpty());
    }

    void anUnknownScreenshotAnswerIsOnlyLogged()
    {
        GroupChatApiFixture fixture;
        fixture.api->sendChatScreenshotTaken({5, 77, {}});
        const qint64 row = fixture.rowIds(Tag::ChatScreenshotTaken).at(0);
        // Has to be set before the answer is emitted. QTest also fails the test if the message
        // never comes, so this checks that the stray id is logged.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("invalid opaqueData rcvd:.*12345")));
        emit fixture.connection->callbackScreenshotTakenResult(12345, 0);
        QVERIFY(fixture.log->lines.isEmpty());
        QCOMPARE(fixture.rowIds(Tag::ChatScreenshotTaken), QList<qint64> {row});
    }

    // Rows cut short or not numbers, from an older or damaged store, go out with zeros.
    void shortRowsGoOutWithZeros()
    {
        GroupChatApiFixture fixture;
        auto &storage = *fixture.storage;
        // "x1" is not a decimal number, so the group id is sent as 0.
        const qint64 invite = storage.addNewRequest(Tag::AcceptGroupChatInvite, "x1");
        // Two bytes where nine are expected: the group reads as 0 and the flag as false.
        const qint64 mute = storage.addNewRequest(Tag::SetGroupChatMute, "ab");
        // Four bytes do not even fill the first id, so the group is sent as 0 and the user as
        // empty.
        const qint64 screenshot = storage.addNewRequest(Tag::ChatScreenshotTaken, QByteArray::fromHex("00000000"));
        const qint64 deletion = storage.addNewRequest(Tag::DeleteChat, QByteArray());
        fixture.signIn();
        const auto calls = fixture.sentCalls();
        // Four rows, but five calls: the sign-in makes one more, at index 3, which is not looked
        // at here. The deletion is therefore found at index 4.
        QCOMPARE(calls.size(), 5);
        QCOMPARE(calls.at(0).arguments, (QVariantList {quint64(invite), qint64(0)}));
        QCOMPARE(calls.at(1).arguments, (QVariantList {quint64(mute), qint64(0), false}));
        QCOMPARE(calls.at(2).arguments, (QVariantList {quint64(screenshot), qint64(0), QByteArray()}));
        QCOMPARE(calls.at(4).arguments, (QVariantList {quint64(deletion), qint64(0)}));
    }
};

ZORBEL_TEST(TstGroupChatServerApiQueues)
#include "tst_group_chat_server_api_queues.moc"
