/*
 * Replaces OpenSSL's memory functions so that tests can look into blocks as they are given back.
 * While a Recorder lives, release and reallocate copy a block's bytes into one shared log before
 * the memory goes, and contains() searches that log. Starting a Recorder clears the log, so two of
 * them must not overlap.
 */
#include "freed_memory_log.h"

#include <openssl/crypto.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Each block carries its size in front of it, so that its bytes can be copied as it goes.
constexpr size_t kHeaderSize = 16;

struct Log
{
    std::mutex mutex;
    std::atomic<bool> recording {false};
    std::string bytes;
    int blocks = 0;
};

// Built on first use, so a hook called during static initialisation already finds it.
Log &log()
{
    static Log instance;
    return instance;
}

unsigned char *headerOf(void *block)
{
    return static_cast<unsigned char *>(block) - kHeaderSize;
}

void record(void *block)
{
    Log &current = log();
    if (!current.recording.load())
        return;
    size_t size = 0;
    std::memcpy(&size, headerOf(block), sizeof size);
    std::lock_guard<std::mutex> lock(current.mutex);
    // A separator, so that two neighbouring blocks never make up a match between them.
    current.bytes.append(static_cast<const char *>(block), size).append(1, '\0');
    ++current.blocks;
}

void *allocate(size_t size, const char *, int)
{
    auto *raw = static_cast<unsigned char *>(std::malloc(size + kHeaderSize));
    if (!raw)
        return nullptr;
    std::memcpy(raw, &size, sizeof size);
    return raw + kHeaderSize;
}

void release(void *block, const char *, int)
{
    if (!block)
        return;
    record(block);
    std::free(headerOf(block));
}

void *reallocate(void *block, size_t size, const char *file, int line)
{
    if (!block)
        return allocate(size, file, line);
    if (size == 0) {
        release(block, file, line);
        return nullptr;
    }
    // Copied beforehand because realloc may move the block and free the old one; a resize
    // therefore counts as a freed block too.
    record(block);
    auto *raw = static_cast<unsigned char *>(std::realloc(headerOf(block), size + kHeaderSize));
    if (!raw)
        return nullptr;
    std::memcpy(raw, &size, sizeof size);
    return raw + kHeaderSize;
}

// Runs during static initialisation because OpenSSL refuses new memory functions once it has
// allocated something; hooksInstalled() reports the outcome.
const bool installed = CRYPTO_set_mem_functions(allocate, reallocate, release) == 1;

} // namespace

namespace freedmemory {

bool hooksInstalled()
{
    return installed;
}

Recorder::Recorder()
{
    std::lock_guard<std::mutex> lock(log().mutex);
    log().bytes.clear();
    log().blocks = 0;
    log().recording.store(true);
}

Recorder::~Recorder()
{
    log().recording.store(false);
}

int Recorder::freedBlocks() const
{
    std::lock_guard<std::mutex> lock(log().mutex);
    return log().blocks;
}

bool Recorder::contains(const QByteArray &bytes) const
{
    std::lock_guard<std::mutex> lock(log().mutex);
    // The explicit length lets zero bytes take part in the search.
    return log().bytes.find(bytes.constData(), 0, size_t(bytes.size())) != std::string::npos;
}

} // namespace freedmemory
