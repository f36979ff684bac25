#pragma once

#include "core/utils/deferred_delete_hold.h"
#include "messagesendreceiverapiinterface.h"
#include "messagesendreceiverstructsV2.h"

#include <QAtomicInt>
#include <QLoggingCategory>
#include <QObject>
#include <QQueue>
#include <QString>

#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcMessageEncryptorTask)

class ErrorsReportsApiInterface;
class QThread;

namespace CoreApi {
class FileSystemInterface;

namespace ApiV2 {

// Encrypts outgoing messages away from the send and receive service's thread: splits a pending
// upload into its block files, or rewrites the public header of one already split after its
// receivers' certificates changed. Lives on the crypto thread; its slots are reached by queued
// calls and run one job at a time in the order queued, each job ending with exactly one of the two
// signals (none when the container is gone). setStopped is called directly from any thread.
// prepareNewPublicHeader is static and runs on the caller's thread.
class MessageEncryptorTask : public QObject
{
    Q_OBJECT
public:
    // Moved to the thread when one is given. The stop flag starts set: the owner clears it before
    // each split it asks for.
    MessageEncryptorTask(const std::shared_ptr<QThread> &thread, std::weak_ptr<FileSystemInterface> fileSystem,
                         const QString &uploadsPath, QObject *parent = nullptr,
                         std::shared_ptr<ErrorsReportsApiInterface> errorsReportsApi = {});
    ~MessageEncryptorTask() override;

    // Any thread. Read by a running split once per piece of content; a set flag fails the split.
    void setStopped(bool stopped);

    const QString &uploadsPath() const { return uploadsPath_; }

signals:
    // Success, EncryptionError (no public header) or FileIoError (a block file not written, or
    // stopped); the same upload the job was given.
    void callbackSplitResult(CoreApi::ApiV2::MessageSendReceiverApiInterface::Result result,
                             std::shared_ptr<CoreApi::ApiV2::PendingUpload> uploadPtr);
    // Success, EncryptionError (the stored key set unusable) or FileIoError ("1" not patched).
    void reencryptFinished(CoreApi::ApiV2::MessageSendReceiverApiInterface::Result result,
                           std::shared_ptr<CoreApi::ApiV2::PendingUpload> uploadPtr);

public slots:
    // Crypto thread. Writes "0", "1" and, for a message with content, "2" into the upload's
    // block directory, emptied first, and on success records the split in the upload.
    void splitFileIntoBlocks(std::shared_ptr<CoreApi::ApiV2::PendingUpload> uploadPtr);
    // Crypto thread. After prepareNewPublicHeader: writes the new "0" and the new header hash at
    // the start of "1", under the key the message was encrypted with; the content stays.
    void reencryptFileBlocks(std::shared_ptr<CoreApi::ApiV2::PendingUpload> uploadPtr);
    // Caller's thread, never for an upload a job is working on. Wraps the upload's stored key and
    // AAD for the certificates it now holds; false, storing nothing, when that cannot be done.
    static bool prepareNewPublicHeader(std::shared_ptr<CoreApi::ApiV2::PendingUpload> uploadPtr);

protected:
    // Crypto thread. The last owner may let go while a job runs the thread's events: the
    // deletion waits until the job is done.
    bool event(QEvent *event) override;

private:
    enum class Job { Split, Reencryption };

    void runInTurn(Job job, const std::shared_ptr<PendingUpload> &upload);
    void split(const std::shared_ptr<PendingUpload> &upload);
    void reencrypt(const std::shared_ptr<PendingUpload> &upload);
    QByteArray logName() const { return objectName().toLatin1(); }

    std::weak_ptr<FileSystemInterface> fileSystem_;
    QAtomicInt stopped_ {1};
    QString uploadsPath_;
    std::shared_ptr<ErrorsReportsApiInterface> errorsReportsApi_;
    // Crypto thread only. A job's blocking container calls may deliver this thread's queued calls
    // while they wait, so a job can arrive inside the running one: it waits here for its turn.
    QQueue<QPair<Job, std::shared_ptr<PendingUpload>>> waiting_;
    bool running_ = false;
    DeferredDeleteHold deleteHold_;
};

} // namespace ApiV2
} // namespace CoreApi
