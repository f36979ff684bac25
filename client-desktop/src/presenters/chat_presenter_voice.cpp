// The chat presenter's voice messages: the recording's state machine over the audio device
// repository, the naming of its file, the sending of a finished recording, and the playback
// controls of the voice messages the view shows.
#include "base/gui_affinity.h"
#include "presenters/chat_presenter.h"
#include "presenters/chat_presenter_log.h"
#include "registry/client_root.h"
#include "registry/registry.h"
#include "repositories/file_repository.h"
#include "repositories/interfaces/i_audio_device_repository.h"
#include "services/interfaces/i_chat_service.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {

using Result = CoreApi::AudioRecorderAndPlayerResult;

constexpr const char *kNoAudioDeviceRepository = "Audio device repository is unavailable";
constexpr const char *kRequestError = "Audio device repository request error";

qint64 systemVoiceClock()
{
    return QDateTime::currentMSecsSinceEpoch();
}

ChatPresenter::VoiceClock voiceClock = &systemVoiceClock;

void logNoAudio(const QObject *presenter, const char *operation)
{
    qCWarning(lcChatPresenter) << presenter->objectName() << operation << kNoAudioDeviceRepository;
}

// The repository for a request about the recording under way: null before its start is confirmed
// or after, and null, logged, without one.
IAudioDeviceRepository *audioWhileRecording(const ChatPresenter &presenter, const char *operation)
{
    if (presenter.voiceRecordState() != ChatPresenter::VoiceRecording)
        return nullptr;
    auto *audio = Registry::object<IAudioDeviceRepository>();
    if (audio == nullptr)
        logNoAudio(&presenter, operation);
    return audio;
}

} // namespace

void ChatPresenter::setVoiceClock(VoiceClock clock)
{
    voiceClock = clock != nullptr ? clock : &systemVoiceClock;
}

void ChatPresenter::makeVoiceConnections()
{
    // Every presenter hears every recording's answers; the handlers keep those of its own file.
    auto *audio = Registry::object<IAudioDeviceRepository>();
    if (audio == nullptr)
        return;
    connect(audio, &IAudioDeviceRepository::recordStarted, this, &ChatPresenter::onVoiceRecordStarted);
    connect(audio, &IAudioDeviceRepository::recordStopped, this, &ChatPresenter::onVoiceRecordStopped);
    connect(audio, &IAudioDeviceRepository::recordCanceled, this, &ChatPresenter::onVoiceRecordCanceled);
}

void ChatPresenter::startVoiceRecord()
{
    GUI_THREAD_ONLY();
    if (voiceRecordState_ != VoiceRecordIdle)
        return;
    if (Registry::object<IAudioDeviceRepository>() == nullptr) {
        logNoAudio(this, "startVoiceRecord");
        return;
    }
    voiceRecordState_ = VoiceRecordStarting;
    voiceRecordChatId_ = chatId().value();
    const quint64 attempt = ++voiceRecordAttempt_;
    // Milliseconds, and a number after them while that name is taken: a sent recording's file is
    // never written over.
    const QString stem = FileRepository::makeContainerChatDirectory(voiceRecordChatId_).path()
        + QStringLiteral("/voice_message_") + QString::number(voiceClock());
    const QString extension = QStringLiteral(".ogg");
    auto *files = Registry::object<IFileRepository>();
    if (files == nullptr) {
        startVoiceRecordInto(attempt, stem + extension);
        return;
    }
    files->requestUnusedFilePath(stem, extension, Delegate<QString>(this, [this, attempt](QString path) {
                                     startVoiceRecordInto(attempt, path);
                                 }));
}

void ChatPresenter::startVoiceRecordInto(quint64 attempt, const QString &path)
{
    GUI_THREAD_ONLY();
    // A start abandoned while its file was being named, and any later one, keep to themselves.
    if (attempt != voiceRecordAttempt_ || voiceRecordState_ != VoiceRecordStarting || !voiceRecordFilePath_.isEmpty())
        return;
    if (path.isEmpty()) {
        abandonVoiceRecord("startVoiceRecord", "No file for the recording");
        return;
    }
    auto *audio = Registry::object<IAudioDeviceRepository>();
    if (audio == nullptr) {
        abandonVoiceRecord("startVoiceRecord", kNoAudioDeviceRepository);
        return;
    }
    voiceRecordFilePath_ = path;
    audio->requestStartRecord(path);
}

void ChatPresenter::finishVoiceRecord()
{
    GUI_THREAD_ONLY();
    // Recording goes on until the stop is confirmed.
    if (auto *audio = audioWhileRecording(*this, "finishVoiceRecord"))
        audio->requestStopRecord();
}

void ChatPresenter::cancelVoiceRecord()
{
    GUI_THREAD_ONLY();
    if (auto *audio = audioWhileRecording(*this, "cancelVoiceRecord")) {
        voiceRecordState_ = VoiceRecordCancelling;
        audio->requestCancelRecord();
    }
}

void ChatPresenter::resetVoiceRecord()
{
    voiceRecordFilePath_.clear();
    voiceRecordChatId_ = 0;
    voiceRecordState_ = VoiceRecordIdle;
}

void ChatPresenter::abandonVoiceRecord(const char *handler, const char *text)
{
    qCWarning(lcChatPresenter) << objectName() << handler << text;
    resetVoiceRecord();
    emit voiceRecordCanceled();
}

void ChatPresenter::voiceRecordError(const char *handler, Result result)
{
    qCWarning(lcChatPresenter) << objectName() << handler << kRequestError << result;
    const bool coreRecords = voiceRecordState_ == VoiceRecording;
    resetVoiceRecord();
    // The recorder holds the device for a recording this presenter no longer follows: it is let
    // go, or no later start would find the device free. Its answer names a file no longer current.
    if (coreRecords) {
        if (auto *audio = Registry::object<IAudioDeviceRepository>())
            audio->requestCancelRecord();
    }
    emit voiceRecordCanceled();
}

void ChatPresenter::onVoiceRecordStarted(const QString &fileName, Result result)
{
    GUI_THREAD_ONLY();
    if (voiceRecordFilePath_.isEmpty() || fileName != voiceRecordFilePath_)
        return;
    if (result == Result::Ok && voiceRecordState_ == VoiceRecordStarting) {
        voiceRecordState_ = VoiceRecording;
        emit voiceRecordStarted();
        return;
    }
    voiceRecordError("onVoiceRecordStarted", result);
}

void ChatPresenter::onVoiceRecordStopped(const QString &fileName, Result result)
{
    GUI_THREAD_ONLY();
    if (voiceRecordFilePath_.isEmpty() || fileName != voiceRecordFilePath_)
        return;
    if (result != Result::Ok) {
        // The stop's answer is the recording's end, whatever it says: nothing to let go.
        voiceRecordState_ = VoiceRecordIdle;
        voiceRecordError("onVoiceRecordStopped", result);
        return;
    }
    if (voiceRecordState_ == VoiceRecordCancelling) {
        resetVoiceRecord();
        emit voiceRecordCanceled();
        return;
    }
    if (voiceRecordState_ != VoiceRecording)
        return;
    IChatService *service = ClientRoot::chatService();
    if (service == nullptr) {
        abandonVoiceRecord("onVoiceRecordStopped", kNoChatService);
        return;
    }
    // To the chat the recording was started in, wherever the presenter has gone since.
    service->requestSendVoiceChatMessage(voiceRecordChatId_, fileName, QString());
    resetVoiceRecord();
    emit voiceRecordFinished();
}

void ChatPresenter::onVoiceRecordCanceled(const QString &fileName, Result result)
{
    GUI_THREAD_ONLY();
    // Idle, there is nothing to end: reporting it again would say a second time what was said.
    if (voiceRecordState_ == VoiceRecordIdle) {
        qCWarning(lcChatPresenter) << objectName() << "onVoiceRecordCanceled" << kRequestError << result;
        return;
    }
    if (result == Result::Ok && voiceRecordState_ == VoiceRecording && !voiceRecordFilePath_.isEmpty()
        && fileName == voiceRecordFilePath_) {
        resetVoiceRecord();
        emit voiceRecordCanceled();
        return;
    }
    // Whatever else it says, a cancel ends the recording state; the recorder has ended it.
    voiceRecordState_ = VoiceRecordIdle;
    voiceRecordError("onVoiceRecordCanceled", result);
}

void ChatPresenter::requestVoicePlayback(const char *operation, VoicePlaybackRequest request, Int64 messageId,
                                         const QUrl &voiceFile)
{
    GUI_THREAD_ONLY();
    auto *audio = Registry::object<IAudioDeviceRepository>();
    if (audio == nullptr) {
        logNoAudio(this, operation);
        return;
    }
    const QString path = voiceFile.path(QUrl::FullyDecoded);
    if (!path.startsWith(QLatin1Char('/'))) {
        qCWarning(lcChatPresenter) << objectName() << operation << "No container path for the voice message";
        return;
    }
    (audio->*request)(chatId().value(), messageId.value(), path);
}

void ChatPresenter::playVoiceMessage(Int64 messageId, const QUrl &voiceFile)
{
    requestVoicePlayback("playVoiceMessage", &IAudioDeviceRepository::requestStartPlay, messageId, voiceFile);
}

void ChatPresenter::pauseVoiceMessage(Int64 messageId, const QUrl &voiceFile)
{
    requestVoicePlayback("pauseVoiceMessage", &IAudioDeviceRepository::requestPausePlay, messageId, voiceFile);
}

void ChatPresenter::resumeVoiceMessage(Int64 messageId, const QUrl &voiceFile)
{
    requestVoicePlayback("resumeVoiceMessage", &IAudioDeviceRepository::requestResumePlay, messageId, voiceFile);
}

void ChatPresenter::stopVoiceMessage()
{
    GUI_THREAD_ONLY();
    auto *audio = Registry::object<IAudioDeviceRepository>();
    if (audio == nullptr) {
        logNoAudio(this, "stopVoiceMessage");
        return;
    }
    audio->requestStopPlay();
}

void ChatPresenter::seekVoiceMessage(double position)
{
    GUI_THREAD_ONLY();
    auto *audio = Registry::object<IAudioDeviceRepository>();
    if (audio == nullptr) {
        logNoAudio(this, "seekVoiceMessage");
        return;
    }
    const double percent = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 100.0);
    audio->requestSeekPlay(float(percent));
}

void ChatPresenter::setVoiceMessagePlaying(bool playing)
{
    GUI_THREAD_ONLY();
    if (voiceMessagePlaying_ == playing)
        return;
    voiceMessagePlaying_ = playing;
    emit voiceMessagePlayingChanged();
}
