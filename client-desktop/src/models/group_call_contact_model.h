#pragma once

#include "models/abstract_contact_list_model.h"

#include <QSharedPointer>

// The participants of the running group call, in contact order by the name known when each
// joined: a participant whose record is still loading has none yet and sorts among those by id,
// before the named ones. A later name redraws the row but does not move it. Works from
// construction on. GUI thread.
class GroupCallContactModel : public AbstractContactListModel
{
    Q_OBJECT

public:
    explicit GroupCallContactModel(QObject *parent = nullptr);

    // The caller adds only participants without a row. Nothing without a contact repository.
    void addContact(qint64 contactId);
    // Every row in one notice; nothing for none.
    void removeAllContacts();

public slots:
    void onContactDataChanged(QSharedPointer<Contact> contact);
};
