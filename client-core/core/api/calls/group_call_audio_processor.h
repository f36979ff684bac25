#pragma once

#include <QByteArray>
#include <QObject>

#include <memory>

class AudioPlayerOpusGroup;

// Hands the packets a group call receives to its player: the 2-byte frame number comes off and
// the source blocks go into the player's jitter buffer under it.
//
// The group-call context's thread, which its connection emits the packets on.
class GroupCallAudioProcessor : public QObject
{
    Q_OBJECT

public:
    explicit GroupCallAudioProcessor(std::shared_ptr<AudioPlayerOpusGroup> player, QObject *parent = nullptr);

    // Packets are passed from creation on, until stop.
    void start() { stopped_ = false; }
    void stop() { stopped_ = true; }
    bool isStopped() const { return stopped_; }

public slots:
    // Short packets (under 3 bytes) and packets that come while stopped or without a player are
    // dropped.
    void onIncomingPacket(QByteArray packet);

private:
    std::shared_ptr<AudioPlayerOpusGroup> player_;
    bool stopped_ = false;
};
