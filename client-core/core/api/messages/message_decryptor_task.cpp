/*
 * Runs decryption jobs one after another on the thread the task was moved to and reports each
 * outcome by signal. onProcessAllMessage queues a record and drains the queue, while process hands
 * each record to a new FilesJoiner that reads the headers and, if asked for, the body. The key
 * table and the stop flag are the state shared with other threads, the first behind a mutex and
 * the second atomic. The queue and the running flag have no lock and rely on staying on one
 * thread.
 */
#include "message_decryptor_task.h"

#include "files_joiner.h"

#include "core/cryptocontainer/filesystem_interface.h"
#include "core/storages/local_cached_certificates_storage_interface.h"
#include "core/utils/thread_sanitizer.h"

#include <QMutexLocker>

Q_LOGGING_CATEGORY(lcMessageDecryptorTask, "c.mesgs.ap")

namespace CoreApi {
namespace ApiV2 {

MessageDecryptorTask::MessageDecryptorTask(std::shared_ptr<QThread> thread,
                                           std::weak_ptr<FileSystemInterface> fileSystem, QString uploadsPath,
                                           QString downloadsPath, QString chatsRootPath,
                                           std::weak_ptr<LocalCachedCertificatesStorageInterface> certificatesStorage,
                                           QObject *parent)
    : QObject(parent)
    , uploadsPath_(std::move(uploadsPath))
    , downloadsPath_(std::move(downloadsPath))
    , chatsRootPath_(std::move(chatsRootPath))
    , fileSystem_(std::move(fileSystem))
    , certificatesStorage_(std::move(certificatesStorage))
    , stopped_(1)
{
    // Qt can carry a custom type through a queued connection only if it is registered, so the
    // signal's argument types are registered before any job can run.
    registerParseResultMetaType();
    qRegisterMetaType<std::shared_ptr<CoreApi::ApiV2::FileForDeviceExInternal2>>(
        "std::shared_ptr<CoreApi::ApiV2::FileForDeviceExInternal2>");
    qRegisterMetaType<CoreApi::ApiV2::MessageDownloadAttributes>("CoreApi::ApiV2::MessageDownloadAttributes");
    qCDebug(lcMessageDecryptorTask) << logName().constData() << "MessageDecryptorTask" << this;
    // With a null thread the task stays on the thread that made it. Qt does not move an object
    // that has a parent, so a task that gets a thread must be made without one.
    if (thread)
        moveToThread(thread.get());
}

MessageDecryptorTask::~MessageDecryptorTask()
{
    qCDebug(lcMessageDecryptorTask) << logName().constData() << "~MessageDecryptorTask" << this;
}

void MessageDecryptorTask::setECKeys(const OwnEcKeys &keys)
{
    QMutexLocker locker(&ecKeysLock_);
    ecKeys_ = keys;
}

// Copies under the lock and returns the copy, so a long job never blocks setECKeys.
OwnEcKeys MessageDecryptorTask::ecKeysCopy() const
{
    QMutexLocker locker(&ecKeysLock_);
    return ecKeys_;
}

// Relaxed order is enough because the flag stands alone: no other data is published through it.
void MessageDecryptorTask::setStopped(bool stopped)
{
    stopped_.storeRelaxed(stopped ? 1 : 0);
}

void MessageDecryptorTask::onProcessAllMessage(std::shared_ptr<FileForDeviceExInternal2> msg)
{
    qCDebug(lcMessageDecryptorTask) << logName().constData() << "onProcessAllMessage";
    // Queued before the running check, so a record that arrives during a job is not lost. If B is
    // delivered while A waits inside process, this nested call only queues B and returns, and the
    // outer loop takes B once A is done. Without the check, B would run in the middle of A.
    waiting_.enqueue(std::move(msg));
    if (running_)
        return;
    running_ = true;
    while (!waiting_.isEmpty())
        process(waiting_.dequeue());
    // Cleared before the release, so that event() no longer sees a running job when the held
    // deletion goes ahead.
    running_ = false;
    deleteHold_.release(this);
}

bool MessageDecryptorTask::event(QEvent *event)
{
    // Made on the core's starting thread and moved here in the constructor.
    zorbel::seeMovedObjectHandOver(this, event);
    // An event that the hold keeps back counts as handled and does not reach QObject, which would
    // otherwise delete the task under the running job.
    return deleteHold_.hold(event, running_) || QObject::event(event);
}

void MessageDecryptorTask::process(const std::shared_ptr<FileForDeviceExInternal2> &msg)
{
    // The strong references keep the container and the storage alive until this job returns, even
    // if their owners let go meanwhile.
    const std::shared_ptr<FileSystemInterface> fileSystem = fileSystem_.lock();
    const std::shared_ptr<LocalCachedCertificatesStorageInterface> storage = certificatesStorage_.lock();
    // A null record ends with the log line and sends no signal.
    if (!msg) {
        qCWarning(lcMessageDecryptorTask) << logName().constData() << "onProcessAllMessage"
                                          << "no download record";
        return;
    }
    if (!fileSystem || !storage) {
        qCCritical(lcMessageDecryptorTask) << logName().constData() << "MessageDecryptorTask: Container was destroyed";
        return;
    }
    FilesJoiner joiner(fileSystem, msg, ecKeysCopy(), downloadsPath_, chatsRootPath_, storage);

    const ParseResult headers = joiner.parseHeaders();
    if (headers != ResultSuccess) {
        qCCritical(lcMessageDecryptorTask) << logName().constData() << "onProcessAllMessage"
                                           << "Parse headers failed with result:" << headers;
        // Failures carry empty attributes and an empty path; only a successful result comes with
        // the joiner's values.
        emit callbackProcessAllMessageResult(msg, headers, MessageDownloadAttributes(), QString());
        return;
    }
    // Without this flag the job stops after the headers and still reports success, with the
    // attributes known by then.
    if (msg->fullAtDecryption) {
        const ParseResult body = joiner.parseFileBody(stopped_);
        if (body != ResultSuccess) {
            qCCritical(lcMessageDecryptorTask) << logName().constData() << "onProcessAllMessage"
                                               << "Parse file body failed result:" << body;
            emit callbackProcessAllMessageResult(msg, body, MessageDownloadAttributes(), QString());
            return;
        }
    }
    qCDebug(lcMessageDecryptorTask) << logName().constData() << "onProcessAllMessage"
                                    << "result: " << ResultSuccess;
    emit callbackProcessAllMessageResult(msg, ResultSuccess, joiner.attributes(), joiner.outputPath());
}

} // namespace ApiV2
} // namespace CoreApi

#include "moc_message_decryptor_task.cpp"
