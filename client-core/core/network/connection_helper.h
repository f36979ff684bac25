#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QHash>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>

class QTimer;

// Results a request reports in place of the server's 64-bit result. Bit 62 marks a failure, as in
// the server's own codes; the high half 0x40000010 keeps them apart from the server's.
namespace ClientResultCode {
// Not sent: the request id already has a waiting watchdog.
constexpr quint64 kOpaqueAlreadyWaiting = 0x4000001000000001ULL;
// The connection dropped before the answer came.
constexpr quint64 kConnectionLost = 0x4000001000000004ULL;
// No answer within the time-out.
constexpr quint64 kTimedOut = 0x4000001000000007ULL;
// Not sent: the client state does not allow the request.
constexpr quint64 kStateNotAllowed = 0x4000001000000011ULL;
// Not sent: the body is larger than a frame or the chunked form can carry.
constexpr quint64 kBodyTooLarge = 0x4000001000000013ULL;
} // namespace ClientResultCode

// The response watchdogs of the requests that wait for an answer, and the reassembly of answers
// that arrive in chunks: one frame per chunk, each carrying the request id, a signed part byte and
// a piece of the body; a part whose low seven bits are all ones (127, or 0xFF for a whole body) is
// the last. Everything runs on the owner's thread (ServerConnectionThread for the frontend
// connection); the timers are made and fire there. Only the request-id counter may be used from
// any thread.
template<typename Owner> class ConnectionHelper
{
public:
    // (timedOut, opaque): true when the time-out fired, false when the watchdogs were erased.
    using Callback = std::function<void(bool, quint64)>;
    // Parses the joined body of a chunked answer and emits the answer's signal.
    using BodyHandler = void (Owner::*)(quint64 opaque, const QByteArray &body);

    static constexpr quint64 kOpaqueCounterStart = 0x8000000000000000ULL;
    // From the first chunk on, each further chunk must follow within this gap, whatever the
    // request's own time-out was.
    static constexpr int kDefaultChunkGapMs = 10000;
    // A peer controls how much it sends in chunks; past these bounds the record is dropped.
    static constexpr int kDefaultMaxPartialBodySize = 16 * 1024 * 1024;
    static constexpr int kDefaultMaxOpenKeyedRecords = 64;

    explicit ConnectionHelper(Owner *owner);
    virtual ~ConnectionHelper();

    ConnectionHelper(const ConnectionHelper &) = delete;
    ConnectionHelper &operator=(const ConnectionHelper &) = delete;

    // Owner's thread. Registers a watchdog for *opaque, drawing a fresh id when *opaque is 0.
    // False, and nothing registered, when that id already waits.
    bool startLongCommandWatchDog(quint64 *opaque, Callback callback, BodyHandler bodyHandler, const QString &name,
                                  int timeoutMs);
    // Owner's thread. Ends one watchdog without its callback; an unknown id is ignored.
    void stopLongCommandWatchDog(quint64 opaque);
    // Owner's thread. Ends every watchdog; unless silent, each callback runs with timedOut false.
    void eraseWatchDogs(bool silent);

    // Owner's thread. One chunk of an answer bound to a watchdog: appended to its body, and the
    // last one hands the joined body to the watchdog's body handler. Chunks of unknown ids and
    // unreadable chunks are dropped.
    void parsePartialPacket(QDataStream &stream);
    // Owner's thread. One chunk of an answer reassembled under (key, opaque) without a watchdog.
    // True with the joined body in *bodyOut when the chunk was the last.
    bool parsePartialPacket(quint64 key, QDataStream &stream, quint64 *opaqueOut, QByteArray *bodyOut);
    // Owner's thread. Drops every keyed record with its chunks.
    void clearPartialPackets();

    // Any thread.
    quint64 nextOpaque() { return ++opaqueCounter_; }
    void resetOpaqueCounter() { opaqueCounter_.store(kOpaqueCounterStart); }

    // Owner's thread.
    bool hasWatchDog(quint64 opaque) const { return watchDogs_.contains(opaque); }
    int watchDogCount() const { return watchDogs_.size(); }
    int openKeyedRecordCount() const;

    // Owner's thread; the defaults above unless a test shortens them.
    void setChunkGapMs(int gapMs) { chunkGapMs_ = gapMs; }
    void setMaxPartialBodySize(int bytes) { maxPartialBodySize_ = bytes; }
    void setMaxOpenKeyedRecords(int count) { maxOpenKeyedRecords_ = count; }

private:
    struct CommandResponseWatchdog
    {
        quint64 opaque = 0;
        QByteArray partialBody;
        QTimer *timer = nullptr;
        Callback callback;
        QString name;
        BodyHandler bodyHandler = nullptr;
    };

    struct PartialCommandsData
    {
        QTimer *timer = nullptr;
        QByteArray data;
    };

    // Owner's thread. A single-shot timer watching the request `opaque`, a spare one when there
    // is. Each timer is connected once, when made, and carries the opaque it watches, so a request
    // and its answer cost no timer made, no connection made or cut and no deletion posted.
    QTimer *takeWatchDogTimer(quint64 opaque);
    // Owner's thread. Keeps the timer, still running, for the next request; past the spares kept
    // it is stopped, cut off and deleted. eraseWatchDogs stops the spares.
    void releaseWatchDogTimer(QTimer *timer);
    static constexpr int kSpareWatchDogTimers = 16;

    void onCommandTimeout(quint64 opaque);
    void onPartialTimeout(quint64 key, quint64 opaque);
    void dropPartialRecord(quint64 key, quint64 opaque);
    bool exceedsBodyBound(const QByteArray &collected, const QByteArray &chunk) const;

    QHash<quint64, CommandResponseWatchdog> watchDogs_;
    QVector<QTimer *> spareWatchDogTimers_;
    QHash<quint64, QHash<quint64, PartialCommandsData>> partialCommands_;
    Owner *owner_;
    std::atomic<quint64> opaqueCounter_ {kOpaqueCounterStart};
    int chunkGapMs_ = kDefaultChunkGapMs;
    int maxPartialBodySize_ = kDefaultMaxPartialBodySize;
    int maxOpenKeyedRecords_ = kDefaultMaxOpenKeyedRecords;
};

class FrontendConnection;
extern template class ConnectionHelper<FrontendConnection>;
