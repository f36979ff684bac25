#include "models/call_list_callbacks.h"

CallListCallback::CallListCallback(quint64 serial) : serial_(serial)
{
    qRegisterMetaType<std::shared_ptr<CoreApi::RecordListDataViewModel>>(
        "std::shared_ptr<CoreApi::RecordListDataViewModel>");
}

void CallListCallback::then(const std::shared_ptr<CoreApi::RecordListDataViewModel> &viewModel)
{
    emit ready(viewModel);
}

CallRecordCallback::CallRecordCallback()
{
    qRegisterMetaType<CoreApi::CallRecordEntity>("CoreApi::CallRecordEntity");
    qRegisterMetaType<std::shared_ptr<CoreApi::CancellationToken>>("std::shared_ptr<CoreApi::CancellationToken>");
}

void CallRecordCallback::then(const CoreApi::CallRecordEntity &record,
                              const std::shared_ptr<CoreApi::CancellationToken> &token)
{
    emit ready(record, token);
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
