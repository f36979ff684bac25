// What the chats API's chat list and timeline cost on a large account in real containers:
// - 5000 chats, half of them single chats with contacts of two credentials each (login and phone),
//   the other half groups of mixed-case names; getChatsListFiltered2 with a one-letter filter,
//   asked from the main thread of the controller on its own core thread (target: median < 20 ms);
// - the newest 50 of one chat of 100000 stored messages through the controller's version-4 page
//   request, beside the messages model's own request for the same page, the model's cache emptied
//   before each run (target: the controller within 1 ms of the model's median).
// The core's debug lines are off, as the core runs by default. Run by hand:
// build/bench/chats_controller_bench [directory] (a temporary directory by default).
#include "bench_contacts.h"
#include "bench_timing.h"
#include "fake_chats_service_messages.h"
#include "fake_contact_id_hash_converter.h"
#include "fake_group_chat_server_api.h"
#include "messages_model_fixture.h"
#include "messages_page_recorder.h"

#include "core/controllers/chatscontroller.h"
#include "core/models/chats/chatsmodel.h"
#include "core/storages/chats_local_storage.h"
#include "core/storages/local_messages_storage.h"
#include "core/utils/async_utils.h"
#include "core/utils/corethread.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

// Runs two independent measurements and folds their targets into one flag. The filter part builds
// a ListWorld on a core thread, seeds it through the storage, and times calls posted to that
// thread from the main one. The page part stays on the calling thread and times the same page
// twice in each run, first from the messages model and then through the controller, comparing the
// answers. A part returns false when it could not be measured; a missed target only clears the
// flag. The two end in different exit codes.
constexpr int kSingleChats = 2500;
constexpr int kGroupChats = 2500;
// Timed runs. The loop in filterFigures makes one call more, 22 in all, and leaves the first out
// of the figures.
constexpr int kRuns = 21;
constexpr double kFilterTargetMs = 20;

constexpr qint64 kChat = 5;
constexpr qint64 kMessages = 100000;
// Messages stored per transaction: 100000 messages go in as 100 packs.
constexpr int kPack = 1000;
constexpr int kPageRuns = 100;
constexpr int kCount = 50;
// Compared with the difference of the two medians, not with the controller's own time.
constexpr double kPageMarginMs = 1;

using CoreApi::ChatsController;

// The chats API's world of the filter: every object made, used and taken down on one core thread.
struct ListWorld
{
    // Supplies the database, the container, the dispatcher and the settings that the objects below
    // are built on, so it is made first and released last.
    std::unique_ptr<ContactsBenchStore> store;
    std::shared_ptr<ContactsModel> contacts;
    std::shared_ptr<ChatsLocalStorage> chatsStorage;
    std::unique_ptr<LocalMessagesStorage> messagesStorage;
    std::shared_ptr<FakeGroupChatServerApi> groups;
    std::shared_ptr<FakeChatsServiceMessages> serviceMessages;
    std::shared_ptr<ChatsModel> chats;
    std::shared_ptr<ChatsController> controller;

    // The order matters: the contacts model has to be up before seeding, which takes its contact
    // ids, and the chats model is made only after the chats are stored, because seeding goes
    // straight to the storage. On false the objects made so far stay in place for takeDown.
    bool bringUp(const QStringList &arguments)
    {
        store = std::make_unique<ContactsBenchStore>(arguments, QStringLiteral("chats_controller_bench"), kSingleChats);
        if (!store->isReady())
            return false;
        QSqlDatabase database = store->database();
        chatsStorage = std::make_shared<ChatsLocalStorage>(nullptr, database);
        messagesStorage = std::make_unique<LocalMessagesStorage>(nullptr, database, store->container(), nullptr);
        groups = std::make_shared<FakeGroupChatServerApi>();
        serviceMessages = std::make_shared<FakeChatsServiceMessages>();
        contacts = store->makeModel();
        if (!chatsStorage->initialize() || !messagesStorage->initialize() || !groups->initialize()
            || !serviceMessages->initialize() || !contacts->initialize()) {
            std::fprintf(stderr, "a storage or model did not initialize\n");
            return false;
        }
        if (!seed()) {
            std::fprintf(stderr, "the chats were not stored\n");
            return false;
        }
        chats = std::make_shared<ChatsModel>(nullptr, store->dispatcher, groups, serviceMessages, chatsStorage,
                                             contacts, store->settings, nullptr);
        if (!chats->initialize())
            return false;
        // Not initialized: the list and the getters it uses read the models directly.
        controller = std::make_shared<ChatsController>(nullptr, nullptr, nullptr, contacts, contacts, chats, nullptr,
                                                       nullptr, nullptr, nullptr, nullptr, nullptr);
        // Checks that all 5000 seeded chats reached the model, so that the filter is not timed
        // over a shorter list.
        QList<qint64> listed;
        chats->getChatsListOrdered(listed);
        if (listed.size() != kSingleChats + kGroupChats)
            std::fprintf(stderr, "%d chats listed\n", int(listed.size()));
        return listed.size() == kSingleChats + kGroupChats;
    }

    // Stores both kinds of chat in one transaction. Single chats get ids 1 to 2500, group ids come
    // back from the storage, and the number ranges starting at 200000 and 300000 do not meet.
    bool seed()
    {
        QList<qint64> contactIds;
        contacts->getContactsList(contactIds);
        // The loops below index contactIds without a check of their own. The groups use it too, so
        // this test covers them only while kGroupChats is no larger than kSingleChats.
        if (contactIds.size() < kSingleChats || !chatsStorage->beginTransaction())
            return false;
        CoreApi::ChatTypeProperties single;
        single.isSingle = true;
        for (int index = 0; index < kSingleChats; ++index) {
            if (!chatsStorage->addNewSingleChatWithId(index + 1, 200000 + index, contactIds.at(index), single))
                return false;
        }
        // A fixed seed gives the same names in each run with the same standard library, so the
        // number of matches stays comparable.
        std::mt19937 random(7);
        std::uniform_int_distribution<int> letter(0, 25);
        for (int index = 0; index < kGroupChats; ++index) {
            ChatsLocalStorageInterface::ChatInfo info;
            info.idOnServer = 300000 + index;
            // Ten letters, with capitals at positions 0, 4 and 8, as in "QwerTyuiOp".
            for (int length = 0; length < 10; ++length)
                info.chatName.append(QChar(QLatin1Char(char((length % 4 == 0 ? 'A' : 'a') + letter(random)))));
            qint64 id = 0;
            // The user as admin and one contact; contact number index is also the partner in
            // single chat index + 1.
            const QList<ChatsLocalStorageInterface::MemberInfo> members {
                {contacts->getMyId(), CoreApi::ChatMemberRole::Admin, QString()},
                {contactIds.at(index), CoreApi::ChatMemberRole::User, QString()}};
            if (!chatsStorage->addNewGroupChat(info, &id) || !chatsStorage->addMembersToChat(id, members))
                return false;
        }
        return chatsStorage->commitTransaction();
    }

    // Releases users before what they use: the controller lets go of the models, the models are
    // deinitialized while their storages still exist, and the store with the database goes last.
    // The null checks let it run after a bringUp that stopped early.
    void takeDown()
    {
        controller.reset();
        if (chats)
            chats->deinitialize();
        if (contacts)
            contacts->deinitialize();
        chats.reset();
        contacts.reset();
        messagesStorage.reset();
        chatsStorage.reset();
        store.reset();
    }
};

// The target is only text here; the comparison is made by the callers and shows in the exit code.
void print(const char *what, const Figures &figures, const char *target)
{
    std::printf("%-58s median %7.3f ms (fastest %.3f, slowest %.3f)%s\n", what, figures.median, figures.fastest,
                figures.slowest, target);
}

// Returns false when nothing could be measured. A missed target still returns true and clears met,
// which is never set back to true.
bool filterFigures(const QStringList &arguments, bool &met)
{
    // Declared before the world, so the pool and its thread outlive the objects living on that
    // thread.
    CoreThreadPool pool;
    const std::shared_ptr<CoreThread> thread = pool.thread(CoreThreadPool::CoreExecutionThread);
    if (!thread)
        return false;
    ListWorld world;
    bool up = false;
    // The call has to be synchronous: the lambda writes to locals by reference, and up is read
    // right after it.
    postSyncCallInThread(thread.get(), [&] { up = world.bringUp(arguments); });
    if (!up) {
        // A partly built world is taken down on the thread that built it, just like a complete
        // one.
        postSyncCallInThread(thread.get(), [&] { world.takeDown(); });
        std::fprintf(stderr, "the chats and contacts did not come up\n");
        return false;
    }
    std::vector<double> times;
    int found = 0;
    for (int run = 0; run <= kRuns; ++run) {
        // The clock covers the whole trip as the main thread sees it: posting the call, waiting
        // for the core thread, the filter itself and the return.
        const auto start = Clock::now();
        postSyncCall(world.controller.get(), [&] {
            found = world.controller->getChatsListFiltered2(QStringLiteral("k"), QStringLiteral("Private messages"))
                        .size();
        });
        // The first run warms the caches.
        if (run > 0)
            times.push_back(millisecondsSince(start));
    }
    postSyncCallInThread(thread.get(), [&] { world.takeDown(); });
    const Figures figures = figuresOf(times);
    std::printf("%d single chats (login and phone each) and %d groups; %d match \"k\"\n", kSingleChats, kGroupChats,
                found);
    print("getChatsListFiltered2 (\"k\") from another thread", figures, " (target < 20 ms)");
    met = met && figures.median < kFilterTargetMs;
    return true;
}

// Calls the model and the controller directly on this thread, so the difference between the
// medians is the controller's own share, without any thread switch.
bool pageFigures(bool &met)
{
    MessagesModelFixture f;
    f.stateDispatcher->setOnlineState(true);
    f.singleChat(kChat, 500, f.peerHash());
    // Packs start at 1, 1001 and so on up to 99001. The inner bound on kMessages would cut the
    // last pack short if the total were not a multiple of kPack.
    for (qint64 serverId = 1; serverId <= kMessages; serverId += kPack) {
        f.storage->beginTransaction();
        for (qint64 id = serverId; id < serverId + kPack && id <= kMessages; ++id) {
            if (f.storeInChat(kChat, id) == 0)
                return false;
        }
        f.storage->commitTransaction();
    }
    // The chats model the controller checks the chat with, on the same container.
    auto settings = std::make_shared<LocalSettingsStorage>(nullptr, f.database());
    // The fixture's chat is entered here again under the same id and the same 500, since the
    // controller looks the chat up in the chats model. It must be stored before that model is
    // initialized.
    auto chatsStorage = std::make_shared<ChatsLocalStorage>(nullptr, f.database());
    auto groups = std::make_shared<FakeGroupChatServerApi>();
    auto serviceMessages = std::make_shared<FakeChatsServiceMessages>();
    auto converter = std::make_shared<FakeContactIdHashConverter>();
    CoreApi::ChatTypeProperties single;
    single.isSingle = true;
    if (!settings->initialize() || !chatsStorage->initialize() || !groups->initialize()
        || !serviceMessages->initialize() || !converter->initialize()
        || !chatsStorage->addNewSingleChatWithId(kChat, 500, 2, single))
        return false;
    auto chats = std::make_shared<ChatsModel>(nullptr, f.stateDispatcher, groups, serviceMessages, chatsStorage,
                                              converter, settings, nullptr);
    if (!chats->initialize() || !chats->isChatExist(kChat))
        return false;
    // Only the chats model and the messages model are given; the page request has to manage with
    // these two.
    const auto controller = std::make_shared<ChatsController>(nullptr, nullptr, nullptr, nullptr, nullptr, chats,
                                                              f.model, nullptr, nullptr, nullptr, nullptr, nullptr);

    std::vector<double> model;
    std::vector<double> api;
    // Counts on across both paths, so no id is used twice: run 0 takes 1 and 2, the last run 199
    // and 200.
    qint64 requestId = 0;
    int wrongPages = 0;
    for (int run = 0; run < kPageRuns; ++run) {
        f.model->removeChatMesagesFromCache(kChat, 0);
        PageRecorder recorder;
        auto start = Clock::now();
        f.model->requestChatMessagesFromLastV2(++requestId, kChat, 0, kCount, recorder.delegate());
        model.push_back(millisecondsSince(start));

        // Emptied a second time within the run, or the controller could be served the page that
        // the model's request has just loaded. Both times this happens outside the timed span.
        f.model->removeChatMesagesFromCache(kChat, 0);
        QList<CoreApi::MessagesIdsResultV2> pages;
        start = Clock::now();
        controller->requestChatMessagesFromMessageV4(
            ++requestId, kChat, ChatsController::REQUEST_CHAT_MESSAGES_LAST_MESSAGEID, 0, kCount,
            ChatsController::ChatMessagesResultDelegateV4::direct(
                [&](const CoreApi::MessagesIdsResultV2 &page) { pages.append(page); }));
        api.push_back(millisecondsSince(start));
        // Both answers must have arrived by the time the requests return; a later one leaves its
        // list empty and counts as wrong. The ids must agree in order as well as in content, and
        // there must be exactly 50.
        if (recorder.got.size() != 1 || pages.size() != 1
            || pages.first().messagesIds != recorder.got.first().messagesIds
            || pages.first().messagesIds.size() != kCount)
            ++wrongPages;
    }
    chats->deinitialize();
    // One wrong page voids the whole measurement, since the two times would then not be for the
    // same work.
    if (wrongPages > 0) {
        std::fprintf(stderr, "%d runs answered another page through the controller\n", wrongPages);
        return false;
    }
    const Figures modelFigures = figuresOf(model);
    const Figures apiFigures = figuresOf(api);
    std::printf("one chat of %lld stored messages, %d runs of the newest %d\n", static_cast<long long>(kMessages),
                kPageRuns, kCount);
    print("the messages model's requestChatMessagesFromLastV2", modelFigures, "");
    print("the controller's requestChatMessagesFromMessageV4 (id 0)", apiFigures, " (target: within 1 ms)");
    // With medians of 2.0 and 2.8 ms the difference of 0.8 meets the target. The difference is
    // signed, so a controller faster than the model passes too.
    met = met && apiFigures.median - modelFigures.median < kPageMarginMs;
    return true;
}

} // namespace

// Exits with 0 when both targets are met, 2 when one is missed and 1 when a part could not run. If
// the filter part fails, the page part is not started.
int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("c.*.debug=false"));
    // Without the program's name. Only the filter part takes the arguments; the page part works in
    // its fixture's own storage.
    const QStringList arguments = application.arguments().mid(1);
    bool met = true;
    if (!filterFigures(arguments, met) || !pageFigures(met))
        return 1;
    return met ? 0 : 2;
}
