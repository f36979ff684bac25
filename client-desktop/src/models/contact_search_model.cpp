/*
 * Turns a search's ids into contact rows through the base model's row operations. Each result is
 * first reduced to distinct non-zero ids; an empty model takes them in one reset, while a filled
 * one is edited by removals and then insertions. The contact repository only supplies change
 * notices, so rows come from setSearchResult alone.
 */
#include "models/contact_search_model.h"

#include "base/gui_affinity.h"
#include "records/contact.h"
#include "registry/registry.h"
#include "repositories/contact_repository.h"

#include "core/utils/dcheck.h"

#include <QDebug>
#include <QSet>

ContactSearchModel::ContactSearchModel(QObject *parent) : AbstractContactListModel(parent)
{
    setObjectName(QStringLiteral("ContactSearchModel"));
    makeConnections();
    // No list has to load first, so the model counts as ready at once.
    markInitialized();
}

void ContactSearchModel::makeConnections()
{
    qDebug() << "ContactSearchModel::makeConnections()" << this;
    if (auto *contacts = Registry::object<ContactRepository>())
        connect(contacts, &ContactRepository::contactDataChanged, this, &ContactSearchModel::onContactDataChanged);
}

void ContactSearchModel::setSearchResult(const QList<qint64> &contactIds)
{
    GUI_THREAD_ONLY();
    // A repeated id would make two rows of one contact, which the row lookups cannot tell apart.
    QList<ContactMetaInformation> wanted;
    QSet<qint64> found;
    for (const qint64 contactId : contactIds) {
        if (contactId == 0 || found.contains(contactId))
            continue;
        found.insert(contactId);
        wanted.append({contactId, QString()});
    }
    if (rowCount() == 0) {
        resetRows(wanted);
    } else {
        // A copy, so the row numbers and ids read below stay those from before the first removal.
        const QList<ContactMetaInformation> before = rows();
        QSet<qint64> shown;
        int runEnd = -1;
        // Going upwards, a removal never shifts the rows still to be checked. With rows 1, 2, 3,
        // 4, 5 and the result 1, 4, 6, row 4 goes first, then rows 1 to 2 in one notice.
        for (int row = before.size() - 1; row >= 0; --row) {
            const qint64 contactId = before.at(row).contactId;
            shown.insert(contactId);
            if (!found.contains(contactId)) {
                if (runEnd == -1)
                    runEnd = row;
            } else if (runEnd != -1) {
                removeRowRange(row + 1, runEnd);
                runEnd = -1;
            }
        }
        // A run that reaches the top has no kept row above it to close it in the loop.
        if (runEnd != -1)
            removeRowRange(0, runEnd);
        // Ascending order keeps each position valid: when a row is handled, every wanted id before
        // it already has its row.
        for (int row = 0; row < wanted.size(); ++row) {
            if (!shown.contains(wanted.at(row).contactId))
                insertRowAt(row, wanted.at(row));
        }
    }
    DCHECK(rowCount() == wanted.size()) << "Must have same size";
}

void ContactSearchModel::onContactDataChanged(QSharedPointer<Contact> contact)
{
    GUI_THREAD_ONLY();
    if (contact)
        announceCachedContact(contact->getId());
}

#include "moc_contact_search_model.cpp"
