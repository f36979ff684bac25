/*
 * Plays one scripted conversation between bob's full program and alice's headless client and reads
 * the resulting notices off the items drawn in bob's window. Both clients use one test service,
 * which is started before the test function and stopped after it. Alice's side is driven by JSON
 * commands whose empty answer counts as a failure, bob's side by clicks and by polling the scene
 * until the expected text is there. The steps build on each other: the group must be in bob's list
 * before it is renamed, and a chat must be opened before its timeline can be read. The namespace's
 * helpers read the timeline for the checks and for their failure messages.
 */
#include "road_steps.h"
#include "test_registry.h"

#include "core/controllers/api/calls_generated_interface.h"
#include "core/utils/async_utils.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QProcess>
#include <QQuickItem>
#include <QTest>

#include <atomic>
#include <memory>

namespace desktop_notices_test {

using namespace road_steps;

constexpr int kNoticesAnswerMs = ProgramOverCore::kAnswerMs;
// The upper limit of a wait, not a delay: qWaitFor returns as soon as its condition holds, so a
// generous value costs time only when a step fails.
constexpr int kNoticesStallMs = zorbel::test::kStallMs;
const QString kNoticesPassword = QStringLiteral("Notic3s");
const QString kFirstName = QStringLiteral("Plans");
// The ampersand makes the escaping count: toHtmlEscaped turns this into "Plans &amp; trips", and
// the timeline has to show it in that form. The name also starts with the first one, so the
// sentences looked for below include the closing quote to tell the two apart.
const QString kSecondName = QStringLiteral("Plans & trips");
const QString kRenameNotice = QStringLiteral("com.zorbel.service.groupchat.namechanged.v2");

// The "text" of the open chat's items of that objectName, joined by "|".
QString shownOf(const ProgramOverCore &program, const QString &objectName)
{
    // Two items reading "a" and "b" give "a|b", and no items give an empty string. A comparison
    // for equality with a single text therefore also demands that exactly one such item is shown,
    // while contains() accepts other notices beside it.
    QStringList texts;
    for (QQuickItem *item : itemsNamed(shownTimeline(program), objectName))
        texts << item->property("text").toString();
    return texts.join(QLatin1Char('|'));
}

// The open timeline's rows as "type:text" (or "type:serviceMessage"), for a failure to show.
QString timelineRows(const ProgramOverCore &program)
{
    QQuickItem *workspace = program.scene.item(road::mainWindowChatPage);
    // Without a workspace or a model the rows stay empty rather than the helper failing, since it
    // runs while a failure is being put into words.
    auto *model = workspace ? workspace->property("model").value<QAbstractItemModel *>() : nullptr;
    QStringList rows;
    const QHash<int, QByteArray> roles = model ? model->roleNames() : QHash<int, QByteArray>();
    for (int row = 0; model && row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        const QVariantMap content = index.data(roles.key("content")).toMap();
        // The second argument of value() is used only when the map has no "serviceMessage" key, so
        // an ordinary text row falls back to its "text", and a service row with an empty message
        // shows as its type and a bare colon.
        rows << index.data(roles.key("type")).toString() + QLatin1Char(':')
                + content.value(QStringLiteral("serviceMessage"), content.value(QStringLiteral("text"))).toString();
    }
    return rows.join(QLatin1Char('|'));
}

// The chat list row of that chat id, once it is drawn.
bool awaitRow(const ProgramOverCore &program, qint64 chatId, int timeoutMs)
{
    // The row is looked up anew at each poll, as a list view may create and destroy its row items
    // meanwhile. The condition is tested before any waiting, so a timeout of 0 asks whether the
    // row is drawn now.
    return QTest::qWaitFor(
        [&] {
            QQuickItem *row = program.scene.item(road::chatListRow(chatId));
            return row && row->isVisible();
        },
        timeoutMs);
}

} // namespace desktop_notices_test

using namespace desktop_notices_test;

// Notices through the real QML window offscreen, over the real core and the test service: alice, a
// headless client, makes a group with bob and renames it, then calls bob and hangs up before he
// answers; bob's timeline shows the group's making and its new name as sentences, alice's name a
// link, and the call with its result.
class TstDesktopNotices : public QObject
{
    Q_OBJECT

private slots:
    // When this fails, Qt Test runs none of the test functions, so they can count on a running
    // service and a ready alice.
    void initTestCase() { QVERIFY2(on_.start(kNoticesPassword), qPrintable(on_.failure)); }

    void cleanupTestCase() { on_.stop(); }

    void groupAndCallNoticesInBobsTimeline()
    {
        auto program = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("bob-desktop")), on_.service().port());
        QString step;

        STEP("sign up");
        CHECK(signUpByWizard(*program, QStringLiteral("bob"), kNoticesPassword, QStringLiteral("Bob")),
              program->failure);

        STEP("alice's group, renamed");
        const QJsonObject made = on_.alice().command(
            op("create_group",
               {{QStringLiteral("name"), kFirstName}, {QStringLiteral("members"), QJsonArray {QStringLiteral("bob")}}}),
            kNoticesStallMs);
        // JSON numbers are doubles, hence the conversion. A missing "chat", as in an empty answer,
        // reads as 0, which the next check takes as the failure of the whole command.
        const qint64 aliceGroup = qint64(made.value(QStringLiteral("chat")).toDouble());
        CHECK(aliceGroup != 0, on_.alice().errorText());
        // The group reaches bob's list with its first message.
        CHECK(sendText(on_.alice(), aliceGroup, QStringLiteral("hello group")), on_.alice().errorText());
        CHECK(QTest::qWaitFor([&] { return onlyChatId(*program) != 0; }, kNoticesStallMs),
              QStringLiteral("the group never reached bob's list"));
        // The same group goes by three ids here: aliceGroup in the commands to alice, this one for
        // the rows of bob's list, and onServer in the notice that is posted. They are not
        // interchangeable.
        const qint64 group = onlyChatId(*program);
        // The id comes from the list's model, which can be ahead of the drawing. The click further
        // down needs the row's item itself.
        CHECK(awaitRow(*program, group, kNoticesStallMs), QStringLiteral("the group's row is not drawn"));
        CHECK(!on_.alice()
                   .command(op("rename_group",
                               {{QStringLiteral("chat"), double(aliceGroup)}, {QStringLiteral("name"), kSecondName}}),
                            kNoticesStallMs)
                   .isEmpty(),
              on_.alice().errorText());
        // The test service tells the members of a group's making, not of a new name: alice's
        // client posts the notice of the new name itself, as the service would.
        const qint64 onServer = qint64(made.value(QStringLiteral("server_id")).toDouble());
        // Each entry is a pair of a type and a value, and the order carries the meaning: who
        // renamed the group, which group by its id on the server, and the new name.
        const QJsonArray rename {QJsonArray {QStringLiteral("hash"), QStringLiteral("alice")},
                                 QJsonArray {QStringLiteral("i64"), double(onServer)},
                                 QJsonArray {QStringLiteral("utf8"), kSecondName}};
        CHECK(!on_.alice()
                   .command(op("post_service",
                               {{QStringLiteral("mime_type"), kRenameNotice},
                                {QStringLiteral("payload"), rename},
                                {QStringLiteral("server_chat"), double(onServer)},
                                {QStringLiteral("receivers"), QJsonArray()}}),
                            kNoticesStallMs)
                   .isEmpty(),
              on_.alice().errorText());
        // Opening the chat has to come before the checks below, because shownOf and timelineRows
        // read only the timeline that is open.
        CHECK(program->click(road::chatListRow(group)), program->failure);
        // The service told bob of the group's making; the line names the group as it was then.
        const QString created = QStringLiteral(">alice</a> created the group \"%1\"").arg(kFirstName.toHtmlEscaped());
        // The sentence looked for is >alice</a> created the group "Plans". It starts at the end of
        // the link's opening tag, so the name must be inside a link while the link's target is
        // left open.
        CHECK(QTest::qWaitFor([&] { return shownOf(*program, road::messageEntryServiceText).contains(created); },
                              kNoticesStallMs),
              QStringLiteral("the timeline shows ") + shownOf(*program, road::messageEntryServiceText)
                  + QStringLiteral(" of the rows ") + timelineRows(*program));
        const QString renamed = QStringLiteral(" changed the group name to \"%1\"").arg(kSecondName.toHtmlEscaped());
        CHECK(QTest::qWaitFor(
                  [&] {
                      // Taken once per poll, so both conditions are judged on the same state of
                      // the timeline.
                      const QString shown = shownOf(*program, road::messageEntryServiceText);
                      return shown.contains(renamed) && shown.contains(QLatin1String(">alice</a>"));
                  },
                  kNoticesStallMs),
              QStringLiteral("the timeline shows ") + shownOf(*program, road::messageEntryServiceText)
                  + QStringLiteral(" of the rows ") + timelineRows(*program));
        // The checks above read item properties, which change before the window is painted.
        // Waiting for a frame lets the picture show what was checked.
        CHECK(program->awaitFrame(), QStringLiteral("no frame drawn"));
        roadShot(QStringLiteral("group-notices"));

        STEP("alice calls and hangs up before bob answers");
        const auto calls = program->client.getCallsManager();
        CHECK(calls, QStringLiteral("no calls area"));
        // Set on the core's thread and polled on this one, hence atomic. The slot holds its own
        // share of the flag, so the flag outlives this function if the slot still needs it.
        auto rang = std::make_shared<std::atomic<bool>>(false);
        // The context object of the connection below: when it goes out of scope, the connection is
        // cut. It is declared after the program and so is destroyed before it.
        QObject ringing;
        // Called on bob's core thread: the slot is one the thread sanitizer sees handed over.
        QObject::connect(calls.get(), &CoreApi::CallsGeneratedInterface::callbackIncomingCall, &ringing,
                         zorbel::seenSlot([rang](qlonglong) { rang->store(true); }), Qt::DirectConnection);
        const qint64 aliceSingle = on_.alice().openChat(QStringLiteral("bob"));
        CHECK(aliceSingle != 0, on_.alice().errorText());
        CHECK(!on_.alice().command(op("call", {{QStringLiteral("chat"), double(aliceSingle)}})).isEmpty(),
              on_.alice().errorText());
        // The hangup must wait for this. Sent earlier, it could end the call before bob's core had
        // reported it, and the step is about a call that rang and was not answered.
        CHECK(QTest::qWaitFor([&] { return rang->load(); }, kNoticesStallMs), QStringLiteral("bob's core never rang"));
        on_.alice().command(op("hangup", {{QStringLiteral("call"), double(aliceSingle)}}));
        qint64 single = 0;
        CHECK(QTest::qWaitFor(
                  [&] {
                      ChatListModel *model = shownChatList(*program);
                      // Bob has two chats by now, so the single one is recognised by an id other
                      // than the group's. An id of 0 leaves the search unfinished and the next
                      // poll goes over the rows again.
                      for (int row = 1; model && row < model->rowCount(); ++row) {
                          const qint64 id = model->index(row, 0).data(ChatListModel::ChatIdRole).value<Int64>();
                          if (id != group)
                              single = id;
                      }
                      // No waiting inside, as the outer wait repeats the question. It ends only
                      // when the chat is both in the model and drawn, ready for the click.
                      return single != 0 && awaitRow(*program, single, 0);
                  },
                  kNoticesStallMs),
              QStringLiteral("no single chat in bob's list"));
        CHECK(program->click(road::chatListRow(single)), program->failure);
        // The title and the result are awaited together, since the row may be drawn before the
        // call's result is in. Equality means exactly one call entry: two would read "Incoming
        // call|Incoming call".
        CHECK(QTest::qWaitFor(
                  [&] {
                      return shownOf(*program, road::messageEntryCallText) == QLatin1String("Incoming call")
                          && !shownOf(*program, road::messageEntryCallDetail).isEmpty();
                  },
                  kNoticesStallMs),
              QStringLiteral("the call row shows ") + shownOf(*program, road::messageEntryCallText) + QLatin1Char('/')
                  + shownOf(*program, road::messageEntryCallDetail) + QStringLiteral(" of the rows ")
                  + timelineRows(*program));
        const QString result = shownOf(*program, road::messageEntryCallDetail);
        // Either word passes, as both stand for a call that ended without being answered.
        CHECK(result == QLatin1String("Missed") || result == QLatin1String("Canceled"),
              QStringLiteral("the call's result is ") + result);
        CHECK(program->awaitFrame(), QStringLiteral("no frame drawn"));
        roadShot(QStringLiteral("call-notice"));
    }

private:
    AliceOnService on_ {QStringLiteral("desktop-notices")};
};

ZORBEL_TEST(TstDesktopNotices)
#include "tst_desktop_notices.moc"
