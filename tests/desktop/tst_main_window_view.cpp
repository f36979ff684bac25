#include "base/int64.h"
#include "chat_list_fixture.h"
#include "desktop_test_kit.h"
#include "main_window_scene.h"
#include "preferences_store.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <memory>

namespace main_window_test {

constexpr int kMessageView = 2; // Workspace.Role.MessageView

// The main window over the fixture's chat list, and what these tests read of it.
class MainWindow : public MainWindowScene
{
public:
    // The fixture's repository is registered before the window's list models are made.
    explicit MainWindow(ChatListFixture &) { }

    // True once the list's three rows have slid into place.
    bool listed() const
    {
        QQuickItem *top = item(road::chatListRow(3));
        QQuickItem *bottom = item(road::chatListRow(1));
        return top && bottom && qFuzzyCompare(bottom->y() + 1, top->y() + 2 * top->height() + 1);
    }
    int centralPanelWidth() const { return int(item(road::mainWindowCentralPanel)->width()); }
    // Drags the strip over the split's handle by dx pixels.
    void drag(int dx) const { MainWindowScene::drag(item(road::mainWindowDragStrip), QPoint(dx, 0)); }
};

// The chat list of the fake core: 3 "Team" (newest), 2 "Nora", 1 "Oscar".
void addChats(ChatListFixture &fixture)
{
    fixture.addChat(1, "Oscar"_s, 100, 300, CoreApi::ChatType::Single);
    fixture.addChat(2, "Nora"_s, 100, 600, CoreApi::ChatType::Single, 1);
    fixture.addChat(3, "Team"_s, 100, 900, CoreApi::ChatType::Group, 12);
}

// Whether an item of the window shows exactly that text (a dialog's title, say).
bool showsText(QQuickItem *item, const QString &text)
{
    if (item->isVisible() && item->property("text").toString() == text)
        return true;
    const QList<QQuickItem *> children = item->childItems();
    return std::any_of(children.begin(), children.end(), [&text](QQuickItem *child) { return showsText(child, text); });
}

} // namespace main_window_test

using namespace main_window_test;

// The main window's frame in the application window: the chats beside the workspace, a click that
// opens a chat's page, the keys that step from chat to chat and find, and the central panel's width
// with its clamps, kept across a reload.
class TstMainWindowView : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        store_ = std::make_unique<PreferencesStore>("main-window-test"_s, "main-window-test"_s);
        QVERIFY(store_->isValid());
    }
    void cleanup() { store_.reset(); }

    void aClickOpensTheChatsPageAndHighlightsItsRow()
    {
        ChatListFixture fixture;
        addChats(fixture);
        MainWindow main(fixture);
        QVERIFY(main.exposed());
        QTRY_VERIFY(main.listed());
        QVERIFY(main.item(road::mainWindowLogoPage));
        QCOMPARE(main.currentChatId(), 0);
        // The page takes its title from the chat's record as the click finds it: loaded first.
        QTRY_COMPARE(road::chatRowTitleText(main.item(road::chatListRow(2))), QVariant("Nora"_s));
        QVERIFY(main.click(main.item(road::chatListRow(2))));
        QTRY_COMPARE(main.currentChatId(), 2);
        QCOMPARE(main.view()->property("currentViewRole").toInt(), kMessageView);
        QQuickItem *page = main.item(road::mainWindowWorkspaceStack)->property("currentItem").value<QQuickItem *>();
        QVERIFY(page);
        QCOMPARE(page->objectName(), road::mainWindowChatPage);
        QCOMPARE(page->property("headerTitle").toString(), "Nora"_s);
        QTRY_VERIFY(main.item(road::chatListRow(2))->property("highlighted").toBool());
        QVERIFY(!main.item(road::chatListRow(3))->property("highlighted").toBool());
        // The page's close goes back to the logo.
        QMetaObject::invokeMethod(page, "close");
        QTRY_COMPARE(main.currentChatId(), 0);
        QTRY_VERIFY(main.item(road::mainWindowLogoPage));
        QVERIFY(!main.item(road::chatListRow(2))->property("highlighted").toBool());
    }

    void aChatPagesRequestsReachTheView()
    {
        ChatListFixture fixture;
        addChats(fixture);
        MainWindow main(fixture);
        QTRY_VERIFY(main.listed());
        QVERIFY(main.click(main.item(road::chatListRow(2))));
        QTRY_COMPARE(main.currentChatId(), 2);
        QQuickItem *page = main.item(road::mainWindowChatPage);
        QMetaObject::invokeMethod(page, "showToast", Q_ARG(QString, "Copied to buffer"_s));
        QQuickItem *toast = main.item("mainWindow.toast"_s);
        QTRY_VERIFY(toast->property("shown").toBool());
        QCOMPARE(toast->property("text").toString(), "Copied to buffer"_s);
        QMetaObject::invokeMethod(page, "showError", Q_ARG(QString, "Warning"_s), Q_ARG(QString, "Not sent"_s),
                                  Q_ARG(QVariant, QVariant()));
        QTRY_VERIFY(main.window()->property("dimmed").toBool());
        // A page with nothing under it stays; another chat replaces it.
        QMetaObject::invokeMethod(page, "goBack");
        QCOMPARE(main.currentChatId(), 2);
        QMetaObject::invokeMethod(page, "openChat", Q_ARG(QVariant, QVariant::fromValue(Int64(3))));
        QTRY_COMPARE(main.currentChatId(), 3);
        QCOMPARE(main.item(road::mainWindowWorkspaceStack)->property("depth").toInt(), 1);
    }

    // A chat or message link that cannot be opened: a simple dialog says so.
    void aLinkThatCannotOpenSaysMessageNotFound()
    {
        ChatListFixture fixture;
        MainWindow main(fixture);
        QVERIFY(main.exposed());
        QVERIFY(!showsText(main.window()->contentItem(), "Message not found"_s));
        emit main.links().openLinkFailed(QUrl("app://message/2/99"_s));
        QTRY_VERIFY(showsText(main.window()->contentItem(), "Message not found"_s));
        QTRY_VERIFY(main.window()->property("dimmed").toBool());
        QCOMPARE(main.currentChatId(), 0);
    }

    // The pending link's chat opens and the link is acknowledged; one with a query opens its chat
    // but stays pending until acknowledged with the equal link. The service's openChat opens too.
    void aPendingChatLinkOpensItsChat()
    {
        ChatListFixture fixture;
        addChats(fixture);
        MainWindow main(fixture);
        QTRY_VERIFY(main.listed());
        main.links().setPendingAppUrl(QUrl("app://chat/2"_s));
        QTRY_COMPARE(main.currentChatId(), 2);
        QCOMPARE(main.links().pendingAppUrl(), QUrl());
        main.links().setPendingAppUrl(QUrl("app://chat/3?srphm_msg_id=9"_s));
        QTRY_COMPARE(main.currentChatId(), 3);
        QCOMPARE(main.links().pendingAppUrl(), QUrl("app://chat/3?srphm_msg_id=9"_s));
        emit main.links().openChat(1);
        QTRY_COMPARE(main.currentChatId(), 1);
        emit main.links().resetMainView();
        QTRY_COMPARE(main.currentChatId(), 0);
    }

    // Files opened from outside are taken once per turn, however many came, and then let go.
    void pendingFilesAreTakenOncePerTurn()
    {
        ChatListFixture fixture;
        MainWindow main(fixture);
        QVERIFY(main.exposed());
        int changes = 0;
        QObject::connect(&main.links(), &AppLinkService::pendingFileUrlsChanged, [&changes] { ++changes; });
        main.links().addPendingFileUrl(QUrl::fromLocalFile("/tmp/a.png"_s));
        main.links().addPendingFileUrl(QUrl::fromLocalFile("/tmp/b.txt"_s));
        QCOMPARE(main.links().pendingFileUrls().size(), 2);
        QTRY_VERIFY(main.links().pendingFileUrls().isEmpty());
        // Two additions and one clearing.
        QCOMPARE(changes, 3);
    }

    void authenticationRequiredShowsWhileTheDeviceIsNotAuthorized()
    {
        ChatListFixture fixture;
        MainWindow main(fixture);
        QVERIFY(main.exposed());
        QQuickItem *notice = main.item("mainWindow.authenticationRequired"_s);
        QVERIFY(notice);
        QVERIFY(!notice->isVisible());
        main.properties().onAuthorizationStatusChanged(ClientProperties::ReAuthorizationRequired);
        QTRY_VERIFY(notice->isVisible());
        QCOMPARE(notice->property("text").toString(), "Authentication required"_s);
        // A click on the notice opens the reconfirmation.
        QVERIFY(!showsText(main.window()->contentItem(), "Reconfirm"_s));
        QVERIFY(main.click(notice));
        QTRY_VERIFY(showsText(main.window()->contentItem(), "Reconfirm"_s));
        main.properties().onAuthorizationStatusChanged(ClientProperties::AuthorizationOk);
        QTRY_VERIFY(!notice->isVisible());
        QTRY_VERIFY(!showsText(main.window()->contentItem(), "Reconfirm"_s));
    }

    void keysStepFromChatToChat()
    {
        ChatListFixture fixture;
        addChats(fixture);
        MainWindow main(fixture);
        QTRY_VERIFY(main.listed());
        // No chat open: nothing to step from.
        main.key(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(main.currentChatId(), 0);
        QVERIFY(main.click(main.item(road::chatListRow(3))));
        QTRY_COMPARE(main.currentChatId(), 3);
        main.key(Qt::Key_Tab, Qt::ControlModifier);
        QTRY_COMPARE(main.currentChatId(), 2);
        main.key(Qt::Key_Down, Qt::AltModifier);
        QTRY_COMPARE(main.currentChatId(), 1);
        // The last chat has no next one.
        main.key(Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(main.currentChatId(), 1);
        main.key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(main.currentChatId(), 2);
        main.key(Qt::Key_Up, Qt::AltModifier);
        QTRY_COMPARE(main.currentChatId(), 3);
        main.key(Qt::Key_Up, Qt::AltModifier);
        QCOMPARE(main.currentChatId(), 3);
    }

    void findFocusesTheChatSearchWhileNoChatIsShown()
    {
        ChatListFixture fixture;
        addChats(fixture);
        MainWindow main(fixture);
        QTRY_VERIFY(main.listed());
        QQuickItem *search = main.item(road::chatsPanelSearchField);
        QVERIFY(main.click(main.item(road::chatListRow(3))));
        QTRY_COMPARE(main.currentChatId(), 3);
        main.key(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(!search->hasActiveFocus());
        QMetaObject::invokeMethod(main.item(road::mainWindowChatPage), "close");
        QTRY_COMPARE(main.currentChatId(), 0);
        main.key(Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(search->hasActiveFocus());
        // Typing then searches, and Return opens the first chat found.
        main.key(Qt::Key_O);
        main.key(Qt::Key_R);
        main.key(Qt::Key_Return);
        QTRY_COMPARE(main.currentChatId(), 2);
        QCOMPARE(search->property("text").toString(), QString());
    }

    void centralPanelWidthClampsAndPersists()
    {
        ChatListFixture fixture;
        {
            MainWindow main(fixture);
            QVERIFY(main.window());
            QTRY_VERIFY(main.item(road::mainWindowCentralPanel));
            const int split = int(main.item(road::mainWindowView)->width()) - 1;
            // A third of the split to start with.
            QTRY_COMPARE(main.centralPanelWidth(), split / 3);
            main.drag(-1000);
            QTRY_COMPARE(main.centralPanelWidth(), 200);
            main.drag(2000);
            QTRY_COMPARE(main.centralPanelWidth(), split - 400);
            main.drag(-100);
            QTRY_COMPARE(main.centralPanelWidth(), split - 500);
        }
        MainWindow reloaded(fixture);
        QVERIFY(reloaded.window());
        QTRY_VERIFY(reloaded.item(road::mainWindowCentralPanel));
        const int split = int(reloaded.item(road::mainWindowView)->width()) - 1;
        QTRY_COMPARE(reloaded.centralPanelWidth(), split - 500);
    }

    void centralPanelFollowsTheWindowUpTo320_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("growBy");
        QTest::addColumn<int>("width");
        QTest::newRow("narrow panel grows with the window") << 250 << 50 << 300;
        QTest::newRow("but not past 320") << 250 << 200 << 320;
        QTest::newRow("wide panel keeps its width as the window grows") << 400 << 100 << 400;
        QTest::newRow("wide panel shrinks with the window") << 400 << -50 << 350;
        QTest::newRow("but not below 320") << 340 << -100 << 320;
        QTest::newRow("narrow panel keeps its width as the window shrinks") << 250 << -50 << 250;
    }
    void centralPanelFollowsTheWindowUpTo320()
    {
        QFETCH(int, start);
        QFETCH(int, growBy);
        QFETCH(int, width);
        ChatListFixture fixture;
        MainWindow main(fixture);
        QVERIFY(main.window());
        main.window()->resize(1200, 750);
        QTRY_VERIFY(main.item(road::mainWindowCentralPanel));
        QTRY_COMPARE(int(main.view()->width()), 1200);
        QMetaObject::invokeMethod(main.view(), "setCentralPanelWidth", Q_ARG(QVariant, start));
        QTRY_COMPARE(main.centralPanelWidth(), start);
        main.window()->resize(1200 + growBy, 750);
        QTRY_COMPARE(main.centralPanelWidth(), width);
    }

private:
    std::unique_ptr<PreferencesStore> store_;
};

ZORBEL_TEST(TstMainWindowView)
#include "tst_main_window_view.moc"
