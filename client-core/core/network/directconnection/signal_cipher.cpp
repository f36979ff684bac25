/*
 * Runs one OpenSSL cipher context as a continuous stream over successive packets. A cipher is
 * selected first, setup() then loads the key and IV, and only after that does run() produce
 * output. Selecting again or calling reset() withdraws the key, so setup() must follow before the
 * next packet.
 */
#include "core/network/directconnection/signal_cipher.h"

#include <openssl/evp.h>

namespace zorbel::calls {

struct SignalCbcStream::Context
{
    // Can be null when allocation fails; select() checks for it.
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    ~Context() { EVP_CIPHER_CTX_free(ctx); }
};

SignalCbcStream::SignalCbcStream(bool decrypt) : decrypt_(decrypt), context_(std::make_unique<Context>())
{ }

SignalCbcStream::~SignalCbcStream() = default;

bool SignalCbcStream::select(const evp_cipher_st *cipher)
{
    cipher_ = cipher;
    keyed_ = false;
    if (cipher_ == nullptr || context_->ctx == nullptr)
        return false;
    // Clears the key and chaining state of the former cipher before the new one is set.
    EVP_CIPHER_CTX_reset(context_->ctx);
    return EVP_CipherInit_ex(context_->ctx, cipher_, nullptr, nullptr, nullptr, decrypt_ ? 0 : 1) == 1;
}

bool SignalCbcStream::setCipherType(const QByteArray &name)
{
    // "aes-128" becomes "AES-128-CBC". An unknown name returns false and clears the selection,
    // after which setup() takes AES-256.
    QByteArray full = name;
    if (!full.toLower().endsWith("-cbc"))
        full += "-cbc";
    return select(EVP_get_cipherbyname(full.toUpper().constData()));
}

bool SignalCbcStream::setCipherType(const evp_cipher_st *cipher)
{
    return select(cipher);
}

bool SignalCbcStream::setup(const QByteArray &key, const QByteArray &iv)
{
    if (cipher_ == nullptr && !select(EVP_aes_256_cbc()))
        return false;
    keyed_ = false;
    // Longer values are accepted; only the leading bytes are used.
    if (key.size() < EVP_CIPHER_get_key_length(cipher_) || iv.size() < EVP_CIPHER_get_iv_length(cipher_))
        return false;
    // With padding on, decryption would hold back the last block of a packet until the next call.
    EVP_CIPHER_CTX_set_padding(context_->ctx, 0);
    keyed_
        = EVP_CipherInit_ex(context_->ctx, nullptr, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                            reinterpret_cast<const unsigned char *>(iv.constData()), decrypt_ ? 0 : 1)
        == 1;
    return keyed_;
}

void SignalCbcStream::reset()
{
    cipher_ = nullptr;
    keyed_ = false;
}

int SignalCbcStream::getBlockSize() const
{
    return cipher_ == nullptr ? 0 : EVP_CIPHER_get_block_size(cipher_);
}

QByteArray SignalCbcStream::run(const QByteArray &input)
{
    const int block = getBlockSize();
    if (input.isEmpty() || !keyed_ || block <= 0)
        return {};
    // With 16-byte blocks, 20 bytes round up to (20 + 15) / 16 * 16 = 32, so 12 zero bytes are
    // added.
    const int rounded = (input.size() + block - 1) / block * block;
    if (decrypt_ && rounded != input.size())
        return {};
    QByteArray buffer = input;
    buffer.append(QByteArray(rounded - input.size(), '\0'));
    // One block more than the input, the room OpenSSL asks for in an update. No final call
    // follows, as it would end the chain that the next packet continues.
    QByteArray output(rounded + block, Qt::Uninitialized);
    int written = 0;
    if (EVP_CipherUpdate(context_->ctx, reinterpret_cast<unsigned char *>(output.data()), &written,
                         reinterpret_cast<const unsigned char *>(buffer.constData()), rounded)
        != 1)
        return {};
    output.resize(written);
    return output;
}

} // namespace zorbel::calls
