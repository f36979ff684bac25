#include "models/providers/sort_by_date_time_strategy.h"

#include "base/gui_affinity.h"
#include "interfaces/i_chat_service.h"
#include "registry/client_root.h"

#include <QDebug>

#include <algorithm>

SortByDateTimeStrategy::SortByDateTimeStrategy(QObject *parent) : ICollectionSortStrategy(parent)
{ }

QVector<qint64> SortByDateTimeStrategy::ids() const
{
    QVector<qint64> ids;
    ids.reserve(elements_.size());
    for (const Element &element : elements_)
        ids.append(element.second);
    return ids;
}

void SortByDateTimeStrategy::reset(const QSet<qint64> &ids)
{
    GUI_THREAD_ONLY();
    if (elements_.isEmpty() && ids.isEmpty())
        return;
    // Whatever is still on its way belongs to the collection being replaced.
    const quint64 generation = ++generation_;
    elements_.clear();
    if (ids.isEmpty()) {
        emit collectionReset();
        return;
    }
    IChatService *service = ClientRoot::chatService();
    if (service == nullptr) {
        qCritical() << "SortByDateTimeStrategy"
                    << "reset"
                    << "Chat service is not available!";
        return;
    }
    service->requestChatLastMessageOrCreationDateTime(
        QSet<long long>(ids.cbegin(), ids.cend()),
        Delegate<const IChatService::ChatDateTimes &>(
            this, [this, generation, ids](const IChatService::ChatDateTimes &answer) {
                // An answer holds the asked ids once each; anything else is not filed.
                IChatService::ChatDateTimes asked;
                QSet<qint64> seen;
                for (const auto &pair : answer) {
                    if (ids.contains(pair.second) && !seen.contains(pair.second)) {
                        seen.insert(pair.second);
                        asked.append(pair);
                    }
                }
                handleResetAnswer(generation, asked);
            }));
}

void SortByDateTimeStrategy::handleResetAnswer(quint64 generation, const QList<QPair<QDateTime, long long>> &answer)
{
    GUI_THREAD_ONLY();
    if (generation != generation_)
        return;
    for (const auto &pair : answer)
        insert(pair.first, pair.second);
    emit collectionReset();
}

void SortByDateTimeStrategy::add(qint64 id)
{
    requestDateTime("add", id, &SortByDateTimeStrategy::handleAddAnswer);
}

void SortByDateTimeStrategy::requestDateTime(const char *operation, qint64 id, AnswerHandler handler)
{
    GUI_THREAD_ONLY();
    IChatService *service = ClientRoot::chatService();
    if (service == nullptr) {
        qCritical() << "SortByDateTimeStrategy" << operation << "Chat service is not available!";
        return;
    }
    const quint64 generation = generation_;
    service->requestChatLastMessageOrCreationDateTime(
        id,
        Delegate<long long, const QDateTime &>(this,
                                               [this, generation, handler](long long answered, const QDateTime &time) {
                                                   (this->*handler)(generation, answered, time);
                                               }));
}

void SortByDateTimeStrategy::handleAddAnswer(quint64 generation, qint64 id, const QDateTime &dateTime)
{
    GUI_THREAD_ONLY();
    if (generation != generation_)
        return;
    const int position = insert(dateTime, id);
    emit elementAdded(position, id);
}

void SortByDateTimeStrategy::move(qint64 id)
{
    requestDateTime("move", id, &SortByDateTimeStrategy::handleMoveAnswer);
}

void SortByDateTimeStrategy::handleMoveAnswer(quint64 generation, qint64 id, const QDateTime &dateTime)
{
    GUI_THREAD_ONLY();
    if (generation != generation_)
        return;
    const int from = firstIndexOf(id);
    if (from < 0 || elements_.at(from).first == dateTime)
        return;
    elements_.removeAt(from);
    const int to = insert(dateTime, id);
    if (from != to)
        emit elementMoved(from, to, id);
}

void SortByDateTimeStrategy::remove(qint64 id)
{
    GUI_THREAD_ONLY();
    const int position = firstIndexOf(id);
    if (position < 0)
        return;
    elements_.removeAt(position);
    emit elementRemoved(position, id);
}

bool SortByDateTimeStrategy::canFetchNext(qint64 id) const
{
    if (elements_.isEmpty())
        return false;
    if (id == 0)
        return true;
    const int anchor = firstIndexOf(id);
    return anchor >= 0 && anchor + 1 < elements_.size();
}

bool SortByDateTimeStrategy::canFetchPreviuos(qint64 id) const
{
    if (elements_.isEmpty())
        return false;
    if (id == 0)
        return true;
    return lastIndexOf(id) > 0;
}

QVector<qint64> SortByDateTimeStrategy::fetchNext(qint64 id, int count) const
{
    QVector<qint64> page;
    if (count < 1 || elements_.isEmpty())
        return page;
    int start = 0;
    if (id != 0) {
        const int anchor = firstIndexOf(id);
        if (anchor < 0)
            return page;
        start = anchor + 1;
    }
    const int end = int(std::min<qint64>(qint64(start) + count, elements_.size()));
    for (int index = start; index < end; ++index)
        page.append(elements_.at(index).second);
    return page;
}

QVector<qint64> SortByDateTimeStrategy::fetchPrevious(qint64 id, int count) const
{
    QVector<qint64> page;
    if (count < 1 || elements_.isEmpty())
        return page;
    int end = elements_.size();
    if (id != 0) {
        end = lastIndexOf(id);
        if (end < 0)
            return page;
    }
    const int start = std::max(0, end - count);
    for (int index = start; index < end; ++index)
        page.append(elements_.at(index).second);
    return page;
}

int SortByDateTimeStrategy::insertionPosition(const QDateTime &dateTime) const
{
    const auto place
        = std::upper_bound(elements_.cbegin(), elements_.cend(), dateTime,
                           [](const QDateTime &time, const Element &element) { return element.first < time; });
    return int(place - elements_.cbegin());
}

int SortByDateTimeStrategy::insert(const QDateTime &dateTime, qint64 id)
{
    const int position = insertionPosition(dateTime);
    elements_.insert(position, {dateTime, id});
    return position;
}

int SortByDateTimeStrategy::firstIndexOf(qint64 id) const
{
    for (int index = 0; index < elements_.size(); ++index) {
        if (elements_.at(index).second == id)
            return index;
    }
    return -1;
}

int SortByDateTimeStrategy::lastIndexOf(qint64 id) const
{
    for (int index = elements_.size() - 1; index >= 0; --index) {
        if (elements_.at(index).second == id)
            return index;
    }
    return -1;
}

#include "moc_sort_by_date_time_strategy.cpp"
