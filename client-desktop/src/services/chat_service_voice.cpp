// The chat service's voice messages: sending a recording, reading a voice file's duration and
// levels, and the playback state of the voice entries the message repository has cached, which
// the audio device repository's answers drive.
#include "interfaces/i_audio_device_repository.h"
#include "interfaces/i_message_repository.h"
#include "registry/registry.h"
#include "services/chat_service.h"
#include "services/chat_service_log.h"

#include "core/rtaudio/audio_utils.h"

namespace {

using Result = CoreApi::AudioRecorderAndPlayerResult;
using State = VoiceMessageEntry::State;

// A result other than Ok always gives Error, whatever state was asked for: a pause that fails
// shows Error and not Paused.
State playbackState(Result result, State onSuccess)
{
    return result == Result::Ok ? onSuccess : VoiceMessageEntry::Error;
}

} // namespace

void ChatService::requestSendVoiceChatMessage(qint64 chatId, const QString &fileName, const QString &text)
{
    // Only the caption is trimmed; an empty one goes too.
    queueToChats([chatId, fileName, caption = text.trimmed()](Chats &chats) {
        // The caption was trimmed when the job was made, so the job works on its own finished
        // copy.
        chats.sendChatVoiceMessage(chatId, fileName, caption);
    });
}

void ChatService::requestVoiceMessageDurationAndLevels(const QString &fileName,
                                                       Delegate<long long, const QByteArray &> answer)
{
    // A caller always hears: a missing core reads as a missing file, now or when the task runs.
    const auto missing = [answer] { answer(0, QByteArray()); };
    // A copy of the source goes into the job, so the job does not need this service to reach the
    // files area.
    const FilesApiSource files = files_;
    // Checked here to answer at once, and again inside the job, because the area can go away
    // between the two.
    if (!files || !files()) {
        missing();
        return;
    }
    // The chats area is not used by the job; it is queued there so that reading the file does not
    // hold up the caller's thread. The answer is then given where the job runs.
    const bool queued = queueToChats(
        [files, fileName, answer](Chats &) {
            // Both shared pointers are held until the job ends, so the area and the file stay
            // alive through the two reads.
            const std::shared_ptr<CoreApi::FilesGeneratedInterface> area = files();
            const std::shared_ptr<CoreApi::FileGeneratedInterface> file = area ? area->getFile(fileName) : nullptr;
            if (!file) {
                // Zero with no levels is the one answer for every failure, so the caller cannot
                // tell a missing file from a missing core.
                answer(0, QByteArray());
                return;
            }
            // Each read opens the file and closes it again.
            const qint64 duration = CoreApi::AudioUtils::getDuration(file);
            answer(duration, CoreApi::AudioUtils::getAudioLevels(file));
        },
        missing);
    // A false return means the job was not taken, so the answer has to be given from here.
    if (!queued)
        missing();
}

// The common path of the progress and state setters: finds the cached entry, lets the given
// function change it in place and announces the message. The operation's name is used only for the
// log.
void ChatService::updateVoiceEntry(const char *operation, qint64 messageId,
                                   const std::function<void(VoiceMessageEntry &)> &change)
{
    auto *messages = Registry::object<IMessageRepository>();
    if (messages == nullptr) {
        critical(operation, "Message repository is not available!");
        return;
    }
    const QSharedPointer<MessageEntry> entry = messages->findMessage(messageId);
    // An entry that is not cached gives a null pointer, and the cast passes that on as null, so
    // one check covers both a missing entry and one that is not a voice message.
    auto *voice = dynamic_cast<VoiceMessageEntry *>(entry.data());
    if (voice == nullptr)
        return;
    change(*voice);
    // Sent after the change, so a listener that reads the entry sees the new value. It is sent
    // even when the value is the same as before.
    emit messages->messageChanged(messageId);
}

void ChatService::setVoiceMessageProgress(qint64 messageId, float progress)
{
    updateVoiceEntry("setVoiceMessageProgress", messageId,
                     [progress](VoiceMessageEntry &voice) { voice.updatePlaybackProgress(progress); });
}

void ChatService::setVoiceMessageState(qint64 messageId, VoiceMessageEntry::State state)
{
    updateVoiceEntry("setVoiceMessageState", messageId,
                     [state](VoiceMessageEntry &voice) { voice.updateState(state); });
}

void ChatService::connectVoicePlayback()
{
    // Without the repository nothing is connected and nothing is logged; a later call connects
    // once it is registered.
    auto *audio = Registry::object<IAudioDeviceRepository>();
    if (audio == nullptr)
        return;
    // Unique: start runs again once the core is there, and adds nothing then.
    const auto once = static_cast<Qt::ConnectionType>(Qt::AutoConnection | Qt::UniqueConnection);
    using Audio = IAudioDeviceRepository;
    // All five slots are member functions, which the unique check needs to recognise a repeated
    // connection.
    connect(audio, &Audio::playStarted, this, &ChatService::onVoicePlaybackStarted, once);
    connect(audio, &Audio::playStopped, this, &ChatService::onVoicePlaybackStopped, once);
    connect(audio, &Audio::playPaused, this, &ChatService::onVoicePlaybackPaused, once);
    connect(audio, &Audio::playResumed, this, &ChatService::onVoicePlaybackResumed, once);
    connect(audio, &Audio::playProgressChanged, this, &ChatService::onVoicePlaybackProgressChanged, once);
}

// The entry is chosen by the message id alone; the unnamed arguments play no part. A message that
// is not a cached voice entry is passed over in updateVoiceEntry.
void ChatService::onVoicePlaybackStarted(qlonglong, qlonglong messageId, const QString &, Result result)
{
    setVoiceMessageState(messageId, playbackState(result, VoiceMessageEntry::Playing));
}

void ChatService::onVoicePlaybackStopped(qlonglong, qlonglong messageId, const QString &, Result result)
{
    setVoiceMessageState(messageId, playbackState(result, VoiceMessageEntry::Stopped));
}

void ChatService::onVoicePlaybackPaused(qlonglong, qlonglong messageId, const QString &, Result result)
{
    setVoiceMessageState(messageId, playbackState(result, VoiceMessageEntry::Paused));
}

// Resuming leads back to Playing, the same state as a fresh start, so the entry does not show
// which of the two happened.
void ChatService::onVoicePlaybackResumed(qlonglong, qlonglong messageId, const QString &, Result result)
{
    setVoiceMessageState(messageId, playbackState(result, VoiceMessageEntry::Playing));
}

void ChatService::onVoicePlaybackProgressChanged(qlonglong, qlonglong messageId, const QString &, float progress)
{
    // Progress carries no result, so it changes only the progress and leaves the state to the
    // other four handlers.
    setVoiceMessageProgress(messageId, progress);
}
