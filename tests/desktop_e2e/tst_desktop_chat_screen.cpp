/*
 * Drives one long conversation between bob, who works through the real chat window, and alice, a
 * headless client on the same test service, and compares what the two sides hold after each stage.
 * The helpers at the top read the two ends: the timeline and its model for bob, JSON lists of held
 * messages for alice, and pixels of the grabbed window for what is really drawn. The stages run in
 * a single test function and build on one another: message ids, scroll position and read state
 * left by one are the starting point of the next, so they cannot be reordered or run alone. State
 * is polled with deadlines, since both the window and the service answer asynchronously.
 */
#include "models/chat_message_model.h"
#include "road_steps.h"
#include "test_registry.h"

#include "core/types/message_types.h"

#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <memory>

namespace desktop_chat_screen_test {

using namespace road_steps;

// Deadline for what bob's window does by itself, such as scrolling or opening an editor; waits for
// something to pass between the two clients use kStallMs instead.
constexpr int kAnswerMs = ProgramOverCore::kAnswerMs;
constexpr int kStallMs = zorbel::test::kStallMs;
// Length of a numbered run. It must stay below 1000 to fit the three padded digits of numbered(),
// and it also caps the paging loop further down.
constexpr int kRun = 150;
// Kept as an int because delivery statuses arrive from alice's client as plain JSON numbers.
constexpr int kRead = int(CoreApi::MessageDeliveryStatus::Read);
const QString kPassword = QStringLiteral("Chat1pass");

// Pads the number with zeros to three digits, so ("early", 1) gives "early 001" and ("late", 150)
// gives "late 150". The result has to equal the text the client's send_texts command makes from
// the same prefix, or the lookups by text find nothing.
QString numbered(const char *prefix, int number)
{
    return QStringLiteral("%1 %2").arg(QLatin1String(prefix)).arg(number, 3, 10, QLatin1Char('0'));
}

// A row can exist in the timeline and still be scrolled out of sight, so finding the text's item
// is not enough: it must also lie in the viewport.
bool shown(const ProgramOverCore &program, const QString &text)
{
    return inViewport(shownTimeline(program), textItem(program, text));
}

// Null when the chat page is not found or its model property holds another type. The pointer is
// borrowed from the page, so callers neither delete it nor keep it past the page's life.
ChatMessageModel *timelineModel(const ProgramOverCore &program)
{
    QQuickItem *workspace = program.scene.item(road::mainWindowChatPage);
    return workspace ? qobject_cast<ChatMessageModel *>(workspace->property("model").value<QObject *>()) : nullptr;
}

// The client's message of the chat with that text, empty when it holds none.
QJsonObject heldMessage(E2eClient &client, qint64 chat, const QString &text)
{
    for (const QJsonValue &message : client.list(chat)) {
        // The first match in list order wins, so a lookup is only unambiguous while the texts of a
        // chat differ.
        if (message.toObject().value(QStringLiteral("text")).toString() == text)
            return message.toObject();
    }
    return {};
}

// The delivery status the client holds for each of its texts, by text.
QHash<QString, int> statuses(E2eClient &client, qint64 chat)
{
    QHash<QString, int> byText;
    for (const QJsonValue &value : client.list(chat)) {
        const QJsonObject message = value.toObject();
        // Incoming messages are left out, as only the client's own texts tell whether the other
        // side has read them. A text that is not held is absent from the hash, and value() then
        // yields 0; of two equal texts the later one's status stays.
        if (!message.value(QStringLiteral("incoming")).toBool())
            byText.insert(message.value(QStringLiteral("text")).toString(),
                          message.value(QStringLiteral("status")).toInt());
    }
    return byText;
}

// The ids of a run of numbered texts, as the client sent them; empty when it was refused.
QList<qint64> sendRun(E2eClient &client, qint64 chat, const char *prefix)
{
    // JSON numbers are doubles, so ids travel as double and are cast back to qint64; this is exact
    // up to 2^53.
    const QJsonObject sent = client.command(op("send_texts",
                                               {{QStringLiteral("chat"), double(chat)},
                                                {QStringLiteral("prefix"), QLatin1String(prefix)},
                                                {QStringLiteral("count"), kRun}}),
                                            kStallMs);
    // The order matters: the test takes last() as the id of the run's text number 150.
    QList<qint64> ids;
    for (const QJsonValue &id : sent.value(QStringLiteral("messages")).toArray())
        ids << qint64(id.toDouble());
    return ids;
}

// How many pixels of the item's box in the window's last frame are darker than that grey: a text's
// glyphs on a light bubble, a button's icon and shadow on the white page.
int inkIn(QQuickWindow *window, QQuickItem *item, int grey)
{
    // The item's box is in scene coordinates and is used directly as pixel positions in the
    // grabbed image, which holds at a device pixel ratio of 1.
    const QImage frame = window->screen()->grabWindow(window->winId()).toImage();
    const QRect area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
    int ink = 0;
    // Clipping keeps pixel() inside the image when the item hangs over the window's edge. With no
    // overlap, or an empty grab, the rectangle is empty, the loops do not run and the count is 0.
    const QRect inside = area.intersected(frame.rect());
    // QRect's bottom() and right() are inclusive, hence <=: a box with top 5 and height 10 covers
    // rows 5 to 14.
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            ink += qGray(frame.pixel(x, y)) < grey ? 1 : 0;
    }
    return ink;
}

} // namespace desktop_chat_screen_test

using namespace desktop_chat_screen_test;

// The chat screen over the real core, its QML window offscreen and the test service, alice a
// headless client: a long chat opens where its unread texts begin, pages back to its first text,
// marks read what bob's view shows, and carries replies and edits both ways.
class TstDesktopChatScreen : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the test functions and skips them if it fails, so the test
    // below can count on a started service.
    void initTestCase() { QVERIFY2(on_.start(kPassword), qPrintable(on_.failure)); }

    void cleanupTestCase() { on_.stop(); }

    void readPageReplyAndEdit()
    {
        QElapsedTimer wall;
        wall.start();
        // Held by a unique_ptr so that bob's program is destroyed on whichever path leaves the
        // function, while the service it connects to, a member of the class, is still there.
        auto program = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("bob-desktop")), on_.service().port());
        QString step;

        STEP("sign up");
        CHECK(signUpByWizard(*program, QStringLiteral("bob"), kPassword, QStringLiteral("Bob")), program->failure);
        // This is the chat's id on alice's side. Bob's side has its own, chatId below; commands to
        // alice take this one and bob's chat list row takes the other.
        const qint64 aliceChat = on_.alice().openChat(QStringLiteral("bob"));
        CHECK(aliceChat != 0, on_.alice().errorText());

        // bob reads a first run to its end, so the chat's unread texts begin in its middle.
        STEP("first run read");
        // Sent while bob has no chat open, so the whole run counts as unread and his row must show
        // 150.
        const QList<qint64> early = sendRun(on_.alice(), aliceChat, "early");
        CHECK(early.size() == kRun, on_.alice().errorText());
        CHECK(awaitOnlyRow(*program, kRun, kStallMs), QStringLiteral("no row with the run unread"));
        const qint64 chatId = onlyChatId(*program);
        CHECK(program->click(road::chatListRow(chatId)), program->failure);
        CHECK(QTest::qWaitFor([&] { return shown(*program, numbered("early", 1)); }, kAnswerMs),
              QStringLiteral("the chat opens on ") + shownTexts(*program).join(QLatin1Char('|')));
        // Opening the chat shows only the run's start; going to the end is what brings the unread
        // count to 0 and lets alice see text 150 as read.
        CHECK(program->click(road::chatWorkspaceToBottom), program->failure);
        CHECK(QTest::qWaitFor([&] { return shown(*program, numbered("early", kRun)); }, kAnswerMs),
              QStringLiteral("the bottom shows ") + shownTexts(*program).join(QLatin1Char('|')));
        CHECK(awaitOnlyRow(*program, 0, kStallMs), QStringLiteral("the run stays unread"));
        CHECK(QTest::qWaitFor([&] { return statuses(on_.alice(), aliceChat).value(numbered("early", kRun)) == kRead; },
                              kStallMs),
              QStringLiteral("alice does not see her last text read"));
        // The chat has to be closed before the second run goes out. With it open, arriving texts
        // could be read on display, and the row would not reach 150 unread again.
        program->scene.keyClick(Qt::Key_Escape);
        CHECK(QTest::qWaitFor([&] { return !shownTimeline(*program); }, kAnswerMs),
              QStringLiteral("Escape leaves the chat open"));

        STEP("opened at the unread sign");
        // The chat now holds 300 numbered texts, and the unread ones begin at the 151st, "late
        // 001".
        const QList<qint64> late = sendRun(on_.alice(), aliceChat, "late");
        CHECK(late.size() == kRun, on_.alice().errorText());
        CHECK(awaitOnlyRow(*program, kRun, kStallMs), QStringLiteral("no row with the second run unread"));
        CHECK(program->click(road::chatListRow(chatId)), program->failure);
        CHECK(QTest::qWaitFor([&] { return shown(*program, numbered("late", 1)); }, kAnswerMs),
              QStringLiteral("the chat opens on ") + shownTexts(*program).join(QLatin1Char('|')));
        // Exactly one sign is required, and the size test comes first so that first() is not
        // called on an empty list.
        const QList<QQuickItem *> signs = itemsNamed(shownTimeline(*program), road::messageEntryUnreadSign);
        CHECK(signs.size() == 1 && inViewport(shownTimeline(*program), signs.first()),
              QStringLiteral("%1 unread signs, none on screen").arg(signs.size()));
        CHECK(!shown(*program, numbered("late", kRun)), QStringLiteral("it opens on the newest text"));
        // Away from the bottom, the way back stands out over the white page.
        QQuickItem *toBottom = program->scene.item(road::chatWorkspaceToBottom);
        // Waits for full opacity, not mere presence, because a button still fading in would leave
        // lighter pixels and fewer of them under the grey limit used next.
        CHECK(QTest::qWaitFor([&] { return toBottom && drawnOpacity(toBottom) == 1; }, kAnswerMs),
              QStringLiteral("no way to the bottom"));
        CHECK(program->awaitFrame(), QStringLiteral("no frame drawn"));
        CHECK(inkIn(program->scene.window(), toBottom, 200) > 20,
              QStringLiteral("the bottom button left %1 pixels of ink")
                  .arg(inkIn(program->scene.window(), toBottom, 200)));

        // What bob's view shows is read; what it does not show, not yet.
        STEP("read as displayed");
        // This wait comes before the check on the newest text for a reason: once alice has seen
        // one read status of this run, an unread "late 150" means bob has not shown it, not that
        // no status has reached her yet.
        CHECK(QTest::qWaitFor([&] { return statuses(on_.alice(), aliceChat).value(numbered("late", 1)) == kRead; },
                              kStallMs),
              QStringLiteral("alice does not see the first shown text read"));
        CHECK(statuses(on_.alice(), aliceChat).value(numbered("late", kRun)) != kRead,
              QStringLiteral("the newest text is read unseen"));

        // Up to the first text, a page at a time, what was on top staying where it was.
        STEP("paged to the first");
        QQuickItem *timeline = shownTimeline(*program);
        ChatMessageModel *model = timelineModel(*program);
        CHECK(timeline && model, QStringLiteral("no timeline"));
        int pages = 0;
        // Each pass jumps to the top of what is loaded and waits for older rows to arrive above
        // it, until "early 001" is in view. The cap of 150 passes ends the loop if the model keeps
        // giving pages without reaching that text.
        while (!shown(*program, numbered("early", 1))) {
            CHECK(++pages <= kRun, QStringLiteral("no first text after %1 pages").arg(pages));
            // Taken before the jump, since the jump is what sets off the fetch; counted
            // afterwards, a page that came at once would go unnoticed.
            const int rows = model->rowCount();
            // Called by name through the meta-object, as the list view's method is a QML one
            // without a public C++ header.
            QMetaObject::invokeMethod(timeline, "positionViewAtBeginning");
            // The second condition lets the wait end when there is nothing older to fetch, where
            // the row count would not grow any more.
            CHECK(QTest::qWaitFor([&] { return model->rowCount() > rows || !model->canFetchPrevious(); }, kAnswerMs),
                  QStringLiteral("no older page at the top"));
            // Lets the fetch finish before the next pass takes its row count, so that one page is
            // not mistaken for two.
            CHECK(QTest::qWaitFor([&] { return !model->isBusy(); }, kAnswerMs), QStringLiteral("a page never came"));
            program->awaitFrame();
        }
        // Rows the page moved settle at the next layout: until then a delegate may stand where it was.
        QStringList top;
        // The list is kept outside the lambda so that the failure message shows the rows of the
        // last attempt. Two neighbouring texts are compared to prove that the order at the top is
        // right as well.
        CHECK(QTest::qWaitFor(
                  [&] {
                      top = shownTexts(*program);
                      return top.size() >= 2 && top.at(0) == numbered("early", 1) && top.at(1) == numbered("early", 2);
                  },
                  kAnswerMs),
              QStringLiteral("the top shows ") + top.join(QLatin1Char('|')));
        CHECK(!model->canFetchPrevious(), QStringLiteral("more pages above the first text"));

        STEP("to the bottom");
        CHECK(program->click(road::chatWorkspaceToBottom), program->failure);
        CHECK(QTest::qWaitFor([&] { return shown(*program, numbered("late", kRun)); }, kAnswerMs),
              QStringLiteral("the bottom shows ") + shownTexts(*program).join(QLatin1Char('|')));
        // The counterpart of the earlier check: the same text, not read while out of view, becomes
        // read once the bottom is shown.
        CHECK(QTest::qWaitFor([&] { return statuses(on_.alice(), aliceChat).value(numbered("late", kRun)) == kRead; },
                              kStallMs),
              QStringLiteral("alice does not see her newest text read"));
        CHECK(awaitOnlyRow(*program, 0, kStallMs), QStringLiteral("the chat stays unread"));

        // A double click on alice's newest text replies to it.
        STEP("bob replies");
        // Looked up only now, with the newest text in view, and a frame is awaited before its
        // position is used, since the view has just scrolled.
        QQuickItem *bubble = bubbleOf(textItem(*program, numbered("late", kRun)));
        CHECK(bubble, QStringLiteral("no bubble of the newest text"));
        program->awaitFrame();
        QTest::mouseDClick(program->scene.window(), Qt::LeftButton, Qt::NoModifier,
                           bubble->mapToScene(QPointF(3, 3)).toPoint());
        QQuickItem *header = program->scene.item(road::messageEditorFooterHeader);
        CHECK(QTest::qWaitFor([&] { return header && header->isVisible(); }, kAnswerMs),
              QStringLiteral("no reply header"));
        TYPE("messageEditor.textArea", QStringLiteral("re late"));
        program->scene.keyClick(Qt::Key_Return);
        const QJsonObject reply = on_.alice().takeMessage(true, kStallMs, aliceChat);
        CHECK(reply.value(QStringLiteral("text")).toString() == QLatin1String("re late"),
              QStringLiteral("alice received ") + reply.value(QStringLiteral("text")).toString());
        // Compared on alice's copy, so bob's reply has to arrive pointing at the id alice got when
        // she sent "late 150".
        CHECK(qint64(reply.value(QStringLiteral("reply")).toDouble()) == late.last(),
              QStringLiteral("alice's copy replies to %1, not %2")
                  .arg(qint64(reply.value(QStringLiteral("reply")).toDouble()))
                  .arg(late.last()));
        CHECK(QTest::qWaitFor(
                  [&] {
                      return inBubble(*program, QStringLiteral("re late"), road::messageEntryReplyText, "text")
                          == numbered("late", kRun);
                  },
                  kAnswerMs),
              QStringLiteral("bob's reply shows no quote"));

        // Up in the empty editor edits bob's last text.
        STEP("bob edits");
        CHECK(editorText(*program).isEmpty(), QStringLiteral("the editor keeps ") + editorText(*program));
        program->scene.keyClick(Qt::Key_Up);
        CHECK(QTest::qWaitFor([&] { return editorText(*program) == QLatin1String("re late"); }, kAnswerMs),
              QStringLiteral("the editor holds ") + editorText(*program));
        QQuickItem *title = program->scene.item(road::messageEditorHeaderTitle);
        CHECK(title && title->property("text").toString() == QLatin1String("Edit"), QStringLiteral("no edit header"));
        // Moves the cursor behind the loaded text, so that typing " now" gives "re late now"
        // wherever the cursor stood when editing began.
        program->scene.keyClick(Qt::Key_End);
        program->scene.typeText(QStringLiteral(" now"));
        program->scene.keyClick(Qt::Key_Return);
        // Both conditions are tested on one object fetched afresh each time: the edit must have
        // arrived and must not have dropped the link to the quoted message. While the new text is
        // not held, the object is empty and the wait goes on.
        CHECK(QTest::qWaitFor(
                  [&] {
                      const QJsonObject held = heldMessage(on_.alice(), aliceChat, QStringLiteral("re late now"));
                      return held.value(QStringLiteral("edited")).toBool()
                          && qint64(held.value(QStringLiteral("reply")).toDouble()) == late.last();
                  },
                  kStallMs),
              QStringLiteral("alice holds no edited reply"));
        // Shows that the edit replaced the message and did not add a second one beside it.
        CHECK(heldTimes(on_.alice(), aliceChat, QStringLiteral("re late")) == 0,
              QStringLiteral("alice keeps the text before the edit"));
        CHECK(QTest::qWaitFor([&] { return shown(*program, QStringLiteral("re late now")); }, kAnswerMs),
              QStringLiteral("bob's row shows ") + shownTexts(*program).join(QLatin1Char('|')));

        STEP("alice edits");
        CHECK(!on_.alice()
                   .command(op("edit",
                               {{QStringLiteral("message"), double(late.last())},
                                {QStringLiteral("text"), QStringLiteral("late changed")}}))
                   .isEmpty(),
              on_.alice().errorText());
        CHECK(QTest::qWaitFor([&] { return shown(*program, QStringLiteral("late changed")); }, kStallMs),
              QStringLiteral("bob's rows show ") + shownTexts(*program).join(QLatin1Char('|')));
        // Only the prefix is compared, because the rest of the label varies with the time.
        CHECK(inBubble(*program, QStringLiteral("late changed"), road::messageDelegateDeliveryInfo, "timeText")
                  .toString()
                  .startsWith(QLatin1String("edited ")),
              QStringLiteral("the row is not marked edited"));
        // Bob's own text is unchanged here; what must follow alice's edit is the quote inside his
        // bubble, from "late 150" to "late changed".
        CHECK(QTest::qWaitFor(
                  [&] {
                      return inBubble(*program, QStringLiteral("re late now"), road::messageEntryReplyText, "text")
                          == QLatin1String("late changed");
                  },
                  kAnswerMs),
              QStringLiteral("bob's quote keeps the text before the edit"));

        STEP("alice replies");
        // The id is taken from alice's list, because the send command below runs on her client.
        // The text to look for is the edited one, as the old one is no longer held.
        const qint64 bobsReply = qint64(
            heldMessage(on_.alice(), aliceChat, QStringLiteral("re late now")).value(QStringLiteral("id")).toDouble());
        CHECK(!on_.alice()
                   .command(op("send",
                               {{QStringLiteral("chat"), double(aliceChat)},
                                {QStringLiteral("text"), QStringLiteral("seen it")},
                                {QStringLiteral("reply"), double(bobsReply)}}))
                   .isEmpty(),
              on_.alice().errorText());
        // The quote is the text directly replied to, in its edited form, and not the "late
        // changed" that this text quotes in turn.
        CHECK(QTest::qWaitFor(
                  [&] {
                      return inBubble(*program, QStringLiteral("seen it"), road::messageEntryReplyText, "text")
                          == QLatin1String("re late now");
                  },
                  kStallMs),
              QStringLiteral("bob's rows show ") + shownTexts(*program).join(QLatin1Char('|')));
        // A separate wait, since a row can be present below the visible part: this one demands
        // that the view has scrolled to it.
        CHECK(QTest::qWaitFor([&] { return shown(*program, QStringLiteral("seen it")); }, kAnswerMs),
              QStringLiteral("the view does not follow to the new text"));

        // At the window's smallest the timeline still draws its rows once they have faded in.
        STEP("minimum size");
        QQuickWindow *window = program->scene.window();
        window->resize(window->minimumSize());
        // A resize request may take effect only after events are processed, so the size is polled
        // before anything is measured.
        CHECK(QTest::qWaitFor([&] { return window->size() == window->minimumSize(); }, kAnswerMs),
              QStringLiteral("the window did not shrink"));
        QQuickItem *last = nullptr;
        CHECK(QTest::qWaitFor(
                  [&] {
                      // Looked up again on each attempt, as the new layout may replace the item;
                      // the last one found is the one measured below.
                      last = textItem(*program, QStringLiteral("seen it"));
                      return shown(*program, QStringLiteral("seen it")) && drawnOpacity(last) == 1;
                  },
                  kAnswerMs),
              QStringLiteral("the newest row is not drawn whole"));
        CHECK(program->awaitFrame(), QStringLiteral("no frame drawn"));
        // A stricter grey than the button's 200: text glyphs must be darker than 128, so the light
        // bubble itself does not count as ink.
        CHECK(inkIn(window, last, 128) > 20,
              QStringLiteral("the newest text left %1 pixels of ink").arg(inkIn(window, last, 128)));
        qInfo("the chat screen's road took %lld ms", wall.elapsed());
    }

private:
    // One service and one alice serve the whole class, from initTestCase to cleanupTestCase.
    AliceOnService on_ {QStringLiteral("desktop-chat-screen")};
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated .moc has to be included
// here, after the definition.
ZORBEL_TEST(TstDesktopChatScreen)
#include "tst_desktop_chat_screen.moc"
