#include "core/network/http/file_transfer_watch.h"

#include <QNetworkReply>

namespace CoreApi::ApiV2 {

FileTransferWatch::FileTransferWatch(QNetworkReply *reply, int timeoutMs) : QObject(reply), reply_(reply)
{
    timer_.setSingleShot(true);
    timer_.setInterval(timeoutMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (ended_)
            return;
        stalled_ = true;
        reply_->abort();
    });
    timer_.start();
}

void FileTransferWatch::noteActivity()
{
    if (!ended_)
        timer_.start();
}

void FileTransferWatch::abortForWriteFailure()
{
    abortFor(writeFailed_);
}

void FileTransferWatch::abortForOversize()
{
    abortFor(oversized_);
}

void FileTransferWatch::abortFor(bool &reason)
{
    // The first reason is the one that ended the transfer.
    if (ended_ || writeFailed_ || oversized_)
        return;
    reason = true;
    reply_->abort();
}

bool FileTransferWatch::takeEnd()
{
    if (ended_)
        return false;
    ended_ = true;
    timer_.stop();
    return true;
}

} // namespace CoreApi::ApiV2
