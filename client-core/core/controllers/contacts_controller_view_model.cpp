// The contact list sorted by name, as one record view model that lives on UIInterchangeThread.
//
// The contacts model is read on this thread only: the display names of a build, and those and the
// hidden and blocked flags of every change, go along with the task posted to UIInterchangeThread,
// which never reads the model. Tasks posted to one thread run in the order they were posted, so a
// change read after a build reaches the view model after that build.
#include "core/controllers/contacts_controller.h"

#include "core/datamodels/contacts_record_view_model.h"
#include "core/models/contacts/contactsmodel_interface.h"
#include "core/utils/async_utils.h"
#include "core/utils/corethread.h"
#include "core/utils/make_shared_delete_later.h"

#include <QChar>
#include <QMultiMap>

namespace CoreApi {

namespace {

// An empty name goes under the null character; a name that begins with a surrogate pair under its
// first code unit.
QChar sectionLetterOf(const QString &displayName)
{
    return displayName.isEmpty() ? QChar(0) : displayName.at(0);
}

ContactsRecordViewModel *asContactsViewModel(const std::shared_ptr<RecordListDataViewModel> &viewModel)
{
    return static_cast<ContactsRecordViewModel *>(viewModel.get());
}

} // namespace

std::shared_ptr<RecordListDataViewModel> ContactsController::SortedViewModelSlot::get() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return viewModel;
}

void ContactsController::SortedViewModelSlot::reset()
{
    std::shared_ptr<RecordListDataViewModel> released;
    {
        std::lock_guard<std::mutex> guard(mutex);
        released.swap(viewModel);
    }
    // Outside the lock: the deleter hands the view model to its own thread.
}

void ContactsController::requestSortedByNameContactsRecordsDataVM(
    std::shared_ptr<GetRecordListDataViewModelListener> callback)
{
    if (!uiInterchangeThread_)
        return;
    const std::shared_ptr<SortedViewModelSlot> slot = sortedContactsViewModel_;
    if (sortedViewModelWired_) {
        // Built already, or its build is queued ahead of this hand-out.
        postCallInThread(
            uiInterchangeThread_.get(),
            [slot, callback] {
                if (const auto viewModel = slot->get())
                    callback->then(viewModel);
            },
            "requestSortedByNameContactsRecordsDataVM");
        return;
    }
    QList<qint64> ids;
    contactsModel_->getContactsList(ids);
    auto byLetter = std::make_shared<QMultiMap<QChar, long long>>();
    for (const qint64 id : qAsConst(ids)) {
        const StringResult name = getContactDisplayName(id);
        if (name.result == APIResult::Ok)
            byLetter->insert(sectionLetterOf(name.value), id);
    }
    wireSortedViewModel();
    postCallInThread(
        uiInterchangeThread_.get(),
        [slot, callback, byLetter] {
            std::shared_ptr<RecordListDataViewModel> viewModel;
            {
                std::lock_guard<std::mutex> guard(slot->mutex);
                // Made here, so it lives on this thread.
                if (!slot->viewModel)
                    slot->viewModel = make_shared_delete_later<ContactsRecordViewModel>(*byLetter);
                viewModel = slot->viewModel;
            }
            callback->then(viewModel);
        },
        "requestSortedByNameContactsRecordsDataVM");
}

void ContactsController::wireSortedViewModel()
{
    sortedViewModelWired_ = true;
    connections_ << connect(this, &ContactsController::callbackContactRemoved, this,
                            &ContactsController::sortedViewModelContactRemoved);
    connections_ << connect(this, &ContactsController::callbackContactAdded, this,
                            &ContactsController::sortedViewModelContactAdded);
    connections_ << connect(
        this, &ContactsController::callbackContactChanged, this,
        [this](qlonglong contactId, ContactChangedField) { sortedViewModelContactChanged(contactId); });
}

void ContactsController::sortedViewModelContactRemoved(qint64 contactId)
{
    const std::shared_ptr<SortedViewModelSlot> slot = sortedContactsViewModel_;
    postCallInThread(uiInterchangeThread_.get(), [slot, contactId] {
        if (const auto viewModel = slot->get())
            asContactsViewModel(viewModel)->onContactRemoved(contactId);
    });
}

void ContactsController::sortedViewModelContactAdded(qint64 contactId)
{
    postSortedViewModelName(contactId, false);
}

void ContactsController::sortedViewModelContactChanged(qint64 contactId)
{
    bool hidden = false;
    bool blocked = false;
    if (contactsModel_->isContactHidden(contactId, hidden) != ContactsModelInterface::LookupResult::Found
        || contactsModel_->isContactBlocked(contactId, blocked) != ContactsModelInterface::LookupResult::Found)
        return;
    if (hidden || blocked) {
        // Removing an id the view model does not hold changes nothing.
        sortedViewModelContactRemoved(contactId);
        return;
    }
    postSortedViewModelName(contactId, true);
}

void ContactsController::postSortedViewModelName(qint64 contactId, bool changed)
{
    const StringResult name = getContactDisplayName(contactId);
    if (name.result != APIResult::Ok || name.value.isEmpty())
        return;
    const std::shared_ptr<SortedViewModelSlot> slot = sortedContactsViewModel_;
    postCallInThread(uiInterchangeThread_.get(), [slot, contactId, changed, displayName = name.value] {
        const auto viewModel = slot->get();
        if (!viewModel)
            return;
        // A changed contact the view model does not hold yet is added.
        if (changed)
            asContactsViewModel(viewModel)->onContactChanged(contactId, displayName);
        else
            asContactsViewModel(viewModel)->onContactAdded(contactId, displayName);
    });
}

} // namespace CoreApi
