#pragma once

#include "fake_core_object.h"

#include "core/controllers/api/files_generated_interface.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <condition_variable>
#include <memory>
#include <mutex>

// The core's files area over a small in-memory tree that the test fills: files by path with their
// bytes, directories, the ids a listing of a path answers and the records of those ids. The test
// can make reads of a file fail after some chunks, or hold every read of the files at a gate until
// it opens it, so that an export is caught midway. Files can be written too: a file opened for
// writing is in the tree, empty, from its open, and every write adds to it there; writes of a
// path can be made to fail after some chunks. Calls are recorded. Lives on the kit's worker
// thread; the tree methods are for any thread, and the streams getFile gives read on the thread
// that calls them, as the container's do.
class FakeFilesManager : public CoreApi::FilesGeneratedInterface, public FakeCoreObject
{
    Q_OBJECT

public:
    FakeFilesManager();
    ~FakeFilesManager() override;

    // Any thread.
    void setFile(const QString &path, const QByteArray &bytes);
    void addDirectory(const QString &path);
    // Reads of the file fail once that many chunks have been read (0: the first one).
    void failReadsAfter(const QString &path, int chunks);
    // While closed, every read of a stream waits at the gate (at most 10 s, then reads on).
    void closeReadGate();
    void openReadGate();
    // How many reads have waited at the gate so far.
    int readsAtGate() const;
    // What getFilesIdsList of the path answers, whatever the filter and types; a path without a
    // listing answers InvalidId and no ids.
    void setListing(const QString &path, const QList<qint64> &ids);
    void setFileInfo(const CoreApi::FileInfo &info);
    void setThumbnailOf(qint64 id, const QByteArray &thumbnail);
    bool hasFile(const QString &path) const;
    QByteArray fileBytes(const QString &path) const;
    // Every file's path, sorted.
    QStringList paths() const;
    // Writes of a stream that getFile gave for the path fail once that many chunks have been
    // written (0: the first one).
    void failWritesAfter(const QString &path, int chunks);
    // What setThumbnail stored for the path, and the initiator its writer set.
    QByteArray thumbnailOf(const QString &path) const;
    qint64 initiatorOf(const QString &path) const;
    // The tree's side of a writing stream. Any thread.
    void writeFile(const QString &path, const QByteArray &bytes, bool append);
    void setInitiator(const QString &path, qint64 initiator);
    // The next free name for the path, as the container picks one: "name(1).ext", "name(2).ext"...
    QString uniqueName(const QString &path) const;

    std::shared_ptr<CoreApi::FileGeneratedInterface> getFile(const QString &path) override;
    bool removeFile(const QString &fileName) override;
    bool fileExist(const QString &fileName) override;
    bool pathExist(const QString &dirPath) override;
    CoreApi::Int64ListResult getFilesIdsList(const QString &path, const QString &filter,
                                             CoreApi::FileListSelectType selectType,
                                             CoreApi::FileListSortType sortType) override;
    CoreApi::FileInfo getFileInfoById(qlonglong id) override;
    QByteArray getThumbnailById(qlonglong id) override;
    // Recorded with the path; stores the bytes for a file of the tree.
    bool setThumbnail(const QString &path, const QByteArray &thumbnail) override;

    // Not asked by the desktop's file repository or container-file service.
    bool setCurrentPath(const QString &) override { return false; }
    QString getCurrentPath() override { return {}; }
    QList<CoreApi::FileInfo> getFilesList(bool) override { return {}; }
    bool createDirectory(const QString &) override { return false; }
    bool removeDirectory(const QString &, bool) override { return false; }
    bool moveFile(const QString &, const QString &) override { return false; }
    bool moveDirectory(const QString &, const QString &) override { return false; }
    CoreApi::FileInt64Result getFileSize(const QString &) override { return {}; }
    CoreApi::FileStringResult getFileType(const QString &) override { return {}; }
    QByteArray getThumbnail(const QString &) override { return {}; }
    bool makeHardLink(const QString &, const QString &) override { return false; }
    CoreApi::MessageForwardResult forwardFile(qlonglong, qlonglong) override { return {}; }
    QList<CoreApi::MessageForwardResult> forwardFiles(const QList<qint64> &, const QList<qint64> &) override
    {
        return {};
    }
    qlonglong getFileListSize(const QString &, const QString &, CoreApi::FileListSelectType) override { return -1; }

    // What the streams share with the tree: the gate. Any thread.
    struct Gate
    {
        void pass();
        mutable std::mutex lock;
        std::condition_variable opened;
        bool closed = false;
        int waited = 0;
    };

private:
    mutable std::mutex treeLock_;
    QHash<QString, QByteArray> files_;
    QHash<QString, int> failAfter_;
    QSet<QString> directories_;
    QHash<QString, QList<qint64>> listings_;
    QHash<qint64, CoreApi::FileInfo> infos_;
    QHash<qint64, QByteArray> thumbnails_;
    QHash<QString, int> failWritesAfter_;
    QHash<QString, QByteArray> pathThumbnails_;
    QHash<QString, qint64> initiators_;
    const std::shared_ptr<Gate> gate_;
};
