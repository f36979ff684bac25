// The voice-message file reader over bytes from another user: open, every packet to the end, seeks
// to times the input chooses (before, inside and past the duration) with reads after each, the
// comments and the duration. Nothing it hands out may exceed the file, and a seek never lands
// after its target.
#include "core/rtaudio/ogg_opus_file.h"
#include "memory_file.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first four bytes steer the seeks; the rest is the file.
    quint32 steer = 0;
    if (size >= sizeof(steer)) {
        std::memcpy(&steer, data, sizeof(steer));
        data += sizeof(steer);
        size -= sizeof(steer);
    }
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    OggOpusFile ogg(std::make_shared<MemoryFile>(QStringLiteral("fuzz.ogg"), bytes));
    if (ogg.open(CoreApi::FileOpenRead) != CoreApi::FileSuccess) {
        if (ogg.isOpen())
            std::abort();
        return 0;
    }
    qint64 commentBytes = ogg.tags().vendor.size();
    for (const QByteArray &comment : ogg.tags().comments)
        commentBytes += comment.size();
    if (commentBytes > bytes.size())
        std::abort();
    (void)ogg.getComment(QByteArrayLiteral("METER"));
    const int duration = ogg.getDuration();

    qint64 handedOut = 0;
    QByteArray packet;
    while (ogg.readPacket(packet)) {
        handedOut += packet.size();
        if (handedOut > bytes.size())
            std::abort();
    }

    for (int round = 0; round < 6; ++round) {
        int target = 0;
        if (duration > 0)
            target = int(steer % (quint32(duration) + 1u));
        if (round == 4)
            target = duration;
        steer = steer * 1103515245u + 12345u;
        const bool landed = ogg.seek(target);
        if (landed && ogg.pos() > target)
            std::abort();
        for (quint32 reads = steer % 7; reads > 0 && ogg.readPacket(packet); --reads) { }
    }
    if (duration >= 0 && duration < INT_MAX && ogg.seek(duration + 1))
        std::abort();
    (void)ogg.atEnd();
    ogg.close();
    return 0;
}
