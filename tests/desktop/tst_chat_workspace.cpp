#include "client_features.h"
#include "design.h"
#include "desktop_test_kit.h"
#include "fake_core_kit.h"
#include "fake_messages_chats_manager.h"
#include "int64.h"
#include "presenters/presenter_root.h"
#include "qml_registration.h"
#include "registered_repositories.h"
#include "registry.h"
#include "repositories/message_repository.h"
#include "services/chat_service.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>

namespace chat_workspace_test {

constexpr qint64 kChat = 3;
constexpr qint64 kSelf = 10;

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
        PresenterRoot::set(
            {[this] { return static_cast<IChatService *>(service.get()); }, {}, [this] { return &features; }});
        QList<qint64> ids;
        for (qint64 id = 1; id <= 12; ++id) {
            auto row = FakeMessagesChatsManager::text(id, kChat, QStringLiteral("message number %1").arg(id));
            row.info.dateTime = QDateTime(QDate(2026, 1, 1), QTime(9, 0).addSecs(id * 60), Qt::UTC);
            chats->setMessage(row);
            ids << id;
        }
        chats->setChatMessages(kChat, ids);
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
        PresenterRoot::clear();
    }

    FakeCoreKit kit;
    std::shared_ptr<FakeMessagesChatsManager> chats;
    RegisteredRepositories repositories {kit};
    std::unique_ptr<ChatService> service = std::make_unique<ChatService>(
        [chats = chats]() -> std::shared_ptr<CoreApi::ChatsGeneratedInterface> { return chats; });
    ClientFeatures features;
    MessageRepository *messages = nullptr;
};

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
        Chat *chat
            = makeChat(kChat, Chat::GroupChat, false, {{kSelf, Chat::Admin, QString()}, {50, Chat::User, QString()}});
        chat->setName(QStringLiteral("<b>Team</b>"));
        chat->setJoined(true);
        world.repositories.addChat(chat);
        QuickScene scene;
        QVERIFY2(scene.loadText(kWorkspace), qPrintable(scene.errors()));
        QObject *workspace = scene.root()->property("workspace").value<QObject *>();
        workspace->setProperty("chatId", QVariant::fromValue(Int64(kChat)));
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
};

ZORBEL_TEST(TstChatWorkspace)
#include "tst_chat_workspace.moc"
