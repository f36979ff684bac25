#pragma once

// What the desktop's end-to-end tests share: the steps that name themselves, the wizard's sign-up,
// and what the main window shows of the chat list and the open chat. Test (GUI) thread.

#include "base/int64.h"
#include "core/controllers/api/accounts_generated_interface.h"
#include "desktop_test_kit.h"
#include "headless_processes.h"
#include "models/chatlist/chat_list_model.h"
#include "platform/audio_device.h"
#include "preferences_store.h"
#include "program_over_core.h"
#include "registry/registry.h"
#include "repositories/contact_repository.h"
#include "settings/navigation.h"

#include "core/utils/async_utils.h"

#include <QDir>
#include <QJsonArray>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

#include <algorithm>
#include <functional>
#include <memory>

// Each step names itself: a failure says which step and why, and the frame kept on failure carries
// the step's name. A test function that uses them holds `QString step` and
// `std::unique_ptr<ProgramOverCore> program`.
#define STEP(name)                                                                                                     \
    step = QStringLiteral(name);                                                                                       \
    program->grabTag = step
#define CHECK(condition, why) QVERIFY2(condition, qPrintable(step + QStringLiteral(": ") + (why)))
#define CLICK(objectName) CHECK(program->click(QStringLiteral(objectName)), program->failure)
#define PAGE(objectName)                                                                                               \
    CHECK(QTest::qWaitFor([&] { return program->page() == QLatin1String(objectName); }, ProgramOverCore::kAnswerMs),   \
          QStringLiteral("the page is ") + program->page())
#define TYPE(objectName, text) CHECK(program->type(QStringLiteral(objectName), text), program->failure)

namespace road_steps {

using zorbel::test::E2eClient;
using zorbel::test::op;

// For a person to look at: with ZORBEL_SHOT_COMMAND set (e.g. "import -window root"), it runs with
// the picture's path, under ZORBEL_SHOT_DIR, at the moments worth seeing.
inline void roadShot(const QString &name)
{
    const QString command = qEnvironmentVariable("ZORBEL_SHOT_COMMAND");
    const QString folder = qEnvironmentVariable("ZORBEL_SHOT_DIR");
    if (command.isEmpty() || folder.isEmpty())
        return;
    // Rows fade in: the frame on screen is the settled one a little later.
    QTest::qWait(600);
    QStringList arguments = QProcess::splitCommand(command);
    const QString program = arguments.takeFirst();
    QProcess::execute(program, arguments << QDir(folder).filePath(name + QStringLiteral(".png")));
}

// What a road test class starts with: a folder, a test service of its own and alice, a headless
// client signed up on it; the window's geometry and the user's choices go to a store of the
// class's own.
class AliceOnService
{
public:
    explicit AliceOnService(const QString &storeName) : store_(storeName, storeName) { }
    ~AliceOnService() { stop(); }

    // Starts the service and signs alice up with the password -> whether both came; failure says
    // why not.
    bool start(const QString &password)
    {
        if (!store_.isValid() || !service_.start(root_.filePath(QStringLiteral("service")))) {
            failure = QStringLiteral("no service: ") + service_.errorText();
            return false;
        }
        alice_ = std::make_unique<E2eClient>(QStringLiteral("alice"), root_.filePath(QStringLiteral("alice")));
        if (alice_->start(service_.port(), ProgramOverCore::kAnswerMs).isEmpty()
            || alice_->signUp(QStringLiteral("alice"), password, ProgramOverCore::kAnswerMs)
                != int(CoreApi::SignInResult::Ok)) {
            failure = QStringLiteral("alice did not sign up: ") + alice_->errorText();
            return false;
        }
        return true;
    }
    void stop()
    {
        if (alice_)
            alice_->stop();
        service_.stop();
    }

    E2eClient &alice() { return *alice_; }
    // Alice again, her sound device the class folder's "alice-capture.wav" and "alice-played.wav"
    // -> whether she came back.
    bool restartAliceOnAudioFiles()
    {
        if (!alice_->quit())
            return false;
        alice_->setAudioFiles(path(QStringLiteral("alice-capture.wav")), path(QStringLiteral("alice-played.wav")));
        return !alice_->start(service_.port(), ProgramOverCore::kAnswerMs).isEmpty();
    }
    // A desktop of that user's name in the class folder, its File sound device "<name>-capture.wav"
    // and "<name>-played.wav" there.
    std::unique_ptr<ProgramOverCore> desktopOnAudioFiles(const QString &name)
    {
        return std::make_unique<ProgramOverCore>(path(name + QStringLiteral("-desktop")), service_.port(),
                                                 desktop::fileAudioPlug(path(name + QStringLiteral("-capture.wav")),
                                                                        path(name + QStringLiteral("-played.wav"))));
    }
    // Another headless client signed up on the service under that login, or null; failure says why.
    std::unique_ptr<E2eClient> signUpAnother(const QString &login, const QString &password)
    {
        auto client = std::make_unique<E2eClient>(login, root_.filePath(login));
        if (client->start(service_.port(), ProgramOverCore::kAnswerMs).isEmpty()
            || client->signUp(login, password, ProgramOverCore::kAnswerMs) != int(CoreApi::SignInResult::Ok)) {
            failure = login + QStringLiteral(" did not sign up: ") + client->errorText();
            client->stop();
            return nullptr;
        }
        return client;
    }
    zorbel::test::E2eService &service() { return service_; }
    // A path under the class's folder.
    QString path(const QString &name) const { return root_.filePath(name); }

    QString failure;

private:
    PreferencesStore store_;
    QTemporaryDir root_;
    zorbel::test::E2eService service_;
    std::unique_ptr<E2eClient> alice_;
};

// The chat list the main window renders, or null before it is there.
inline ChatListModel *shownChatList(const ProgramOverCore &program)
{
    QQuickItem *list = program.scene.item(road::chatListView);
    return list ? qobject_cast<ChatListModel *>(list->property("chatListModel").value<QObject *>()) : nullptr;
}

// The id of the only chat in the list, 0 while it holds none or more.
inline qint64 onlyChatId(const ProgramOverCore &program)
{
    ChatListModel *model = shownChatList(program);
    if (!model || model->rowCount() != 2)
        return 0;
    return model->index(1, 0).data(ChatListModel::ChatIdRole).value<Int64>();
}

// The first row the contacts dialog shows among the users the server found, or null.
inline QQuickItem *firstFoundRow(const ProgramOverCore &program)
{
    QQuickItem *list = program.scene.item(road::contactsDialogFound);
    QList<QQuickItem *> items = list ? list->childItems() : QList<QQuickItem *>();
    while (!items.isEmpty()) {
        QQuickItem *item = items.takeFirst();
        if (item->isVisible() && item->objectName().startsWith(QLatin1String("contactsDialog.foundRow.")))
            return item;
        items += item->childItems();
    }
    return nullptr;
}

// The popup of that name once it has opened within the wait, or null.
inline QObject *awaitOpenedPopup(const ProgramOverCore &program, const QString &name, int waitMs)
{
    QObject *popup = nullptr;
    const bool opened = QTest::qWaitFor(
        [&] {
            popup = program.popup(name);
            return popup && popup->property("opened").toBool();
        },
        waitMs);
    return opened ? popup : nullptr;
}

// The chat the main window shows, 0 without one.
inline qint64 shownChat(const ProgramOverCore &program)
{
    QQuickItem *view = program.scene.item(road::mainWindowView);
    return view ? view->property("currentChatId").value<Int64>().value() : 0;
}

// Clicks the chat's row until the window shows that chat -> whether it did within waitMs. The list
// moves its rows as texts come: a click made while a move waits for the next layout can land on
// the row that takes the place.
inline bool openChatFromList(ProgramOverCore &program, qint64 chatId, int waitMs)
{
    const bool opened = QTest::qWaitFor(
        [&] {
            if (shownChat(program) != chatId)
                program.click(road::chatListRow(chatId));
            return shownChat(program) == chatId;
        },
        waitMs);
    if (!opened)
        program.failure
            = QStringLiteral("the chat %1 did not open; the window shows %2").arg(chatId).arg(shownChat(program));
    return opened;
}

// The rendered row of the only chat in the list, or null.
inline QQuickItem *onlyChatRow(const ProgramOverCore &program)
{
    const qint64 chatId = onlyChatId(program);
    return chatId != 0 ? program.scene.item(road::chatListRow(chatId)) : nullptr;
}

// The unread count of the list's only chat as its rendered row shows it, -1 while none is shown.
inline int onlyRowUnread(const ProgramOverCore &program)
{
    QQuickItem *row = onlyChatRow(program);
    return row && row->isVisible() ? row->property("unreadCount").toInt() : -1;
}

// Waits for the list's only chat, its row rendered with that unread count -> whether it came. A
// count on its way (a long run of texts coming in, or being read) is progress: the wait fails once
// the count has stood still for stallMs, however long the whole takes.
inline bool awaitOnlyRow(const ProgramOverCore &program, int unread, int stallMs)
{
    int shown = onlyRowUnread(program);
    while (shown != unread) {
        const int before = shown;
        if (!QTest::qWaitFor(
                [&] {
                    shown = onlyRowUnread(program);
                    return shown != before;
                },
                stallMs))
            return false;
    }
    return true;
}

// A group made by another user arrives with its created notice beside its first text; whether the
// notice counts unread depends on whether it comes before the chat is known, so any unread will do.
inline bool awaitOnlyUnreadRow(const ProgramOverCore &program, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            QQuickItem *row = onlyChatRow(program);
            return row && row->isVisible() && row->property("unreadCount").toInt() > 0;
        },
        timeoutMs);
}

// The bubble of the open chat's last voice row of that direction (MessageEntry's), null while there
// is none.
inline QQuickItem *lastVoiceBubble(const ProgramOverCore &program, int direction)
{
    // MessageEntry's Voice type.
    constexpr int voiceRowType = 9;
    QQuickItem *timeline = program.scene.item(road::chatWorkspaceTimeline);
    if (!timeline || !timeline->isVisible())
        return nullptr;
    QQuickItem *found = nullptr;
    const int count = timeline->property("count").toInt();
    for (int index = 0; index < count; ++index) {
        QQuickItem *row = nullptr;
        QMetaObject::invokeMethod(timeline, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, index));
        if (row && row->property("messageType").toInt() == voiceRowType
            && row->property("messageDirection").toInt() == direction)
            found = row->property("item").value<QQuickItem *>();
    }
    return found;
}

// The side menu opened from the chat list's ☰ and one of its entries clicked, as a person does ->
// whether both took; program.failure says which did not.
inline bool clickSideMenuEntry(ProgramOverCore &program, const QString &entry)
{
    if (!program.click(road::chatsPanelSideMenuButton))
        return false;
    QQuickItem *view = program.scene.item(road::mainWindowView);
    QObject *menu = view ? view->findChild<QObject *>(road::mainWindowSideMenu) : nullptr;
    // The menu slides in: the entry is clicked where it comes to rest.
    if (!menu
        || !QTest::qWaitFor([&] { return menu->property("position").toReal() == 1.0; }, ProgramOverCore::kAnswerMs)) {
        program.failure = QStringLiteral("the side menu did not open");
        return false;
    }
    return program.click(road::mainWindowSideMenuEntry(entry));
}

// From the side menu's Contacts, the user the server finds by that login, his row's information
// button and his card opened, as a person goes -> whether the card opened; program.failure says
// where it stopped.
inline bool openFoundUserCard(ProgramOverCore &program, const QString &login, int waitMs)
{
    const auto stop = [&](const QString &why) {
        program.failure = why;
        return false;
    };
    if (!clickSideMenuEntry(program, QStringLiteral("contacts")))
        return false;
    if (!QTest::qWaitFor([&] { return program.popup(road::contactsDialog) != nullptr; }, waitMs))
        return stop(QStringLiteral("the contacts dialog did not open"));
    if (!program.type(QStringLiteral("contactsDialog.searchField"), login))
        return false;
    QQuickItem *found = nullptr;
    if (!QTest::qWaitFor([&] { return (found = firstFoundRow(program)) != nullptr; }, waitMs))
        return stop(login + QStringLiteral(" was not found"));
    if (!program.awaitFrame() || !program.scene.click(found->findChild<QQuickItem *>(road::contactRowInfo)))
        return stop(QStringLiteral("no information button on ") + login + QStringLiteral("'s row"));
    if (!awaitOpenedPopup(program, QStringLiteral("contactDetails.dialog"), waitMs))
        return stop(login + QStringLiteral("'s card did not open"));
    return true;
}

// From a fresh profile through the wizard's sign-up by login to the main window -> whether it got
// there; program.failure says where it stopped. atProfilePage, when given, runs once the profile
// page shows, before the name is typed; its false stops the sign-up there.
inline bool signUpByWizard(ProgramOverCore &program, const QString &login, const QString &password, const QString &name,
                           const std::function<bool()> &atProfilePage = {})
{
    const auto page = [&](const char *objectName) {
        program.failure = QStringLiteral("the page is %1, not %2").arg(program.page(), QLatin1String(objectName));
        return QTest::qWaitFor([&] { return program.page() == QLatin1String(objectName); }, ProgramOverCore::kAnswerMs);
    };
    const bool filledIn = program.toTheFirstPage() && program.click(QStringLiteral("registration.threeWay.loginType"))
        && program.click(QStringLiteral("registration.threeWay.newAccount")) && page("registration.enterUsername")
        && program.type(QStringLiteral("registration.enterUsername.login"), login)
        && program.click(QStringLiteral("registration.enterUsername.next")) && page("registration.signUpPassword")
        && program.type(QStringLiteral("registration.signUpPassword.password"), password)
        && program.type(QStringLiteral("registration.signUpPassword.confirmation"), password)
        && program.click(QStringLiteral("registration.signUpPassword.next")) && page("registration.setupProfile")
        && (!atProfilePage || atProfilePage()) && program.type(QStringLiteral("registration.setupProfile.name"), name)
        && program.click(QStringLiteral("registration.setupProfile.next"));
    if (!filledIn)
        return false;
    program.failure = QStringLiteral("the destination is not the main window");
    return QTest::qWaitFor([&] { return program.destination() == Navigation::MainWindow; }, ProgramOverCore::kAnswerMs);
}

// From the first page, signs in to that account by its login and password, as a person does, and
// waits for the main window (after the import, when one is offered) -> whether it came; program.failure
// says where it stopped.
inline bool signInByLogin(ProgramOverCore &program, const QString &login, const QString &password)
{
    const bool filledIn = program.toTheFirstPage() && program.click(QStringLiteral("registration.threeWay.loginType"))
        && program.type(QStringLiteral("registration.threeWay.login"), login)
        && program.click(QStringLiteral("registration.threeWay.start"));
    if (!filledIn)
        return false;
    program.failure = QStringLiteral("the page is %1, not registration.signInPassword").arg(program.page());
    if (!QTest::qWaitFor([&] { return program.page() == QLatin1String("registration.signInPassword"); },
                         ProgramOverCore::kAnswerMs))
        return false;
    if (!program.type(QStringLiteral("registration.signInPassword.password"), password)
        || !program.click(QStringLiteral("registration.signInPassword.next")))
        return false;
    const bool signedIn
        = QTest::qWaitFor([&] { return program.destination() == Navigation::MainWindow; }, ProgramOverCore::kAnswerMs);
    program.failure = QStringLiteral("the destination is %1").arg(program.destination());
    return signedIn;
}

// The open chat's timeline, or null while no chat is shown.
inline QQuickItem *shownTimeline(const ProgramOverCore &program)
{
    QQuickItem *timeline = program.scene.item(road::chatWorkspaceTimeline);
    return timeline && timeline->isVisible() ? timeline : nullptr;
}

// The item's opacity as drawn: its own times its ancestors'. A row fades in as it is made.
inline qreal drawnOpacity(QQuickItem *item)
{
    qreal opacity = 1;
    for (; item; item = item->parentItem())
        opacity *= item->opacity();
    return opacity;
}

// Whether the item is drawn and overlaps the timeline's viewport.
inline bool inViewport(QQuickItem *timeline, QQuickItem *item)
{
    if (!timeline || !item || !item->isVisible() || drawnOpacity(item) <= 0)
        return false;
    const QRectF viewport = timeline->mapRectToScene(QRectF(0, 0, timeline->width(), timeline->height()));
    return viewport.intersects(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())));
}

// The visible items of that objectName under the item, in the visual tree.
inline QList<QQuickItem *> itemsNamed(QQuickItem *under, const QString &objectName)
{
    QList<QQuickItem *> found;
    QList<QQuickItem *> items = under ? under->childItems() : QList<QQuickItem *>();
    while (!items.isEmpty()) {
        QQuickItem *item = items.takeFirst();
        if (!item->isVisible())
            continue;
        if (item->objectName() == objectName)
            found << item;
        items += item->childItems();
    }
    return found;
}

// The property of each item, the items taken top to bottom as drawn.
inline QStringList textsTopToBottom(const QList<QQuickItem *> &items, const char *property)
{
    QList<QPair<qreal, QString>> rows;
    for (QQuickItem *item : items)
        rows.append({item->mapToScene(QPointF(0, 0)).y(), item->property(property).toString()});
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList texts;
    for (const auto &row : rows)
        texts << row.second;
    return texts;
}

// The texts of the open chat's text rows inside the timeline's viewport, top to bottom.
inline QStringList shownTexts(const ProgramOverCore &program)
{
    QQuickItem *timeline = shownTimeline(program);
    QList<QQuickItem *> shown;
    for (QQuickItem *text : itemsNamed(timeline, road::messageEntryText)) {
        if (inViewport(timeline, text))
            shown << text;
    }
    return textsTopToBottom(shown, "messageText");
}

// The visible text item of the open chat's row with that text, or null.
inline QQuickItem *textItem(const ProgramOverCore &program, const QString &text)
{
    for (QQuickItem *item : itemsNamed(shownTimeline(program), road::messageEntryText)) {
        if (item->property("messageText").toString() == text)
            return item;
    }
    return nullptr;
}

// The bubble around a row's text: the text sits in the content column, the column in the bubble.
inline QQuickItem *bubbleOf(QQuickItem *text)
{
    return text && text->parentItem() ? text->parentItem()->parentItem() : nullptr;
}

// A property of the item of that objectName in the bubble of the row with that text; invalid while
// there is none.
inline QVariant inBubble(const ProgramOverCore &program, const QString &text, const QString &objectName,
                         const char *name)
{
    QQuickItem *bubble = bubbleOf(textItem(program, text));
    QQuickItem *item = bubble ? QuickScene::findInVisualTree(bubble, objectName) : nullptr;
    return item && item->isVisible() ? item->property(name) : QVariant();
}

inline QString editorText(const ProgramOverCore &program)
{
    QQuickItem *editor = program.scene.item(road::messageEditorTextArea);
    return editor ? editor->property("text").toString() : QStringLiteral("<no editor>");
}

// How many of the chat's messages the client holds with that text.
inline int heldTimes(E2eClient &client, qint64 chat, const QString &text)
{
    int times = 0;
    for (const QJsonValue &message : client.list(chat))
        times += message.toObject().value(QStringLiteral("text")).toString() == text ? 1 : 0;
    return times;
}

inline bool sendText(E2eClient &client, qint64 chat, const QString &text)
{
    return !client.command(op("send", {{QStringLiteral("chat"), double(chat)}, {QStringLiteral("text"), text}}))
                .isEmpty();
}

// Pushes a dialog of the application's QML on the program's dialog stack with those properties, as
// the main window's menus and cards are to do -> whether it was made.
inline bool pushDialog(ProgramOverCore &program, const QString &url, const QVariantMap &properties = {})
{
    QQuickWindow *window = program.scene.window();
    QQmlEngine *engine = window ? qmlEngine(window) : nullptr;
    if (engine == nullptr) {
        program.failure = QStringLiteral("no application engine");
        return false;
    }
    QQmlComponent component(engine);
    component.setData(
        "import QtQml 2.12\nimport com.desktop.controls 1.0\n"
        "QtObject { function push(url, properties) { return DialogStack.push(url, properties) !== null } }",
        QUrl(QStringLiteral("qrc:/qml/Settings/DialogPusher.qml")));
    std::unique_ptr<QObject> pusher(component.create());
    QVariant pushed;
    if (!pusher
        || !QMetaObject::invokeMethod(pusher.get(), "push", Q_RETURN_ARG(QVariant, pushed), Q_ARG(QVariant, url),
                                      Q_ARG(QVariant, properties))
        || !pushed.toBool()) {
        program.failure = url + QStringLiteral(" was not pushed: ") + component.errorString();
        return false;
    }
    return true;
}

// Pushes a settings dialog on the program's dialog stack, as the main window's menus are to do
// -> whether it was made.
inline bool pushSettingsDialog(ProgramOverCore &program, const QString &file)
{
    return pushDialog(program, QStringLiteral("qrc:/qml/Settings/") + file);
}

// Closes the stacked dialog of that objectName with its header's close button, as a person does,
// and waits for the dialog stack to be empty -> whether it went; program.failure says why not.
inline bool closeByHeader(ProgramOverCore &program, const QString &dialogName)
{
    QObject *dialog = program.popup(dialogName);
    QQuickItem *header = dialog ? dialog->property("header").value<QQuickItem *>() : nullptr;
    QQuickItem *close = header ? header->findChild<QQuickItem *>(QStringLiteral("dialogHeader.close")) : nullptr;
    if (!close || !program.awaitFrame() || !program.scene.click(close)) {
        program.failure = QStringLiteral("no close on ") + dialogName;
        return false;
    }
    program.failure = dialogName + QStringLiteral(" stays");
    return QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }, ProgramOverCore::kAnswerMs);
}

// Waits for the main window's toast to say that.
inline bool awaitToast(ProgramOverCore &program, const QString &text)
{
    const bool shown = QTest::qWaitFor(
        [&] {
            QQuickItem *toast = program.scene.item(QStringLiteral("mainWindow.toast"));
            return toast && toast->property("shown").toBool() && toast->property("text").toString() == text;
        },
        ProgramOverCore::kAnswerMs);
    QQuickItem *toast = program.scene.item(QStringLiteral("mainWindow.toast"));
    program.failure = QStringLiteral("the toast says ") + (toast ? toast->property("text").toString() : QString());
    return shown;
}

// The program's user finds the login on the server through his contact repository -> the contact id
// found (or of the contact he already has), 0 when none came in time.
inline qint64 findContactByLogin(ProgramOverCore &program, const QString &login, int timeoutMs)
{
    auto *contacts = Registry::object<ContactRepository>();
    if (!contacts || !program.client.getContactsManager())
        return 0;
    qint64 found = 0;
    QObject context;
    QObject::connect(contacts, &ContactRepository::contactSearchResult, &context,
                     [&](qlonglong contactId, CoreApi::SearchContactResult result) {
                         if (result == CoreApi::SearchContactResult::Found
                             || result == CoreApi::SearchContactResult::Exist)
                             found = contactId;
                     });
    contacts->requestContactSearch(login);
    return QTest::qWaitFor([&] { return found > 0; }, timeoutMs) ? found : 0;
}

// ... and adds the one found to his contact list -> its contact id, 0 when that failed.
inline qint64 addContactByLogin(ProgramOverCore &program, const QString &login)
{
    const auto core = program.client.getContactsManager();
    const qint64 found = findContactByLogin(program, login, ProgramOverCore::kAnswerMs);
    if (!core || found == 0)
        return 0;
    bool added = false;
    postSyncCall(core.get(), [&] { added = core->addFoundContact(found); });
    bool listed = false;
    const bool inList = QTest::qWaitFor(
        [&] {
            postSyncCall(core.get(), [&] { listed = core->inContactsList(found).value; });
            return listed;
        },
        ProgramOverCore::kAnswerMs);
    return added && inList ? found : 0;
}

// Alice, whom the program's user does not know yet, adds him by his login and writes to him; the
// chat is awaited in his list with that one unread text and opened -> alice's chat id, 0 with the
// failure in program.failure.
inline qint64 aliceWritesAndTheChatIsOpened(AliceOnService &on, ProgramOverCore &program, const QString &login,
                                            const QString &text)
{
    const QJsonObject added = on.alice().command(op("add_contact", {{QStringLiteral("login"), login}}));
    const qint64 chat = qint64(added.value(QStringLiteral("contact")).toDouble()) != 0 ? on.alice().openChat(login) : 0;
    if (chat == 0 || !sendText(on.alice(), chat, text)) {
        program.failure = on.alice().errorText();
        return 0;
    }
    if (!awaitOnlyRow(program, 1, zorbel::test::kStallMs)) {
        program.failure = QStringLiteral("alice's chat never reached the list");
        return 0;
    }
    return program.click(road::chatListRow(onlyChatId(program))) ? chat : 0;
}

} // namespace road_steps
