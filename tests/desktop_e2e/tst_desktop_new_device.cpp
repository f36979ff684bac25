#include "road_steps.h"
#include "search_device_steps.h"

#include "identity/app_info.h"
#include "models/providers/last_message_map.h"
#include "records/chat.h"
#include "short_import_wait.h"
#include "test_registry.h"

#include <memory>

using namespace road_steps;

namespace {

constexpr int kNewDeviceAnswerMs = ProgramOverCore::kAnswerMs;
const QString kNewDevicePassword = QStringLiteral("Road1pass");
const QString kNewDeviceGroupName = QStringLiteral("Before the device");

// The chat list's rows by chat id: (unread count, whether a last message's text is shown).
QMap<qint64, QPair<int, bool>> shownRows(const ProgramOverCore &program)
{
    QMap<qint64, QPair<int, bool>> rows;
    ChatListModel *model = shownChatList(program);
    for (int row = 0; model && row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        const qint64 chatId = index.data(ChatListModel::ChatIdRole).value<Int64>();
        if (chatId == 0)
            continue;
        rows.insert(chatId,
                    {index.data(ChatListModel::ChatUnreadMessageCountRole).toInt(),
                     !index.data(ChatListModel::ChatLastMessageRole)
                          .toMap()
                          .value(LastMessageMap::key(LastMessageMap::DisplayDescription))
                          .toString()
                          .isEmpty()});
    }
    return rows;
}

// The listed single chat's id, 0 while none is listed.
qint64 singleChatId(const ProgramOverCore &program)
{
    ChatListModel *model = shownChatList(program);
    for (int row = 0; model && row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (index.data(ChatListModel::ChatTypeRole).toInt() == int(Chat::SingleChat))
            return index.data(ChatListModel::ChatIdRole).value<Int64>();
    }
    return 0;
}

QString describe(const QMap<qint64, QPair<int, bool>> &rows)
{
    QStringList parts;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        parts << QStringLiteral("%1: %2 unread%3")
                     .arg(it.key())
                     .arg(it->first)
                     .arg(it->second ? QStringLiteral(", shown") : QString());
    return parts.join(QLatin1String("; "));
}

} // namespace

// alice signs in to her account on a new profile: what carol wrote her before, sealed for her first
// device only, is behind the new device's horizon. Her group with carol and her single chat with
// carol are both listed, and neither counts nor shows a text the device cannot read.
class TstDesktopNewDevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(on_.start(kNewDevicePassword), qPrintable(on_.failure));
        carol_ = std::make_unique<E2eClient>(QStringLiteral("carol"), on_.path(QStringLiteral("carol")));
        QVERIFY(!carol_->start(on_.service().port(), kNewDeviceAnswerMs).isEmpty());
        QCOMPARE(carol_->signUp(QStringLiteral("carol"), kNewDevicePassword, kNewDeviceAnswerMs),
                 int(CoreApi::SignInResult::Ok));
    }

    void cleanupTestCase()
    {
        program_.reset();
        if (carol_)
            carol_->stop();
        on_.stop();
    }

    void aNewDeviceCountsNothingBeforeItsHorizon()
    {
        QString step;
        auto &program = program_;
        // The new profile waits on its first page while carol writes: its device joins at sign-in.
        program
            = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("alice-new-desktop")), on_.service().port());

        STEP("carol writes to alice's first device");
        const QJsonObject made
            = carol_->command(op("create_group",
                                 {{QStringLiteral("name"), kNewDeviceGroupName},
                                  {QStringLiteral("members"), QJsonArray {QStringLiteral("alice")}}}));
        const qint64 group = qint64(made.value(QStringLiteral("chat")).toDouble());
        CHECK(group != 0, carol_->errorText());
        for (int text = 1; text <= 4; ++text)
            CHECK(sendText(*carol_, group, QStringLiteral("group text %1").arg(text)), carol_->errorText());
        const qint64 single = carol_->openChat(QStringLiteral("alice"));
        CHECK(single != 0, carol_->errorText());
        CHECK(sendText(*carol_, single, QStringLiteral("hello alice")), carol_->errorText());
        for (int text = 0; text < 5; ++text)
            CHECK(!on_.alice().takeMessage(true, zorbel::test::kStallMs).isEmpty(),
                  QStringLiteral("alice's first device missed a text"));

        STEP("alice signs in on a new profile");
        // Nothing she has is sealed for this device: the import ends when its wait for a message runs out.
        CHECK(shortenImportMessageWait(program->client.getImportAccountDataManager()),
              QStringLiteral("the import's wait is not the core's"));
        CHECK(signInByLogin(*program, QStringLiteral("alice"), kNewDevicePassword), program->failure);

        STEP("both chats, nothing counted");
        CHECK(QTest::qWaitFor([&] { return shownRows(*program).size() == 2; }, zorbel::test::kStallMs),
              QStringLiteral("the list shows ") + describe(shownRows(*program)));
        // A count that came would come with the chats; a frame later it still is not there.
        CHECK(program->awaitFrame(), QStringLiteral("no frame drawn"));
        const QMap<qint64, QPair<int, bool>> rows = shownRows(*program);
        for (const QPair<int, bool> &row : rows)
            CHECK(row.first == 0 && !row.second, QStringLiteral("the list shows ") + describe(rows));
    }

    // The single chat with carol opened while it shows nothing: her next texts appear in it as they
    // come, without opening it again.
    void anEmptyChatOpenedShowsTheTextsThatComeAfter()
    {
        QString step;
        auto &program = program_;
        QVERIFY(program);
        STEP("alice opens the empty chat with carol");
        const qint64 single = singleChatId(*program);
        CHECK(single != 0, QStringLiteral("no single chat listed"));
        QQuickItem *view = program->scene.item(road::mainWindowView);
        CHECK(view != nullptr, QStringLiteral("no main window"));
        // A row still sliding into its place takes the click of another: clicked until it is open.
        CHECK(QTest::qWaitFor(
                  [&] {
                      if (view->property("currentChatId").value<Int64>() == single)
                          return true;
                      program->click(road::chatListRow(single));
                      return false;
                  },
                  kNewDeviceAnswerMs),
              QStringLiteral("the chat did not open"));
        CHECK(QTest::qWaitFor([&] { return shownTimeline(*program) != nullptr; }, kNewDeviceAnswerMs),
              QStringLiteral("no timeline shown"));
        CHECK(program->awaitFrame(), QStringLiteral("no frame drawn"));
        CHECK(shownTexts(*program).isEmpty(), shownTexts(*program).join(QStringLiteral(", ")));

        STEP("carol writes twice");
        const qint64 toAlice = carol_->openChat(QStringLiteral("alice"));
        const QStringList texts {QStringLiteral("are you there?"), QStringLiteral("on the new one?")};
        for (const QString &text : texts)
            CHECK(sendText(*carol_, toAlice, text), carol_->errorText());
        CHECK(QTest::qWaitFor([&] { return shownTexts(*program) == texts; }, zorbel::test::kStallMs),
              QStringLiteral("the chat shows ") + shownTexts(*program).join(QStringLiteral(", ")));
    }

    // Texts both ways between the new desktop and carol after alice's first device wrote to her:
    // each shows once on either side, and alice's own text is not taken for one of the first
    // device's.
    void textsBothWaysFromTheNewDevice()
    {
        QString step;
        auto &program = program_;
        QVERIFY(program);
        const qint64 toAlice = carol_->openChat(QStringLiteral("alice"));
        STEP("alice's first device writes to carol");
        const qint64 fromFirst = on_.alice().openChat(QStringLiteral("carol"));
        CHECK(fromFirst != 0, on_.alice().errorText());
        carol_->discardEvents();
        for (int text = 1; text <= 2; ++text) {
            CHECK(sendText(on_.alice(), fromFirst, QStringLiteral("from the first device %1").arg(text)),
                  on_.alice().errorText());
            CHECK(!carol_->takeMessage(true, zorbel::test::kStallMs).isEmpty(), carol_->errorText());
        }

        STEP("alice writes from the new desktop");
        const QString mine = QStringLiteral("from the new desktop");
        TYPE("messageEditor.textArea", mine);
        program->scene.keyClick(Qt::Key_Return);
        const QJsonObject received = carol_->takeMessage(true, zorbel::test::kStallMs, toAlice);
        CHECK(received.value(QStringLiteral("text")).toString() == mine, carol_->errorText());
        CHECK(heldTimes(*carol_, toAlice, mine) == 1,
              QStringLiteral("carol holds it %1 times").arg(heldTimes(*carol_, toAlice, mine)));

        STEP("carol answers");
        const QString answer = QStringLiteral("got it on the new one");
        CHECK(sendText(*carol_, toAlice, answer), carol_->errorText());
        CHECK(QTest::qWaitFor([&] { return shownTexts(*program).count(answer) == 1; }, zorbel::test::kStallMs),
              QStringLiteral("the chat shows ") + shownTexts(*program).join(QStringLiteral(", ")));
        CHECK(shownTexts(*program).count(mine) == 1, shownTexts(*program).join(QStringLiteral(", ")));
    }

    // dora's desktop hears that she signed in on another device: the notice's chat offers neither
    // adding, blocking nor calling anybody, takes no text, and reading it clears its count.
    void theNoticeOfAnotherDeviceIsReadInItsOwnChat()
    {
        QString step;
        // One program at a time: the one of the test above goes first.
        program_.reset();
        auto program
            = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("dora-desktop")), on_.service().port());

        STEP("wizard");
        CHECK(signUpByWizard(*program, QStringLiteral("dora"), kNewDevicePassword, QStringLiteral("Dora")),
              program->failure);

        STEP("dora signs in on her phone");
        E2eClient phone(QStringLiteral("dora-phone"), on_.path(QStringLiteral("dora-phone")));
        CHECK(search_device_steps::signInAnotherDevice(phone, on_.service().port(), QStringLiteral("dora"),
                                                       kNewDevicePassword)
                  != 0,
              phone.errorText());
        CHECK(awaitOnlyRow(*program, 1, zorbel::test::kStallMs),
              QStringLiteral("the list shows ") + describe(shownRows(*program)));

        STEP("the notice's chat");
        const qint64 chat = onlyChatId(*program);
        CHECK(onlyChatRow(*program)->property("title").toString() == AppInfo::targetName(),
              QStringLiteral("the notice's chat is titled ") + onlyChatRow(*program)->property("title").toString());
        CHECK(program->click(road::chatListRow(chat)), program->failure);
        const auto notices = [&] {
            return textsTopToBottom(itemsNamed(shownTimeline(*program), road::messageEntryServiceText), "text")
                .join(QLatin1String(" | "));
        };
        CHECK(QTest::qWaitFor([&] { return notices().contains(QLatin1String("Detected a new login")); },
                              kNewDeviceAnswerMs),
              QStringLiteral("the timeline shows ") + notices());
        CHECK(program->awaitFrame(), QStringLiteral("no frame drawn"));
        roadShot(QStringLiteral("new-device-notice"));
        for (const QString &control :
             {QStringLiteral("chatWorkspaceHeader.add"), QStringLiteral("chatWorkspaceHeader.block"),
              road::chatWorkspaceHeaderCallButton, road::messageEditorTextArea}) {
            QQuickItem *item = program->scene.item(control);
            CHECK(!item || !item->isVisible(), control + QStringLiteral(" shows in the notice's chat"));
        }
        CHECK(awaitOnlyRow(*program, 0, zorbel::test::kStallMs),
              QStringLiteral("the list shows ") + describe(shownRows(*program)));
        phone.stop();

        STEP("the desktop starts again");
        program.reset();
        // A new process knows no device bot until its core says which chat it is.
        Chat::deviceBotChatId().store(0);
        program = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("dora-desktop")), on_.service().port());
        CHECK(awaitOnlyRow(*program, 0, zorbel::test::kStallMs),
              QStringLiteral("the list shows ") + describe(shownRows(*program)));
        CHECK(onlyChatRow(*program)->property("title").toString() == AppInfo::targetName(),
              QStringLiteral("the notice's chat is titled ") + onlyChatRow(*program)->property("title").toString());
        program.reset();
    }

    // erin's desktop is closed while she signs in on her phone: when it starts again, the notice of
    // the phone is in its chat, counted once.
    void theNoticeOfADeviceThatCameWhileAwayShowsOnReturn()
    {
        QString step;
        const QString profile = on_.path(QStringLiteral("erin-desktop"));
        auto program = std::make_unique<ProgramOverCore>(profile, on_.service().port());

        STEP("wizard");
        CHECK(signUpByWizard(*program, QStringLiteral("erin"), kNewDevicePassword, QStringLiteral("Erin")),
              program->failure);

        STEP("erin signs in on her phone while the desktop is closed");
        program.reset();
        E2eClient phone(QStringLiteral("erin-phone"), on_.path(QStringLiteral("erin-phone")));
        CHECK(search_device_steps::signInAnotherDevice(phone, on_.service().port(), QStringLiteral("erin"),
                                                       kNewDevicePassword)
                  != 0,
              phone.errorText());
        phone.stop();

        program = std::make_unique<ProgramOverCore>(profile, on_.service().port());
        STEP("the desktop starts again");
        CHECK(awaitOnlyRow(*program, 1, zorbel::test::kStallMs),
              QStringLiteral("the list shows ") + describe(shownRows(*program)));
        CHECK(onlyChatRow(*program)->property("title").toString() == AppInfo::targetName(),
              QStringLiteral("the notice's chat is titled ") + onlyChatRow(*program)->property("title").toString());
        CHECK(program->click(road::chatListRow(onlyChatId(*program))), program->failure);
        const auto notices = [&] {
            return textsTopToBottom(itemsNamed(shownTimeline(*program), road::messageEntryServiceText), "text");
        };
        CHECK(QTest::qWaitFor([&] { return notices().filter(QLatin1String("Detected a new login")).size() == 1; },
                              kNewDeviceAnswerMs),
              QStringLiteral("the timeline shows ") + notices().join(QLatin1String(" | ")));
        program.reset();
    }

private:
    AliceOnService on_ {QStringLiteral("desktop-new-device")};
    std::unique_ptr<E2eClient> carol_;
    std::unique_ptr<ProgramOverCore> program_;
};

ZORBEL_TEST(TstDesktopNewDevice)
#include "tst_desktop_new_device.moc"
