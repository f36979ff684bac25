#pragma once

#include <QByteArray>

// What OpenSSL's heap gives back: hooks installed before main record the bytes of every block
// that is freed, or left behind by a reallocation, while a recorder lives. A secret that a test
// then finds in the log was freed without being cleared. The test thread only.
namespace freedmemory {

// OpenSSL takes allocation hooks only before its first allocation; false if it had made one.
bool hooksInstalled();

class Recorder
{
public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    int freedBlocks() const;
    bool contains(const QByteArray &bytes) const;
};

} // namespace freedmemory
