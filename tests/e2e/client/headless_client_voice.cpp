#include "headless_client.h"
#include "wait_for_core.h"

#include "core/controllers/api/audio_recorder_and_player_generated_interface.h"
#include "core/controllers/api/chats_generated_interface.h"
#include "core/utils/async_utils.h"

// Voice messages as a person makes them: records one through the voice-message API (from the
// sound device the core was given), plays one, and sends a recorded file into a chat.

namespace {

using Voice = CoreApi::AudioRecorderAndPlayerGeneratedInterface;

const QStringList kVoiceCommands {QStringLiteral("record"), QStringLiteral("stop_record"), QStringLiteral("play"),
                                  QStringLiteral("send_voice")};
const QString kDefaultRecording = QStringLiteral("/voice/recording.ogg");

QJsonObject failure(const QString &message)
{
    return {{QStringLiteral("event"), QStringLiteral("error")}, {QStringLiteral("message"), message}};
}

} // namespace

bool HeadlessClient::isVoiceCommand(const QString &op)
{
    return kVoiceCommands.contains(op);
}

QJsonObject HeadlessClient::runVoiceCommand(const QString &op, const QJsonObject &command, qint64 id)
{
    if (op == QLatin1String("record"))
        return record(command, id);
    if (op == QLatin1String("stop_record"))
        return stopRecord(id);
    if (op == QLatin1String("play"))
        return play(command, id);
    return sendVoice(command, id);
}

QJsonObject HeadlessClient::record(const QJsonObject &command, qint64 id)
{
    const QString file = command.value(QStringLiteral("file")).toString(kDefaultRecording);
    const Voice::RecordStarted started(this, [this, id, file](CoreApi::AudioRecorderAndPlayerResult result) {
        if (result == CoreApi::AudioRecorderAndPlayerResult::Ok)
            recordFile_ = file;
        answer(id, {{QStringLiteral("result"), int(result)}, {QStringLiteral("file"), file}});
    });
    const Voice::RecordStoped stopped(this, [this, file](CoreApi::AudioRecorderAndPlayerResult result) {
        print({{QStringLiteral("event"), QStringLiteral("record_stopped")},
               {QStringLiteral("file"), file},
               {QStringLiteral("result"), int(result)}});
        if (stopRecordId_ == 0)
            return;
        answer(stopRecordId_, {{QStringLiteral("result"), int(result)}, {QStringLiteral("file"), file}});
        stopRecordId_ = 0;
    });
    postCall(voice_.get(), [voice = voice_, file, started, stopped] {
        voice->startRecord(file, started, stopped, Voice::RecordCanceled());
    });
    return {};
}

QJsonObject HeadlessClient::stopRecord(qint64 id)
{
    if (recordFile_.isEmpty())
        return failure(QStringLiteral("no recording runs"));
    recordFile_.clear();
    // Answered by the recording's stopped continuation, once the file is complete.
    stopRecordId_ = id;
    postCall(voice_.get(), [voice = voice_] { voice->stopRecord(); });
    return {};
}

QJsonObject HeadlessClient::play(const QJsonObject &command, qint64 id)
{
    const QString file = containerPathOf(command);
    if (file.isEmpty())
        return failure(QStringLiteral("play needs a file or a message with content"));
    const Voice::PlayStarted started(this, [id, file](CoreApi::AudioRecorderAndPlayerResult result) {
        answer(id, {{QStringLiteral("result"), int(result)}, {QStringLiteral("file"), file}});
    });
    const Voice::PlayStoped stopped(this, [file](CoreApi::AudioRecorderAndPlayerResult result) {
        print({{QStringLiteral("event"), QStringLiteral("play_stopped")},
               {QStringLiteral("file"), file},
               {QStringLiteral("result"), int(result)}});
    });
    postCall(voice_.get(), [voice = voice_, file, started, stopped] {
        voice->startPlay(file, started, stopped, Voice::ProgressChanged());
    });
    return {};
}

QJsonObject HeadlessClient::sendVoice(const QJsonObject &command, qint64 id)
{
    const qint64 chatId = qint64(command.value(QStringLiteral("chat")).toDouble());
    const QString file = command.value(QStringLiteral("file")).toString(kDefaultRecording);
    // As for a file: the message's id comes with its announcement.
    awaitSent(chatId, id, {});
    zorbel::e2e::waitForCore(chats_.get(), [&] { chats_->sendChatVoiceMessage(chatId, file, QString()); });
    return {};
}
