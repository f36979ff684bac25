#pragma once

#include <openssl/crypto.h>

#include <cstddef>

namespace zorbel::crypto {

// Wipes key material or plaintext held in a buffer when it leaves scope, whichever way that
// happens. Any thread.
class Cleansed
{
public:
    Cleansed(void *data, std::size_t size) : data_(data), size_(size) { }
    Cleansed(const Cleansed &) = delete;
    Cleansed &operator=(const Cleansed &) = delete;
    ~Cleansed() { OPENSSL_cleanse(data_, size_); }

private:
    void *data_;
    std::size_t size_;
};

} // namespace zorbel::crypto
