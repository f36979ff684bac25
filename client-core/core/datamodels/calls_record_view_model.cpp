#include "core/datamodels/calls_record_view_model.h"

#include "core/utils/dcheck.h"

#include <mutex>

Q_LOGGING_CATEGORY(lcCallsRecordViewModel, "c.calls.dt")

CallsRecordViewModel::CallsRecordViewModel(CoreApi::CallSelectType selectType, const QList<qint64> &callIds)
    : RecordListDataViewModelAbscract(CoreApi::RecordListDataVMType::Calls), selectType_(selectType)
{
    // The call result travels in the controller's queued signal.
    qRegisterMetaType<CoreApi::CallResult>("CoreApi::CallResult");
    bulkLoading_ = true;
    addSection(QString(), callIds);
    bulkLoading_ = false;
}

void CallsRecordViewModel::addMoreCalls(const QList<qint64> &callIds)
{
    if (callIds.isEmpty())
        return;
    qint64 countBefore = 0;
    qint64 countAfter = 0;
    {
        std::unique_lock<zorbel::shared_mutex> writeLock(lock_);
        countBefore = getItemCountLocked();
        bulkLoading_ = true;
        addSection(QString(), callIds);
        bulkLoading_ = false;
        countAfter = getItemCountLocked();
    }
    if (countAfter - countBefore != callIds.size()) {
        DCHECK(false);
        qCWarning(lcCallsRecordViewModel)
            << "addMoreCalls: page of" << callIds.size() << "added" << countAfter - countBefore;
        onNeedReloadAllData();
        return;
    }
    QList<CoreApi::ListRecordIndexPath> paths;
    paths.reserve(callIds.size());
    for (int index = 0; index < callIds.size(); ++index) {
        CoreApi::ListRecordIndexPath path;
        path.sectionIndex = 0;
        path.row = countBefore + index;
        path.absoluteIndex = path.row;
        path.recordId = callIds.at(index);
        paths.append(path);
    }
    onRecordsInsertedRange(paths);
}

utility::optional<qint64> CallsRecordViewModel::getLastCallId() const
{
    return lastRecordOfFirstSection();
}

RecordListDataViewModelAbscract::Placement CallsRecordViewModel::addRecordToSection(const Section &section,
                                                                                    qint64 recordId)
{
    if (bulkLoading_)
        return RecordListDataViewModelAbscract::addRecordToSection(section, recordId);
    const auto place = section.items.insert(section.items.begin(), Item {recordId, &section});
    return {true, 0, place};
}

void CallsRecordViewModel::onCallAdded(qlonglong callId, bool isIncoming, ::CoreApi::CallResult callResult)
{
    bool taken = false;
    switch (selectType_) {
    case CoreApi::CallSelectType::All:
        taken = true;
        break;
    case CoreApi::CallSelectType::Incoming:
        taken = isIncoming;
        break;
    case CoreApi::CallSelectType::Outgoing:
        taken = !isIncoming;
        break;
    case CoreApi::CallSelectType::Missed:
        taken = callResult == CoreApi::CallResult::IncomingMissed;
        break;
    }
    if (taken)
        onRecordAdded(callId, QString());
}

#include "moc_calls_record_view_model.cpp"
