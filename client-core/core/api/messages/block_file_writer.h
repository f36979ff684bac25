#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace CoreApi {
namespace ApiV2 {

// One block file written on a thread of its own, so that the crypto thread reads and encrypts the
// next piece of a content while the last one is hashed and written: the two take about as long
// each. The bytes reach the file in the order handed over, each seen first by the observer, and at
// most kQueuedPieces wait, so memory stays bounded by a few pieces. Opened, fed and closed on one
// thread (the crypto thread); the observer runs on the writer's thread, never after close() or
// remove() returned.
class BlockFileWriter
{
public:
    using Observer = std::function<void(const QByteArray &)>;
    static constexpr int kQueuedPieces = 4;

    BlockFileWriter() = default;
    // An open file is closed as by close().
    ~BlockFileWriter();
    BlockFileWriter(const BlockFileWriter &) = delete;
    BlockFileWriter &operator=(const BlockFileWriter &) = delete;

    // Makes or truncates the file and starts its thread; false, with nothing started, when the
    // file cannot be opened.
    bool open(const QString &path, Observer observer);
    bool isOpen() const { return thread_.joinable(); }
    // Hands the bytes over; false when an earlier write already failed.
    bool write(const QByteArray &bytes);
    // The bytes handed over so far.
    qint64 position() const { return position_; }
    // Waits for every byte handed over, flushes and closes; false when a write or the flush
    // failed. The file stays, whole or as far as it was written.
    bool close();
    // Waits for the thread, drops what it had not written and removes the file.
    void remove();

private:
    void run();
    // Ends the thread: with drain, after what waits is written.
    void finish(bool drain);

    QFile file_;
    Observer observer_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<QByteArray> queue_;
    bool closing_ = false;
    std::atomic<bool> failed_ {false};
    qint64 position_ = 0;
};

} // namespace ApiV2
} // namespace CoreApi
