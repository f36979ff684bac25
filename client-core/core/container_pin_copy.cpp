#include "core/container_pin_copy.h"

#include "core/cryptocontainer/securefs_format.h"
#include "core/utils/crypto/cleansed.h"
#include "core/utils/crypto/openssl_ptr.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

namespace ContainerPinCopy {

namespace {

using zorbel::crypto::Cleansed;

constexpr char kFormat = 1;
constexpr int kSaltSize = securefs::kSaltSize;
constexpr int kIvSize = 12;
constexpr int kTagSize = 16;
constexpr int kKeySize = 32;
constexpr int kHeaderSize = 1 + kSaltSize + kIvSize;

const unsigned char *bytesOf(const QByteArray &bytes)
{
    return reinterpret_cast<const unsigned char *>(bytes.constData());
}

bool deriveKey(const QString &pin, const unsigned char *salt, unsigned char (&key)[securefs::kPasswordKeySize])
{
    QByteArray utf8 = pin.toUtf8();
    const Cleansed cleanseUtf8(utf8.data(), std::size_t(utf8.size()));
    securefs::PasswordParameters parameters;
    parameters.password = utf8.constData();
    return securefs::derivePasswordKey(parameters, salt, key) == SQLITE_OK;
}

} // namespace

QByteArray seal(const QString &password, const QString &pin)
{
    if (password.isEmpty() || pin.isEmpty())
        return {};
    QByteArray copy(kHeaderSize, Qt::Uninitialized);
    copy[0] = kFormat;
    auto *header = reinterpret_cast<unsigned char *>(copy.data());
    if (RAND_bytes(header + 1, kSaltSize + kIvSize) != 1)
        return {};
    unsigned char key[securefs::kPasswordKeySize];
    const Cleansed cleanseKey(key, sizeof key);
    if (!deriveKey(pin, header + 1, key))
        return {};

    QByteArray plaintext = password.toUtf8();
    const Cleansed cleansePlaintext(plaintext.data(), std::size_t(plaintext.size()));
    zorbel::ossl::CipherCtxPtr context(EVP_CIPHER_CTX_new());
    QByteArray ciphertext(plaintext.size() + kTagSize, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(ciphertext.data());
    int written = 0;
    int finalWritten = 0;
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kIvSize, nullptr) != 1
        || EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key, header + 1 + kSaltSize) != 1
        || EVP_EncryptUpdate(context.get(), out, &written, bytesOf(plaintext), plaintext.size()) != 1
        || EVP_EncryptFinal_ex(context.get(), out + written, &finalWritten) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, out + written + finalWritten) != 1)
        return {};
    ciphertext.resize(written + finalWritten + kTagSize);
    return copy + ciphertext;
}

QString open(const QByteArray &copy, const QString &pin)
{
    if (pin.isEmpty() || copy.size() < kHeaderSize + kTagSize || copy.at(0) != kFormat)
        return {};
    const unsigned char *header = bytesOf(copy);
    unsigned char key[securefs::kPasswordKeySize];
    const Cleansed cleanseKey(key, sizeof key);
    if (!deriveKey(pin, header + 1, key))
        return {};

    const int size = copy.size() - kHeaderSize - kTagSize;
    QByteArray tag = copy.right(kTagSize);
    QByteArray plaintext(size, Qt::Uninitialized);
    const Cleansed cleansePlaintext(plaintext.data(), std::size_t(plaintext.size()));
    auto *out = reinterpret_cast<unsigned char *>(plaintext.data());
    zorbel::ossl::CipherCtxPtr context(EVP_CIPHER_CTX_new());
    int written = 0;
    int finalWritten = 0;
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kIvSize, nullptr) != 1
        || EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key, header + 1 + kSaltSize) != 1
        || EVP_DecryptUpdate(context.get(), out, &written, header + kHeaderSize, size) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1
        || EVP_DecryptFinal_ex(context.get(), out + written, &finalWritten) != 1)
        return {};
    return QString::fromUtf8(plaintext.constData(), written + finalWritten);
}

} // namespace ContainerPinCopy
