// The contacts model's readers of what the platform and other users hand it: the address-book
// string, a phone number as typed, and the card of a channel's commentator. The first byte picks
// the reader (and the string's format); the rest is its input.
#include "core/models/contacts/address_book.h"
#include "core/models/contacts/commentator_card.h"
#include "core/models/contacts/phone_number.h"

#include <QDataStream>
#include <QIODevice>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool holds)
{
    if (!holds)
        std::abort();
}

void readAddressBook(const QString &text, _ContactSync::Format format)
{
    QList<_ContactSync> entries;
    qint64 credentials = 0;
    qint64 duplicates = 0;
    if (!zorbel::contacts::parseContactsDataString(text, &entries, &credentials, format, &duplicates))
        return;
    const qint64 records = text.split(QLatin1Char(',')).size() / (format == _ContactSync::Full ? 4 : 2);
    check(entries.size() + duplicates == records);
    check(credentials <= records);
    for (int i = 0; i < entries.size(); ++i) {
        const _ContactSync &entry = entries.at(i);
        check(!entry.platformId.isEmpty());
        check(entry.credential == entry.credential.trimmed());
        check(entry.credentialHash == LocalContactsStorageInterface::credentialHash(entry.credential));
        for (int j = 0; j < i; ++j)
            check(!zorbel::contacts::isSameEntry(entries.at(j), entry));
    }
}

// "+" and digits, "+" only when international; an international number reads as itself again.
void readPhone(const QString &text)
{
    for (const bool international : {false, true}) {
        const QString number = zorbel::contacts::normalizePhoneNumber(text, international);
        if (number.isEmpty())
            continue;
        check(number.startsWith(QLatin1Char('+')) == international);
        for (int i = international ? 1 : 0; i < number.size(); ++i)
            check(number.at(i).isDigit());
        if (international)
            check(zorbel::contacts::normalizePhoneNumber(number, true) == number);
    }
}

// Whatever the reader takes from a card, written back, reads the same.
void readCommentatorCard(const QByteArray &data)
{
    const zorbel::contacts::CommentatorCard card = zorbel::contacts::readCommentatorCard(data);
    QByteArray written;
    QDataStream out(&written, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_4);
    out << qint8(0) << card.name << card.company << card.photo;
    const zorbel::contacts::CommentatorCard again = zorbel::contacts::readCommentatorCard(written);
    check(again.name == card.name && again.company == card.company && again.photo == card.photo);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    switch (data[0] % 4) {
    case 0:
        readAddressBook(QString::fromUtf8(input), _ContactSync::Full);
        break;
    case 1:
        readAddressBook(QString::fromUtf8(input), _ContactSync::CredentialOnly);
        break;
    case 2:
        readPhone(QString::fromUtf8(input));
        break;
    default:
        readCommentatorCard(input);
        break;
    }
    return 0;
}
