#pragma once

#include <QCache>
#include <QSharedPointer>

// The repositories' bounded cache of shared records by id: every record costs 1, the least recently
// looked up leaves first, and a record that leaves stays valid for whoever holds it. GUI thread.
template<typename Record> class RecordCache
{
public:
    explicit RecordCache(int capacity) { cache_.setMaxCost(capacity); }

    // Null when not cached; a hit becomes the most recently used entry.
    QSharedPointer<Record> find(qint64 id) const
    {
        const QSharedPointer<Record> *cached = cache_.object(id);
        return cached != nullptr ? *cached : nullptr;
    }
    // The cached record, or a new ghost put in its place.
    QSharedPointer<Record> findOrMake(qint64 id)
    {
        if (const QSharedPointer<Record> cached = find(id))
            return cached;
        cache_.insert(id, new QSharedPointer<Record>(new Record(id)), 1);
        return find(id);
    }
    // Takes the record; one cached under its id is replaced.
    bool add(Record *record)
    {
        if (record == nullptr)
            return false;
        return cache_.insert(record->getId(), new QSharedPointer<Record>(record), 1);
    }
    void clear() { cache_.clear(); }

private:
    mutable QCache<qint64, QSharedPointer<Record>> cache_;
};
