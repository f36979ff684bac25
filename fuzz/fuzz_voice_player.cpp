// Voice packets from the network into the one-to-one call player, with pulls between them: the
// packet reader, the frame-number extension, decryption, the jitter buffer and the decoder. Any
// length, header and frame number must be stored, dropped or concealed, never read or written past
// a slot or buffer. The group datagram reader gets the same bytes.
//
// Input: records of [op][...]. op & 7: 0 a datagram ([u16 length][bytes]), 1 a pull, 2 the clock
// moves by [u8] × 4 ms, 3 a frame at a chosen number ([u16 frame][u8 length][bytes]), 4 the minimum
// delay flag from op bit 3, 5 the temporary mute from op bit 3, 6 a reset, 7 a burst of pulls.
#include "core/network/directconnection/voice_packet_format.h"
#include "core/rtaudio/audio_player_opus_direct.h"
#include "fuzz_voice_input.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdlib>

namespace {

void pull(AudioPlayerOpusDirect &player)
{
    pullFrame(player);
    if (player.getDesiredDelay() < 6 || player.getDesiredDelay() > JitterBuffer::kMaxDesiredDelay)
        std::abort();
    if (player.getLostCount() < 0 || player.getLostCount() > AudioPlayerOpusDirect::kLossWindow)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::shared_ptr<FuzzClock> &clock = quietFuzzClock();
    AudioPlayerOpusDirect player(clock);
    player.decryptor().setup(QByteArray(32, '\x11'), QByteArray(16, '\x22'));

    FuzzReader in {data, size};
    while (in.has(1)) {
        const unsigned op = in.u8();
        switch (op & 7) {
        case 0: {
            size_t length = 0;
            const char *bytes = in.take(in.u16() % 1500, &length);
            zorbel::voice::DirectVoicePacket packet;
            if (zorbel::voice::readDirectVoicePacket(bytes, int(length), &packet)) {
                if (packet.payloadLength < 0 || packet.payload + packet.payloadLength != bytes + length)
                    std::abort();
                player.addFrameToBuffer(packet.payload, packet.payloadLength, packet.frameNumber);
            }
            zorbel::voice::GroupVoiceDatagram datagram;
            if (zorbel::voice::readGroupVoiceDatagram(bytes, int(length), &datagram)) {
                for (const auto &block : datagram.blocks) {
                    if (block.payload < bytes || block.payload + block.payloadLength > bytes + length)
                        std::abort();
                }
            }
            break;
        }
        case 1:
            pull(player);
            break;
        case 2:
            clock->now_ += in.u8() * 4u;
            break;
        case 3: {
            const unsigned frame = in.u16();
            size_t length = 0;
            const char *bytes = in.take(in.u8() * 2u, &length);
            player.addFrameToBuffer(bytes, int(length), static_cast<unsigned short>(frame & 0x7FFF));
            clock->now_ += 20;
            break;
        }
        case 4:
            player.setMinDelay((op & 8) != 0);
            break;
        case 5:
            player.setTmpMuteMode((op & 8) != 0);
            break;
        case 6:
            player.reset();
            break;
        case 7:
            for (unsigned k = 0; k < (op >> 3); ++k)
                pull(player);
            break;
        }
    }
    return 0;
}
