/*
 * Takes the frame number off each packet received in a group call and queues the rest in the
 * player's buffer under that number.
 */
#include "core/api/calls/group_call_audio_processor.h"

#include "core/rtaudio/audio_player_opus_group.h"

namespace {

constexpr int kHeaderBytes = 2;

} // namespace

GroupCallAudioProcessor::GroupCallAudioProcessor(std::shared_ptr<AudioPlayerOpusGroup> player, QObject *parent)
    : QObject(parent), player_(std::move(player))
{ }

void GroupCallAudioProcessor::onIncomingPacket(QByteArray packet)
{
    if (stopped_ || !player_ || packet.size() <= kHeaderBytes)
        return;
    // High byte first: 0x01 0x02 gives frame 258. The quint8 casts keep bytes above 0x7F from
    // sign-extending.
    const auto frameNumber = quint16((quint8(packet[0]) << 8) | quint8(packet[1]));
    player_->addFrameToBuffer(packet.constData() + kHeaderBytes, int(packet.size()) - kHeaderBytes, frameNumber);
}

#include "moc_group_call_audio_processor.cpp"
