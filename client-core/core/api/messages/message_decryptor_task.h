#pragma once

#include "core/utils/deferred_delete_hold.h"
#include "header_processor.h"
#include "messagesendreceiverstructsV2.h"
#include "parse_result.h"

#include <QAtomicInt>
#include <QLoggingCategory>
#include <QMutex>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QThread>

#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcMessageDecryptorTask)

namespace CoreApi {
class FileSystemInterface;
class LocalCachedCertificatesStorageInterface;

namespace ApiV2 {

// Decrypts downloaded messages for the send and receive service away from its thread: one job per
// message, in the order the jobs were queued, each ending with one callbackProcessAllMessageResult
// (or, when the container is gone, with a log line only).
// Lives on the crypto thread: onProcessAllMessage arrives there as a queued call. setECKeys and
// setStopped are called directly from the service's thread. Made with make_shared_delete_later so
// that it dies on its own thread.
class MessageDecryptorTask : public QObject
{
    Q_OBJECT
public:
    // The file system and the certificates storage are held weakly and locked anew by every job.
    // `uploadsPath` is kept for the owner's symmetry with the encryptor task and used nowhere.
    MessageDecryptorTask(std::shared_ptr<QThread> thread, std::weak_ptr<FileSystemInterface> fileSystem,
                         QString uploadsPath, QString downloadsPath, QString chatsRootPath,
                         std::weak_ptr<LocalCachedCertificatesStorageInterface> certificatesStorage,
                         QObject *parent = nullptr);
    ~MessageDecryptorTask() override;

    // Any thread. A job that runs already keeps the table it copied at its start.
    void setECKeys(const OwnEcKeys &keys);
    // Any thread. Read between the pieces of a content block; 1 from construction.
    void setStopped(bool stopped);

signals:
    void callbackProcessAllMessageResult(std::shared_ptr<CoreApi::ApiV2::FileForDeviceExInternal2> msg,
                                         CoreApi::ApiV2::ParseResult result,
                                         CoreApi::ApiV2::MessageDownloadAttributes messageAttributes, QString filePath);

public slots:
    // Crypto thread. The service must leave the record alone until the job's signal arrives.
    void onProcessAllMessage(std::shared_ptr<CoreApi::ApiV2::FileForDeviceExInternal2> msg);

protected:
    // Crypto thread. The last owner may let go while a job runs the thread's events: the
    // deletion waits until the job is done.
    bool event(QEvent *event) override;

private:
    void process(const std::shared_ptr<FileForDeviceExInternal2> &msg);
    OwnEcKeys ecKeysCopy() const;
    QByteArray logName() const { return objectName().toLatin1(); }

    mutable QMutex ecKeysLock_;
    OwnEcKeys ecKeys_;
    QString uploadsPath_;
    QString downloadsPath_;
    QString chatsRootPath_;
    std::weak_ptr<FileSystemInterface> fileSystem_;
    std::weak_ptr<LocalCachedCertificatesStorageInterface> certificatesStorage_;
    QAtomicInt stopped_;
    // Crypto thread only. A job's blocking container calls run this thread's events while they
    // wait, which may deliver the next queued job inside the running one: it waits here instead.
    QQueue<std::shared_ptr<FileForDeviceExInternal2>> waiting_;
    bool running_ = false;
    DeferredDeleteHold deleteHold_;
};

} // namespace ApiV2
} // namespace CoreApi
