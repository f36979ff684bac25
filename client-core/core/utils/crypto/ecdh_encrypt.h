#pragma once

#include "core/utils/crypto/openssl_ptr.h"

// Wrapping of a short secret for the holder of an elliptic-curve certificate: an ephemeral-static
// ECDH agreement whose shared point, hashed once, is the one-time pad. Every function returns one
// of the codes below. Buffers handed out are allocated by OpenSSL: records and points are freed
// with OPENSSL_free, an unwrapped secret with OPENSSL_clear_free (or taken into a
// zorbel::ossl::SecretBuffer), so that it does not stay behind in freed memory.

enum ZblEcdhResult : int {
    ZBL_ECDH_OK = 0,
    ZBL_ECDH_MISSING_ARGUMENT = 1,
    ZBL_ECDH_NO_MEMORY = 2,
    ZBL_ECDH_NO_KEY_OR_GROUP = 3,
    ZBL_ECDH_EC_FAILURE = 4,
    ZBL_ECDH_RANDOM_FAILURE = 5,
    ZBL_ECDH_SECRET_TOO_LONG = 6,
    ZBL_ECDH_BAD_WRAPPED_KEY = 7,
    ZBL_ECDH_BAD_UKM_LENGTH = 8,
    ZBL_ECDH_BAD_LENGTH = 9,
    ZBL_ECDH_NO_DIGEST = 10,
    ZBL_ECDH_BAD_EPHEMERAL_POINT = 11,
    ZBL_ECDH_BAD_RECORD = 12,
    ZBL_ECDH_KEY_TYPE_MISMATCH = 13,
};

// The four DER records, each a SEQUENCE of its members in this order.
struct ZBL_ENCRYPTED_SIMMETRIC_KEY_INFO
{
    ASN1_OCTET_STRING *encrypted_key;
    ASN1_OCTET_STRING *ukm;
};

struct ZBL_ECDH_PUBLIC_KEY_INFO
{
    ASN1_OBJECT *curve; // the key type of the recipient, not its curve
    ASN1_OCTET_STRING *ephemeral_key; // compressed point
};

struct ZBL_ECDH_KEY_DERIVATION_INFO
{
    ASN1_OBJECT *kdf;
    ASN1_OCTET_STRING *ukm;
};

struct ZBL_ECDH_ENCRYPTED
{
    ZBL_ECDH_PUBLIC_KEY_INFO *ephemeral_public_key_info;
    ZBL_ECDH_KEY_DERIVATION_INFO *key_derivation_info;
    ASN1_OCTET_STRING *encrypted_data;
};

#define ZBL_DECLARE_RECORD_FUNCTIONS(type)                                                                             \
    type *type##_new();                                                                                                \
    void type##_free(type *record);                                                                                    \
    type *d2i_##type(type **record, const unsigned char **in, long length);                                            \
    int i2d_##type(const type *record, unsigned char **out);

ZBL_DECLARE_RECORD_FUNCTIONS(ZBL_ENCRYPTED_SIMMETRIC_KEY_INFO)
ZBL_DECLARE_RECORD_FUNCTIONS(ZBL_ECDH_PUBLIC_KEY_INFO)
ZBL_DECLARE_RECORD_FUNCTIONS(ZBL_ECDH_KEY_DERIVATION_INFO)
ZBL_DECLARE_RECORD_FUNCTIONS(ZBL_ECDH_ENCRYPTED)

#undef ZBL_DECLARE_RECORD_FUNCTIONS

// Sets `publicPoint` to the private scalar times the generator of the group.
int ZBL_ECDH_compute_public(const EC_GROUP *group, const BIGNUM *privateKey, EC_POINT *publicPoint);

// Big-endian, right-aligned in the buffer and left-padded with zeros; 9 when it does not fit.
int store_bignum(const BIGNUM *number, unsigned char *buffer, int length);

// A fresh key of the certificate key's type and curve; its public point in compressed form.
int ZBL_ECDH_make_ephimeral_key(X509 *recipient, zorbel::ossl::EvpPkeyPtr &out, unsigned char **point,
                                int *pointLength);

// Wraps the secret with a given ephemeral key into a ZBL_ENCRYPTED_SIMMETRIC_KEY_INFO.
int ZBL_ECDH_encrypt_internal(X509 *recipient, EVP_PKEY *ephemeral, const EVP_MD *digest, const unsigned char *secret,
                              int secretLength, unsigned char **out, int *outLength);

int ZBL_ECDH_decode_ephimeral_pubkey(const unsigned char *point, int pointLength, const EC_GROUP *group, EC_POINT *out);

// On entry `*length` is the capacity of `out`; on success the secret's length.
int ZBL_ECDH_decrypt_internal(EVP_PKEY *own, const EC_POINT *ephemeral, const EVP_MD *digest, const unsigned char *der,
                              int derLength, unsigned char *out, int *length);

// The self-contained form, carrying the ephemeral key and the digest in a ZBL_ECDH_ENCRYPTED.
// Without a digest, SHA-512 (GOST keys: GOST R 34.11-2012 512-bit, when the library has it).
int ZBL_ECDH_encrypt(X509 *recipient, const EVP_MD *digest, const unsigned char *secret, int secretLength,
                     unsigned char **out, int *outLength);
int ZBL_ECDH_decrypt(EVP_PKEY *own, const unsigned char *der, int derLength, unsigned char **out, int *outLength);
