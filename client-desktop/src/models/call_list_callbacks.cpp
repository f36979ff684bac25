#include "models/call_list_callbacks.h"

#include "core/utils/async_utils.h"

#include <QThread>

namespace {

// An answer the core gives on its own thread, made there (a view model, a cancellation token), is
// handed to the callback's thread by a call the thread sanitizer sees, and the signal is emitted
// there: what its receivers read of the answer is then ordered after its making, which a queued
// signal would hide in Qt's queue. The callback is deleted on its own thread, after this call.
template<typename Emit> void emitOnOwnThread(QObject *callback, Emit &&emitSignal)
{
    if (QThread::currentThread() == callback->thread())
        emitSignal();
    else
        zorbel::invokeMethod(callback, std::forward<Emit>(emitSignal), Qt::QueuedConnection);
}

} // namespace

CallListCallback::CallListCallback(quint64 serial) : serial_(serial)
{
    qRegisterMetaType<std::shared_ptr<CoreApi::RecordListDataViewModel>>(
        "std::shared_ptr<CoreApi::RecordListDataViewModel>");
}

void CallListCallback::then(const std::shared_ptr<CoreApi::RecordListDataViewModel> &viewModel)
{
    emitOnOwnThread(this, [this, viewModel] { emit ready(viewModel); });
}

CallRecordCallback::CallRecordCallback()
{
    qRegisterMetaType<CoreApi::CallRecordEntity>("CoreApi::CallRecordEntity");
    qRegisterMetaType<std::shared_ptr<CoreApi::CancellationToken>>("std::shared_ptr<CoreApi::CancellationToken>");
}

void CallRecordCallback::then(const CoreApi::CallRecordEntity &record,
                              const std::shared_ptr<CoreApi::CancellationToken> &token)
{
    emitOnOwnThread(this, [this, record, token] { emit ready(record, token); });
}

CallRecordListener::CallRecordListener()
{
    qRegisterMetaType<CoreApi::ListRecordIndexPath>("CoreApi::ListRecordIndexPath");
    qRegisterMetaType<QList<CoreApi::ListRecordIndexPath>>("QList<CoreApi::ListRecordIndexPath>");
}

void CallRecordListener::onRecordDataChanged(CoreApi::ListRecordIndexPath)
{ }

void CallRecordListener::onRecordInsertedAt(CoreApi::ListRecordIndexPath path)
{
    emit recordInserted(path);
}

void CallRecordListener::onRecordsInsertedRange(QList<CoreApi::ListRecordIndexPath> paths)
{
    emit recordRangeInserted(paths);
}

void CallRecordListener::onRecordDeleted(CoreApi::ListRecordIndexPath path)
{
    emit recordDeleted(path);
}

void CallRecordListener::onNeedReloadAllData()
{
    emit reloadList();
}

#include "moc_call_list_callbacks.cpp"
