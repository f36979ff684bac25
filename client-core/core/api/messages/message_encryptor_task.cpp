/*
 * Drives a FileSplitter through the steps that turn a pending upload into block files, or through
 * the shorter pair that renews the header of blocks already made. Both slots pass through
 * runInTurn, which queues the job and lets the outermost call work the queue empty. Within a job
 * the first failing step picks the result code and ends it, and the upload is marked encrypted
 * only after the last step has succeeded. The upload itself carries the outcome: its fields are
 * filled before the signal hands it back.
 */
#include "message_encryptor_task.h"

#include "file_splitter.h"
#include "header_processor.h"
#include "message_encryptor.h"

#include "core/cryptocontainer/filesystem_interface.h"
#include "core/types/errors_reports_api_interface.h"
#include "core/utils/text/text_entity_utils.h"
#include "core/utils/thread_sanitizer.h"

#include <QThread>

Q_LOGGING_CATEGORY(lcMessageEncryptorTask, "c.mesgs.ap")

namespace CoreApi {
namespace ApiV2 {

namespace {

using Result = MessageSendReceiverApiInterface::Result;

// The content type is read as ASCII up to its first zero byte, as the receivers read it.
QString mimeTypeUpToZero(const PendingUpload &upload)
{
    // "image/png" followed by two zero bytes gives "image/png"; with no zero byte, indexOf returns
    // -1 and the whole array is taken; a leading zero byte gives an empty type.
    const QByteArray &type = upload.attributes.mimeType;
    const int end = type.indexOf('\0');
    return QString::fromLatin1(end < 0 ? type : type.left(end));
}

} // namespace

// Qt does not move an object that has a parent, so a parent fits only with a null thread.
MessageEncryptorTask::MessageEncryptorTask(const std::shared_ptr<QThread> &thread,
                                           std::weak_ptr<FileSystemInterface> fileSystem, const QString &uploadsPath,
                                           QObject *parent, std::shared_ptr<ErrorsReportsApiInterface> errorsReportsApi)
    : QObject(parent)
    , fileSystem_(std::move(fileSystem))
    , uploadsPath_(uploadsPath)
    , errorsReportsApi_(std::move(errorsReportsApi))
{
    // Both result signals carry these types, and a queued delivery can copy its arguments only
    // when their types are registered.
    qRegisterMetaType<MessageSendReceiverApiInterface::Result>();
    qRegisterMetaType<std::shared_ptr<PendingUpload>>();
    qCDebug(lcMessageEncryptorTask) << "MessageEncryptorTask" << this;
    if (thread)
        moveToThread(thread.get());
    // Made here, it is handed to its thread under Qt's locks, which the thread sanitizer does not see.
    zorbel::tsanRelease(this);
}

MessageEncryptorTask::~MessageEncryptorTask()
{
    qCDebug(lcMessageEncryptorTask) << "~MessageEncryptorTask" << this;
}

void MessageEncryptorTask::setStopped(bool stopped)
{
    // Relaxed order is enough: the flag publishes no other data, and a split may notice it one
    // read later.
    stopped_.storeRelaxed(stopped ? 1 : 0);
}

void MessageEncryptorTask::splitFileIntoBlocks(std::shared_ptr<PendingUpload> uploadPtr)
{
    runInTurn(Job::Split, uploadPtr);
}

void MessageEncryptorTask::reencryptFileBlocks(std::shared_ptr<PendingUpload> uploadPtr)
{
    runInTurn(Job::Reencryption, uploadPtr);
}

// A job that arrives while another waits in a container call only joins the queue and returns. If
// split A is running and re-encryption B is delivered inside it, B's call finds running_ set and
// leaves; the loop that started A takes B once A returns.
void MessageEncryptorTask::runInTurn(Job job, const std::shared_ptr<PendingUpload> &upload)
{
    waiting_.enqueue({job, upload});
    if (running_)
        return;
    running_ = true;
    while (!waiting_.isEmpty()) {
        // Taken out by value, because a nested call may enqueue while this job runs; the copy also
        // keeps the upload alive until the job ends.
        const QPair<Job, std::shared_ptr<PendingUpload>> next = waiting_.dequeue();
        if (next.first == Job::Split)
            split(next.second);
        else
            reencrypt(next.second);
    }
    // Cleared before the hold is released, so that event() no longer holds a deletion back;
    // nothing may touch the object after the release.
    running_ = false;
    deleteHold_.release(this);
}

bool MessageEncryptorTask::event(QEvent *event)
{
    zorbel::tsanAcquire(this);
    return deleteHold_.hold(event, running_) || QObject::event(event);
}

void MessageEncryptorTask::split(const std::shared_ptr<PendingUpload> &uploadPtr)
{
    // The strong pointer keeps the container open for the whole job, even if its owners let go
    // meanwhile.
    const std::shared_ptr<FileSystemInterface> fileSystem = fileSystem_.lock();
    if (!fileSystem) {
        qCCritical(lcMessageEncryptorTask) << logName().constData() << "EncryptorTask Container was destroyed";
        return;
    }
    FileSplitter splitter(fileSystem, uploadPtr, FileSplitter::ClearBlocks);
    splitter.setObjectName(objectName() + QStringLiteral("FileSplitter"));

    if (!splitter.makePublicHeader()) {
        emit callbackSplitResult(Result::EncryptionError, uploadPtr);
        return;
    }
    if (!splitter.makeEncryptedHeader()) {
        emit callbackSplitResult(Result::FileIoError, uploadPtr);
        return;
    }
    // Only this step looks at the stop flag, so a message without content is finished whatever the
    // flag says.
    if (haveContent(mimeTypeUpToZero(*uploadPtr)) && !splitter.makeBlocksFromFile(stopped_)) {
        qCWarning(lcMessageEncryptorTask) << logName().constData() << "ERROR: failed make blocks from file!";
        emit callbackSplitResult(Result::FileIoError, uploadPtr);
        return;
    }
    // A stop the service asked for meanwhile stays: it is what the service acts on next.
    uploadPtr->state.setUnlessStopped(PendingUpload::Encrypted);
    // Read off the splitter only now, when all its steps have added their part.
    uploadPtr->macXor = splitter.macXor();
    uploadPtr->encryptedSize = qint64(splitter.encryptedSize());
    uploadPtr->blocksCount = qint16(splitter.blocksCount());
    uploadPtr->fileHash = splitter.contentHash();
    emit callbackSplitResult(Result::Success, uploadPtr);
}

void MessageEncryptorTask::reencrypt(const std::shared_ptr<PendingUpload> &uploadPtr)
{
    const std::shared_ptr<FileSystemInterface> fileSystem = fileSystem_.lock();
    if (!fileSystem) {
        qCCritical(lcMessageEncryptorTask) << logName().constData() << "EncryptorTask Container was destroyed";
        return;
    }
    // Files "1" and "2" stay encrypted under the stored key: a set that cannot be reused would
    // make the splitter draw a new key, and the message would no longer decrypt.
    if (!uploadPtr->certificatesInfo.isValid()) {
        qCCritical(lcMessageEncryptorTask)
            << logName().constData() << "ERROR: stored key set not usable for re-encryption";
        emit reencryptFinished(Result::EncryptionError, uploadPtr);
        return;
    }
    // KeepBlocks, because fixupEncryptedHeader changes a file that must still be there. The sizes,
    // block count and hashes recorded by the first split stay as they are.
    FileSplitter splitter(fileSystem, uploadPtr, FileSplitter::KeepBlocks);
    if (!splitter.makePublicHeader()) {
        emit reencryptFinished(Result::EncryptionError, uploadPtr);
        return;
    }
    if (!splitter.fixupEncryptedHeader()) {
        emit reencryptFinished(Result::FileIoError, uploadPtr);
        return;
    }
    uploadPtr->state.setUnlessStopped(PendingUpload::Encrypted);
    emit reencryptFinished(Result::Success, uploadPtr);
}

bool MessageEncryptorTask::prepareNewPublicHeader(std::shared_ptr<PendingUpload> uploadPtr)
{
    MessageEncryptor encryptor;
    const CachedCertificatesInfo &certificates = uploadPtr->certificatesInfo;
    // The encryptor was born with a random key; wrapping that one would give the receivers a key
    // that opens nothing. A stored key that is empty or not 32 bytes long ends here, before any
    // header is made.
    if (!encryptor.setEncryptionParams({certificates.key, certificates.aad})) {
        qCCritical(lcMessageEncryptorTask) << "ERROR: Unable to set encryption params to prepare new public header";
        return false;
    }
    encryptor.init();
    if (!HeaderProcessor::createPublicHeader(encryptor, uploadPtr)) {
        qCCritical(lcMessageEncryptorTask) << "ERROR: create public header failed";
        return false;
    }
    return true;
}

} // namespace ApiV2
} // namespace CoreApi

#include "moc_message_encryptor_task.cpp"
