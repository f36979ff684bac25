// Request/answer pairs per second of a signed-in frontend connection over TLS 1.3 on loopback,
// against an in-process peer that answers each request at once. The requests go out through the
// connection's request slot and come back through its read path, answer handler and signal,
// with a window of requests in flight. Each run is followed by one of a bare TLS client sending the
// same frames to the same peer, so the ratio of the two says what the connection costs over the socket.
// Run by hand: build/bench/frontend_bench [pairs] [window] [runs] [--pair=unread|devices] [--log]
#include "bench_bare_tls_client.h"
#include "bench_tls_peer.h"

#include "core/network/command_stream.h"
#include "core/network/frontend_connection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QMetaMethod>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using zorbel::bench::BareTlsClient;
using zorbel::bench::BenchTlsPeer;
using State = FrontendConnectionInterface::FrontendConnectionState;

constexpr int kConnectWaitMs = 10000;
constexpr int kRunWaitMs = 60000;
constexpr quint64 kChatId = 77;

// One request/answer pair the benchmark can drive, found on the connection by its slot's and
// its signal's names, so the benchmark follows the client as its commands are built.
struct PairKind
{
    const char *name;
    quint16 request;
    quint16 answer;
    const char *slot;
    const char *signal;
    // What follows the opaque and the result in the peer's answer.
    QByteArray answerTail;
};

const PairKind kPairs[] = {
    {"unread", 0x0857, 0x8857, "getChatUnreadMessageCount", "callbackGetChatUnreadMessageCountResult",
     QByteArray(8, '\0')},
    {"devices", 0x0825, 0x8825, "sendGetDeviceList", "callbackDeviceList", QByteArray(4, '\0')},
};

QMetaMethod findMethod(const QMetaObject *meta, const char *name, QMetaMethod::MethodType type)
{
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == type && method.name() == name)
            return method;
    }
    return {};
}

// The signed-in state is set the way the network tests set it until the benchmark signs in.
class BenchConnection : public FrontendConnection
{
public:
    BenchConnection() : FrontendConnection(nullptr, nullptr, nullptr, {}) { }
    using FrontendConnection::doDeinitialize;
    using FrontendConnection::doInitialize;
    using FrontendConnection::storeClientState;
};

// Keeps the window full: each answer sends the next request until the run's count has gone.
class PairDriver : public QObject
{
    Q_OBJECT
public:
    PairDriver(BenchConnection *connection, QMetaMethod request, bool requestTakesChat)
        : connection_(connection), request_(request), requestTakesChat_(requestTakesChat)
    { }

    // Seconds for the pairs, or a negative value when the answers stopped coming.
    double run(int pairs, int window)
    {
        pairs_ = pairs;
        sent_ = 0;
        answered_ = 0;
        failed_ = 0;
        QEventLoop loop;
        loop_ = &loop;
        QTimer::singleShot(kRunWaitMs, &loop, [&loop] { loop.exit(1); });
        QElapsedTimer timer;
        timer.start();
        while (sent_ < std::min(window, pairs_))
            sendNext();
        const int timedOut = answered_ < pairs_ ? loop.exec() : 0;
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        loop_ = nullptr;
        return timedOut || failed_ ? -1.0 : seconds;
    }

    int answered() const { return answered_; }
    int failed() const { return failed_; }

public slots:
    void onAnswer(qulonglong, qulonglong result)
    {
        ++answered_;
        if (result != 0)
            ++failed_;
        if (sent_ < pairs_)
            sendNext();
        else if (answered_ >= pairs_ && loop_)
            loop_->exit(0);
    }

private:
    void sendNext()
    {
        const qulonglong opaque = connection_->getUniqueOpaque();
        ++sent_;
        if (requestTakesChat_)
            request_.invoke(connection_, Qt::DirectConnection, Q_ARG(qulonglong, opaque), Q_ARG(qulonglong, kChatId));
        else
            request_.invoke(connection_, Qt::DirectConnection, Q_ARG(qulonglong, opaque));
    }

    BenchConnection *connection_;
    QMetaMethod request_;
    bool requestTakesChat_;
    QEventLoop *loop_ = nullptr;
    int pairs_ = 0;
    int sent_ = 0;
    int answered_ = 0;
    int failed_ = 0;
};

bool waitForState(BenchConnection &connection, State state, int timeoutMs)
{
    QEventLoop loop;
    QObject::connect(&connection, &FrontendConnectionInterface::callbackStateChanged, &loop,
                     [&loop, &connection, state] {
                         if (connection.getClientState() == state)
                             loop.exit(0);
                     });
    QTimer::singleShot(timeoutMs, &loop, [&loop] { loop.exit(1); });
    return connection.getClientState() == state || loop.exec() == 0;
}

// The request frame the connection writes for the pair, with a zero opaque the bare client fills.
QByteArray requestFrame(const PairKind &kind, bool requestTakesChat)
{
    CommandStream frame(kind.request, 0);
    frame << quint64(0);
    if (requestTakesChat)
        frame << quint64(kChatId);
    return frame.data();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int intArgument(const char *text, int fallback)
{
    const int value = std::atoi(text);
    return value > 0 ? value : fallback;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int pairs = 20000;
    int window = 64;
    int runs = 7;
    const char *pairName = nullptr;
    bool log = false;
    std::vector<int *> positional {&pairs, &window, &runs};
    size_t nextPositional = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--pair=", 7) == 0)
            pairName = argv[i] + 7;
        else if (std::strcmp(argv[i], "--log") == 0)
            log = true;
        else if (nextPositional < positional.size()) {
            *positional[nextPositional] = intArgument(argv[i], *positional[nextPositional]);
            ++nextPositional;
        }
    }
    // The connection's debug lines would measure the logging, not the connection.
    if (!log)
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));

    BenchConnection connection;
    const PairKind *kind = nullptr;
    QMetaMethod request;
    QMetaMethod answer;
    for (const PairKind &candidate : kPairs) {
        if (pairName && std::strcmp(pairName, candidate.name) != 0)
            continue;
        request = findMethod(connection.metaObject(), candidate.slot, QMetaMethod::Slot);
        answer = findMethod(connection.metaObject(), candidate.signal, QMetaMethod::Signal);
        if (request.isValid() && answer.isValid()) {
            kind = &candidate;
            break;
        }
        std::fprintf(stderr, "the client has no %s/%s yet for the pair %s\n", candidate.slot, candidate.signal,
                     candidate.name);
    }
    if (!kind) {
        std::fprintf(stderr, "no request/answer pair to drive\n");
        return 1;
    }

    BenchTlsPeer peer(kind->request, kind->answer, kind->answerTail);
    if (!peer.start(QStringLiteral(ZORBEL_TEST_ROOT_CA_FILE), QStringLiteral(ZORBEL_TEST_ROOT_CA_KEY_FILE))) {
        std::fprintf(stderr, "peer: %s\n", qPrintable(peer.errorText()));
        return 1;
    }
    qputenv("ZORBEL_TEST_FORCE_TEST_SERVERS", "127.0.0.1");
    qputenv("ZORBEL_TEST_FORCE_TEST_PORT", QByteArray::number(peer.port()));

    if (!connection.doInitialize()) {
        std::fprintf(stderr, "the connection does not initialize\n");
        return 1;
    }
    connection.connectToServer();
    if (!waitForState(connection, State::StateTlsEstablished, kConnectWaitMs)) {
        std::fprintf(stderr, "no TLS connection to the peer (client state %d)\n", int(connection.getClientState()));
        return 1;
    }
    const QString protocol = connection.getSocketSslConfiguration().sessionProtocol() == QSsl::TlsV1_3
        ? QStringLiteral("TLS 1.3")
        : QStringLiteral("not TLS 1.3");
    connection.storeClientState(State::StateOnline);

    PairDriver driver(&connection, request, request.parameterCount() == 2);
    const QMetaMethod onAnswer = findMethod(driver.metaObject(), "onAnswer", QMetaMethod::Slot);
    QObject::connect(&connection, answer, &driver, onAnswer);

    std::printf("pair %s 0x%04X/0x%04X over %s, %d pairs a run, window %d, %d runs\n", kind->name, kind->request,
                kind->answer, qPrintable(protocol), pairs, window, runs);
    const bool requestTakesChat = request.parameterCount() == 2;
    BareTlsClient bare;
    if (!bare.connectTo(peer.port(), QStringLiteral(ZORBEL_TEST_ROOT_CA_FILE), kConnectWaitMs)) {
        std::fprintf(stderr, "the bare client does not connect: %s\n", qPrintable(bare.errorText()));
        return 1;
    }
    const QByteArray bareFrame = requestFrame(*kind, requestTakesChat);
    // One run of each untimed, for the caches, the allocator and the TLS buffers.
    driver.run(std::min(pairs, 2000), window);
    bare.run(bareFrame, std::min(pairs, 2000), window, kRunWaitMs);
    std::vector<double> rates;
    std::vector<double> bareRates;
    const quint64 answeredBefore = peer.answered();
    for (int i = 0; i < runs; ++i) {
        const double seconds = driver.run(pairs, window);
        if (seconds <= 0) {
            std::fprintf(stderr, "run %d stopped: %d answered, %d failed, the peer answered %llu\n", i + 1,
                         driver.answered(), driver.failed(), static_cast<unsigned long long>(peer.answered()));
            return 1;
        }
        const double bareSeconds = bare.run(bareFrame, pairs, window, kRunWaitMs);
        if (bareSeconds <= 0) {
            std::fprintf(stderr, "bare run %d stopped\n", i + 1);
            return 1;
        }
        rates.push_back(pairs / seconds);
        bareRates.push_back(pairs / bareSeconds);
        std::printf("run %d: %9.0f pairs/s (%.3f s), bare client %9.0f pairs/s, ratio %.2f\n", i + 1, rates.back(),
                    seconds, bareRates.back(), rates.back() / bareRates.back());
    }
    std::vector<double> ratios;
    for (size_t i = 0; i < rates.size(); ++i)
        ratios.push_back(rates[i] / bareRates[i]);
    std::sort(rates.begin(), rates.end());
    std::sort(ratios.begin(), ratios.end());
    std::printf("median %.0f pairs/s, min %.0f, max %.0f\n", rates[rates.size() / 2], rates.front(), rates.back());
    std::printf("bare client median %.0f pairs/s\n", median(bareRates));
    std::printf("ratio to the bare client: median %.2f, min %.2f, max %.2f\n", ratios[ratios.size() / 2],
                ratios.front(), ratios.back());
    // Every pair counted went over the wire: the peer answered exactly the timed requests of both clients.
    const quint64 peerAnswered = peer.answered() - answeredBefore;
    if (peerAnswered != 2 * quint64(pairs) * quint64(runs)) {
        std::fprintf(stderr, "the peer answered %llu requests, not %d\n", static_cast<unsigned long long>(peerAnswered),
                     2 * pairs * runs);
        return 1;
    }

    connection.doDeinitialize();
    peer.stop();
    return 0;
}

#include "frontend_bench.moc"
