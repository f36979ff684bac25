/*
 * Takes a single program and profile through sign-up, the card and editor of a contact, a refused
 * certificate with its two-factor reconfirmation, and the details of a private chat. The service
 * is steered by commands that change bob's account, prepare the answer to a login and close
 * connections, while the client's side is read from QML items, popups and the client's
 * authorization status. The order is binding: two-factor sign-in is on before the reconfirmation
 * that asks for its code, and the refusal is prepared before the connections are closed. Most
 * checks poll, because popups, the chat list and the login all follow later than the action that
 * causes them.
 */
#include "base/int64.h"
#include "road_steps.h"
#include "settings/client_properties.h"
#include "test_peer.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QQuickItem>
#include <QTest>

#include <memory>

namespace desktop_contact_card_test {

using namespace road_steps;

// The answer limit covers the window's own reactions; the stall limit covers what may need a trip
// through the service, such as a new name in the list, a login or a text.
constexpr int kContactCardAnswerMs = ProgramOverCore::kAnswerMs;
constexpr int kContactCardStallMs = zorbel::test::kStallMs;
const QString kContactCardPassword = QStringLiteral("C0ntactCard");
// Given to the service alone. The test later asks the service for the current code through
// twoFactorCodeOf and does not compute one from this value.
const QString kContactCardTwoFactorSecret = QStringLiteral("JBFHX9CSUMMI2IFV");
// What the service answers a certificate login once the certificate has expired.
const QString kContactCardCertificateNotFound = QStringLiteral("0x4000000500000015");

// The service answers the user's next login that holds with "certificate not found" and closes his
// connections, so his client reconnects into it -> whether the service took both.
bool dropWithCertificateRefused(zorbel::test::E2eService &service, const QString &login)
{
    // Prepared before anything is closed: were the connections dropped first, the client could
    // reconnect and log in before the refusal was in place. The code travels as text because a
    // double could not hold it: between 2^62 and 2^63 neighbouring doubles are 1024 apart, so the
    // final 0x15 would be lost.
    if (service.command(op("login", {{QStringLiteral("results"), QJsonArray {kContactCardCertificateNotFound}}}))
            .isEmpty())
        return false;
    // The list of notifications is empty, so the command serves here to learn the user's
    // connections from the conns field of its reply.
    const QJsonObject found = service.command(
        op("notify", {{QStringLiteral("user"), login}, {QStringLiteral("notifications"), QJsonArray()}}));
    const QJsonArray connections = found.value(QStringLiteral("conns")).toArray();
    // With no connection there is nothing to drop, no reconnect would follow and the prepared
    // refusal would stay unused, so this counts as a failure.
    if (connections.isEmpty())
        return false;
    for (const QJsonValue &connection : connections) {
        // An empty reply means that the command failed; the loop stops there and leaves the
        // remaining connections as they are.
        if (service.command(op("close", {{QStringLiteral("conn"), connection}})).isEmpty())
            return false;
    }
    return true;
}

// Gives an empty string while the row has no title item, so it can be polled from the start. It
// presumes a list with one chat, which holds here because bob talks to nobody but alice.
QString onlyRowTitle(const ProgramOverCore &program)
{
    const QList<QQuickItem *> titles = itemsNamed(onlyChatRow(program), QStringLiteral("chatDelegate.title"));
    return titles.isEmpty() ? QString() : titles.first()->property("text").toString();
}

} // namespace desktop_contact_card_test

// A contact's card and editor in the real QML window offscreen, over the real core and the test
// service: alice writes to bob, who adds her, opens her card from the chat's header, gives her
// another display name in the editor and sees it in his chat list; then his certificate is refused
// and he reconfirms his account from the main window's notice.
class TstDesktopContactCard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(on_.start(desktop_contact_card_test::kContactCardPassword), qPrintable(on_.failure));
    }

    void cleanupTestCase() { on_.stop(); }

    // One program serves the whole test. The certificate part needs a bob who signed up by login
    // and password, and the last text needs the chat with alice still open in the window.
    void bobRenamesAliceFromHerCard()
    {
        using namespace desktop_contact_card_test;
        auto program = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("bob-desktop")), on_.service().port());
        QString step;

        STEP("sign up");
        // The profile page's avatar menu on the way, with nothing to delete yet.
        const auto avatarMenu = [&] {
            // Handed to signUpByWizard below and run in the middle of the wizard, so it has to
            // leave the page as it found it: the menu is closed, and seen to be gone, before it
            // returns true.
            if (!program->click(QStringLiteral("registration.setupProfile.avatarButton")))
                return false;
            QObject *menu = awaitOpenedPopup(*program, QStringLiteral("registration.setupProfile.avatarMenu"),
                                             kContactCardAnswerMs);
            QObject *change = program->popup(QStringLiteral("registration.setupProfile.changeAvatar"));
            QObject *remove = program->popup(QStringLiteral("registration.setupProfile.deleteAvatar"));
            if (!menu || !change || !remove || !change->property("enabled").toBool()
                || remove->property("enabled").toBool()) {
                // The sign-up check reports program->failure, so the reason is written there by
                // hand; without it a false from this lambda would come with no explanation of its
                // own.
                program->failure = QStringLiteral("the avatar menu is not Change avatar / Delete avatar greyed");
                return false;
            }
            roadShot(QStringLiteral("profile-avatar-menu"));
            QMetaObject::invokeMethod(menu, "close");
            // The menu can stay visible for a while after close, and a click of the wizard could
            // then land on it.
            return QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }, kContactCardAnswerMs);
        };
        CHECK(signUpByWizard(*program, QStringLiteral("bob"), kContactCardPassword, QStringLiteral("Bob"), avatarMenu),
              program->failure);

        STEP("alice writes to bob");
        // Just success matters here, so the id is not kept; alice asks for the chat again near the
        // end.
        CHECK(aliceWritesAndTheChatIsOpened(on_, *program, QStringLiteral("bob"), QStringLiteral("hello, it's alice"))
                  != 0,
              program->failure);

        STEP("bob adds her");
        CHECK(program->click(QStringLiteral("chatWorkspaceHeader.add")), program->failure);
        CHECK(awaitToast(*program, QStringLiteral("Contact added")), program->failure);

        STEP("her card from the chat's header");
        CHECK(program->click(QStringLiteral("chatWorkspaceHeader.title")), program->failure);
        QObject *card = awaitOpenedPopup(*program, QStringLiteral("contactDetails.dialog"), kContactCardAnswerMs);
        CHECK(card, QStringLiteral("no card"));
        roadShot(QStringLiteral("contact-card"));
        // The notifications entry is taken as the sign that the card was opened for this chat.
        QQuickItem *notifications = program->scene.item(QStringLiteral("contactDetails.notifications"));
        CHECK(notifications && notifications->isVisible(), QStringLiteral("the card is not the chat's"));
        QObject *edit = program->popup(QStringLiteral("contactDetails.edit"));
        // The enabled state is checked first because the next line emits the triggered signal by
        // name, which runs its handlers even when the entry is disabled and a user could not
        // choose it.
        CHECK(edit && edit->property("enabled").toBool(), QStringLiteral("no Edit"));
        CHECK(QMetaObject::invokeMethod(edit, "triggered"), QStringLiteral("Edit does not trigger"));

        STEP("a new display name in the editor");
        QObject *editor = awaitOpenedPopup(*program, QStringLiteral("contactEditor.dialog"), kContactCardAnswerMs);
        CHECK(editor, QStringLiteral("no editor"));
        QQuickItem *name = program->scene.item(QStringLiteral("contactEditor.name.field"));
        CHECK(name, QStringLiteral("no name field"));
        // The dialog may open before the contact's name has been loaded. A text set too early
        // could be overwritten when the name arrives, and the change would be lost.
        CHECK(QTest::qWaitFor([&] { return !name->property("text").toString().isEmpty(); }, kContactCardAnswerMs),
              QStringLiteral("the editor holds no name"));
        // Replaces the whole text at once, where typing could add to the name already in the
        // field.
        name->setProperty("text", QStringLiteral("Alice from work"));
        roadShot(QStringLiteral("contact-editor"));
        // Leaving asks first; "Cancel" keeps the change.
        CHECK(program->click(QStringLiteral("contactEditor.cancel")), program->failure);
        // The question appears because the name in the field now differs from the stored one.
        QObject *question
            = awaitOpenedPopup(*program, QStringLiteral("contactEditor.quitConfirmation"), kContactCardAnswerMs);
        CHECK(question, QStringLiteral("no question before the change is lost"));
        roadShot(QStringLiteral("contact-editor-unsaved"));
        // This Cancel belongs to the question, not to the editor: it calls off the leaving, so the
        // editor stays open with the new name.
        CHECK(program->clickButton(question, QStringLiteral("Cancel")), program->failure);
        // The question has to be gone before Save is clicked, or it could take the click.
        CHECK(QTest::qWaitFor([&] { return !question->property("visible").toBool(); }, kContactCardAnswerMs),
              QStringLiteral("the question stays"));
        // Saving without touching the field again shows that the name survived the cancelled exit;
        // the chat list below then has to show that very name.
        CHECK(program->click(QStringLiteral("contactEditor.save")), program->failure);
        CHECK(awaitToast(*program, QStringLiteral("The changes are saved")), program->failure);

        STEP("the chat list shows it");
        CHECK(QTest::qWaitFor([&] { return onlyRowTitle(*program) == QLatin1String("Alice from work"); },
                              kContactCardStallMs),
              QStringLiteral("the row reads ") + onlyRowTitle(*program));

        STEP("the card closed");
        // The card stayed open under the editor. It is closed here so that it does not cover the
        // main window's notice, which is clicked later.
        CHECK(closeByHeader(*program, QStringLiteral("contactDetails.dialog")), program->failure);

        // His certificate is refused at the next login after a drop, as the server does once it has
        // expired; signed up by login, he reconfirms it with his password and, two-factor sign-in
        // being on, the authenticator's code.
        STEP("two-factor sign-in on");
        // Changes the account on the service alone. The window learns of it during the
        // reconfirmation, when a code is asked for after the password.
        CHECK(!on_.service()
                   .command(op("user",
                               {{QStringLiteral("login"), QStringLiteral("bob")},
                                {QStringLiteral("two_factor_secret"), kContactCardTwoFactorSecret}}))
                   .isEmpty(),
              on_.service().errorText());

        STEP("his certificate refused after a drop");
        CHECK(dropWithCertificateRefused(on_.service(), QStringLiteral("bob")), on_.service().errorText());
        // Declared outside the lambda because the end of the reconfirmation reads the same item
        // again to see it hidden.
        QQuickItem *notice = nullptr;
        CHECK(QTest::qWaitFor(
                  [&] {
                      notice = program->scene.item(QStringLiteral("mainWindow.authenticationRequired"));
                      return notice && notice->isVisible();
                  },
                  kContactCardStallMs),
              QStringLiteral("no \"Authentication required\""));
        // The notice by itself does not tell its cause; the status makes sure that it stands for
        // the refused certificate and not for another login trouble.
        CHECK(program->client.properties()->authorizationStatus() == ClientProperties::CertificateExpired,
              QStringLiteral("the status is not an expired certificate"));
        roadShot(QStringLiteral("authentication-required"));

        STEP("the reconfirmation of his login");
        CHECK(program->click(QStringLiteral("mainWindow.authenticationRequired")), program->failure);
        CHECK(awaitOpenedPopup(*program, QStringLiteral("reconfirm.dialog"), kContactCardAnswerMs),
              QStringLiteral("no reconfirmation"));
        // Polled because the dialog may be open before its text is filled in. The wording has to
        // name the login, as that is what bob signed up with.
        CHECK(QTest::qWaitFor(
                  [&] {
                      QQuickItem *what = program->scene.item(QStringLiteral("reconfirm.what"));
                      return what
                          && what->property("text").toString()
                          == QLatin1String("You have to reconfirm your login: bob");
                  },
                  kContactCardAnswerMs),
              QStringLiteral("not his login"));
        // The pointer is used once more after the password is sent, to see that the field was
        // emptied.
        QQuickItem *password = program->scene.item(QStringLiteral("reconfirm.password"));
        CHECK(password && password->isVisible(), QStringLiteral("no password field"));
        TYPE("reconfirm.password", kContactCardPassword);
        roadShot(QStringLiteral("reconfirm"));
        CLICK("reconfirm.submit");

        STEP("the authenticator's code");
        CHECK(awaitOpenedPopup(*program, QStringLiteral("reconfirmCode.dialog"), kContactCardAnswerMs),
              QStringLiteral("no code dialog"));
        // Checked as soon as the code dialog is open: by then the password has been handed over
        // and must no longer sit in a field of the window.
        CHECK(password->property("text").toString().isEmpty(), QStringLiteral("the password stays in its field"));
        // Asked for right before it is typed, since authenticator codes hold for a short time. The
        // length check stops an empty or partial answer here, where the cause is plain, and not at
        // a refused submit.
        const QString code = zorbel::test::twoFactorCodeOf(on_.service(), QStringLiteral("bob"));
        CHECK(code.size() == 6, QStringLiteral("no code from the service: ") + code);
        TYPE("reconfirmCode.code", code);
        roadShot(QStringLiteral("reconfirm-code"));
        CLICK("reconfirmCode.submit");

        STEP("authorized again");
        CHECK(QTest::qWaitFor(
                  [&] {
                      return program->client.properties()->authorizationStatus() == ClientProperties::AuthorizationOk;
                  },
                  kContactCardStallMs),
              QStringLiteral("the status stays ")
                  + QString::number(program->client.properties()->authorizationStatus()));
        // Notice and both dialogs have to be gone at the same moment. A popup that no longer
        // exists counts as closed, so a null from popup() passes; the notice is expected to remain
        // as a hidden item.
        CHECK(QTest::qWaitFor(
                  [&] {
                      QObject *dialog = program->popup(QStringLiteral("reconfirm.dialog"));
                      QObject *codeDialog = program->popup(QStringLiteral("reconfirmCode.dialog"));
                      return !notice->isVisible() && !(dialog && dialog->property("visible").toBool())
                          && !(codeDialog && codeDialog->property("visible").toBool());
                  },
                  kContactCardAnswerMs),
              QStringLiteral("a dialog or the notice stays"));
        // Reconfirming has to happen on top of the main window; a client that sent him back to the
        // sign-in pages would also end up authorized, yet fail here.
        CHECK(program->destination() == Navigation::MainWindow, QStringLiteral("he left the main window"));

        STEP("texts flow again");
        // Alice's own id for the chat. If it is 0, the && below skips the sending.
        const qint64 chat = on_.alice().openChat(QStringLiteral("bob"));
        CHECK(chat != 0 && sendText(on_.alice(), chat, QStringLiteral("are you back?")), on_.alice().errorText());
        // A text that arrives proves more than the status does: the new login really receives what
        // the service delivers.
        CHECK(QTest::qWaitFor([&] { return shownTexts(*program).contains(QLatin1String("are you back?")); },
                              kContactCardStallMs),
              QStringLiteral("the chat shows ") + shownTexts(*program).join(QLatin1Char('|')));

        STEP("the private chat details");
        // The id comes from bob's list, not from alice's chat above, because the dialog looks the
        // chat up in his client. It is wrapped as Int64 inside the QVariant to give the QML
        // property that type.
        CHECK(pushDialog(*program, QStringLiteral("qrc:/qml/MainWindow/PrivateChatDetailsDialog.qml"),
                         {{QStringLiteral("chatId"), QVariant::fromValue(Int64(onlyChatId(*program)))}}),
              program->failure);
        CHECK(awaitOpenedPopup(*program, QStringLiteral("privateChatDetails.dialog"), kContactCardAnswerMs),
              QStringLiteral("no details"));
        roadShot(QStringLiteral("private-chat-details"));
        CHECK(closeByHeader(*program, QStringLiteral("privateChatDetails.dialog")), program->failure);
    }

private:
    AliceOnService on_ {QStringLiteral("desktop-card")};
};

ZORBEL_TEST(TstDesktopContactCard)
#include "tst_desktop_contact_card.moc"
