// What opening a large chat costs through the messages model: one chat of 100000 stored messages
// with consecutive server ids in the encrypted container, the model's cache emptied before each
// run, the median of 100 runs of the newest 50 and of 50 around the first unread message in the
// middle (25 before it), as the chats model knows the last read message, and for comparison as
// only the storage knows it. Every page is whole, so none asks the server. The model's debug lines
// are off, as in a log that keeps only warnings (--debug-lines writes them to standard error); the
// client is online. Run by hand: build/bench/messages_paging_bench [--debug-lines].
// Prints median, fastest and slowest in ms (target: median under 5 ms for the first two).
#include "bench_timing.h"
#include "messages_model_fixture.h"
#include "messages_page_recorder.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr qint64 kChat = 5;
constexpr qint64 kMessages = 100000;
constexpr int kPack = 1000;
constexpr int kRuns = 100;
constexpr int kCount = 50;
constexpr int kOffset = -25;
constexpr qint64 kLastRead = kMessages / 2;
constexpr double kTargetMs = 5;

struct Page
{
    const char *name;
    std::function<void(qint64 requestId, PageRecorder &pages)> request;
    // The server id of the page's first message.
    qint64 firstServerId;
    // Whether the median must be under the target.
    bool targeted;
};

bool whole(MessagesModelFixture &f, const CoreApi::MessagesIdsResultV2 &page, qint64 firstServerId)
{
    if (page.result != 0 || page.messagesIds.size() != kCount)
        return false;
    for (int i = 0; i < page.messagesIds.size(); ++i) {
        const auto message = f.model->getMessageById(page.messagesIds.at(i));
        if (!message || message->serverMessageId != firstServerId + i)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (!application.arguments().contains(QStringLiteral("--debug-lines")))
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    MessagesModelFixture f;
    f.stateDispatcher->setOnlineState(true);
    f.singleChat(kChat, 500, f.peerHash()).lastReadMessageId = kLastRead;

    const auto fillStart = Clock::now();
    for (qint64 serverId = 1; serverId <= kMessages; serverId += kPack) {
        f.storage->beginTransaction();
        for (qint64 id = serverId; id < serverId + kPack && id <= kMessages; ++id) {
            if (f.storeInChat(kChat, id) == 0) {
                std::printf("storing message %lld failed\n", static_cast<long long>(id));
                return 1;
            }
        }
        f.storage->commitTransaction();
    }
    QList<qint64> read;
    if (!f.storage->updateReadStatusWithReadPtr(kChat, f.myHash(), kLastRead, read, CoreApi::MessageType::Incoming)
        || read.size() != kLastRead) {
        std::printf("marking the first %lld messages read failed\n", static_cast<long long>(kLastRead));
        return 1;
    }
    std::printf("stored %lld messages, the first %lld read, in %.0f ms\n", static_cast<long long>(kMessages),
                static_cast<long long>(kLastRead), millisecondsSince(fillStart));

    const std::vector<Page> pages {
        {"newest 50 (requestChatMessagesFromLastV2)",
         [&](qint64 requestId, PageRecorder &recorder) {
             f.model->requestChatMessagesFromLastV2(requestId, kChat, 0, kCount, recorder.delegate());
         },
         kMessages - kCount + 1, true},
        {"50 around the first unread (requestChatMessagesFromFirstUnread, offset -25)",
         [&](qint64 requestId, PageRecorder &recorder) {
             f.model->requestChatMessagesFromFirstUnread(requestId, kChat, kOffset, kCount, recorder.delegate());
         },
         kLastRead + 1 + kOffset, true},
        // The chats model does not know how far the chat is read: the storage finds the message by
        // walking the chat's read messages, one status lookup each; shown for comparison.
        {"50 around the storage's first unread (same, read state only in the storage)",
         [&](qint64 requestId, PageRecorder &recorder) {
             f.chats->chat(kChat)->lastReadMessageId = 0;
             f.model->requestChatMessagesFromFirstUnread(requestId, kChat, kOffset, kCount, recorder.delegate());
             f.chats->chat(kChat)->lastReadMessageId = kLastRead;
         },
         kLastRead + 1 + kOffset, false},
    };

    qint64 requestId = 0;
    for (const Page &page : pages) {
        std::vector<double> times;
        for (int run = 0; run < kRuns; ++run) {
            f.model->removeChatMesagesFromCache(kChat, 0);
            PageRecorder recorder;
            const auto start = Clock::now();
            page.request(++requestId, recorder);
            times.push_back(millisecondsSince(start));
            if (recorder.got.size() != 1 || !whole(f, recorder.got.first(), page.firstServerId)) {
                const auto &got = recorder.got;
                std::printf("%s: not a whole page of %d from server id %lld (%d answers", page.name, kCount,
                            static_cast<long long>(page.firstServerId), int(got.size()));
                if (!got.isEmpty()) {
                    const auto first = got.first().messagesIds.isEmpty()
                        ? nullptr
                        : f.model->getMessageById(got.first().messagesIds.first());
                    std::printf(", result %d, %d messages, first server id %lld", got.first().result,
                                int(got.first().messagesIds.size()),
                                static_cast<long long>(first ? first->serverMessageId : 0));
                }
                std::printf(")\n");
                return 1;
            }
        }
        const Figures figures = figuresOf(times);
        std::printf("%s: median %.2f ms, fastest %.2f ms, slowest %.2f ms", page.name, figures.median, figures.fastest,
                    figures.slowest);
        if (page.targeted)
            std::printf(" (target %.0f ms)\n", kTargetMs);
        else
            std::printf(" (no target)\n");
    }
    if (!f.api->pageRequests().isEmpty()) {
        std::printf("the server was asked for %d pages\n", int(f.api->pageRequests().size()));
        return 1;
    }
    return 0;
}
