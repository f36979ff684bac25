#pragma once

#include <QByteArray>

#include <memory>

// The cipher of one relay connection: AES-256-CBC as one continuous stream per direction, keyed
// once from the call definition. Input must be whole blocks: nothing is padded or unpadded here.
// The owning context's thread; not locked.
class CallContextCrypto
{
public:
    static constexpr int kKeySize = 32;
    static constexpr int kIvSize = 16;

    // Null when a context cannot be set up, or when the key is under 32 bytes or an IV under 16
    // (the cipher would read past them). iv1: client to relay, iv2: relay to client.
    static std::unique_ptr<CallContextCrypto> newCrypto(const QByteArray &key, const QByteArray &iv1,
                                                        const QByteArray &iv2);
    virtual ~CallContextCrypto();

    CallContextCrypto(const CallContextCrypto &) = delete;
    CallContextCrypto &operator=(const CallContextCrypto &) = delete;

    // Empty input: true, output untouched. Input not whole blocks: false, output untouched.
    bool encrypt(const QByteArray &in, QByteArray &out);
    bool decrypt(const QByteArray &in, QByteArray &out);
    int blockSize() const { return blockSize_; }

private:
    struct Contexts;
    CallContextCrypto();
    bool run(bool encrypting, const QByteArray &in, QByteArray &out);

    std::unique_ptr<Contexts> contexts_;
    QByteArray key_;
    QByteArray encryptIv_;
    QByteArray decryptIv_;
    int keyLength_ = 0;
    int ivLength_ = 0;
    int blockSize_ = 0;
};
