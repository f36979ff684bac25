#include "desktop_test_kit.h"
#include "fake_core_kit.h"
#include "fake_messages_chats_manager.h"
#include "messages/message_repository.h"
#include "models/chat_message_model.h"
#include "qmlhost/qml_registration.h"
#include "registered_repositories.h"
#include "registry/registry.h"
#include "test_registry.h"
#include "theme/design.h"
#include "url_openings.h"

#include <QQmlError>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

namespace message_list_view_test {

using Row = FakeMessagesChatsManager::MessageRow;
constexpr qint64 kMessageListViewChat = 3;
const QString kMessageListViewPages = QStringLiteral("requestChatMessagesFromMessageV5");

const QByteArray kTimeline = R"(
import QtQuick 2.12
import com.desktop.project.models 1.0
import "ChatWorkspace"

Item {
    width: 420
    height: 500
    property alias view: view
    property alias timeline: timeline
    ChatMessageModel { id: timeline; fetchPortion: 20 }
    MessageListView {
        id: view
        anchors.fill: parent
        model: timeline
        delegate: MessageRowLoader {}
    }
}
)";

// Chat 3 of ids 1..count, all on one day, each a line or three of text, incoming unless marked; the
// real message repository over the fake chats area.
class Scene
{
public:
    explicit Scene(int count) : repositories(kit), chats(kit.fake<FakeMessagesChatsManager>())
    {
        kit.apiRoot()->setChatsManager(chats);
        QList<qint64> ids;
        for (qint64 id = 1; id <= count; ++id) {
            chats->setMessage(message(id, false));
            ids << id;
        }
        chats->setChatMessages(kMessageListViewChat, ids);
        repository = new MessageRepository(kit.apiRoot());
        Registry::registerObject<IMessageRepository>(repository);
        // The bubbles' styles come from the theme catalogue, which every engine takes at its first use.
        auto &shared = zorbel::desktop::qml::sharedObjects();
        if (shared.design.isNull()) {
            shared.design = new Design(qApp);
            shared.design->setTheme(QStringLiteral("light"));
        }
    }
    ~Scene() { Registry::unregisterObject<IMessageRepository>(); }

    static Row message(qint64 id, bool outgoing)
    {
        Row row = FakeMessagesChatsManager::text(id, kMessageListViewChat,
                                                 id % 3 == 0 ? QStringLiteral("text %1\nsecond\nthird").arg(id)
                                                             : QStringLiteral("text %1").arg(id));
        row.info.dateTime = QDateTime(QDate(2026, 1, 1), QTime(8, 0).addSecs(id * 60), Qt::UTC);
        if (outgoing)
            row.info.type = int(CoreApi::MessageType::Sent);
        return row;
    }

    // Pages of `portion` messages; with `newestScreenFirst`, an opening page puts in first as many
    // rows as the view says a screen holds at most, as the chat workspace asks.
    bool open(int portion = 20, bool newestScreenFirst = false)
    {
        if (!quick.loadText(kTimeline))
            return false;
        view = qobject_cast<QQuickItem *>(quick.root()->property("view").value<QObject *>());
        model = qobject_cast<ChatMessageModel *>(quick.root()->property("timeline").value<QObject *>());
        model->setProperty("fetchPortion", portion);
        if (newestScreenFirst)
            model->setOpeningRows(view->property("estimatedRowsPerPage").toInt());
        QObject::connect(quick.window(), &QQuickWindow::frameSwapped, view, [this] {
            if (rowsAtFirstFrame < 0 && model->rowCount() > 0) {
                rowsAtFirstFrame = model->rowCount();
                madeAtFirstFrame = rowsMade();
            }
        });
        model->setChatId(kMessageListViewChat);
        return QTest::qWaitFor([this] { return !model->isBusy() && model->rowCount() > 0; }, 5000);
    }

    bool settled()
    {
        // A turn for the deferred end checks, then until no page is awaited.
        QTest::qWait(50);
        return QTest::qWaitFor([this] { return !model->isBusy(); }, 5000);
    }

    // The delegate row of the message, or null while it has none.
    QQuickItem *row(qint64 messageId) const
    {
        const auto *content = view->property("contentItem").value<QQuickItem *>();
        for (QQuickItem *loader : content->childItems()) {
            if (loader->property("messageId").value<Int64>() == messageId)
                return loader->property("item").value<QQuickItem *>();
        }
        return nullptr;
    }
    int rowsMade() const
    {
        int made = 0;
        for (QQuickItem *loader : view->property("contentItem").value<QQuickItem *>()->childItems())
            made += loader->property("messageId").isValid() ? 1 : 0;
        return made;
    }
    // The row's top relative to the viewport.
    qreal viewportY(qint64 messageId) const
    {
        QQuickItem *item = row(messageId);
        return item ? item->mapToItem(view, QPointF(0, 0)).y() : -1e9;
    }
    qreal contentY() const { return view->property("contentY").toReal(); }
    bool atBottom() const
    {
        return QTest::qWaitFor([this] { return view->property("atYEnd").toBool(); }, 2000);
    }

    // Opened at its first unread, the message after anchor, with newer pages still to come.
    bool openedAtTheFirstUnread(qint64 anchor)
    {
        chats->setUnreadAnchor(kMessageListViewChat, anchor);
        return open() && settled() && model->canFetchNext();
    }

    // Moved to the end page by page until nothing newer is to come: true once the newest row is
    // made.
    bool goesDownToTheNewest(qint64 newest)
    {
        for (int page = 0; page < 5 && model->canFetchNext(); ++page) {
            if (!moveTo(true) || !settled())
                return false;
        }
        return !model->canFetchNext() && moveTo(true)
            && QTest::qWaitFor([this, newest] { return row(newest) != nullptr; }, 5000);
    }

    // Moved to its end or beginning as a person moves it, which lets go of whatever the view kept
    // in place.
    bool moveTo(bool down)
    {
        QMetaObject::invokeMethod(view, "resetViewPositionKeeper");
        QMetaObject::invokeMethod(view, down ? "positionViewAtEnd" : "positionViewAtBeginning");
        return QTest::qWaitFor([this, down] { return view->property(down ? "atYEnd" : "atYBeginning").toBool(); },
                               2000);
    }

    void add(qint64 id, bool outgoing)
    {
        chats->setMessage(message(id, outgoing));
        chats->emitCallback("callbackMessageAdded3", {kMessageListViewChat, id, false});
    }

    FakeCoreKit kit;
    RegisteredRepositories repositories;
    std::shared_ptr<FakeMessagesChatsManager> chats;
    MessageRepository *repository = nullptr;
    QuickScene quick;
    QQuickItem *view = nullptr;
    ChatMessageModel *model = nullptr;
    // Of the first frame swapped with rows in the model: its rows, and the row delegates made.
    int rowsAtFirstFrame = -1;
    int madeAtFirstFrame = -1;
};

QByteArray listEntities(const QByteArray &list)
{
    return "{\"version\":1,\"entities\":[" + list + "]}";
}

QString repeated(const QString &piece, int size)
{
    QString text;
    while (text.size() < size)
        text += piece;
    return text.left(size);
}

} // namespace message_list_view_test

using namespace message_list_view_test;

// The timeline view over the real timeline model: where it sits, what it keeps in place while
// pages come in, and when it follows new messages.
class TstMessageListView : public QObject
{
    Q_OBJECT

private slots:
    void aShortTimelineSitsAtTheBottom()
    {
        Scene scene(3);
        QVERIFY2(scene.open(), qPrintable(scene.quick.errors()));
        QVERIFY(scene.settled());
        QTRY_VERIFY(scene.row(3));
        // The free height goes above the rows, so the newest message ends near the view's bottom.
        QVERIFY(scene.view->property("topMargin").toReal() > 0);
        QTRY_VERIFY(scene.viewportY(3) + scene.row(3)->height() > scene.view->height() - 60);
        QVERIFY(scene.viewportY(1) > 0);
        QVERIFY(!scene.model->canFetchPrevious());
    }

    void olderRowsComeInAboveWithoutMovingTheView()
    {
        Scene scene(150);
        QVERIFY2(scene.open(), qPrintable(scene.quick.errors()));
        QVERIFY(scene.settled());
        QVERIFY(scene.atBottom());
        QVERIFY(scene.model->canFetchPrevious());
        const int before = scene.model->rowCount();
        const qint64 first = 150 - (before - 2) + 1; // the rows are a date, the sign and the messages
        QTest::qWait(200);
        // Scrolled up to the first row, the older page is held back while the view is looked at.
        scene.chats->hold(kMessageListViewPages);
        QMetaObject::invokeMethod(scene.view, "positionViewAtBeginning");
        QTRY_VERIFY(scene.chats->callCount(kMessageListViewPages) > 0);
        QTRY_VERIFY(scene.row(first));
        const qreal y = scene.viewportY(first);
        scene.chats->releaseHeld(kMessageListViewPages, {});
        QTRY_VERIFY(scene.model->rowCount() > before);
        QVERIFY(scene.settled());
        QTRY_VERIFY(scene.row(first - 1));
        QTest::qWait(200);
        QVERIFY2(qAbs(scene.viewportY(first) - y) < 2, qPrintable(QString::number(scene.viewportY(first) - y)));
    }

    // A long page opened at its newest rows makes those the screen shows and a few screens more,
    // not the whole page.
    void aLongPageMakesTheRowsNearTheScreen()
    {
        Scene scene(300);
        QVERIFY2(scene.open(200), qPrintable(scene.quick.errors()));
        QVERIFY(scene.settled());
        QVERIFY(scene.atBottom());
        QTRY_VERIFY(scene.row(300));
        QTest::qWait(300);
        QVERIFY2(scene.model->rowCount() > 90, qPrintable(QString::number(scene.model->rowCount())));
        QVERIFY2(scene.rowsMade() < scene.model->rowCount() / 3,
                 qPrintable(QStringLiteral("%1 of %2").arg(scene.rowsMade()).arg(scene.model->rowCount())));
        QVERIFY(scene.viewportY(300) + scene.row(300)->height() <= scene.view->height());
    }

    // Opened at its end with the newest screen first, a long page's first frame makes the rows of
    // that screen only; the rest of the page comes in above without moving the view off the bottom,
    // and at its top the next older page is asked for.
    void theFirstFrameMakesOnlyTheNewestScreen()
    {
        Scene scene(300);
        QVERIFY2(scene.open(200, true), qPrintable(scene.quick.errors()));
        QTRY_VERIFY(scene.rowsAtFirstFrame > 0);
        const int screen = scene.model->openingRows();
        QVERIFY(screen > 0);
        // The newest screen's messages, their day's date row and the sign the chats area puts
        // before the last message when nothing is unread.
        QCOMPARE(scene.rowsAtFirstFrame, screen + 2);
        QVERIFY2(scene.madeAtFirstFrame <= screen + 2, qPrintable(QString::number(scene.madeAtFirstFrame)));
        QTRY_VERIFY(scene.model->rowCount() > 100);
        QVERIFY(scene.settled());
        QVERIFY(scene.atBottom());
        QTRY_VERIFY(scene.row(300));
        QVERIFY(scene.viewportY(300) + scene.row(300)->height() <= scene.view->height());
        QVERIFY(scene.rowsMade() < scene.model->rowCount() / 3);
        const int pages = scene.chats->callCount(kMessageListViewPages);
        QMetaObject::invokeMethod(scene.view, "positionViewAtBeginning");
        QTRY_VERIFY(scene.chats->callCount(kMessageListViewPages) > pages);
    }

    // A row that the view made and dropped again before the next turn (a page laid out from its top
    // and then moved to its end, a jump to the top and back) leaves nothing to fail behind it, nor
    // does the view's placing of an opening: an opening and a jump log no QML warning from the
    // timeline's files or about the view.
    void anOpeningLogsNoQmlWarning_data()
    {
        QTest::addColumn<bool>("newestScreenFirst");
        QTest::newRow("the page at once") << false;
        QTest::newRow("the newest screen first") << true;
    }
    void anOpeningLogsNoQmlWarning()
    {
        QFETCH(bool, newestScreenFirst);
        Scene scene(300);
        QStringList warnings;
        QObject::connect(&scene.quick.engine(), &QQmlEngine::warnings, [&warnings](const QList<QQmlError> &errors) {
            for (const QQmlError &error : errors) {
                // The view's own bindings are reported where the view is declared.
                if (error.url().path().contains(QLatin1String("/ChatWorkspace/"))
                    || error.description().contains(QLatin1String("MessageListView")))
                    warnings << error.toString();
            }
        });
        QVERIFY2(scene.open(200, newestScreenFirst), qPrintable(scene.quick.errors()));
        QVERIFY(scene.settled());
        QVERIFY(scene.atBottom());
        QTRY_VERIFY(scene.row(300));
        QTRY_VERIFY(scene.model->rowCount() > 100);
        QVERIFY(scene.settled());
        QMetaObject::invokeMethod(scene.view, "positionViewAtBeginning");
        QMetaObject::invokeMethod(scene.view, "positionViewAtEnd");
        QVERIFY(scene.settled());
        QVERIFY(scene.atBottom());
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    // A message asked for whose row is not made (far above the screen) is brought into the view.
    void aMessageFarAboveIsBroughtIntoView()
    {
        Scene scene(300);
        QVERIFY2(scene.open(200), qPrintable(scene.quick.errors()));
        QVERIFY(scene.settled());
        QVERIFY(scene.atBottom());
        const qint64 far = 300 - scene.model->rowCount() + 10;
        QVERIFY(!scene.row(far));
        QMetaObject::invokeMethod(scene.view, "bringMessageIntoView", Q_ARG(QVariant, QVariant::fromValue(Int64(far))));
        QTRY_VERIFY(scene.row(far));
        QTRY_VERIFY(scene.viewportY(far) >= 0
                    && scene.viewportY(far) + scene.row(far)->height() <= scene.view->height());
    }

    // Opened at its first unread with newer pages to come, moved up to the top (an older page on
    // its way, held back) and down to the end meanwhile: the newer page is asked for once the older
    // one is in, the view still at its end, and the view goes on down to the newest message.
    void theNewestIsReachedPastAPageOnItsWay()
    {
        Scene scene(90);
        QVERIFY2(scene.openedAtTheFirstUnread(60), qPrintable(scene.quick.errors()));
        const int opening = scene.chats->callCount(kMessageListViewPages);
        scene.chats->hold(kMessageListViewPages);
        QVERIFY(scene.moveTo(false));
        QTRY_COMPARE(scene.chats->callCount(kMessageListViewPages), opening + 1);
        QVERIFY(scene.moveTo(true));
        QTest::qWait(100);
        QCOMPARE(scene.chats->callCount(kMessageListViewPages), opening + 1);
        QCOMPARE(scene.chats->releaseHeld(kMessageListViewPages, {}), 1);
        QTRY_COMPARE(scene.chats->callCount(kMessageListViewPages), opening + 2);
        QVERIFY(scene.settled());
        QVERIFY(scene.goesDownToTheNewest(90));
    }

    // A newer page the core could not give leaves the newer messages still to come: the view,
    // moved off its end and back, asks for them again and goes on down to the newest message.
    void aFailedNewerPageIsAskedForAgainAtTheEnd()
    {
        Scene scene(90);
        QVERIFY2(scene.openedAtTheFirstUnread(60), qPrintable(scene.quick.errors()));
        const int opening = scene.chats->callCount(kMessageListViewPages);
        const auto reachTheEnd = [&scene] {
            scene.view->setProperty("contentY", scene.contentY() - 300);
            return QTest::qWaitFor([&scene] { return !scene.view->property("atYEnd").toBool(); }, 2000)
                && scene.moveTo(true);
        };
        scene.chats->hold(kMessageListViewPages);
        QVERIFY(reachTheEnd());
        QTRY_COMPARE(scene.chats->callCount(kMessageListViewPages), opening + 1);
        QCOMPARE(scene.chats->releaseHeld(kMessageListViewPages, {int(CoreApi::GetChatMessagesResult::UnknownError)}),
                 1);
        QVERIFY(scene.settled());
        QVERIFY(scene.model->canFetchNext());
        QVERIFY(reachTheEnd());
        QTRY_COMPARE(scene.chats->callCount(kMessageListViewPages), opening + 2);
        QVERIFY(scene.settled());
        QVERIFY(scene.goesDownToTheNewest(90));
    }

    // Scrolled up to the oldest rows and sent to the end again (the chat opened again from its row or a
    // popup), the view ends at the newest message, also while the rows it passes on its way are made
    // and their heights replace the estimate.
    void aJumpToTheEndFromTheTopEndsAtTheNewest()
    {
        Scene scene(40);
        QVERIFY2(scene.open(50), qPrintable(scene.quick.errors()));
        QVERIFY(scene.settled());
        QVERIFY(scene.atBottom());
        QVERIFY(!scene.model->canFetchNext());
        QMetaObject::invokeMethod(scene.view, "positionViewAtBeginning");
        QTRY_VERIFY(scene.view->property("atYBeginning").toBool());
        QVERIFY(scene.settled());
        QVERIFY(scene.row(40) == nullptr);
        // The jump, and in the same turn a new height (a dialog closed, the window laid out again).
        QMetaObject::invokeMethod(scene.view, "positionViewAtEnd");
        scene.quick.root()->setProperty("height", 480);
        QTRY_VERIFY(scene.row(40));
        QTest::qWait(300);
        QVERIFY2(scene.view->property("atYEnd").toBool(),
                 qPrintable(QStringLiteral("the view stopped at %1 of %2")
                                .arg(scene.contentY())
                                .arg(scene.view->property("contentHeight").toReal())));
    }

    // Moved off the bottom by something other than a flick (the scroll bar, a jump), the view stays
    // where it was put when the next message comes in.
    void aViewMovedOffTheBottomIsNotPulledBack()
    {
        Scene scene(60);
        QVERIFY2(scene.open(), qPrintable(scene.quick.errors()));
        QVERIFY(scene.settled());
        QVERIFY(scene.atBottom());
        QTest::qWait(200);
        scene.view->setProperty("contentY", scene.contentY() - 300);
        QTest::qWait(300);
        const qreal put = scene.contentY();
        QVERIFY(!scene.view->property("atYEnd").toBool());
        scene.add(61, false);
        QTRY_VERIFY(scene.row(61));
        QTest::qWait(100);
        QCOMPARE(scene.contentY(), put);
    }

    void ownMessagesAreFollowedOthersAreNot()
    {
        Scene scene(60);
        QVERIFY2(scene.open(), qPrintable(scene.quick.errors()));
        QVERIFY(scene.settled());
        QVERIFY(scene.atBottom());
        QTest::qWait(200);
        // The user reads older messages.
        scene.view->setProperty("contentY", scene.contentY() - 600);
        QMetaObject::invokeMethod(scene.view, "resetViewPositionKeeper");
        const qreal reading = scene.contentY();
        scene.add(61, false);
        QTRY_VERIFY(scene.row(61));
        QTest::qWait(50);
        QCOMPARE(scene.contentY(), reading);
        scene.add(62, true);
        QTRY_VERIFY(scene.row(62));
        QVERIFY(scene.atBottom());
    }

    // An opening centres its anchor, the newest message when nothing is unread: a row that cannot
    // come to the middle, so the view is left at the bottom and kept there. A row growing later (a
    // notice's details, a call's result) is followed, also when the centring came in the turn an
    // older page came in above, before the view had laid that page out.
    void aNewestRowCentredAtTheBottomIsFollowedAsItGrows_data()
    {
        QTest::addColumn<bool>("asAPageComesIn");
        QTest::newRow("once laid out") << false;
        QTest::newRow("as an older page comes in") << true;
    }
    void aNewestRowCentredAtTheBottomIsFollowedAsItGrows()
    {
        QFETCH(bool, asAPageComesIn);
        Scene scene(150);
        QVERIFY2(scene.open(), qPrintable(scene.quick.errors()));
        QVERIFY(scene.settled());
        QVERIFY(scene.atBottom());
        QTRY_VERIFY(scene.row(150));
        QTest::qWait(200);
        const auto centreTheNewest = [&scene] {
            QMetaObject::invokeMethod(scene.view, "centerOnItem", Q_ARG(QVariant, scene.model->rowCount() - 1));
        };
        if (asAPageComesIn) {
            const int before = scene.model->rowCount();
            QMetaObject::Connection centring;
            centring = QObject::connect(scene.model, &QAbstractItemModel::rowsInserted, scene.view,
                                        [&centring, &centreTheNewest] {
                                            QObject::disconnect(centring);
                                            centreTheNewest();
                                        });
            scene.model->fetchPrevious();
            QTRY_VERIFY(scene.model->rowCount() > before);
        } else {
            centreTheNewest();
        }
        QVERIFY(scene.settled());
        QVERIFY(scene.atBottom());
        QQuickItem *row = scene.row(150);
        const qreal grown = row->height() + 150;
        row->setHeight(grown);
        QVERIFY(scene.settled());
        QVERIFY(scene.atBottom());
        QVERIFY2(scene.viewportY(150) + grown <= scene.view->height()
                     && scene.viewportY(150) + grown > scene.view->height() - 60,
                 qPrintable(QString::number(scene.viewportY(150) + grown)));
    }

    void theFirstDateRowWaitsForTheTop()
    {
        Scene scene(40);
        QVERIFY2(scene.open(), qPrintable(scene.quick.errors()));
        QVERIFY(scene.settled());
        QQuickItem *firstRow = nullptr;
        const auto firstDate = [&] {
            QQmlProperty rows(scene.view, QStringLiteral("contentItem"));
            for (QQuickItem *child : rows.read().value<QQuickItem *>()->childItems()) {
                if (child->property("messagePosition").toInt() == 0 && child->property("messageType").toInt() == 15)
                    return child;
            }
            return static_cast<QQuickItem *>(nullptr);
        };
        QTRY_VERIFY((firstRow = firstDate()) != nullptr);
        QTRY_VERIFY(firstRow->property("item").value<QQuickItem *>());
        QVERIFY(!firstRow->property("item").value<QQuickItem *>()->isVisible());
        // Up to the very top, where nothing older is left: the first day's date shows.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     QMetaObject::invokeMethod(scene.view, "positionViewAtBeginning");
                                     return !scene.model->canFetchPrevious();
                                 }()),
                                 10000);
        QVERIFY(scene.settled());
        QMetaObject::invokeMethod(scene.view, "positionViewAtBeginning");
        QTRY_VERIFY((firstRow = firstDate()) != nullptr);
        QTRY_VERIFY(firstRow->property("item").value<QQuickItem *>()->isVisible());
    }

    // The time shares the text's last line where that line leaves it room, right to left too;
    // elsewhere it gets a line of its own. It never covers a glyph.
    void deliveryInfoNeverCoversTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sharesTheLine");
        // The bubble is as wide as the time: no room beside it.
        QTest::newRow("short latin") << QStringLiteral("short") << false;
        QTest::newRow("a short last line under full ones")
            << QString(300, QLatin1Char('w')) + QStringLiteral("\nok") << true;
        QTest::newRow("short right to left") << QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd") << false;
        QTest::newRow("right to left") << QString::fromUtf8(
            "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd \u0645\u0631\u062d\u0628\u0627 and latin")
                                       << false;
        QTest::newRow("right to left, wrapped")
            << repeated(QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd "), 300) << false;
    }

    void deliveryInfoNeverCoversTheText()
    {
        QFETCH(QString, text);
        QFETCH(bool, sharesTheLine);
        Scene scene(20);
        Row row = Scene::message(20, false);
        row.info.text = text;
        scene.chats->setMessage(row);
        QVERIFY2(scene.open(), qPrintable(scene.quick.errors()));
        QVERIFY(scene.settled());
        QTRY_VERIFY(scene.row(20));
        QQuickItem *shown = QuickScene::findInVisualTree(scene.row(20), road::messageEntryText);
        QQuickItem *info = QuickScene::findInVisualTree(scene.row(20), road::messageDelegateDeliveryInfo);
        QVERIFY(shown && info);
        const auto timeBox = [info] { return info->mapRectToScene(QRectF(QPointF(0, 0), info->size())); };
        const auto onTheLastLine = [&] { return timeBox().top() < shown->mapToScene(QPointF(0, shown->height())).y(); };
        // The place is settled a turn after the layout.
        QTRY_COMPARE(onTheLastLine(), sharesTheLine);
        const QRectF time = timeBox();
        for (int position = 0; position < text.size(); ++position) {
            QRectF glyph;
            QVERIFY(QMetaObject::invokeMethod(shown, "positionToRectangle", Q_RETURN_ARG(QRectF, glyph),
                                              Q_ARG(int, position)));
            const QRectF next = [&] {
                QRectF after;
                QMetaObject::invokeMethod(shown, "positionToRectangle", Q_RETURN_ARG(QRectF, after),
                                          Q_ARG(int, position + 1));
                return after;
            }();
            // The glyph spans from its position's edge to the next one's on the same line.
            const qreal left = qMin(glyph.x(), qFuzzyCompare(next.y(), glyph.y()) ? next.x() : glyph.x());
            const qreal right = qMax(glyph.x(), qFuzzyCompare(next.y(), glyph.y()) ? next.x() : glyph.x());
            const QRectF box
                = shown->mapRectToScene(QRectF(left, glyph.y(), qMax<qreal>(1, right - left), glyph.height()));
            QVERIFY2(!box.intersects(time), qPrintable(QStringLiteral("glyph %1 under the time").arg(position)));
        }
    }

    // Another user's text at its worst, in the real row: drawn whole inside the view, its links
    // only passed out, and the timeline asks for no page beyond those that fill it.
    void hostileTextsStayInTheirRow_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("entityData");
        QTest::addColumn<QString>("link");
        QTest::newRow("100,000 characters")
            << repeated(QStringLiteral("lorem ipsum "), 100000) << QByteArray() << QString();
        QTest::newRow("a word of 5,000 letters") << QString(5000, QLatin1Char('w')) << QByteArray() << QString();
        QTest::newRow("right to left") << QString::fromUtf8(
            "\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627 abc")
                                       << listEntities("{\"type\":\"Bold\",\"begin\":2,\"end\":8}") << QString();
        QTest::newRow("ZWJ emoji") << QString::fromUtf8("\U0001F469\u200D\U0001F469\u200D\U0001F467 "
                                                        "\U0001F3F3\uFE0F\u200D\U0001F308 end")
                                   << listEntities("{\"type\":\"Italic\",\"begin\":1,\"end\":4}") << QString();
        QTest::newRow("overlapping entities")
            << QStringLiteral("overlapping ranges")
            << listEntities("{\"type\":\"Bold\",\"begin\":0,\"end\":9},{\"type\":\"Italic\",\"begin\":4,\"end\":14},"
                            "{\"type\":\"TextUrl\",\"begin\":2,\"end\":12,\"url\":\"https://a.example\"}")
            << QString();
        QTest::newRow("reversed and outside entities")
            << QStringLiteral("short")
            << listEntities(
                   "{\"type\":\"Bold\",\"begin\":4,\"end\":1},{\"type\":\"Italic\",\"begin\":-3,\"end\":2},"
                   "{\"type\":\"Bold\",\"begin\":3,\"end\":2000000},{\"type\":\"Italic\",\"begin\":90,\"end\":99}")
            << QString();
        QTest::newRow("javascript: target")
            << QStringLiteral("click here")
            << listEntities("{\"type\":\"TextUrl\",\"begin\":0,\"end\":5,\"url\":\"javascript:alert(1)\"}")
            << QStringLiteral("javascript:alert(1)");
        QTest::newRow("file: target") << QStringLiteral(
            "click here") << listEntities("{\"type\":\"TextUrl\",\"begin\":0,\"end\":5,\"url\":\"file:///etc/passwd\"}")
                                      << QStringLiteral("file:///etc/passwd");
    }

    void hostileTextsStayInTheirRow()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, entityData);
        QFETCH(QString, link);
        UrlOpenings openings({QStringLiteral("javascript"), QStringLiteral("file"), QStringLiteral("https")});
        Scene scene(20);
        Row hostile = Scene::message(20, false);
        hostile.info.text = text;
        hostile.info.textEntities = entityData;
        scene.chats->setMessage(hostile);
        QVERIFY2(scene.open(), qPrintable(scene.quick.errors()));
        QVERIFY(scene.settled());
        QTRY_VERIFY(scene.row(20));
        QQuickItem *delegate = scene.row(20);
        QQuickItem *shown = QuickScene::findInVisualTree(delegate, road::messageEntryText);
        QVERIFY(shown);
        QCOMPARE(shown->property("length").toInt(), text.size());
        // Wrapped inside the bubble, the bubble inside the view.
        QVERIFY2(shown->property("contentWidth").toReal() <= shown->width() + 1,
                 qPrintable(QString::number(shown->property("contentWidth").toReal())));
        const QRectF bubble = shown->parentItem()->parentItem()->mapRectToItem(
            scene.view, QRectF(QPointF(0, 0), shown->parentItem()->parentItem()->size()));
        QVERIFY2(bubble.left() >= 0 && bubble.right() <= scene.view->width(),
                 qPrintable(QStringLiteral("%1..%2").arg(bubble.left()).arg(bubble.right())));
        // No page asked for once the rows are there, however long the row is.
        const int pages = scene.chats->callCount(kMessageListViewPages);
        QVERIFY2(pages <= 2, qPrintable(QString::number(pages)));
        QTest::qWait(300);
        QCOMPARE(scene.chats->callCount(kMessageListViewPages), pages);
        if (link.isEmpty())
            return;
        QSignalSpy openLink(delegate, SIGNAL(openLink(QString)));
        QMetaObject::invokeMethod(scene.view, "positionViewAtEnd");
        QTRY_VERIFY(scene.viewportY(20) >= 0 && scene.viewportY(20) < scene.view->height());
        QRectF glyph;
        QVERIFY(QMetaObject::invokeMethod(shown, "positionToRectangle", Q_RETURN_ARG(QRectF, glyph), Q_ARG(int, 2)));
        QVERIFY(glyph.isValid());
        QTest::mouseClick(scene.quick.window(), Qt::LeftButton, Qt::NoModifier,
                          shown->mapToScene(glyph.center()).toPoint());
        QTRY_COMPARE(openLink.count(), 1);
        QCOMPARE(openLink.first().first().toString(), link);
        QVERIFY(openings.opened.isEmpty());
    }
};

ZORBEL_TEST(TstMessageListView)
#include "tst_message_list_view.moc"
