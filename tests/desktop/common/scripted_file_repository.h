/*
 * Holds back file list requests so that a test decides when, and with what, each is answered. A
 * request is appended with its arguments and delegate to a public list; the test picks an entry
 * and calls answer, which sends the original arguments back beside the result. Entries stay in
 * their list after an answer, so they can be answered out of order or twice. The wrapper at the
 * end puts such a repository into the Registry and reaches it through the arrow operator.
 */
#pragma once

#include "interfaces/i_file_repository.h"
#include "registry/registry.h"

#include <QHash>
#include <QList>

// A file repository whose requests wait until the test answers them, so that the file list models
// and their providers can be given late, stale, short or long answers. Records are made on first
// lookup and kept. Test thread.
class ScriptedFileRepositoryObject : public IFileRepository
{
    Q_OBJECT

public:
    using ListDelegate = Delegate<QUrl, CoreApi::FileListSelectType, CoreApi::FileListSortType, Qt::SortOrder,
                                  QList<CoreApi::FileInfo>>;
    using SortedDelegate
        = Delegate<QUrl, CoreApi::FileListSelectType, CoreApi::FileListSortType, Qt::SortOrder, QList<qint64>>;
    using FilterDelegate = Delegate<QUrl, CoreApi::FileListSelectType, QString, QList<qint64>>;

    struct ListRequest
    {
        QUrl directory;
        CoreApi::FileListSelectType selectType;
        CoreApi::FileListSortType sortType;
        Qt::SortOrder sortOrder;
        ListDelegate delegate;
        // The arguments come from this request, not from the latest one: when a model has asked
        // for directory A and then B, answering lists[0] delivers an answer labelled A, which is
        // how a test makes a stale one.
        void answer(const QList<CoreApi::FileInfo> &files) const
        {
            delegate(directory, selectType, sortType, sortOrder, files);
        }
    };
    struct SortedRequest
    {
        QUrl directory;
        CoreApi::FileListSelectType selectType;
        CoreApi::FileListSortType sortType;
        Qt::SortOrder sortOrder;
        SortedDelegate delegate;
        void answer(const QList<qint64> &ids) const { delegate(directory, selectType, sortType, sortOrder, ids); }
    };
    struct FilterRequest
    {
        QUrl directory;
        CoreApi::FileListSelectType selectType;
        QString filter;
        FilterDelegate delegate;
        // The filter text goes back with the ids, so an answer for "ab" that arrives after the
        // model has moved on to "abc" can be told apart.
        void answer(const QList<qint64> &ids) const { delegate(directory, selectType, filter, ids); }
    };
    // A removal comes without a delegate, so there is nothing to answer; the test only reads what
    // was to go.
    struct RemoveRequest
    {
        QUrl directory;
        QList<qint64> ids;
    };

    QSharedPointer<FileInfo> getFileInfoById(qint64 id) override
    {
        // Id 0 gives a null pointer and leaves no entry in the cache. Any other id gets a record,
        // even one that no listing has named.
        if (id == 0)
            return {};
        // The lookup inserts a null pointer for an unknown id, and the reference makes the new
        // record land in the hash itself: asking for 7 twice gives the same object both times.
        QSharedPointer<FileInfo> &record = records_[id];
        if (record.isNull())
            record = QSharedPointer<FileInfo>::create(id);
        return record;
    }
    // Records handed out earlier live on with their holders, but the next lookup of the same id
    // makes a different object.
    void clearCache() override { records_.clear(); }
    // The file name itself is the answer and nothing is stored: getImageDescriptor returns an
    // empty descriptor whatever was registered.
    QString registerImageDescriptor(const ImageDescriptor &descriptor) override { return descriptor.fileName; }
    void unregisterImageDescriptor(const QString &) override { }
    ImageDescriptor getImageDescriptor(const QString &) override { return {}; }
    void requestFileThumbnail(qint64, Delegate<qint64, QByteArray>) const override { }

    void requestFileInfoList(const QUrl &directory, CoreApi::FileListSelectType selectType,
                             CoreApi::FileListSortType sortType, Qt::SortOrder sortOrder,
                             ListDelegate delegate) const override
    {
        lists.append({directory, selectType, sortType, sortOrder, delegate});
    }
    void requestSortedFileInfoIdList(const QUrl &directory, CoreApi::FileListSelectType selectType,
                                     CoreApi::FileListSortType sortType, Qt::SortOrder sortOrder,
                                     SortedDelegate delegate) const override
    {
        sorts.append({directory, selectType, sortType, sortOrder, delegate});
    }
    void requestFilteredFileInfoIdList(const QUrl &directory, CoreApi::FileListSelectType selectType,
                                       const QString &filter, FilterDelegate delegate) const override
    {
        filters.append({directory, selectType, filter, delegate});
    }
    void requestRemoveFiles(const QUrl &directory, const QList<qint64> &fileIds) const override
    {
        removals.append({directory, fileIds});
    }
    // The file lists ask for no new names.
    void requestUnusedFilePath(const QString &, const QString &, Delegate<QString> delegate) const override
    {
        // Answered with an empty path before the call returns, unlike the list requests, so no
        // caller is left waiting.
        delegate(QString());
    }

    // The core's record of a file as a listing carries it.
    static CoreApi::FileInfo coreFile(qint64 id, const QString &name, qint64 size = 10)
    {
        CoreApi::FileInfo info;
        info.id = id;
        info.name = name;
        info.size = size;
        info.type = QStringLiteral("application/octet-stream");
        return info;
    }

    // Mutable because the interface's request methods are const and still have to record. The
    // newest request is the last entry.
    mutable QList<ListRequest> lists;
    mutable QList<SortedRequest> sorts;
    mutable QList<FilterRequest> filters;
    mutable QList<RemoveRequest> removals;

private:
    QHash<qint64, QSharedPointer<FileInfo>> records_;
};

// A scripted repository in the Registry while this lives; the Registry owns it and deletes it
// when it is taken out. Test thread.
class ScriptedFileRepository
{
public:
    ScriptedFileRepository() : object_(new ScriptedFileRepositoryObject)
    {
        Registry::registerObject<IFileRepository>(object_);
    }
    ~ScriptedFileRepository() { Registry::unregisterObject<IFileRepository>(); }

    ScriptedFileRepository(const ScriptedFileRepository &) = delete;
    ScriptedFileRepository &operator=(const ScriptedFileRepository &) = delete;

    ScriptedFileRepositoryObject *operator->() const { return object_; }

    static CoreApi::FileInfo coreFile(qint64 id, const QString &name, qint64 size = 10)
    {
        return ScriptedFileRepositoryObject::coreFile(id, name, size);
    }

private:
    // Not owned: valid until the destructor takes the object out of the Registry, so a test must
    // not keep it longer.
    ScriptedFileRepositoryObject *object_;
};
