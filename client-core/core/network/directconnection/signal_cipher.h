#pragma once

#include <QByteArray>

#include <memory>

// The crypto library's types, named without its headers.
struct evp_cipher_st;

namespace zorbel::calls {

// One direction of the signal packets' cipher: a CBC stream over the selected block cipher
// (AES-256 by default) that runs on from one packet to the next, so every packet must pass
// through it once and in order. Payloads are zero-filled to whole blocks; no padding block.
// Not thread-safe: the owner serialises every call.
class SignalCbcStream
{
public:
    explicit SignalCbcStream(bool decrypt);
    ~SignalCbcStream();
    SignalCbcStream(const SignalCbcStream &) = delete;
    SignalCbcStream &operator=(const SignalCbcStream &) = delete;

    bool setCipherType(const QByteArray &name);
    bool setCipherType(const evp_cipher_st *cipher);
    // False, leaving the stream without a key, when the key or the IV is shorter than the
    // cipher's: a short key would make the library read past it.
    bool setup(const QByteArray &key, const QByteArray &iv);
    void reset();
    int getBlockSize() const;
    // Empty for empty input, without a key, and (decrypting) for input that is not whole blocks.
    QByteArray run(const QByteArray &input);

private:
    struct Context;
    bool select(const evp_cipher_st *cipher);

    const bool decrypt_;
    std::unique_ptr<Context> context_;
    const evp_cipher_st *cipher_ = nullptr;
    bool keyed_ = false;
};

} // namespace zorbel::calls

// The encrypting side: the owner's thread.
class DirectConnectionSignalEncryptor
{
public:
    DirectConnectionSignalEncryptor() : stream_(false) { }
    bool setCipherType(const QByteArray &name) { return stream_.setCipherType(name); }
    bool setCipherType(const evp_cipher_st *cipher) { return stream_.setCipherType(cipher); }
    bool setup(const QByteArray &key, const QByteArray &iv) { return stream_.setup(key, iv); }
    void reset() { stream_.reset(); }
    int getBlockSize() const { return stream_.getBlockSize(); }
    QByteArray encryptPacket(const QByteArray &payload) { return stream_.run(payload); }

private:
    zorbel::calls::SignalCbcStream stream_;
};

// The decrypting side: the owner's thread. The plaintext keeps the zero fill.
class DirectConnectionSignalDecryptor
{
public:
    DirectConnectionSignalDecryptor() : stream_(true) { }
    bool setCipherType(const QByteArray &name) { return stream_.setCipherType(name); }
    bool setCipherType(const evp_cipher_st *cipher) { return stream_.setCipherType(cipher); }
    bool setup(const QByteArray &key, const QByteArray &iv) { return stream_.setup(key, iv); }
    void reset() { stream_.reset(); }
    int getBlockSize() const { return stream_.getBlockSize(); }
    QByteArray decryptPacket(const QByteArray &packet) { return stream_.run(packet); }

private:
    zorbel::calls::SignalCbcStream stream_;
};
