#include "core/network/contacts_records.h"

namespace {

// A list of byte arrays as the server reads it: a signed 32-bit count, then the arrays.
void writeByteArrays(QDataStream &stream, const QList<QByteArray> &items)
{
    stream << qint32(items.size());
    for (const QByteArray &item : items)
        stream << item;
}

} // namespace

QDataStream &operator<<(QDataStream &stream, const ImportContactsSessionRequestNetworkData &data)
{
    stream << data.sessionId << data.partsCount << data.partNumber << data.contactsCount << data.normalizedPhonesCount;
    writeByteArrays(stream, data.credentialHashes);
    writeByteArrays(stream, data.credentials);
    writeByteArrays(stream, data.addressBookPhones);
    writeByteArrays(stream, data.names);
    return stream;
}
