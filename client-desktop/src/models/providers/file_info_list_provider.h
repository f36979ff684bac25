#pragma once

#include "models/abstract_file_list_model.h"
#include "models/providers/delay_timer.h"
#include "records/file_info.h"

#include "core/controllers/api/files_generated_interface.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QUrl>

#include <memory>

// Fetches a container directory's files for the file list model: the records, newest first, and
// later the ids in another order. Each answer comes back on the GUI thread only while the provider
// lives, as a signal in the desktop's terms; the provider keeps no list. Nothing is asked, and
// nothing answered, while the Registry holds no file repository. GUI thread.
class FileInfoListProvider : public QObject
{
    Q_OBJECT

public:
    explicit FileInfoListProvider(QObject *parent = nullptr);

    // The first list of a directory is always newest first, whatever the model shows.
    void requestData(const QUrl &directory, AbstractFileListModel::SelectType selectType);
    void requestSortedData(const QUrl &directory, AbstractFileListModel::SelectType selectType,
                           AbstractFileListModel::SortType sortType, Qt::SortOrder sortOrder);

public slots:
    // The records are the repository's own, refreshed with what the core answered.
    void handleData(QUrl directory, CoreApi::FileListSelectType selectType, CoreApi::FileListSortType sortType,
                    Qt::SortOrder sortOrder, QList<CoreApi::FileInfo> files);
    void handleSortedData(QUrl directory, CoreApi::FileListSelectType selectType, CoreApi::FileListSortType sortType,
                          Qt::SortOrder sortOrder, QList<qint64> ids);

signals:
    void loaded(QUrl directory, AbstractFileListModel::SelectType selectType, AbstractFileListModel::SortType sortType,
                Qt::SortOrder sordOrder, QList<QSharedPointer<FileInfo>> files);
    void sorted(QUrl directory, AbstractFileListModel::SelectType selectType, AbstractFileListModel::SortType sortType,
                Qt::SortOrder sordOrder, QList<qint64> ids);
};

// The ids of a directory's files whose names hold a text, asked of the core at most once per
// 1250 ms: the first change of a burst starts the timer, which is not restarted while it runs, and
// the query carries what is stored when it fires. An answer for anything but the stored directory,
// select type and text is dropped. GUI thread.
class FilteredFileInfoListProvider : public QObject
{
    Q_OBJECT

public:
    explicit FilteredFileInfoListProvider(QObject *parent = nullptr);
    ~FilteredFileInfoListProvider() override;

    // Nothing happens when all three are the stored ones.
    void setFilterString(const QUrl &directory, AbstractFileListModel::SelectType selectType, const QString &filter);
    QString filterString() const { return filterString_; }
    bool filterEnabled() const { return !filterString_.isEmpty(); }
    // Starts the timer unless it runs.
    void delayedRequestData();

    // Tests step time through their own timer; the provider owns it.
    void setTimer(std::unique_ptr<IDelayTimer> timer);

public slots:
    void performDelayedDataRequest();
    void handleResult(QUrl directory, CoreApi::FileListSelectType selectType, QString filter, QList<qint64> ids);

signals:
    void loaded(QUrl directory, AbstractFileListModel::SelectType selectType, QList<qint64> acceptedList);

private:
    QUrl directory_;
    AbstractFileListModel::SelectType selectType_ = AbstractFileListModel::All;
    // No query can go before the first setFilterString.
    bool selectTypeSet_ = false;
    QString filterString_;
    std::unique_ptr<IDelayTimer> timer_;
};
