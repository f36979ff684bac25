// The vCard reader, which takes every blob a vCard answer carries. Whatever it reads must write
// back to a blob that reads the same.
#include "core/api/contactsserverapi/vcard.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const zorbel::vcard::VCard card = zorbel::vcard::parse(input, false);
    if (card.credentials.size() > zorbel::vcard::kMaxCredentials)
        std::abort();
    if (!(zorbel::vcard::parse(zorbel::vcard::pack(card), false) == card))
        std::abort();
    return 0;
}
