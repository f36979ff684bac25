#pragma once

#include <memory>

// Forward declarations, so that headers handing out OpenSSL objects need not pull in OpenSSL.
typedef struct x509_st X509;
typedef struct X509_req_st X509_REQ;
typedef struct evp_pkey_st EVP_PKEY;
typedef struct evp_md_st EVP_MD;
typedef struct engine_st ENGINE;
typedef struct asn1_string_st ASN1_STRING;
typedef struct asn1_string_st ASN1_OCTET_STRING;
typedef struct asn1_object_st ASN1_OBJECT;
typedef struct bignum_st BIGNUM;
typedef struct ec_group_st EC_GROUP;
typedef struct ec_point_st EC_POINT;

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
struct BignumDeleter
{
    void operator()(BIGNUM *number) const;
};
struct EcGroupDeleter
{
    void operator()(EC_GROUP *group) const;
};
struct EcPointDeleter
{
    void operator()(EC_POINT *point) const;
};

using X509Ptr = std::unique_ptr<X509, X509Deleter>;
using X509ReqPtr = std::unique_ptr<X509_REQ, X509ReqDeleter>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyDeleter>;
using BignumPtr = std::unique_ptr<BIGNUM, BignumDeleter>;
using EcGroupPtr = std::unique_ptr<EC_GROUP, EcGroupDeleter>;
using EcPointPtr = std::unique_ptr<EC_POINT, EcPointDeleter>;

} // namespace zorbel::ossl
