#include "core/models/contacts/salted_hash.h"

#include <QCryptographicHash>
#include <QtEndian>

namespace zorbel::contacts {

namespace {
constexpr int kSaltedWords = 4;
constexpr int kWordSize = 8;
} // namespace

QByteArray saltedHash(const QByteArray &credentialHash, qint64 salt)
{
    return QCryptographicHash::hash(credentialHash + QByteArray::number(salt), QCryptographicHash::Md5).toHex();
}

QByteArray xorWithSalt(const QByteArray &hash, qint64 salt)
{
    QByteArray result = hash;
    if (result.size() < kSaltedWords * kWordSize)
        return result;
    uchar *data = reinterpret_cast<uchar *>(result.data());
    for (int word = 0; word < kSaltedWords; ++word) {
        uchar *at = data + word * kWordSize;
        qToLittleEndian<quint64>(qFromLittleEndian<quint64>(at) ^ quint64(salt), at);
    }
    return result;
}

} // namespace zorbel::contacts
