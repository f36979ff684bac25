#include "openssl_ptr.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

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

void BignumDeleter::operator()(BIGNUM *number) const
{
    BN_clear_free(number);
}

void EcGroupDeleter::operator()(EC_GROUP *group) const
{
    EC_GROUP_free(group);
}

void EcPointDeleter::operator()(EC_POINT *point) const
{
    EC_POINT_clear_free(point);
}

} // namespace zorbel::ossl
