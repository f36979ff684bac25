#include "entries/voice_message_entry.h"

#include <QCoreApplication>

VoiceMessageEntry::VoiceMessageEntry(qint64 id) : AttachmentMessageEntry(Voice, id)
{ }

VoiceMessageEntry::~VoiceMessageEntry() = default;

QString VoiceMessageEntry::displayText(TextFormatOptions) const
{
    return QCoreApplication::translate("MessageEntry", "Voice message", "Default voice message text");
}

QString VoiceMessageEntry::textForReply()
{
    return displayText({});
}

QVariantMap VoiceMessageEntry::getContent()
{
    QVariantMap content = attachmentContent();
    content.insert(QStringLiteral("levels"), levels());
    content.insert(QStringLiteral("voiceUrl"), voiceUrl_);
    content.insert(QStringLiteral("duration"), duration_);
    content.insert(QStringLiteral("playbackProgress"), playbackProgress_);
    content.insert(QStringLiteral("state"), int(state_));
    // The message's own text is not shown under a recording.
    content.insert(QStringLiteral("text"), displayText({}));
    content.insert(QStringLiteral("textPreview"), displayText({}));
    return content;
}

void VoiceMessageEntry::setAttachmentData(const AttachmentData &data)
{
    AttachmentMessageEntry::setAttachmentData(data);
    updateVoiceUrl();
}

VoiceMessageEntry::State VoiceMessageEntry::playbackState()
{
    load();
    return state_;
}

float VoiceMessageEntry::playbackProgress()
{
    load();
    return playbackProgress_;
}

qint64 VoiceMessageEntry::duration()
{
    load();
    return duration_;
}

QUrl VoiceMessageEntry::voiceUrl()
{
    load();
    return voiceUrl_;
}

QVariantList VoiceMessageEntry::levels()
{
    load();
    QVariantList result;
    result.reserve(levels_.size());
    for (const char level : qAsConst(levels_))
        result.append(int(qint8(level)));
    return result;
}

void VoiceMessageEntry::updateState(State state)
{
    state_ = state;
    if (state == Stopped || state == Error)
        playbackProgress_ = 0;
}

void VoiceMessageEntry::updateDurationAndLevels(qint64 duration, const QByteArray &levels)
{
    duration_ = qMax<qint64>(0, duration);
    levels_ = levels;
}

void VoiceMessageEntry::carryOverFrom(const VoiceMessageEntry &older)
{
    state_ = older.state_;
    playbackProgress_ = older.playbackProgress_;
    duration_ = older.duration_;
    levels_ = older.levels_;
}

void VoiceMessageEntry::updateVoiceUrl()
{
    // The player takes the path as it stands, a URL without a scheme; set as the path, so that no
    // "?" or "#" in a file name starts a query or a fragment.
    voiceUrl_ = QUrl();
    if (isLocalFileState(contentState()))
        voiceUrl_.setPath(filePath());
}

#include "moc_voice_message_entry.cpp"
