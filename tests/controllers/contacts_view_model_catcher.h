#pragma once

// A listener of the sorted contact list that keeps what it was handed and on which thread, and the
// section a contact stands in.

#include "core/controllers/api/contacts_listeners.h"

#include <QSemaphore>
#include <QString>
#include <QThread>

#include <memory>

class ViewModelCatcher : public CoreApi::GetRecordListDataViewModelListener
{
public:
    void then(const std::shared_ptr<CoreApi::RecordListDataViewModel> &model) override
    {
        viewModel = model;
        thread = QThread::currentThread();
        handed.release();
    }

    // Written on the listener's thread before handed is released; read after acquiring it.
    std::shared_ptr<CoreApi::RecordListDataViewModel> viewModel;
    QThread *thread = nullptr;
    QSemaphore handed;
};

// "<absent>" for a contact the view model does not hold.
inline QString sectionOf(const CoreApi::RecordListDataViewModel &viewModel, qint64 id)
{
    const auto path = viewModel.getRecordArrayIndexById(id);
    if (!path)
        return QStringLiteral("<absent>");
    return viewModel.getSectionNameByRecordPath(*path).value_or(QStringLiteral("<no section>"));
}
