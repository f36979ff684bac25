#include "core/network/connection_helper.h"

#include "core/network/frontend_connection.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QTimer>

namespace {

// The last chunk of a body: part 127, or 0xFF for a body sent whole.
bool isLastPart(qint8 part)
{
    return (static_cast<quint8>(part) & 0x7F) == 0x7F;
}

struct Chunk
{
    quint64 opaque = 0;
    qint8 part = 0;
    QByteArray data;
};

// False when the frame ends before its chunk does.
bool readChunk(QDataStream &stream, Chunk *chunk)
{
    qint64 opaque = 0;
    stream >> opaque >> chunk->part >> chunk->data;
    chunk->opaque = static_cast<quint64>(opaque);
    return stream.status() == QDataStream::Ok;
}

// A request's watchdog: the opaque it watches travels with it, so its one connection, made with
// the timer, serves every request it watches. An ended request leaves its timer running: the next
// request it watches changes only the deadline, and a timer that fires before the deadline it
// watches starts again for the rest, so a request and its answer cost no timer registered with
// the event loop and none released.
class WatchDogTimer : public QTimer
{
public:
    quint64 opaque = 0;
    QDeadlineTimer deadline;
    // When the running timer fires; never after the deadline it watches.
    QDeadlineTimer firesAt;

    void watch(int timeoutMs)
    {
        deadline = QDeadlineTimer(timeoutMs, Qt::PreciseTimer);
        if (isActive() && firesAt.deadline() <= deadline.deadline())
            return;
        start(timeoutMs);
        firesAt = deadline;
    }

    // True when the deadline came; otherwise the timer runs again for what is left of it. A
    // coarse timer may fire a little early: within that slack, the deadline counts as come.
    bool deadlineCame()
    {
        const qint64 left = deadline.remainingTime();
        if (left <= kEarlySlackMs)
            return true;
        start(int(left));
        firesAt = deadline;
        return false;
    }

private:
    static constexpr qint64 kEarlySlackMs = 2;
};

void releaseHelperTimer(QTimer *timer)
{
    if (!timer)
        return;
    timer->stop();
    timer->deleteLater();
}

} // namespace

template<typename Owner> ConnectionHelper<Owner>::ConnectionHelper(Owner *owner) : owner_(owner)
{ }

template<typename Owner> ConnectionHelper<Owner>::~ConnectionHelper()
{
    // The helper may die on another thread than its timers': cut them off from it first, so a
    // timer that fires before its deletion reaches nothing.
    for (const CommandResponseWatchdog &watchDog : qAsConst(watchDogs_)) {
        QObject::disconnect(watchDog.timer, nullptr, nullptr, nullptr);
        watchDog.timer->deleteLater();
    }
    // Stopped spare timers go at once (their connection with them): the helper often dies after
    // its timers' thread has finished, where a deferred deletion would never run. One still
    // running is registered with its thread's event loop and goes the deferred way.
    for (QTimer *timer : qAsConst(spareWatchDogTimers_)) {
        if (timer->isActive()) {
            QObject::disconnect(timer, nullptr, nullptr, nullptr);
            timer->deleteLater();
        } else {
            delete timer;
        }
    }
    for (const auto &records : qAsConst(partialCommands_)) {
        for (const PartialCommandsData &record : records) {
            QObject::disconnect(record.timer, nullptr, nullptr, nullptr);
            record.timer->deleteLater();
        }
    }
}

template<typename Owner>
bool ConnectionHelper<Owner>::startLongCommandWatchDog(quint64 *opaque, Callback callback, BodyHandler bodyHandler,
                                                       const QString &name, int timeoutMs)
{
    if (*opaque != 0 && watchDogs_.contains(*opaque))
        return false;
    if (*opaque == 0)
        *opaque = nextOpaque();
    const quint64 id = *opaque;

    QTimer *const timer = takeWatchDogTimer(id);
    watchDogs_.insert(id, CommandResponseWatchdog {id, QByteArray(), timer, std::move(callback), name, bodyHandler});
    static_cast<WatchDogTimer *>(timer)->watch(timeoutMs);
    return true;
}

template<typename Owner> QTimer *ConnectionHelper<Owner>::takeWatchDogTimer(quint64 opaque)
{
    auto *timer
        = static_cast<WatchDogTimer *>(spareWatchDogTimers_.isEmpty() ? nullptr : spareWatchDogTimers_.takeLast());
    if (!timer) {
        timer = new WatchDogTimer();
        timer->setSingleShot(true);
        QObject::connect(
            timer, &QTimer::timeout, timer,
            [this, timer] {
                if (timer->opaque != 0 && timer->deadlineCame())
                    onCommandTimeout(timer->opaque);
            },
            Qt::DirectConnection);
    }
    timer->opaque = opaque;
    return timer;
}

template<typename Owner> void ConnectionHelper<Owner>::releaseWatchDogTimer(QTimer *timer)
{
    if (!timer)
        return;
    // Kept running: a spare that fires watches nothing and stops.
    static_cast<WatchDogTimer *>(timer)->opaque = 0;
    if (spareWatchDogTimers_.size() < kSpareWatchDogTimers) {
        spareWatchDogTimers_.append(timer);
        return;
    }
    timer->stop();
    // Called from the timer's own time-out too: Qt keeps the running slot alive until it returns.
    QObject::disconnect(timer, &QTimer::timeout, nullptr, nullptr);
    timer->deleteLater();
}

template<typename Owner> void ConnectionHelper<Owner>::onCommandTimeout(quint64 opaque)
{
    const auto found = watchDogs_.find(opaque);
    if (found == watchDogs_.end())
        return;
    qDebug().noquote().nospace() << "FrontendConnection"
                                 << "::[onCommandTimeout lambda](): " << found->name << "()";
    const Callback callback = found->callback;
    QTimer *const timer = found->timer;
    watchDogs_.erase(found);
    if (callback)
        callback(true, opaque);
    releaseWatchDogTimer(timer);
}

template<typename Owner> void ConnectionHelper<Owner>::stopLongCommandWatchDog(quint64 opaque)
{
    const auto found = watchDogs_.find(opaque);
    if (found == watchDogs_.end())
        return;
    releaseWatchDogTimer(found->timer);
    watchDogs_.erase(found);
}

template<typename Owner> void ConnectionHelper<Owner>::eraseWatchDogs(bool silent)
{
    // A callback may start a new request; that one waits for its own answer, so the walk covers
    // the watchdogs that were there when it began.
    const QHash<quint64, CommandResponseWatchdog> erased = std::exchange(watchDogs_, {});
    for (auto it = erased.cbegin(); it != erased.cend(); ++it) {
        qDebug().noquote().nospace() << "FrontendConnection"
                                     << "::eraseWatchDogs(): " << it->name << "()";
        releaseWatchDogTimer(it->timer);
        if (!silent && it->callback)
            it->callback(false, it.key());
    }
    // The connection is gone: no spare needs to keep running until the next one.
    for (QTimer *timer : qAsConst(spareWatchDogTimers_))
        timer->stop();
}

template<typename Owner>
bool ConnectionHelper<Owner>::exceedsBodyBound(const QByteArray &collected, const QByteArray &chunk) const
{
    return static_cast<qint64>(collected.size()) + chunk.size() > maxPartialBodySize_;
}

template<typename Owner> void ConnectionHelper<Owner>::parsePartialPacket(QDataStream &stream)
{
    Chunk chunk;
    if (!readChunk(stream, &chunk)) {
        qCWarning(lcFrontendConnection) << "parsePartialPacket: truncated chunk dropped";
        return;
    }
    const auto found = watchDogs_.find(chunk.opaque);
    if (found == watchDogs_.end())
        return;

    if (exceedsBodyBound(found->partialBody, chunk.data)) {
        qCWarning(lcFrontendConnection) << "parsePartialPacket: answer body over" << maxPartialBodySize_
                                        << "bytes dropped for" << found->name;
        // The request ends as if its answer never came.
        const Callback callback = found->callback;
        releaseWatchDogTimer(found->timer);
        watchDogs_.erase(found);
        if (callback)
            callback(true, chunk.opaque);
        return;
    }

    found->partialBody.append(chunk.data);
    if (!isLastPart(chunk.part)) {
        static_cast<WatchDogTimer *>(found->timer)->watch(chunkGapMs_);
        return;
    }
    const QByteArray body = found->partialBody;
    const BodyHandler bodyHandler = found->bodyHandler;
    stopLongCommandWatchDog(chunk.opaque);
    if (bodyHandler)
        (owner_->*bodyHandler)(chunk.opaque, body);
}

template<typename Owner>
bool ConnectionHelper<Owner>::parsePartialPacket(quint64 key, QDataStream &stream, quint64 *opaqueOut,
                                                 QByteArray *bodyOut)
{
    Chunk chunk;
    const bool complete = readChunk(stream, &chunk);
    *opaqueOut = chunk.opaque;
    if (!complete) {
        qCWarning(lcFrontendConnection) << "parsePartialPacket: truncated chunk dropped, key" << Qt::hex << key;
        return false;
    }

    auto &records = partialCommands_[key];
    auto found = records.find(chunk.opaque);
    if (exceedsBodyBound(found == records.end() ? QByteArray() : found->data, chunk.data)) {
        qCWarning(lcFrontendConnection) << "parsePartialPacket: answer body over" << maxPartialBodySize_
                                        << "bytes dropped, key" << Qt::hex << key;
        dropPartialRecord(key, chunk.opaque);
        return false;
    }
    if (found == records.end()) {
        // A body sent whole needs no record, so a full table never holds it up.
        if (isLastPart(chunk.part)) {
            *bodyOut = chunk.data;
            return true;
        }
        if (openKeyedRecordCount() >= maxOpenKeyedRecords_) {
            qCWarning(lcFrontendConnection) << "parsePartialPacket:" << maxOpenKeyedRecords_
                                            << "chunked answers already open, chunk dropped, key" << Qt::hex << key;
            return false;
        }
        auto *timer = new QTimer();
        timer->setSingleShot(true);
        const quint64 opaque = chunk.opaque;
        QObject::connect(
            timer, &QTimer::timeout, timer, [this, key, opaque] { onPartialTimeout(key, opaque); },
            Qt::DirectConnection);
        found = records.insert(opaque, PartialCommandsData {timer, QByteArray()});
    }

    found->data.append(chunk.data);
    if (!isLastPart(chunk.part)) {
        found->timer->start(chunkGapMs_);
        return false;
    }
    *bodyOut = found->data;
    dropPartialRecord(key, chunk.opaque);
    return true;
}

template<typename Owner> void ConnectionHelper<Owner>::onPartialTimeout(quint64 key, quint64 opaque)
{
    dropPartialRecord(key, opaque);
}

template<typename Owner> void ConnectionHelper<Owner>::dropPartialRecord(quint64 key, quint64 opaque)
{
    const auto records = partialCommands_.find(key);
    if (records == partialCommands_.end())
        return;
    const auto found = records->find(opaque);
    if (found == records->end())
        return;
    releaseHelperTimer(found->timer);
    records->erase(found);
}

template<typename Owner> void ConnectionHelper<Owner>::clearPartialPackets()
{
    const auto dropped = std::exchange(partialCommands_, {});
    for (const auto &records : dropped) {
        for (const PartialCommandsData &record : records)
            releaseHelperTimer(record.timer);
    }
}

template<typename Owner> int ConnectionHelper<Owner>::openKeyedRecordCount() const
{
    int count = 0;
    for (const auto &records : partialCommands_)
        count += records.size();
    return count;
}

template class ConnectionHelper<FrontendConnection>;
