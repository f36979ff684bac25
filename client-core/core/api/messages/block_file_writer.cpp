/*
 * Moves file writing to a second thread through a bounded queue. write() and run() share queue_
 * under mutex_, and one condition variable signals both freed room and new work or closing. A
 * failed write sets failed_, which a later write() or close() reports. finish() joins the thread
 * before the file is closed or removed.
 */
#include "block_file_writer.h"

namespace CoreApi {
namespace ApiV2 {

BlockFileWriter::~BlockFileWriter()
{
    if (isOpen())
        close();
}

bool BlockFileWriter::open(const QString &path, Observer observer)
{
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    observer_ = std::move(observer);
    closing_ = false;
    failed_ = false;
    position_ = 0;
    // Started last, so run() finds the flags already reset.
    thread_ = std::thread([this] { run(); });
    return true;
}

bool BlockFileWriter::write(const QByteArray &bytes)
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return int(queue_.size()) < kQueuedPieces; });
    if (failed_)
        return false;
    queue_.push_back(bytes);
    position_ += bytes.size();
    changed_.notify_all();
    return true;
}

void BlockFileWriter::run()
{
    for (;;) {
        QByteArray next;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return !queue_.empty() || closing_; });
            // closing_ ends the loop only on an empty queue, which is how finish(true) drains.
            if (queue_.empty())
                return;
            next = std::move(queue_.front());
            queue_.pop_front();
            changed_.notify_all();
        }
        // After a failure pieces are still taken and discarded, so a write() waiting on a full
        // queue wakes.
        if (failed_)
            continue;
        if (observer_)
            observer_(next);
        // A short write is a failure too: the file would be cut without anybody knowing.
        if (file_.write(next) != next.size())
            failed_ = true;
    }
}

void BlockFileWriter::finish(bool drain)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!drain)
            queue_.clear();
        closing_ = true;
        changed_.notify_all();
    }
    thread_.join();
    // Cleared after the join, since run() calls it without the lock.
    observer_ = nullptr;
}

bool BlockFileWriter::close()
{
    finish(true);
    // The buffered bytes reach the disk here; QFile::close() would drop a failure silently.
    const bool written = !failed_ && file_.flush();
    file_.close();
    return written;
}

void BlockFileWriter::remove()
{
    finish(false);
    file_.close();
    file_.remove();
}

} // namespace ApiV2
} // namespace CoreApi
