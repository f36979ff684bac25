/*
 * Sends management requests to ChatsModel and plays the server by emitting the answers of the fake
 * group-chat API. A typical test seeds a group, calls start(), attaches ChatsModelEvents, makes
 * the request, emits the answer and then compares the reported events, the chat in memory and the
 * stored row. The recorder is attached after start(), so it holds nothing from the load. An event
 * line is a name, the local chat id and often a result number; the id is filled in for %1.
 * isFetchingGroupData() shows whether some request still waits, and tests end by checking that it
 * has dropped again.
 */
#include "chats_model_events.h"
#include "chats_model_fixture.h"
#include "test_registry.h"

#include "core/types/service_info_types.h"

#include <QtTest>

using namespace chats_model_test;
using Role = CoreApi::ChatMemberRole;
using UpdateResult = CoreApi::UpdateChatResult;
using NewChatResult = CoreApi::NewChatResult;

namespace {

// The first is the server id of the seeded group, the second the one the fake server gives to a
// new group. They differ, so a lookup for one cannot find the other.
constexpr qint64 kManagementGroup = 4601;
constexpr qint64 kMadeOnServer = 4700;
// Both sizes are in bytes and inclusive: exactly this many pass and one more is refused. They have
// to follow the limits that the model applies.
constexpr int kSmallMax = 58100;
constexpr int kBigMax = 1049076;

// Keeps the analytics events the model adds.
class RecordingAnalytics : public FakeServiceInfoApi
{
public:
    void addAnalyticsEvent(CoreApi::AnalyticsEventType type, const QString &eventProperties, const QString &) override
    {
        // The properties are inserted last, so a percent sign inside them is not taken for a place
        // marker by a later arg().
        events.append(QStringLiteral("%1 %2").arg(int(type)).arg(eventProperties));
    }
    QStringList events;
};

// The requests whose successful answer makes the model write to the database. Each is paired below
// with the table and operation that are made to fail.
enum class Write { Create, Rename, Avatar, Close };

} // namespace

Q_DECLARE_METATYPE(Write)

// Group chats made, renamed, given avatars, closed, left and deleted, with the marks that let one
// rename or avatar change wait at a time.
class TstChatsModelManagement : public QObject
{
    Q_OBJECT

    static qint64 seed(ChatsModelFixture &f, Role myRole = Role::Admin)
    {
        ChatsLocalStorageInterface::ChatInfo info;
        // The old name and the old avatar are what tests look for when a change must not have gone
        // through.
        info.chatName = QStringLiteral("Old");
        info.chatAvatar = QByteArrayLiteral("old-small");
        return f.addGroup(kManagementGroup, {member(kMyId, myRole), member(kAlice)}, info);
    }

    // The name argument of the last such request.
    static QString sentName(ChatsModelFixture &f, const QString &request, int position)
    {
        // value() gives an invalid QVariant when the list is shorter than the position, so the
        // result is then an empty string and the comparison fails without a crash. The name is
        // argument 2 of a rename and argument 1 of a creation.
        return f.groupChats->log.lastCall(request).value(position).toString();
    }

private slots:
    // The limit is 50 UTF-16 units, counted after forbidden characters are dropped and the ends
    // trimmed. The first row brings in 2 + 50 + 1 = 53 units and is accepted, since 50 remain. A
    // name that ends up empty is refused like one that is too long.
    void namesAreCleanedBeforeTheyAreCounted_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sent"); // empty: refused
        const QString fifty(50, QLatin1Char('n'));
        QTest::newRow("50 units after trimming") << (QStringLiteral("  ") + fifty + QStringLiteral("\t")) << fifty;
        QTest::newRow("51 units") << (fifty + QLatin1Char('x')) << QString();
        QTest::newRow("a line separator and a CR are not counted")
            << (fifty.left(25) + QChar(0x2028) + fifty.mid(25) + QLatin1Char('\r')) << fifty;
        // The character takes a surrogate pair, so 49 letters and this one make 51 units, although
        // a reader sees 50 characters.
        QTest::newRow("a character outside the basic plane counts two")
            << (fifty.left(49) + QString::fromUcs4(U"\U0001F600")) << QString();
        QTest::newRow("blanks only") << QStringLiteral("   \t ") << QString();
        // QString stores its length, so the zero character is a real fourth character here and
        // does not end the string.
        QTest::newRow("controls only") << (QString(QChar(0x07)) + QChar(0x08) + QChar(0x1B) + QChar(0)) << QString();
        // Each forbidden character between two letters.
        QString between = QStringLiteral("a");
        for (const ushort forbidden : {0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x1B, 0x00, 0x85, 0x2028, 0x2029}) {
            // The next letter is worked out before the forbidden character is appended; afterwards
            // the last character would no longer be a letter. The twelve rounds give twelve
            // letters after the first one, a to m.
            const QChar next(between.at(between.size() - 1).unicode() + 1);
            between.append(QChar(forbidden));
            between.append(next);
        }
        QTest::newRow("every forbidden character inside") << between << QStringLiteral("abcdefghijklm");
        // Cleaning may drop only the listed characters, so accented letters and a dash have to
        // come through untouched.
        QTest::newRow("other characters kept") << QStringLiteral("Ünïcode – ok") << QStringLiteral("Ünïcode – ok");
    }

    // Sends the same name through a rename and a creation, because both must clean and count it
    // alike.
    void namesAreCleanedBeforeTheyAreCounted()
    {
        QFETCH(QString, name);
        QFETCH(QString, sent);
        ChatsModelFixture f;
        const qint64 id = seed(f);
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);

        f.model->requestUpdateChatName(id, name);
        const qint64 created = f.model->requestCreateGroupChatV4({}, name, {}, {}, {});

        if (sent.isEmpty()) {
            // The two kinds of request number their results separately: a bad name is 7 for a
            // rename and 3 for a creation. Both are reported at once, without the server being
            // asked.
            QCOMPARE(seen.lines,
                     (QStringList {QStringLiteral("renameResult %1 7").arg(id),
                                   QStringLiteral("createResult %1 3").arg(created)}));
            QCOMPARE(f.groupChats->log.calls().size(), 0);
            QVERIFY(!f.model->getChatById(created));
        } else {
            // No event yet, because the server has not answered. The new chat already carries the
            // cleaned name in memory.
            QCOMPARE(seen.lines, QStringList());
            QCOMPARE(sentName(f, QStringLiteral("requestUpdateChatName"), 2), sent);
            QCOMPARE(sentName(f, QStringLiteral("requestCreateGroupChatV4"), 1), sent);
            QCOMPARE(f.model->getChatById(created)->chatName, sent);
        }
        // Even a refused creation returns a new local id, because its result event has to name
        // one.
        QVERIFY(created > id);
    }

    // Each refused row has one avatar that is too large, so it is clear which limit was hit. The
    // accepted row puts both exactly at their limits.
    void avatarsUpToTheirLimits_data()
    {
        QTest::addColumn<int>("big");
        QTest::addColumn<int>("small");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("both at their limits") << kBigMax << kSmallMax << true;
        QTest::newRow("the big one a byte more") << kBigMax + 1 << kSmallMax << false;
        QTest::newRow("the small one a byte more") << 0 << kSmallMax + 1 << false;
    }

    void avatarsUpToTheirLimits()
    {
        QFETCH(int, big);
        QFETCH(int, small);
        QFETCH(bool, accepted);
        ChatsModelFixture f;
        const qint64 id = seed(f);
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);
        const QByteArray bigAvatar(big, 'B');
        const QByteArray smallAvatar(small, 's');

        f.model->requestUpdateChatAvatarV2(id, bigAvatar, smallAvatar);
        // The answer is emitted in the refused rows too. No change waits there, so it must add no
        // second avatarResult and leave the old avatar in place.
        emit f.groupChats->callbackUpdateGroupChatAvatarV2Result(id, UpdateResult::Ok);
        const qint64 created = f.model->requestCreateGroupChatV4({}, QStringLiteral("New"), bigAvatar, smallAvatar, {});

        if (accepted) {
            // The creation adds no line here, since its request went out and is still waiting for
            // an answer.
            QCOMPARE(seen.lines, QStringList {QStringLiteral("avatarResult %1 0").arg(id)});
            // The small avatar is the one looked for in the stored row, while the big one is
            // looked for in the chat in memory.
            QCOMPARE(f.stored(id).chatAvatar, smallAvatar);
            QCOMPARE(f.model->getChatById(id)->chatBigAvatar, bigAvatar);
            QCOMPARE(f.groupChats->log.callCount(QStringLiteral("requestCreateGroupChatV4")), 1);
        } else {
            // An avatar that is too large is 8 for the update and 4 for the creation, again two
            // separate numberings. Neither request may reach the server.
            QCOMPARE(seen.lines,
                     (QStringList {QStringLiteral("avatarResult %1 8").arg(id),
                                   QStringLiteral("createResult %1 4").arg(created)}));
            QCOMPARE(f.groupChats->log.calls().size(), 0);
            QCOMPARE(f.stored(id).chatAvatar, QByteArrayLiteral("old-small"));
        }
    }

    void aSecondRenameIsRefusedWhileTheFirstWaits()
    {
        ChatsModelFixture f;
        const qint64 id = seed(f);
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);

        f.model->requestUpdateChatName(id, QStringLiteral("First"));
        f.model->requestUpdateChatName(id, QStringLiteral("Second"));
        // The mark covers a rename, an avatar change and both together, so a waiting rename turns
        // away all three on this chat. Each is refused at once with result 5.
        f.model->requestUpdateChatAvatarV2(id, {}, QByteArrayLiteral("a"));
        f.model->requestUpdateChatNameAndAvatarV2(id, QStringLiteral("Third"), {}, {});
        QVERIFY(f.model->isFetchingGroupData());
        emit f.groupChats->callbackUpdateGroupChatNameResult(id, UpdateResult::Ok);

        // The three refusals come before the result of the first rename, because that one has to
        // wait for the server's answer.
        QCOMPARE(
            seen.lines,
            forChat(lines({"renameResult %1 5", "avatarResult %1 5", "nameAndAvatarResult %1 5", "renameResult %1 0"}),
                    id));
        // Only "First" was sent. A second request would leave it open which name the next answer
        // belongs to.
        QCOMPARE(f.groupChats->log.callCount(QStringLiteral("requestUpdateChatName")), 1);
        QCOMPARE(f.model->getChatById(id)->chatName, QStringLiteral("First"));
        QCOMPARE(f.stored(id).chatName, QStringLiteral("First"));
        QVERIFY(!f.model->isFetchingGroupData());
        // The mark is down: a late second answer changes nothing, the next rename goes out.
        emit f.groupChats->callbackUpdateGroupChatNameResult(id, UpdateResult::Ok);
        QCOMPARE(seen.lines.size(), 4);
        f.model->requestUpdateChatName(id, QStringLiteral("Fourth"));
        QCOMPARE(f.groupChats->log.callCount(QStringLiteral("requestUpdateChatName")), 2);
    }

    // The two changes run one after the other: the rename is sent first and the avatar only once
    // the rename has succeeded. The caller hears one result for the pair. In the last row the
    // rename has already been stored when the avatar fails, so "New" stays next to the old avatar
    // and the result is the avatar's error, 4.
    void nameAndAvatarTogether_data()
    {
        QTest::addColumn<int>("renameResult");
        QTest::addColumn<int>("avatarResult"); // -1: no avatar answer
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("avatarRequests");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("avatar");
        QTest::newRow("both succeed") << 0 << 0 << lines({"nameAndAvatarResult %1 0"}) << 1 << QStringLiteral("New")
                                      << QByteArrayLiteral("new-small");
        // With the rename refused the avatar is never requested, so there is no avatar answer to
        // play, which -1 stands for.
        QTest::newRow("the rename fails")
            << int(UpdateResult::InsufficientPrivileges) << -1 << lines({"nameAndAvatarResult %1 2"}) << 0
            << QStringLiteral("Old") << QByteArrayLiteral("old-small");
        QTest::newRow("the avatar fails, the name stays")
            << 0 << int(UpdateResult::NetworkError) << lines({"nameAndAvatarResult %1 4"}) << 1 << QStringLiteral("New")
            << QByteArrayLiteral("old-small");
    }

    void nameAndAvatarTogether()
    {
        QFETCH(int, renameResult);
        QFETCH(int, avatarResult);
        QFETCH(QStringList, events);
        QFETCH(int, avatarRequests);
        QFETCH(QString, name);
        QFETCH(QByteArray, avatar);
        ChatsModelFixture f;
        const qint64 id = seed(f);
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);

        f.model->requestUpdateChatNameAndAvatarV2(id, QStringLiteral(" New "), QByteArrayLiteral("new-big"),
                                                  QByteArrayLiteral("new-small"));
        // Only the rename may be out at this point. Sending both at once would change the avatar
        // even where the rename fails.
        QCOMPARE(f.groupChats->log.callNames(), QStringList {QStringLiteral("requestUpdateChatName")});
        // The avatar's answer before its request is no answer.
        emit f.groupChats->callbackUpdateGroupChatAvatarV2Result(id, UpdateResult::Ok);
        emit f.groupChats->callbackUpdateGroupChatNameResult(id, UpdateResult(renameResult));
        // One avatar request is expected exactly in the rows where the rename succeeds. The new
        // name must then be stored already, before the avatar's answer arrives.
        if (avatarRequests == 1)
            QCOMPARE(f.stored(id).chatName, QStringLiteral("New"));
        // A failed rename ends the pair at once. A successful one must stay silent until the
        // avatar is answered, or the caller would hear two results.
        QCOMPARE(seen.lines, avatarResult < 0 ? forChat(events, id) : QStringList());
        if (avatarResult >= 0)
            emit f.groupChats->callbackUpdateGroupChatAvatarV2Result(id, UpdateResult(avatarResult));

        // The same list again: the avatar's answer adds the one missing line, and in the row
        // without such an answer nothing more has come.
        QCOMPARE(seen.lines, forChat(events, id));
        QCOMPARE(f.groupChats->log.callCount(QStringLiteral("requestUpdateChatAvatarV2")), avatarRequests);
        QCOMPARE(f.model->getChatById(id)->chatName, name);
        QCOMPARE(f.stored(id).chatName, name);
        QCOMPARE(f.model->getChatById(id)->chatAvatar, avatar);
        QCOMPARE(f.stored(id).chatAvatar, avatar);
        QVERIFY(!f.model->isFetchingGroupData());
    }

    void theChatGoneBeforeTheAnswerReportsOnce_data()
    {
        QTest::addColumn<bool>("rename");
        QTest::addColumn<QString>("event");
        QTest::newRow("avatar") << false << QStringLiteral("avatarResult %1 3");
        QTest::newRow("rename") << true << QStringLiteral("renameResult %1 3");
    }

    // Deletes the chat while its change is waiting. The caller still has to hear how the change
    // ended, and hear it once, although there is no chat left to apply it to.
    void theChatGoneBeforeTheAnswerReportsOnce()
    {
        QFETCH(bool, rename);
        QFETCH(QString, event);
        ChatsModelFixture f;
        const qint64 id = seed(f);
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);

        if (rename)
            f.model->requestUpdateChatName(id, QStringLiteral("New"));
        else
            f.model->requestUpdateChatAvatarV2(id, QByteArrayLiteral("big"), QByteArrayLiteral("small"));
        f.model->requestDeleteChat(id);
        // The first answer finds the mark but no chat and reports 3. The second finds no mark and
        // must be ignored.
        for (int answer = 0; answer < 2; ++answer) {
            if (rename)
                emit f.groupChats->callbackUpdateGroupChatNameResult(id, UpdateResult::Ok);
            else
                emit f.groupChats->callbackUpdateGroupChatAvatarV2Result(id, UpdateResult::Ok);
        }

        // The removal and its result come first, because the deletion does not wait for the
        // server.
        QCOMPARE(seen.lines,
                 (QStringList {QStringLiteral("removed %1").arg(id), QStringLiteral("deleteResult %1 0").arg(id),
                               event.arg(id)}));
        QVERIFY(!f.model->isFetchingGroupData());
    }

    void goingOfflineEndsTheWaitingRename_data()
    {
        QTest::addColumn<int>("kind"); // 0 rename, 1 avatar, 2 both
        QTest::addColumn<QString>("event");
        QTest::newRow("rename") << 0 << QStringLiteral("renameResult %1 4");
        QTest::newRow("avatar") << 1 << QStringLiteral("avatarResult %1 4");
        QTest::newRow("name and avatar") << 2 << QStringLiteral("nameAndAvatarResult %1 4");
    }

    // No answer can be expected once the connection is gone, so the model ends the waiting change
    // itself with 4, the same number a NetworkError leads to. Without this the mark would stay up
    // and block every later change to the chat.
    void goingOfflineEndsTheWaitingRename()
    {
        QFETCH(int, kind);
        QFETCH(QString, event);
        ChatsModelFixture f;
        const qint64 id = seed(f);
        QVERIFY(f.start());
        // The model goes online first, so that the later switch to offline is a real change of
        // state.
        f.dispatcher->setOnlineState(true);
        ChatsModelEvents seen(*f.model);
        if (kind == 0)
            f.model->requestUpdateChatName(id, QStringLiteral("Lost"));
        else if (kind == 1)
            f.model->requestUpdateChatAvatarV2(id, {}, QByteArrayLiteral("lost"));
        else
            f.model->requestUpdateChatNameAndAvatarV2(id, QStringLiteral("Lost"), {}, QByteArrayLiteral("lost"));

        f.dispatcher->setOnlineState(false);
        QCOMPARE(seen.lines, QStringList {event.arg(id)});
        QVERIFY(!f.model->isFetchingGroupData());
        // Both kinds of late answer are emitted whatever was waiting. Each says Ok, and still
        // neither "Lost" nor the new avatar may be applied.
        emit f.groupChats->callbackUpdateGroupChatNameResult(id, UpdateResult::Ok);
        emit f.groupChats->callbackUpdateGroupChatAvatarV2Result(id, UpdateResult::Ok);
        QCOMPARE(seen.lines.size(), 1);
        QCOMPARE(f.model->getChatById(id)->chatName, QStringLiteral("Old"));
        QCOMPARE(f.model->getChatById(id)->chatAvatar, QByteArrayLiteral("old-small"));

        // A further rename that is sent, answered and stored proves that the mark was really
        // lowered and not just hidden.
        f.model->requestUpdateChatName(id, QStringLiteral("Next"));
        emit f.groupChats->callbackUpdateGroupChatNameResult(id, UpdateResult::Ok);
        QCOMPARE(seen.lines.last(), QStringLiteral("renameResult %1 0").arg(id));
        QCOMPARE(f.stored(id).chatName, QStringLiteral("Next"));
    }

    // Follows a creation through its two stages. The request puts a chat without server id into
    // memory and sends it off; the answer gives it a server id, and only then is a row written.
    void createdGroupsAreStoredOnceTheServerMadeThem()
    {
        ChatsModelFixture f;
        auto analytics = std::make_shared<RecordingAnalytics>();
        QVERIFY(analytics->initialize());
        // The recorder replaces the fixture's service before start(), so that the model works with
        // it from the beginning.
        f.serviceInfo = analytics;
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);
        CoreApi::ChatTypeProperties properties;
        properties.isChannel = true;
        // A second flag beside isChannel, so the packed bits compared below hold more than one
        // property.
        properties.flag4 = true;

        const qint64 id = f.model->requestCreateGroupChatV4({{kAlice, QStringLiteral("friend")}, {kBob, QString()}},
                                                            QStringLiteral(" News "), QByteArrayLiteral("big"),
                                                            QByteArrayLiteral("small"), properties);

        const std::shared_ptr<_Chat> chat = f.model->getChatById(id);
        QVERIFY(chat);
        QCOMPARE(chat->type, CoreApi::Channel);
        // Between request and answer the chat can be found by its local id alone. There is no row
        // yet, so a failed creation leaves nothing behind in the database.
        QCOMPARE(chat->idOnServer, qint64(0));
        QCOMPARE(f.stored(id).id, qint64(0));
        QVERIFY(f.model->isFetchingGroupData());
        // The event is added with the request, before it is known whether the server agrees.
        QCOMPARE(analytics->events, QStringList {QStringLiteral("11 {\"Chat Type\": \"Group Secret\"}")});
        const QVariantList sent = f.groupChats->log.lastCall(QStringLiteral("requestCreateGroupChatV4"));
        // The local id travels with the request and comes back in the answer. That is how the
        // model finds the creation the answer belongs to.
        QCOMPARE(sent.at(0), QVariant(quint64(id)));
        QCOMPARE(sent.at(1), QVariant(QStringLiteral("News")));
        using Pairs = QList<QPair<QByteArray, QByteArray>>;
        // Members are sent as hashes and not as local contact ids, each paired with the name given
        // for it as bytes.
        QCOMPARE(sent.at(4).value<Pairs>(), (Pairs {{kAliceHash, QByteArray("friend")}, {kBobHash, QByteArray()}}));
        QCOMPARE(sent.at(5), QVariant(packChatPropertiesIntoBits(properties)));
        QCOMPARE(sent.at(6), QVariant(QString()));

        // An answer for another local id is not this creation's.
        emit f.groupChats->callbackCreateGroupChatV3Result(id + 10, kMadeOnServer, NewChatResult::Ok);
        // The answer is emitted twice. The first one stores the chat and ends the wait, and the
        // second finds nothing waiting, so the events appear once.
        emit f.groupChats->callbackCreateGroupChatV3Result(id, kMadeOnServer, NewChatResult::Ok);
        emit f.groupChats->callbackCreateGroupChatV3Result(id, kMadeOnServer, NewChatResult::Ok);

        QCOMPARE(seen.lines, forChat(lines({"created %1", "createResult %1 0"}), id));
        // Compares pointers: the chat now found by server id must be the very object made at the
        // request, not a second copy that could drift away from it.
        QCOMPARE(f.chatOnServer(kMadeOnServer), chat);
        const _Chat stored = f.stored(id);
        QCOMPARE(stored.idOnServer, kMadeOnServer);
        QCOMPARE(stored.type, CoreApi::Channel);
        QCOMPARE(stored.chatName, QStringLiteral("News"));
        // The creator is stored as Admin straight away, while the invited contacts are PendingUser
        // and keep the name given in the request.
        QCOMPARE(stored.members.value(kMyId).role, Role::Admin);
        QCOMPARE(stored.members.value(kAlice), (CoreApi::ChatMemberInfo {Role::PendingUser, QStringLiteral("friend")}));
        QCOMPARE(stored.members.value(kBob).role, Role::PendingUser);
        QVERIFY(!f.model->isFetchingGroupData());
    }

    // The number reported is not the number the server sent. In the last row the server says Ok,
    // which is 0, but with server id 0, and the caller is told 1.
    void aFailedCreationTakesTheChatAway_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<qint64>("serverId");
        QTest::addColumn<int>("reported");
        QTest::addColumn<bool>("kept");
        QTest::newRow("the server failed") << int(NewChatResult::NetworkError) << qint64(0) << 2 << false;
        QTest::newRow("the server refused") << int(NewChatResult::UnknownError) << qint64(0) << 1 << false;
        // Nothing can address it on the server: it stays in memory only.
        QTest::newRow("made without a server id") << 0 << qint64(0) << 1 << true;
    }

    void aFailedCreationTakesTheChatAway()
    {
        QFETCH(int, result);
        QFETCH(qint64, serverId);
        QFETCH(int, reported);
        QFETCH(bool, kept);
        ChatsModelFixture f;
        QVERIFY(f.start());
        const qint64 id = f.model->requestCreateGroupChatV4({{kAlice, QString()}}, QStringLiteral("G"), {}, {}, {});
        ChatsModelEvents seen(*f.model);

        emit f.groupChats->callbackCreateGroupChatV3Result(id, serverId, NewChatResult(result));

        // Only the createResult lines are compared here, so events about the chat being taken away
        // play no part.
        QCOMPARE(seen.named(QStringLiteral("createResult")),
                 QStringList {QStringLiteral("createResult %1 %2").arg(id).arg(reported)});
        QCOMPARE(bool(f.model->getChatById(id)), kept);
        // None of these outcomes may leave a row, not even the one where the chat stays in memory.
        QCOMPARE(f.stored(id).id, qint64(0));
        QVERIFY(!f.model->isFetchingGroupData());
    }

    // The server has already agreed in each of these cases, so the failure is purely local. A
    // creation is undone with a removal before its result; the other requests report a failure and
    // leave the chat as it was.
    void aWriteThatFailsAfterTheServersYesIsReported_data()
    {
        QTest::addColumn<Write>("write");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("creation") << Write::Create << QStringLiteral("Chats") << QStringLiteral("INSERT")
                                  << lines({"removed %1", "createResult %1 1"});
        // A creation writes to two tables. If the members cannot be inserted, the row in Chats
        // must not remain either, or the next load would meet a group without members.
        QTest::newRow("creation's members") << Write::Create << QStringLiteral("ChatUsers") << QStringLiteral("INSERT")
                                            << lines({"removed %1", "createResult %1 1"});
        QTest::newRow("rename") << Write::Rename << QStringLiteral("Chats") << QStringLiteral("UPDATE")
                                << lines({"renameResult %1 3"});
        QTest::newRow("avatar") << Write::Avatar << QStringLiteral("Chats") << QStringLiteral("UPDATE")
                                << lines({"avatarResult %1 3"});
        QTest::newRow("close") << Write::Close << QStringLiteral("ChatUsers") << QStringLiteral("UPDATE")
                               << lines({"closeResult %1 4"});
    }

    void aWriteThatFailsAfterTheServersYesIsReported()
    {
        QFETCH(Write, write);
        QFETCH(QString, table);
        QFETCH(QString, operation);
        QFETCH(QStringList, events);
        ChatsModelFixture f;
        qint64 id = seed(f);
        QVERIFY(f.start());
        // A copy of the chat itself, not of the pointer. The pointer leads to the object the model
        // changes, so comparing through it would prove nothing.
        const _Chat before = *f.model->getChatById(id);
        switch (write) {
        case Write::Create:
            // From here on id is the new chat. The copy above belongs to the seeded one, which is
            // why the comparison at the end leaves creations out.
            id = f.model->requestCreateGroupChatV4({{kAlice, QString()}}, QStringLiteral("G"), {}, {}, {});
            break;
        case Write::Rename:
            f.model->requestUpdateChatName(id, QStringLiteral("New"));
            break;
        case Write::Avatar:
            f.model->requestUpdateChatAvatarV2(id, QByteArrayLiteral("big"), QByteArrayLiteral("small"));
            break;
        case Write::Close:
            f.model->requestCloseChat(id);
            break;
        }
        // The failure is switched on after seeding, loading and the request, so it can hit only
        // the write that follows the server's answer.
        QVERIFY(f.failEvery(operation, table));
        ChatsModelEvents seen(*f.model);

        switch (write) {
        case Write::Create:
            emit f.groupChats->callbackCreateGroupChatV3Result(id, kMadeOnServer, NewChatResult::Ok);
            QVERIFY(!f.model->getChatById(id));
            QVERIFY(!f.chatOnServer(kMadeOnServer));
            QCOMPARE(f.stored(id).id, qint64(0));
            break;
        case Write::Rename:
            emit f.groupChats->callbackUpdateGroupChatNameResult(id, UpdateResult::Ok);
            break;
        case Write::Avatar:
            emit f.groupChats->callbackUpdateGroupChatAvatarV2Result(id, UpdateResult::Ok);
            break;
        case Write::Close:
            emit f.groupChats->callbackCloseGroupChatResult(id, CoreApi::CloseChatResult::Ok);
            break;
        }

        QCOMPARE(seen.lines, forChat(events, id));
        // Memory must not run ahead of the storage: if the new value stayed here, it would be gone
        // after the next start.
        if (write != Write::Create) {
            const std::shared_ptr<_Chat> chat = f.model->getChatById(id);
            QCOMPARE(chat->chatName, before.chatName);
            QCOMPARE(chat->chatAvatar, before.chatAvatar);
            QCOMPARE(chat->chatBigAvatar, before.chatBigAvatar);
            QCOMPARE(chat->members, before.members);
        }
        QVERIFY(!f.model->isFetchingGroupData());
    }

    // Closing does not take the chat away. It stays in memory and in storage, and only the user's
    // own role changes to Excluded.
    void closingMakesTheUserExcluded()
    {
        ChatsModelFixture f;
        const qint64 id = seed(f);
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);

        f.model->requestCloseChat(id);
        // The request carries the server id first and the local id second. The local one is what
        // the answer refers to.
        QCOMPARE(f.groupChats->log.callsNamed(QStringLiteral("requestCloseGroupChat")),
                 (QList<QVariantList> {{kManagementGroup, id}}));
        QVERIFY(f.model->isFetchingGroupData());
        // An answer for another local id must not end the wait for this chat. If it did, the
        // proper answer after it would be ignored.
        emit f.groupChats->callbackCloseGroupChatResult(id + 1, CoreApi::CloseChatResult::Ok);
        emit f.groupChats->callbackCloseGroupChatResult(id, CoreApi::CloseChatResult::Ok);

        // The change of role is announced before the result, so a listener that acts on the result
        // already finds the new role.
        QCOMPARE(seen.lines, forChat(lines({"myRole %1 2", "closeResult %1 0"}), id));
        QCOMPARE(f.model->getChatById(id)->members.value(kMyId).role, Role::Excluded);
        QCOMPARE(f.stored(id).members.value(kMyId).role, Role::Excluded);
        QVERIFY(!f.model->isFetchingGroupData());
    }

    // The chat column is a word because the ids are not known until the test has seeded its chats.
    // Leaving gives 1 for both refusals, while closing tells them apart.
    void closingAndLeavingAreChecked_data()
    {
        QTest::addColumn<bool>("close");
        QTest::addColumn<QString>("chat");
        QTest::addColumn<int>("result");
        QTest::newRow("close, not an admin") << true << QStringLiteral("member") << 2;
        QTest::newRow("close, a single chat") << true << QStringLiteral("single") << 3;
        QTest::newRow("close, unknown") << true << QStringLiteral("unknown") << 1;
        QTest::newRow("leave, a single chat") << false << QStringLiteral("single") << 1;
        QTest::newRow("leave, unknown") << false << QStringLiteral("unknown") << 1;
    }

    // Each of these requests is refused on the spot: the result comes without an answer, nothing
    // is sent and no wait begins.
    void closingAndLeavingAreChecked()
    {
        QFETCH(bool, close);
        QFETCH(QString, chat);
        QFETCH(int, result);
        ChatsModelFixture f;
        // The user is an ordinary member in this group, which is what makes closing it fail with
        // 2.
        const qint64 group = seed(f, Role::User);
        const qint64 single = f.addSingle(kAlice);
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);
        // Any other word selects the group, so a misspelt row would test the group without notice.
        // 999 lies far above the local ids given out here.
        const qint64 id = chat == QLatin1String("single") ? single : chat == QLatin1String("unknown") ? 999 : group;

        if (close)
            f.model->requestCloseChat(id);
        else
            f.model->requestLeaveChat(id);

        QCOMPARE(seen.lines,
                 QStringList {QStringLiteral("%1 %2 %3")
                                  .arg(close ? QStringLiteral("closeResult") : QStringLiteral("leaveResult"))
                                  .arg(id)
                                  .arg(result)});
        QCOMPARE(f.groupChats->log.calls().size(), 0);
        QVERIFY(!f.model->isFetchingGroupData());
    }

    // Once the server agrees, leaving erases the chat from memory and from storage. If the server
    // refuses the last admin, both stay.
    void leavingTakesTheChatAway_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<bool>("kept");
        QTest::newRow("left") << 0 << lines({"removed %1", "leaveResult %1 0"}) << false;
        QTest::newRow("the last admin may not leave")
            << int(CoreApi::LeaveChatResult::LastAdminError) << lines({"leaveResult %1 2"}) << true;
    }

    void leavingTakesTheChatAway()
    {
        QFETCH(int, result);
        QFETCH(QStringList, events);
        QFETCH(bool, kept);
        ChatsModelFixture f;
        const qint64 id = seed(f);
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);

        f.model->requestLeaveChat(id);
        QCOMPARE(f.groupChats->log.callsNamed(QStringLiteral("requestLeaveGroupChat")),
                 (QList<QVariantList> {{kManagementGroup, id}}));
        emit f.groupChats->callbackLeaveGroupChatResult(id, CoreApi::LeaveChatResult(result));
        // This second answer says Ok in both rows. After a refusal no request waits any more, so
        // it must not take the chat away after all.
        emit f.groupChats->callbackLeaveGroupChatResult(id, CoreApi::LeaveChatResult::Ok);

        QCOMPARE(seen.lines, forChat(events, id));
        QCOMPARE(bool(f.model->getChatById(id)), kept);
        QCOMPARE(f.stored(id).id == id, kept);
        QVERIFY(!f.model->isFetchingGroupData());
    }

    // Deletes four times in a row. Deleting the private chat for all is refused with 1 and leaves
    // it in place, which is why the plain deletion after it still finds it. The group can be
    // deleted for all. The unknown 999 gives 1 and sends nothing.
    void deletingThePrivateChat()
    {
        ChatsModelFixture f;
        const qint64 own = f.addSingle(kMyId);
        const qint64 group = seed(f);
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);

        f.model->requestDeleteChatForAll(own);
        f.model->requestDeleteChat(own);
        f.model->requestDeleteChatForAll(group);
        f.model->requestDeleteChat(999);

        // Each removal comes directly before its result, and no server answer is emitted in this
        // test: a deletion is complete locally without one.
        QCOMPARE(
            seen.lines,
            (QStringList {QStringLiteral("deleteForAllResult %1 1").arg(own), QStringLiteral("removed %1").arg(own),
                          QStringLiteral("deleteResult %1 0").arg(own), QStringLiteral("removed %1").arg(group),
                          QStringLiteral("deleteForAllResult %1 0").arg(group), QStringLiteral("deleteResult 999 1")}));
        // The private chat has no server id, yet the request is sent with 0 in that place and the
        // local id behind it.
        QCOMPARE(f.groupChats->log.callsNamed(QStringLiteral("requestDeleteChat")),
                 (QList<QVariantList> {{qint64(0), own}}));
        QCOMPARE(f.groupChats->log.callsNamed(QStringLiteral("requestDeleteChatForAll")),
                 (QList<QVariantList> {{kManagementGroup, group}}));
        QCOMPARE(f.stored(own).id, qint64(0));
        QCOMPARE(f.stored(group).id, qint64(0));
    }

    // The storage is asked before anything else happens. If it refuses, the chat stays in memory,
    // no removal is announced and the server hears nothing, so the two sides cannot come to
    // disagree.
    void aDeletionTheStorageRefusesKeepsTheChat()
    {
        ChatsModelFixture f;
        const qint64 id = seed(f);
        QVERIFY(f.start());
        // Set after start(), so that the load runs on a working database.
        QVERIFY(f.failEvery(QStringLiteral("DELETE"), QStringLiteral("Chats")));
        ChatsModelEvents seen(*f.model);

        f.model->requestDeleteChat(id);

        QCOMPARE(seen.lines, QStringList {QStringLiteral("deleteResult %1 2").arg(id)});
        QVERIFY(f.model->getChatById(id));
        QCOMPARE(f.groupChats->log.calls().size(), 0);
    }
};

ZORBEL_TEST(TstChatsModelManagement)
#include "tst_chats_model_management.moc"
