#include "queuemanager.h"

#include "core/api/messages/block_dirs.h"
#include "core/api/messages/storage_batch.h"
#include "core/storages/local_cached_certificates_storage_interface.h"
#include "core/storages/local_cached_requests_storage_interface.h"
#include "core/utils/dcheck.h"
#include "core/utils/text/text_entity_utils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPair>

#include <algorithm>

namespace CoreApi {
namespace ApiV2 {

namespace {

// The queues log with the rest of the send and receive service.
const QLoggingCategory &lcQueueManager()
{
    return lcMessageApi();
}

using Tags = LocalCachedRequestsStorageInterface;

// A download whose page request died with the process has nobody left to hand it to.
constexpr quint32 kHistoryPageOrigin = 2;

std::shared_ptr<PendingUpload> readUploadRow(const CachedRequest &row)
{
    return PendingUpload::fromByteArray(row.id, row.request);
}

std::shared_ptr<FileForDeviceExInternal2> readDownloadRow(const CachedRequest &row)
{
    return FileForDeviceExInternal2::fromByteArray(row.id, row.request);
}

// Of the rows restored for one item only the last written counts: save writes the new row before
// it removes the old one, so a crash in between leaves both. Answers, per restored item, whether it
// is the last of its key.
template<typename Item, typename Key>
QList<bool> lastOfTheirKey(const QList<std::shared_ptr<Item>> &items, Key (*keyOf)(const Item &))
{
    QHash<Key, int> last;
    for (int i = 0; i < items.size(); ++i)
        last.insert(keyOf(*items.at(i)), i);
    QList<bool> result;
    result.reserve(items.size());
    for (int i = 0; i < items.size(); ++i)
        result.append(last.value(keyOf(*items.at(i))) == i);
    return result;
}

QPair<qint64, QString> uploadKey(const PendingUpload &upload)
{
    return qMakePair(upload.attributes.senderMessageId, upload.filePath);
}

QPair<qint64, qint8> downloadKey(const FileForDeviceExInternal2 &download)
{
    return qMakePair(download.downloadId, download.resizeNumber);
}

// The files every received message's block directory holds: its encrypted header and the owner's
// mark. A fetched public header ("0") and content blocks come with few messages.
const QStringList kDownloadBlockFiles {QStringLiteral("1"), QString::fromLatin1(QueueManager::kBlockDirOwnerFile)};

void removeBlocksButFirst(const QString &path)
{
    if (path.isEmpty())
        return;
    QDir dir(path);
    QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeAll(QStringLiteral("1"));
    names.removeAll(QLatin1String(QueueManager::kBlockDirOwnerFile));
    for (const QString &name : qAsConst(names)) {
        const bool removed = QFile::remove(dir.filePath(name));
        DCHECK(removed) << QStringLiteral("Unable to remove dir path: %1, file: %2").arg(dir.absolutePath(), name);
    }
}

} // namespace

QueueManager::QueueManager(const std::shared_ptr<LocalCachedRequestsStorageInterface> &cachedRequests,
                           const std::shared_ptr<LocalCachedCertificatesStorageInterface> &cachedCertificates,
                           Type type)
    : cachedRequests_(cachedRequests), cachedCertificates_(cachedCertificates), type_(type)
{ }

QueueManager::~QueueManager() = default;

bool QueueManager::init(QList<qint64> *priorityUploadIds)
{
    if (!cachedRequests_ || !cachedRequests_->isInitialized())
        return false;
    restoreDownloads();
    restoreUploads(priorityUploadIds);
    qCInfo(lcQueueManager) << "QueueManager: type" << type_ << "restored" << waitingUploads_.size() << "uploads,"
                           << waitingDownloads_.size() << "downloads";
    return true;
}

void QueueManager::restoreDownloads()
{
    const QList<CachedRequest> rows = cachedRequests_->getRequestsByTag(Tags::PendingDownload);
    QList<std::shared_ptr<FileForDeviceExInternal2>> items;
    for (const CachedRequest &row : rows) {
        auto item = readDownloadRow(row);
        if (!item) {
            qCWarning(lcQueueManager) << "QueueManager: unreadable download row erased, id:" << row.id
                                      << "size:" << row.request.size();
            removeRow(row.id);
            continue;
        }
        // The other queue restores its own rows.
        if (takesDownload(*item))
            items.append(item);
    }

    const QList<bool> last = lastOfTheirKey(items, &downloadKey);
    for (int i = 0; i < items.size(); ++i) {
        const auto &item = items.at(i);
        if (!last.at(i) || item->origin == kHistoryPageOrigin) {
            removeRow(item->rowId);
            continue;
        }
        // A header download finds its message by the header hash; content needs the file's URL.
        if (item->fullMessage && item->downloadUrl.isEmpty())
            continue;
        enqueue(item);
    }
}

void QueueManager::restoreUploads(QList<qint64> *priorityUploadIds)
{
    const QList<CachedRequest> rows = cachedRequests_->getRequestsByTag(Tags::PendingUpload);
    QList<std::shared_ptr<PendingUpload>> uploads;
    for (const CachedRequest &row : rows) {
        auto upload = readUploadRow(row);
        if (!upload) {
            qCWarning(lcQueueManager) << "QueueManager: unreadable upload row erased, id:" << row.id
                                      << "size:" << row.request.size();
            removeRow(row.id);
            continue;
        }
        uploads.append(upload);
    }

    // Both queues see every upload row, so each keeps the same one of a pair and the priority ids
    // stay in step with what is queued.
    const QList<bool> last = lastOfTheirKey(uploads, &uploadKey);
    QList<std::shared_ptr<PendingUpload>> kept;
    for (int i = 0; i < uploads.size(); ++i) {
        if (!last.at(i)) {
            // Only the row: the newer row's upload shares the block directory.
            removeRow(uploads.at(i)->rowId);
            continue;
        }
        kept.append(uploads.at(i));
    }
    // Every save writes a new row, and the upload in flight is saved each time it is fetched: in
    // the order of their rows the uploads would come back with the interrupted one last.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const std::shared_ptr<PendingUpload> &a, const std::shared_ptr<PendingUpload> &b) {
                         return a->queueOrder() < b->queueOrder();
                     });
    for (const auto &upload : qAsConst(kept)) {
        if (takesUpload(*upload)) {
            // Every file of a restored message is encrypted and uploaded afresh, so the message's
            // progress starts again from nothing.
            upload->messageFilesSent = 0;
            if (cachedCertificates_)
                upload->certificatesInfo
                    = cachedCertificates_->getCachedCertificatesInfoByChatId(upload->attributes.localChatId);
            else
                upload->certificatesInfo = CachedCertificatesInfo();
            enqueue(upload);
        }
        if (priorityUploadIds && upload->priority)
            priorityUploadIds->append(upload->attributes.senderMessageId);
    }
}

bool QueueManager::takesUpload(const PendingUpload &upload) const
{
    // The type is text up to its first zero byte.
    const bool content = CoreApi::haveContent(QString::fromUtf8(upload.attributes.mimeType.constData()));
    return content == (type_ == ContentQueue);
}

bool QueueManager::takesDownload(const FileForDeviceExInternal2 &download) const
{
    return download.fullMessage == (type_ == ContentQueue);
}

void QueueManager::enqueue(const std::shared_ptr<PendingUpload> &upload)
{
    const qint64 id = upload->attributes.senderMessageId;
    for (auto it = uploads_.constFind(id); it != uploads_.constEnd() && it.key() == id; ++it) {
        if (it.value()->filePath == upload->filePath)
            return;
    }
    uploads_.insert(id, upload);
    waitingUploads_.append(upload);
}

bool QueueManager::enqueue(const std::shared_ptr<FileForDeviceExInternal2> &download)
{
    if (containsDownload(download->downloadId, download->resizeNumber))
        return false;
    downloads_.insert(download->downloadId, download);
    downloadsByServerId_.insert(download->serverMessageId, download);
    waitingDownloads_.append(download);
    return true;
}

void QueueManager::dequeue(const std::shared_ptr<PendingUpload> &upload)
{
    const qint64 id = upload->attributes.senderMessageId;
    uploads_.remove(id, upload);
    // The one in flight is never among the waiting ones, of which thousands may queue behind it.
    if (upload != uploadInFlight_)
        waitingUploads_.removeAll(upload);
    if (uploadInFlight_ && uploadInFlight_->attributes.senderMessageId == id) {
        // The block file closes once the last holder lets go of it: the message-service client
        // may still be reading it on its own thread.
        uploadInFlight_->file.reset();
        uploadInFlight_.reset();
        uploadInFlightBusy_ = false;
    }
}

void QueueManager::dequeue(const std::shared_ptr<FileForDeviceExInternal2> &download)
{
    // Every waiting item is held in downloads_, and the one in flight waits no more: the waiting
    // list, thousands long while a backlog comes in, is walked only for an item that waits in it.
    // Each delivered message is dequeued from both queues, so a walk here would cost every
    // message the whole backlog twice.
    if (downloads_.remove(download->downloadId, download) == 0)
        return;
    downloadsByServerId_.remove(download->serverMessageId, download);
    // That very item: the other queue may hold the same message under the same key.
    if (downloadInFlight_ == download) {
        downloadInFlight_.reset();
        downloadInFlightBusy_ = false;
        return;
    }
    if (isResting(download)) {
        restingDownloads_.erase(std::find_if(restingDownloads_.begin(), restingDownloads_.end(),
                                             [&download](const auto &rest) { return rest.first == download; }));
        return;
    }
    waitingDownloads_.removeAll(download);
}

bool QueueManager::restDownload(const std::shared_ptr<FileForDeviceExInternal2> &download, qint64 untilMs)
{
    if (!download || !downloads_.contains(download->downloadId, download))
        return false;
    if (downloadInFlight_ == download) {
        downloadInFlight_.reset();
        downloadInFlightBusy_ = false;
    } else if (isResting(download)) {
        return true;
    } else {
        waitingDownloads_.removeAll(download);
    }
    restingDownloads_.append({download, untilMs});
    return true;
}

qint64 QueueManager::wakeRestingDownloads(qint64 nowMs)
{
    qint64 next = -1;
    for (auto rest = restingDownloads_.begin(); rest != restingDownloads_.end();) {
        if (rest->second <= nowMs) {
            waitingDownloads_.append(rest->first);
            rest = restingDownloads_.erase(rest);
            continue;
        }
        if (next < 0 || rest->second < next)
            next = rest->second;
        ++rest;
    }
    return next;
}

bool QueueManager::isResting(const std::shared_ptr<FileForDeviceExInternal2> &download) const
{
    return std::any_of(restingDownloads_.cbegin(), restingDownloads_.cend(),
                       [&download](const auto &rest) { return rest.first == download; });
}

qint64 QueueManager::writeRow(int tag, const QByteArray &row, qint64 previousRowId)
{
    // The new row and the old one's removal are one commit, not two.
    const StorageBatch batch(cachedRequests_.get());
    const qint64 rowId = cachedRequests_->addNewRequest(Tags::CachedRequestTags(tag), row);
    if (rowId == 0) {
        // The earlier row is all that is left of the item: keep it.
        qCWarning(lcQueueManager) << "QueueManager: unable to store a row of tag" << tag << "keeping row"
                                  << previousRowId;
        return previousRowId;
    }
    if (previousRowId != 0)
        removeRow(previousRowId);
    return rowId;
}

void QueueManager::removeRow(qint64 rowId)
{
    if (cachedRequests_ && rowId != 0)
        cachedRequests_->removeRequestById(rowId);
}

void QueueManager::save(const std::shared_ptr<PendingUpload> &upload)
{
    // The row written first keeps the upload's place in its queue for every later row.
    if (upload->firstRowId == 0)
        upload->firstRowId = upload->rowId;
    if (!cachedRequests_) {
        upload->rowId = QDateTime::currentMSecsSinceEpoch();
        return;
    }
    upload->rowId = writeRow(Tags::PendingUpload, upload->toByteArray(), upload->rowId);
}

void QueueManager::save(const std::shared_ptr<FileForDeviceExInternal2> &download)
{
    if (!cachedRequests_) {
        download->rowId = QDateTime::currentMSecsSinceEpoch();
        return;
    }
    download->rowId = writeRow(Tags::PendingDownload, download->toByteArray(), download->rowId);
}

void QueueManager::erase(const std::shared_ptr<PendingUpload> &upload)
{
    removeRow(upload->rowId);
    if (uploadBlocksRemoval_)
        uploadBlocksRemoval_(upload->blocksPath, upload->attributes.senderMessageId);
    else
        removeUploadBlocks(upload->blocksPath, upload->attributes.senderMessageId);
}

void QueueManager::erase(const std::shared_ptr<FileForDeviceExInternal2> &download, RemoveBlockDir mode)
{
    removeRow(download->rowId);
    removeBlockDir(download->blockDir, mode);
}

void QueueManager::removeBlockDir(const QString &blockDir, RemoveBlockDir mode)
{
    switch (mode) {
    case KeepBlockDir:
        break;
    case RemoveWholeBlockDir:
        removeBlockDirectory(blockDir, kDownloadBlockFiles);
        break;
    case RemoveBlocksButFirst:
        removeBlocksButFirst(blockDir);
        break;
    }
}

void QueueManager::removeUnfinishedDownloads(const QString &downloadsPath, const QSet<QString> &inUse)
{
    const QDir folder(downloadsPath);
    if (downloadsPath.isEmpty() || !folder.exists())
        return;
    QSet<QString> used;
    for (const QString &path : inUse)
        used.insert(QDir::cleanPath(path));
    for (const QString &name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString blockDir = QDir::cleanPath(folder.filePath(name));
        if (used.contains(blockDir))
            continue;
        const bool hasHeader = QFileInfo(QDir(blockDir).filePath(QStringLiteral("1"))).isFile();
        removeBlockDir(blockDir, hasHeader ? RemoveBlocksButFirst : RemoveWholeBlockDir);
    }
}

QList<std::shared_ptr<PendingUpload>> QueueManager::waitingUploads(int count) const
{
    return waitingUploads_.mid(0, count);
}

std::shared_ptr<PendingUpload> QueueManager::fetchUpload()
{
    if (uploadInFlight_ || waitingUploads_.isEmpty())
        return nullptr;
    uploadInFlight_ = waitingUploads_.takeFirst();
    uploadInFlightBusy_ = false;
    return uploadInFlight_;
}

std::shared_ptr<PendingUpload> QueueManager::fetchUpload(qint64 senderMessageId)
{
    if (uploadInFlight_ || !uploads_.contains(senderMessageId))
        return nullptr;
    uploadInFlight_ = uploads_.value(senderMessageId);
    uploadInFlightBusy_ = false;
    waitingUploads_.removeAll(uploadInFlight_);
    return uploadInFlight_;
}

std::shared_ptr<PendingUpload> QueueManager::fetchQueuedUpload(const std::shared_ptr<PendingUpload> &upload)
{
    if (!upload || uploadInFlight_)
        return nullptr;
    const qint64 id = upload->attributes.senderMessageId;
    if (!uploads_.contains(id, upload))
        return nullptr;
    uploadInFlight_ = upload;
    uploadInFlightBusy_ = false;
    waitingUploads_.removeAll(upload);
    return uploadInFlight_;
}

std::shared_ptr<FileForDeviceExInternal2> QueueManager::fetchDownload()
{
    if (downloadInFlight_ || waitingDownloads_.isEmpty())
        return nullptr;
    downloadInFlight_ = waitingDownloads_.takeFirst();
    downloadInFlightBusy_ = false;
    return downloadInFlight_;
}

bool QueueManager::isInFlight(const std::shared_ptr<PendingUpload> &upload) const
{
    return upload && upload == uploadInFlight_;
}

bool QueueManager::isInFlight(const std::shared_ptr<FileForDeviceExInternal2> &download) const
{
    return download && download == downloadInFlight_;
}

bool QueueManager::isBusy(const std::shared_ptr<PendingUpload> &upload) const
{
    return isInFlight(upload) && uploadInFlightBusy_;
}

bool QueueManager::isBusy(const std::shared_ptr<FileForDeviceExInternal2> &download) const
{
    return isInFlight(download) && downloadInFlightBusy_;
}

bool QueueManager::setUploadBusy(const std::shared_ptr<PendingUpload> &upload, bool busy)
{
    if (!isInFlight(upload))
        return false;
    uploadInFlightBusy_ = busy;
    return true;
}

bool QueueManager::setDownloadBusy(const std::shared_ptr<FileForDeviceExInternal2> &download, bool busy)
{
    if (!isInFlight(download))
        return false;
    downloadInFlightBusy_ = busy;
    return true;
}

std::shared_ptr<PendingUpload> QueueManager::getUpload(qint64 senderMessageId) const
{
    return uploads_.value(senderMessageId);
}

QList<std::shared_ptr<PendingUpload>> QueueManager::getUploads(qint64 senderMessageId) const
{
    return uploads_.values(senderMessageId);
}

std::shared_ptr<FileForDeviceExInternal2> QueueManager::getDownload(qint64 downloadId) const
{
    return downloads_.value(downloadId);
}

std::shared_ptr<FileForDeviceExInternal2> QueueManager::getDownload(qint64 downloadId, qint8 resizeNumber) const
{
    for (auto it = downloads_.constFind(downloadId); it != downloads_.constEnd() && it.key() == downloadId; ++it) {
        if (it.value()->resizeNumber == resizeNumber)
            return it.value();
    }
    return nullptr;
}

QList<std::shared_ptr<FileForDeviceExInternal2>> QueueManager::getDownloads(qint64 downloadId) const
{
    return downloads_.values(downloadId);
}

std::shared_ptr<FileForDeviceExInternal2> QueueManager::getDownloadOfServerMessage(qint64 serverMessageId) const
{
    return downloadsByServerId_.value(serverMessageId);
}

bool QueueManager::containsUpload(qint64 senderMessageId) const
{
    return uploads_.contains(senderMessageId);
}

QSet<qint64> QueueManager::uploadIds() const
{
    const QList<qint64> ids = uploads_.uniqueKeys();
    return QSet<qint64>(ids.cbegin(), ids.cend());
}

bool QueueManager::containsDownload(qint64 downloadId) const
{
    return downloads_.contains(downloadId);
}

bool QueueManager::containsDownload(qint64 downloadId, qint8 resizeNumber) const
{
    return getDownload(downloadId, resizeNumber) != nullptr;
}

bool QueueManager::canFetchUploads() const
{
    return !waitingForRetry_ && !uploadInFlight_;
}

bool QueueManager::canFetchDownloads() const
{
    return !waitingForRetry_ && !downloadInFlight_ && !waitingDownloads_.isEmpty();
}

bool QueueManager::isFetchingUpload() const
{
    return !uploads_.isEmpty();
}

bool QueueManager::isFetchingDownload() const
{
    return downloads_.size() > restingDownloads_.size();
}

void QueueManager::setWaitingForRetry(bool waiting)
{
    waitingForRetry_ = waiting;
    if (!waiting)
        return;
    // A busy item's answer is still to come: sent again, it would be asked for twice.
    if (uploadInFlight_ && !uploadInFlightBusy_) {
        waitingUploads_.prepend(uploadInFlight_);
        uploadInFlight_.reset();
    }
    if (downloadInFlight_ && !downloadInFlightBusy_) {
        waitingDownloads_.prepend(downloadInFlight_);
        downloadInFlight_.reset();
    }
}

void QueueManager::removeAllElementsByChatId(qint64 localChatId)
{
    for (auto it = waitingUploads_.begin(); it != waitingUploads_.end();) {
        const auto upload = *it;
        if (upload->attributes.localChatId != localChatId) {
            ++it;
            continue;
        }
        removeRow(upload->rowId);
        // Only the waiting file: another file of the message may be in flight.
        uploads_.remove(upload->attributes.senderMessageId, upload);
        it = waitingUploads_.erase(it);
    }
}

} // namespace ApiV2
} // namespace CoreApi
