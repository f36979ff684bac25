#pragma once

#include "core/api/messages/messagesendreceiverstructsV2.h"

#include <QList>
#include <QMultiHash>
#include <QMultiMap>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

class LocalCachedRequestsStorageInterface;

namespace CoreApi {
class LocalCachedCertificatesStorageInterface;

namespace ApiV2 {

// The send and receive service's persistent work: outgoing uploads and incoming downloads, each
// first in, first out with at most one item in flight, mirrored as rows of the cached-requests
// storage so that they survive a restart.
//
// The service keeps two instances over the same rows. Each takes back at start only the items of
// its own type; enqueue accepts whatever it is given, the caller picks the instance by the same
// rule.
//
// A plain class, used only on the service's thread (CoreExecutionThread), which is also the
// storages' thread; it takes no lock. Items are shared, so a worker task may still hold one after
// it has left the queue.
class QueueManager
{
public:
    // Names, inside a download's block directory, the server message id of the message that owns
    // the directory; clearing the blocks after a full download keeps it with block "1".
    static constexpr const char *kBlockDirOwnerFile = "owner";

    enum Type {
        // Uploads whose message type carries file content; downloads of whole messages.
        ContentQueue = 0,
        // Uploads of messages without file content; header downloads.
        MessageQueue = 1,
    };

    // What erasing a download does to its block directory.
    enum RemoveBlockDir {
        KeepBlockDir = 0,
        RemoveWholeBlockDir = 1,
        // Keeps the directory and its block "1" (the encrypted header), deletes every other file.
        RemoveBlocksButFirst = 2,
    };

    // Either storage may be null: without cached requests nothing is stored, without cached
    // certificates restored uploads start without a key set.
    QueueManager(const std::shared_ptr<LocalCachedRequestsStorageInterface> &cachedRequests,
                 const std::shared_ptr<LocalCachedCertificatesStorageInterface> &cachedCertificates, Type type);
    ~QueueManager();

    QueueManager(const QueueManager &) = delete;
    QueueManager &operator=(const QueueManager &) = delete;

    Type type() const { return type_; }

    // Takes back the stored items of this instance's type: uploads in the order they were first
    // queued, however often they were saved since, downloads in the order of their last save. The
    // sender message ids of stored priority uploads, of either type, are appended to
    // `priorityUploadIds` in that order when it is given (the service hands it to one instance
    // only). False, with nothing restored, while the cached-requests storage is missing or not
    // initialized.
    bool init(QList<qint64> *priorityUploadIds);

    // Refused silently when an upload of the same sender message id and source file is queued.
    void enqueue(const std::shared_ptr<PendingUpload> &upload);
    // False, with nothing changed, when an item of the same download id and resize is queued.
    bool enqueue(const std::shared_ptr<FileForDeviceExInternal2> &download);

    // Takes that object out of the queue; the in-flight slot is cleared when it holds an item of
    // the same sender message id (download: same download id and resize). The row stays.
    void dequeue(const std::shared_ptr<PendingUpload> &upload);
    void dequeue(const std::shared_ptr<FileForDeviceExInternal2> &download);

    // Writes the item as a new row and removes the row it held before, in one transaction where the
    // storage opens one; otherwise the new row is written first, so a crash in between leaves two
    // rows rather than none. An upload's rows all carry
    // the id of its first one. Without a storage only the row id is set, to the current time in
    // milliseconds.
    void save(const std::shared_ptr<PendingUpload> &upload);
    void save(const std::shared_ptr<FileForDeviceExInternal2> &download);

    // Removes the item's row and its files on disk; the item stays queued until dequeued.
    void erase(const std::shared_ptr<PendingUpload> &upload);
    void erase(const std::shared_ptr<FileForDeviceExInternal2> &download, RemoveBlockDir mode);
    // What erasing a download with `mode` does to its block directory, on its own.
    static void removeBlockDir(const QString &blockDir, RemoveBlockDir mode);
    // At a start, before anything is fetched: a content download does not outlive the process, so
    // what one cut short wrote into its directory under `downloadsPath` goes. A directory that no
    // path of `inUse` names keeps its block "1" and owner, which a later request of the message's
    // content reads, and loses every other file; one without block "1" goes whole.
    static void removeUnfinishedDownloads(const QString &downloadsPath, const QSet<QString> &inUse);

    // The first waiting item, which becomes the one in flight; null while one is in flight or
    // none waits.
    std::shared_ptr<PendingUpload> fetchUpload();
    // The most recently queued upload of that id, which becomes the one in flight.
    std::shared_ptr<PendingUpload> fetchUpload(qint64 senderMessageId);
    std::shared_ptr<FileForDeviceExInternal2> fetchDownload();
    // That very upload, when it is queued and nothing is in flight; it becomes the one in flight.
    std::shared_ptr<PendingUpload> fetchQueuedUpload(const std::shared_ptr<PendingUpload> &upload);

    // The first `count` waiting uploads, in the order they would be fetched; none is in flight.
    QList<std::shared_ptr<PendingUpload>> waitingUploads(int count) const;
    // Every waiting download, in the order they would be fetched.
    QList<std::shared_ptr<FileForDeviceExInternal2>> waitingDownloads() const { return waitingDownloads_; }

    // Whether that very item is the one in flight.
    bool isInFlight(const std::shared_ptr<PendingUpload> &upload) const;
    bool isInFlight(const std::shared_ptr<FileForDeviceExInternal2> &download) const;
    // Whether that very item is in flight and marked busy.
    bool isBusy(const std::shared_ptr<PendingUpload> &upload) const;
    bool isBusy(const std::shared_ptr<FileForDeviceExInternal2> &download) const;

    // Marks that very item, when it is the one in flight, as waiting for the answer of an
    // operation that still runs elsewhere (a file transfer, a header request, a decryption). A
    // retry pause leaves a busy item in flight, so its answer finds it where it was and nothing is
    // asked for, decrypted or delivered twice; the queue hands out nothing else meanwhile. The mark
    // lasts until it is cleared or the item leaves flight. False, with nothing marked, when the item
    // is not in flight.
    bool setUploadBusy(const std::shared_ptr<PendingUpload> &upload, bool busy);
    bool setDownloadBusy(const std::shared_ptr<FileForDeviceExInternal2> &download, bool busy);

    // Lookups answer the most recently queued item first.
    std::shared_ptr<PendingUpload> getUpload(qint64 senderMessageId) const;
    QList<std::shared_ptr<PendingUpload>> getUploads(qint64 senderMessageId) const;
    std::shared_ptr<FileForDeviceExInternal2> getDownload(qint64 downloadId) const;
    std::shared_ptr<FileForDeviceExInternal2> getDownload(qint64 downloadId, qint8 resizeNumber) const;
    QList<std::shared_ptr<FileForDeviceExInternal2>> getDownloads(qint64 downloadId) const;
    // Any queued download of that server message, whatever road queued it; empty for none.
    std::shared_ptr<FileForDeviceExInternal2> getDownloadOfServerMessage(qint64 serverMessageId) const;

    bool containsUpload(qint64 senderMessageId) const;
    // The sender message ids of every queued upload, waiting or in flight.
    QSet<qint64> uploadIds() const;
    bool containsDownload(qint64 downloadId) const;
    bool containsDownload(qint64 downloadId, qint8 resizeNumber) const;

    // Not paused and nothing in flight; the waiting list may still be empty.
    bool canFetchUploads() const;
    // Not paused, nothing in flight and something waiting.
    bool canFetchDownloads() const;
    // Whether any item is queued, waiting or in flight; a download resting after a failed attempt
    // is not on its way.
    bool isFetchingUpload() const;
    bool isFetchingDownload() const;

    // Takes that queued download out of the waiting list (or the in-flight slot) until
    // `untilMs`: it stays queued, so the same message is not queued twice meanwhile, and it keeps
    // its row. False when it is not queued.
    bool restDownload(const std::shared_ptr<FileForDeviceExInternal2> &download, qint64 untilMs);
    // The resting downloads due by `nowMs` go to the end of the waiting list, in the order they
    // came to rest -> the time the next of those left is due, or -1 when none rests.
    qint64 wakeRestingDownloads(qint64 nowMs);
    bool isResting(const std::shared_ptr<FileForDeviceExInternal2> &download) const;

    // True pauses both queues and puts the items in flight back at the front, so that they are
    // the first fetched once the pause ends; a busy item stays in flight. False only ends the
    // pause.
    void setWaitingForRetry(bool waiting);

    // Drops the chat's waiting uploads and their rows; the upload in flight and the block
    // directories stay.
    void removeAllElementsByChatId(qint64 localChatId);

    // How an erased upload's block directory goes: by default at once (removeUploadBlocks); the
    // service hands it to the thread that writes uploads' blocks.
    using UploadBlocksRemoval = std::function<void(const QString &blocksPath, qint64 senderMessageId)>;
    void setUploadBlocksRemoval(UploadBlocksRemoval removal) { uploadBlocksRemoval_ = std::move(removal); }

private:
    bool takesUpload(const PendingUpload &upload) const;
    bool takesDownload(const FileForDeviceExInternal2 &download) const;
    void restoreDownloads();
    void restoreUploads(QList<qint64> *priorityUploadIds);
    qint64 writeRow(int tag, const QByteArray &row, qint64 previousRowId);
    void removeRow(qint64 rowId);

    std::shared_ptr<LocalCachedRequestsStorageInterface> cachedRequests_;
    std::shared_ptr<LocalCachedCertificatesStorageInterface> cachedCertificates_;
    Type type_;

    QMultiMap<qint64, std::shared_ptr<PendingUpload>> uploads_;
    QList<std::shared_ptr<PendingUpload>> waitingUploads_;
    std::shared_ptr<PendingUpload> uploadInFlight_;
    bool uploadInFlightBusy_ = false;

    QMultiMap<qint64, std::shared_ptr<FileForDeviceExInternal2>> downloads_;
    // The same items by their server message id: the roads a message comes by name it with ids
    // of their own.
    QMultiHash<qint64, std::shared_ptr<FileForDeviceExInternal2>> downloadsByServerId_;
    QList<std::shared_ptr<FileForDeviceExInternal2>> waitingDownloads_;
    std::shared_ptr<FileForDeviceExInternal2> downloadInFlight_;
    bool downloadInFlightBusy_ = false;
    // Downloads out of the waiting list until the time beside them (restDownload).
    QList<std::pair<std::shared_ptr<FileForDeviceExInternal2>, qint64>> restingDownloads_;

    bool waitingForRetry_ = false;

    UploadBlocksRemoval uploadBlocksRemoval_;
};

} // namespace ApiV2
} // namespace CoreApi
