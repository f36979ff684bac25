/*
 * Drives a NewChatPresenter through its setters, accept() and reject(), and checks what it keeps,
 * what it emits and what it asks of a fake core. Input tests use the presenter alone; tests that
 * need the core build a PresenterWorld first, script or hold a call on its chatsArea(), and wait
 * with a timeout because the request and its answer arrive later. A data-driven test is a pair of
 * slots: the one ending in _data declares typed columns and rows, and its partner fetches them, so
 * column names and types must agree in both. Contacts get consecutive ids from 100, which lets a
 * test work out which ones were kept.
 */
#include "log_capture.h"
#include "presenters/new_chat_presenter.h"
#include "repositories/contact_repository.h"
#include "test_pictures.h"
#include "test_registry.h"
#include "tst_chat_presenter_fixture.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace new_chat_presenter_test {

using chat_presenter_test::PresenterWorld;
using chat_presenter_test::SignalOrder;

// The call that an encrypted group ends up in. The test that leaves encryption unset scripts a
// differently named call, so this constant does not cover every group request.
const QString kGroupCall = QStringLiteral("requestCreateGroupChatWithAvatarV2");

// Each id of the range chosen in order.
void chooseContacts(NewChatPresenter &presenter, int count, qint64 first = 100)
{
    // The upper bound is exclusive: a count of 2 adds 100 and 101, and a count of 0 adds nothing,
    // which the rows without contacts rely on.
    for (qint64 id = first; id < first + count; ++id)
        presenter.addContact(id);
}

// The last group the fake core was asked to create: members, name, big and small avatar.
QVariantList lastGroupRequest(PresenterWorld &world, const QString &call = kGroupCall)
{
    const auto calls = world.chatsArea()->calls(call);
    // An empty list means the call was not made. Callers index into the result, so they must first
    // wait until the call count is above zero.
    return calls.isEmpty() ? QVariantList() : calls.last().arguments;
}

QSize pngSize(const QByteArray &bytes)
{
    // Bytes that do not decode as PNG give a null image of size 0 by 0, so a broken avatar shows
    // up as a failed comparison.
    return QImage::fromData(bytes, "PNG").size();
}

} // namespace new_chat_presenter_test

using namespace new_chat_presenter_test;

// The new-chat presenter: the input check once per event-loop turn, the group's 99 contacts, the
// name's clean-up, the order of a reject's signals, the descriptor's avatars, the chat service's
// answers (a chat that was not made is reported, never opened) and contacts that leave the list.
class TstNewChatPresenter : public QObject
{
    Q_OBJECT

private slots:
    void inputCheckRunsOncePerTurn_data()
    {
        // Columns that carry an enum are declared int, so the rows cast to int: QTest checks at
        // run time that each streamed value has its column's type.
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("contacts");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("acceptable");
        QTest::newRow("single, one contact") << int(NewChatPresenter::SingleChat) << 1 << QString() << true;
        QTest::newRow("single, two contacts") << int(NewChatPresenter::SingleChat) << 2 << QString() << false;
        QTest::newRow("group, one contact, no name") << int(NewChatPresenter::GroupChat) << 1 << QString() << false;
        QTest::newRow("group, no contact, named") << int(NewChatPresenter::GroupChat) << 0 << "Team" << false;
        QTest::newRow("group, one contact, named") << int(NewChatPresenter::GroupChat) << 1 << "Team" << true;
        // Three hundred contacts are accepted here because the limit of 99 applies to groups, not
        // to channels.
        QTest::newRow("channel, many contacts, named") << int(NewChatPresenter::Channel) << 300 << "News" << true;
    }
    void inputCheckRunsOncePerTurn()
    {
        QFETCH(int, type);
        QFETCH(int, contacts);
        QFETCH(QString, name);
        QFETCH(bool, acceptable);
        NewChatPresenter presenter;
        QSignalSpy checks(&presenter, &NewChatPresenter::canCreateChatChanged);
        // Three changes in one turn: type, name, contacts.
        presenter.setChatType(type);
        presenter.setChatName(name);
        chooseContacts(presenter, contacts);
        // This must be read before processEvents(): it proves that the setters only schedule the
        // check, even when 300 contacts are added one by one.
        QCOMPARE(checks.count(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(presenter.canCreateChat(), acceptable);
        // The signal reports a change of the result. A fresh presenter cannot create a chat, so
        // refused input leaves the result as it was and emits nothing, while accepted input emits
        // one true.
        QCOMPARE(checks.count(), acceptable ? 1 : 0);
        if (acceptable)
            QCOMPARE(checks.first().first().toBool(), true);
    }

    void groupKeepsNinetyNineContacts_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("kept");
        const int single = NewChatPresenter::SingleChat;
        const int group = NewChatPresenter::GroupChat;
        const int channel = NewChatPresenter::Channel;
        QTest::newRow("channel 150 to group") << channel << group << 150 << 99;
        QTest::newRow("channel 99 to group") << channel << group << 99 << 99;
        QTest::newRow("channel 150 to single") << channel << single << 150 << 150;
        // The trim goes with the switch from a channel to a group. Coming from a single chat, all
        // 150 contacts stay.
        QTest::newRow("single 150 to group") << single << group << 150 << 150;
    }
    void groupKeepsNinetyNineContacts()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, chosen);
        QFETCH(int, kept);
        NewChatPresenter presenter;
        presenter.setChatType(from);
        chooseContacts(presenter, chosen);
        // The spy is attached after the contacts are chosen, so it counts the type switch and not
        // the 150 additions before it.
        QSignalSpy contactsChanged(&presenter, &NewChatPresenter::contactsChanged);
        presenter.setChatType(to);
        QCOMPARE(presenter.contacts().size(), kept);
        // A trim is announced once for the whole list, not once per dropped contact; without a
        // trim there is no signal.
        QCOMPARE(contactsChanged.count(), kept < chosen ? 1 : 0);
        // The first ones chosen stay, in their order.
        QCOMPARE(presenter.contactIds().first(), qint64(100));
        // Ids start at 100, so 150 contacts cut to 99 end at 100 + 99 - 1 = 198: the cut takes the
        // tail.
        QCOMPARE(presenter.contactIds().last(), qint64(100 + kept - 1));
    }

    // Of the three calls only the first changes the list. Adding 7 again and removing the absent 8
    // must both stay silent.
    void contactsHoldEachIdOnce()
    {
        NewChatPresenter presenter;
        QSignalSpy changed(&presenter, &NewChatPresenter::contactsChanged);
        presenter.addContact(7);
        presenter.addContact(7);
        presenter.removeContact(8);
        QCOMPARE(changed.count(), 1);
        // This list holds ids wrapped in Int64 for variants, where contactIds() gives plain qint64
        // values, so the expected element is wrapped too.
        QCOMPARE(presenter.contacts(), QVariantList {QVariant::fromValue(Int64(7))});
    }

    void nameIsCleanedBeforeCreating_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cleaned");
        QTest::addColumn<bool>("created");
        const QString sixty = QString(60, QLatin1Char('x'));
        // Trimming leaves two characters, which is not enough to create a group, yet the cleaned
        // name is still stored in the presenter.
        QTest::newRow("blanks and tabs around ab") << "  ab\t"
                                                   << "ab" << false;
        // Sixty characters are cut to the first fifty, and the shortened name is good enough to be
        // sent.
        QTest::newRow("sixty characters") << sixty << sixty.left(50) << true;
        // Control characters, line breaks included, vanish without leaving a blank: "Te", "am" and
        // "mates" join up. A run of blanks, as in the next row, shrinks to one instead.
        QTest::newRow("control characters") << QStringLiteral("Te\aam\r\nmates") << "Teammates" << true;
        QTest::newRow("inner white space") << "Our   team"
                                           << "Our team" << true;
        QTest::newRow("markup stays text") << "<b>Team</b>"
                                           << "<b>Team</b>" << true;
        QTest::newRow("right to left") << QStringLiteral("\u05e6\u05d5\u05d5\u05ea")
                                       << QStringLiteral("\u05e6\u05d5\u05d5\u05ea") << true;
    }
    void nameIsCleanedBeforeCreating()
    {
        QFETCH(QString, name);
        QFETCH(QString, cleaned);
        QFETCH(bool, created);
        // Declared before the presenter so that it is destroyed after it: locals go in reverse
        // order.
        PresenterWorld world;
        NewChatPresenter presenter;
        presenter.setChatType(NewChatPresenter::GroupChat);
        presenter.setEncrypted(true);
        presenter.setChatName(name);
        chooseContacts(presenter, 2);
        QSignalSpy accepted(&presenter, &NewChatPresenter::accepted);
        // The rule switches the category's warnings on. Without it, the check that no warning was
        // logged could pass merely because the category was silent.
        LogCapture log(QStringLiteral("app.newChatPresenter.warning=true"));
        // No event-loop turn has passed since the setters, so the deferred input check has not
        // been announced yet; accept() has to judge the current input by itself.
        presenter.accept();
        QCOMPARE(presenter.chatName(), cleaned);
        QCOMPARE(accepted.count(), created ? 1 : 0);
        // A refused name is no invalid input: no warning either.
        QVERIFY(!log.lines.join(QLatin1Char('\n')).contains(QStringLiteral("invalid input data")));
        if (created) {
            // The accepted signal is already there when accept() returns, but the request reaches
            // the fake core later, hence the wait before its arguments are read.
            QTRY_COMPARE_WITH_TIMEOUT(world.chatsArea()->callCount(kGroupCall), 1, 5000);
            const QVariantList request = lastGroupRequest(world);
            // Arguments are read by position: the members in the order they were chosen, then the
            // name.
            QCOMPARE(request.at(0).value<QList<qint64>>(), (QList<qint64> {100, 101}));
            QCOMPARE(request.at(1).toString(), cleaned);
        }
    }

    void inputThatDoesNotFitIsRefused_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("contacts");
        QTest::addColumn<QString>("name");
        QTest::newRow("single without a contact") << int(NewChatPresenter::SingleChat) << 0 << QString();
        QTest::newRow("single with two") << int(NewChatPresenter::SingleChat) << 2 << QString();
        QTest::newRow("group without a name") << int(NewChatPresenter::GroupChat) << 1 << QString();
        // A channel has no upper limit like a group's, but it still needs at least one contact.
        QTest::newRow("channel without contacts") << int(NewChatPresenter::Channel) << 0 << "News";
    }
    void inputThatDoesNotFitIsRefused()
    {
        QFETCH(int, type);
        QFETCH(int, contacts);
        QFETCH(QString, name);
        NewChatPresenter presenter;
        presenter.setChatType(type);
        presenter.setChatName(name);
        chooseContacts(presenter, contacts);
        QSignalSpy accepted(&presenter, &NewChatPresenter::accepted);
        // The counterpart of the name test: a wrong number of contacts or an empty name does log
        // the warning, where a name that is merely refused after cleaning does not.
        LogCapture log(QStringLiteral("app.newChatPresenter.warning=true"));
        presenter.accept();
        QCOMPARE(accepted.count(), 0);
        QVERIFY(
            log.lines.join(QLatin1Char('\n')).contains(QStringLiteral("Unable to create chat (invalid input data)")));
        // A refusal is not a reset: the type and the contacts stay as entered, unlike after
        // reject() or after the core's answer.
        QCOMPARE(presenter.chatType(), type);
        QCOMPARE(presenter.contacts().size(), contacts);
    }

    void rejectAnnouncesItselfFirst()
    {
        NewChatPresenter presenter;
        presenter.setChatType(NewChatPresenter::Channel);
        presenter.setChatName(QStringLiteral("News"));
        presenter.setChatAvatarUrl(QUrl(QStringLiteral("file:///tmp/a.png")));
        presenter.setEncrypted(true);
        presenter.addContact(3);
        // Attached after the setup, so only the signals of reject() are recorded. Each take()
        // hands over what came since the previous one, which is why the second reject is compared
        // on its own.
        SignalOrder order(&presenter);
        presenter.reject();
        QCOMPARE(order.take(),
                 (QStringList {QStringLiteral("rejected"), QStringLiteral("chatTypeChanged"),
                               QStringLiteral("chatNameChanged"), QStringLiteral("contactsChanged")}));
        // Nothing left to change: only the list's signal, which always comes.
        presenter.reject();
        QCOMPARE(order.take(), (QStringList {QStringLiteral("rejected"), QStringLiteral("contactsChanged")}));
        // The avatar and the encryption survive a reset.
        QCOMPARE(presenter.chatAvatarUrl(), QUrl(QStringLiteral("file:///tmp/a.png")));
        QVERIFY(presenter.encrypted());
    }

    void descriptorAvatars_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QSize>("big");
        QTest::addColumn<QSize>("small");
        // A default QSize is invalid and marks the rows where no avatar may come out; the test
        // turns it into a check for empty bytes.
        QTest::newRow("placeholder") << "qrc:/placeholder" << QSize() << QSize();
        QTest::newRow("not local") << "https://example.com/a.png" << QSize() << QSize();
        QTest::newRow("missing file") << "missing" << QSize() << QSize();
        QTest::newRow("text named png") << "text" << QSize() << QSize();
        // A picture smaller than the target sizes is not enlarged, so both avatars keep one pixel.
        QTest::newRow("one pixel") << "1x1" << QSize(1, 1) << QSize(1, 1);
        // The source is not square but both avatars are, so the longer side is not simply scaled
        // down with the ratio kept.
        QTest::newRow("wide picture") << "2000x1000" << QSize(512, 512) << QSize(120, 120);
        QTest::newRow("very wide picture") << "10000x3000" << QSize(512, 512) << QSize(120, 120);
    }
    void descriptorAvatars()
    {
        QFETCH(QString, picture);
        QFETCH(QSize, big);
        QFETCH(QSize, small);
        QTemporaryDir dir;
        // Right as it stands for the placeholder and the remote address. The other rows name a
        // kind of file, and the branches below replace the URL with a local path.
        QUrl url(picture);
        const QString path = dir.filePath(QStringLiteral("avatar.png"));
        if (picture == QLatin1String("missing")) {
            // The path is valid but nothing has been written to it, which is what makes the file
            // missing.
            url = QUrl::fromLocalFile(path);
        } else if (picture == QLatin1String("text")) {
            // The file object ends with its branch, which flushes and closes it, so the whole
            // content is on disk before the descriptor reads it. The picture branch relies on the
            // same.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a picture at all");
            url = QUrl::fromLocalFile(path);
        } else if (QRegularExpression(QStringLiteral("^\\d+x\\d+$")).match(picture).hasMatch()) {
            const QStringList sides = picture.split(QLatin1Char('x'));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(test_pictures::solidPng(QSize(sides.at(0).toInt(), sides.at(1).toInt()), Qt::darkCyan));
            url = QUrl::fromLocalFile(path);
        }
        NewChatPresenter presenter;
        presenter.setChatName(QStringLiteral("Team"));
        presenter.setEncrypted(true);
        presenter.addContact(4);
        presenter.setChatAvatarUrl(url);
        // The descriptor is built straight from the presenter, without accept(), so this test
        // needs no fake core.
        const NewChatDescriptor descriptor = getNewChatDescriptor(presenter);
        QCOMPARE(descriptor.members, QList<qint64> {4});
        QCOMPARE(descriptor.chatName, QStringLiteral("Team"));
        QVERIFY(descriptor.encrypted);
        // Both avatars stand or fall together: an unusable picture leaves both empty and the rest
        // of the descriptor intact.
        QCOMPARE(descriptor.bigAvatar.isEmpty(), !big.isValid());
        QCOMPARE(descriptor.smallAvatar.isEmpty(), !small.isValid());
        if (big.isValid()) {
            QCOMPARE(pngSize(descriptor.bigAvatar), big);
            QCOMPARE(pngSize(descriptor.smallAvatar), small);
        }
    }

    void answersOpenOnlyAChat_data()
    {
        QTest::addColumn<bool>("single");
        QTest::addColumn<int>("result");
        QTest::addColumn<qint64>("chatId");
        QTest::addColumn<bool>("opened");
        // The core's results: 0 opened, 2 a server error.
        QTest::newRow("single opened") << true << 0 << qint64(7) << true;
        QTest::newRow("single refused") << true << 2 << qint64(7) << false;
        // A success with chat id 0 counts as a failure, because 0 names no chat to open.
        QTest::newRow("single opened as chat 0") << true << 0 << qint64(0) << false;
        // A group's answer carries only the chat id, so the result column plays no part in the
        // group rows and id 0 alone signals failure.
        QTest::newRow("group created") << false << 0 << qint64(9) << true;
        QTest::newRow("group not created") << false << 0 << qint64(0) << false;
    }
    void answersOpenOnlyAChat()
    {
        QFETCH(bool, single);
        QFETCH(int, result);
        QFETCH(qint64, chatId);
        QFETCH(bool, opened);
        PresenterWorld world;
        NewChatPresenter presenter;
        QSignalSpy chatOpened(&presenter, &NewChatPresenter::chatOpened);
        QSignalSpy failed(&presenter, &NewChatPresenter::chatCreationFailed);
        presenter.addContact(20);
        if (single) {
            // The answer is scripted before accept(), so it is in place whenever the request
            // arrives.
            world.chatsArea()->tell(QStringLiteral("requestOpenSingleChatV2"),
                                    {QVariant::fromValue(CoreApi::OpenSingleChatResult(result)), chatId});
        } else {
            world.chatsArea()->tell(QStringLiteral("requestCreateUnencryptedFreeToJoinGroupChat"), {chatId});
            presenter.setChatType(NewChatPresenter::GroupChat);
            presenter.setChatName(QStringLiteral("Team"));
        }
        presenter.accept();
        // Waiting for the sum ends on whichever signal comes first, so a wrong outcome fails in
        // the next comparison instead of running into the timeout.
        QTRY_COMPARE_WITH_TIMEOUT(chatOpened.count() + failed.count(), 1, 5000);
        QCOMPARE(chatOpened.count(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(chatOpened.first().first().value<Int64>().value(), chatId);
        // The answer ends the run either way.
        QCOMPARE(presenter.chatType(), int(NewChatPresenter::SingleChat));
        QVERIFY(presenter.contacts().isEmpty());
    }

    void lateAnswerAfterThePresenterIsGone()
    {
        PresenterWorld world;
        // Holding the call keeps its answer back, which leaves time to destroy the presenter in
        // between.
        world.chatsArea()->hold(QStringLiteral("requestOpenSingleChatV2"));
        auto presenter = std::make_unique<NewChatPresenter>();
        presenter->openChatWithContact(20);
        // The request must have arrived before the presenter goes; otherwise there might be
        // nothing held to release.
        QTRY_COMPARE_WITH_TIMEOUT(world.chatsArea()->callCount(QStringLiteral("requestOpenSingleChatV2")), 1, 5000);
        presenter.reset();
        // The returned 1 confirms that the one held request was really answered after the
        // presenter's destruction.
        QCOMPARE(world.chatsArea()->releaseHeld(QStringLiteral("requestOpenSingleChatV2"),
                                                {QVariant::fromValue(CoreApi::OpenSingleChatResult::Ok), qint64(7)}),
                 1);
        // The answer finds nobody and is dropped.
        QTest::qWait(50);
    }

    void contactsThatLeaveTheListGo()
    {
        PresenterWorld world;
        QVERIFY(world.repositories.signIn(10));
        const QSharedPointer<Contact> kept = world.repositories.addContact(20, QStringLiteral("Kept"));
        const QSharedPointer<Contact> removed = world.repositories.addContact(30, QStringLiteral("Removed"));
        const QSharedPointer<Contact> dropped = world.repositories.addContact(40, QStringLiteral("Dropped"));
        NewChatPresenter presenter;
        for (const qint64 id : {20, 30, 40})
            presenter.addContact(id);
        emit world.repositories.contacts()->contactRemoved(removed);
        // The flag is changed before the signal is sent, since the signal only passes the contact
        // and its state is read from there.
        dropped->setInContactListFlag(false);
        emit world.repositories.contacts()->contactDataChanged(dropped);
        // A data change on a contact that is still in the list must not remove it.
        kept->setInContactListFlag(true);
        emit world.repositories.contacts()->contactDataChanged(kept);
        // A null contact must be ignored: no crash, and 20 stays chosen.
        emit world.repositories.contacts()->contactRemoved(QSharedPointer<Contact>());
        QCOMPARE(presenter.contactIds(), QList<qint64> {20});
    }
};

ZORBEL_TEST(TstNewChatPresenter)
#include "tst_new_chat_presenter.moc"
