#pragma once

#include "models/abstract_file_list_model.h"
#include "records/file_info.h"

#include <QHash>
#include <QList>
#include <QModelIndexList>
#include <QSharedPointer>
#include <QUrl>

class FileInfoListProvider;

// The files of one container directory (a chat's: "container:/.chats/<id>"), a row per file id in
// the order shown. The model never lists, sorts or filters by itself: its provider asks the file
// repository, and the first list of a directory arrives newest first. Until it has, the model is
// uninitialized: no rows, and sorts and the repository's updates are refused. Then it follows the
// repository: an added file becomes the last row, a removed one goes, a changed one is re-read.
// The records are the repository's. GUI thread.
class FileInfoListModel : public AbstractFileListModel
{
    Q_OBJECT
    Q_PROPERTY(QUrl rootDirectory READ rootDirectory WRITE setRootDirectory NOTIFY rootDirectoryChanged)
    Q_PROPERTY(AbstractFileListModel::SelectType selectType READ selectType NOTIFY selectTypeChanged)
    Q_PROPERTY(AbstractFileListModel::SortType sortType READ sortType NOTIFY sortTypeChanged)
    Q_PROPERTY(Qt::SortOrder sortOrder READ sortOrder NOTIFY sortOrderChanged)

public:
    explicit FileInfoListModel(QObject *parent = nullptr);
    ~FileInfoListModel() override;

    QUrl rootDirectory() const { return rootDirectory_; }
    SelectType selectType() const { return selectType_; }
    SortType sortType() const { return sortType_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }
    bool isInitialized() const { return initialized_; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // The rows change only when the core's order arrives.
    // The first argument is the SortType; the name is the item model's own.
    Q_INVOKABLE void sort(int sortType, Qt::SortOrder order = Qt::AscendingOrder) override;

    // 0 for an invalid index or a row out of range.
    qint64 fileIdByIndex(const QModelIndex &index) const;
    QSharedPointer<FileInfo> fileInfoByIndex(const QModelIndex &index) const;
    int rowByFileId(qint64 id) const;
    QModelIndex indexByFileId(qint64 id) const;
    void setSortType(SortType sortType);
    void setSortOrder(Qt::SortOrder sortOrder);
    // Each: whether the rows changed.
    bool appendFileInfoId(qint64 id);
    bool removeFileInfoId(qint64 id);

    void handleDirectoryData(const QUrl &directory, SelectType selectType, SortType sortType, Qt::SortOrder sortOrder,
                             const QList<QSharedPointer<FileInfo>> &files);
    // Reorders the rows, keeping persistent indexes (a view's selection) on their files. An order
    // that does not hold exactly the rows' ids means the rows are behind the core: the list is
    // asked for again.
    void updateSorting(const QUrl &directory, SelectType selectType, SortType sortType, Qt::SortOrder sortOrder,
                       const QList<qint64> &ids);

public slots:
    void setRootDirectory(const QUrl &rootDirectory);
    // Asks the repository to delete the rows' files; the rows go when it reports each removed.
    // Invalid indexes are left out.
    void remove(const QModelIndexList &indexes);
    void onFileAdded(const QSharedPointer<FileInfo> &fileInfo);
    void onFileRemoved(const QSharedPointer<FileInfo> &fileInfo);
    void onFileInfoDataChanged(const QSharedPointer<FileInfo> &fileInfo);
    void onSortInvalidated();

signals:
    void rootDirectoryChanged(QUrl rootDirectory);
    // Declared for QML; the select type never changes.
    void selectTypeChanged(SelectType selectType);
    void sortTypeChanged(SortType sortType);
    void sortOrderChanged(Qt::SortOrder sortOrder);
    // The first list of the current directory has been taken in.
    void initialized();

private:
    // Uninitialized, newest first, no rows. requestedToo: whether the requested sort goes back too.
    void reset(bool requestedToo);
    void requestSort(SortType sortType, Qt::SortOrder sortOrder);

    QUrl rootDirectory_;
    SelectType selectType_ = All;
    SortType sortType_ = DateTime;
    Qt::SortOrder sortOrder_ = Qt::DescendingOrder;
    SortType requestedSortType_ = DateTime;
    Qt::SortOrder requestedSortOrder_ = Qt::DescendingOrder;
    bool initialized_ = false;
    QList<qint64> ids_;
    QHash<qint64, QSharedPointer<FileInfo>> records_;
    FileInfoListProvider *provider_ = nullptr;
};
