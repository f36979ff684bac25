// The recording's state machine, the naming of its file, the sending of a finished recording, and
// the playback controls of the voice messages the view shows.
#include "presenters/chat_voice_recorder.h"

#include "base/gui_affinity.h"
#include "interfaces/i_chat_service.h"
#include "presenters/chat_presenter_log.h"
#include "registry/client_root.h"
#include "registry/registry.h"
#include "repositories/file_repository.h"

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

ChatVoiceRecorder::Clock voiceClock = &systemVoiceClock;

} // namespace

void ChatVoiceRecorder::setClock(Clock clock)
{
    voiceClock = clock != nullptr ? clock : &systemVoiceClock;
}

ChatVoiceRecorder::ChatVoiceRecorder(const QObject *owner, std::function<qint64()> boundChatId)
    : owner_(owner), boundChatId_(std::move(boundChatId))
{
    // Every presenter hears every recording's answers; the handlers keep those of its own file.
    auto *audio = Registry::object<IAudioDeviceRepository>();
    if (audio == nullptr)
        return;
    connect(audio, &IAudioDeviceRepository::recordStarted, this, &ChatVoiceRecorder::onRecordStarted);
    connect(audio, &IAudioDeviceRepository::recordStopped, this, &ChatVoiceRecorder::onRecordStopped);
    connect(audio, &IAudioDeviceRepository::recordCanceled, this, &ChatVoiceRecorder::onRecordCanceled);
}

void ChatVoiceRecorder::logNoAudio(const char *operation) const
{
    qCWarning(lcChatPresenter) << owner_->objectName() << operation << kNoAudioDeviceRepository;
}

IAudioDeviceRepository *ChatVoiceRecorder::audioWhileRecording(const char *operation) const
{
    if (state_ != Recording)
        return nullptr;
    auto *audio = Registry::object<IAudioDeviceRepository>();
    if (audio == nullptr)
        logNoAudio(operation);
    return audio;
}

void ChatVoiceRecorder::start()
{
    GUI_THREAD_ONLY();
    if (state_ != Idle)
        return;
    if (Registry::object<IAudioDeviceRepository>() == nullptr) {
        logNoAudio("startVoiceRecord");
        return;
    }
    state_ = Starting;
    chatId_ = boundChatId_();
    const quint64 attempt = ++attempt_;
    // Milliseconds, and a number after them while that name is taken: a sent recording's file is
    // never written over.
    const QString stem = FileRepository::makeContainerChatDirectory(chatId_).path() + QStringLiteral("/voice_message_")
        + QString::number(voiceClock());
    const QString extension = QStringLiteral(".ogg");
    auto *files = Registry::object<IFileRepository>();
    if (files == nullptr) {
        startInto(attempt, stem + extension);
        return;
    }
    files->requestUnusedFilePath(stem, extension,
                                 Delegate<QString>(this, [this, attempt](QString path) { startInto(attempt, path); }));
}

void ChatVoiceRecorder::startInto(quint64 attempt, const QString &path)
{
    GUI_THREAD_ONLY();
    // A start abandoned while its file was being named, and any later one, keep to themselves.
    if (attempt != attempt_ || state_ != Starting || !filePath_.isEmpty())
        return;
    if (path.isEmpty()) {
        abandon("startVoiceRecord", "No file for the recording");
        return;
    }
    auto *audio = Registry::object<IAudioDeviceRepository>();
    if (audio == nullptr) {
        abandon("startVoiceRecord", kNoAudioDeviceRepository);
        return;
    }
    filePath_ = path;
    audio->requestStartRecord(path);
}

void ChatVoiceRecorder::finish()
{
    GUI_THREAD_ONLY();
    // Recording goes on until the stop is confirmed.
    if (auto *audio = audioWhileRecording("finishVoiceRecord"))
        audio->requestStopRecord();
}

void ChatVoiceRecorder::cancel()
{
    GUI_THREAD_ONLY();
    if (auto *audio = audioWhileRecording("cancelVoiceRecord")) {
        state_ = Cancelling;
        audio->requestCancelRecord();
    }
}

void ChatVoiceRecorder::reset()
{
    filePath_.clear();
    chatId_ = 0;
    state_ = Idle;
}

void ChatVoiceRecorder::abandon(const char *handler, const char *text)
{
    qCWarning(lcChatPresenter) << owner_->objectName() << handler << text;
    reset();
    emit canceled();
}

void ChatVoiceRecorder::error(const char *handler, Result result)
{
    qCWarning(lcChatPresenter) << owner_->objectName() << handler << kRequestError << result;
    const bool coreRecords = state_ == Recording;
    reset();
    // The recorder holds the device for a recording this presenter no longer follows: it is let
    // go, or no later start would find the device free. Its answer names a file no longer current.
    if (coreRecords) {
        if (auto *audio = Registry::object<IAudioDeviceRepository>())
            audio->requestCancelRecord();
    }
    emit canceled();
}

void ChatVoiceRecorder::onRecordStarted(const QString &fileName, Result result)
{
    GUI_THREAD_ONLY();
    if (filePath_.isEmpty() || fileName != filePath_)
        return;
    if (result == Result::Ok && state_ == Starting) {
        state_ = Recording;
        emit started();
        return;
    }
    error("onVoiceRecordStarted", result);
}

void ChatVoiceRecorder::onRecordStopped(const QString &fileName, Result result)
{
    GUI_THREAD_ONLY();
    if (filePath_.isEmpty() || fileName != filePath_)
        return;
    if (result != Result::Ok) {
        // The stop's answer is the recording's end, whatever it says: nothing to let go.
        state_ = Idle;
        error("onVoiceRecordStopped", result);
        return;
    }
    if (state_ == Cancelling) {
        reset();
        emit canceled();
        return;
    }
    if (state_ != Recording)
        return;
    IChatService *service = ClientRoot::chatService();
    if (service == nullptr) {
        abandon("onVoiceRecordStopped", kNoChatService);
        return;
    }
    // To the chat the recording was started in, wherever the presenter has gone since.
    service->requestSendVoiceChatMessage(chatId_, fileName, QString());
    reset();
    emit finished();
}

void ChatVoiceRecorder::onRecordCanceled(const QString &fileName, Result result)
{
    GUI_THREAD_ONLY();
    // Idle, there is nothing to end: reporting it again would say a second time what was said.
    if (state_ == Idle) {
        qCWarning(lcChatPresenter) << owner_->objectName() << "onVoiceRecordCanceled" << kRequestError << result;
        return;
    }
    if (result == Result::Ok && state_ == Recording && !filePath_.isEmpty() && fileName == filePath_) {
        reset();
        emit canceled();
        return;
    }
    // Whatever else it says, a cancel ends the recording state; the recorder has ended it.
    state_ = Idle;
    error("onVoiceRecordCanceled", result);
}

void ChatVoiceRecorder::requestPlayback(const char *operation, PlaybackRequest request, qint64 messageId,
                                        const QUrl &voiceFile)
{
    GUI_THREAD_ONLY();
    auto *audio = Registry::object<IAudioDeviceRepository>();
    if (audio == nullptr) {
        logNoAudio(operation);
        return;
    }
    const QString path = voiceFile.path(QUrl::FullyDecoded);
    if (!path.startsWith(QLatin1Char('/'))) {
        qCWarning(lcChatPresenter) << owner_->objectName() << operation << "No container path for the voice message";
        return;
    }
    (audio->*request)(boundChatId_(), messageId, path);
}

void ChatVoiceRecorder::play(qint64 messageId, const QUrl &voiceFile)
{
    requestPlayback("playVoiceMessage", &IAudioDeviceRepository::requestStartPlay, messageId, voiceFile);
}

void ChatVoiceRecorder::pause(qint64 messageId, const QUrl &voiceFile)
{
    requestPlayback("pauseVoiceMessage", &IAudioDeviceRepository::requestPausePlay, messageId, voiceFile);
}

void ChatVoiceRecorder::resume(qint64 messageId, const QUrl &voiceFile)
{
    requestPlayback("resumeVoiceMessage", &IAudioDeviceRepository::requestResumePlay, messageId, voiceFile);
}

void ChatVoiceRecorder::stop()
{
    GUI_THREAD_ONLY();
    auto *audio = Registry::object<IAudioDeviceRepository>();
    if (audio == nullptr) {
        logNoAudio("stopVoiceMessage");
        return;
    }
    audio->requestStopPlay();
}

void ChatVoiceRecorder::seek(double position)
{
    GUI_THREAD_ONLY();
    auto *audio = Registry::object<IAudioDeviceRepository>();
    if (audio == nullptr) {
        logNoAudio("seekVoiceMessage");
        return;
    }
    const double percent = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 100.0);
    audio->requestSeekPlay(float(percent));
}

void ChatVoiceRecorder::setPlaying(bool playing)
{
    GUI_THREAD_ONLY();
    if (playing_ == playing)
        return;
    playing_ = playing;
    emit playingChanged();
}

#include "moc_chat_voice_recorder.cpp"
