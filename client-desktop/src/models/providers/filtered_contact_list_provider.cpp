#include "models/providers/filtered_contact_list_provider.h"

#include "base/gui_affinity.h"
#include "registry/registry.h"
#include "repositories/contact_repository.h"

FilteredContactListProvider::FilteredContactListProvider(QObject *parent) : IFilteredContactListProvider(parent)
{
    setObjectName(QStringLiteral("FilteredContactListProvider"));
    setTimer(std::make_unique<QtDelayTimer>());
}

FilteredContactListProvider::~FilteredContactListProvider() = default;

void FilteredContactListProvider::setTimer(std::unique_ptr<IDelayTimer> timer)
{
    timer_ = std::move(timer);
    // Queued: the query goes from the event loop, after whatever fired the timer has finished.
    connect(timer_.get(), &IDelayTimer::timeout, this, &FilteredContactListProvider::performDelayedDataRequest,
            Qt::QueuedConnection);
}

void FilteredContactListProvider::setFilterString(const QString &filter)
{
    GUI_THREAD_ONLY();
    if (filter == filterString_)
        return;
    filterString_ = filter;
    delayedRequestData();
}

void FilteredContactListProvider::delayedRequestData()
{
    timer_->throttle(filterString_);
}

void FilteredContactListProvider::performDelayedDataRequest()
{
    GUI_THREAD_ONLY();
    if (auto *repository = Registry::object<ContactRepository>())
        repository->load(this);
}

void FilteredContactListProvider::handleResult(const QString &filter, const QList<long long> &contactIds)
{
    GUI_THREAD_ONLY();
    if (filter != filterString_)
        return;
    emit loaded(contactIds);
}

#include "moc_filtered_contact_list_provider.cpp"
