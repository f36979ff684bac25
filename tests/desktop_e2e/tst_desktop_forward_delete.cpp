/*
 * Drives bob's desktop through forwarding a selection, deleting a message and sharing a contact
 * card, and checks the results both in his window and at the headless receivers. The lookup
 * helpers search the QML item tree or a client's message list afresh on each call, so they can be
 * polled inside QTest::qWaitFor instead of relying on fixed sleeps. The one test slot is a chain:
 * chat ids found in the first steps address rows and recipients in the later ones, and the texts
 * sent early are still needed by the deletion step, so the steps cannot be reordered.
 */
#include "road_steps.h"
#include "test_registry.h"

#include <QDir>
#include <QJsonArray>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace desktop_forward_delete_test {

using namespace road_steps;

// Bounds the waits for menus, the selection footer and dialogs; kForwardStallMs bounds those for
// chats and messages to arrive, show or vanish.
constexpr int kForwardAnswerMs = ProgramOverCore::kAnswerMs;
constexpr int kForwardStallMs = zorbel::test::kStallMs;
const QString kForwardPassword = QStringLiteral("Forw4rds");
// The texts have to stay different from each other, because the helpers below tell messages apart
// by their whole text alone.
const QString kFirst = QStringLiteral("the first note");
const QString kSecond = QStringLiteral("the second note");
const QString kMine = QStringLiteral("a note of bob's to take back");
// The message type of a shared contact's card, as the headless client lists it.
constexpr int kContactMessage = 7;

// The drawn text of the open chat that shows exactly that text, or null.
QQuickItem *forwardTextItem(const ProgramOverCore &program, const QString &text)
{
    for (QQuickItem *item : itemsNamed(shownTimeline(program), road::messageEntryText)) {
        // The comparison is exact, so a text that merely contains the wanted one does not match.
        // isVisible() also takes hidden parents into account.
        if (item->property("messageText").toString() == text && item->isVisible())
            return item;
    }
    return nullptr;
}

// The recipient dialog's row of that chat, or null.
QQuickItem *recipientRow(const ProgramOverCore &program, qint64 chatId)
{
    // The search starts at the window's content item, not at the timeline, because these rows
    // belong to the dialog.
    for (QQuickItem *row :
         itemsNamed(program.scene.window()->contentItem(), QStringLiteral("messageForwardDialog.row"))) {
        // Both properties are needed: a row with the same recipientId number but recipientIsChat
        // false is another kind of recipient and is passed over.
        if (row->property("recipientId").value<Int64>().value() == chatId && row->property("recipientIsChat").toBool())
            return row;
    }
    return nullptr;
}

// The recipient dialog's row of that chat once it is shown, or null when it is not within the wait.
QQuickItem *shownRecipientRow(const ProgramOverCore &program, qint64 chatId)
{
    QQuickItem *row = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            // Looked up again on each poll, since the row may not exist at the first one; the
            // pointer returned is the one the last poll found.
            row = recipientRow(program, chatId);
            return row && row->isVisible();
        },
        kForwardAnswerMs);
    // After a timeout row may still point to an item that exists but is hidden, so the wait's
    // result decides, not the pointer.
    return shown ? row : nullptr;
}

// Whether the client still holds a message of that text that is not removed.
bool holdsLive(E2eClient &client, qint64 chat, const QString &text)
{
    for (const QJsonValue &message : client.list(chat)) {
        const QJsonObject line = message.toObject();
        // A line without a "removed" field reads as false and counts as live. One live match is
        // enough; repeats are not counted here.
        if (line.value(QStringLiteral("text")).toString() == text && !line.value(QStringLiteral("removed")).toBool())
            return true;
    }
    return false;
}

} // namespace desktop_forward_delete_test

using namespace desktop_forward_delete_test;

// Selecting, forwarding and deleting through the real QML window offscreen, over the real core and
// the test service, alice and carol headless clients: bob selects two of alice's texts with the
// context menu and a click, forwards them through the recipient dialog to carol's chat, where each
// arrives once, and deletes a text of his own from its context menu, which alice then sees gone;
// then he shares carol's card from her contact card into alice's chat, and it reaches alice.
class TstDesktopForwardDelete : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs no test slot when this one fails, but still calls cleanupTestCase, so that has
    // to cope with a half-finished setup.
    void initTestCase()
    {
        QVERIFY2(on_.start(kForwardPassword), qPrintable(on_.failure));
        carol_ = on_.signUpAnother(QStringLiteral("carol"), kForwardPassword);
        QVERIFY2(carol_, qPrintable(on_.failure));
    }

    void cleanupTestCase()
    {
        // carol_ is null when the setup failed before her sign-up. She is stopped before on_,
        // whose service she signed up on.
        if (carol_)
            carol_->stop();
        on_.stop();
    }

    void forwardTwoAndDeleteOne()
    {
        // Local to the slot, so bob's program is destroyed however the slot returns, before
        // cleanupTestCase stops the service.
        auto program = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("bob-desktop")), on_.service().port());
        QString step;

        STEP("sign up");
        CHECK(signUpByWizard(*program, QStringLiteral("bob"), kForwardPassword, QStringLiteral("Bob")),
              program->failure);

        STEP("carol's chat");
        // Each side has its own id for a conversation: carolToBob is used in calls on carol's
        // client, carolChat below in bob's window. aliceToBob and aliceChat pair up the same way.
        const qint64 carolToBob = carol_->openChat(QStringLiteral("bob"));
        CHECK(carolToBob != 0, carol_->errorText());
        CHECK(sendText(*carol_, carolToBob, QStringLiteral("hello from carol")), carol_->errorText());
        // Carol's chat is recognised by being the only one in bob's list, so alice must not write
        // before its id has been read.
        CHECK(awaitOnlyRow(*program, 1, kForwardStallMs), QStringLiteral("carol's chat never came"));
        const qint64 carolChat = onlyChatId(*program);

        STEP("alice's texts");
        const qint64 aliceToBob = on_.alice().openChat(QStringLiteral("bob"));
        CHECK(aliceToBob != 0, on_.alice().errorText());
        CHECK(sendText(on_.alice(), aliceToBob, kFirst), on_.alice().errorText());
        CHECK(sendText(on_.alice(), aliceToBob, kSecond), on_.alice().errorText());
        ChatListModel *list = nullptr;
        qint64 aliceChat = 0;
        CHECK(QTest::qWaitFor(
                  [&] {
                      list = shownChatList(*program);
                      // Takes the id that is not carol's, in whichever order the two chats are
                      // listed: with ids 5 (carol) and 9, aliceChat becomes 9. While there is no
                      // list or only carol's chat, it stays 0 and the wait goes on.
                      for (int row = 1; list && row < list->rowCount(); ++row) {
                          const qint64 id = list->index(row, 0).data(ChatListModel::ChatIdRole).value<Int64>();
                          if (id != carolChat)
                              aliceChat = id;
                      }
                      return aliceChat != 0;
                  },
                  kForwardStallMs),
              QStringLiteral("alice's chat never came"));
        CHECK(QTest::qWaitFor(
                  [&] {
                      QQuickItem *row = program->scene.item(road::chatListRow(aliceChat));
                      // Two unread are kFirst and kSecond; with only one delivered the count is 1
                      // and the wait goes on. It is read before the click below opens the chat.
                      return row && row->isVisible() && row->property("unreadCount").toInt() == 2;
                  },
                  kForwardStallMs),
              QStringLiteral("alice's texts never came"));
        CHECK(program->click(road::chatListRow(aliceChat)), program->failure);
        CHECK(QTest::qWaitFor([&] { return forwardTextItem(*program, kFirst) && forwardTextItem(*program, kSecond); },
                              kForwardStallMs),
              QStringLiteral("the chat shows ") + shownTexts(*program).join(QLatin1Char('|')));

        STEP("select by the context menu");
        CHECK(program->scene.click(forwardTextItem(*program, kFirst), Qt::RightButton),
              QStringLiteral("no right click"));
        CHECK(QTest::qWaitFor(
                  [&] {
                      QQuickItem *select = program->scene.item(QStringLiteral("messageContextMenu.select"));
                      return select && select->isVisible();
                  },
                  kForwardAnswerMs),
              QStringLiteral("no context menu"));
        roadShot(QStringLiteral("context-menu"));
        CLICK("messageContextMenu.select");
        QQuickItem *footer = nullptr;
        CHECK(QTest::qWaitFor(
                  [&] {
                      footer = program->scene.item(QStringLiteral("chatWorkspace.selectionFooter"));
                      return footer && footer->isVisible();
                  },
                  kForwardAnswerMs),
              QStringLiteral("no selection footer"));

        STEP("a click adds the second");
        CHECK(program->scene.click(forwardTextItem(*program, kSecond)), QStringLiteral("no click"));
        QQuickItem *forward = program->scene.item(QStringLiteral("messageSelectionFooter.forward"));
        // The label carries the number of selected messages, so waiting for 2 makes sure the
        // second click has taken effect before Forward is pressed.
        CHECK(QTest::qWaitFor([&] { return forward->property("text").toString() == QLatin1String("Forward 2"); },
                              kForwardAnswerMs),
              QStringLiteral("the footer reads ") + forward->property("text").toString());
        roadShot(QStringLiteral("selection-footer"));

        STEP("the recipient dialog");
        CLICK("messageSelectionFooter.forward");
        QQuickItem *carolRow = shownRecipientRow(*program, carolChat);
        CHECK(carolRow, QStringLiteral("carol's chat is no recipient"));
        roadShot(QStringLiteral("recipient-dialog"));
        CHECK(program->scene.click(carolRow), QStringLiteral("no click on carol's row"));

        STEP("carol receives both once");
        CHECK(QTest::qWaitFor(
                  [&] {
                      // At least one rather than exactly one, so a duplicate does not run into the
                      // timeout: counts of 2 and 1 end this wait and then fail the check below,
                      // with a message that names the real cause.
                      return heldTimes(*carol_, carolToBob, kFirst) >= 1
                          && heldTimes(*carol_, carolToBob, kSecond) >= 1;
                  },
                  kForwardStallMs),
              QStringLiteral("carol holds ") + QString::number(carol_->list(carolToBob).size())
                  + QStringLiteral(" messages"));
        CHECK(heldTimes(*carol_, carolToBob, kFirst) == 1 && heldTimes(*carol_, carolToBob, kSecond) == 1,
              QStringLiteral("a forward came twice"));
        // The dialog opened carol's chat; bob goes back to alice's.
        CHECK(program->click(road::chatListRow(aliceChat)), program->failure);
        CHECK(QTest::qWaitFor([&] { return forwardTextItem(*program, kFirst) != nullptr; }, kForwardStallMs),
              QStringLiteral("alice's chat is not open"));

        STEP("bob deletes his own");
        CHECK(program->click(road::messageEditorTextArea), program->failure);
        program->scene.typeText(kMine);
        program->scene.keyClick(Qt::Key_Return);
        // Alice must be seen holding the note first; otherwise the later check that it is gone
        // would also pass for a note that never reached her.
        CHECK(QTest::qWaitFor([&] { return holdsLive(on_.alice(), aliceToBob, kMine); }, kForwardStallMs),
              QStringLiteral("alice never got bob's note"));
        CHECK(QTest::qWaitFor([&] { return forwardTextItem(*program, kMine) != nullptr; }, kForwardStallMs),
              QStringLiteral("bob's note is not shown"));
        CHECK(program->scene.click(forwardTextItem(*program, kMine), Qt::RightButton),
              QStringLiteral("no right click"));
        CHECK(QTest::qWaitFor(
                  [&] {
                      QQuickItem *remove = program->scene.item(QStringLiteral("messageContextMenu.delete"));
                      return remove && remove->isVisible();
                  },
                  kForwardAnswerMs),
              QStringLiteral("no delete item"));
        CLICK("messageContextMenu.delete");
        CHECK(QTest::qWaitFor([&] { return forwardTextItem(*program, kMine) == nullptr; }, kForwardStallMs),
              QStringLiteral("bob still sees his note"));
        // Bob's window losing the note shows only his side; this waits for the deletion to reach
        // alice's client too.
        CHECK(QTest::qWaitFor([&] { return !holdsLive(on_.alice(), aliceToBob, kMine); }, kForwardStallMs),
              QStringLiteral("alice still holds bob's note"));
        // An empty message list would also satisfy the wait above. Finding kFirst still live shows
        // that alice's list is there and that only bob's note went.
        CHECK(holdsLive(on_.alice(), aliceToBob, kFirst), QStringLiteral("alice lost her own text"));

        STEP("bob shares carol's card with alice");
        CHECK(program->click(road::chatListRow(carolChat)), program->failure);
        CHECK(program->click(QStringLiteral("chatWorkspaceHeader.title")), program->failure);
        CHECK(awaitOpenedPopup(*program, QStringLiteral("contactDetails.dialog"), kForwardAnswerMs),
              QStringLiteral("no card of carol's"));
        QObject *share = program->popup(QStringLiteral("contactDetails.share"));
        // The entry is set off by invoking its "triggered" signal by name, not by a mouse click;
        // invokeMethod returns false if the object has no such member.
        CHECK(share && QMetaObject::invokeMethod(share, "triggered"), QStringLiteral("no Share"));
        QQuickItem *aliceRow = shownRecipientRow(*program, aliceChat);
        CHECK(aliceRow, QStringLiteral("alice's chat is no recipient"));
        roadShot(QStringLiteral("share-recipient"));
        CHECK(program->scene.click(aliceRow), QStringLiteral("no click on alice's row"));
        // The card names carol by her login hash, which alice's side shows as carol's card.
        CHECK(QTest::qWaitFor(
                  [&] {
                      for (const QJsonValue &message : on_.alice().list(aliceToBob)) {
                          // Both conditions matter: the type tells the card from the texts in this
                          // chat, and "incoming" leaves out anything alice sent herself. A line
                          // without "mime" reads as 0 and does not match.
                          if (message.toObject().value(QStringLiteral("mime")).toInt() == kContactMessage
                              && message.toObject().value(QStringLiteral("incoming")).toBool())
                              return true;
                      }
                      return false;
                  },
                  kForwardStallMs),
              QStringLiteral("carol's card never reached alice"));
    }

private:
    // Declared before carol_, so it is destroyed after her client: members go in reverse order.
    AliceOnService on_ {QStringLiteral("desktop-forward-delete")};
    std::unique_ptr<E2eClient> carol_;
};

ZORBEL_TEST(TstDesktopForwardDelete)
#include "tst_desktop_forward_delete.moc"
