#include "core/utils/crypto/openssl_ptr.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <utility>

namespace zorbel::ossl {

void X509Deleter::operator()(X509 *certificate) const
{
    X509_free(certificate);
}

void X509ReqDeleter::operator()(X509_REQ *request) const
{
    X509_REQ_free(request);
}

// EVP_PKEY_free releases the provider's key data, which clears the private scalar on its way out.
void EvpPkeyDeleter::operator()(EVP_PKEY *key) const
{
    EVP_PKEY_free(key);
}

void EvpPkeyCtxDeleter::operator()(EVP_PKEY_CTX *context) const
{
    EVP_PKEY_CTX_free(context);
}

void BignumDeleter::operator()(BIGNUM *number) const
{
    BN_clear_free(number);
}

void BnCtxDeleter::operator()(BN_CTX *context) const
{
    BN_CTX_free(context);
}

void EcGroupDeleter::operator()(EC_GROUP *group) const
{
    EC_GROUP_free(group);
}

void EcPointDeleter::operator()(EC_POINT *point) const
{
    EC_POINT_clear_free(point);
}

void CipherCtxDeleter::operator()(EVP_CIPHER_CTX *context) const
{
    EVP_CIPHER_CTX_free(context);
}

SecretBuffer::SecretBuffer(size_t size)
    : bytes_(static_cast<unsigned char *>(OPENSSL_zalloc(size == 0 ? 1 : size))), size_(bytes_ ? size : 0)
{ }

SecretBuffer SecretBuffer::adopt(unsigned char *bytes, size_t size)
{
    SecretBuffer buffer;
    buffer.bytes_ = bytes;
    buffer.size_ = bytes ? size : 0;
    return buffer;
}

SecretBuffer::~SecretBuffer()
{
    clear();
}

SecretBuffer::SecretBuffer(SecretBuffer &&other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0))
{ }

SecretBuffer &SecretBuffer::operator=(SecretBuffer &&other) noexcept
{
    if (this != &other) {
        clear();
        bytes_ = std::exchange(other.bytes_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

unsigned char *SecretBuffer::release()
{
    size_ = 0;
    return std::exchange(bytes_, nullptr);
}

void SecretBuffer::clear()
{
    OPENSSL_clear_free(bytes_, size_);
    bytes_ = nullptr;
    size_ = 0;
}

} // namespace zorbel::ossl
