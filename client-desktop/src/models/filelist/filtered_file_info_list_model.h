#pragma once

#include "base/int64.h"
#include "models/abstract_file_list_model.h"

#include <QList>
#include <QModelIndexList>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>

class FileInfoListModel;
class FilteredFileInfoListProvider;

// What the files screen shows of a FileInfoListModel, in its order: the rows whose name holds the
// search text. A new text filters the names at once, ignoring case; the core's own list of matching
// ids, asked at most once per 1250 ms, replaces that test when it arrives. A text set before the
// source has its first list waits and is applied then. Also the total size of the shown rows and
// the container URLs of chosen rows, for saving. GUI thread.
class FilteredFileInfoListModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(QString filterString READ filterString WRITE setFilterString)

public:
    explicit FilteredFileInfoListModel(QObject *parent = nullptr);
    ~FilteredFileInfoListModel() override;

    QString filterString() const;
    // Only a FileInfoListModel, or null.
    void setSourceModel(QAbstractItemModel *sourceModel) override;
    FileInfoListModel *fileInfoListModel() const { return source_; }
    // The throttled query's provider, for tests that step its timer.
    FilteredFileInfoListProvider *provider() const { return provider_; }

    // Negative sizes are left out.
    Q_INVOKABLE Int64 totalSize() const;
    Q_INVOKABLE QVariant initiatorId(const QModelIndex &index) const;
    // "container:/.chats/<id>/<name>" for each row, in the order given. A peer chose the name: it is
    // made a bare file name, and a row whose name is empty, "." or ".." is left out.
    Q_INVOKABLE QVariantList filePathList(const QModelIndexList &indexes) const;

public slots:
    void setFilterString(const QString &filter);
    void setVisibleFileInfos(const QUrl &directory, AbstractFileListModel::SelectType selectType,
                             const QList<qint64> &ids);
    void remove(const QModelIndexList &indexes);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    void applyFilter(const QString &filter);
    void onSourceInitialized();

    FileInfoListModel *source_ = nullptr;
    QSet<qint64> acceptedIds_;
    FilteredFileInfoListProvider *provider_ = nullptr;
    // The text given while the source had no list yet.
    QString pendingFilter_;
    bool hasPendingFilter_ = false;
    QMetaObject::Connection sourceInitialized_;
};
