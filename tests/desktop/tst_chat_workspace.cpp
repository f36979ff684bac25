#include "base/int64.h"
#include "desktop_test_kit.h"
#include "fake_core_kit.h"
#include "fake_messages_chats_manager.h"
#include "messages/message_repository.h"
#include "presenters/chat_presenter.h"
#include "qmlhost/qml_registration.h"
#include "registered_repositories.h"
#include "registry/client_root.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"
#include "services/chat_service.h"
#include "settings/client_features.h"
#include "test_registry.h"
#include "text_literal.h"
#include "theme/design.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

namespace chat_workspace_test {

constexpr qint64 kChatWorkspaceChat = 3;
constexpr qint64 kSelf = 10;
// The one deleted message among the twelve.
constexpr qint64 kChatWorkspaceDeleted = 11;

// The main window's call presenter as the chat header's phone button reaches it.
class CallsStandIn : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE void startCall(const QVariant &chatId) { asked << chatId.value<Int64>().value(); }
    QList<qint64> asked;
};

const QByteArray kWorkspace = R"(
import QtQuick 2.12
import "ChatWorkspace"

Item {
    width: 700
    height: 600
    property alias workspace: workspace
    ChatWorkspace { id: workspace; anchors.fill: parent }
}
)";

// A group chat of twelve texts over the fake core: the repositories, the chat service and the
// message repository, handed to the presenter as the root hands them. Test thread.
class World
{
public:
    World() : chats(kit.fake<FakeMessagesChatsManager>())
    {
        kit.apiRoot()->setChatsManager(chats);
        ClientRoot::set(
            {[this] { return static_cast<IChatService *>(service.get()); }, {}, [this] { return &features; }, {}});
        QList<qint64> ids;
        for (qint64 id = 1; id <= 12; ++id) {
            auto row
                = FakeMessagesChatsManager::text(id, kChatWorkspaceChat, QStringLiteral("message number %1").arg(id));
            row.info.dateTime = QDateTime(QDate(2026, 1, 1), QTime(9, 0).addSecs(id * 60), Qt::UTC);
            if (id == kChatWorkspaceDeleted)
                row.info.messageMimeType = int(CoreApi::MessageMimeType::RemovedMessage);
            chats->setMessage(row);
            ids << id;
        }
        chats->setChatMessages(kChatWorkspaceChat, ids);
        messages = new MessageRepository(kit.apiRoot());
        Registry::registerObject<IMessageRepository>(messages);
        auto &shared = zorbel::desktop::qml::sharedObjects();
        if (shared.design.isNull()) {
            shared.design = new Design(qApp);
            shared.design->setTheme(QStringLiteral("light"));
        }
    }
    ~World()
    {
        Registry::unregisterObject<IMessageRepository>();
        ClientRoot::clear();
    }

    // Signs in, makes the chat a single chat with contact 50 and opens the workspace on it in the
    // scene -> false when the scene did not load.
    bool openSingleChat(QuickScene &scene)
    {
        if (!repositories.signIn(kSelf))
            return false;
        repositories.addChat(makeChat(kChatWorkspaceChat, Chat::SingleChat, false,
                                      {{kSelf, Chat::User, QString()}, {50, Chat::User, QString()}}));
        if (!scene.loadText(kWorkspace))
            return false;
        scene.root()
            ->property("workspace")
            .value<QObject *>()
            ->setProperty("chatId", QVariant::fromValue(Int64(kChatWorkspaceChat)));
        return true;
    }

    FakeCoreKit kit;
    std::shared_ptr<FakeMessagesChatsManager> chats;
    RegisteredRepositories repositories {kit};
    std::unique_ptr<ChatService> service = std::make_unique<ChatService>(
        [chats = chats]() -> std::shared_ptr<CoreApi::ChatsGeneratedInterface> { return chats; });
    ClientFeatures features;
    MessageRepository *messages = nullptr;
};

// The timeline's row of that message, once it is drawn.
QQuickItem *chatWorkspaceRow(QQuickItem *view, qint64 messageId)
{
    QList<QQuickItem *> items = view->childItems();
    while (!items.isEmpty()) {
        QQuickItem *item = items.takeFirst();
        const QVariant id = item->property("messageId");
        if (id.isValid() && id.value<Int64>().value() == messageId && item->property("item").value<QQuickItem *>())
            return item;
        items += item->childItems();
    }
    return nullptr;
}

// The names of the context menu's items that it shows, and the menu.
QStringList shownMenuItems(const QuickScene &scene, QObject **menu = nullptr)
{
    QObject *workspace = scene.root()->property("workspace").value<QObject *>();
    // Made by the first right click; its items are drawn, and so visible, only once it is open.
    QObject *contextMenu = nullptr;
    const bool opened = QTest::qWaitFor(
        [&] {
            contextMenu = workspace->property("contextMenu").value<QObject *>();
            return contextMenu && contextMenu->property("opened").toBool();
        },
        5000);
    if (menu)
        *menu = contextMenu;
    if (!opened)
        return {QStringLiteral("<not open>")};
    QStringList shown;
    const int count = contextMenu->property("count").toInt();
    for (int index = 0; index < count; ++index) {
        QQuickItem *child = nullptr;
        QMetaObject::invokeMethod(contextMenu, "itemAt", Q_RETURN_ARG(QQuickItem *, child), Q_ARG(int, index));
        const QString name = child ? child->objectName() : QString();
        if (name.startsWith(QLatin1String("messageContextMenu.")) && child->isVisible())
            shown << name.mid(19) + (child->isEnabled() ? QString() : QStringLiteral("(off)"));
    }
    return shown;
}

QObject *menuItem(QObject *menu, const QString &name)
{
    const int count = menu->property("count").toInt();
    for (int index = 0; index < count; ++index) {
        QQuickItem *child = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, child), Q_ARG(int, index));
        if (child && child->objectName() == QStringLiteral("messageContextMenu.") + name)
            return child;
    }
    return nullptr;
}

QString menuItemText(QObject *menu, const QString &name)
{
    QObject *item = menuItem(menu, name);
    return item ? item->property("text").toString() : QString();
}

// A click on the message as the bubble's mouse area passes it on.
void clickMessage(QQuickItem *row, Qt::MouseButton button)
{
    QMetaObject::invokeMethod(row->property("item").value<QObject *>(), "click", Q_ARG(QVariant, int(button)));
}

} // namespace chat_workspace_test

using namespace chat_workspace_test;

// The open chat: its header and timeline from the presenter and the model, and Escape, which
// first drops the reply header and only then closes the chat.
class TstChatWorkspace : public QObject
{
    Q_OBJECT

private slots:
    void opensTheChatAndEscapeClosesInSteps()
    {
        World world;
        QVERIFY(world.repositories.signIn(kSelf));
        Chat *chat = makeChat(kChatWorkspaceChat, Chat::GroupChat, false,
                              {{kSelf, Chat::Admin, QString()}, {50, Chat::User, QString()}});
        chat->setName(QStringLiteral("<b>Team</b>"));
        chat->setJoined(true);
        world.repositories.addChat(chat);
        QuickScene scene;
        QVERIFY2(scene.loadText(kWorkspace), qPrintable(scene.errors()));
        QObject *workspace = scene.root()->property("workspace").value<QObject *>();
        workspace->setProperty("chatId", QVariant::fromValue(Int64(kChatWorkspaceChat)));
        QQuickItem *title = scene.item(QStringLiteral("chatWorkspaceHeader.title"));
        QTRY_COMPARE(title->property("text").toString(), QStringLiteral("<b>Team</b>"));
        QCOMPARE(title->property("textFormat").toInt(), int(Qt::PlainText));
        auto *view = scene.item(QStringLiteral("chatWorkspace.timeline"));
        QTRY_VERIFY(view->property("count").toInt() >= 12);
        QTRY_VERIFY(view->property("atYEnd").toBool());
        QTRY_VERIFY(workspace->property("messageEditor").value<QQuickItem *>()->isVisible());
        QTest::qWait(300);
        QVERIFY(workspace->property("messageEditor").value<QQuickItem *>()->height() >= 56);
        scene.keepGrab(QStringLiteral("chatWorkspace"));

        QSignalSpy closed(workspace, SIGNAL(close()));
        QObject *editor = workspace->property("messageEditor").value<QObject *>();
        QMetaObject::invokeMethod(editor, "setReplyDraft", Q_ARG(QVariant, QStringLiteral("kept")),
                                  Q_ARG(QVariant, QString()), Q_ARG(QVariant, QVariant()),
                                  Q_ARG(QVariant, QStringLiteral("quoted")),
                                  Q_ARG(QVariant, QVariant::fromValue(Int64(5))));
        QQuickItem *header = scene.item(QStringLiteral("messageEditorFooter.header"));
        QVERIFY(header->isVisible());
        scene.keyClick(Qt::Key_Escape);
        QTRY_VERIFY(!header->isVisible());
        QCOMPARE(closed.count(), 0);
        scene.keyClick(Qt::Key_Escape);
        QTRY_COMPARE(closed.count(), 1);
    }

    // The chat opens on its first unread message, which is lit across its row in the theme's
    // highlight colour, and then fades back.
    void theFirstUnreadMessageIsHighlightedThenFades()
    {
        World world;
        world.chats->setUnreadAnchor(kChatWorkspaceChat, 9);
        QuickScene scene;
        QVERIFY2(world.openSingleChat(scene), qPrintable(scene.errors()));
        auto *view = scene.item(road::chatWorkspaceTimeline);
        const auto lit = [view] {
            QList<QQuickItem *> found;
            QList<QQuickItem *> items = view->childItems();
            while (!items.isEmpty()) {
                QQuickItem *item = items.takeFirst();
                if (item->objectName() == QLatin1String("messageDelegate.highlight") && item->opacity() > 0)
                    found << item;
                items += item->childItems();
            }
            return found;
        };
        QTRY_COMPARE(lit().size(), 1);
        QQuickItem *band = lit().first();
        QCOMPARE(band->parentItem()->parentItem()->property("messageId").value<Int64>(), Int64(9));
        // Colour 22 of the light theme, the theme's message highlight.
        QCOMPARE(band->property("color").value<QColor>(), QColor(QStringLiteral("#8fdeff")));
        QCOMPARE(band->width(), view->width());
        QTRY_VERIFY_WITH_TIMEOUT(lit().isEmpty(), 4000);
    }

    // A megabyte pasted into an editor below the hard limit goes in whole; then the limit holds
    // typing back, and Return keeps it in the editor, too long to be one message.
    void aLargePasteBelowTheLimitIsKept()
    {
        World world;
        QuickScene scene;
        QVERIFY2(world.openSingleChat(scene), qPrintable(scene.errors()));
        QQuickItem *area = scene.item(road::messageEditorTextArea);
        // Clicked where the laid out footer puts it.
        QTRY_VERIFY(area && area->isVisible() && area->width() > 100);
        QVERIFY(scene.click(area));
        QTRY_VERIFY(area->hasActiveFocus());
        // Right to left text and a joined pair of characters outside the basic plane, so that the
        // lengths are counted in UTF-16 units. Not colour emoji: their glyphs are PNG bitmaps that
        // the layout decodes again at every occurrence, half a minute for a megabyte of them.
        QString pasted;
        while (pasted.size() < 1024 * 1024)
            pasted += QStringLiteral("line of a long paste, \u05e9\u05dc\u05d5\u05dd \U0001D400\u200D\U0001D401\n");
        QGuiApplication::clipboard()->setText(pasted);
        scene.keyClick(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(area->property("length").toInt(), pasted.size());
        scene.typeText(QStringLiteral("x"));
        QCOMPARE(area->property("length").toInt(), pasted.size());
        scene.keyClick(Qt::Key_Return);
        QCOMPARE(area->property("text").toString(), pasted);
        QGuiApplication::clipboard()->clear();
    }

    // A right click offers what the message allows; "Select" starts the selection, left clicks
    // add to it, the menu then acts on all of it, the footer counts it, and Escape leaves it
    // before anything else.
    void theContextMenuAndTheSelection()
    {
        World world;
        QuickScene scene;
        QVERIFY2(world.openSingleChat(scene), qPrintable(scene.errors()));
        auto *view = scene.item(road::chatWorkspaceTimeline);
        QObject *workspace = scene.root()->property("workspace").value<QObject *>();
        auto *presenter = workspace->property("chatPresenter").value<ChatPresenter *>();
        QTRY_VERIFY(chatWorkspaceRow(view, 12) && chatWorkspaceRow(view, 10) && chatWorkspaceRow(view, 11));
        QObject *menu = nullptr;

        clickMessage(chatWorkspaceRow(view, kChatWorkspaceDeleted), Qt::RightButton);
        QCOMPARE(shownMenuItems(scene, &menu), (QStringList {"select"_s, "delete"_s}));
        QTRY_VERIFY(menu->property("opened").toBool());
        QMetaObject::invokeMethod(menu, "close");
        QTRY_VERIFY(!menu->property("visible").toBool());

        clickMessage(chatWorkspaceRow(view, 12), Qt::RightButton);
        QCOMPARE(shownMenuItems(scene),
                 (QStringList {"reply"_s, "select"_s, "forward"_s, "favorites"_s, "copy"_s, "delete"_s}));
        QCOMPARE(menuItemText(menu, "forward"_s), "Forward"_s);
        QTRY_VERIFY(menu->property("opened").toBool());
        scene.keepGrab(QStringLiteral("chatWorkspace.contextMenu"));
        QMetaObject::invokeMethod(menuItem(menu, "select"_s), "triggered");
        QTRY_VERIFY(!menu->property("visible").toBool());
        QVERIFY(workspace->property("selectionMode").toBool());
        QVERIFY(chatWorkspaceRow(view, 12)->property("item").value<QObject *>()->property("selected").toBool());

        clickMessage(chatWorkspaceRow(view, 10), Qt::LeftButton);
        QCOMPARE(presenter->selectedMessages(),
                 (QVariantList {QVariant::fromValue(Int64(10)), QVariant::fromValue(Int64(12))}));
        QQuickItem *footer = scene.item("chatWorkspace.selectionFooter"_s);
        QTRY_VERIFY(footer->isVisible());
        QVERIFY(!workspace->property("messageEditor").value<QQuickItem *>()->isVisible());
        QCOMPARE(scene.item("messageSelectionFooter.forward"_s)->property("text").toString(), "Forward 2"_s);
        QCOMPARE(scene.item("messageSelectionFooter.delete"_s)->property("text").toString(), "Delete 2"_s);

        clickMessage(chatWorkspaceRow(view, 10), Qt::RightButton);
        QCOMPARE(shownMenuItems(scene), (QStringList {"forward"_s, "favorites"_s, "delete"_s}));
        QCOMPARE(menuItemText(menu, "forward"_s), "Forward selected"_s);
        QCOMPARE(menuItemText(menu, "delete"_s), "Delete selected"_s);
        QMetaObject::invokeMethod(menu, "close");
        QTRY_VERIFY(!menu->property("visible").toBool());
        scene.keepGrab(QStringLiteral("chatWorkspace.selection"));

        // A left click on a selected message takes it out again.
        clickMessage(chatWorkspaceRow(view, 10), Qt::LeftButton);
        QCOMPARE(presenter->selectedMessages(), (QVariantList {QVariant::fromValue(Int64(12))}));
        QSignalSpy closed(workspace, SIGNAL(close()));
        scene.keyClick(Qt::Key_Escape);
        QTRY_VERIFY(!workspace->property("selectionMode").toBool());
        QCOMPARE(closed.count(), 0);
        QTRY_VERIFY(workspace->property("messageEditor").value<QQuickItem *>()->isVisible());
    }

    // A phone number or an address is copied as such, without its scheme.
    void aLinkIsCopiedWithoutItsScheme_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("copied");
        QTest::newRow("phone") << "tel:+15551234"_s
                               << "Copy Phone Number"_s
                               << "+15551234"_s;
        QTest::newRow("mail") << "mailto:ann@example.org"_s
                              << "Copy Email Address"_s
                              << "ann@example.org"_s;
        QTest::newRow("web") << "https://example.org/tel:1"_s
                             << "Copy Link"_s
                             << "https://example.org/tel:1"_s;
    }

    void aLinkIsCopiedWithoutItsScheme()
    {
        QFETCH(QString, link);
        QFETCH(QString, text);
        QFETCH(QString, copied);
        World world;
        QuickScene scene;
        QVERIFY2(world.openSingleChat(scene), qPrintable(scene.errors()));
        auto *view = scene.item(road::chatWorkspaceTimeline);
        QTRY_VERIFY(chatWorkspaceRow(view, 12));
        QQuickItem *row = chatWorkspaceRow(view, 12);
        // As the text leaves it while the pointer is over the link.
        row->property("item").value<QObject *>()->setProperty("linkToCopy", link);
        clickMessage(row, Qt::RightButton);
        QObject *menu = nullptr;
        QCOMPARE(shownMenuItems(scene, &menu),
                 (QStringList {"reply"_s, "select"_s, "forward"_s, "favorites"_s, "copyLink"_s, "delete"_s}));
        QCOMPARE(menuItemText(menu, "copyLink"_s), text);
        QMetaObject::invokeMethod(menuItem(menu, "copyLink"_s), "triggered");
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
        QGuiApplication::clipboard()->clear();
    }

    // The copy key that reaches the workspace (a message clicked, no field taking it) copies what
    // is selected in the rows; with nothing selected it copies nothing.
    void theCopyKeyCopiesTheSelectedText()
    {
        World world;
        QuickScene scene;
        QVERIFY2(world.openSingleChat(scene), qPrintable(scene.errors()));
        auto *view = scene.item(road::chatWorkspaceTimeline);
        QTRY_VERIFY(chatWorkspaceRow(view, 12) && chatWorkspaceRow(view, 11));
        QGuiApplication::clipboard()->setText("before"_s);
        clickMessage(chatWorkspaceRow(view, 11), Qt::LeftButton);
        scene.keyClick(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), "before"_s);
        QQuickItem *text = QuickScene::findInVisualTree(chatWorkspaceRow(view, 12), road::messageEntryText);
        QVERIFY(text);
        QMetaObject::invokeMethod(text, "select", Q_ARG(int, 8), Q_ARG(int, 14));
        QCOMPARE(text->property("selectedText").toString(), "number"_s);
        clickMessage(chatWorkspaceRow(view, 11), Qt::LeftButton);
        scene.keyClick(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), "number"_s);
        QGuiApplication::clipboard()->clear();
    }

    // Notices are rows of their own: a group notice and a new-device notice as centred lines (the
    // device's details fetched once the row shows it), a call as its bubble with the result.
    void noticesAreDrawnAsTheirOwnRows()
    {
        World world;
        using Kind = CoreApi::ServiceMessageType;
        const auto notice = [&world](qint64 id, Kind kind, const QString &text) {
            auto row = FakeMessagesChatsManager::text(id, kChatWorkspaceChat, text);
            row.info.messageMimeType = int(CoreApi::MessageMimeType::ServiceMessage);
            row.info.serviceMessageType = int(kind);
            row.info.dateTime = QDateTime(QDate(2026, 1, 1), QTime(10, 0).addSecs(id * 60), Qt::UTC);
            world.chats->setMessage(row);
        };
        notice(13, Kind::GroupChatCreated, QStringLiteral("Plans & more"));
        notice(14, Kind::NewDeviceAuthorized, QString());
        notice(15, Kind::MissedCall, QStringLiteral("call-15"));
        CoreApi::MessageNewDeviceInfoResult device;
        device.result = CoreApi::APIResult::Ok;
        device.value.deviceName = QStringLiteral("Laptop <b>x</b>");
        device.value.ipAddress = QStringLiteral("10.0.0.2");
        world.chats->setNewDeviceInfo(14, device);
        CoreApi::CallRecordEntity call;
        call.isIncoming = true;
        call.callResult = CoreApi::CallResult::IncomingMissed;
        world.kit.callsManager()->setCallRecord(QStringLiteral("call-15"), call);
        QList<qint64> ids;
        for (qint64 id = 1; id <= 15; ++id)
            ids << id;
        world.chats->setChatMessages(kChatWorkspaceChat, ids);
        world.repositories.addContact(50, QStringLiteral("Nora"));
        QuickScene scene;
        QVERIFY2(world.openSingleChat(scene), qPrintable(scene.errors()));
        auto *view = scene.item(road::chatWorkspaceTimeline);
        const auto texts = [view](const QString &objectName) {
            QStringList found;
            QList<QQuickItem *> items = view->childItems();
            while (!items.isEmpty()) {
                QQuickItem *item = items.takeFirst();
                if (item->objectName() == objectName && item->isVisible())
                    found << item->property("text").toString();
                items += item->childItems();
            }
            return found.join(QLatin1Char('|'));
        };
        QTRY_VERIFY2(
            texts(road::messageEntryServiceText).contains(QStringLiteral("Device: Laptop &lt;b&gt;x&lt;/b&gt;.")),
            qPrintable(texts(road::messageEntryServiceText)));
        QVERIFY(texts(road::messageEntryServiceText)
                    .contains(QStringLiteral(">Nora</a> created the group \"Plans &amp; more\"")));
        QCOMPARE(texts(road::messageEntryCallText), QStringLiteral("Incoming call"));
        QCOMPARE(texts(road::messageEntryCallDetail), QStringLiteral("Missed"));
        QCOMPARE(world.chats->callCount(QStringLiteral("getMessageNewDeviceInfo")), 1);
        QTRY_VERIFY(view->property("atYEnd").toBool());
        QTest::qWait(300);
        scene.keepGrab(QStringLiteral("chatWorkspaceNotices"));
    }

    // A click on the header asks for the details of the chat's kind; a channel's header menu
    // offers "Join" until the user has joined, then its notifications, and so does the footer in
    // place of the editor; binding the chat asks for fresh information about it.
    // The phone button shows for a chat that can be called and asks the call presenter to call it;
    // a private chat has none.
    void thePhoneButtonCallsThisChat_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("shown");
        QTest::newRow("group") << int(Chat::GroupChat) << true;
        QTest::newRow("private") << int(Chat::Private) << false;
    }
    void thePhoneButtonCallsThisChat()
    {
        QFETCH(int, type);
        QFETCH(bool, shown);
        World world;
        QVERIFY(world.repositories.signIn(kSelf));
        Chat *chat = makeChat(kChatWorkspaceChat, Chat::Type(type), true,
                              {{kSelf, Chat::User, QString()}, {50, Chat::Admin, QString()}});
        chat->setName(QStringLiteral("Team"));
        world.repositories.addChat(chat);
        QuickScene scene;
        QVERIFY2(scene.loadText(kWorkspace), qPrintable(scene.errors()));
        QObject *workspace = scene.root()->property("workspace").value<QObject *>();
        CallsStandIn calls;
        workspace->setProperty("callsPresenter", QVariant::fromValue<QObject *>(&calls));
        workspace->setProperty("chatId", QVariant::fromValue(Int64(kChatWorkspaceChat)));
        QQuickItem *title = scene.item(QStringLiteral("chatWorkspaceHeader.title"));
        // A private chat is shown under its own title; either way the chat has loaded.
        QTRY_VERIFY(!title->property("text").toString().isEmpty());
        QQuickItem *button = scene.item(road::chatWorkspaceHeaderCallButton);
        QVERIFY(button);
        QTRY_COMPARE(button->isVisible(), shown);
        if (!shown)
            return;
        QVERIFY(scene.click(button));
        QTRY_COMPARE(calls.asked, QList<qint64> {kChatWorkspaceChat});
    }

    void theHeaderOpensDetailsAndAChannelOffersToJoin_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("request");
        QTest::newRow("group") << int(Chat::GroupChat) << "openGroupChatDetails(QVariant)";
        QTest::newRow("channel") << int(Chat::Channel) << "openChannelDetails(QVariant)";
        QTest::newRow("single") << int(Chat::SingleChat) << "openSingleChatDetails(QVariant)";
    }
    void theHeaderOpensDetailsAndAChannelOffersToJoin()
    {
        QFETCH(int, type);
        QFETCH(QString, request);
        World world;
        QVERIFY(world.repositories.signIn(kSelf));
        // A channel is a broadcast (unencrypted): only its administrators write.
        Chat *chat = makeChat(kChatWorkspaceChat, Chat::Type(type), type != Chat::Channel,
                              {{kSelf, Chat::User, QString()}, {50, Chat::Admin, QString()}});
        chat->setName(QStringLiteral("News"));
        chat->setJoined(type != Chat::Channel);
        world.repositories.addChat(chat);
        QuickScene scene;
        QVERIFY2(scene.loadText(kWorkspace), qPrintable(scene.errors()));
        QObject *workspace = scene.root()->property("workspace").value<QObject *>();
        const QByteArray signal = QByteArray("2") + request.toLatin1();
        QSignalSpy asked(workspace, signal.constData());
        workspace->setProperty("chatId", QVariant::fromValue(Int64(kChatWorkspaceChat)));
        QTRY_COMPARE_WITH_TIMEOUT(world.chats->callCount(QStringLiteral("requestChatInfoUpdate")), 1, 5000);
        QQuickItem *title = scene.item(QStringLiteral("chatWorkspaceHeader.title"));
        QTRY_COMPARE(title->property("text").toString(), QStringLiteral("News"));
        QVERIFY(scene.click(title));
        QTRY_COMPARE(asked.count(), 1);
        QCOMPARE(asked.first().first().value<Int64>().value(), kChatWorkspaceChat);
        QQuickItem *details = scene.item(QStringLiteral("chatWorkspaceHeader.details"));
        QQuickItem *footerJoin = scene.item(QStringLiteral("messageEditorFooter.join"));
        // Every chat's menu offers to clear its history.
        QVERIFY(details->isVisible());
        QCOMPARE(footerJoin->isVisible(), type == Chat::Channel);
        // The texts of the entries the open menu shows; it is opened by the header's button, which
        // makes it the first time.
        QObject *menu = nullptr;
        const auto shown = [&] {
            if (!menu || !menu->property("opened").toBool()) {
                scene.click(details);
                if (!QTest::qWaitFor(
                        [&] {
                            menu = workspace->findChild<QObject *>(QStringLiteral("chatDetailsMenu.menu"));
                            return menu && menu->property("opened").toBool();
                        },
                        5000))
                    return QStringList {QStringLiteral("<not open>")};
            }
            QStringList names;
            for (int index = 0; index < menu->property("count").toInt(); ++index) {
                QQuickItem *item = nullptr;
                QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, index));
                if (item && item->isVisible())
                    names << item->property("text").toString();
            }
            QMetaObject::invokeMethod(menu, "close");
            if (!QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }, 5000))
                names << QStringLiteral("<not closed>");
            return names;
        };
        const QString clear = QStringLiteral("Clear History");
        if (type != Chat::Channel) {
            QCOMPARE(shown(), QStringList {clear});
            return;
        }
        QCOMPARE(shown(), (QStringList {QStringLiteral("Join"), clear}));
        QVERIFY(scene.click(footerJoin));
        QTRY_COMPARE_WITH_TIMEOUT(world.chats->callCount(QStringLiteral("requestJoinChatByChatId")), 1, 5000);
        // The join comes back as the repository's notice.
        emit world.repositories.chats()->chatJoined(kChatWorkspaceChat, true);
        QTRY_COMPARE(shown(), (QStringList {QStringLiteral("Disable notifications"), clear}));
        QTRY_VERIFY(!footerJoin->isVisible());
    }
};

ZORBEL_TEST(TstChatWorkspace)
#include "tst_chat_workspace.moc"
