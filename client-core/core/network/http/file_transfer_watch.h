#pragma once

#include <QObject>
#include <QTimer>

class QNetworkReply;

namespace CoreApi::ApiV2 {

// Watches one file upload or download of the message-service client: a transfer that moves no
// byte for the time-out is aborted and marked stalled, so one dead connection cannot hold the
// caller's one-in-flight queue for ever. Also notes why the client itself aborted a reply, which
// the reply's error alone does not tell apart from a stop. A child of the reply; on its thread.
class FileTransferWatch : public QObject
{
public:
    FileTransferWatch(QNetworkReply *reply, int timeoutMs);

    // Bytes moved: the time-out starts again.
    void noteActivity();
    // The target cannot take the bytes: the reply is aborted.
    void abortForWriteFailure();
    // The answer is longer than the transfer may bring: the reply is aborted.
    void abortForOversize();

    bool stalled() const { return stalled_; }
    bool writeFailed() const { return writeFailed_; }
    bool oversized() const { return oversized_; }
    // True only at the first call: a transfer's end is handled once, however it is reached.
    bool takeEnd();

private:
    void abortFor(bool &reason);

    QNetworkReply *reply_;
    QTimer timer_;
    bool stalled_ = false;
    bool writeFailed_ = false;
    bool oversized_ = false;
    bool ended_ = false;
};

} // namespace CoreApi::ApiV2
