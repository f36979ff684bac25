#pragma once

#include "core/controllers/api/calls_generated_interface.h"
#include "core/controllers/api/calls_listeners.h"
#include "core/datamodels/record_list_data_interface.h"

#include <QList>
#include <QMetaType>
#include <QObject>

#include <memory>

// The core's answers to the call list, as Qt signals. The core calls these on its own threads (the
// two callbacks) or through the GUI thread (the listener); the call list connects them with the
// automatic connection type, so each reaches it on the GUI thread. Each is made shared, without a
// parent, and lives while the core holds it; the types its signals carry are registered when it is
// made, so the signals can be queued. The two callbacks emit on their own thread, so they are made
// with make_shared_delete_later.

Q_DECLARE_METATYPE(std::shared_ptr<CoreApi::CancellationToken>)

// The answer to a request for a new list of calls: the view model.
class CallListCallback : public QObject,
                         public CoreApi::GetRecordListDataViewModelListener,
                         public std::enable_shared_from_this<CallListCallback>
{
    Q_OBJECT

public:
    // Which request of its list model it answers; the model drops answers of replaced requests.
    explicit CallListCallback(quint64 serial = 0);

    quint64 serial() const { return serial_; }

    void then(const std::shared_ptr<CoreApi::RecordListDataViewModel> &viewModel) override;

signals:
    void ready(std::shared_ptr<CoreApi::RecordListDataViewModel> viewModel);

private:
    const quint64 serial_;
};

// The answer to a request for one call's record.
class CallRecordCallback : public QObject,
                           public CoreApi::GetCallRecordListener,
                           public std::enable_shared_from_this<CallRecordCallback>
{
    Q_OBJECT

public:
    CallRecordCallback();

    void then(const CoreApi::CallRecordEntity &record,
              const std::shared_ptr<CoreApi::CancellationToken> &token) override;

signals:
    void ready(CoreApi::CallRecordEntity record, std::shared_ptr<CoreApi::CancellationToken> token);
};

// The changes of a shown view model: calls added at the top, a page added at the end, a call
// removed, everything to be read again. A record's data change is not shown by the list.
class CallRecordListener : public QObject, public CoreApi::RecordListDataListener
{
    Q_OBJECT

public:
    CallRecordListener();

    void onRecordDataChanged(CoreApi::ListRecordIndexPath path) override;
    void onRecordInsertedAt(CoreApi::ListRecordIndexPath path) override;
    void onRecordsInsertedRange(QList<CoreApi::ListRecordIndexPath> paths) override;
    void onRecordDeleted(CoreApi::ListRecordIndexPath path) override;
    void onNeedReloadAllData() override;

signals:
    void recordInserted(CoreApi::ListRecordIndexPath path);
    void recordRangeInserted(QList<CoreApi::ListRecordIndexPath> paths);
    void recordDeleted(CoreApi::ListRecordIndexPath path);
    void reloadList();
};
