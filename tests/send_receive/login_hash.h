#pragma once

#include <QByteArray>
#include <QCryptographicHash>

// An account's login hash as receivers and certificates name it: SHA-256 of the login. Any thread.
inline QByteArray loginHash(const QByteArray &login)
{
    return QCryptographicHash::hash(login, QCryptographicHash::Sha256);
}
