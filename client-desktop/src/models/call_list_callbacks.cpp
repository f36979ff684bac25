#include "models/call_list_callbacks.h"

#include "core/utils/async_utils.h"

#include <QThread>

namespace {

// An answer the core gives on its own thread, made there (a view model, a cancellation token), is
// handed to the callback's thread by a call the thread sanitizer sees, and the signal is emitted
// there: what its receivers read of the answer is then ordered after its making, which a queued
// signal would hide in Qt's queue. The core lets go of the callback right after this, which posts
// its deletion behind the call; a loop that sends deferred deletions ahead of other events
// (QTest's waits, some of Qt's own) would delete it before the call ran, and the answer would be
// lost: the call holds the callback until it has emitted.
template<typename Callback, typename Emit> void emitOnOwnThread(Callback *callback, Emit emitSignal)
{
    if (QThread::currentThread() == callback->thread()) {
        emitSignal(callback);
        return;
    }
    std::shared_ptr<Callback> held = callback->weak_from_this().lock();
    zorbel::invokeMethod(
        callback, [callback, held = std::move(held), emitSignal] { emitSignal(callback); }, Qt::QueuedConnection);
}

} // namespace

CallListCallback::CallListCallback(quint64 serial) : serial_(serial)
{
    qRegisterMetaType<std::shared_ptr<CoreApi::RecordListDataViewModel>>(
        "std::shared_ptr<CoreApi::RecordListDataViewModel>");
}

void CallListCallback::then(const std::shared_ptr<CoreApi::RecordListDataViewModel> &viewModel)
{
    emitOnOwnThread(this, [viewModel](CallListCallback *self) { emit self->ready(viewModel); });
}

CallRecordCallback::CallRecordCallback()
{
    qRegisterMetaType<CoreApi::CallRecordEntity>("CoreApi::CallRecordEntity");
    qRegisterMetaType<std::shared_ptr<CoreApi::CancellationToken>>("std::shared_ptr<CoreApi::CancellationToken>");
}

void CallRecordCallback::then(const CoreApi::CallRecordEntity &record,
                              const std::shared_ptr<CoreApi::CancellationToken> &token)
{
    emitOnOwnThread(this, [record, token](CallRecordCallback *self) { emit self->ready(record, token); });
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
