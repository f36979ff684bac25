#pragma once

#include "core/utils/optional.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <memory>

namespace CoreApi {

// The place of one record in a sectioned list. A plain value: copied into every announcement and
// passed through queued signals.
struct ListRecordIndexPath
{
    qint32 sectionIndex = 0;
    qint64 row = 0;
    // Records of all earlier sections plus row: the row of a flat list.
    qint64 absoluteIndex = 0;
    qint64 recordId = 0;

    bool operator==(const ListRecordIndexPath &other) const
    {
        return sectionIndex == other.sectionIndex && row == other.row && absoluteIndex == other.absoluteIndex
            && recordId == other.recordId;
    }
    bool operator!=(const ListRecordIndexPath &other) const { return !(*this == other); }
};

enum class RecordListDataVMType : int { Contacts = 0, Calls = 1 };

// Implemented by the application. Every method is called on the GUI thread, after the change it
// describes, in the order the changes were made.
class RecordListDataListener
{
public:
    virtual ~RecordListDataListener() = default;
    virtual void onRecordDataChanged(ListRecordIndexPath path) = 0;
    virtual void onRecordInsertedAt(ListRecordIndexPath path) = 0;
    virtual void onRecordsInsertedRange(QList<ListRecordIndexPath> paths) = 0;
    // The path is the one the record had before it was removed.
    virtual void onRecordDeleted(ListRecordIndexPath path) = 0;
    virtual void onNeedReloadAllData() = 0;
};

// An ordered, sectioned list of record ids; the application fetches each record by its id. Any
// thread.
class RecordListDataViewModel
{
public:
    virtual ~RecordListDataViewModel() = default;
    virtual RecordListDataVMType type() const = 0;
    // An empty pointer removes the listener.
    virtual void setListener(std::shared_ptr<RecordListDataListener> listener) = 0;
    virtual qint64 getItemCount() const = 0;
    virtual qint64 getSectionCount() const = 0;
    virtual utility::optional<ListRecordIndexPath> getRecordArrayIndexById(qint64 recordId) const = 0;
    virtual utility::optional<qint64> getRecordIdByAbsoluteIndex(qint64 absoluteIndex) const = 0;
    virtual utility::optional<QString> getSectionNameBySectionIdx(qint64 sectionIndex) const = 0;
    virtual utility::optional<QString> getSectionNameByRecordPath(ListRecordIndexPath path) const = 0;
    virtual QList<qint64> toRecordIdsArray() const = 0;
    virtual void invalidate(qint64 recordId) = 0;
    // Empties the model and drops its listener; it stays usable.
    virtual void dropModel() = 0;
};

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::ListRecordIndexPath)
Q_DECLARE_METATYPE(QList<CoreApi::ListRecordIndexPath>)
