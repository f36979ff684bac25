// What the messages model costs on the incoming road: 10000 received texts, each notified while
// more downloads are queued, collected in packs of 100 and stored into the encrypted container.
// Run by hand: build/bench/messages_model_bench. Prints messages per second (target: 2000).
#include "messages_model_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <cstdio>

namespace {

constexpr int kMessages = 10000;
constexpr double kTargetPerSecond = 2000;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // Ten thousand texts log several lines each: the figure would measure the terminal.
    QLoggingCategory::setFilterRules(QStringLiteral("c.*.debug=false\nc.*.info=false"));
    MessagesModelFixture f;
    f.singleChat(5, 500, f.peerHash());
    // The packs fill long before the timer would.
    f.model->setPackInterval(60000);

    QList<CoreApi::ApiV2::DownloadedMessage> messages;
    for (int i = 1; i <= kMessages; ++i)
        messages.append(f.incoming(i, f.peerHash(), 0, "see you at the office tomorrow " + QByteArray::number(i)));

    QElapsedTimer timer;
    timer.start();
    for (const auto &message : qAsConst(messages))
        f.model->onMessageReceivedNotify(0, message, true);
    const qint64 elapsedMs = qMax<qint64>(timer.elapsed(), 1);

    const qint64 stored = f.rows(QStringLiteral("Messages"));
    const double perSecond = kMessages * 1000.0 / double(elapsedMs);
    std::printf("received %d texts in %lld ms: %.0f messages per second (target %.0f), %lld stored\n", kMessages,
                static_cast<long long>(elapsedMs), perSecond, kTargetPerSecond, static_cast<long long>(stored));
    // The figure is for reading: only a text that was not stored fails the run.
    return stored == kMessages ? 0 : 1;
}
