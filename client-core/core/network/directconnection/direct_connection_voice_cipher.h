#pragma once

#include <QByteArray>

// The crypto library's types, named without its headers.
struct evp_cipher_st;
struct evp_cipher_ctx_st;

namespace zorbel::voice {

// The per-packet keystream shared by the voice encryptor and decryptor: output feedback over the
// selected block cipher (AES-256 in ECB form by default, used as the raw block function), a fresh
// chain per packet from the call's IV with the packet's frame number XORed little-endian into its
// first four bytes. A lost or reordered packet therefore never disturbs its neighbours, and the
// transform is its own inverse.
//
// Not thread-safe: the owner serialises every call.
class VoicePacketKeystream
{
public:
    // decryptDirection: how a newly selected cipher initialises the context before a key arrives;
    // setup always installs the key for the forward block function.
    explicit VoicePacketKeystream(bool decryptDirection);
    ~VoicePacketKeystream();
    VoicePacketKeystream(const VoicePacketKeystream &) = delete;
    VoicePacketKeystream &operator=(const VoicePacketKeystream &) = delete;

    bool setCipherType(const QByteArray &name);
    bool setCipherType(const evp_cipher_st *cipher);
    // False when the key is shorter than the cipher's key length; the context then has no key and
    // every packet gives an empty result until a later setup succeeds.
    bool setup(const QByteArray &key, const QByteArray &iv);
    void reset();
    int getBlockSize() const;
    // Empty for an empty packet, with no cipher or no key, or with an IV shorter than one block.
    QByteArray transform(const QByteArray &data, quint32 frameNumber) const;

private:
    bool initialise(const evp_cipher_st *cipher);

    evp_cipher_ctx_st *context_;
    const evp_cipher_st *cipher_ = nullptr;
    QByteArray iv_;
    const bool decryptDirection_;
    bool keyed_ = false;
};

} // namespace zorbel::voice

// What the voice encryptor and decryptor share; they differ only in the name of the packet
// operation and in how a newly selected cipher initialises the context.
class DirectConnectionVoiceCipherBase
{
public:
    // Copies the name, appends "-ecb" unless its lower-case form ends so, and looks the upper-case
    // form up in the crypto library. A failed look-up leaves no cipher selected.
    bool setCipherType(const QByteArray &name) { return keystream_.setCipherType(name); }
    bool setCipherType(const evp_cipher_st *cipher) { return keystream_.setCipherType(cipher); }
    // A 32-byte key and a 16-byte IV; selects AES-256-ECB when no cipher is selected.
    bool setup(const QByteArray &key, const QByteArray &iv) { return keystream_.setup(key, iv); }
    void reset() { keystream_.reset(); }
    int getBlockSize() const { return keystream_.getBlockSize(); }

protected:
    explicit DirectConnectionVoiceCipherBase(bool decryptDirection) : keystream_(decryptDirection) { }
    ~DirectConnectionVoiceCipherBase() = default;

    zorbel::voice::VoicePacketKeystream keystream_;
};

// The call encoder's payload cipher. Any thread, one at a time (see VoicePacketKeystream).
class DirectConnectionVoiceEncryptor : public DirectConnectionVoiceCipherBase
{
public:
    DirectConnectionVoiceEncryptor() : DirectConnectionVoiceCipherBase(false) { }
    QByteArray encryptPacket(const QByteArray &data, quint32 frameNumber) const
    {
        return keystream_.transform(data, frameNumber);
    }
};

// The call players' payload cipher. Any thread, one at a time (see VoicePacketKeystream).
class DirectConnectionVoiceDecryptor : public DirectConnectionVoiceCipherBase
{
public:
    DirectConnectionVoiceDecryptor() : DirectConnectionVoiceCipherBase(true) { }
    QByteArray decryptPacket(const QByteArray &data, quint32 frameNumber) const
    {
        return keystream_.transform(data, frameNumber);
    }
};
