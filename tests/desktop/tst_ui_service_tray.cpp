/*
 * Feeds messages, call notices and unread totals in through the repositories' signals and checks
 * what the QML service makes of them in popups, the tray icon and the menus. The popup operation
 * is overridden to record its arguments, so a popup is a row in a list and no window has to be
 * found. Each case builds its own scene and starts the service before emitting anything, since the
 * service is connected to the signals by then. For a message the order is fixed: first the entry
 * goes into the repository, then messageAdded is emitted by hand, then the recorded list is
 * compared at once.
 */
#include "notification_fixture.h"
#include "presenters/tray_presenter.h"
#include "qmlhost/notification_system.h"
#include "qmlhost/ui_service_qml.h"
#include "records/chat.h"
#include "repositories/chat_repository.h"
#include "settings/client_features.h"
#include "settings/client_properties.h"
#include "test_registry.h"
#include "text_entry.h"
#include "text_literal.h"

#include <QMenu>
#include <QMenuBar>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace ui_service_tray_test {

// The QML service with its message popups recorded instead of shown.
class RecordingPopupsService : public UiService_QML
{
    Q_OBJECT

public:
    using UiService_QML::UiService_QML;

    // Stands in for the service's own popup, so the decision whether to show one is still the real
    // code's.
    void showMessageNotification(qint64 chatId, qint64 messageId, unsigned lifetime) override
    {
        popups.append({chatId, messageId, lifetime});
    }

    struct Popup
    {
        qint64 chatId;
        qint64 messageId;
        unsigned lifetime;
        // Lets whole lists be compared, so a popup shown twice, for another message or with
        // another lifetime fails the case.
        bool operator==(const Popup &other) const
        {
            return chatId == other.chatId && messageId == other.messageId && lifetime == other.lifetime;
        }
    };
    QList<Popup> popups;
};

// A message of chat 7 or 9 (muted) as the repository caches it, mentioning the user or not.
QSharedPointer<MessageEntry> message(qint64 messageId, qint64 chatId, CoreApi::MessageType direction, bool mentioned)
{
    using CoreApi::APIResult;
    MessageEntry::GhostDataType ghost;
    ghost.messageId = messageId;
    ghost.chatId = {APIResult::Ok, chatId};
    ghost.contactId = {APIResult::Ok, 50};
    ghost.text = {APIResult::Ok, QStringLiteral("hi")};
    ghost.messageType = {APIResult::Ok, direction};
    ghost.mimeType = {APIResult::Ok, CoreApi::MessageMimeType::TextMessage};
    ghost.textEntities = {APIResult::Ok, QByteArray("[]")};
    ghost.mentioned = {APIResult::Ok, mentioned};
    ghost.type = MessageEntry::Text;
    // The shared pointer takes ownership of the entry that create returns.
    return QSharedPointer<MessageEntry>(MessageEntry::create(ghost));
}

// The service over the fixture, with a muted group chat 9 beside the group 7.
class TrayScene : public NotificationFixture
{
public:
    TrayScene() : NotificationFixture("ui-service-tray-test"_s)
    {
        // Muted before it is added, so the repository never holds this chat unmuted.
        auto *muted = makeChat(9, Chat::GroupChat, true);
        muted->setMuted(true);
        fixture.repositories().addChat(muted);
    }

    ClientFeatures features;
    ClientProperties properties;
    // Declared after the features and properties whose addresses it takes: members are built in
    // this order and destroyed in reverse, so the service never outlives them. The settings and
    // links come from the base class, which is built earlier still.
    RecordingPopupsService service {{&settings, &features, &properties, &links}};
};

} // namespace ui_service_tray_test

// The QML service's side of the popups and the tray: which new messages pop up, the unread total
// on the tray's icon, the one tray presenter QML reaches as a singleton, and the global menu.
class TstUiServiceTray : public QObject
{
    Q_OBJECT

    using TrayScene = ui_service_tray_test::TrayScene;
    using Popup = ui_service_tray_test::RecordingPopupsService::Popup;

private slots:
    void newMessagesThatPopUp_data()
    {
        QTest::addColumn<qint64>("chatId");
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<bool>("mentioned");
        QTest::addColumn<bool>("inTray");
        QTest::addColumn<bool>("popupsInTray");
        QTest::addColumn<bool>("popsUp");
        QTest::newRow("incoming") << qint64(7) << true << false << false << false << true;
        QTest::newRow("outgoing") << qint64(7) << false << false << false << true << false;
        // A mention does not help here: the user's own message raises no popup.
        QTest::newRow("outgoing with a mention") << qint64(7) << false << true << false << true << false;
        QTest::newRow("muted") << qint64(9) << true << false << false << true << false;
        // A mention gets through a muted chat. It does not get past the tray preference, as the
        // next row shows with a mention in a chat that is not muted.
        QTest::newRow("muted with a mention") << qint64(9) << true << true << false << true << true;
        QTest::newRow("in the tray, popups there off") << qint64(7) << true << true << true << false << false;
        QTest::newRow("in the tray, popups there on") << qint64(7) << true << false << true << true << true;
        QTest::newRow("a chat not known") << qint64(0) << true << false << false << true << false;
        // Not cached yet: its record is made and loaded, never left a ghost for the chat list.
        QTest::newRow("a chat not cached yet") << qint64(12) << true << false << false << true << true;
    }

    void newMessagesThatPopUp()
    {
        QFETCH(qint64, chatId);
        QFETCH(bool, incoming);
        QFETCH(bool, mentioned);
        QFETCH(bool, inTray);
        QFETCH(bool, popupsInTray);
        QFETCH(bool, popsUp);
        TrayScene scene;
        scene.service.start();
        // Both the preference and the tray state change after start, so the service has to look at
        // them when a message comes and not when it starts.
        scene.settings.setShowNotificationInTray(popupsInTray);
        if (inTray)
            scene.service.trayPresenter()->minimized();
        using CoreApi::MessageType;
        // Cached before the signal, which carries only ids: the service has to look the message
        // up, and finds none for id 32 below.
        scene.messages->addEntry(
            ui_service_tray_test::message(31, chatId, incoming ? MessageType::Incoming : MessageType::Sent, mentioned));
        emit scene.messages->messageAdded(chatId, 31);
        // The popup must carry the chat, the message and a lifetime of 5000; the rows that stay
        // silent expect an empty list.
        const QList<Popup> expected = popsUp ? QList<Popup> {{chatId, 31, 5000}} : QList<Popup>();
        QCOMPARE(scene.service.popups, expected);
        if (chatId == 12)
            QTRY_VERIFY(!scene.fixture.repositories().chats()->findChat(12)->isGhost());
        // A message the repository no longer holds raises nothing.
        emit scene.messages->messageAdded(chatId, 32);
        // The list must be just as before, still with one popup at most.
        QCOMPARE(scene.service.popups, expected);
    }

    // A call's notice pops up when the call was missed; one the user took part in tells nothing new.
    void callNoticesThatPopUp_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("popsUp");
        QTest::newRow("answered") << int(CoreApi::CallResult::IncomingAnswered) << false;
        QTest::newRow("missed") << int(CoreApi::CallResult::IncomingMissed) << true;
        // A negative result stands for an entry without a call record; the case then leaves the
        // record unset.
        QTest::newRow("no record") << -1 << false;
    }
    void callNoticesThatPopUp()
    {
        QFETCH(int, result);
        QFETCH(bool, popsUp);
        TrayScene scene;
        scene.service.start();
        MessageEntry::GhostDataType ghost = incomingGhost(33, 7, 50, MessageEntry::Call);
        if (result >= 0) {
            CoreApi::CallRecordEntity record;
            record.isIncoming = true;
            record.callResult = CoreApi::CallResult(result);
            ghost.callRecord = record;
        }
        // Announced for this row alone, because Qt Test fails a case whose expected message never
        // comes. It has to precede adding the entry, so that it covers whatever is logged from
        // there on.
        if (result < 0)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("invalid optional")));
        scene.messages->addEntry(QSharedPointer<MessageEntry>(MessageEntry::create(ghost)));
        emit scene.messages->messageAdded(7, 33);
        const QList<Popup> expected = popsUp ? QList<Popup> {{7, 33, 5000}} : QList<Popup>();
        QCOMPARE(scene.service.popups, expected);
    }

    void theUnreadTotalReachesTheIcon()
    {
        TrayScene scene;
        scene.service.start();
        TrayPresenter *tray = scene.service.trayPresenter();
        QVERIFY(tray);
        tray->setIconPath("icon:///qml/imports/com/desktop/target/images/app_icon.svg"_s);
        // Kept as the picture without a count, against which the later ones are compared pixel by
        // pixel.
        const QImage plain = tray->iconPixmap().toImage();
        // The theme's colours fill the icon's rounded square.
        QCOMPARE(plain.size(), QSize(UiService_QML::kTrayIconSide, UiService_QML::kTrayIconSide));
        QCOMPARE(plain.pixelColor(16, 16).alpha(), 255);
        emit scene.fixture.repositories().chats()->totalUnreadMessageCountChanged(3);
        QVERIFY(tray->iconPixmap().toImage() != plain);
        // A total of 0 must give back exactly the first picture, with no mark left over and no
        // zero drawn.
        emit scene.fixture.repositories().chats()->totalUnreadMessageCountChanged(0);
        QCOMPARE(tray->iconPixmap().toImage(), plain);
        // A second start keeps the one presenter and connects nothing twice.
        scene.service.stop();
        scene.service.start();
        QCOMPARE(scene.service.trayPresenter(), tray);
        QVERIFY(scene.service.notificationSystem());
    }

    void qmlReachesTheOneTrayPresenter()
    {
        TrayScene scene;
        scene.service.start();
        // Two engines one after the other, because an engine deletes the singletons it owns. Had
        // the first taken over the presenter, the second would not get the same living object.
        for (int engines = 0; engines < 2; ++engines) {
            QQmlEngine engine;
            QQmlComponent component(&engine);
            component.setData("import QtQuick 2.12\nimport com.desktop.project 1.0\n"
                              "QtObject { property var tray: TrayPresenter }",
                              QUrl());
            // Declared after the engine and the component, so the object is destroyed before them.
            std::unique_ptr<QObject> object(component.create());
            QVERIFY2(object, qPrintable(component.errorString()));
            QCOMPARE(object->property("tray").value<QObject *>(), scene.service.trayPresenter());
        }
        // Still there after the engines went.
        QVERIFY(scene.service.trayPresenter()->contextMenu());
    }

    void theGlobalMenuSwapsWithTheTray()
    {
        TrayScene scene;
        scene.service.start();
        QMenuBar *bar = scene.service.globalMenuBar();
        QVERIFY(bar);
        // A repeated call must keep the same bar and add no second menu to it.
        scene.service.createGlobalMenu();
        QCOMPARE(scene.service.globalMenuBar(), bar);
        QCOMPARE(bar->actions().size(), 1);
        QMenu *window = bar->actions().first()->menu();
        QVERIFY(window);
        // Reads the menu afresh on each call, so the checks see the entries as they are after the
        // latest click.
        const auto texts = [window] {
            QStringList list;
            for (const QAction *action : window->actions())
                list << action->text();
            return list;
        };
        QCOMPARE(texts(), QStringList {"Minimize"_s});
        TrayPresenter *tray = scene.service.trayPresenter();
        // The answer is supplied here, so the case does not depend on the machine having a system
        // tray.
        tray->setTrayAvailability([] { return true; });
        QSignalSpy minimize(tray, &TrayPresenter::minimizeToTray);
        // The single entry is a switch: a click while it reads "Minimize" asks for the tray and
        // turns it into "Maximize", and the next click asks for the window back.
        window->actions().first()->trigger();
        QCOMPARE(minimize.count(), 1);
        QCOMPARE(texts(), QStringList {"Maximize"_s});
        QSignalSpy restore(tray, &TrayPresenter::restoreFromTray);
        window->actions().first()->trigger();
        QCOMPARE(restore.count(), 1);
        QCOMPARE(texts(), QStringList {"Minimize"_s});
        // Without a tray the window is not hidden out of reach.
        tray->setTrayAvailability([] { return false; });
        // The count stays at 1 from the earlier click and the text does not change, so the entry
        // goes on offering what has not happened.
        window->actions().first()->trigger();
        QCOMPARE(minimize.count(), 1);
        QCOMPARE(texts(), QStringList {"Minimize"_s});
    }
};

ZORBEL_TEST(TstUiServiceTray)

#include "tst_ui_service_tray.moc"
