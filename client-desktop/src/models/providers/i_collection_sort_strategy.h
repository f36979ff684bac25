#pragma once

#include <QObject>
#include <QSet>
#include <QVector>

// A collection of ids kept in an order of its own, for a list model that follows it row by row:
// it answers paging questions around an id and reports every change of the order by its signals.
// Positions count from 0 at the front; the id 0 stands for no id in the paging operations. GUI
// thread.
class ICollectionSortStrategy : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

public slots:
    virtual void reset(const QSet<qint64> &ids) = 0;
    virtual void move(qint64 id) = 0;
    virtual void add(qint64 id) = 0;
    virtual void remove(qint64 id) = 0;
    virtual bool canFetchNext(qint64 id) const = 0;
    virtual bool canFetchPreviuos(qint64 id) const = 0;
    virtual QVector<qint64> fetchNext(qint64 id, int count) const = 0;
    virtual QVector<qint64> fetchPrevious(qint64 id, int count) const = 0;

signals:
    void collectionReset();
    void elementAdded(int pos, qlonglong id);
    void elementRemoved(int pos, qlonglong id);
    void elementMoved(int from, int to, qlonglong id);
};
