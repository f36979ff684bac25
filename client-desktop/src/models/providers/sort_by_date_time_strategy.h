#pragma once

#include "models/providers/i_collection_sort_strategy.h"

#include <QDateTime>
#include <QList>
#include <QPair>

// Chat ids ordered by the time of each chat's last message, or of its creation when it has none,
// the newest first; equal times keep the order in which they came. The times come from the chat
// service the application root hands out, so adding, moving and resetting take effect when it
// answers. Every request carries the generation of the collection it was made for: a reset starts
// a new one, and answers for an older generation are dropped, so an id is never filed twice by
// answers that crossed. Ids are not checked for being present already. GUI thread.
class SortByDateTimeStrategy : public ICollectionSortStrategy
{
    Q_OBJECT

public:
    explicit SortByDateTimeStrategy(QObject *parent = nullptr);

    // What the collection holds, front first; for the list model's first fill and for tests.
    QVector<qint64> ids() const;

public slots:
    void reset(const QSet<qint64> &ids) override;
    void move(qint64 id) override;
    void add(qint64 id) override;
    void remove(qint64 id) override;
    bool canFetchNext(qint64 id) const override;
    bool canFetchPreviuos(qint64 id) const override;
    QVector<qint64> fetchNext(qint64 id, int count) const override;
    QVector<qint64> fetchPrevious(qint64 id, int count) const override;

private:
    using Element = QPair<QDateTime, qint64>;
    using AnswerHandler = void (SortByDateTimeStrategy::*)(quint64 generation, qint64 id, const QDateTime &dateTime);

    // Where an element of that time goes: after every element not older than it.
    int insertionPosition(const QDateTime &dateTime) const;
    int insert(const QDateTime &dateTime, qint64 id);
    // The first element with the id from the front, the last from the back; -1 when absent.
    int firstIndexOf(qint64 id) const;
    int lastIndexOf(qint64 id) const;
    // Asks the chat service for one chat's time; the answer goes to the handler with the generation
    // of the moment.
    void requestDateTime(const char *operation, qint64 id, AnswerHandler handler);
    void handleResetAnswer(quint64 generation, const QList<QPair<QDateTime, long long>> &answer);
    void handleAddAnswer(quint64 generation, qint64 id, const QDateTime &dateTime);
    void handleMoveAnswer(quint64 generation, qint64 id, const QDateTime &dateTime);

    QList<Element> elements_;
    quint64 generation_ = 0;
};
