/*
 * Runs the main window's QML view against fake presenters and checks what each request leads to.
 * Most tests build a Window over a chat list, push a fixture dialog or page that has the request
 * signals, or take the link service, and raise a signal with fire(). They then read the recorded
 * dialogRequested emissions, the chats asked of the new-chat presenter or the number of container
 * deletions. What takes time, such as a dialog opening, is awaited with the QTRY_ macros. The
 * table test shares one window among its rows; the other tests build their own.
 */
#include "base/int64.h"
#include "chat_list_fixture.h"
#include "counting_core_service.h"
#include "desktop_test_kit.h"
#include "main_window_scene.h"
#include "preferences_store.h"
#include "registry/client_root.h"
#include "scoped_client_root.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QColor>
#include <QImage>
#include <QJSValue>
#include <QMetaMethod>
#include <QPixmap>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <memory>

namespace main_window_requests_test {

// The row for the profile editor spells this id out as "5", so the two must change together.
constexpr qint64 kOwnContactId = 5;

// What the view reads of the profile presenter: the user's own contact, name, avatar, credential
// and connection (0 offline, 1 online).
class FakeProfile : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Int64 contactId MEMBER contactId NOTIFY changed)
    Q_PROPERTY(QString displayName MEMBER displayName NOTIFY changed)
    Q_PROPERTY(QUrl avatarUrl MEMBER avatarUrl NOTIFY changed)
    Q_PROPERTY(QString credential MEMBER credential NOTIFY changed)
    Q_PROPERTY(int connectionStatus MEMBER connectionStatus NOTIFY changed)

public:
    FakeProfile() { setObjectName("test.profile"_s); }
    // The properties are bound straight to these fields. Writing through setProperty emits
    // changed() and updates the QML bindings; writing the field itself would not, so tests that
    // change a value while the view is up use setProperty.
    Int64 contactId = kOwnContactId;
    QString displayName = "Ann Lee"_s;
    QUrl avatarUrl;
    QString credential = "ann"_s;
    // Starts online, so the connection toast stays hidden and a request for the devices is let
    // through.
    int connectionStatus = 1;

signals:
    void changed();
};

// The new-chat presenter's one call the view makes here: the chat with a contact.
class FakeNewChat : public QObject
{
    Q_OBJECT

public:
    // Notes down whatever arrives, without a check. An id that leads nowhere must therefore be
    // stopped by the view, or it would show up in this list.
    Q_INVOKABLE void openChatWithContact(const QVariant &contactId) { opened.append(contactId.value<Int64>()); }
    QList<qint64> opened;
};

QString fixture(const QString &name)
{
    // The source directory is joined to the literal when compiling, so the fixtures are found
    // whatever the working directory is.
    return QUrl::fromLocalFile(QStringLiteral(ZORBEL_SOURCE_DIR "/tests/desktop/qml/fixtures/") + name).toString();
}

// A property value as text: ids as their number, objects by objectName.
QString shown(const QVariant &value)
{
    // Tested by the exact type, so that an id is written as its number before the general cases
    // are tried.
    if (value.userType() == qMetaTypeId<Int64>())
        return QString::number(value.value<Int64>());
    // For a value that holds no object this gives null, and the value is then shown as plain text:
    // an int 2 becomes "2".
    if (auto *object = value.value<QObject *>())
        return object->objectName();
    return value.toString();
}

// The main window over an empty chat list, with a fake profile and a container presenter whose
// core service counts the wipes; it records every dialog a request opens.
class Window : public MainWindowScene
{
public:
    // The fixture is not read here. Asking for it makes the caller create the chat list first, and
    // a local declared before the window also outlives it.
    explicit Window(ChatListFixture &)
        : root_(rootWith(ClientRoot::chatService(), &core))
        , requested_(std::make_unique<QSignalSpy>(view(), SIGNAL(dialogRequested(QString, QVariant))))
    {
        view()->setProperty("profilePresenter", QVariant::fromValue<QObject *>(&profile));
        view()->setProperty("newChatPresenter", QVariant::fromValue<QObject *>(&newChat));
    }

    // Evaluates script in the view's own scope (its ids among it).
    QVariant run(const QString &script) const
    {
        // The view serves both as context and as scope object, so a script can use the ids of its
        // file as well as its properties.
        QQmlExpression expression(qmlContext(view()), view(), script);
        const QVariant result = expression.evaluate();
        // An error is logged and the caller gets an invalid variant, which reads as a null object
        // or an empty text; the log then explains the failed check.
        if (expression.hasError())
            qWarning("%s", qPrintable(expression.error().toString()));
        return result;
    }
    // The stacked dialog, which stays current while a plain dialog such as an alert is open over
    // it.
    QObject *currentDialog() const { return run("DialogStack.currentStackableDialog"_s).value<QObject *>(); }
    // The plain dialog on top, or null once it has closed; tests wait on this to see a dialog come
    // and go.
    QObject *shownDialog() const { return run("DialogStack.currentDialog"_s).value<QObject *>(); }
    QObject *pushRequestingDialog() const
    {
        // The dialog is read back from the stack after the push, so the result is the object whose
        // signals the view listens to.
        run(QStringLiteral("DialogStack.push(\"%1\", {})").arg(fixture("RequestingDialog.qml"_s)));
        return currentDialog();
    }
    QObject *pushRequestingPage() const
    {
        run(QStringLiteral("workspaceStack.push(\"%1\")").arg(fixture("RequestingPage.qml"_s)));
        return run("workspaceStack.currentItem"_s).value<QObject *>();
    }
    // A drawer is a popup and not an item, so it is looked up among the view's child objects and
    // not in the tree of items.
    QObject *drawer(const QString &objectName) const { return view()->findChild<QObject *>(objectName); }

    int requests() const { return requested_->count(); }
    // A negative index means the latest request. At least one request must have been recorded,
    // since QSignalSpy's at() needs a valid index.
    QString file(int at = -1) const { return requested_->at(at < 0 ? requests() - 1 : at).at(0).toString(); }
    QVariantMap requestedProperties(int at = -1) const
    {
        // An object literal passed on by QML can arrive as a QJSValue, and other values as a plain
        // map; both are brought to the same form here.
        const QVariant value = requested_->at(at < 0 ? requests() - 1 : at).at(1);
        return value.canConvert<QJSValue>() ? value.value<QJSValue>().toVariant().toMap() : value.toMap();
    }
    // Starts the count again, so that the next check sees just the requests made after this call.
    void forget() const { requested_->clear(); }

    FakeProfile profile;
    FakeNewChat newChat;
    // Must stay declared above root_: members are built in the order of their declaration, and the
    // root is given the address of this object.
    CountingCoreService core;

private:
    // The sources are functions that return the captured pointers. They own nothing, so both
    // services must live as long as the root that uses them.
    static ClientRoot::Sources rootWith(IChatService *chats, ICoreService *core)
    {
        ClientRoot::Sources sources;
        sources.chatService = [chats] { return chats; };
        sources.coreService = [core] { return core; };
        return sources;
    }

    // The chat service of the root in place before is passed on, so only the core service is
    // replaced. Destroyed before the core it points to, as it is declared after it.
    ScopedClientRoot root_;
    std::unique_ptr<QSignalSpy> requested_;
};

// Raises the sender's signal of that name with the arguments, each turned into the parameter's
// type.
bool fire(QObject *sender, const QString &name, const QVariantList &arguments)
{
    const QMetaObject *meta = sender->metaObject();
    // Counts from 0, so inherited methods are searched too. The first method with the right name
    // and number of parameters is taken; overloads that differ just in type are not told apart.
    for (int index = 0; index < meta->methodCount(); ++index) {
        const QMetaMethod method = meta->method(index);
        if (QString::fromLatin1(method.name()) != name || method.parameterCount() != arguments.size())
            continue;
        QVariantList converted = arguments;
        // Room for three arguments, which the viewer request uses up. Slots left empty mark the
        // end of the list for invoke().
        QGenericArgument passed[3];
        for (int at = 0; at < converted.size(); ++at) {
            const int type = method.parameterType(at);
            // A parameter declared as var in QML takes the variant itself, so its address is
            // passed and nothing is converted.
            if (type == QMetaType::QVariant) {
                passed[at] = QGenericArgument("QVariant", &converted[at]);
                continue;
            }
            // The copy is converted in place, and a value that cannot take the parameter's type
            // makes the call fail instead of sending a default.
            if (!converted[at].convert(type))
                return false;
            // Points into the list of converted values, which must not change its size before the
            // call below is done.
            passed[at] = QGenericArgument(QMetaType::typeName(type), converted[at].constData());
        }
        // The direct connection runs the view's handlers before this returns, so callers can count
        // requests at once without waiting.
        return method.invoke(sender, Qt::DirectConnection, passed[0], passed[1], passed[2]);
    }
    // Reached when the name or the number of arguments fits no method; the warning tells a
    // misspelt row from a view that did not answer.
    qWarning("no signal %s with %d arguments", qPrintable(name), int(arguments.size()));
    return false;
}

QVariant id(qint64 value)
{
    return QVariant::fromValue(Int64(value));
}

} // namespace main_window_requests_test

using namespace main_window_requests_test;

// The main window's answers to requests: the dialog each one opens from a workspace page, a stacked
// dialog or the link service, what opens nothing, the side menu, the connection toast, the dialogs
// that delete the container and the multimedia viewer window.
class TstMainWindowRequests : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The table's rows share one window, which goes before any other test.
        if (qstrcmp(QTest::currentTestFunction(), "eachRequestOpensItsDialog") != 0)
            table_.reset();
        // Qt Test calls init() before each row as well as each plain test, so a new store is made
        // every time, ahead of any window the test builds.
        store_ = std::make_unique<PreferencesStore>("main-window-requests-test"_s, "main-window-requests-test"_s);
        QVERIFY(store_->isValid());
    }
    void cleanup() { store_.reset(); }
    // The shared window is still there if no other test ran after the table, so it is released
    // here at the latest.
    void cleanupTestCase() { table_.reset(); }

    void eachRequestOpensItsDialog_data()
    {
        // The sender says who raises the signal: a page, a dialog or the link service. An empty
        // file means that no dialog may be requested, and an empty key that no property of the
        // request is checked.
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Files are compared as the text in the request, relative parts included; nothing here
        // resolves them to a path.
        const QString details = "ChatDetails/"_s;
        const QString simple = "../imports/com/desktop/common/SimpleDialog.qml"_s;
        const QString deletion = "ContainerDeletionConfirmation.qml"_s;
        auto row = [](const char *name, const QString &sender, const QString &signal, const QVariantList &arguments,
                      const QString &file, const QString &key, const QString &value) {
            QTest::newRow(name) << sender << signal << arguments << file << key << value;
        };
        // A workspace page's own signals.
        row("page: group details", "page"_s, "openGroupChatDetails"_s, {id(7)},
            "../"_s + details + "GroupDetailsDialog.qml"_s, "chatId"_s, "7"_s);
        row("page: channel details", "page"_s, "openChannelDetails"_s, {id(7)},
            "../"_s + details + "ChannelDetailsDialog.qml"_s, "chatId"_s, "7"_s);
        // This opens the same dialog as the contact details but hands over the chat, so the key
        // tells the two requests apart.
        row("page: single chat details", "page"_s, "openSingleChatDetails"_s, {id(7)}, "ContactDetailsDialog.qml"_s,
            "chatId"_s, "7"_s);
        row("page: private chat details", "page"_s, "openPrivateChatDetails"_s, {id(7)},
            "PrivateChatDetailsDialog.qml"_s, "chatId"_s, "7"_s);
        row("page: contact details", "page"_s, "openContactDetails"_s, {id(9)}, "ContactDetailsDialog.qml"_s,
            "contactId"_s, "9"_s);
        // The view compares the id with the profile's contactId, so the same signal that opens a
        // contact's card for 9 opens the profile for 5.
        row("page: own contact's details are the profile", "page"_s, "openContactDetails"_s, {id(kOwnContactId)},
            "../Settings/ProfileDialog.qml"_s, QString(), QString());
        row("page: contact editor", "page"_s, "openContactEditor"_s, {id(9)}, "ContactEditorDialog.qml"_s,
            "contactId"_s, "9"_s);
        row("page: forward", "page"_s, "openMessageForward"_s, {id(11), 1}, "../ChatList/MessageForwardDialog.qml"_s,
            "forwardingMessageId"_s, "11"_s);
        row("page: error", "page"_s, "showError"_s, {"Not sent"_s, "Try again"_s, QVariant()}, simple, "description"_s,
            "Try again"_s);
        // A stacked dialog's.
        row("dialog: group details", "dialog"_s, "openGroupChatDetails"_s, {id(7)},
            "../"_s + details + "GroupDetailsDialog.qml"_s, "chatId"_s, "7"_s);
        // The signal carries no id; the 5 is taken from the profile presenter.
        row("dialog: profile editor", "dialog"_s, "editProfile"_s, {}, "ContactEditorDialog.qml"_s, "contactId"_s,
            "5"_s);
        // The word "presenter" is replaced by a real object before the signal is raised. That
        // object bears the same name, so it is shown as "presenter" again when the result is
        // compared.
        row("dialog: chat editor", "dialog"_s, "openChatEditor"_s, {"presenter"_s},
            "../"_s + details + "ChatEditorDialog.qml"_s, "presenter"_s, "presenter"_s);
        row("dialog: members", "dialog"_s, "openMembers"_s, {"presenter"_s}, "../"_s + details + "MembersDialog.qml"_s,
            "presenter"_s, "presenter"_s);
        row("dialog: add members", "dialog"_s, "openAddMembers"_s, {"presenter"_s},
            "../"_s + details + "AddMembersDialog.qml"_s, "presenter"_s, "presenter"_s);
        row("dialog: new group", "dialog"_s, "openNewGroupOrChannel"_s, {1}, "../ChatCreation/NewChatNameDialog.qml"_s,
            "chatType"_s, "1"_s);
        // The request names the chat's kind, the name dialog the new-chat presenter's.
        row("dialog: new channel", "dialog"_s, "openNewGroupOrChannel"_s, {3},
            "../ChatCreation/NewChatNameDialog.qml"_s, "chatType"_s, "2"_s);
        row("dialog: files and media", "dialog"_s, "openFilesAndMedia"_s, {id(7)},
            "../ChatFiles/FilesAndMediaDialog.qml"_s, "chatId"_s, "7"_s);
        row("dialog: shared files", "dialog"_s, "openSharedFilesForward"_s, {},
            "../ChatList/MessageForwardDialog.qml"_s, "forwardingMessageType"_s, "3"_s);
        row("dialog: calls", "dialog"_s, "openCalls"_s, {}, "../Call/CallListDialog.qml"_s, QString(), QString());
        row("dialog: contacts", "dialog"_s, "openContacts"_s, {}, "../ContactsPanel/ContactsDialog.qml"_s, QString(),
            QString());
        // A row of the contacts dialog, a contact or a user the server found by login: the card.
        row("dialog: a contacts dialog's row", "dialog"_s, "openContact"_s, {id(9)}, "ContactDetailsDialog.qml"_s,
            "contactId"_s, "9"_s);
        // With an empty page name the settings dialog itself is opened.
        row("dialog: settings", "dialog"_s, "openSettings"_s, {QString(), QVariantMap()},
            "../Settings/SettingsDialog.qml"_s, QString(), QString());
        // A page name becomes a file in the Settings directory, and the map that comes with it is
        // handed on as the dialog's properties.
        row("dialog: a settings page with its properties", "dialog"_s, "openSettings"_s,
            {"ContainerPasswordDialog"_s, QVariantMap {{"mode"_s, 2}}}, "../Settings/ContainerPasswordDialog.qml"_s,
            "mode"_s, "2"_s);
        row("dialog: technical information", "dialog"_s, "openSettings"_s, {"TechnicalInfoDialog"_s, QVariantMap()},
            "../Settings/TechnicalInfoDialog.qml"_s, QString(), QString());
        row("dialog: devices while online", "dialog"_s, "openDevices"_s, {}, "../Settings/DevicesDialog.qml"_s,
            QString(), QString());
        // There is no callback here; what happens on confirmation has a test of its own.
        row("dialog: remove a device", "dialog"_s, "removeDevice"_s, {QVariant()}, simple, "title"_s,
            "Are you sure you want to terminate session?"_s);
        row("dialog: re-authorization", "dialog"_s, "openReauthorization"_s, {},
            "../Registration/ReconfirmDialog.qml"_s, QString(), QString());
        row("dialog: authenticator re-confirmation", "dialog"_s, "openAuthenticatorReconfirmation"_s, {},
            "../Registration/ReconfirmAuthenticatorCodeInputDialog.qml"_s, QString(), QString());
        // Logging out and recreating the container request the same file, so the title is what
        // tells them apart.
        row("dialog: logout", "dialog"_s, "logout"_s, {}, deletion, "title"_s, "Do you really want to logout?"_s);
        row("dialog: recreate container", "dialog"_s, "recreateContainer"_s, {}, deletion, "title"_s,
            "Recreate the container?"_s);
        row("dialog: recreate cryptocontainer", "dialog"_s, "recreateCryptocontainer"_s, {},
            "RecreateContainerDialog.qml"_s, QString(), QString());
        row("dialog: another call", "dialog"_s, "showAnotherCallAlert"_s, {}, simple, "description"_s,
            "Another call in progress!"_s);
        // The link service's.
        row("links: contact details", "links"_s, "showContactDetails"_s, {id(9)}, "ContactDetailsDialog.qml"_s,
            "contactId"_s, "9"_s);
        row("links: devices", "links"_s, "openDevicesDialog"_s, {}, "../Settings/DevicesDialog.qml"_s, QString(),
            QString());
        row("links: a link that found nothing", "links"_s, "openLinkFailed"_s, {QUrl("app://message/1/2"_s)}, simple,
            "title"_s, "Message not found"_s);
        // Ids and names that lead nowhere open nothing.
        row("id 0", "dialog"_s, "openGroupChatDetails"_s, {id(0)}, QString(), QString(), QString());
        row("negative id", "page"_s, "openContactDetails"_s, {id(-4)}, QString(), QString(), QString());
        row("no id", "dialog"_s, "openFilesAndMedia"_s, {QVariant()}, QString(), QString(), QString());
        // Just the names of settings pages are turned into a file, so this text must lead to no
        // request at all.
        row("a settings page that is not one", "dialog"_s, "openSettings"_s, {"../../etc"_s, QVariantMap()}, QString(),
            QString(), QString());
        // An editor needs the presenter of its chat; without one the request is dropped.
        row("a chat editor without a chat", "dialog"_s, "openChatEditor"_s, {QVariant()}, QString(), QString(),
            QString());
        row("not a kind of new chat", "dialog"_s, "openNewGroupOrChannel"_s, {0}, QString(), QString(), QString());
    }
    void eachRequestOpensItsDialog()
    {
        QFETCH(QString, sender);
        QFETCH(QString, signal);
        QFETCH(QVariantList, arguments);
        QFETCH(QString, file);
        QFETCH(QString, key);
        QFETCH(QString, value);
        // Closes whatever the last row left open and clears the record before the shared window is
        // used again.
        Window &main = tableWindow();
        QVERIFY(main.exposed());
        // The link service lives as long as the window, whereas a page or dialog is pushed anew
        // for each row that needs one.
        QObject *from = &main.links();
        if (sender == "page"_s)
            from = main.pushRequestingPage();
        else if (sender == "dialog"_s)
            from = main.pushRequestingDialog();
        QVERIFY(from);
        // A presenter stands for itself.
        for (QVariant &argument : arguments) {
            // QFETCH gave this row its own copy of the arguments, so replacing the word leaves the
            // table as it is.
            if (argument == QVariant("presenter"_s))
                argument = QVariant::fromValue<QObject *>(&main.newChat);
        }
        main.newChat.setObjectName("presenter"_s);
        // Drops anything recorded while the sender was being pushed, so that the counts below
        // belong to the signal alone.
        main.forget();
        QVERIFY(fire(from, signal, arguments));
        if (file.isEmpty()) {
            // The handlers have already run by now, so a count of 0 is final and needs no waiting.
            QCOMPARE(main.requests(), 0);
            return;
        }
        QCOMPARE(main.requests(), 1);
        QCOMPARE(main.file(), file);
        if (!key.isEmpty())
            QCOMPARE(shown(main.requestedProperties().value(key)), value);
        // The view keeps working whether the file was there or not.
        main.forget();
        // A second request from a new dialog must still be answered, even if the first one named a
        // file that could not be loaded.
        QVERIFY(fire(main.pushRequestingDialog(), "showAnotherCallAlert"_s, {}));
        QCOMPARE(main.requests(), 1);
    }

    void devicesOfflineSayThereIsNoConnection()
    {
        ChatListFixture chats;
        Window main(chats);
        // Set after the window is up, so the view has to notice the change and not just the value
        // it started with.
        main.profile.setProperty("connectionStatus", 0);
        QVERIFY(fire(main.pushRequestingDialog(), "openDevices"_s, {}));
        // The alert takes the place of the devices dialog, which the same signal opens while
        // online.
        QCOMPARE(main.file(), "../imports/com/desktop/common/SimpleDialog.qml"_s);
        QCOMPARE(main.requestedProperties().value("title"_s).toString(), "No internet connection"_s);
        QTRY_VERIFY(main.shownDialog());
        // Read from the open dialog too, which proves that the requested title reaches what the
        // user sees.
        QCOMPARE(main.shownDialog()->property("title").toString(), "No internet connection"_s);
    }

    void removingADeviceRunsTheCallbackOnlyOnTerminate()
    {
        ChatListFixture chats;
        Window main(chats);
        QObject *dialog = main.pushRequestingDialog();
        // The caller's callback leaves a mark the test reads.
        const QString request = "DialogStack.currentStackableDialog.removeDevice("
                                "function() { mainWindow.connectionToastInterval = 1234 })"_s;
        // Goes through the view's script and not through fire(), because the argument has to be a
        // JavaScript function.
        main.run(request);
        QTRY_VERIFY(main.shownDialog() && main.shownDialog()->property("opened").toBool());
        QCOMPARE(main.item(road::mainWindowRemoveDeviceTerminate)->property("radius").toInt(), 16);
        QVERIFY(main.click(main.item(road::mainWindowRemoveDeviceCancel)));
        QTRY_VERIFY(!main.shownDialog());
        // 3000 is the view's own value, so the callback has not run.
        QCOMPARE(main.view()->property("connectionToastInterval").toInt(), 3000);
        // Cancelling closes the alert alone; the dialog that asked is still the current one.
        QCOMPARE(main.currentDialog(), dialog);
        main.run(request);
        QTRY_VERIFY(main.shownDialog() && main.shownDialog()->property("opened").toBool());
        // The search is limited to the dialog now shown, because the cancelled one may still exist
        // with a button of the same name.
        auto *shownContent = main.shownDialog()->property("contentItem").value<QQuickItem *>();
        QVERIFY(main.click(QuickScene::findInVisualTree(shownContent, road::mainWindowRemoveDeviceTerminate)));
        QTRY_COMPARE(main.view()->property("connectionToastInterval").toInt(), 1234);
    }

    // Both rows hand their link to the link service, which opens app links itself.
    void supportChatAndLinksGoToTheLinkService_data()
    {
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<QByteArray>("opened");
        // The last column is the signal of the link service that must follow, in the form
        // QSignalSpy takes.
        QTest::newRow("support chat") << "openSupportChat"_s << QVariantList() << QByteArray(SIGNAL(openSupportChat()));
        QTest::newRow("a link") << "openLink"_s << QVariantList {makeLink(AppLinkService::ResendEmail)}
                                << QByteArray(SIGNAL(resendEmailCode()));
    }
    void supportChatAndLinksGoToTheLinkService()
    {
        QFETCH(QString, signal);
        QFETCH(QVariantList, arguments);
        QFETCH(QByteArray, opened);
        ChatListFixture chats;
        Window main(chats);
        // Connected before the request is raised, since the link service answers within the call.
        QSignalSpy spy(&main.links(), opened.constData());
        QVERIFY(fire(main.pushRequestingDialog(), signal, arguments));
        QCOMPARE(spy.count(), 1);
        // Neither request goes through the dialogs.
        QCOMPARE(main.requests(), 0);
    }

    // The link service's other navigation: back to the logo page, and no instant view in this build.
    void theLinkServiceResetsTheViewAndShowsNoInstantView()
    {
        ChatListFixture chats;
        Window main(chats);
        // Asks the workspace for its current page each time it is called, so the QTRY_ checks see
        // the change when it comes.
        const auto shownPage = [&main] { return main.run("workspaceStack.currentItem.objectName"_s).toString(); };
        QVERIFY(main.pushRequestingPage());
        QTRY_COMPARE(shownPage(), "test.requestingPage"_s);
        emit main.links().resetMainView();
        QTRY_COMPARE(shownPage(), road::mainWindowLogoPage);
        // Must come before the signal. The test also fails if the warning is not logged, so this
        // checks the message as well as hiding it.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^WebEngine \\(and thus IV\\) is disabled for target .+"_s));
        emit main.links().openInstantView("app://iv/1"_s, "https://example.org/1"_s);
        QCOMPARE(main.requests(), 0);
        // The request for an instant view leaves the page where it was.
        QCOMPARE(shownPage(), road::mainWindowLogoPage);
    }

    void theChatWithAContactComesFromTheNewChatPresenter()
    {
        ChatListFixture chats;
        Window main(chats);
        QVERIFY(fire(main.pushRequestingDialog(), "openChatWithContact"_s, {id(9)}));
        QVERIFY(fire(&main.links(), "openChatWithContact"_s, {id(12)}));
        // Id 0 must not reach the presenter: the list ends up as 9 and 12, in the order of the
        // requests.
        QVERIFY(fire(main.pushRequestingDialog(), "openChatWithContact"_s, {id(0)}));
        QCOMPARE(main.newChat.opened, (QList<qint64> {9, 12}));
    }

    void sideMenuShowsTheProfileAndEachEntryActsAndCloses_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // The columns have the same meaning as in the table of requests: an empty file stands for
        // an entry that opens no dialog, an empty key for no property to check.
        QTest::newRow("header") << "header"_s
                                << "../Settings/ProfileDialog.qml"_s << QString() << QString();
        QTest::newRow("create group") << "createGroup"_s
                                      << "../ChatCreation/NewChatNameDialog.qml"_s
                                      << "chatType"_s
                                      << "1"_s;
        // The side menu gives the presenter's own kind, 2, just as the dialog's request for a
        // channel does after it has been translated from 3.
        QTest::newRow("create channel") << "createChannel"_s
                                        << "../ChatCreation/NewChatNameDialog.qml"_s
                                        << "chatType"_s
                                        << "2"_s;
        QTest::newRow("contacts") << "contacts"_s
                                  << "../ContactsPanel/ContactsDialog.qml"_s << QString() << QString();
        QTest::newRow("calls") << "calls"_s
                               << "../Call/CallListDialog.qml"_s << QString() << QString();
        QTest::newRow("favorites") << "favorites"_s << QString() << QString() << QString();
        QTest::newRow("settings") << "settings"_s
                                  << "../Settings/SettingsDialog.qml"_s << QString() << QString();
    }
    void sideMenuShowsTheProfileAndEachEntryActsAndCloses()
    {
        QFETCH(QString, entry);
        QFETCH(QString, file);
        QFETCH(QString, key);
        QFETCH(QString, value);
        ChatListFixture chats;
        Window main(chats);
        main.profile.setProperty("credential", "+1 555 0100"_s);
        QObject *menu = main.drawer(road::mainWindowSideMenu);
        QVERIFY(menu);
        QVERIFY(!menu->property("visible").toBool());
        QVERIFY(main.click(main.item(road::chatsPanelSideMenuButton)));
        // The position runs from 0 to 1 while the drawer slides in; at 1 its entries stand still
        // and can be clicked.
        QTRY_COMPARE(menu->property("position").toReal(), 1.0);
        QCOMPARE(menu->property("width").toInt(), 270);
        QCOMPARE(main.item(road::mainWindowSideMenuName)->property("text").toString(), "Ann Lee"_s);
        QCOMPARE(main.item(road::mainWindowSideMenuCredential)->property("text").toString(), "+1 555 0100"_s);
        QVERIFY(main.item(road::mainWindowSideMenuOnlineMark)->isVisible());
        // The mark follows the connection while the menu is open. It is a plain binding, so the
        // change is visible at once.
        main.profile.setProperty("connectionStatus", 0);
        QVERIFY(!main.item(road::mainWindowSideMenuOnlineMark)->isVisible());

        QVERIFY(main.click(main.item(road::mainWindowSideMenuEntry(entry))));
        // Awaited for every entry, because the menu slides out before it becomes invisible.
        QTRY_VERIFY(!menu->property("visible").toBool());
        if (file.isEmpty()) {
            // Favorites: the chat with the user's own contact.
            QCOMPARE(main.requests(), 0);
            QCOMPARE(main.newChat.opened, (QList<qint64> {kOwnContactId}));
            return;
        }
        QCOMPARE(main.requests(), 1);
        QCOMPARE(main.file(), file);
        if (!key.isEmpty())
            QCOMPARE(shown(main.requestedProperties().value(key)), value);
    }

    void aLongOrMarkedUpNameStaysOnePlainLine()
    {
        ChatListFixture chats;
        Window main(chats);
        // Far too long for the menu and with markup in front, so one name tests both the cut and
        // the text format.
        main.profile.setProperty("displayName", "<b>Ann</b> "_s + QString(5000, u'x'));
        QVERIFY(main.click(main.item(road::chatsPanelSideMenuButton)));
        QQuickItem *name = main.item(road::mainWindowSideMenuName);
        // The items may exist while the menu is closed, so the test waits until the name is really
        // in sight.
        QTRY_VERIFY(name->isVisible());
        QCOMPARE(name->property("lineCount").toInt(), 1);
        QVERIFY(name->property("truncated").toBool());
        // As plain text the tags are shown as they were typed and do not make the name bold.
        QCOMPARE(name->property("textFormat").toInt(), int(Qt::PlainText));
        // 270 is the width of the menu, so the name must end inside it.
        QVERIFY(name->width() < 270);
    }

    void noConnectionShowsWhileOfflineAndClosesOnline()
    {
        ChatListFixture chats;
        Window main(chats);
        // Shortens the wait from 3000 to 50 milliseconds, so the test does not have to sit through
        // the usual delay.
        main.view()->setProperty("connectionToastInterval", 50);
        QQuickItem *toast = main.item(road::mainWindowConnectionToast);
        QVERIFY(toast);
        QVERIFY(!toast->isVisible());
        main.profile.setProperty("connectionStatus", 0);
        QTRY_VERIFY(toast->isVisible());
        QCOMPARE(toast->height(), 44.0);
        // It does not expire: it is still there several intervals later.
        QSignalSpy ticks(main.view()->findChild<QObject *>(road::mainWindowConnectionTimer), SIGNAL(triggered()));
        // The timer goes on firing while the view is offline; three more rounds after the toast
        // appeared must not hide it.
        QTRY_VERIFY(ticks.count() >= 3);
        QVERIFY(toast->isVisible());
        // Together with the next line this places the toast in the lower left quarter of the view.
        QVERIFY(toast->x() < main.view()->width() / 2);
        QVERIFY(toast->y() > main.view()->height() / 2);
        main.profile.setProperty("connectionStatus", 1);
        // Checked without waiting: coming back online must hide the toast at once and not at the
        // next tick.
        QVERIFY(!toast->isVisible());
        // With the timer stopped, no late tick can bring the toast back while online.
        QVERIFY(!main.view()->findChild<QObject *>(road::mainWindowConnectionTimer)->property("running").toBool());
    }

    // A connection that flips faster than the interval never shows the toast; ending offline
    // shows it an interval later.
    void flippingFasterThanTheIntervalShowsNothing()
    {
        ChatListFixture chats;
        Window main(chats);
        main.view()->setProperty("connectionToastInterval", 50);
        QQuickItem *toast = main.item(road::mainWindowConnectionToast);
        QObject *timer = main.view()->findChild<QObject *>(road::mainWindowConnectionTimer);
        QSignalSpy ticks(timer, SIGNAL(triggered()));
        // Flips between 0 and 1 without returning to the event loop. The last flip is 39, and 39 %
        // 2 is 1, so the view ends online.
        for (int flip = 0; flip < 40; ++flip)
            main.profile.setProperty("connectionStatus", flip % 2);
        QCOMPARE(ticks.count(), 0);
        QVERIFY(!toast->isVisible());
        // The return to online must have stopped the timer that the offline flip before it
        // started.
        QVERIFY(!timer->property("running").toBool());
        // This time the state stays offline, so the interval runs out and the toast comes up.
        main.profile.setProperty("connectionStatus", 0);
        QTRY_VERIFY(toast->isVisible());
    }

    void theCallAlertIsAWarning()
    {
        ChatListFixture chats;
        Window main(chats);
        // Called on the view itself, the way to the alert that needs no dialog underneath.
        QMetaObject::invokeMethod(main.view(), "showAnotherCallAlert");
        QCOMPARE(main.requests(), 1);
        QTRY_VERIFY(main.shownDialog());
        QCOMPARE(main.shownDialog()->property("title").toString(), "Warning"_s);
        QCOMPARE(main.shownDialog()->property("description").toString(), "Another call in progress!"_s);
    }

    // Return, Enter and Space on the first focus delete nothing; a click on the destructive button,
    // or Space once the focus is on it, deletes through the container presenter.
    void theLogoutDeletesOnlyOnItsDestructiveButton()
    {
        ChatListFixture chats;
        Window main(chats);
        QVERIFY(fire(main.pushRequestingDialog(), "logout"_s, {}));
        QTRY_VERIFY(main.shownDialog() && main.shownDialog()->property("opened").toBool());
        QCOMPARE(main.item(road::mainWindowDeletionText)->property("text").toString(),
                 "All application data on this device will be permanently deleted!"_s);
        // The focus has to have settled first, or the keys below might go to another item and
        // prove nothing.
        QTRY_VERIFY(main.item(road::mainWindowDeletionCancel)->hasActiveFocus());
        main.key(Qt::Key_Return);
        main.key(Qt::Key_Enter);
        QCOMPARE(main.core.deletions, 0);
        // Return and Enter neither delete nor close; the dialog waits for a clear choice.
        QVERIFY(main.shownDialog());
        // Space presses the button that has the focus, which is Cancel, so the dialog closes and
        // the count stays 0.
        main.key(Qt::Key_Space);
        QTRY_VERIFY(!main.shownDialog());
        QCOMPARE(main.core.deletions, 0);

        QVERIFY(fire(main.pushRequestingDialog(), "logout"_s, {}));
        QTRY_VERIFY(main.shownDialog() && main.shownDialog()->property("opened").toBool());
        QTRY_VERIFY(main.item(road::mainWindowDeletionCancel)->hasActiveFocus());
        // One Tab leads from Cancel to the destructive button.
        main.key(Qt::Key_Tab);
        QTRY_VERIFY(main.item(road::mainWindowDeletionAccept)->hasActiveFocus());
        // Even with the focus on the destructive button, Return must not trigger it; just Space
        // does.
        main.key(Qt::Key_Return);
        QCOMPARE(main.core.deletions, 0);
        main.key(Qt::Key_Space);
        QTRY_COMPARE(main.core.deletions, 1);
        QTRY_VERIFY(!main.shownDialog());

        QVERIFY(fire(main.pushRequestingDialog(), "recreateContainer"_s, {}));
        QTRY_VERIFY(main.shownDialog() && main.shownDialog()->property("opened").toBool());
        // Until the closed dialog is destroyed, its items may be the ones found by name.
        QTRY_COMPARE(main.item(road::mainWindowDeletionTitle)->property("text").toString(),
                     "Recreate the container?"_s);
        QVERIFY(main.click(main.item(road::mainWindowDeletionAccept)));
        // The counter runs through the whole test: one deletion by Space above and one by this
        // click make 2.
        QTRY_COMPARE(main.core.deletions, 2);
    }

    void theRecreateDialogAsksAgainBeforeItDeletes()
    {
        ChatListFixture chats;
        Window main(chats);
        QVERIFY(fire(main.pushRequestingDialog(), "recreateCryptocontainer"_s, {}));
        // The dialog is loaded after the request, so the item may not be found at first; the null
        // check lets the macro try again.
        QTRY_VERIFY(main.item(road::mainWindowRecreateDelete)
                    && main.item(road::mainWindowRecreateDelete)->isVisible());
        // Return must not choose the deletion here either; had it done so, the count below would
        // not be 0.
        main.key(Qt::Key_Return);
        QVERIFY(main.click(main.item(road::mainWindowRecreateDelete)));
        // The first dialog deletes nothing itself. Its button asks for a second one, which has a
        // title and a text of its own.
        QTRY_COMPARE(main.file(), "ContainerDeletionConfirmation.qml"_s);
        QCOMPARE(main.requestedProperties().value("title"_s).toString(), "Do you really want to delete container?"_s);
        QTRY_VERIFY(main.item(road::mainWindowDeletionText)
                    && main.item(road::mainWindowDeletionText)->property("text").toString()
                        == "All data in the existing cryptocontainer will be permanently deleted!"_s);
        QTRY_VERIFY(main.item(road::mainWindowDeletionCancel)->hasActiveFocus());
        main.key(Qt::Key_Return);
        // Checked after both the first dialog's button and a Return on the confirmation: still
        // nothing is deleted.
        QCOMPARE(main.core.deletions, 0);
        QVERIFY(main.click(main.item(road::mainWindowDeletionAccept)));
        QTRY_COMPARE(main.core.deletions, 1);

        // Or signing in again, which deletes nothing.
        QVERIFY(fire(main.pushRequestingDialog(), "recreateCryptocontainer"_s, {}));
        QTRY_VERIFY(main.item(road::mainWindowRecreateReauthorize)
                    && main.item(road::mainWindowRecreateReauthorize)->isVisible());
        QVERIFY(main.click(main.item(road::mainWindowRecreateReauthorize)));
        QTRY_COMPARE(main.file(), "../Registration/ReconfirmDialog.qml"_s);
        // The one deletion is the one from the first half of the test.
        QCOMPARE(main.core.deletions, 1);
    }

    void aClickOnAuthenticationRequiredOpensReauthorization()
    {
        ChatListFixture chats;
        Window main(chats);
        // Calls the slot directly, so the status changes without any server or sign-in.
        main.properties().onAuthorizationStatusChanged(ClientProperties::ReAuthorizationRequired);
        QQuickItem *notice = main.item("mainWindow.authenticationRequired"_s);
        // The notice has to be visible before the click, as a hidden item would not receive it.
        QTRY_VERIFY(notice->isVisible());
        QVERIFY(main.click(notice));
        QCOMPARE(main.requests(), 1);
        QCOMPARE(main.file(), "../Registration/ReconfirmDialog.qml"_s);
    }

    // Offline and asked to sign in again at once: "No connection" stands above the notice, which
    // stays in sight and takes its click.
    void noConnectionLeavesAuthenticationRequiredInSight()
    {
        ChatListFixture chats;
        Window main(chats);
        main.view()->setProperty("connectionToastInterval", 50);
        // Both conditions are set before either notice has come up, so they compete for the same
        // corner of the window.
        main.properties().onAuthorizationStatusChanged(ClientProperties::ReAuthorizationRequired);
        main.profile.setProperty("connectionStatus", 0);
        QQuickItem *toast = main.item(road::mainWindowConnectionToast);
        QQuickItem *notice = main.item("mainWindow.authenticationRequired"_s);
        QTRY_VERIFY(toast->isVisible() && notice->isVisible());
        // Both rectangles are mapped to the scene, because items with different parents have
        // coordinates that cannot be compared.
        const QRectF toastArea = toast->mapRectToScene(QRectF(0, 0, toast->width(), toast->height()));
        const QRectF noticeArea = notice->mapRectToScene(QRectF(0, 0, notice->width(), notice->height()));
        QVERIFY2(!toastArea.intersects(noticeArea), "the toast covers the notice");
        // Stricter than not overlapping: the toast must be above the notice and not beside it.
        QVERIFY(toastArea.bottom() <= noticeArea.top());
        QVERIFY(main.click(notice));
        QCOMPARE(main.file(), "../Registration/ReconfirmDialog.qml"_s);
    }

    // A dialog that stays open asks for a toast, in the smallest window: the toast is what shows
    // where it lies over the dialog, at the top of the workspace, in its middle.
    void aToastShowsOverTheDialogThatAskedForIt()
    {
        ChatListFixture chats;
        Window main(chats);
        main.window()->resize(800, 500);
        QObject *dialog = main.pushRequestingDialog();
        // A wish of 600 is more than the 500 of the window, which makes the dialog take its full
        // height and reach under the toast.
        QVERIFY(dialog);
        // As tall as a settings page: it fills the window's height between the margins.
        dialog->property("contentItem").value<QQuickItem *>()->setImplicitHeight(600);
        QTRY_VERIFY(dialog->property("opened").toBool() && dialog->property("fullHeight").toBool());
        QQuickItem *toast = main.item("mainWindow.toast"_s);
        QQuickItem *workspace = main.item(road::mainWindowWorkspaceStack);
        QVERIFY(fire(dialog, "showToast"_s, {"Copied to buffer"_s}));
        QTRY_VERIFY(toast->property("shown").toBool());
        // Slid in: it stays where it is from one look to the next.
        QTRY_VERIFY([toast] {
            // One look takes two positions 50 milliseconds apart. While the toast still slides
            // they differ, and the macro calls the whole function again.
            const qreal before = toast->y();
            QTest::qWait(50);
            return toast->y() == before;
        }());

        const QRectF toastArea = toast->mapRectToScene(QRectF(0, 0, toast->width(), toast->height()));
        const QRectF workspaceArea = workspace->mapRectToScene(QRectF(0, 0, workspace->width(), workspace->height()));
        // One pixel is allowed for rounding when an odd width is centred.
        QVERIFY(qAbs(toastArea.center().x() - workspaceArea.center().x()) <= 1);
        QVERIFY(toastArea.top() > workspaceArea.top() && toastArea.top() < workspaceArea.top() + 50);
        // A dialog is a popup and no item, so it cannot be mapped like the two above; its own
        // position and size are read instead.
        const QRectF dialogArea(dialog->property("x").toReal(), dialog->property("y").toReal(),
                                dialog->property("width").toReal(), dialog->property("height").toReal());
        // Four pixels in from the toast's left edge at half its height. The check after it makes
        // sure that the dialog covers this point too, otherwise the colour would say nothing about
        // which one is on top.
        const QPoint inside = QPointF(toastArea.left() + 4, toastArea.center().y()).toPoint();
        QVERIFY2(dialogArea.contains(inside), "the dialog does not lie under the toast: no case");

        // The software renderer's frame, as the screen reads it back.
        const QImage frame = main.window()->screen()->grabWindow(main.window()->winId()).toImage();
        QVERIFY(!frame.isNull());
        // The grabbed image counts device pixels while the point counts logical ones: at a ratio
        // of 2, the point 100, 40 is the pixel 200, 80.
        const QColor seen = frame.pixelColor(inside * frame.devicePixelRatio());
        // The toast's face is see-through: laid over the dialog's.
        const QColor face = toast->property("color").value<QColor>();
        const QColor under = dialog->property("background").value<QQuickItem *>()->property("color").value<QColor>();
        // Mixes one colour channel by the opacity of the toast: 40 over 240 at an opacity of 0.75
        // gives 30 + 60 = 90.
        const auto over
            = [&face, &under](int top, int below) { return qRound(top * face.alphaF() + below * (1 - face.alphaF())); };
        const QColor expected(over(face.red(), under.red()), over(face.green(), under.green()),
                              over(face.blue(), under.blue()));
        // Adds up the differences of the three channels. A total of 6 leaves about 2 for each,
        // enough for rounding but not for a dialog drawn on top.
        const int difference = qAbs(seen.red() - expected.red()) + qAbs(seen.green() - expected.green())
            + qAbs(seen.blue() - expected.blue());
        QVERIFY2(
            difference <= 6,
            qPrintable("the toast over the dialog is "_s + expected.name() + ", the frame shows "_s + seen.name()));
    }

    // Made by the first request, retargeted by the next, destroyed 100 ms after it closes; a
    // request while it closes makes a new one.
    void theViewerWindowIsMadeRetargetedAndDestroyed()
    {
        ChatListFixture chats;
        Window main(chats);
        // The object that looks after the viewer window; its window property holds the current
        // window, or null when there is none.
        QObject *viewer = main.view()->property("viewer").value<QObject *>();
        // Must be set before the first request, which is when the window is made from this file.
        viewer->setProperty("windowFile", QUrl(fixture("StubViewerWindow.qml"_s)));
        QVERIFY(fire(&main.links(), "openMultimediaViewer"_s, {id(21), id(2), "a.png"_s}));
        // A QPointer turns null when its object is destroyed, which is how the end of the test
        // notices that the window is gone.
        QPointer<QObject> window = viewer->property("window").value<QObject *>();
        QVERIFY(window);
        QCOMPARE(shown(window->property("messageId")), "21"_s);
        QCOMPARE(window->property("fileName").toString(), "a.png"_s);
        QTRY_VERIFY(window->property("visible").toBool());
        QCOMPARE(window->property("visibility").toInt(), int(QWindow::FullScreen));

        QVERIFY(fire(main.pushRequestingDialog(), "openMultimediaViewer"_s, {id(22), id(3), "b.mp4"_s}));
        // Same object as before: the second request, though it comes from a dialog, changes the
        // window's properties and makes no new one.
        QCOMPARE(viewer->property("window").value<QObject *>(), window.data());
        QCOMPARE(shown(window->property("messageId")), "22"_s);
        QCOMPARE(shown(window->property("chatId")), "3"_s);
        QCOMPARE(window->property("fileName").toString(), "b.mp4"_s);
        // Its requests reach the view.
        QVERIFY(fire(window, "showToast"_s, {"Saved"_s}));
        QCOMPARE(main.item("mainWindow.toast"_s)->property("text").toString(), "Saved"_s);

        QMetaObject::invokeMethod(window, "close");
        // The viewer lets go of the window as soon as it closes, while the object itself lives on
        // for a moment, as the next check shows.
        QCOMPARE(viewer->property("window").value<QObject *>(), nullptr);
        QVERIFY(window);
        // Raised within that moment, so the request must not be given to the window on its way
        // out.
        QVERIFY(fire(&main.links(), "openMultimediaViewer"_s, {id(23), id(2), QString()}));
        QObject *next = viewer->property("window").value<QObject *>();
        // The old window still exists here, so its address cannot have been used again and the
        // comparison proves that there are two objects.
        QVERIFY(next && next != window.data());
        QTRY_VERIFY(!window);
    }

    void aViewerThatCannotBeMadeIsLogged()
    {
        ChatListFixture chats;
        Window main(chats);
        QObject *viewer = main.view()->property("viewer").value<QObject *>();
        // A window file that cannot be loaded.
        viewer->setProperty("windowFile", QUrl(fixture("NoSuchViewerWindow.qml"_s)));
        // Set before the request because the failure is logged while the window is being made; the
        // test fails if the warning does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^MultimediaViewerWindow creation failed! .*"_s));
        QVERIFY(fire(&main.links(), "openMultimediaViewer"_s, {id(21), id(2), "a.png"_s}));
        // No half-made window may be kept, or a later request would try to reuse it.
        QCOMPARE(viewer->property("window").value<QObject *>(), nullptr);
        // The view goes on.
        QVERIFY(fire(main.pushRequestingDialog(), "showAnotherCallAlert"_s, {}));
        // The failed viewer is not counted, since it does not go through the dialogs; the 1 is the
        // alert.
        QCOMPARE(main.requests(), 1);
    }

    // The view of a container this version cannot read: what it says, and its one button, which
    // deletes through its own container presenter.
    void needRecreateContainerDeletesThroughItsPresenter()
    {
        ChatListFixture chats;
        Window main(chats);
        main.run("globalNavigation.destination = 5"_s); // Navigation::NeedRecreateContainer
        // The view is made after the destination changes, so the test waits for it before looking
        // anything up inside it.
        QTRY_VERIFY(main.item(road::needRecreateContainerView));
        QQuickItem *view = main.item(road::needRecreateContainerView);
        // Searched below this view, so that the texts checked are its own and not those of another
        // part of the window.
        QCOMPARE(QuickScene::findInVisualTree(view, "needRecreateContainer.title"_s)->property("text").toString(),
                 "Caution!"_s);
        QVERIFY(QuickScene::findInVisualTree(view, "needRecreateContainer.text"_s)
                    ->property("text")
                    .toString()
                    .startsWith("The new version of the app does not support the current version"_s));
        QQuickItem *button = main.item(road::needRecreateContainerDelete);
        QCOMPARE(button->property("text").toString(), "Delete the container"_s);
        QCOMPARE(button->parentItem()->width(), 360.0);
        // Showing the view must delete nothing by itself; the click below is what does it.
        QCOMPARE(main.core.deletions, 0);
        QVERIFY(main.click(button));
        QTRY_COMPARE(main.core.deletions, 1);
    }

private:
    // The window the table's rows share, with nothing open.
    Window &tableWindow()
    {
        // Made by the first row that asks and kept for the rest. init() drops it as soon as
        // another test function starts.
        if (!table_)
            table_ = std::make_unique<TableWindow>();
        Window &main = table_->window;
        // Every plain dialog still open goes, newest first: closing one makes the one under it current.
        main.run("DialogStack.clear(); var open = DialogStack.openDialogs.slice(); "
                 "for (var i = open.length - 1; i >= 0; --i) open[i].close(); mainWindow.resetWorkspace()"_s);
        // Closing takes time, so up to five seconds are allowed. A dialog that stays is logged and
        // the row goes on, which makes the log the place to look if it then fails.
        if (!QTest::qWaitFor([&] { return main.shownDialog() == nullptr; }, 5000))
            qWarning("a dialog of the last row stays open");
        // Comes last, so that nothing requested while the old dialogs were closing counts for the
        // new row.
        main.forget();
        return main;
    }
    struct TableWindow
    {
        // A store of its own, because init() and cleanup() replace store_ for each row while this
        // window lives on. Declared first, so it is built before the chat list and the window and
        // destroyed after them.
        PreferencesStore store {"main-window-requests-table"_s, "main-window-requests-table"_s};
        ChatListFixture chats;
        Window window {chats};
    };

    // Lives for one row or test, from init() to cleanup().
    std::unique_ptr<PreferencesStore> store_;
    std::unique_ptr<TableWindow> table_;
};

// The .moc file included after this holds the generated code for the Q_OBJECT classes defined
// here, the fakes included; they would not link without it.
ZORBEL_TEST(TstMainWindowRequests)
#include "tst_main_window_requests.moc"
