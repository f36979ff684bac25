#pragma once

// The input of the relay stream targets: [u8 flags][u8 piece count n][n × u8 piece sizes][stream].
// flags bit 0: the stream is ciphertext as it comes; otherwise it is the plaintext, zero-filled to
// whole blocks and encrypted by the given sender before it is fed. Pieces of 1 to 256 bytes, in
// the order given and round again; none given: the whole stream at once.

#include "core/api/calls/call_context_crypto.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

class SplitStream
{
public:
    static std::optional<SplitStream> read(const uint8_t *data, size_t size, CallContextCrypto &sender)
    {
        if (size < 2)
            return std::nullopt;
        SplitStream split;
        split.pieces_ = std::min<size_t>(data[1], 32);
        if (size < 2 + split.pieces_)
            return std::nullopt;
        split.sizes_ = data + 2;
        split.stream_
            = QByteArray(reinterpret_cast<const char *>(data + 2 + split.pieces_), int(size - 2 - split.pieces_));
        if ((data[0] & 1) == 0 && !split.stream_.isEmpty()) {
            split.stream_.append(QByteArray((16 - split.stream_.size() % 16) % 16, '\0'));
            QByteArray cipher;
            if (!sender.encrypt(split.stream_, cipher))
                std::abort();
            split.stream_ = cipher;
        }
        return split;
    }

    bool atEnd() const { return at_ >= stream_.size(); }
    QByteArray nextPiece()
    {
        const int length = pieces_ == 0 ? int(stream_.size()) : int(sizes_[next_++ % pieces_]) + 1;
        const QByteArray piece = stream_.mid(at_, length);
        at_ += length;
        return piece;
    }

private:
    SplitStream() = default;

    QByteArray stream_;
    const uint8_t *sizes_ = nullptr;
    size_t pieces_ = 0;
    size_t next_ = 0;
    int at_ = 0;
};
