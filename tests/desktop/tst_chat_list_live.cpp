#include "base/int64.h"
#include "desktop_test_kit.h"
#include "main_window_scene.h"
#include "models/chatlist/chat_list_model.h"
#include "models/providers/last_message_map.h"
#include "models/providers/last_message_provider.h"
#include "preferences_store.h"
#include "registered_core_repositories.h"
#include "registry/client_root.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"
#include "services/chat_service.h"
#include "signed_in_core.h"
#include "test_registry.h"
#include "text_literal.h"

#include "core/controllers/api/chats_generated_interface.h"

#include <QQuickItem>
#include <QTest>

#include <memory>

namespace chat_list_live_test {

using zorbel::test::op;

// The chat ids of the rendered list, top to bottom, with their unread counts.
struct Shown
{
    QList<qint64> ids;
    QList<int> unread;
};

Shown shown(const ChatListModel &model)
{
    Shown rows;
    for (int row = 1; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        rows.ids.append(index.data(ChatListModel::ChatIdRole).value<Int64>());
        rows.unread.append(index.data(ChatListModel::ChatUnreadMessageCountRole).toInt());
    }
    return rows;
}

bool sendText(zorbel::test::E2eClient &client, const QString &toLogin, const QString &text)
{
    const qint64 chat = client.openChat(toLogin);
    if (chat == 0)
        return false;
    return !client.command(op("send", {{QStringLiteral("chat"), double(chat)}, {QStringLiteral("text"), text}}))
                .isEmpty();
}

// The chat service over the core, the chat list models' for the scope, as the root sets it.
class ModelsChatService
{
public:
    explicit ModelsChatService(const std::shared_ptr<CoreApi::ApiGeneratedInterface> &api)
        : service_([weak = std::weak_ptr<CoreApi::ApiGeneratedInterface>(api)] {
            const auto root = weak.lock();
            return root ? root->createChatsManager() : nullptr;
        })
    {
        ClientRoot::set({[this] { return &service_; }, {}, {}, {}});
    }
    ~ModelsChatService() { ClientRoot::clear(); }

    ModelsChatService(const ModelsChatService &) = delete;
    ModelsChatService &operator=(const ModelsChatService &) = delete;

private:
    ChatService service_;
};

// The model of the window's chat list, or null.
ChatListModel *listModel(const MainWindowScene &main)
{
    QQuickItem *list = main.item(road::chatListView);
    return list ? qobject_cast<ChatListModel *>(list->property("chatListModel").value<QObject *>()) : nullptr;
}

// The id of the row whose chat has that name, 0 while there is none.
qint64 chatNamed(const ChatListModel &model, const QString &name)
{
    for (int row = 1; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        if (index.data(ChatListModel::ChatNameRole).toString() == name)
            return index.data(ChatListModel::ChatIdRole).value<Int64>();
    }
    return 0;
}

// The rendered rows as "objectName@y", as the list's content holds them, for a failed check to show.
QString renderedRows(const MainWindowScene &main)
{
    QQuickItem *list = main.item(road::chatListView);
    auto *view = list ? list->property("contentItem").value<QQuickItem *>() : nullptr;
    if (view == nullptr)
        return QStringLiteral("no list");
    QStringList rows;
    for (QQuickItem *child : view->childItems()) {
        if (child->objectName().startsWith(QStringLiteral("chatList.row.")))
            rows.append(QStringLiteral("%1@%2").arg(child->objectName()).arg(child->y()));
    }
    return rows.join(QLatin1Char(' ')) + QStringLiteral(" moving=%1").arg(list->property("moving").toBool());
}

// A group as the list shows it and as its owner's client knows it.
struct Group
{
    qint64 row = 0;
    zorbel::test::E2eClient *owner = nullptr;
    qint64 own = 0;
};

// Texts a client may send before one is stamped after another client's: its clock can trail by no
// more than its login's round trip, which a few sends outlast.
constexpr int kMostTextsToOvertake = 20;

// The stamp of the last message of the chat's row, as the list orders by it.
QDateTime stampOf(const ChatListModel &model, qint64 chatId)
{
    for (int row = 1; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        if (index.data(ChatListModel::ChatIdRole).value<Int64>() == chatId)
            return index.data(ChatListModel::ChatLastMessageRole)
                .toMap()
                .value(LastMessageMap::key(LastMessageMap::DateTime))
                .toDateTime();
    }
    return {};
}

QString messageLine(const MainWindowScene &main, qint64 chatId)
{
    QQuickItem *row = main.item(road::chatListRow(chatId));
    QQuickItem *label = row ? row->findChild<QQuickItem *>(QStringLiteral("chatDelegate.message")) : nullptr;
    return label ? label->property("text").toString() : QString();
}

} // namespace chat_list_live_test

using namespace chat_list_live_test;

// The chat list on the real core against the test service: texts from two other users make their
// chats appear while the window shows, each with its unread text, the newest on top, and a click
// opens a chat's page and marks its row.
class TstChatListLive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        store_ = std::make_unique<PreferencesStore>("chat-list-live"_s, "chat-list-live"_s);
        core_ = std::make_unique<SignedInCore>();
        QVERIFY2(core_->bringUp(), qPrintable(core_->failure()));
    }

    void cleanupTestCase()
    {
        core_.reset();
        store_.reset();
    }

    void textsFromTwoPeopleShowLiveNewestFirst()
    {
        const auto api = core_->api();
        Registry::registerObject<ChatRepository>(new ChatRepository(api));
        const ModelsChatService chatService(api);
        {
            MainWindowScene main;
            QVERIFY(main.exposed());
            ChatListModel *model = listModel(main);
            QVERIFY(model);
            QTRY_VERIFY_WITH_TIMEOUT(model->isInitialized(), SignedInCore::kAnswerMs);
            QCOMPARE(model->rowCount(), 1);

            const auto nora = core_->signedUpClient("noralive"_s);
            QVERIFY2(nora, qPrintable(core_->failure()));
            const auto oscar = core_->signedUpClient("oscarlive"_s);
            QVERIFY2(oscar, qPrintable(core_->failure()));

            QVERIFY2(sendText(*nora, core_->login(), "hello from nora"_s), qPrintable(nora->errorText()));
            QTRY_VERIFY_WITH_TIMEOUT(shown(*model).unread == QList<int>({1}), zorbel::test::kStallMs);
            const qint64 noraChat = shown(*model).ids.first();

            QVERIFY2(sendText(*oscar, core_->login(), "hello from oscar"_s), qPrintable(oscar->errorText()));
            QTRY_VERIFY_WITH_TIMEOUT(shown(*model).unread == QList<int>({1, 1}), zorbel::test::kStallMs);
            const qint64 oscarChat = shown(*model).ids.first();
            QVERIFY(oscarChat != noraChat);
            QCOMPARE(shown(*model).ids, QList<qint64>({oscarChat, noraChat}));

            // The rendered rows, one under the other in that order.
            QTRY_VERIFY(main.item(road::chatListRow(noraChat)) && main.item(road::chatListRow(oscarChat)));
            QQuickItem *top = main.item(road::chatListRow(oscarChat));
            QQuickItem *lower = main.item(road::chatListRow(noraChat));
            QTRY_VERIFY2(qFuzzyCompare(1 + lower->y(), 1 + top->y() + top->height()), qPrintable(renderedRows(main)));

            QVERIFY(main.click(lower));
            QTRY_COMPARE(main.currentChatId(), noraChat);
            QCOMPARE(
                main.item(road::mainWindowWorkspaceStack)->property("currentItem").value<QQuickItem *>()->objectName(),
                road::mainWindowChatPage);
            QTRY_VERIFY(lower->property("highlighted").toBool());
            QVERIFY(!top->property("highlighted").toBool());
            nora->stop();
            oscar->stop();
        }
        Registry::unregisterObject<ChatRepository>();
    }

    // With the application's repositories and last-message provider: each group's row shows its
    // last text after the sender's name, and a new text in the lower group moves it to the top.
    void aTextInTheLowerChatMovesItUp()
    {
        const auto api = core_->api();
        const RegisteredCoreRepositories repositories(api);
        Registry::registerObject<LastMessageProvider>(new LastMessageProvider);
        const ModelsChatService chatService(api);
        {
            MainWindowScene main;
            QVERIFY(main.exposed());
            ChatListModel *model = listModel(main);
            QVERIFY(model);
            QTRY_VERIFY_WITH_TIMEOUT(model->isInitialized(), SignedInCore::kAnswerMs);

            const auto petra = core_->signedUpClient("petragroup"_s);
            QVERIFY2(petra, qPrintable(core_->failure()));
            const auto quinn = core_->signedUpClient("quinngroup"_s);
            QVERIFY2(quinn, qPrintable(core_->failure()));
            const qint64 petrasOwn = core_->groupStartedBy(*petra, "Petra's group"_s, "first from petra"_s);
            QVERIFY2(petrasOwn != 0, qPrintable(core_->failure()));
            QTRY_VERIFY_WITH_TIMEOUT(chatNamed(*model, "Petra's group"_s) != 0, zorbel::test::kStallMs);
            const qint64 quinnsOwn = core_->groupStartedBy(*quinn, "Quinn's group"_s, "first from quinn"_s);
            QVERIFY2(quinnsOwn != 0, qPrintable(core_->failure()));
            QTRY_VERIFY_WITH_TIMEOUT(chatNamed(*model, "Quinn's group"_s) != 0, zorbel::test::kStallMs);
            Group petras {chatNamed(*model, "Petra's group"_s), petra.get(), petrasOwn};
            Group quinns {chatNamed(*model, "Quinn's group"_s), quinn.get(), quinnsOwn};
            QTRY_VERIFY_WITH_TIMEOUT(messageLine(main, quinns.row).endsWith(": first from quinn"_s),
                                     zorbel::test::kStallMs);
            QTRY_VERIFY_WITH_TIMEOUT(messageLine(main, petras.row).endsWith(": first from petra"_s),
                                     zorbel::test::kStallMs);

            // Each client stamps its texts by its own clock less the server's, as it read that at its
            // login, so two texts a moment apart from two clients can be stamped either way round: the
            // list goes by the stamps, and so does the check.
            const bool quinnsIsLater = stampOf(*model, quinns.row) > stampOf(*model, petras.row)
                || (stampOf(*model, quinns.row) == stampOf(*model, petras.row) && quinns.row > petras.row);
            const Group &upper = quinnsIsLater ? quinns : petras;
            const Group &lower = quinnsIsLater ? petras : quinns;
            QTRY_COMPARE_WITH_TIMEOUT(shown(*model).ids.mid(0, 2), QList<qint64>({upper.row, lower.row}),
                                      zorbel::test::kStallMs);
            QTRY_VERIFY(main.item(road::chatListRow(upper.row)) && main.item(road::chatListRow(lower.row)));
            QQuickItem *upperRow = main.item(road::chatListRow(upper.row));
            QQuickItem *lowerRow = main.item(road::chatListRow(lower.row));
            QTRY_VERIFY2(qFuzzyCompare(1 + lowerRow->y(), 1 + upperRow->y() + upperRow->height()),
                         qPrintable(renderedRows(main)));

            // The lower group's owner writes until its text is stamped after the upper one's.
            QString again;
            for (int attempt = 1; attempt <= kMostTextsToOvertake; ++attempt) {
                again = "again, %1"_s.arg(attempt);
                QVERIFY(
                    !lower.owner
                         ->command(
                             op("send", {{QStringLiteral("chat"), double(lower.own)}, {QStringLiteral("text"), again}}))
                         .isEmpty());
                QTRY_VERIFY_WITH_TIMEOUT(messageLine(main, lower.row).endsWith(": "_s + again), zorbel::test::kStallMs);
                if (stampOf(*model, lower.row) > stampOf(*model, upper.row))
                    break;
            }
            QVERIFY2(stampOf(*model, lower.row) > stampOf(*model, upper.row),
                     "no text was stamped after the upper one");
            QTRY_COMPARE_WITH_TIMEOUT(shown(*model).ids.mid(0, 2), QList<qint64>({lower.row, upper.row}),
                                      zorbel::test::kStallMs);
            // Rendered: the rows slide into their new places, and the moved row shows the new text.
            QTRY_VERIFY2(qFuzzyCompare(1 + upperRow->y(), 1 + lowerRow->y() + lowerRow->height()),
                         qPrintable(renderedRows(main)));
            const QVariantMap last = model->index(1, 0).data(ChatListModel::ChatLastMessageRole).toMap();
            QVERIFY(!last.value(QStringLiteral("sender")).toString().isEmpty());
            QCOMPARE(messageLine(main, lower.row), last.value(QStringLiteral("sender")).toString() + ": "_s + again);
            petra->stop();
            quinn->stop();
        }
        Registry::unregisterObject<LastMessageProvider>();
    }

private:
    std::unique_ptr<PreferencesStore> store_;
    std::unique_ptr<SignedInCore> core_;
};

ZORBEL_TEST(TstChatListLive)
#include "tst_chat_list_live.moc"
