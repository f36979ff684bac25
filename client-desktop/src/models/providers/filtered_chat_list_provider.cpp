#include "models/providers/filtered_chat_list_provider.h"

#include "base/gui_affinity.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"

FilteredChatListProvider::FilteredChatListProvider(QObject *parent) : IFilteredChatListProvider(parent)
{
    setObjectName(QStringLiteral("FilteredChatListProvider"));
    setTimer(std::make_unique<QtDelayTimer>());
}

FilteredChatListProvider::~FilteredChatListProvider() = default;

void FilteredChatListProvider::setTimer(std::unique_ptr<IDelayTimer> timer)
{
    timer_ = std::move(timer);
    connect(timer_.get(), &IDelayTimer::timeout, this, &FilteredChatListProvider::performDelayedDataRequest);
}

void FilteredChatListProvider::setFilterString(const QString &filter)
{
    GUI_THREAD_ONLY();
    if (filter == filterString_)
        return;
    filterString_ = filter;
    delayedRequestData();
}

void FilteredChatListProvider::delayedRequestData()
{
    timer_->throttle(filterString_);
}

void FilteredChatListProvider::performDelayedDataRequest()
{
    GUI_THREAD_ONLY();
    if (auto *repository = Registry::object<ChatRepository>())
        repository->load(this);
}

void FilteredChatListProvider::handleResult(const QString &filter, const QList<long long> &chatIds)
{
    GUI_THREAD_ONLY();
    if (filter != filterString_)
        return;
    emit loaded(chatIds);
}

#include "moc_filtered_chat_list_provider.cpp"
