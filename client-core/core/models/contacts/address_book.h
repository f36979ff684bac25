#pragma once

#include "core/storages/local_contacts_storage_interface.h"

#include <QList>
#include <QString>

namespace zorbel::contacts {

// Reads the address-book string the platform hands over: comma-separated fields, empty ones
// included, in records of the given format. Every field but the platform id is trimmed, and each
// entry's hash is the login hash of its credential. An entry that repeats an earlier one (the same
// credential, or the same phone when the earlier one has no credential) is counted in *duplicates
// and left out; *credentials counts the records with a credential, repeats included. False when
// the field count is not a multiple of four, a platform id is empty, or a record of the short
// format has no credential; the counts and entries are then incomplete. A null counter or list is
// not written. Any thread.
bool parseContactsDataString(const QString &data, QList<_ContactSync> *entries, qint64 *credentials,
                             _ContactSync::Format format, qint64 *duplicates);

// Whether two entries stand for one address-book entry, `first` being the one met first.
bool isSameEntry(const _ContactSync &first, const _ContactSync &second);

} // namespace zorbel::contacts
