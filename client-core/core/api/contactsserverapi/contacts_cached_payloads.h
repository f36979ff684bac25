#pragma once

#include "core/api/contactsserverapi/contacts_server_api_interface.h"

#include <QByteArray>

// The payloads of the contacts API's stored requests, Qt data streams (version 16, big-endian).
// They outlive the program that wrote them, so a reader checks every length against the bytes
// left and reports a damaged row as false, with the output left as far as it was read.
// Values; any thread.
namespace zorbel::contactsapi {

// Tags 9 and 10: the contact's login hash.
QByteArray contactHashPayload(const QByteArray &loginHash);
bool readContactHashPayload(const QByteArray &payload, QByteArray &loginHash);

// Tag 11: the contact's login hash, its vCard blob and its encoded avatar.
struct SavedContactVCard
{
    QByteArray loginHash;
    QByteArray vCard;
    QByteArray encodedAvatar;
};
QByteArray saveContactVCardPayload(const SavedContactVCard &save);
bool readSaveContactVCardPayload(const QByteArray &payload, SavedContactVCard &save);

// Tag 19: a whole address-book import session, each list as a 32-bit count and its items.
QByteArray importSessionPayload(const ContactsServerApiInterface::ImportContactsSessionRequestData &data);
bool readImportSessionPayload(const QByteArray &payload,
                              ContactsServerApiInterface::ImportContactsSessionRequestData &data);

} // namespace zorbel::contactsapi
