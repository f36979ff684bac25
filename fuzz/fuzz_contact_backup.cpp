// The contact backup reader. Each input is read twice: as it is, and with a valid checksum
// appended, so that mutations reach the contacts behind the checksum instead of stopping at it.
// A stream that reads must write back to the very same bytes.
#include "core/storages/contact_backup_format.h"

#include <QCryptographicHash>

#include <cstdint>
#include <cstdlib>

namespace {

void readAndCompare(const QByteArray &stream)
{
    QList<contactbackup::Contact> contacts;
    if (contactbackup::read(stream, contacts) != contactbackup::ReadResult::Ok) {
        if (!contacts.isEmpty())
            std::abort();
        return;
    }
    QByteArray written;
    if (!contactbackup::write(contacts, written) || written != stream)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    readAndCompare(input);
    readAndCompare(input + QCryptographicHash::hash(input, QCryptographicHash::Sha256));
    return 0;
}
