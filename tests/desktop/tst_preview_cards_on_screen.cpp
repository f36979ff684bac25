/*
 * Draws the cards in real QML scenes and finds the drawn items by objectName. In the first test
 * messages run from CardsOnScreenChats through the MessageRepository into ChatWorkspace, and
 * pictures come through the ImageProvider; in the second a single card gets its values straight
 * from QML text. The process-wide objects (ClientRoot, the Registry and the shared Design) have to
 * be in place before a scene loads. ClientRoot and the Registry are emptied again only after the
 * scene has gone. Delegates and pictures appear with some delay, so the timeline test polls for
 * them.
 */
#include "base/int64.h"
#include "entries/text_message_entry.h"
#include "fake_core_kit.h"
#include "fake_message_repository.h"
#include "fake_messages_chats_manager.h"
#include "hold_for_a_look.h"
#include "messages/message_repository.h"
#include "qmlhost/image_provider.h"
#include "qmlhost/qml_registration.h"
#include "quick_scene.h"
#include "registered_repositories.h"
#include "registry/client_root.h"
#include "registry/registry.h"
#include "services/chat_service.h"
#include "settings/client_features.h"
#include "test_registry.h"
#include "text_literal.h"
#include "theme/design.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace preview_cards_on_screen_test {

using CoreApi::APIResult;
constexpr qint64 kCardsChat = 3;
constexpr qint64 kCardsSelf = 10;
// This id is also what the card's picture is asked by: the source expected below ends in id=2.
constexpr qint64 kPreviewId = 2;
constexpr qint64 kCardId = 3;

// Returns PNG bytes, the form in which the fake core hands out pictures. The white ellipse scales
// with the size: for 191 x 100 its box starts at (63, 25) and measures 64 x 33, which makes the
// picture easy to tell from a plain fill when a scene is held.
QByteArray pictureOf(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRect(QPoint(size.width() / 3, size.height() / 4), size / 3));
    // The painter would otherwise stay active on the image until the function returns, so it is
    // ended before the image is saved.
    painter.end();
    QByteArray bytes;
    // The buffer writes into bytes without owning it; bytes is declared first and so outlives the
    // buffer.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The messages fake with a link preview for every message that asks and an invitation card that
// the core answers at once with the channel's name and picture.
class CardsOnScreenChats : public FakeMessagesChatsManager
{
public:
    // The message id is ignored, so every message that asks gets this same preview.
    CoreApi::MessagePreviewInfoResult getMessagePreviewInfo(qlonglong) override
    {
        CoreApi::MessagePreviewInfo preview;
        preview.url = "https://example.org/travel/norway"_s;
        preview.normalizedUrl = preview.url;
        preview.title = "Fjords in winter: a <b>quiet</b> guide"_s;
        preview.description = "Ferries, northern lights and the long blue hour. What to pack, where to stay and "
                              "how to get around when the days are short and the roads are white."_s;
        preview.imageUrl = "http://127.0.0.1:9/full.png"_s;
        // The full size and the delivered picture have the same shape: 1200 / 628 and 191 / 100
        // are both about 1.91. Change them together, or the card's layout and its picture will
        // disagree.
        preview.imageWidth = 1200;
        preview.imageHeight = 628;
        preview.scaledImage = pictureOf({191, 100}, QColor(30, 90, 160));
        return {APIResult::Ok, preview};
    }
    // The delegate runs before this function returns, so the asking code must cope with an answer
    // that arrives inside its own request.
    void requestMessageMiniBubbleInfo(qlonglong, MessageMiniBubbleInfoResultDelegate delegate) override
    {
        delegate(CoreApi::MessageMiniBubbleInfoResult::Success, "app://chat/77"_s, "Nordic Travel News"_s,
                 pictureOf({64, 64}, QColor(200, 80, 40)));
    }
};

// The alias on the root item is how the test reaches the workspace from C++ to set its chat id
// once the scene has loaded.
const QByteArray kCardsScene = "\n"
                               "import QtQuick 2.12\n"
                               "import \"ChatWorkspace\"\n"
                               "Item {\n"
                               "    width: 800\n"
                               "    height: 700\n"
                               "    property alias workspace: workspace\n"
                               "    ChatWorkspace { id: workspace; anchors.fill: parent }\n"
                               "}\n"
                               "\n";

// A post with its comments line, drawn by the preview card alone (no entry of the application
// names a comments chat).
const QByteArray kCommentsScene
    = "\n"
      "import QtQuick 2.12\n"
      "import \"ChatWorkspace\"\n"
      "Rectangle {\n"
      "    width: 600\n"
      "    height: 260\n"
      "    color: \"aliceblue\"\n"
      "    MessageEntryTextWithPreview {\n"
      "        objectName: \"commentedPost\"\n"
      "        y: 20\n"
      "        width: parent.width\n"
      "        title: \"Channel post: the new timetable\"\n"
      "        descriptionText: \"Winter departures from the harbour, every hour from six.\"\n"
      "        canFollowLink: true\n"
      "        commentsReferenceUrl: \"https://zorbel.example/comments/1\"\n"
      "        commentsLoaded: true\n"
      "        commentsCount: 12\n"
      "        commentatorsIds: [{ text: \"Ana Berg\", url: \"\" }, { text: \"Ole Dahl\", url: \"\" }, { text: \"Kim "
      "Lund\", url: \"\" }]\n"
      "        timestamp: \"9:41\"\n"
      "    }\n"
      "}\n"
      "\n";

// The item of that objectName anywhere in the scene's visual tree (the timeline's delegates too).
QQuickItem *drawn(const QuickScene &scene, const QString &objectName)
{
    // Without a window the result is null rather than a crash, so a polling check can simply try
    // again.
    return scene.window() ? QuickScene::findInVisualTree(scene.window()->contentItem(), objectName) : nullptr;
}

} // namespace preview_cards_on_screen_test

using namespace preview_cards_on_screen_test;

// The link-preview card, the invitation card and a post's comments line in the real chat workspace
// over the fake core: the card's title and delivered picture, the channel's name once the core
// answered for the card, and the comments line's count. With ZORBEL_TEST_HOLD_DIR set, each scene
// is held for a person (or a screenshot tool) to look at.
class TstPreviewCardsOnScreen : public QObject
{
    Q_OBJECT

private slots:
    void previewAndInvitationInTheTimeline()
    {
        // Declared first so that it is destroyed last: the service, the features and the
        // repositories all work on top of this fake core.
        FakeCoreKit kit;
        const auto chats = kit.fake<CardsOnScreenChats>();
        kit.apiRoot()->setChatsManager(chats);
        ClientFeatures features;
        ChatService service([chats]() -> std::shared_ptr<CoreApi::ChatsGeneratedInterface> { return chats; });
        // The sources hold references to the local service and features, so ClientRoot::clear()
        // has to run before this function ends.
        ClientRoot::set(
            {[&service] { return static_cast<IChatService *>(&service); }, {}, [&features] { return &features; }, {}});
        auto row = [](qint64 id, const QString &text, CoreApi::MessageMimeType mime) {
            auto message = FakeMessagesChatsManager::text(id, kCardsChat, text);
            // The time follows from the id, one minute each: message 1 is at 9:01, the preview at
            // 9:02 and the card at 9:03. Order by id and order by time therefore agree.
            message.info.dateTime = QDateTime(QDate(2026, 12, 28), QTime(9, 0).addSecs(id * 60), Qt::UTC);
            message.info.messageMimeType = int(mime);
            return message;
        };
        chats->setMessage(row(1, "Look at this:"_s, CoreApi::MessageMimeType::TextMessage));
        chats->setMessage(
            row(kPreviewId, "https://example.org/travel/norway"_s, CoreApi::MessageMimeType::TextMessageWithPreview));
        chats->setMessage(
            row(kCardId, "https://zorbel.example/c/nordic"_s, CoreApi::MessageMimeType::MiniBubbleMessage));
        chats->setChatMessages(kCardsChat, {1, kPreviewId, kCardId});
        auto *messages = new MessageRepository(kit.apiRoot());
        // Registered under the interface type, and the unregistering below has to name that same
        // type.
        Registry::registerObject<IMessageRepository>(messages);
        auto &shared = zorbel::desktop::qml::sharedObjects();
        // The design is shared by the whole process and owned by the application object, so it
        // outlives this test. It is created only when none exists, and one left by an earlier test
        // keeps its theme.
        if (shared.design.isNull()) {
            shared.design = new Design(qApp);
            shared.design->setTheme(QStringLiteral("light"));
        }
        {
            // The block ends the lives of the scene and the repositories before the registry and
            // ClientRoot are emptied, so no drawn item is left to ask them for something.
            RegisteredRepositories repositories(kit);
            QVERIFY(repositories.signIn(kCardsSelf));
            repositories.addChat(makeChat(kCardsChat, Chat::SingleChat, false,
                                          {{kCardsSelf, Chat::User, QString()}, {50, Chat::User, QString()}}));
            QuickScene scene;
            scene.engine().addImageProvider(ImageProvider::name(), new ImageProvider);
            QVERIFY(scene.loadText(kCardsScene));
            scene.root()
                ->property("workspace")
                .value<QObject *>()
                ->setProperty("chatId", QVariant::fromValue(Int64(kCardsChat)));

            // Delegates are made some time after the chat id is set, so the title is polled for
            // first and fetched into a pointer only once it exists.
            QTRY_VERIFY(drawn(scene, "messageEntryTextWithPreview.title"_s) != nullptr);
            QQuickItem *title = drawn(scene, "messageEntryTextWithPreview.title"_s);
            // The markup is expected as plain characters in the text property, just as the core
            // delivered it.
            QCOMPARE(title->property("text").toString(), "Fjords in winter: a <b>quiet</b> guide"_s);
            QQuickItem *picture = drawn(scene, "messageEntryTextWithPreview.image"_s);
            // In Qt Quick 1 is Image.Ready, so the picture has been delivered and decoded, not
            // merely requested.
            QTRY_COMPARE(picture->property("status").toInt(), 1);
            QCOMPARE(picture->property("source").toUrl().toString(), "image://provider/thumbnail?id=2"_s);
            // The card asked for its chat when it was drawn, and shows the channel's name.
            QTRY_COMPARE(drawn(scene, "messageEntryMiniBubble.name"_s)->property("text").toString(),
                         "Nordic Travel News"_s);
            holdForALook("timeline-cards"_s);
        }
        Registry::unregisterObject<IMessageRepository>();
        ClientRoot::clear();
        // Runs after everything that listens has gone, while the kit itself is still alive.
        kit.settle();
    }

    // Neither ClientRoot nor the fake core is set up, because the card's title, count and
    // commentators are written in the scene text. The message repository and the design are all
    // this test prepares.
    void aPostWithItsCommentsLine()
    {
        RegisteredMessageRepository messages;
        auto &shared = zorbel::desktop::qml::sharedObjects();
        // Repeated from the timeline test so that either test can run alone or first.
        if (shared.design.isNull()) {
            shared.design = new Design(qApp);
            shared.design->setTheme(QStringLiteral("light"));
        }
        QuickScene scene;
        QVERIFY(scene.loadText(kCommentsScene));
        QQuickItem *footer = drawn(scene, "messageDelegate.comments"_s);
        // Being in the tree is not enough, since an item can exist and stay hidden; the line has
        // to be visible as well.
        QVERIFY(footer && footer->isVisible());
        // The label is built from commentsCount, 12 in the scene text, not from the three
        // commentators listed beside it.
        QCOMPARE(drawn(scene, "comments.text"_s)->property("text").toString(), "12 comments"_s);
        holdForALook("comments-footer"_s);
    }
};

ZORBEL_TEST(TstPreviewCardsOnScreen)
#include "tst_preview_cards_on_screen.moc"
