/*
 * Checks how the API turns a server answer into a signal with a result value, or into no signal,
 * and how its requests pass their arguments to the connection. A data row names an operation and a
 * code, the answers table emits the matching connection signal, and the fixture's log holds what
 * the API emitted as lines of text. One code can give different results in different operations,
 * so the expected line is written out for each pair. All tests share one fixture, and init empties
 * its calls and its log before every row.
 */
#include "group_chat_api_fixture.h"
#include "test_registry.h"

#include <QtTest>

#include <functional>

using namespace group_chat_test;

namespace {

constexpr quint64 kResultsAlreadyWaiting = 0x4000001000000001ULL;
constexpr quint64 kResultsLost = 0x4000001000000004ULL;
constexpr quint64 kResultsTimedOut = 0x4000001000000007ULL;
constexpr quint64 kResultsNotSignedIn = 0x4000001000000011ULL;
constexpr quint64 kPartsFailed = 0x4000001000000013ULL;
constexpr quint64 kDb = 0x4000000100000014ULL;
constexpr quint64 kNoUser = 0x400000020000001bULL;
constexpr quint64 kNoRights = 0x4000000200000029ULL;
constexpr quint64 kLastAdmin = 0x400000020000002aULL;
// These three have no fixed result across operations. k38, for example, gives NetworkError for a
// linked chat but UnknownError for a comments chat, and k39 gives UnknownError for the first and
// UrlError1 for the second.
constexpr quint64 k37 = 0x4000000200000037ULL;
constexpr quint64 k38 = 0x4000000200000038ULL;
constexpr quint64 k39 = 0x4000000200000039ULL;
constexpr quint64 kUrl1 = 0x4000002000000001ULL;
constexpr quint64 kUrl3 = 0x4000002000000003ULL;
constexpr quint64 kUrl4 = 0x4000002000000004ULL;
constexpr quint64 kUrl5 = 0x4000002000000005ULL;

// Comes back as the 7 in the expected lines, in those signals that carry a request id.
constexpr quint64 kOpaque = 7;

// How the connection answers each operation: the answer signal with request id 7, the code, and
// a payload that shows whether it is passed on.
using Answer = std::function<void(FakeFrontendConnection &, quint64 code, const QByteArray &payload)>;

// The keys are the texts of the operation column below. The table is built at the first call and
// then reused. A key that is not in it would yield an empty function, and calling that throws, so
// the test checks for the key first.
const QHash<QString, Answer> &answers()
{
    using C = FakeFrontendConnection;
    static const QHash<QString, Answer> table {
        {QStringLiteral("single chat"),
         [](C &c, quint64 code, const QByteArray &h) { emit c.callbackNewSingleChatResult(kOpaque, code, 70, 5, h); }},
        {QStringLiteral("group creation"),
         [](C &c, quint64 code, const QByteArray &) { emit c.callbackNewGroupChatV4Result(kOpaque, code, 70); }},
        {QStringLiteral("get or create"),
         [](C &c, quint64 code, const QByteArray &) {
             emit c.callbackCreateOrJoinNewGroupChatResult(kOpaque, code, 70);
         }},
        {QStringLiteral("linked chat"),
         [](C &c, quint64 code, const QByteArray &) {
             ChatInfoParams params;
             // One field is enough to show that the struct reaches the signal; the log prints it
             // as {"linked"}.
             params.chatName = QStringLiteral("linked");
             emit c.callbackGetLinkedChatInfoByUrlResult(kOpaque, code, 70, params);
         }},
        {QStringLiteral("comments chat"),
         [](C &c, quint64 code, const QByteArray &) {
             ChatCommentsInfoParams params;
             // Printed as {3} in the expected lines.
             params.commentsCount = 3;
             emit c.callbackGetChatCommentsInfoResult(kOpaque, code, 70, params);
         }},
        {QStringLiteral("join link"),
         [](C &c, quint64 code, const QByteArray &url) {
             emit c.callbackGetShortUrlToChatResult(kOpaque, code, 70, url);
         }},
        {QStringLiteral("join"),
         [](C &c, quint64 code, const QByteArray &) { emit c.callbackJoinToChatResult(kOpaque, code); }},
        {QStringLiteral("which link"),
         [](C &c, quint64 code, const QByteArray &url) { emit c.callbackWhichUrlResult(kOpaque, code, 2, url); }},
        {QStringLiteral("rename"),
         [](C &c, quint64 code, const QByteArray &) { emit c.callbackUpdateGroupChatNameResult(kOpaque, code); }},
        {QStringLiteral("avatar"),
         [](C &c, quint64 code, const QByteArray &) { emit c.callbackUpdateGroupChatAvatarV2Result(kOpaque, code); }},
        {QStringLiteral("add member"),
         [](C &c, quint64 code, const QByteArray &) { emit c.callbackAddNewGroupChatUserResult(kOpaque, code); }},
        {QStringLiteral("remove member"),
         [](C &c, quint64 code, const QByteArray &) { emit c.callbackExcludeGroupChatUserResult(kOpaque, code); }},
        {QStringLiteral("member lists"),
         [](C &c, quint64 code, const QByteArray &) {
             // The signal takes a signed code. The codes above are all below 2^63, so the cast
             // does not change them.
             emit c.callbackUpdateGroupChatMembersResult(kOpaque, qlonglong(code));
         }},
        {QStringLiteral("admin"),
         [](C &c, quint64 code, const QByteArray &) {
             emit c.callbackSetGroupChatAdminResult(kOpaque, qlonglong(code));
         }},
        {QStringLiteral("close"),
         [](C &c, quint64 code, const QByteArray &) { emit c.callbackCloseGroupChatResult(kOpaque, qlonglong(code)); }},
        {QStringLiteral("leave"),
         [](C &c, quint64 code, const QByteArray &) {
             emit c.callbackUnsubscribeGroupChatResult(kOpaque, qlonglong(code));
         }},
        {QStringLiteral("check if changed"),
         [](C &c, quint64 code, const QByteArray &name) {
             CheckAndGetChatInfoIfChangedResultParams params;
             // The payload serves as the chat name, so a row can show whether the name is set or
             // null.
             params.chatName = name;
             // The 0x0a appears as 10 in the expected lines, since the log prints it in decimal.
             emit c.callbackCheckAndGetChatInfoIfChangedResult(kOpaque, code, 0x0a, params);
         }},
        {QStringLiteral("group list"),
         [](C &c, quint64 code, const QByteArray &) {
             emit c.callbackGetUserGroupChatsResult(kOpaque, code, {70, 71});
         }},
    };
    return table;
}

} // namespace

class TstGroupChatServerApiResults : public QObject
{
    Q_OBJECT

    // Nothing here touches the table, so one container serves every row.
    std::unique_ptr<GroupChatApiFixture> fixture_;

private slots:
    void initTestCase() { fixture_ = std::make_unique<GroupChatApiFixture>(); }

    void init()
    {
        // sentCalls hands over the recorded calls and empties the list, so dropping its result is
        // the reset. QTest runs init before every data row, which is why a row can expect exactly
        // one call or one line.
        fixture_->sentCalls();
        fixture_->log->lines.clear();
    }

    void cleanupTestCase() { fixture_.reset(); }

    // The rows are grouped by operation, success first where it is covered, then the codes that
    // operation tells apart. A code's result in one group says nothing about its result in
    // another, so a change to one mapping should be checked against that operation's own rows.
    void answersMapToSignals_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<quint64>("code");
        QTest::addColumn<QByteArray>("payload");
        // The one signal line an answer gives, empty for none.
        QTest::addColumn<QString>("emitted");
        // Turns the operation into a QString before adding it, because QTest requires the value
        // streamed in to have exactly the type of its column.
        auto row = [](const char *name, const char *operation, quint64 code, const QByteArray &payload,
                      const QString &emitted) {
            QTest::newRow(name) << QString::fromLatin1(operation) << code << payload << emitted;
        };
        // A null array, which the log prints as null. An array that is empty but not null is
        // printed as "", and some rows below rely on the difference.
        const QByteArray none;

        row("single chat ok", "single chat", 0, "h", QStringLiteral("callbackNewSingleChatResult 7 70 Ok 5 \"h\""));
        // Timed out and signed out are both NetworkError for a single chat. The group id 70 and
        // the chat 5 are passed on with a failure as well.
        row("single chat timed out", "single chat", kResultsTimedOut, {},
            QStringLiteral("callbackNewSingleChatResult 7 70 NetworkError 5 null"));
        row("single chat signed out", "single chat", kResultsNotSignedIn, {},
            QStringLiteral("callbackNewSingleChatResult 7 70 NetworkError 5 null"));
        row("single chat refused", "single chat", kDb, {},
            QStringLiteral("callbackNewSingleChatResult 7 70 UnknownError 5 null"));
        row("group created", "group creation", 0, none, QStringLiteral("callbackCreateGroupChatV3Result 7 70 Ok"));
        // For a group creation a timeout is UnknownError, while a lost connection and a missing
        // sign-in are NetworkError. The single chat above reports the same timeout as
        // NetworkError.
        row("group creation timed out", "group creation", kResultsTimedOut, none,
            QStringLiteral("callbackCreateGroupChatV3Result 7 70 UnknownError"));
        row("group creation lost", "group creation", kResultsLost, none,
            QStringLiteral("callbackCreateGroupChatV3Result 7 70 NetworkError"));
        row("group creation signed out", "group creation", kResultsNotSignedIn, none,
            QStringLiteral("callbackCreateGroupChatV3Result 7 70 NetworkError"));

        // Only the result name changes from row to row: request id 7 and group id 70 are passed on
        // with every code tried here.
        const QString getOrCreate = QStringLiteral("callbackCreateOrJoinNewGroupChatResult 7 "
                                                   "GroupChatServerApiInterface::GetLinkedChatInfoByUrlResult::%1 70");
        row("get or create ok", "get or create", 0, none, getOrCreate.arg(QLatin1String("Ok")));
        row("get or create db", "get or create", kDb, none, getOrCreate.arg(QLatin1String("DbError")));
        row("get or create link 1", "get or create", kUrl1, none, getOrCreate.arg(QLatin1String("UrlError1")));
        row("get or create link 5", "get or create", kUrl5, none, getOrCreate.arg(QLatin1String("UrlError5")));
        // k37 and k38 part ways here: the first falls to UnknownError, the second is NetworkError.
        row("get or create 37", "get or create", k37, none, getOrCreate.arg(QLatin1String("UnknownError")));
        row("get or create 38", "get or create", k38, none, getOrCreate.arg(QLatin1String("NetworkError")));
        row("get or create timed out", "get or create", kResultsTimedOut, none,
            getOrCreate.arg(QLatin1String("NetworkError")));
        // A request id that is still waiting has no result of its own in this operation. Renaming
        // and adding a member report it as Pending.
        row("get or create same id waiting", "get or create", kResultsAlreadyWaiting, none,
            getOrCreate.arg(QLatin1String("UnknownError")));
        row("get or create parts failed", "get or create", kPartsFailed, none,
            getOrCreate.arg(QLatin1String("UnknownError")));

        // This signal has no request id, so the 7 is missing from the line: the result is followed
        // by the group 70 and the chat's name.
        const QString linked = QStringLiteral(
            "callbackGetLinkedChatInfoByUrlResult GroupChatServerApiInterface::GetLinkedChatInfoByUrlResult::%1 70 "
            "{\"linked\"}");
        row("linked ok", "linked chat", 0, none, linked.arg(QLatin1String("Ok")));
        // The same code gives UnknownError for get or create above.
        row("linked 37", "linked chat", k37, none, linked.arg(QLatin1String("UrlError5")));
        row("linked 38", "linked chat", k38, none, linked.arg(QLatin1String("NetworkError")));
        row("linked 39", "linked chat", k39, none, linked.arg(QLatin1String("UnknownError")));
        row("linked link 1", "linked chat", kUrl1, none, linked.arg(QLatin1String("UrlError1")));
        row("linked lost", "linked chat", kResultsLost, none, linked.arg(QLatin1String("NetworkError")));

        // The order differs from get or create: the result comes first, then request id 7, then
        // group 70.
        const QString comments = QStringLiteral(
            "callbackGetChatCommentsInfoByUrlResult GroupChatServerApiInterface::GetLinkedChatInfoByUrlResult::%1 "
            "7 70 {3}");
        row("comments ok", "comments chat", 0, none, comments.arg(QLatin1String("Ok")));
        row("comments 37", "comments chat", k37, none, comments.arg(QLatin1String("UrlError5")));
        // The mapping departs from the linked chat's here and in the next two rows. k38 and kUrl1
        // become UnknownError, and k39, which is UnknownError there, becomes UrlError1.
        row("comments 38", "comments chat", k38, none, comments.arg(QLatin1String("UnknownError")));
        row("comments 39", "comments chat", k39, none, comments.arg(QLatin1String("UrlError1")));
        row("comments link 1", "comments chat", kUrl1, none, comments.arg(QLatin1String("UnknownError")));
        row("comments db", "comments chat", kDb, none, comments.arg(QLatin1String("DbError")));
        row("comments signed out", "comments chat", kResultsNotSignedIn, none,
            comments.arg(QLatin1String("NetworkError")));

        // This line names the group 70 and no request id. Both placeholders are filled in one
        // call, so a percent sign in the first text could not be taken for the second placeholder.
        const QString joinLink
            = QStringLiteral("callbackJoinUrlResult 70 GroupChatServerApiInterface::JoinUrlResult::%1 %2");
        row("join link", "join link", 0, "https://l/x",
            joinLink.arg(QLatin1String("Ok"), QLatin1String("\"https://l/x\"")));
        // The explicit length keeps what follows the zero byte: 11 bytes of link, the zero and 4
        // bytes of junk make 16. The signal must carry the link only up to the zero.
        row("join link padded", "join link", 0, QByteArray("https://l/x\0junk", 16),
            joinLink.arg(QLatin1String("Ok"), QLatin1String("\"https://l/x\"")));
        // Empty and null links stay distinct on their way through: this one is printed as "" and
        // the next as null.
        row("join link empty", "join link", 0, "", joinLink.arg(QLatin1String("Ok"), QLatin1String("\"\"")));
        row("join link null", "join link", 0, none, joinLink.arg(QLatin1String("Ok"), QLatin1String("null")));
        // The answer does carry a link here, but with an error code the signal must give null in
        // its place.
        row("join link 4", "join link", kUrl4, "https://l/x",
            joinLink.arg(QLatin1String("UrlError4"), QLatin1String("null")));
        row("join link 1", "join link", kUrl1, none, joinLink.arg(QLatin1String("UrlError1"), QLatin1String("null")));
        row("join link 5", "join link", kUrl5, none, joinLink.arg(QLatin1String("UrlError5"), QLatin1String("null")));
        row("join link timed out", "join link", kResultsTimedOut, none,
            joinLink.arg(QLatin1String("NetworkError"), QLatin1String("null")));
        // kUrl3 has no result of its own for a join link, while the operation that asks which link
        // it is reports it as UrlError3.
        row("join link 3", "join link", kUrl3, none,
            joinLink.arg(QLatin1String("UnknownError"), QLatin1String("null")));

        const QString join
            = QStringLiteral("callbackJoinToChatResult 7 GroupChatServerApiInterface::JoinToChatResult::%1");
        row("join ok", "join", 0, none, join.arg(QLatin1String("Ok")));
        row("join link 1 refused", "join", kUrl1, none, join.arg(QLatin1String("UrlError1")));
        row("join signed out", "join", kResultsNotSignedIn, none, join.arg(QLatin1String("NetworkError")));
        // Joining tells kUrl1 apart but not kUrl5, which the join link rows above report as
        // UrlError5.
        row("join link 5 refused", "join", kUrl5, none, join.arg(QLatin1String("UnknownError")));

        const QString which
            = QStringLiteral("callbackWhichUrlResult 7 GroupChatServerApiInterface::WhichUrlResult::%1 %2");
        // On success the braces hold an empty first text, the link as it came, query included, and
        // the number 2.
        row("which ok", "which link", 0, "https://x/?chid=1&key=2",
            which.arg(QLatin1String("Ok"), QLatin1String("{\"\" \"https://x/?chid=1&key=2\" 2}")));
        // With an error the signal carries an unfilled struct, {null null 0}, although this answer
        // came with a link and the number 2.
        row("which 3", "which link", kUrl3, "https://x",
            which.arg(QLatin1String("UrlError3"), QLatin1String("{null null 0}")));
        row("which 5", "which link", kUrl5, none,
            which.arg(QLatin1String("UrlError5"), QLatin1String("{null null 0}")));
        row("which lost", "which link", kResultsLost, none,
            which.arg(QLatin1String("NetworkError"), QLatin1String("{null null 0}")));
        row("which other", "which link", kDb, none,
            which.arg(QLatin1String("UnknownError"), QLatin1String("{null null 0}")));

        row("rename ok", "rename", 0, none, QStringLiteral("callbackUpdateGroupChatNameResult 7 Ok"));
        // Pending is given for the code that says the same id is still waiting; adding a member,
        // below, does the same.
        row("rename still waiting", "rename", kResultsAlreadyWaiting, none,
            QStringLiteral("callbackUpdateGroupChatNameResult 7 Pending"));
        row("rename without rights", "rename", kNoRights, none,
            QStringLiteral("callbackUpdateGroupChatNameResult 7 InsufficientPrivileges"));
        // A rename that timed out is UnknownError, not NetworkError, unlike one made while signed
        // out.
        row("rename timed out", "rename", kResultsTimedOut, none,
            QStringLiteral("callbackUpdateGroupChatNameResult 7 UnknownError"));
        row("rename signed out", "rename", kResultsNotSignedIn, none,
            QStringLiteral("callbackUpdateGroupChatNameResult 7 NetworkError"));
        row("avatar lost", "avatar", kResultsLost, none,
            QStringLiteral("callbackUpdateGroupChatAvatarV2Result 7 NetworkError"));
        row("add member still waiting", "add member", kResultsAlreadyWaiting, none,
            QStringLiteral("callbackAddNewGroupChatUserResult 7 Pending"));
        // The last-admin code has a named result only when leaving a group, further down. Removing
        // a member reports it as UnknownError.
        row("remove member refused", "remove member", kLastAdmin, none,
            QStringLiteral("callbackDeleteGroupChatUserResult 7 UnknownError"));
        // For the member lists a timeout is NetworkError, whereas a rename and an admin change
        // report it as UnknownError.
        row("member lists timed out", "member lists", kResultsTimedOut, none,
            QStringLiteral("callbackUpdateGroupChatMembersResult 7 NetworkError"));
        row("member lists without rights", "member lists", kNoRights, none,
            QStringLiteral("callbackUpdateGroupChatMembersResult 7 InsufficientPrivileges"));
        // Not Pending: the member lists have no such result here, though a rename and a single
        // added member do.
        row("member lists still waiting", "member lists", kResultsAlreadyWaiting, none,
            QStringLiteral("callbackUpdateGroupChatMembersResult 7 UnknownError"));
        row("admin without rights", "admin", kNoRights, none,
            QStringLiteral("callbackSetGroupChatAdminResult 7 InsufficientPrivileges"));
        row("admin still waiting", "admin", kResultsAlreadyWaiting, none,
            QStringLiteral("callbackSetGroupChatAdminResult 7 UnknownError"));
        row("admin timed out", "admin", kResultsTimedOut, none,
            QStringLiteral("callbackSetGroupChatAdminResult 7 UnknownError"));
        row("close without rights", "close", kNoRights, none,
            QStringLiteral("callbackCloseGroupChatResult 7 InsufficientPrivileges"));
        row("close lost", "close", kResultsLost, none, QStringLiteral("callbackCloseGroupChatResult 7 NetworkError"));
        row("leave as last admin", "leave", kLastAdmin, none,
            QStringLiteral("callbackLeaveGroupChatResult 7 LastAdminError"));
        row("leave ok", "leave", 0, none, QStringLiteral("callbackLeaveGroupChatResult 7 Ok"));

        // The result comes first, then request id 7, the 10 that the answers table sends as 0x0a,
        // and the chat's name in braces.
        const QString changed
            = QStringLiteral("callbackCheckAndGetChatInfoIfChangedResult GroupChatServerApiInterface::"
                             "GroupChatInfoResult::%1 7 10 %2");
        row("check ok", "check if changed", 0, "new", changed.arg(QLatin1String("Ok"), QLatin1String("{\"new\"}")));
        row("check db", "check if changed", kDb, none, changed.arg(QLatin1String("DbError"), QLatin1String("{null}")));
        // A timeout gives no result for the chat. What is emitted in its place is
        // callbackGroupsScheduled, while the two codes after it give no signal at all.
        row("check timed out", "check if changed", kResultsTimedOut, none, QStringLiteral("callbackGroupsScheduled"));
        row("check lost", "check if changed", kResultsLost, none, QString());
        row("check still waiting", "check if changed", kResultsAlreadyWaiting, none, QString());

        // This signal passes the code on as a plain number and not as a result name, and the
        // groups 70 and 71 go with it even when the code is an error.
        row("group list", "group list", 0, none, QStringLiteral("callbackGetUserGroupChatsResult (70, 71) 0"));
        row("group list refused", "group list", kDb, none,
            QStringLiteral("callbackGetUserGroupChatsResult (70, 71) %1").arg(kDb));
    }

    void answersMapToSignals()
    {
        QFETCH(QString, operation);
        QFETCH(quint64, code);
        QFETCH(QByteArray, payload);
        QFETCH(QString, emitted);
        auto &fixture = *fixture_;
        QVERIFY(answers().contains(operation));
        answers().value(operation)(*fixture.connection, code, payload);
        // The whole log is joined and compared, so a second signal fails the row just as a wrong
        // one does.
        QCOMPARE(fixture.log->lines.join(QLatin1Char('\n')), emitted);
    }

    // A big avatar is fetched under a request id of its own, not the chat's, which the chat's own
    // changes go by; its answer is told under the chat's cached id, once.
    void bigAvatarAnswersReachTheChatThatAsked_data()
    {
        QTest::addColumn<quint64>("code");
        QTest::addColumn<QByteArray>("payload");
        // The one signal line the answer gives, empty for none.
        QTest::addColumn<QString>("emitted");
        const QString avatar = QStringLiteral("callbackGetGroupBigAvatarV2Result GroupChatServerApiInterface::"
                                              "GroupChatInfoResult::%1 7 70 %2");
        const QByteArray none;
        QTest::newRow("big avatar") << quint64(0) << QByteArray("png")
                                    << avatar.arg(QLatin1String("Ok"), QLatin1String("\"png\""));
        QTest::newRow("big avatar no user")
            << kNoUser << none << avatar.arg(QLatin1String("UserNotExist"), QLatin1String("null"));
        QTest::newRow("big avatar other")
            << kNoRights << none << avatar.arg(QLatin1String("UnknownError"), QLatin1String("null"));
        // In this row and the next two the answer gives no signal, so the chat is told nothing
        // about the failed fetch.
        QTest::newRow("big avatar timed out") << kResultsTimedOut << none << QString();
        QTest::newRow("big avatar signed out") << kResultsNotSignedIn << none << QString();
        QTest::newRow("big avatar still waiting") << kResultsAlreadyWaiting << none << QString();
    }

    void bigAvatarAnswersReachTheChatThatAsked()
    {
        QFETCH(quint64, code);
        QFETCH(QByteArray, payload);
        QFETCH(QString, emitted);
        auto &fixture = *fixture_;
        // 70 is the group and 7 the chat's cached id. The connection is asked for group 70 under a
        // new id, and the expected line names the chat as 7.
        fixture.api->requestGetGroupChatBigAvatarV2(70, qint64(kOpaque));
        const QList<QVariantList> sent = fixture.sentArguments(QStringLiteral("sendGetGroupAvatarV2"));
        QCOMPARE(sent.size(), 1);
        // The API picks this id itself, so the test has to read it from the recorded call before
        // it can answer.
        const quint64 fetch = sent.constFirst().value(0).value<quint64>();
        QVERIFY(fetch != kOpaque);
        QCOMPARE(sent.constFirst().value(1).value<qint64>(), qint64(70));
        // Under the chat's id it is the answer of another request.
        emit fixture.connection->callbackGetGroupAvatarV2Result(kOpaque, 0, 70, "other");
        QCOMPARE(fixture.log->lines, QStringList());
        emit fixture.connection->callbackGetGroupAvatarV2Result(fetch, code, 70, payload);
        // The first answer uses the id up, so a second one must give nothing. In the rows that
        // expect no signal this also shows that the fetch is over after the failure: a request
        // still open would emit this successful answer.
        emit fixture.connection->callbackGetGroupAvatarV2Result(fetch, 0, 70, "again");
        QCOMPARE(fixture.log->lines.join(QLatin1Char('\n')), emitted);
    }

    // In the expected arguments 9 is the request id and 50 the group. The connection takes the
    // request id first, while several API calls take the group first, so a mix-up of the two shows
    // as 50 and 9 swapped.
    void requestsCarryTheirArguments_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QVariantList>("arguments");
        using Pairs = QList<QPair<QByteArray, QByteArray>>;
        QTest::newRow("single chat") << QStringLiteral("single chat") << QStringLiteral("sendNewSingleChat")
                                     << QVariantList {quint64(9), QByteArray("peer"), qint64(3)};
        // The name has to leave as UTF-8, with c3 bc for the one letter outside ASCII. The members
        // travel as pairs of byte arrays, wrapped in a QVariant as a list type of their own.
        QTest::newRow("group creation") << QStringLiteral("group creation") << QStringLiteral("sendNewGroupChatV4")
                                        << QVariantList {quint64(9),
                                                         QByteArray("Gr\xc3\xbcppe"),
                                                         QByteArray("big"),
                                                         QByteArray("small"),
                                                         QVariant::fromValue(Pairs {{"h1", "d1"}}),
                                                         qint64(3),
                                                         QByteArray("me")};
        QTest::newRow("rename") << QStringLiteral("rename") << QStringLiteral("sendUpdateGroupName")
                                << QVariantList {quint64(9), qint64(50), QByteArray("Gr\xc3\xbcppe")};
        // Adding and removing share one command with two lists: pairs to add, then hashes to
        // remove. A request fills one of them, and the other must go out empty.
        QTest::newRow("add members") << QStringLiteral("add members") << QStringLiteral("sendUpdateGroupChatMembers")
                                     << QVariantList {quint64(9), qint64(50), QVariant::fromValue(Pairs {{"h1", "d1"}}),
                                                      QVariant::fromValue(QList<QByteArray>())};
        QTest::newRow("remove members") << QStringLiteral("remove members")
                                        << QStringLiteral("sendUpdateGroupChatMembers")
                                        << QVariantList {quint64(9), qint64(50), QVariant::fromValue(Pairs()),
                                                         QVariant::fromValue(QList<QByteArray> {"h1", "h2"})};
        QTest::newRow("admin") << QStringLiteral("admin") << QStringLiteral("sendSetGroupChatAdmin")
                               << QVariantList {quint64(9), qint64(50), QByteArray("h1"), true};
        // The one row without a request id: the command starts with the list of members, followed
        // by the group and the activity as a 16-bit number.
        QTest::newRow("activity") << QStringLiteral("activity") << QStringLiteral("sendGroupActivityStatus")
                                  << QVariantList {QVariant::fromValue(QList<QByteArray> {"h1"}), qint64(50),
                                                   ushort(0xfffe)};
        // The API call is given only the id and the link; the third argument must then be an empty
        // array.
        QTest::newRow("which link") << QStringLiteral("which link") << QStringLiteral("sendWhichUrl")
                                    << QVariantList {quint64(9), QByteArray("u"), QByteArray()};
        QTest::newRow("join") << QStringLiteral("join") << QStringLiteral("sendJoinToChat")
                              << QVariantList {quint64(9), qint64(50), qint64(4), QByteArray("r\xc3\xa9"), true};
        QTest::newRow("check if changed")
            << QStringLiteral("check if changed") << QStringLiteral("sendCheckAndGetChatInfoIfChanged")
            << QVariantList {quint64(9), qint64(50), quint64(1), quint64(2), quint64(3)};
    }

    void requestsCarryTheirArguments()
    {
        QFETCH(QString, request);
        QFETCH(QString, command);
        QFETCH(QVariantList, arguments);
        auto &fixture = *fixture_;
        auto &api = *fixture.api;
        const QString name = QString::fromUtf8("Gr\xc3\xbcppe");
        // The texts match the request column. A name that fits no branch makes no call, and the
        // size check after the chain then fails the row.
        if (request == QLatin1String("single chat"))
            api.requestCreateOrJoinNewSingleChat(9, "peer", 3);
        else if (request == QLatin1String("group creation"))
            api.requestCreateGroupChatV4(9, name, "big", "small", {{"h1", "d1"}}, 3, QStringLiteral("me"));
        else if (request == QLatin1String("rename"))
            api.requestUpdateChatName(50, 9, name);
        else if (request == QLatin1String("add members"))
            api.requestAddMembersToChat(50, 9, {{"h1", "d1"}});
        else if (request == QLatin1String("remove members"))
            api.requestRemoveMembersFromChat(50, 9, {"h1", "h2"});
        else if (request == QLatin1String("admin"))
            api.requestSetGroupChatAdmin(50, 9, "h1", true);
        else if (request == QLatin1String("activity"))
            api.sendGroupChatActivityStatus(50, {"h1"}, static_cast<CoreApi::ChatActivity>(0xfffe));
        else if (request == QLatin1String("which link"))
            api.requestWhichUrl(9, "u");
        else if (request == QLatin1String("join"))
            api.requestJoinToChat(9, 50, 4, QString::fromUtf8("r\xc3\xa9"), true);
        else if (request == QLatin1String("check if changed"))
            api.requestCheckAndGetChatInfoIfChanged(9, 50, 1, 2, 3);
        const auto calls = fixture.sentCalls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.at(0).name, command);
        QCOMPARE(calls.at(0).arguments.size(), arguments.size());
        // Lists wrapped in a QVariant may not compare equal by themselves, so an argument also
        // passes when its text from describeVariant matches. On failure the message gives the
        // index of the argument.
        for (int i = 0; i < arguments.size(); ++i)
            QVERIFY2(calls.at(0).arguments.at(i) == arguments.at(i)
                         || describeVariant(calls.at(0).arguments.at(i)) == describeVariant(arguments.at(i)),
                     qPrintable(QStringLiteral("argument %1").arg(i)));
    }

    // The chats model sends the flag as it stands: true only looks at the chat.
    void getOrCreatePassesTheTemporaryFlagThrough_data()
    {
        QTest::addColumn<bool>("temporary");
        QTest::newRow("temporary") << true;
        QTest::newRow("joining") << false;
    }

    void getOrCreatePassesTheTemporaryFlagThrough()
    {
        QFETCH(bool, temporary);
        auto &fixture = *fixture_;
        // The link is passed as text with one letter outside ASCII and has to arrive as its UTF-8
        // bytes, c3 a9, without percent encoding.
        fixture.api->requestCreateOrJoinNewGroupChat(9, QString::fromUtf8("https://p/\xc3\xa9"), QStringLiteral("ref"),
                                                     5, temporary);
        const auto calls = fixture.sentCalls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.at(0).name, QStringLiteral("sendCreateOrJoinNewGroupChat"));
        QCOMPARE(calls.at(0).arguments.at(0).value<quint64>(), quint64(9));
        // The arguments after the request id travel in one struct, which is taken out of the
        // QVariant to check its fields one by one.
        const auto data = calls.at(0).arguments.at(1).value<CreateOrJoinNewGroupChatData>();
        QCOMPARE(data.temporary, temporary);
        QCOMPARE(data.parentUrl, QByteArray("https://p/\xc3\xa9"));
        QCOMPARE(data.referrer, QByteArray("ref"));
        QCOMPARE(data.chatPropertiesBits, qint64(5));
        // The call supplies no name and no members, so these fields must stay unset instead of
        // carrying made-up values.
        QVERIFY(data.groupChatName.isNull() && data.groupChatMembersHashAndDescription.isEmpty());
    }

    void activityNoticesPassThrough()
    {
        auto &fixture = *fixture_;
        // The activity is not tied to any request. 0xfffe must come out unchanged, as 65534 in the
        // log.
        emit fixture.connection->callbackGroupChatActivityStatusChanged("h1", 50, 0xfffe);
        QCOMPARE(fixture.log->lines,
                 QStringList {QStringLiteral("callbackGroupChatActivityStatusNotify 50 \"h1\" 65534")});
    }

private:
    // Gives list arguments a text that can be compared, with a prefix for the kind of list: the
    // pair h1 and d1 becomes "pairs:h1/d1", and the hashes h1 and h2 become "list:h1,h2". The
    // prefix keeps an empty list of pairs apart from an empty list of hashes.
    static QString describeVariant(const QVariant &value)
    {
        if (value.canConvert<QList<QPair<QByteArray, QByteArray>>>()) {
            QStringList parts;
            for (const auto &pair : value.value<QList<QPair<QByteArray, QByteArray>>>())
                parts.append(QString::fromLatin1(pair.first + '/' + pair.second));
            // A value may be convertible to a list of pairs without being one, so the exact type
            // decides whether this text is used.
            if (value.userType() == qMetaTypeId<QList<QPair<QByteArray, QByteArray>>>())
                return QStringLiteral("pairs:") + parts.join(QLatin1Char(','));
        }
        if (value.userType() == qMetaTypeId<QList<QByteArray>>())
            return QStringLiteral("list:") + QString::fromLatin1(value.value<QList<QByteArray>>().join(','));
        // Values that are not lists, such as ids, flags and byte arrays, are compared by their
        // plain text.
        return value.toString();
    }
};

ZORBEL_TEST(TstGroupChatServerApiResults)
#include "tst_group_chat_server_api_results.moc"
