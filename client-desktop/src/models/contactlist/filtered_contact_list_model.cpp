/*
 * Decides which rows of a ContactListModel pass, using three inputs: the ignored ids, the
 * provider's filter text and the ids of the core's last answer. A new text clears that answer, so
 * names are matched locally until the provider's loaded signal brings ids. Each change of an input
 * ends in invalidateFilter, which runs filterAcceptsRow again over the source.
 */
#include "models/contactlist/filtered_contact_list_model.h"

#include "base/gui_affinity.h"
#include "base/int64.h"
#include "models/contactlist/contact_list_model.h"
#include "models/providers/filtered_contact_list_provider.h"

#include "core/utils/dcheck.h"

namespace {

// Reads an id out of a value that may come from QML. The exact types are tried before the general
// conversion, and a value that fits none of them gives 0.
qint64 contactIdOf(const QVariant &value)
{
    const int type = value.userType();
    if (type == qMetaTypeId<Int64>())
        return value.value<Int64>();
    // The ids this model hands out are plain integers; no converter to Int64 is registered for them.
    if (type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::LongLong
        || type == QMetaType::ULongLong)
        return value.toLongLong();
    if (value.canConvert<Int64>())
        return value.value<Int64>();
    return 0;
}

} // namespace

FilteredContactListModel::FilteredContactListModel(QObject *parent)
    : QSortFilterProxyModel(parent), provider_(new FilteredContactListProvider(this))
{
    setObjectName(QStringLiteral("FilteredContactListModel"));
    // With this off, a row already shown stays when its source data changes, until
    // invalidateFilter runs.
    setDynamicSortFilter(false);
    connect(provider_, &FilteredContactListProvider::loaded, this, &FilteredContactListModel::setVisibleContacts);
}

FilteredContactListModel::~FilteredContactListModel() = default;

QString FilteredContactListModel::filterString() const
{
    return provider_->filterString();
}

void FilteredContactListModel::setFilterString(const QString &filter)
{
    GUI_THREAD_ONLY();
    // The text goes to the provider first, because clearing the answer filters again at once and
    // filterAcceptsRow reads the text from there.
    provider_->setFilterString(filter);
    setVisibleContacts({});
}

void FilteredContactListModel::setVisibleContacts(const QList<qint64> &contactIds)
{
    GUI_THREAD_ONLY();
    if (contactListModel_ == nullptr)
        return;
    // An empty answer looks the same as none: both leave the set empty and the rows to the local
    // name match.
    visibleContacts_ = QSet<qint64>(contactIds.cbegin(), contactIds.cend());
    invalidateFilter();
}

QVariantList FilteredContactListModel::ignoredContactIds() const
{
    // Built from the list and not the set, so the ids come back in the order given, repeats
    // included.
    QVariantList ids;
    ids.reserve(ignoredContacts_.size());
    for (const qint64 contactId : ignoredContacts_)
        ids.append(QVariant::fromValue<qlonglong>(contactId));
    return ids;
}

void FilteredContactListModel::setIgnoredContactIds(const QVariantList &contactIds)
{
    GUI_THREAD_ONLY();
    ignoredContacts_.clear();
    for (const QVariant &value : contactIds)
        ignoredContacts_.append(contactIdOf(value));
    // The set serves the lookup made for each row, the list the property's reader.
    ignoredSet_ = QSet<qint64>(ignoredContacts_.cbegin(), ignoredContacts_.cend());
    invalidateFilter();
}

void FilteredContactListModel::setSourceModel(QAbstractItemModel *model)
{
    GUI_THREAD_ONLY();
    if (model == nullptr) {
        contactListModel_ = nullptr;
        QSortFilterProxyModel::setSourceModel(nullptr);
        return;
    }
    auto *contactList = qobject_cast<ContactListModel *>(model);
    if (contactList == nullptr) {
        DCHECK(false) << "Source model must be ContactListModel";
        return;
    }
    // Set before the base call, since a view that reads rows during the base's reset reaches
    // filterAcceptsRow, which refuses every row while this pointer is null.
    contactListModel_ = contactList;
    QSortFilterProxyModel::setSourceModel(contactList);
    invalidateFilter();
}

// Ignored contacts are refused in every branch, even when the core's answer names them. Without a
// filter all others pass; with an answer only its ids do; otherwise the text is looked for in the
// names, so "ann" finds "Joanna".
bool FilteredContactListModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (contactListModel_ == nullptr)
        return false;
    const qint64 contactId = contactListModel_->contactIdByIndex(contactListModel_->index(sourceRow, 0, sourceParent));
    // The row's own id, so that filtering never makes the source load the records of rows no view
    // has read.
    if (!provider_->filterEnabled())
        return !ignored(contactId);
    if (!visibleContacts_.isEmpty())
        return visibleContacts_.contains(contactId) && !ignored(contactId);
    // No answer for the text yet: only contacts already read can be matched by name here.
    const QModelIndex index = contactListModel_->cachedIndex(sourceRow);
    if (contactId == 0 || !index.isValid() || ignored(contactId))
        return false;
    const QString filter = provider_->filterString();
    return contactListModel_->data(index, ContactListModelRoles::NameRole)
               .toString()
               .contains(filter, Qt::CaseInsensitive)
        || contactListModel_->data(index, ContactListModelRoles::CompanyNameRole)
               .toString()
               .contains(filter, Qt::CaseInsensitive);
}

#include "moc_filtered_contact_list_model.cpp"
