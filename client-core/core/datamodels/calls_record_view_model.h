#pragma once

#include "core/datamodels/record_list_data_view_model.h"
#include "core/types/call_types.h"

Q_DECLARE_LOGGING_CATEGORY(lcCallsRecordViewModel)

// The call history: one unnamed section, newest call first, loaded page by page from the local
// calls storage. Created, filled and changed on the calls controller's core thread.
class CallsRecordViewModel : public RecordListDataViewModelAbscract
{
    Q_OBJECT

public:
    // The first page, newest first, keeps its order.
    CallsRecordViewModel(CoreApi::CallSelectType selectType, const QList<qint64> &callIds);

    // Controller's core thread. Appends a page of older calls and announces it as one range.
    void addMoreCalls(const QList<qint64> &callIds);

    // Any thread: which calls the list holds, and the oldest call in it.
    CoreApi::CallSelectType selectType() const { return selectType_; }
    utility::optional<qint64> getLastCallId() const;

    // Runs inside the caller's write lock.
    Placement addRecordToSection(const Section &section, qint64 recordId) override;

public slots:
    // Controller's core thread. Takes the call only if the select type covers it.
    void onCallAdded(qlonglong callId, bool isIncoming, ::CoreApi::CallResult callResult);

private:
    const CoreApi::CallSelectType selectType_;
    // Set while a page is appended; a single new call otherwise goes to the front.
    bool bulkLoading_ = false;
};
