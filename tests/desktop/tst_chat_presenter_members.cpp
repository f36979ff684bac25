/*
 * Runs the chat presenter against a fake core and compares its rows, signals and outgoing requests
 * with fixed expectations. Each test builds a PresenterWorld first and the presenter after it, so
 * the presenter is destroyed while its world still exists. bindGroup then signs the user in,
 * stores a chat record and binds the presenter to it by id. From there a test either changes the
 * shared record and emits the repository's notice, or calls the presenter and reads the calls the
 * fake recorded. Requests may land later than the call that made them, so requestsAfterMarker
 * settles the count before it is compared.
 */
#include "models/chat_contact_list_model.h"
#include "test_pictures.h"
#include "test_registry.h"
#include "tst_chat_presenter_fixture.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace chat_presenter_test;

namespace chat_presenter_members_test {

constexpr qint64 kMembersChat = 5;
constexpr qint64 kAlice = 30;
// Carol is not in the list bindGroup stores, so the tests can bring her in as a newcomer.
constexpr qint64 kCarol = 40;

// Whether the fake core was asked name after everything the presenter sent so far: a mute request
// is sent last and marks the end, so a request missing then is missing for good.
int requestsAfterMarker(PresenterWorld &world, ChatPresenter &presenter, const QString &name)
{
    // The fake keeps its calls for the life of the world, so the marker is awaited relative to the
    // count so far. When channelJoinLink calls this twice in one world, the second wait runs from
    // 1 to 2; a fixed target of 1 would be met at once.
    const int marks = world.chatsArea()->callCount(QStringLiteral("setChatMuted"));
    presenter.setChatMuted(true);
    // The wait runs the event loop so that queued requests can land. A timeout gives -1, which
    // equals no call count, so a test expecting 0 fails instead of passing because nothing
    // arrived.
    if (!QTest::qWaitFor([&] { return world.chatsArea()->callCount(QStringLiteral("setChatMuted")) == marks + 1; },
                         5000))
        return -1;
    // This is the total for the world, not the calls since the marker, so callers compare it with
    // all that was asked so far.
    return world.chatsArea()->callCount(name);
}

// The group of the user (an administrator), the peer and alice, bound to the presenter.
QSharedPointer<Chat> bindGroup(PresenterWorld &world, ChatPresenter &presenter, Chat::Type type = Chat::GroupChat,
                               bool joined = true)
{
    // A failed sign-in gives a null record, which callers catch with QVERIFY before they use the
    // presenter.
    if (!world.repositories.signIn(kSelf))
        return {};
    Chat *chat = makeChat(kMembersChat, type, true,
                          {member(kSelf, Chat::Admin), member(kPeer), {kAlice, Chat::Admin, QStringLiteral("boss")}});
    // The joined state is set before the chat is stored and bound, because binding alone can
    // already make the presenter act on the record, as channelJoinLink shows.
    chat->setJoined(joined);
    const QSharedPointer<Chat> record = world.repositories.addChat(chat);
    presenter.setChatId(kMembersChat);
    return record;
}

QList<Chat::Member> rowsOf(QAbstractItemModel *model)
{
    // The cast is unchecked, so only the model from chatMembers() may be passed. Whole
    // Chat::Member values let a test compare id, role and comment together.
    return static_cast<ChatContactListModel *>(model)->getMembers();
}

} // namespace chat_presenter_members_test

using namespace chat_presenter_members_test;

// The members side of the chat presenter over the fake core: the member rows follow the chat by
// difference, the requests it sends, avatars that cannot be used, joining and the channel's link.
class TstChatPresenterMembers : public QObject
{
    Q_OBJECT

private slots:
    // One new list combines a removal, an edit and an insertion, and the model has to get there
    // without a reset. Five entries go in: kSelf, kAlice, kCarol twice and 0. The repeated kCarol
    // and the 0 are dropped, which leaves three rows.
    void membersFollowByDifference()
    {
        PresenterWorld world;
        ChatPresenter presenter;
        const QSharedPointer<Chat> chat = bindGroup(world, presenter);
        QVERIFY(chat);
        // Reading the model before the change matters: it is filled now, so the later notice has
        // rows to update. The next test covers the case where nobody has read it yet.
        QAbstractItemModel *model = presenter.chatMembers();
        // The tester follows the model's signals during the update and turns inconsistent row
        // insertions or removals into test failures.
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model->rowCount(), 3);
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        SignalOrder order(&presenter);
        // The peer left, alice lost her rights, carol is invited with a comment; the record names
        // carol twice and carries an empty id.
        chat->setMembers({member(kSelf, Chat::Admin),
                          {kAlice, Chat::User, QString()},
                          {kCarol, Chat::PendingUser, QStringLiteral("welcome")},
                          member(kCarol, Chat::Admin),
                          member(0)});
        // The rows are read straight after this emit without running the event loop, so the
        // presenter must update them within the signal call.
        emit world.repositories.chats()->chatMembersChanged(kMembersChat);
        const QList<Chat::Member> rows = rowsOf(model);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0), member(kSelf, Chat::Admin));
        QCOMPARE(rows.at(1), (Chat::Member {kAlice, Chat::User, QString()}));
        QCOMPARE(rows.at(2).contactId, kCarol);
        // The first entry for a contact wins: carol stays a PendingUser with her comment, and the
        // later Admin entry does not override it.
        QCOMPARE(rows.at(2).role, Chat::PendingUser);
        QCOMPARE(rows.at(2).comment, QStringLiteral("welcome"));
        QCOMPARE(resets.count(), 0);
        const QStringList names = order.take();
        QVERIFY(names.indexOf(QStringLiteral("membersChanged")) < names.indexOf(QStringLiteral("membersCountChanged")));
        // The count signal is expected even though there are three members before and after, and
        // it must come last, once the rows are announced.
        QCOMPARE(names.last(), QStringLiteral("membersCountChanged"));
        // Another chat's notice changes nothing.
        emit world.repositories.chats()->chatMembersChanged(kMembersChat + 1);
        QVERIFY(order.take().isEmpty());
    }

    // chatMembers() is not called until the end, so admin rights and the member count must follow
    // the record without a filled model.
    void membersChangedBeforeAnyScreenReadThem()
    {
        PresenterWorld world;
        ChatPresenter presenter;
        const QSharedPointer<Chat> chat = bindGroup(world, presenter);
        QVERIFY(chat);
        QVERIFY(presenter.hasAdminRights());
        QSignalSpy rights(&presenter, &ChatPresenter::adminRightsChanged);
        QSignalSpy count(&presenter, &ChatPresenter::membersCountChanged);
        // The user goes from Admin to the default role and the list from three members to two, so
        // one notice has to raise each of the two signals exactly once.
        chat->setMembers({member(kSelf), member(kPeer)});
        emit world.repositories.chats()->chatMembersChanged(kMembersChat);
        QVERIFY(!presenter.hasAdminRights());
        QCOMPARE(rights.count(), 1);
        QCOMPARE(count.count(), 1);
        QCOMPARE(presenter.membersCount(), 2);
        // The first read takes the record's list as it is now.
        QCOMPARE(presenter.chatMembers()->rowCount(), 2);
    }

    void requestsReachTheCore_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QVariantList>("arguments");
        // The test passes the Int64 40, the text "abc", the int 50 and the double 40.0, and the
        // core gets 40, 0, 50, 40. A text that is no number becomes 0, and neither the 0 nor the
        // repeated id is filtered out.
        QTest::newRow("add members, a text among them")
            << "add"
            << "requestAddMembersToChat"
            << QVariantList {kMembersChat, QVariant::fromValue(QList<qint64> {kCarol, 0, 50, kCarol})};
        QTest::newRow("remove a member") << "remove"
                                         << "requestRemoveMembersFromChat"
                                         << QVariantList {kMembersChat, QVariant::fromValue(QList<qint64> {kPeer})};
        // This row and the next share one request; its last argument tells granting the role from
        // taking it away.
        QTest::newRow("make admin") << "admin"
                                    << "requestSetChatAdmin" << QVariantList {kMembersChat, kPeer, true};
        QTest::newRow("make user") << "user"
                                   << "requestSetChatAdmin" << QVariantList {kMembersChat, kAlice, false};
        QTest::newRow("rename") << "rename"
                                << "requestUpdateChatName" << QVariantList {kMembersChat, QStringLiteral("Renamed")};
        // An empty URL stands for removal and is sent as two empty images, unlike an unusable
        // picture, which sends nothing.
        QTest::newRow("remove the avatar")
            << "no avatar"
            << "requestUpdateChatAvatarV2" << QVariantList {kMembersChat, QByteArray(), QByteArray()};
        QTest::newRow("chat info") << "info"
                                   << "requestChatInfoUpdate" << QVariantList {kMembersChat};
    }
    void requestsReachTheCore()
    {
        QFETCH(QString, operation);
        QFETCH(QString, call);
        QFETCH(QVariantList, arguments);
        PresenterWorld world;
        ChatPresenter presenter;
        QVERIFY(bindGroup(world, presenter));
        // The operation column picks the branch. "info" has no test of its own and falls to the
        // last else, so a new row needs its branch before that.
        if (operation == QLatin1String("add"))
            presenter.addMembers({QVariant::fromValue(Int64(kCarol)), QStringLiteral("abc"), 50, double(kCarol)});
        else if (operation == QLatin1String("remove"))
            presenter.deleteMember(kPeer);
        else if (operation == QLatin1String("admin"))
            presenter.setMemberToAdmin(kPeer);
        else if (operation == QLatin1String("user"))
            presenter.setMemberToUser(kAlice);
        else if (operation == QLatin1String("rename"))
            presenter.updateGroupName(QStringLiteral("Renamed"));
        else if (operation == QLatin1String("no avatar"))
            presenter.updateGroupAvatar(QUrl());
        else
            presenter.requestChatInfoUpdate();
        QCOMPARE(requestsAfterMarker(world, presenter, call), 1);
        // The count of 1 checked above guarantees that last() has a call to return.
        const QVariantList sent = world.chatsArea()->calls(call).last().arguments;
        QCOMPARE(sent.size(), arguments.size());
        for (int i = 0; i < sent.size(); ++i) {
            // Lists are unwrapped so that the check rests on their elements and not on how
            // QVariant compares a stored list. A sent value of another type unwraps to an empty
            // list and fails.
            if (arguments.at(i).userType() == qMetaTypeId<QList<qint64>>())
                QCOMPARE(sent.at(i).value<QList<qint64>>(), arguments.at(i).value<QList<qint64>>());
            else
                QCOMPARE(sent.at(i), arguments.at(i));
        }
    }

    // A valid "big" size marks the rows whose picture is sent; the default QSize() is invalid and
    // marks those that must send nothing and report one error.
    void unusableAvatarSendsNothing_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<bool>("withName");
        QTest::addColumn<QSize>("big");
        QTest::newRow("not local") << "https://example.com/a.png" << false << QSize();
        QTest::newRow("missing file") << "missing" << false << QSize();
        // With a bad picture the new name is held back too: the combined request is not sent in
        // part.
        QTest::newRow("text named png, with a name") << "text" << true << QSize();
        QTest::newRow("wide picture") << "picture" << false << QSize(512, 512);
        QTest::newRow("wide picture, with a name") << "picture" << true << QSize(512, 512);
    }
    void unusableAvatarSendsNothing()
    {
        QFETCH(QString, picture);
        QFETCH(bool, withName);
        QFETCH(QSize, big);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("avatar.png"));
        QUrl url(picture);
        if (picture == QLatin1String("text") || picture == QLatin1String("picture")) {
            // The file lives in this block so that it is closed, and its data written out, before
            // the presenter reads it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(picture == QLatin1String("text") ? QByteArray("plain words")
                                                        : test_pictures::solidPng(QSize(2000, 1000), Qt::darkRed));
        }
        // The keywords have no scheme and turn into the local path, where "missing" finds no file.
        // The http row keeps its URL.
        if (!url.scheme().startsWith(QLatin1String("http")))
            url = QUrl::fromLocalFile(path);
        PresenterWorld world;
        ChatPresenter presenter;
        QVERIFY(bindGroup(world, presenter));
        QSignalSpy errors(&presenter, &ChatPresenter::chatUpdateError);
        if (withName)
            presenter.updateGroupNameAndAvatar(QStringLiteral("Renamed"), url);
        else
            presenter.updateGroupAvatar(url);
        const QString call = withName ? QStringLiteral("requestUpdateChatNameAndAvatarV2")
                                      : QStringLiteral("requestUpdateChatAvatarV2");
        QCOMPARE(requestsAfterMarker(world, presenter, call), big.isValid() ? 1 : 0);
        QCOMPARE(errors.count(), big.isValid() ? 0 : 1);
        if (!big.isValid()) {
            QCOMPARE(errors.first().first().toString(), QStringLiteral("Update error. Try again later."));
            return;
        }
        // The core takes the big image first.
        const QVariantList sent = world.chatsArea()->calls(call).last().arguments;
        // The arguments are the chat id, the name if there is one, the big image and the small
        // one, so the images start at 2 with a name and at 1 without. The 2000 by 1000 source must
        // come out square in both.
        const int first = withName ? 2 : 1;
        QCOMPARE(QImage::fromData(sent.at(first).toByteArray(), "PNG").size(), big);
        QCOMPARE(QImage::fromData(sent.at(first + 1).toByteArray(), "PNG").size(), QSize(120, 120));
    }

    void joinAsksOnlyForAnUnjoinedChat_data()
    {
        QTest::addColumn<bool>("joined");
        QTest::newRow("joined") << true;
        QTest::newRow("not joined") << false;
    }
    void joinAsksOnlyForAnUnjoinedChat()
    {
        QFETCH(bool, joined);
        PresenterWorld world;
        ChatPresenter presenter;
        QVERIFY(bindGroup(world, presenter, Chat::Channel, joined));
        presenter.join();
        // The zero for a joined chat means something only because the marker was sent after join()
        // and has already arrived.
        QCOMPARE(requestsAfterMarker(world, presenter, QStringLiteral("requestJoinChatByChatId")), joined ? 0 : 1);
    }

    void channelJoinLink_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("shown");
        QTest::newRow("link") << int(CoreApi::ChatJoinUrlResult::Ok) << "https://join.example/abc";
        QTest::newRow("not found") << int(CoreApi::ChatJoinUrlResult::ChatNotFound) << QString();
        QTest::newRow("request error") << int(CoreApi::ChatJoinUrlResult::RequestError) << QString();
    }
    void channelJoinLink()
    {
        QFETCH(int, result);
        QFETCH(QString, shown);
        PresenterWorld world;
        // The answer is set up before the chat is bound, since binding a channel is what sends the
        // request. The failing rows carry the link as well, so the presenter must go by the result
        // and not by whether a link came.
        world.chatsArea()->tell(
            QStringLiteral("requestChatJoinUrl"),
            {QVariant::fromValue(CoreApi::ChatJoinUrlResult(result)), QStringLiteral("https://join.example/abc")});
        ChatPresenter presenter;
        QSignalSpy changed(&presenter, &ChatPresenter::joinUrlChanged);
        QVERIFY(bindGroup(world, presenter, Chat::Channel));
        QTRY_COMPARE_WITH_TIMEOUT(world.chatsArea()->callCount(QStringLiteral("requestChatJoinUrl")), 1, 5000);
        if (shown.isEmpty()) {
            QCOMPARE(requestsAfterMarker(world, presenter, QStringLiteral("requestChatJoinUrl")), 1);
            // A failed answer may still be queued after the marker, so pending events are run
            // before the test concludes that no change was signalled.
            QCoreApplication::processEvents();
            QCOMPARE(changed.count(), 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 5000);
        }
        QCOMPARE(presenter.joinUrl(), shown);
        // A group asks for no link.
        ChatPresenter group;
        world.repositories.addChat(makeChat(6, Chat::GroupChat, true, {member(kSelf)}));
        group.setChatId(6);
        // The count stays at the channel's single request. The group's own marker has arrived by
        // now, so a request from the group would have made it 2.
        QCOMPARE(requestsAfterMarker(world, group, QStringLiteral("requestChatJoinUrl")), 1);
    }
};

ZORBEL_TEST(TstChatPresenterMembers)
#include "tst_chat_presenter_members.moc"
