#pragma once

#include "entries/attachment_message_entry.h"

#include <QByteArray>
#include <QUrl>
#include <QVariantList>

// A recorded voice message: a file entry with its playback state and progress, its duration and
// level samples, and the URL the player reads it from while the file is on this computer. It
// becomes loaded when the repository has delivered its file data in the second loading step. A
// gadget for QML's sake: QML names its State and cannot create it. GUI thread.
class VoiceMessageEntry : public AttachmentMessageEntry
{
    Q_GADGET

public:
    enum State : int { Playing = 0, Stopped = 1, Paused = 2, Error = 3 };
    Q_ENUM(State)

    explicit VoiceMessageEntry(qint64 id);
    ~VoiceMessageEntry() override;

    // "Voice message", whatever the flags.
    QString displayText(TextFormatOptions flags) const override;
    QString textForReply() override;
    // The file keys and "levels", "voiceUrl", "duration", "playbackProgress", "state", with the
    // fixed label as "text" and "textPreview".
    QVariantMap getContent() override;
    void setAttachmentData(const AttachmentData &data) override;

    // Each asks for the load first. The playback state (the entry's loading state is state()).
    State playbackState();
    float playbackProgress();
    qint64 duration();
    QUrl voiceUrl();
    // One int per level byte, each read as a signed byte.
    QVariantList levels();

    // Stopped and Error also start the progress over.
    void updateState(State state);
    using AttachmentMessageEntry::updateState;
    // The player's share of the duration played, 0 to 1.
    void updatePlaybackProgress(float progress) { playbackProgress_ = progress; }
    // What the voice file says: its duration in milliseconds and its level samples.
    void updateDurationAndLevels(qint64 duration, const QByteArray &levels);
    void updateVoiceUrl();
    // A fresh entry of the same message goes on from the older one without loading either: the
    // player's state and progress, and what the file said until this entry's own load reads it.
    void carryOverFrom(const VoiceMessageEntry &older);

protected:
    void contentStateChangedEvent() override { updateVoiceUrl(); }

private:
    State state_ = Stopped;
    QUrl voiceUrl_;
    float playbackProgress_ = 0;
    qint64 duration_ = 0;
    QByteArray levels_;
};
