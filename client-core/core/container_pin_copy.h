#pragma once

#include <QByteArray>
#include <QString>

// The container password kept for unlocking by PIN: encrypted under a key derived from the PIN, so
// that the unencrypted settings, where it must be readable before the container opens, never hold
// the password itself.
//
//   format byte (1) | salt (32) | IV (12) | AES-256-GCM of the password's UTF-8 | tag (16)
//
// The key is the first 32 bytes of the container's own password derivation (Argon2i, version
// 0x13, 3 passes, 4096 KiB, one lane) of the PIN over the salt. Any thread.
namespace ContainerPinCopy {

// Empty when the PIN or the password is empty, or the derivation or the cipher failed.
QByteArray seal(const QString &password, const QString &pin);

// The password, or an empty text when the PIN is not the one it was sealed under or the copy is
// damaged: the tag checks both.
QString open(const QByteArray &copy, const QString &pin);

} // namespace ContainerPinCopy
