/*
 * Wraps a short secret for the holder of an EC key, and unwraps it, by xoring it with a pad hashed
 * from a shared curve point. The sender's path runs from an ephemeral key through senderPad and
 * computePad to a DER record; the recipient decodes the record and calls computePad with the
 * opposite key halves, which gives the same point and pad. The *_internal pair leaves ephemeral
 * key and digest to the caller, whereas ZBL_ECDH_encrypt and ZBL_ECDH_decrypt carry both in the
 * record. Results are ZBL_ECDH_ codes, with ZBL_ECDH_OK for success.
 */
#include "core/utils/crypto/ecdh_encrypt.h"

#include <openssl/asn1t.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/objects.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <vector>

// These templates drive the generated new, free, i2d and d2i functions. The order and types of the
// entries are the DER layout, so a change here makes existing records unreadable.
ASN1_SEQUENCE(ZBL_ENCRYPTED_SIMMETRIC_KEY_INFO) = {
    ASN1_SIMPLE(ZBL_ENCRYPTED_SIMMETRIC_KEY_INFO, encrypted_key, ASN1_OCTET_STRING),
    ASN1_SIMPLE(ZBL_ENCRYPTED_SIMMETRIC_KEY_INFO, ukm, ASN1_OCTET_STRING),
} ASN1_SEQUENCE_END(ZBL_ENCRYPTED_SIMMETRIC_KEY_INFO)

ASN1_SEQUENCE(ZBL_ECDH_PUBLIC_KEY_INFO) = {
    ASN1_SIMPLE(ZBL_ECDH_PUBLIC_KEY_INFO, curve, ASN1_OBJECT),
    ASN1_SIMPLE(ZBL_ECDH_PUBLIC_KEY_INFO, ephemeral_key, ASN1_OCTET_STRING),
} ASN1_SEQUENCE_END(ZBL_ECDH_PUBLIC_KEY_INFO)

ASN1_SEQUENCE(ZBL_ECDH_KEY_DERIVATION_INFO) = {
    ASN1_SIMPLE(ZBL_ECDH_KEY_DERIVATION_INFO, kdf, ASN1_OBJECT),
    ASN1_SIMPLE(ZBL_ECDH_KEY_DERIVATION_INFO, ukm, ASN1_OCTET_STRING),
} ASN1_SEQUENCE_END(ZBL_ECDH_KEY_DERIVATION_INFO)

ASN1_SEQUENCE(ZBL_ECDH_ENCRYPTED) = {
    ASN1_SIMPLE(ZBL_ECDH_ENCRYPTED, ephemeral_public_key_info, ZBL_ECDH_PUBLIC_KEY_INFO),
    ASN1_SIMPLE(ZBL_ECDH_ENCRYPTED, key_derivation_info, ZBL_ECDH_KEY_DERIVATION_INFO),
    ASN1_SIMPLE(ZBL_ECDH_ENCRYPTED, encrypted_data, ASN1_OCTET_STRING),
} ASN1_SEQUENCE_END(ZBL_ECDH_ENCRYPTED)

IMPLEMENT_ASN1_FUNCTIONS(ZBL_ENCRYPTED_SIMMETRIC_KEY_INFO)
IMPLEMENT_ASN1_FUNCTIONS(ZBL_ECDH_PUBLIC_KEY_INFO)
IMPLEMENT_ASN1_FUNCTIONS(ZBL_ECDH_KEY_DERIVATION_INFO)
IMPLEMENT_ASN1_FUNCTIONS(ZBL_ECDH_ENCRYPTED)

using zorbel::ossl::BignumPtr;
using zorbel::ossl::BnCtxPtr;
using zorbel::ossl::EcGroupPtr;
using zorbel::ossl::EcPointPtr;
using zorbel::ossl::EvpPkeyCtxPtr;
using zorbel::ossl::EvpPkeyPtr;
using zorbel::ossl::SecretBuffer;

namespace {

struct ParamDeleter
{
    void operator()(OSSL_PARAM *params) const { OSSL_PARAM_free(params); }
};
struct ParamBldDeleter
{
    void operator()(OSSL_PARAM_BLD *builder) const { OSSL_PARAM_BLD_free(builder); }
};

// The free function is a template argument, so the deleter holds no state and the owning pointer
// needs no function pointer of its own.
template<typename Record, void (*Free)(Record *)> struct RecordDeleter
{
    void operator()(Record *record) const { Free(record); }
};
using KeyInfoPtr
    = std::unique_ptr<ZBL_ENCRYPTED_SIMMETRIC_KEY_INFO,
                      RecordDeleter<ZBL_ENCRYPTED_SIMMETRIC_KEY_INFO, ZBL_ENCRYPTED_SIMMETRIC_KEY_INFO_free>>;
using EncryptedPtr = std::unique_ptr<ZBL_ECDH_ENCRYPTED, RecordDeleter<ZBL_ECDH_ENCRYPTED, ZBL_ECDH_ENCRYPTED_free>>;

// Only keys with a named curve carry a group we can rebuild.
EcGroupPtr groupOf(const EVP_PKEY *key)
{
    // A null key, such as a certificate's key that couldn't be decoded, ends up here as well and
    // gives an empty group.
    if (!key || EVP_PKEY_get_base_id(key) != EVP_PKEY_EC)
        return EcGroupPtr();
    char name[80] = {};
    if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, name, sizeof(name), nullptr) != 1)
        return EcGroupPtr();
    // The name may be an object name such as "prime256v1" or a NIST name such as "P-256". The
    // object table doesn't know the second kind, hence the second lookup.
    int nid = OBJ_txt2nid(name);
    if (nid == NID_undef)
        nid = EC_curve_nist2nid(name);
    return nid == NID_undef ? EcGroupPtr() : EcGroupPtr(EC_GROUP_new_by_curve_name(nid));
}

// Copies the key's public point into the given group, which must be the key's own. The result is
// empty on failure, including when the encoding doesn't decode to a point on the curve.
EcPointPtr publicPointOf(const EVP_PKEY *key, const EC_GROUP *group)
{
    size_t length = 0;
    // With no buffer the call reports just the size, which then sizes the vector for the real
    // read.
    if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, nullptr, 0, &length) != 1 || length == 0)
        return EcPointPtr();
    std::vector<unsigned char> encoded(length);
    if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, encoded.data(), encoded.size(), &length) != 1)
        return EcPointPtr();
    EcPointPtr point(EC_POINT_new(group));
    if (!point || EC_POINT_oct2point(group, point.get(), encoded.data(), length, nullptr) != 1)
        return EcPointPtr();
    return point;
}

BignumPtr privateScalarOf(const EVP_PKEY *key)
{
    // Starting from null makes OpenSSL allocate the number, which the returned pointer then owns.
    // A key with just a public half has no such parameter and gives an empty pointer.
    BIGNUM *scalar = nullptr;
    if (!key || EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PRIV_KEY, &scalar) != 1)
        return BignumPtr();
    return BignumPtr(scalar);
}

// The ukm length in bytes follows from the key's strength: 128 bits give 8 bytes for P-256, 192
// bits give 12 for P-384. The sender uses it to create the ukm and the recipient to check it, so
// both need the same formula.
int ukmSizeFor(const EVP_PKEY *key)
{
    return EVP_PKEY_get_security_bits(key) / 16;
}

// pad = digest(Y(P) || X(P)) with P = (scalar * ukm * h mod n) * peer. The y coordinate goes first.
int computePad(const EC_GROUP *group, const BIGNUM *scalar, const EC_POINT *peer, const unsigned char *ukm,
               int ukmLength, const EVP_MD *digest, unsigned char *pad, unsigned int *padLength)
{
    // A secure context takes its temporaries from OpenSSL's secure heap when one is set up; they
    // hold values derived from the private scalar.
    BnCtxPtr ctx(BN_CTX_secure_new());
    if (!ctx)
        return ZBL_ECDH_NO_MEMORY;
    const BIGNUM *order = EC_GROUP_get0_order(group);
    const BIGNUM *cofactor = EC_GROUP_get0_cofactor(group);
    if (!order || !cofactor || BN_is_zero(order))
        return ZBL_ECDH_EC_FAILURE;
    // The ukm bytes are read as a big-endian number. It may exceed the order; the first
    // multiplication below reduces it.
    BignumPtr u(BN_bin2bn(ukm, ukmLength, nullptr));
    BignumPtr k(BN_secure_new());
    BignumPtr x(BN_new());
    BignumPtr y(BN_new());
    EcPointPtr shared(EC_POINT_new(group));
    if (!u || !k || !x || !y || !shared)
        return ZBL_ECDH_NO_MEMORY;
    // The chain stops at the first failure and each step needs the one before: u times cofactor,
    // then k, then the point, then its coordinates. If k comes out as zero the point is at
    // infinity, which has no affine coordinates, so the result is ZBL_ECDH_EC_FAILURE.
    if (BN_mod_mul(u.get(), u.get(), cofactor, order, ctx.get()) != 1
        || BN_mod_mul(k.get(), scalar, u.get(), order, ctx.get()) != 1
        || EC_POINT_mul(group, shared.get(), nullptr, peer, k.get(), ctx.get()) != 1
        || EC_POINT_get_affine_coordinates(group, shared.get(), x.get(), y.get(), ctx.get()) != 1)
        return ZBL_ECDH_EC_FAILURE;
    // Both coordinates get a fixed width, so the two sides hash the same bytes even when a
    // coordinate has leading zeros. For P-256 that is 32 bytes each and 64 in z.
    const int coordinate = BN_num_bytes(order);
    SecretBuffer z(size_t(coordinate) * 2);
    // Callers hand over pad.data() without testing it first, so this is where a null pad is
    // caught.
    if (z.isNull() || !pad)
        return ZBL_ECDH_NO_MEMORY;
    int result = store_bignum(y.get(), z.data(), coordinate);
    if (result == ZBL_ECDH_OK)
        result = store_bignum(x.get(), z.data() + coordinate, coordinate);
    if (result != ZBL_ECDH_OK)
        return result;
    BN_clear(x.get());
    BN_clear(y.get());
    // Writes as many bytes as the digest produces, 64 for SHA-512, so pad must have room for
    // EVP_MAX_MD_SIZE. Bytes past the digest's size are not part of the pad.
    if (EVP_Digest(z.data(), z.size(), pad, padLength, digest, nullptr) != 1)
        return ZBL_ECDH_NO_MEMORY;
    return ZBL_ECDH_OK;
}

// The sender's side of the pad: a fresh ukm, the ephemeral scalar and the recipient's point.
int senderPad(EVP_PKEY *recipientKey, EVP_PKEY *ephemeral, const EVP_MD *digest, std::vector<unsigned char> &ukm,
              SecretBuffer &pad)
{
    EcGroupPtr group = groupOf(recipientKey);
    if (!group)
        return ZBL_ECDH_NO_KEY_OR_GROUP;
    // The ephemeral scalar is about to multiply the recipient's point, which has meaning only on
    // one common curve.
    EcGroupPtr ephemeralGroup = groupOf(ephemeral);
    if (!ephemeralGroup || EC_GROUP_cmp(group.get(), ephemeralGroup.get(), nullptr) != 0)
        return ZBL_ECDH_EC_FAILURE;
    const int ukmLength = ukmSizeFor(recipientKey);
    if (ukmLength <= 0)
        return ZBL_ECDH_NO_KEY_OR_GROUP;
    // ukm is an output too: the caller has to store it in the record, because the recipient can't
    // rebuild the pad without it.
    ukm.assign(size_t(ukmLength), 0);
    if (RAND_bytes(ukm.data(), ukmLength) != 1)
        return ZBL_ECDH_RANDOM_FAILURE;
    BignumPtr scalar = privateScalarOf(ephemeral);
    EcPointPtr peer = publicPointOf(recipientKey, group.get());
    if (!scalar || !peer)
        return ZBL_ECDH_EC_FAILURE;
    // The length isn't passed on; callers limit the secret to EVP_MD_get_size(digest), which is
    // the same bound.
    unsigned int padLength = 0;
    return computePad(group.get(), scalar.get(), peer.get(), ukm.data(), ukmLength, digest, pad.data(), &padLength);
}

// OpenSSL copies the bytes, so the source may be freed or wiped right afterwards.
bool setOctets(ASN1_OCTET_STRING *target, const unsigned char *bytes, int length)
{
    return ASN1_OCTET_STRING_set(target, bytes, length) == 1;
}

// length must not exceed the digest's size, which the callers check beforehand. Xor undoes itself,
// so the decrypting functions repeat the step: 0x5a with pad byte 0x3c gives 0x66, and 0x66 with
// 0x3c gives 0x5a again.
bool setXored(ASN1_OCTET_STRING *target, const unsigned char *secret, int length, const SecretBuffer &pad)
{
    SecretBuffer masked {size_t(length)};
    if (masked.isNull())
        return false;
    for (int i = 0; i < length; ++i)
        masked.data()[i] = secret[i] ^ pad.data()[i];
    return setOctets(target, masked.data(), length);
}

const EVP_MD *defaultDigestFor(const EVP_PKEY *key)
{
    const int type = EVP_PKEY_get_base_id(key);
    // A lookup by name gives null when no such digest is available; ZBL_ECDH_encrypt tests for
    // that and returns ZBL_ECDH_NO_DIGEST.
    if (type == NID_id_GostR3410_2012_256 || type == NID_id_GostR3410_2012_512)
        return EVP_get_digestbyname(SN_id_GostR3411_2012_512);
    return EVP_sha512();
}

} // namespace

// Multiplies the group's generator by privateKey and writes the result into publicPoint, which the
// caller must have allocated for this group. A null publicPoint is reported like a failed
// allocation.
int ZBL_ECDH_compute_public(const EC_GROUP *group, const BIGNUM *privateKey, EC_POINT *publicPoint)
{
    if (!group)
        return ZBL_ECDH_NO_KEY_OR_GROUP;
    BnCtxPtr ctx(BN_CTX_secure_new());
    if (!ctx || !publicPoint)
        return ZBL_ECDH_NO_MEMORY;
    if (!privateKey || EC_POINT_mul(group, publicPoint, privateKey, nullptr, nullptr, ctx.get()) != 1)
        return ZBL_ECDH_EC_FAILURE;
    return ZBL_ECDH_OK;
}

// Writes the number big-endian and padded with zeros on the left to exactly length bytes: 0x1234
// in four bytes is 00 00 12 34. In one byte it doesn't fit and gives ZBL_ECDH_BAD_LENGTH instead
// of being cut.
int store_bignum(const BIGNUM *number, unsigned char *buffer, int length)
{
    if (!number || !buffer || length < 0)
        return ZBL_ECDH_MISSING_ARGUMENT;
    return BN_bn2binpad(number, buffer, length) == length ? ZBL_ECDH_OK : ZBL_ECDH_BAD_LENGTH;
}

// Draws a key pair on the curve of the recipient's certificate. The pair goes to out and the
// compressed public point to *point, which the caller releases with OPENSSL_free.
int ZBL_ECDH_make_ephimeral_key(X509 *recipient, EvpPkeyPtr &out, unsigned char **point, int *pointLength)
{
    if (!recipient || !point || !pointLength)
        return ZBL_ECDH_MISSING_ARGUMENT;
    // The outputs are cleared before the first step that can fail, so a caller may take ownership
    // of *point before looking at the result.
    out.reset();
    *point = nullptr;
    *pointLength = 0;
    EcGroupPtr group = groupOf(X509_get0_pubkey(recipient));
    if (!group)
        return ZBL_ECDH_EC_FAILURE;
    BignumPtr scalar(BN_secure_new());
    EcPointPtr publicPoint(EC_POINT_new(group.get()));
    if (!scalar || !publicPoint)
        return ZBL_ECDH_EC_FAILURE;
    // The random range starts at zero, and a zero scalar would put the public point at infinity,
    // so zero is drawn again.
    do {
        if (BN_priv_rand_range(scalar.get(), EC_GROUP_get0_order(group.get())) != 1)
            return ZBL_ECDH_RANDOM_FAILURE;
    } while (BN_is_zero(scalar.get()));
    const int computed = ZBL_ECDH_compute_public(group.get(), scalar.get(), publicPoint.get());
    if (computed != ZBL_ECDH_OK)
        return computed;

    // The key object receives the uncompressed point while the caller gets the compressed one
    // further down: 65 and 33 bytes for P-256.
    unsigned char *uncompressed = nullptr;
    const size_t uncompressedLength
        = EC_POINT_point2buf(group.get(), publicPoint.get(), POINT_CONVERSION_UNCOMPRESSED, &uncompressed, nullptr);
    std::unique_ptr<OSSL_PARAM_BLD, ParamBldDeleter> builder(OSSL_PARAM_BLD_new());
    const char *groupName = OBJ_nid2sn(EC_GROUP_get_curve_name(group.get()));
    bool built = uncompressedLength > 0 && builder
        && OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, groupName, 0) == 1
        && OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY, scalar.get()) == 1
        && OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, uncompressed, uncompressedLength)
            == 1;
    // The builder refers to the pushed buffers until OSSL_PARAM_BLD_to_param copies them, so
    // uncompressed must not be freed before this line. If a push failed, params stays null, ctx is
    // then null as well, and the check below reports the error.
    std::unique_ptr<OSSL_PARAM, ParamDeleter> params(built ? OSSL_PARAM_BLD_to_param(builder.get()) : nullptr);
    OPENSSL_free(uncompressed);
    EvpPkeyCtxPtr ctx(params ? EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr) : nullptr);
    EVP_PKEY *made = nullptr;
    if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1
        || EVP_PKEY_fromdata(ctx.get(), &made, EVP_PKEY_KEYPAIR, params.get()) != 1)
        return ZBL_ECDH_EC_FAILURE;
    out.reset(made);

    const size_t compressedLength
        = EC_POINT_point2buf(group.get(), publicPoint.get(), POINT_CONVERSION_COMPRESSED, point, nullptr);
    // Without its encoded point the key is of no use to the recipient, so out is emptied again
    // instead of returning half a result.
    if (compressedLength == 0) {
        out.reset();
        return ZBL_ECDH_EC_FAILURE;
    }
    *pointLength = int(compressedLength);
    return ZBL_ECDH_OK;
}

// The record made here holds just the masked secret and the ukm. The recipient also needs the
// ephemeral public point and the digest, which the caller has to convey separately.
int ZBL_ECDH_encrypt_internal(X509 *recipient, EVP_PKEY *ephemeral, const EVP_MD *digest, const unsigned char *secret,
                              int secretLength, unsigned char **out, int *outLength)
{
    if (!recipient || !ephemeral || !digest || !secret || secretLength < 0 || !out || !outLength)
        return ZBL_ECDH_MISSING_ARGUMENT;
    *out = nullptr;
    *outLength = 0;
    // The pad is one digest long, so SHA-512 allows at most 64 bytes. This check keeps setXored
    // within the filled part of the pad.
    if (secretLength > EVP_MD_get_size(digest))
        return ZBL_ECDH_SECRET_TOO_LONG;
    std::vector<unsigned char> ukm;
    SecretBuffer pad(EVP_MAX_MD_SIZE);
    const int padded = senderPad(X509_get0_pubkey(recipient), ephemeral, digest, ukm, pad);
    if (padded != ZBL_ECDH_OK)
        return padded;

    KeyInfoPtr record(ZBL_ENCRYPTED_SIMMETRIC_KEY_INFO_new());
    if (!record || !setXored(record->encrypted_key, secret, secretLength, pad)
        || !setOctets(record->ukm, ukm.data(), int(ukm.size())))
        return ZBL_ECDH_NO_MEMORY;
    // Because *out is null, i2d allocates the buffer itself and the caller later frees it with
    // OPENSSL_free. With a non-null *out it would write into that memory and advance the pointer.
    const int length = i2d_ZBL_ENCRYPTED_SIMMETRIC_KEY_INFO(record.get(), out);
    if (length <= 0) {
        *out = nullptr;
        return ZBL_ECDH_NO_MEMORY;
    }
    *outLength = length;
    return ZBL_ECDH_OK;
}

// out must be a point allocated for group. Missing arguments and bytes that don't decode to a
// point on the curve share one result code.
int ZBL_ECDH_decode_ephimeral_pubkey(const unsigned char *point, int pointLength, const EC_GROUP *group, EC_POINT *out)
{
    if (!point || pointLength <= 0 || !group || !out)
        return ZBL_ECDH_BAD_EPHEMERAL_POINT;
    return EC_POINT_oct2point(group, out, point, size_t(pointLength), nullptr) == 1 ? ZBL_ECDH_OK
                                                                                    : ZBL_ECDH_BAD_EPHEMERAL_POINT;
}

// On entry *length is the capacity of out; on success it is the number of bytes written. The
// ephemeral point must belong to the curve of own.
int ZBL_ECDH_decrypt_internal(EVP_PKEY *own, const EC_POINT *ephemeral, const EVP_MD *digest, const unsigned char *der,
                              int derLength, unsigned char *out, int *length)
{
    if (!ephemeral || !digest || !der || derLength < 0 || !out || !length)
        return ZBL_ECDH_MISSING_ARGUMENT;
    // d2i advances the pointer it is given, so it works on a copy.
    const unsigned char *cursor = der;
    KeyInfoPtr record(d2i_ZBL_ENCRYPTED_SIMMETRIC_KEY_INFO(nullptr, &cursor, derLength));
    // A null own isn't rejected by the argument check; it yields an empty scalar here and so
    // ZBL_ECDH_BAD_WRAPPED_KEY.
    BignumPtr scalar = privateScalarOf(own);
    if (!record || !scalar)
        return ZBL_ECDH_BAD_WRAPPED_KEY;
    EcGroupPtr group = groupOf(own);
    if (!group)
        return ZBL_ECDH_NO_KEY_OR_GROUP;
    const int ukmLength = ASN1_STRING_length(record->ukm);
    if (ukmLength != ukmSizeFor(own))
        return ZBL_ECDH_BAD_UKM_LENGTH;
    // Nothing shorter than a message key is ever wrapped, and the pad ends at the digest's output.
    const int encryptedLength = ASN1_STRING_length(record->encrypted_key);
    // With SHA-512, a 64-byte out admits 48 to 64 bytes and a 48-byte out admits exactly 48. The
    // checks come before the xor loop, which relies on them for both out and pad.
    if (encryptedLength < 48 || encryptedLength > *length || encryptedLength > EVP_MD_get_size(digest))
        return ZBL_ECDH_BAD_LENGTH;
    *length = encryptedLength;

    SecretBuffer pad(EVP_MAX_MD_SIZE);
    unsigned int padLength = 0;
    const int padded = computePad(group.get(), scalar.get(), ephemeral, ASN1_STRING_get0_data(record->ukm), ukmLength,
                                  digest, pad.data(), &padLength);
    if (padded != ZBL_ECDH_OK)
        return padded;
    const unsigned char *encrypted = ASN1_STRING_get0_data(record->encrypted_key);
    for (int i = 0; i < encryptedLength; ++i)
        out[i] = encrypted[i] ^ pad.data()[i];
    return ZBL_ECDH_OK;
}

// Generates its own ephemeral key and stores the point, the digest's identifier and the ukm beside
// the masked secret, so the recipient needs nothing but the record and the private key. A null
// digest selects the default for the key. The caller frees *out with OPENSSL_free.
int ZBL_ECDH_encrypt(X509 *recipient, const EVP_MD *digest, const unsigned char *secret, int secretLength,
                     unsigned char **out, int *outLength)
{
    if (!recipient || !secret || secretLength < 0 || !out || !outLength)
        return ZBL_ECDH_MISSING_ARGUMENT;
    EvpPkeyPtr ephemeral;
    unsigned char *point = nullptr;
    int pointLength = 0;
    const int made = ZBL_ECDH_make_ephimeral_key(recipient, ephemeral, &point, &pointLength);
    // Ownership is taken before the result is checked, so the point is released on each return
    // below. The lambda is needed because OPENSSL_free is a macro and has no address.
    std::unique_ptr<unsigned char, void (*)(void *)> pointOwner(point, [](void *p) { OPENSSL_free(p); });
    if (made != ZBL_ECDH_OK)
        return made;
    *out = nullptr;
    *outLength = 0;

    EVP_PKEY *recipientKey = X509_get0_pubkey(recipient);
    if (!digest)
        digest = defaultDigestFor(recipientKey);
    if (!digest)
        return ZBL_ECDH_NO_DIGEST;
    if (secretLength > EVP_MD_get_size(digest))
        return ZBL_ECDH_SECRET_TOO_LONG;
    std::vector<unsigned char> ukm;
    SecretBuffer pad(EVP_MAX_MD_SIZE);
    const int padded = senderPad(recipientKey, ephemeral.get(), digest, ukm, pad);
    if (padded != ZBL_ECDH_OK)
        return padded;

    EncryptedPtr record(ZBL_ECDH_ENCRYPTED_new());
    if (!record)
        return ZBL_ECDH_NO_MEMORY;
    // The library's own objects for these identifiers are static; freeing the placeholders is enough.
    ASN1_OBJECT_free(record->ephemeral_public_key_info->curve);
    // The field called curve receives the key type, which is id-ecPublicKey for an EC key whatever
    // its curve. The recipient takes the actual curve from its own key.
    record->ephemeral_public_key_info->curve = OBJ_nid2obj(EVP_PKEY_get_base_id(recipientKey));
    ASN1_OBJECT_free(record->key_derivation_info->kdf);
    // The digest's identifier is what ZBL_ECDH_decrypt uses to find the same digest again.
    record->key_derivation_info->kdf = OBJ_nid2obj(EVP_MD_get_type(digest));
    if (!record->ephemeral_public_key_info->curve || !record->key_derivation_info->kdf
        || !setOctets(record->ephemeral_public_key_info->ephemeral_key, point, pointLength)
        || !setOctets(record->key_derivation_info->ukm, ukm.data(), int(ukm.size()))
        || !setXored(record->encrypted_data, secret, secretLength, pad))
        return ZBL_ECDH_NO_MEMORY;
    // *out was set to null above, so i2d allocates the buffer for the caller.
    const int length = i2d_ZBL_ECDH_ENCRYPTED(record.get(), out);
    if (length <= 0) {
        *out = nullptr;
        return ZBL_ECDH_NO_MEMORY;
    }
    *outLength = length;
    return ZBL_ECDH_OK;
}

// The counterpart of ZBL_ECDH_encrypt. Once out and outLength are known to be present they are
// cleared, so on a later failure the caller finds null and 0. On success the caller owns *out and
// has to free it.
int ZBL_ECDH_decrypt(EVP_PKEY *own, const unsigned char *der, int derLength, unsigned char **out, int *outLength)
{
    if (!out || !outLength)
        return ZBL_ECDH_MISSING_ARGUMENT;
    *out = nullptr;
    *outLength = 0;
    if (!own || !der || derLength < 0)
        return ZBL_ECDH_MISSING_ARGUMENT;
    const unsigned char *cursor = der;
    EncryptedPtr record(d2i_ZBL_ECDH_ENCRYPTED(nullptr, &cursor, derLength));
    if (!record)
        return ZBL_ECDH_BAD_RECORD;
    // This compares the key type, not the curve. An ephemeral point from a different curve is
    // caught later, when its bytes are decoded in the group of own.
    if (OBJ_obj2nid(record->ephemeral_public_key_info->curve) != EVP_PKEY_get_base_id(own))
        return ZBL_ECDH_KEY_TYPE_MISMATCH;
    EcGroupPtr group = groupOf(own);
    if (!group)
        return ZBL_ECDH_NO_KEY_OR_GROUP;
    const ASN1_OCTET_STRING *ukm = record->key_derivation_info->ukm;
    if (ASN1_STRING_length(ukm) != ukmSizeFor(own))
        return ZBL_ECDH_BAD_UKM_LENGTH;
    // Goes from the stored identifier to its short name and from there to the digest. The size
    // test turns away a digest with no output and one that would overrun the pad buffer.
    const EVP_MD *digest = EVP_get_digestbyname(OBJ_nid2sn(OBJ_obj2nid(record->key_derivation_info->kdf)));
    if (!digest || EVP_MD_get_size(digest) <= 0 || EVP_MD_get_size(digest) > EVP_MAX_MD_SIZE)
        return ZBL_ECDH_NO_DIGEST;
    const ASN1_OCTET_STRING *pointBytes = record->ephemeral_public_key_info->ephemeral_key;
    EcPointPtr ephemeral(EC_POINT_new(group.get()));
    if (!ephemeral
        || ZBL_ECDH_decode_ephimeral_pubkey(ASN1_STRING_get0_data(pointBytes), ASN1_STRING_length(pointBytes),
                                            group.get(), ephemeral.get())
            != ZBL_ECDH_OK)
        return ZBL_ECDH_EC_FAILURE;
    // A key without a private half passes the checks above, since they use its type and curve
    // alone, and is stopped here.
    BignumPtr scalar = privateScalarOf(own);
    if (!scalar)
        return ZBL_ECDH_BAD_WRAPPED_KEY;
    // The pad ends at the digest's output; anything longer can only be forged.
    const int encryptedLength = ASN1_STRING_length(record->encrypted_data);
    if (encryptedLength > EVP_MD_get_size(digest))
        return ZBL_ECDH_BAD_LENGTH;

    SecretBuffer pad(EVP_MAX_MD_SIZE);
    unsigned int padLength = 0;
    // The roles are mirrored against senderPad: own private scalar with the ephemeral point
    // instead of ephemeral scalar with the recipient's point. The ukm comes from the record, so k
    // and the shared point match the sender's.
    const int padded = computePad(group.get(), scalar.get(), ephemeral.get(), ASN1_STRING_get0_data(ukm),
                                  ASN1_STRING_length(ukm), digest, pad.data(), &padLength);
    if (padded != ZBL_ECDH_OK)
        return padded;
    // The plaintext is built in a SecretBuffer and handed over in the last step, so *out is still
    // null on the failure returns before that.
    SecretBuffer plain {size_t(encryptedLength)};
    if (plain.isNull())
        return ZBL_ECDH_NO_MEMORY;
    const unsigned char *encrypted = ASN1_STRING_get0_data(record->encrypted_data);
    for (int i = 0; i < encryptedLength; ++i)
        plain.data()[i] = encrypted[i] ^ pad.data()[i];
    *out = plain.release();
    *outLength = encryptedLength;
    return ZBL_ECDH_OK;
}
