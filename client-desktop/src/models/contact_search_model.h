#pragma once

#include "models/abstract_contact_list_model.h"

#include <QList>
#include <QSharedPointer>

// Contacts a search found, in the order of the search's result: the contact search's results and
// the mention suggestions of a chat. Each new result replaces the rows by removing those no longer
// found and inserting the new ones, so an attached view keeps the rows found again. Rows carry no
// sort name and never move. Works from construction on. GUI thread.
class ContactSearchModel : public AbstractContactListModel
{
    Q_OBJECT

public:
    explicit ContactSearchModel(QObject *parent = nullptr);

    // Into an empty model as one reset; otherwise runs of rows not found again are removed from
    // the bottom up, one notice a run, then each new id is inserted at its place in the result.
    // Only the first of repeated ids, and no id 0, gets a row.
    void setSearchResult(const QList<qint64> &contactIds);

public slots:
    void onContactDataChanged(QSharedPointer<Contact> contact);

private:
    void makeConnections();
};
