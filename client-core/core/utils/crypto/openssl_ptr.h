#pragma once

#include <cstddef>
#include <memory>

// Forward declarations, so that headers handing out OpenSSL objects need not pull in OpenSSL.
typedef struct x509_st X509;
typedef struct X509_req_st X509_REQ;
typedef struct evp_pkey_st EVP_PKEY;
typedef struct evp_pkey_ctx_st EVP_PKEY_CTX;
typedef struct evp_md_st EVP_MD;
typedef struct engine_st ENGINE;
typedef struct asn1_string_st ASN1_STRING;
typedef struct asn1_string_st ASN1_OCTET_STRING;
typedef struct asn1_object_st ASN1_OBJECT;
typedef struct bignum_st BIGNUM;
typedef struct bignum_ctx BN_CTX;
typedef struct ec_group_st EC_GROUP;
typedef struct ec_point_st EC_POINT;
typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace zorbel::ossl {

// Each deleter calls the library's own free function; the key and big-number ones clear the
// private material before the memory goes back.
struct X509Deleter
{
    void operator()(X509 *certificate) const;
};
struct X509ReqDeleter
{
    void operator()(X509_REQ *request) const;
};
struct EvpPkeyDeleter
{
    void operator()(EVP_PKEY *key) const;
};
struct EvpPkeyCtxDeleter
{
    void operator()(EVP_PKEY_CTX *context) const;
};
struct BignumDeleter
{
    void operator()(BIGNUM *number) const;
};
struct BnCtxDeleter
{
    void operator()(BN_CTX *context) const;
};
struct EcGroupDeleter
{
    void operator()(EC_GROUP *group) const;
};
struct EcPointDeleter
{
    void operator()(EC_POINT *point) const;
};
struct CipherCtxDeleter
{
    void operator()(EVP_CIPHER_CTX *context) const;
};

using X509Ptr = std::unique_ptr<X509, X509Deleter>;
using X509ReqPtr = std::unique_ptr<X509_REQ, X509ReqDeleter>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyDeleter>;
using EvpPkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, EvpPkeyCtxDeleter>;
using BignumPtr = std::unique_ptr<BIGNUM, BignumDeleter>;
using BnCtxPtr = std::unique_ptr<BN_CTX, BnCtxDeleter>;
using EcGroupPtr = std::unique_ptr<EC_GROUP, EcGroupDeleter>;
using EcPointPtr = std::unique_ptr<EC_POINT, EcPointDeleter>;
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

// Bytes on OpenSSL's heap that hold a secret: a shared point, a pad, a derived or unwrapped key.
// They are cleared as they are freed (OPENSSL_clear_free), also when they are handed out and come
// back through adopt. A plain value: any thread, one owner at a time.
class SecretBuffer
{
public:
    SecretBuffer() = default;
    // Zero-filled; null when the allocation fails.
    explicit SecretBuffer(size_t size);
    // Takes over bytes that OpenSSL allocated, such as an unwrapped secret.
    static SecretBuffer adopt(unsigned char *bytes, size_t size);
    ~SecretBuffer();

    SecretBuffer(SecretBuffer &&other) noexcept;
    SecretBuffer &operator=(SecretBuffer &&other) noexcept;
    SecretBuffer(const SecretBuffer &) = delete;
    SecretBuffer &operator=(const SecretBuffer &) = delete;

    bool isNull() const { return bytes_ == nullptr; }
    unsigned char *data() const { return bytes_; }
    size_t size() const { return size_; }

    // Hands the bytes out; whoever takes them frees them with OPENSSL_clear_free (or adopts them).
    unsigned char *release();

private:
    void clear();

    unsigned char *bytes_ = nullptr;
    size_t size_ = 0;
};

} // namespace zorbel::ossl
