#pragma once

#include <QAbstractListModel>

// The base of the list models whose rows come page by page: a count QML can bind to and the page
// size (the fetch portion, 5 at first) that a subclass asks for in one request. It loads nothing:
// Qt's own fetch hooks keep their defaults, so only a subclass's invokable fetches, called from QML,
// load rows. A subclass emits countChanged right after it inserts or removes rows. GUI thread.
class ExtendedListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int fetchPortion READ fetchPortion WRITE setFetchPortion NOTIFY fetchPortionChanged)

public:
    explicit ExtendedListModel(QObject *parent = nullptr);

    // The subclass's row count under the root, as it is at the moment of the read.
    int count() const { return rowCount(); }
    int fetchPortion() const { return fetchPortion_; }

public slots:
    // Stored unchecked (0 and negative values too); the signal only for a new value.
    void setFetchPortion(int portion);

signals:
    void countChanged();
    void fetchPortionChanged(int portion);

private:
    int fetchPortion_ = 5;
};
