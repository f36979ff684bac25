#pragma once

#include "fake_core_kit.h"
#include "registered_repositories.h"

#include "core/types/credential_types.h"

#include <QAbstractItemModel>
#include <QList>
#include <QString>

class ContactListModel;

// The contact list models over the fake core, as QML makes them in the program: the chat and
// contact repositories registered over the kit. Contacts are told to the fake's table before a
// model loads. Test thread.
class ContactListFixture
{
public:
    ContactListFixture() : repositories_(kit_) { }

    ContactListFixture(const ContactListFixture &) = delete;
    ContactListFixture &operator=(const ContactListFixture &) = delete;

    // A contact in the core's table, after those told before, in the contact list unless inList
    // is false; the credentials it is known by.
    void addContact(qint64 contactId, const QString &name, const QString &company = QString(), bool inList = true,
                    const QList<CoreApi::Credential> &credentials = {});

    FakeCoreKit &kit() { return kit_; }
    RegisteredRepositories &repositories() { return repositories_; }
    // The core announces the contact's change of that field, as after a rename or a removal.
    bool announceChange(qint64 contactId);

    // Asks the model for the full list as a view does and waits until it has taken it; false after 5 s.
    static bool loadFully(ContactListModel &model);
    // The contact ids of the model's rows, from the rows themselves (no record is read).
    static QList<qint64> contactIds(const QAbstractItemModel &model);
    // Reads every row's record, as a view that scrolled through the list, and waits until all have
    // loaded; false after 5 s.
    static bool readAllRows(const QAbstractItemModel &model);

private:
    FakeCoreKit kit_;
    RegisteredRepositories repositories_;
};
