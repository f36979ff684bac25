// Group-call datagrams from the relay through the packet handler into the group player, with pulls
// between them: the header strip, the frame-number extension, the jitter buffer with its
// largest-datagram slots, the block reader, decryption under each block's number, one decoder per
// source and the mix. Any length, block layout and source id must be buffered, dropped or mixed
// within the bytes, with at most 256 decoders, never past a slot or buffer.
//
// Input: [u8 flags] then records of [op][...]. flags bit 0: the player has a keyed decryptor.
// op & 7: 0 a packet to the handler ([u16 length][bytes]), 1 a pull, 2 the clock moves by [u8] × 4
// ms, 3 a datagram body decoded at once ([u16 length][bytes]), 4 the player stopped (op bit 3) or
// started, 5 the handler stopped or started, 6 a reset, 7 a burst of pulls.
#include "core/api/calls/group_call_audio_processor.h"
#include "core/network/directconnection/voice_packet_format.h"
#include "core/rtaudio/audio_player_opus_group.h"
#include "fuzz_voice_input.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdlib>

namespace {

// The blocks as the reader walks them lie within the bytes, and each one is at least 7 long.
void checkBlocks(const QByteArray &body)
{
    int offset = 0;
    int count = 0;
    zorbel::voice::GroupVoiceBlock block;
    while (zorbel::voice::nextGroupVoiceBlock(body.constData(), int(body.size()), &offset, &block)) {
        if (block.payload < body.constData() || block.payloadLength < 1
            || block.payload + block.payloadLength > body.constData() + body.size() || offset > body.size())
            std::abort();
        ++count;
    }
    if (count > body.size() / 7)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::shared_ptr<FuzzClock> &clock = quietFuzzClock();
    if (size < 1)
        return 0;
    auto player = std::make_shared<AudioPlayerOpusGroup>(clock);
    if (data[0] & 1) {
        auto decryptor = std::make_unique<DirectConnectionVoiceDecryptor>();
        decryptor->setup(QByteArray(32, '\x11'), QByteArray(16, '\x22'));
        player->setVoiceDecryptor(std::move(decryptor));
    }
    GroupCallAudioProcessor processor(player);

    FuzzReader in {data, size, 1};
    while (in.has(1)) {
        const unsigned op = in.u8();
        switch (op & 7) {
        case 0: {
            const QByteArray packet = in.takeBytes(in.u16() % 1600);
            processor.onIncomingPacket(packet);
            if (packet.size() > 2)
                checkBlocks(packet.mid(2));
            clock->now_ += 20;
            break;
        }
        case 1:
            pullFrame(*player);
            break;
        case 2:
            clock->now_ += in.u8() * 4u;
            break;
        case 3: {
            const QByteArray body = in.takeBytes(in.u16() % 1600);
            short out[GroupSrcDecoderContext::kSamples];
            player->doDecode(body.isEmpty() ? nullptr : body.constData(), int(body.size()), out,
                             GroupSrcDecoderContext::kSamples);
            checkBlocks(body);
            break;
        }
        case 4:
            if (op & 8)
                player->stop();
            else
                player->start();
            break;
        case 5:
            if (op & 8)
                processor.stop();
            else
                processor.start();
            break;
        case 6:
            player->reset();
            break;
        case 7:
            for (unsigned k = 0; k < (op >> 3); ++k)
                pullFrame(*player);
            break;
        }
        if (player->sourceCount() > AudioPlayerOpusGroup::kMaxSources)
            std::abort();
    }
    return 0;
}
