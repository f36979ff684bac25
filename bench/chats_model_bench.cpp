// What the chats model costs on a large account inside the encrypted container: starting it over
// 5000 stored chats of 10 members each (4000 of them with messages), then the ordered chat list and
// the total unread count. Run by hand:
// build/bench/chats_model_bench [directory [messages per chat]] (a temporary directory and 3
// messages by default).
#include "bench_container.h"
#include "bench_timing.h"
#include "fake_chats_service_messages.h"
#include "fake_contact_id_hash_converter.h"
#include "fake_group_chat_server_api.h"

#include "core/models/chats/chatsmodel.h"
#include "core/state_dispatcher.h"
#include "core/storages/chats_local_storage.h"
#include "core/storages/local_messages_storage.h"
#include "core/storages/local_settings_storage.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kChats = 5000;
constexpr int kMembersPerChat = 10;
constexpr int kChatsWithMessages = 4000;
constexpr int kDefaultMessagesPerChat = 3;
constexpr int kStarts = 5;
constexpr int kRuns = 20;
constexpr double kStartTargetMs = 1000;
constexpr double kQueryTargetMs = 5;

// Every chat through the storage's own operations, in one transaction: groups with the user as
// admin and nine other members, some muted, most with unread messages.
bool seedChats(ChatsLocalStorage &chats, FakeContactIdHashConverter &contacts)
{
    // Registers contacts 2 to 5011. The last chat's highest member is 2 + 4999 + 8 = 5009, so each
    // member that is stored has a hash to be found by.
    for (qint64 contact = 2; contact < 2 + kChats + kMembersPerChat; ++contact)
        contacts.addContact(contact, QByteArray("member-") + QByteArray::number(contact));
    if (!chats.beginTransaction())
        return false;
    for (int index = 0; index < kChats; ++index) {
        ChatsLocalStorageInterface::ChatInfo info;
        info.idOnServer = 100000 + index;
        info.chatName = QStringLiteral("chat %1").arg(index);
        // The fill byte repeats every 256 chats; what counts here is the 2000 bytes to be read for
        // each chat.
        info.chatAvatar = QByteArray(2000, char(index));
        QList<ChatsLocalStorageInterface::MemberInfo> members {
            {FakeContactIdHashConverter::kMyId, CoreApi::ChatMemberRole::Admin, QString()}};
        // A window of nine contacts that moves by one per chat: chat 0 has 2 to 10, chat 1 has 3
        // to 11. Neighbouring chats therefore share eight of these members.
        for (int other = 0; other < kMembersPerChat - 1; ++other)
            members.append({2 + index + other, CoreApi::ChatMemberRole::User, QStringLiteral("member")});
        qint64 id = 0;
        // Unread counts run from 0 to 8 and add up to 19990 over the 5000 chats, 1990 of it in the
        // 500 muted ones. The mute call is reached only for every tenth chat.
        if (!chats.addNewGroupChat(info, &id) || !chats.addMembersToChat(id, members)
            || !chats.updateUnreadMessagesCount(id, index % 9) || (index % 10 == 0 && !chats.updateChatMuted(id, true)))
            return false;
    }
    return chats.commitTransaction();
}

// Writes to chats 1 to 4000 by number, not by the ids seedChats got back, so it relies on a new
// container numbering its chats from 1. All the messages go into one pack.
bool seedMessages(LocalMessagesStorage &messages, int messagesPerChat)
{
    const QDateTime firstTime = QDateTime::fromMSecsSinceEpoch(1700000000000LL, Qt::UTC);
    if (!messages.beginProcessingMessagePack())
        return false;
    for (int chat = 1; chat <= kChatsWithMessages; ++chat) {
        // 7919 shares no factor with 5000, so each chat gets an offset of its own: 2919 s for chat
        // 1, 838 s for chat 2, which puts chat 1 ahead. Offsets stay below 5000 s, so message 1 of
        // any chat is later than message 0 of every chat.
        for (int message = 0; message < messagesPerChat; ++message) {
            LocalMessagesStorageInterface::_MessageData data;
            data.chatId = chat;
            data.contactId = 2;
            data.text = QStringLiteral("message %1").arg(message);
            // Interleaved, so the newest message of each chat decides its place.
            data.dateTime = firstTime.addSecs(qint64(message) * kChats + (chat * 7919) % kChats);
            data.senderHash = QByteArrayLiteral("member-2");
            qint64 id = 0;
            if (!messages.addNewMessage(data, id, false))
                return false;
        }
    }
    return messages.endProcessingMessagePack();
}

// Only ever raises status to 2, so a later figure that meets its target does not hide an earlier
// miss. A median equal to the target is a miss.
void printFigures(const char *name, const Figures &figures, double targetMs, int &status)
{
    const bool met = figures.median < targetMs;
    std::printf("%-34s median %8.3f ms  (fastest %.3f, slowest %.3f; target < %.0f ms: %s)\n", name, figures.median,
                figures.fastest, figures.slowest, targetMs, met ? "met" : "MISSED");
    if (!met)
        status = 2;
}

} // namespace

// Exits with 0 when all targets are met, 2 when one is missed and 1 when the setup or a check on
// the results fails.
int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // The model's own debug lines would be what is measured.
    QLoggingCategory::setFilterRules(QStringLiteral("c.*=false"));
    const QStringList arguments = application.arguments().mid(1);
    const BenchContainer bench(arguments, QStringLiteral("chats_bench.bin"));
    if (!bench.isOpen())
        return 1;
    // The count is the second argument, so it needs a directory before it. Text that is not a
    // number becomes 0, and then no messages are stored.
    const int messagesPerChat = arguments.size() > 1 ? arguments.at(1).toInt() : kDefaultMessagesPerChat;
    QSqlDatabase database = bench.database();

    // The block that follows ends the life of the storages and the model before the database
    // handle and the container, which are declared outside it.
    int status = 0;
    {
        auto settings = std::make_shared<LocalSettingsStorage>(nullptr, database);
        auto chats = std::make_shared<ChatsLocalStorage>(nullptr, database);
        LocalMessagesStorage messages(nullptr, database, bench.container(), nullptr);
        auto dispatcher = std::make_shared<CoreApi::StateDispatcher>(nullptr);
        auto groups = std::make_shared<FakeGroupChatServerApi>();
        auto serviceMessages = std::make_shared<FakeChatsServiceMessages>();
        auto contacts = std::make_shared<FakeContactIdHashConverter>();
        if (!settings->initialize() || !chats->initialize() || !messages.initialize() || !dispatcher->initialize()
            || !groups->initialize() || !serviceMessages->initialize() || !contacts->initialize()) {
            std::fprintf(stderr, "a storage or neighbour did not initialize\n");
            return 1;
        }
        const auto seedStart = Clock::now();
        if (!seedChats(*chats, *contacts) || !seedMessages(messages, messagesPerChat)) {
            std::fprintf(stderr, "seeding failed: %s\n", qPrintable(chats->lastError().text()));
            return 1;
        }
        std::printf("%d chats of %d members (%d with %d messages each) stored in %.2f s in the container at %s\n",
                    kChats, kMembersPerChat, kChatsWithMessages, messagesPerChat, millisecondsSince(seedStart) / 1000,
                    qPrintable(bench.directory()));

        std::shared_ptr<ChatsModel> model;
        std::vector<double> starts;
        // Each start builds a new model over the same storages. The previous one is deinitialized
        // before the clock starts, so shutting down is not counted as part of starting.
        for (int start = 0; start < kStarts; ++start) {
            if (model)
                model->deinitialize();
            const auto began = Clock::now();
            model = std::make_shared<ChatsModel>(nullptr, dispatcher, groups, serviceMessages, chats, contacts,
                                                 settings, nullptr);
            if (!model->initialize()) {
                std::fprintf(stderr, "the model did not initialize\n");
                return 1;
            }
            starts.push_back(millisecondsSince(began));
        }
        // A model that loaded too few chats would give flattering times, so the count is checked
        // before any figure is printed.
        QList<qint64> listed;
        model->getChatsList(listed);
        if (listed.size() != kChats) {
            std::fprintf(stderr, "%lld chats loaded, not %d\n", qlonglong(listed.size()), kChats);
            return 1;
        }
        // Shown by itself because the median of five starts would hide it; the later starts may
        // profit from caches the first one filled.
        std::printf("first start %.1f ms\n", starts.front());
        printFigures("initialization", figuresOf(starts), kStartTargetMs, status);

        std::vector<double> ordered;
        std::vector<double> unread;
        int total = 0;
        // All 20 runs count, with no warm-up run left out. The list is new in each run, and its
        // size is checked after the time is taken.
        for (int run = 0; run < kRuns; ++run) {
            QList<qint64> ids;
            auto began = Clock::now();
            model->getChatsListOrdered(ids);
            ordered.push_back(millisecondsSince(began));
            if (ids.size() != kChats) {
                std::fprintf(stderr, "the ordered list has %lld chats\n", qlonglong(ids.size()));
                return 1;
            }
            began = Clock::now();
            total = model->getTotalUnreadMessagesCount();
            unread.push_back(millisecondsSince(began));
        }
        printFigures("getChatsListOrdered", figuresOf(ordered), kQueryTargetMs, status);
        // Timed in runs of its own, after the model's, so it shows the storage's share only
        // approximately. It has no target and does not affect the status.
        std::vector<double> storagePart;
        for (int run = 0; run < kRuns; ++run) {
            QList<qint64> ids;
            const auto began = Clock::now();
            chats->getChatsIdsOrdered(ids);
            storagePart.push_back(millisecondsSince(began));
        }
        const Figures storageFigures = figuresOf(storagePart);
        std::printf("  of which the storage's getChatsIdsOrdered: median %.3f ms\n", storageFigures.median);
        printFigures("getTotalUnreadMessagesCount", figuresOf(unread), kQueryTargetMs, status);
        std::printf("total unread: %d\n", total);
        // Done while the storages and neighbours the model was given still exist; they go at the
        // end of this block.
        model->deinitialize();
    }
    return status;
}
