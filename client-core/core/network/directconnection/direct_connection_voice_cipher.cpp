/*
 * Encrypts and decrypts voice packets by XORing them with a keystream that is rebuilt for each
 * packet from the IV and the frame number. Selecting a cipher drops the key, so setup has to
 * follow every setCipherType. keyed_ records whether the context holds a usable key, and transform
 * gives nothing without it. No chain state is kept between packets; only the cipher, the key and
 * the IV are.
 */
#include "core/network/directconnection/direct_connection_voice_cipher.h"

#include <openssl/evp.h>

#include <cstring>
#include <vector>

namespace zorbel::voice {

namespace {

// The keystream block lives on the stack for every block cipher a call selects (AES: 16 bytes).
constexpr int kStackBlockBytes = 32;

} // namespace

VoicePacketKeystream::VoicePacketKeystream(bool decryptDirection)
    : context_(EVP_CIPHER_CTX_new()), decryptDirection_(decryptDirection)
{ }

VoicePacketKeystream::~VoicePacketKeystream()
{
    EVP_CIPHER_CTX_free(context_);
}

// The suffix is added to any name without it: "aes-256" is looked up as "AES-256-ECB", while
// "aes-256-cbc" becomes "AES-256-CBC-ECB", which is not found, and the call returns false.
bool VoicePacketKeystream::setCipherType(const QByteArray &name)
{
    QByteArray full = name;
    if (!full.toLower().endsWith("-ecb"))
        full.append("-ecb");
    cipher_ = EVP_get_cipherbyname(full.toUpper().constData());
    keyed_ = false;
    if (!cipher_)
        return false;
    return initialise(cipher_);
}

bool VoicePacketKeystream::setCipherType(const evp_cipher_st *cipher)
{
    cipher_ = cipher;
    keyed_ = false;
    if (!cipher_)
        return false;
    return initialise(cipher_);
}

bool VoicePacketKeystream::initialise(const evp_cipher_st *cipher)
{
    if (!context_)
        return false;
    EVP_CIPHER_CTX_reset(context_);
    const int ok = decryptDirection_ ? EVP_DecryptInit_ex(context_, cipher, nullptr, nullptr, nullptr)
                                     : EVP_EncryptInit_ex(context_, cipher, nullptr, nullptr, nullptr);
    return ok == 1;
}

bool VoicePacketKeystream::setup(const QByteArray &key, const QByteArray &iv)
{
    // Cleared first, so that each failing return below leaves transform refusing packets instead
    // of using an earlier key.
    keyed_ = false;
    if (!context_)
        return false;
    if (!cipher_) {
        cipher_ = EVP_aes_256_ecb();
        initialise(cipher_);
    }
    iv_ = iv;
    // The library reads the cipher's key length from the pointer: a short key would be over-read.
    if (key.size() < EVP_CIPHER_key_length(cipher_))
        return false;
    // Both directions run the block cipher forward: the packet transform only ever encrypts blocks.
    if (EVP_EncryptInit_ex(context_, nullptr, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                           nullptr)
        != 1)
        return false;
    EVP_CIPHER_CTX_set_padding(context_, 0);
    keyed_ = true;
    return true;
}

// With cipher_ null again, the next setup falls back to AES-256-ECB unless a cipher is selected
// before it.
void VoicePacketKeystream::reset()
{
    if (cipher_ && context_)
        EVP_CIPHER_CTX_reset(context_);
    cipher_ = nullptr;
    keyed_ = false;
}

int VoicePacketKeystream::getBlockSize() const
{
    return cipher_ ? EVP_CIPHER_block_size(cipher_) : 0;
}

QByteArray VoicePacketKeystream::transform(const QByteArray &data, quint32 frameNumber) const
{
    const int blockSize = getBlockSize();
    if (data.isEmpty() || blockSize <= 0 || !keyed_ || iv_.size() < blockSize)
        return {};

    unsigned char stackBlock[kStackBlockBytes];
    std::vector<unsigned char> heapBlock;
    unsigned char *block = stackBlock;
    if (blockSize > kStackBlockBytes) {
        heapBlock.resize(size_t(blockSize));
        block = heapBlock.data();
    }
    std::memcpy(block, iv_.constData(), size_t(blockSize));
    // The low byte of the number goes into the first byte: 0x01020304 changes bytes 0 to 3 by 04,
    // 03, 02 and 01. Both ends must use the same number, or the result is wrong bytes and not an
    // error.
    const int mixed = blockSize < 4 ? blockSize : 4;
    for (int i = 0; i < mixed; ++i)
        block[i] ^= static_cast<unsigned char>((frameNumber >> (8 * i)) & 0xFF);

    QByteArray out = data;
    // data() detaches the copy, so the caller's packet stays as it was.
    char *bytes = out.data();
    const int length = out.size();
    for (int offset = 0; offset < length; offset += blockSize) {
        // Output feedback: each keystream block is the encryption of the one before, in place.
        int produced = 0;
        if (EVP_EncryptUpdate(context_, block, &produced, block, blockSize) != 1 || produced != blockSize)
            return {};
        // The last block may be used in part, which keeps the length unchanged: 40 bytes with
        // 16-byte blocks take 16, 16 and 8.
        const int take = length - offset < blockSize ? length - offset : blockSize;
        for (int i = 0; i < take; ++i)
            bytes[offset + i] = static_cast<char>(static_cast<unsigned char>(bytes[offset + i]) ^ block[i]);
    }
    return out;
}

} // namespace zorbel::voice
