/*
 * Feeds arbitrary bytes to the ECDH decryption, its internal form and the decoder of the ephemeral
 * public key, aborting when a decryption's result and its output disagree. The key, group and
 * point are set up once, before the first input, and shared by every run.
 */
#include "core/utils/crypto/ecdh_encrypt.h"
#include "core/utils/crypto/x509_utils.h"

#include <QByteArray>
#include <QFile>

#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>

#include <cstdint>
#include <cstdlib>

namespace {

zorbel::ossl::EvpPkeyPtr recipient;
zorbel::ossl::EcGroupPtr group;
zorbel::ossl::EcPointPtr ephemeral;

QByteArray readData(const char *name)
{
    QFile file(QStringLiteral(ZORBEL_CRYPTO_TESTDATA_DIR "/") + QLatin1String(name));
    // A file that cannot be read gives empty bytes, which hold no key, so the run stops at the
    // start instead of fuzzing without a recipient.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!tryOpenPrivateKeyFile(readData("ecdh_recipient_key.pem"), recipient, QString()))
        std::abort();
    group.reset(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
    ephemeral.reset(EC_POINT_new(group.get()));
    // Any point on the curve will do for the internal form: the generator.
    if (!ephemeral || EC_POINT_copy(ephemeral.get(), EC_GROUP_get0_generator(group.get())) != 1)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int length = int(size);
    unsigned char *out = nullptr;
    int outLength = 0;
    const int result = ZBL_ECDH_decrypt(recipient.get(), data, length, &out, &outLength);
    // Output must exist exactly when decryption succeeds, and its length must stay within the
    // largest digest size.
    if ((result == ZBL_ECDH_OK) != (out != nullptr) || outLength < 0 || outLength > EVP_MAX_MD_SIZE)
        std::abort();
    OPENSSL_free(out);

    // A heap buffer of exactly the capacity, so that the address sanitizer sees any write past it.
    for (const int capacity : {48, 64}) {
        unsigned char *buffer = static_cast<unsigned char *>(std::malloc(size_t(capacity)));
        // Goes in as the buffer's capacity and comes back as the plaintext's length; on success
        // that must be 48 up to the capacity, so exactly 48 in the first round.
        int plainLength = capacity;
        if (ZBL_ECDH_decrypt_internal(recipient.get(), ephemeral.get(), EVP_sha512(), data, length, buffer,
                                      &plainLength)
                == ZBL_ECDH_OK
            && (plainLength < 48 || plainLength > capacity))
            std::abort();
        std::free(buffer);
    }

    // A new point for each input, so that decoding does not write into the shared ephemeral one.
    zorbel::ossl::EcPointPtr point(EC_POINT_new(group.get()));
    ZBL_ECDH_decode_ephimeral_pubkey(data, length, group.get(), point.get());
    return 0;
}
