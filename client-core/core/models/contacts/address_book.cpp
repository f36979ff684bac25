/*
 * Turns the platform's comma-separated address-book string into contact entries, leaving out those
 * that repeat an entry already in the list. The list may come in filled: its entries go into two
 * lookup sets first, and each record is then tested against the sets instead of the whole list.
 */
#include "core/models/contacts/address_book.h"

#include <QSet>
#include <QStringList>

namespace zorbel::contacts {

namespace {

constexpr int kFieldsPerRecord = 4;
constexpr int kShortRecordFields = 2;

} // namespace

// The order of the arguments matters. A first entry with credential a and phone 1 differs from a
// second with no credential and phone 1, but with the two swapped the phones decide and they are
// the same.
bool isSameEntry(const _ContactSync &first, const _ContactSync &second)
{
    if (!first.credential.trimmed().isEmpty())
        return first.credential.trimmed() == second.credential.trimmed();
    return first.originalPhone.trimmed() == second.originalPhone.trimmed();
}

bool parseContactsDataString(const QString &data, QList<_ContactSync> *entries, qint64 *credentials,
                             _ContactSync::Format format, qint64 *duplicates)
{
    QList<_ContactSync> unused;
    QList<_ContactSync> &out = entries ? *entries : unused;
    qint64 credentialCount = 0;
    qint64 duplicateCount = 0;
    // Runs on every exit after the field count is accepted, so a failed parse still reports what
    // was counted up to the bad record.
    const auto publish = [&] {
        if (credentials)
            *credentials = credentialCount;
        if (duplicates)
            *duplicates = duplicateCount;
    };

    // An empty string splits into one empty field, so it is refused with the counters unwritten.
    // In the short format 8 fields make 4 records.
    const QStringList fields = data.split(QLatin1Char(','));
    if (fields.isEmpty() || fields.size() % kFieldsPerRecord != 0)
        return false;
    if (duplicates)
        *duplicates = 0;
    const bool full = format == _ContactSync::Full;
    const int step = full ? kFieldsPerRecord : kShortRecordFields;
    // What the entries kept so far are told apart by: every credential, and the phone of each
    // entry without one. A lookup in them is the same test as isSameEntry against each entry.
    QSet<QString> keptCredentials;
    QSet<QString> keptPhonesWithoutCredential;
    for (const _ContactSync &kept : qAsConst(out)) {
        if (kept.credential.isEmpty())
            keptPhonesWithoutCredential.insert(kept.originalPhone);
        else
            keptCredentials.insert(kept.credential);
    }

    for (int at = 0; at + step <= fields.size(); at += step) {
        _ContactSync entry;
        entry.platformId = fields.at(at);
        if (entry.platformId.isEmpty()) {
            publish();
            return false;
        }
        entry.credential = fields.at(at + 1).trimmed();
        if (entry.credential.isEmpty() && !full) {
            publish();
            return false;
        }
        if (!entry.credential.isEmpty())
            ++credentialCount;
        entry.credentialHash = LocalContactsStorageInterface::credentialHash(entry.credential);
        entry.status = _ContactSync::Pending;
        entry.originalPhone = full ? fields.at(at + 2).trimmed() : entry.credential;
        entry.name = full ? fields.at(at + 3).trimmed() : entry.credential;

        // Two records with neither credential nor phone also count as a repetition, for their
        // empty phones match.
        const bool repeated = (!entry.credential.isEmpty() && keptCredentials.contains(entry.credential))
            || keptPhonesWithoutCredential.contains(entry.originalPhone);
        if (repeated) {
            ++duplicateCount;
            continue;
        }
        if (entry.credential.isEmpty())
            keptPhonesWithoutCredential.insert(entry.originalPhone);
        else
            keptCredentials.insert(entry.credential);
        out.append(entry);
    }
    publish();
    return true;
}

} // namespace zorbel::contacts
