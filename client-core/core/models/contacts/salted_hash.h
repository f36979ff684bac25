#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace zorbel::contacts {

// The form under which a contact's credential is kept in the unencrypted table, readable while the
// container is closed without giving the credential away: MD5 of the credential's hash followed by
// the account's salt in signed decimal digits, as 32 lower-case hex characters. Any thread.
QByteArray saltedHash(const QByteArray &credentialHash, qint64 salt);

// A hash a peer sent salted: each of the first four 64-bit little-endian words XORed with the salt.
// The same operation unsalts it. Shorter input comes back as it is. Any thread.
QByteArray xorWithSalt(const QByteArray &hash, qint64 salt);

} // namespace zorbel::contacts
