/*
 * Shows the real chat workspace QML over a fake core and clicks through what a user does with
 * contacts. World builds the backend: fake chats and contacts, the services, the message
 * repository and the global root through which they are found. Its open() then signs in, files the
 * chats and loads the scene. The tests set the workspace's chatId, find items by objectName and
 * poll until the view has followed. A change of a contact becomes visible in two steps, first the
 * toast for the service's answer, then the new state after announce() has sent the core's
 * callback.
 */
#include "base/int64.h"
#include "desktop_test_kit.h"
#include "fake_core_kit.h"
#include "fake_messages_chats_manager.h"
#include "messages/message_repository.h"
#include "qmlhost/async_image_provider.h"
#include "qmlhost/qml_registration.h"
#include "registered_repositories.h"
#include "registry/client_root.h"
#include "registry/registry.h"
#include "repositories/contact_repository.h"
#include "services/chat_service.h"
#include "services/contact_service.h"
#include "settings/client_features.h"
#include "test_registry.h"
#include "text_literal.h"
#include "theme/design.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

namespace contact_workspace_test {

// Chat ids and contact ids are all different, so a mixed-up id leads to a wrong result instead of
// passing by chance.
constexpr qint64 kGroup = 3;
constexpr qint64 kStrangerChat = 4;
constexpr qint64 kSelf = 10;
constexpr qint64 kAlice = 20;
constexpr qint64 kStranger = 50;

// The C++ side depends on two names in this text: the workspace alias, read through objectOf(),
// and openBlockedList(), called by name, which returns the dialog it has created.
const QByteArray kScene = R"(
import QtQuick 2.12
import "ChatWorkspace"
import "Settings"

Item {
    id: sceneRoot
    width: 900
    height: 640
    property alias workspace: workspace
    // As the settings open it: a new dialog, with a new list, each time.
    function openBlockedList() {
        var dialog = blockedListComponent.createObject(sceneRoot)
        dialog.open()
        return dialog
    }
    ChatWorkspace { id: workspace; anchors.fill: parent }
    Component { id: blockedListComponent; BlockedContactListDialog { } }
}
)";

// Gives real PNG data, since the image provider has to decode what the fake core returns;
// placeholder bytes would never show as an image.
QByteArray pngOf(const QColor &colour)
{
    QImage image(120, 120, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The avatar flag is stored inverted in smallAvatarEmpty, which says that there is none. That
// field and the image bytes have to agree, so both are set from the same flag, and the big avatar
// reuses the small one.
FakeContactsManager::ContactRow person(const QString &name, bool inList, bool blocked, bool avatar = false)
{
    FakeContactsManager::ContactRow row;
    row.displayName = {CoreApi::APIResult::Ok, name};
    row.company = {CoreApi::APIResult::Ok, QString()};
    row.inList = {CoreApi::APIResult::Ok, inList};
    row.blocked = {CoreApi::APIResult::Ok, blocked};
    row.smallAvatarEmpty = {CoreApi::APIResult::Ok, !avatar};
    row.credentials = {CoreApi::APIResult::Ok, {}};
    if (avatar) {
        row.smallAvatar = {CoreApi::APIResult::Ok, pngOf(Qt::darkGreen)};
        row.bigAvatar = row.smallAvatar;
    }
    return row;
}

// A group where alice writes and a single chat with a stranger, over the fake core: the
// repositories, the chat and contact services and the message repository, handed over as the root
// hands them. Test thread.
class World
{
public:
    World() : chats(kit.fake<FakeMessagesChatsManager>())
    {
        // The fakes are filled before open() loads the scene, so the view finds the chats'
        // messages as soon as it asks.
        kit.apiRoot()->setChatsManager(chats);
        auto contactsApi = kit.contactsManager();
        contacts = std::make_unique<ContactService>(
            [contactsApi] { return std::static_pointer_cast<CoreApi::ContactsGeneratedInterface>(contactsApi); },
            &features);
        // The entries are matched by position, and the empty ones are left unset. The lambdas
        // capture this and look up the member when called, so the root must be cleared before the
        // members are destroyed.
        ClientRoot::set({[this] { return static_cast<IChatService *>(service.get()); },
                         {},
                         [this] { return &features; },
                         {},
                         {},
                         {},
                         [this] { return contacts.get(); }});
        kit.contactsManager()->setContact(kAlice, person("Alice"_s, true, false, true));
        // The name contains markup on purpose: it has to appear letter by letter in bubbles,
        // titles and lists and must not be rendered.
        kit.contactsManager()->setContact(kStranger, person("Stranger <i>S</i>"_s, false, false));
        auto groupText = FakeMessagesChatsManager::text(1, kGroup, "hello from alice"_s);
        groupText.info.contactId = kAlice;
        chats->setMessage(groupText);
        // Alice shares the stranger's card into the group.
        auto card = FakeMessagesChatsManager::text(3, kGroup, QString());
        card.info.contactId = kAlice;
        // The type is what makes this message a contact card. The shared contact is a separate
        // field, so the sender (20) and the person on the card (50) differ.
        card.info.messageMimeType = int(CoreApi::MessageMimeType::ContactMessage);
        card.sharedContactId = {CoreApi::APIResult::Ok, kStranger};
        chats->setMessage(card);
        chats->setChatMessages(kGroup, {1, 3});
        chats->setMessage(FakeMessagesChatsManager::text(2, kStrangerChat, "hi, we met yesterday"_s));
        chats->setChatMessages(kStrangerChat, {2});
        messages = new MessageRepository(kit.apiRoot());
        Registry::registerObject<IMessageRepository>(messages);
        auto &shared = zorbel::desktop::qml::sharedObjects();
        // The design is shared by the whole process and belongs to the application object, so it
        // outlives this World. A later World finds it set and leaves it as it is.
        if (shared.design.isNull()) {
            shared.design = new Design(qApp);
            shared.design->setTheme(QStringLiteral("light"));
        }
    }
    ~World()
    {
        // Global entries go first, while the objects behind them still exist; the root's lambdas
        // would otherwise point into a destroyed World. Settling then lets work under way finish
        // before the members are taken down.
        Registry::unregisterObject<IMessageRepository>();
        ClientRoot::clear();
        kit.settle();
    }

    // Signs in, files both chats and loads the scene -> false when something did not come.
    bool open(QuickScene &scene)
    {
        // Signing in comes first, because the chats added below name kSelf as a member and the
        // services need to know the own id.
        if (!repositories.signIn(kSelf))
            return false;
        contacts->setSelfContactId(kSelf);
        Chat *group = makeChat(kGroup, Chat::GroupChat, false,
                               {{kSelf, Chat::Admin, QString()}, {kAlice, Chat::User, QString()}});
        group->setName("Team"_s);
        group->setJoined(true);
        repositories.addChat(group);
        repositories.addChat(makeChat(kStrangerChat, Chat::SingleChat, false,
                                      {{kSelf, Chat::User, QString()}, {kStranger, Chat::User, QString()}}));
        // The provider must be in place before the scene loads, as the avatars request their
        // images through it. The engine takes ownership of it.
        scene.engine().addImageProvider(AsyncImageProvider::name(), new AsyncImageProvider);
        return scene.loadText(kScene);
    }

    // The core tells of a change of the contact, as it does after an add or block.
    void announce(qint64 contactId)
    {
        // Tests call this themselves after a block, an unblock or an add, so they can check the
        // toast apart from the view's reaction to the change.
        kit.contactsManager()->emitCallback("callbackContactChanged",
                                            {contactId, QVariant::fromValue(CoreApi::ContactChangedField(0))});
    }

    // Members are built in this order and destroyed in reverse. The kit comes first because the
    // chats and the repositories are made from it, and the features stand before the contact
    // service that points to them.
    FakeCoreKit kit;
    std::shared_ptr<FakeMessagesChatsManager> chats;
    RegisteredRepositories repositories {kit};
    std::unique_ptr<ChatService> service = std::make_unique<ChatService>(
        [chats = chats]() -> std::shared_ptr<CoreApi::ChatsGeneratedInterface> { return chats; });
    ClientFeatures features;
    std::unique_ptr<ContactService> contacts;
    MessageRepository *messages = nullptr;
};

QObject *objectOf(QuickScene &scene, const char *name)
{
    // Gives null when the property is missing or holds no object.
    return scene.root()->property(name).value<QObject *>();
}

// The accept button of a confirmation dialog found by objectName under the scene's root.
QQuickItem *proceedOf(QuickScene &scene, const QString &dialogName)
{
    auto *dialog = scene.root()->findChild<QObject *>(dialogName);
    // A hidden dialog counts as not found, so callers can poll this until the dialog has opened
    // and do not click a button that is still hidden.
    if (!dialog || !dialog->property("visible").toBool())
        return nullptr;
    // The dialog is not a visual item itself, so the search for the button starts from its content
    // item.
    auto *content = dialog->property("contentItem").value<QQuickItem *>();
    return content ? QuickScene::findInVisualTree(content, "confirmationDialog.proceed"_s) : nullptr;
}

} // namespace contact_workspace_test

// Contacts in the open chat through the real QML: a group sender's name and avatar, and a stranger
// added, blocked and unblocked from the header, the footer and the blocked-contacts dialog.
class TstContactWorkspace : public QObject
{
    Q_OBJECT

private slots:
    void aGroupSenderShowsWithNameAndAvatar()
    {
        contact_workspace_test::World world;
        QuickScene scene;
        QVERIFY2(world.open(scene), qPrintable(scene.errors()));
        scene.root()
            ->property("workspace")
            .value<QObject *>()
            ->setProperty("chatId", QVariant::fromValue(Int64(contact_workspace_test::kGroup)));
        auto *view = scene.item(road::chatWorkspaceTimeline);
        QTRY_VERIFY(view->property("count").toInt() >= 1);
        QQuickItem *avatar = nullptr;
        // The assignment sits inside the polled condition: delegates are created some time after
        // the count changes, and each attempt searches again until one is found.
        QTRY_VERIFY((avatar = QuickScene::findInVisualTree(view, "messageDelegate.senderAvatar"_s)));
        QTRY_VERIFY(avatar->isVisible());
        QTRY_COMPARE(avatar->property("text").toString(), "Alice"_s);
        // The image is loaded asynchronously, so the avatar may first appear without its picture.
        QTRY_VERIFY(avatar->property("imageShown").toBool());
        QQuickItem *bubble = avatar->parentItem();
        QCOMPARE(bubble->property("sender").toString(), "Alice"_s);
        // A signal declared in QML has no C++ member pointer, hence the text form with its
        // QVariant argument.
        QSignalSpy details(bubble, SIGNAL(openContactDetails(QVariant)));
        QVERIFY(scene.click(avatar));
        QCOMPARE(details.count(), 1);
        QCOMPARE(details.at(0).at(0).value<Int64>().value(), contact_workspace_test::kAlice);

        // The shared contact's bubble: the contact's name as it stands, and "Open" for its details.
        QQuickItem *name = nullptr;
        QTRY_VERIFY((name = QuickScene::findInVisualTree(view, "messageEntryContact.name"_s)));
        QTRY_COMPARE(name->property("text").toString(), "Stranger <i>S</i>"_s);
        // The text property alone would read the same if the markup were rendered; the format
        // proves that the tags are shown as characters.
        QCOMPARE(name->property("textFormat").toInt(), int(Qt::PlainText));
        QQuickItem *open = QuickScene::findInVisualTree(view, "messageEntryContact.open"_s);
        QObject *workspace = contact_workspace_test::objectOf(scene, "workspace");
        // This time the signal is watched on the workspace, so the check covers the way from the
        // bubble up to the object that the window listens to.
        QSignalSpy opened(workspace, SIGNAL(openContactDetails(QVariant)));
        QVERIFY(scene.click(open));
        QTRY_COMPARE(opened.count(), 1);
        QCOMPARE(opened.at(0).at(0).value<Int64>().value(), contact_workspace_test::kStranger);
    }

    void aStrangerIsAddedBlockedAndUnblocked()
    {
        contact_workspace_test::World world;
        QuickScene scene;
        QVERIFY2(world.open(scene), qPrintable(scene.errors()));
        QObject *workspace = contact_workspace_test::objectOf(scene, "workspace");
        // Collects the workspace's messages over the whole test: "Contact blocked" is the first
        // and "Contact added" the second. Unblocking happens in the dialog, which has its own
        // signal and does not add to this count.
        QSignalSpy toasts(workspace, SIGNAL(showToast(QString)));
        workspace->setProperty("chatId", QVariant::fromValue(Int64(contact_workspace_test::kStrangerChat)));
        QQuickItem *add = scene.item("chatWorkspaceHeader.add"_s);
        QQuickItem *block = scene.item("chatWorkspaceHeader.block"_s);
        QTRY_VERIFY(add->isVisible());
        QVERIFY(block->isVisible());

        QVERIFY(scene.click(block));
        QQuickItem *proceed = nullptr;
        // The click has not blocked anyone yet; it opens a confirmation, and the block is sent
        // when its button is pressed.
        QTRY_VERIFY((proceed = contact_workspace_test::proceedOf(scene, "chatWorkspace.blockConfirmation"_s)));
        auto *confirmation = scene.root()->findChild<QObject *>("chatWorkspace.blockConfirmation"_s);
        QCOMPARE(confirmation->property("title").toString(), "Block Stranger <i>S</i>?"_s);
        QCOMPARE(confirmation->property("text").toString(),
                 "You won't receive messages and calls from Stranger <i>S</i>"_s);
        QVERIFY(scene.click(proceed));
        QTRY_COMPARE(toasts.count(), 1);
        QCOMPARE(toasts.at(0).at(0).toString(), "Contact blocked"_s);
        // The toast has shown that the request succeeded. The footer and the header follow the
        // contact's state, which is read again after this callback.
        world.announce(contact_workspace_test::kStranger);
        QTRY_VERIFY(scene.item("messageEditorFooter.unblockRow"_s)->isVisible());
        QVERIFY(!block->isVisible());

        // The blocked-contacts dialog lists her and unblocks her.
        QVariant opened;
        QVERIFY(QMetaObject::invokeMethod(scene.root(), "openBlockedList", Q_RETURN_ARG(QVariant, opened)));
        QObject *dialog = opened.value<QObject *>();
        QVERIFY(dialog);
        QSignalSpy dialogToasts(dialog, SIGNAL(showToast(QString)));
        QQuickItem *row = nullptr;
        // The row's object name ends in the contact id, here "blockedContacts.row.50", so the
        // right contact is found whatever its place in the list.
        QTRY_VERIFY((row = scene.item("blockedContacts.row.%1"_s.arg(contact_workspace_test::kStranger))));
        QCOMPARE(QuickScene::findInVisualTree(row, "blockedContacts.name"_s)->property("text").toString(),
                 "Stranger <i>S</i>"_s);
        QQuickItem *unblock = QuickScene::findInVisualTree(row, "blockedContacts.unblock"_s);
        // Waits until the button has been laid out, since a click aimed at an item without width
        // would miss it.
        QTRY_VERIFY(unblock->isEnabled() && unblock->width() > 0);
        QVERIFY(scene.click(unblock));
        QTRY_VERIFY((proceed = contact_workspace_test::proceedOf(scene, "blockedContacts.confirmation"_s)));
        QVERIFY(scene.click(proceed));
        QTRY_COMPARE(dialogToasts.count(), 1);
        QCOMPARE(dialogToasts.at(0).at(0).toString(), "Contact unblocked"_s);
        // The placeholder may not exist while a row is shown, so the item is checked for null
        // before its visibility is read.
        QTRY_VERIFY(scene.item("blockedContacts.placeholder"_s)
                    && scene.item("blockedContacts.placeholder"_s)->isVisible());
        world.announce(contact_workspace_test::kStranger);
        QTRY_VERIFY(!scene.item("messageEditorFooter.unblockRow"_s)->isVisible());
        QTRY_VERIFY(add->isVisible());

        // Unblocked, she is a stranger again: added from the header once the dialog is closed.
        QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
        // The header can be clicked once the dialog is gone; until then the click could land on
        // the dialog instead.
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY(scene.click(add));
        QTRY_COMPARE(toasts.count(), 2);
        QCOMPARE(toasts.at(1).at(0).toString(), "Contact added"_s);
        world.announce(contact_workspace_test::kStranger);
        QTRY_VERIFY(!add->isVisible());
        // As a contact in the list she gets neither button in the header, although she is not
        // blocked.
        QVERIFY(!block->isVisible());
    }
};

ZORBEL_TEST(TstContactWorkspace)
#include "tst_contact_workspace.moc"
