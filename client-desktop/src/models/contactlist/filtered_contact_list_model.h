#pragma once

#include <QList>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QString>
#include <QVariantList>

class ContactListModel;
class FilteredContactListProvider;

// A contact list screen's view of a ContactListModel: every contact but the ignored ones, and
// while a filter text is set only the matching ones: at once the contacts whose rows were read
// and whose display or company name holds the text (in any case), and from the core's answer for
// the current text on exactly the contacts it names, while it names any. Rows keep the source's
// order; the proxy filters again only when one of its operations says so. QML creates it
// (com.desktop.models). GUI thread.
class FilteredContactListModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(QString filterString READ filterString WRITE setFilterString)
    Q_PROPERTY(QVariantList ignoredContactIds READ ignoredContactIds WRITE setIgnoredContactIds)

public:
    explicit FilteredContactListModel(QObject *parent = nullptr);
    ~FilteredContactListModel() override;

    QString filterString() const;
    // Each id as a plain 64-bit integer.
    QVariantList ignoredContactIds() const;
    // Each item becomes an id: an Int64 or an integer as it is, anything else through the
    // registered conversions to Int64, or 0 when there is none.
    void setIgnoredContactIds(const QVariantList &contactIds);

    ContactListModel *contactListModel() const { return contactListModel_; }
    FilteredContactListProvider *provider() const { return provider_; }

    // Null clears the source; a model other than a ContactListModel is refused and the earlier
    // source stays.
    void setSourceModel(QAbstractItemModel *model) override;

public slots:
    // Hands the text to the provider and goes back to the local match, also for the same text.
    void setFilterString(const QString &filter);
    // The core's answer; dropped while there is no source.
    void setVisibleContacts(const QList<qint64> &contactIds);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    bool ignored(qint64 contactId) const { return ignoredSet_.contains(contactId); }

    QSet<qint64> visibleContacts_;
    QList<qint64> ignoredContacts_;
    QSet<qint64> ignoredSet_;
    ContactListModel *contactListModel_ = nullptr;
    FilteredContactListProvider *const provider_;
};
