#include "entries/voice_message_entry.h"
#include "platform/audio_device.h"
#include "registered_core_repositories.h"
#include "registry/registry.h"
#include "repositories/audio_device_repository.h"
#include "scoped_client_root.h"
#include "services/chat_service.h"
#include "signed_in_core.h"
#include "test_registry.h"
#include "text_literal.h"
#include "tone_wav.h"
#include "voice_file_duration.h"

#include "core/controllers/api/chats_generated_interface.h"
#include "core/utils/async_utils.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

namespace voice_signed_in_test {

using Result = CoreApi::AudioRecorderAndPlayerResult;
using zorbel::test::op;

constexpr int kVoiceAnswerMs = SignedInCore::kAnswerMs;
// How long each side speaks, and how far the duration its file tells may be off.
constexpr int kSpokenMs = 3000;
constexpr qint64 kDurationSlackMs = 200;
// Each start of a File device captures its file from the beginning: longer than every recording.
constexpr int kVoiceCaptureSeconds = 60;
const QString kVoicePeerLogin = QStringLiteral("voicepeer");

// The audio device repository's answers in arrival order, a line each; progress values apart.
struct VoiceAnswers
{
    explicit VoiceAnswers(IAudioDeviceRepository &repository)
    {
        using R = IAudioDeviceRepository;
        const auto recordLine = [this](const char *name) {
            return [this, name](const QString &, Result result) {
                lines << QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(int(result));
            };
        };
        const auto playLine = [this](const char *name) {
            return [this, name](qlonglong, qlonglong message, const QString &, Result result) {
                lines << QStringLiteral("%1 %2 %3").arg(QLatin1String(name)).arg(message).arg(int(result));
            };
        };
        QObject::connect(&repository, &R::recordStarted, &context, recordLine("recordStarted"));
        QObject::connect(&repository, &R::recordStopped, &context, recordLine("recordStopped"));
        QObject::connect(&repository, &R::playStarted, &context, playLine("playStarted"));
        QObject::connect(&repository, &R::playStopped, &context, playLine("playStopped"));
        QObject::connect(&repository, &R::playPaused, &context, playLine("playPaused"));
        QObject::connect(&repository, &R::playResumed, &context, playLine("playResumed"));
        QObject::connect(&repository, &R::playProgressChanged, &context,
                         [this](qlonglong, qlonglong, const QString &, float value) { progress << value; });
    }

    bool has(const QString &line) const { return lines.contains(line); }

    QStringList lines;
    QList<float> progress;
    QObject context;
};

} // namespace voice_signed_in_test

using namespace voice_signed_in_test;

// Voice messages through the desktop over the real core of a signed-in account, whose sound device
// is the File device on WAV files, and a headless client of the test service with WAV files of its
// own: the desktop records three seconds and sends them, and the client receives a message of that
// duration; the client's recording loads in the desktop's message repository with its duration and
// levels; played, it goes from Playing with rising progress to Stopped; pause, resume and a second
// start act on what plays. The steps run in order.
class TstVoiceSignedIn : public QObject
{
    Q_OBJECT

    QString pathOf(const char *name) const { return directory_.filePath(QLatin1String(name)); }
    std::shared_ptr<CoreApi::ChatsGeneratedInterface> chats() const { return core_.api()->createChatsManager(); }

    VoiceMessageEntry *voiceEntry(qint64 messageId) const
    {
        return dynamic_cast<VoiceMessageEntry *>(repositories_->messages().findMessage(messageId).data());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(directory_.isValid());
        QVERIFY(writeToneWav(pathOf("desktop-capture.wav"), 700, kVoiceCaptureSeconds));
        QVERIFY(writeToneWav(pathOf("peer-capture.wav"), 300, kVoiceCaptureSeconds));
        QVERIFY2(core_.bringUp(), qPrintable(core_.failure()));
        peer_ = core_.signedUpClient(kVoicePeerLogin, pathOf("peer-capture.wav"), pathOf("peer-played.wav"));
        QVERIFY2(peer_, qPrintable(core_.failure()));

        // The desktop's side as the application builds it: the audio device repository first, then
        // the chat service that follows its playback, and the message repository it updates.
        const auto api = core_.api();
        audio_ = new AudioDeviceRepository(api);
        Registry::registerObject<IAudioDeviceRepository>(audio_);
        repositories_ = std::make_unique<RegisteredCoreRepositories>(api);
        chatService_ = std::make_unique<ChatService>([api] { return api->createChatsManager(); });
        chatService_->setFilesApiSource([api] { return api->createFilesManager(); });
        chatService_->start();
        clientRoot_ = std::make_unique<ScopedClientRoot>(
            ClientRoot::Sources {[this] { return static_cast<IChatService *>(chatService_.get()); }, {}, {}, {}});

        peerChat_ = peer_->openChat(core_.login());
        QVERIFY(peerChat_ != 0);
        QObject context;
        connect(&repositories_->messages(), &IMessageRepository::messageAdded, &context, [this](qint64 chatId, qint64) {
            if (chat_ == 0)
                chat_ = chatId;
        });
        peer_->command(op("send", {{"chat"_s, double(peerChat_)}, {"text"_s, "Say something"_s}}), kVoiceAnswerMs);
        QTRY_VERIFY_WITH_TIMEOUT(chat_ != 0, kVoiceAnswerMs);
    }

    void cleanupTestCase()
    {
        clientRoot_.reset();
        chatService_.reset();
        repositories_.reset();
        Registry::unregisterObject<IAudioDeviceRepository>();
        if (peer_)
            peer_->quit();
    }

    // Three seconds recorded into the chat's folder of the container, read back with their duration
    // and levels, and sent with a caption: the client receives a voice message of that duration.
    void theDesktopRecordsAndSends()
    {
        VoiceAnswers answers(*audio_);
        recorded_ = "/.chats/%1/voice_message_%2.ogg"_s.arg(chat_).arg(QDateTime::currentSecsSinceEpoch());
        audio_->requestStartRecord(recorded_);
        QTRY_COMPARE_WITH_TIMEOUT(answers.lines, QStringList {"recordStarted 0"_s}, kVoiceAnswerMs);
        // The File device captures in real time.
        QTest::qWait(kSpokenMs);
        audio_->requestStopRecord();
        QTRY_COMPARE_WITH_TIMEOUT(answers.lines, (QStringList {"recordStarted 0"_s, "recordStopped 0"_s}),
                                  kVoiceAnswerMs);

        QObject receiver;
        QList<QPair<qint64, QByteArray>> read;
        chatService_->requestVoiceMessageDurationAndLevels(
            recorded_, {&receiver, [&read](long long duration, const QByteArray &levels) {
                            read << qMakePair(qint64(duration), levels);
                        }});
        QTRY_COMPARE_WITH_TIMEOUT(read.size(), 1, kVoiceAnswerMs);
        qInfo().noquote() << "the desktop's recording says" << read.first().first << "ms," << read.first().second.size()
                          << "level bytes";
        QVERIFY2(std::abs(read.first().first - kSpokenMs) <= kDurationSlackMs,
                 qPrintable(QString::number(read.first().first)));
        QVERIFY(!read.first().second.isEmpty());

        peer_->discardEvents();
        chatService_->requestSendVoiceChatMessage(chat_, recorded_, "  Listen to this \n"_s);
        const QJsonObject received = peer_->takeMessage(true, kVoiceAnswerMs, peerChat_);
        QVERIFY2(!received.isEmpty(), qPrintable(peer_->errorText()));
        QCOMPARE(received.value("mime"_s).toInt(), int(CoreApi::MessageMimeType::VoiceMessage));
        QCOMPARE(received.value("text"_s).toString(), "Listen to this"_s);
        const double message = received.value("id"_s).toDouble();
        peer_->command(op("download", {{"message"_s, message}}), kVoiceAnswerMs);
        const QString exported = pathOf("peer-received.ogg");
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QJsonObject done
                    = peer_->command(op("export_file", {{"message"_s, message}, {"to"_s, exported}}), kVoiceAnswerMs);
                return done.value("event"_s).toString() != "error"_s && QFile::exists(exported);
            },
            kVoiceAnswerMs));
        QFile file(exported);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const qint64 duration = voiceFileDuration(file.readAll());
        QVERIFY2(std::abs(duration - kSpokenMs) <= kDurationSlackMs, qPrintable(QString::number(duration)));
    }

    // The client records three seconds and sends them: the desktop's entry, loaded once its file is
    // here, is announced twice, the second time with the duration and levels the file tells.
    void thePeersRecordingLoadsWithItsDurationAndLevels()
    {
        QList<qint64> added;
        QList<qint64> changed;
        QObject context;
        connect(&repositories_->messages(), &IMessageRepository::messageAdded, &context,
                [this, &added](qint64 chatId, qint64 messageId) {
                    if (chatId == chat_)
                        added << messageId;
                });
        connect(&repositories_->messages(), &IMessageRepository::messageChanged, &context,
                [&changed](qint64 messageId) { changed << messageId; });
        const QJsonObject started = peer_->command(op("record", {}), kVoiceAnswerMs);
        QCOMPARE(started.value("result"_s).toInt(-1), 0);
        QTest::qWait(kSpokenMs);
        QCOMPARE(peer_->command(op("stop_record", {}), kVoiceAnswerMs).value("result"_s).toInt(-1), 0);
        const QJsonObject sent = peer_->command(op("send_voice", {{"chat"_s, double(peerChat_)}}), kVoiceAnswerMs);
        QVERIFY2(sent.value("message"_s).toDouble() != 0, qPrintable(peer_->errorText()));
        QTRY_VERIFY_WITH_TIMEOUT(!added.isEmpty(), kVoiceAnswerMs);
        peerVoice_ = added.last();
        QVERIFY(voiceEntry(peerVoice_));

        // Loaded once its file is here, so that the entry has a file to read.
        const auto area = chats();
        postCall(area.get(), [area, id = peerVoice_] { area->startContentDownloading(id); });
        QVERIFY(QTest::qWaitFor(
            [&] {
                CoreApi::MessageContentStateResult state;
                postSyncCall(area.get(), [&] { state = area->getMessageContentState(peerVoice_); });
                return state.value == CoreApi::MessageContentState::Available;
            },
            kVoiceAnswerMs));
        // Its first use loads it; the content's own events may announce it meanwhile too.
        QCOMPARE(voiceEntry(peerVoice_)->state(), int(Loadable::NotLoaded));
        (void)voiceEntry(peerVoice_)->voiceUrl();
        QTRY_VERIFY_WITH_TIMEOUT(voiceEntry(peerVoice_)->isLoaded(), kVoiceAnswerMs);
        // The duration comes with an announcement of its own, after the one of the load.
        QTRY_VERIFY_WITH_TIMEOUT(voiceEntry(peerVoice_)->duration() != 0, kVoiceAnswerMs);
        QVERIFY(changed.count(peerVoice_) >= 2);
        VoiceMessageEntry *voice = voiceEntry(peerVoice_);
        qInfo().noquote() << "the peer's recording says" << voice->duration() << "ms," << voice->levels().size()
                          << "levels";
        QVERIFY2(std::abs(voice->duration() - kSpokenMs) <= kDurationSlackMs,
                 qPrintable(QString::number(voice->duration())));
        QVERIFY(!voice->levels().isEmpty());
        QVERIFY(!voice->voiceUrl().isEmpty());
    }

    // Played to its end: Playing with the progress rising, then Stopped with the progress back at 0.
    void playedToItsEnd()
    {
        VoiceMessageEntry *voice = voiceEntry(peerVoice_);
        QVERIFY(voice);
        VoiceAnswers answers(*audio_);
        const QString file = voice->voiceUrl().path(QUrl::FullyDecoded);
        audio_->requestStartPlay(chat_, peerVoice_, file);
        QTRY_VERIFY_WITH_TIMEOUT(answers.has("playStarted %1 0"_s.arg(peerVoice_)), kVoiceAnswerMs);
        QCOMPARE(voiceEntry(peerVoice_)->playbackState(), VoiceMessageEntry::Playing);
        QTRY_VERIFY_WITH_TIMEOUT(answers.has("playStopped %1 0"_s.arg(peerVoice_)), kVoiceAnswerMs);
        QCOMPARE(answers.lines,
                 (QStringList {"playStarted %1 0"_s.arg(peerVoice_), "playStopped %1 0"_s.arg(peerVoice_)}));
        QVERIFY2(answers.progress.size() >= 2, qPrintable(QString::number(answers.progress.size())));
        QVERIFY(answers.progress.last() > answers.progress.first());
        for (int i = 1; i < answers.progress.size(); ++i)
            QVERIFY(answers.progress.at(i) >= answers.progress.at(i - 1));
        QCOMPARE(voiceEntry(peerVoice_)->playbackState(), VoiceMessageEntry::Stopped);
        QCOMPARE(voiceEntry(peerVoice_)->playbackProgress(), 0.f);
    }

    // Paused and resumed as it plays; a second start ends it as Interrupted (the entry in Error)
    // before the second one starts, which a stop ends.
    void pauseResumeAndASecondStart()
    {
        VoiceAnswers answers(*audio_);
        const QString file = voiceEntry(peerVoice_)->voiceUrl().path(QUrl::FullyDecoded);
        audio_->requestStartPlay(chat_, peerVoice_, file);
        QTRY_VERIFY_WITH_TIMEOUT(answers.has("playStarted %1 0"_s.arg(peerVoice_)), kVoiceAnswerMs);
        audio_->requestPausePlay(chat_, peerVoice_, file);
        QTRY_VERIFY_WITH_TIMEOUT(answers.has("playPaused %1 0"_s.arg(peerVoice_)), kVoiceAnswerMs);
        QCOMPARE(voiceEntry(peerVoice_)->playbackState(), VoiceMessageEntry::Paused);
        audio_->requestResumePlay(chat_, peerVoice_, file);
        QTRY_VERIFY_WITH_TIMEOUT(answers.has("playResumed %1 0"_s.arg(peerVoice_)), kVoiceAnswerMs);
        QCOMPARE(voiceEntry(peerVoice_)->playbackState(), VoiceMessageEntry::Playing);

        audio_->requestStartPlay(chat_, 1, recorded_);
        QTRY_VERIFY_WITH_TIMEOUT(answers.has("playStarted 1 0"_s), kVoiceAnswerMs);
        const int interrupted = answers.lines.indexOf("playStopped %1 2"_s.arg(peerVoice_));
        QVERIFY2(interrupted >= 0 && interrupted < answers.lines.indexOf("playStarted 1 0"_s),
                 qPrintable(answers.lines.join(", "_s)));
        QCOMPARE(voiceEntry(peerVoice_)->playbackState(), VoiceMessageEntry::Error);
        QCOMPARE(voiceEntry(peerVoice_)->playbackProgress(), 0.f);
        audio_->requestStopPlay();
        QTRY_VERIFY_WITH_TIMEOUT(answers.has("playStopped 1 0"_s), kVoiceAnswerMs);
    }

    // Seeks out of the range reach the core as they are and are clamped there: the playback goes
    // on, and one past the end ends it as played.
    void seeksOutOfRange()
    {
        VoiceAnswers answers(*audio_);
        audio_->requestStartPlay(chat_, 2, recorded_);
        QTRY_VERIFY_WITH_TIMEOUT(answers.has("playStarted 2 0"_s), kVoiceAnswerMs);
        audio_->requestSeekPlay(std::numeric_limits<float>::quiet_NaN());
        audio_->requestSeekPlay(-5);
        audio_->requestSeekPlay(0);
        audio_->requestSeekPlay(100);
        audio_->requestSeekPlay(250);
        QTRY_VERIFY_WITH_TIMEOUT(answers.has("playStopped 2 0"_s), kVoiceAnswerMs);
        QCOMPARE(answers.lines, (QStringList {"playStarted 2 0"_s, "playStopped 2 0"_s}));
    }

    // While a recording runs, the core starts no playback and answers its start Busy: the entry
    // shows the error, and the recording still ends as asked.
    void aPlaybackWhileRecording()
    {
        VoiceAnswers answers(*audio_);
        audio_->requestStartRecord("/.chats/%1/voice_message_busy.ogg"_s.arg(chat_));
        QTRY_VERIFY_WITH_TIMEOUT(answers.has("recordStarted 0"_s), kVoiceAnswerMs);
        audio_->requestStartPlay(chat_, peerVoice_, recorded_);
        QTRY_VERIFY_WITH_TIMEOUT(answers.has("playStarted %1 1"_s.arg(peerVoice_)), kVoiceAnswerMs);
        QCOMPARE(voiceEntry(peerVoice_)->playbackState(), VoiceMessageEntry::Error);
        audio_->requestCancelRecord();
        QTRY_VERIFY_WITH_TIMEOUT(answers.has("recordStopped 0"_s), kVoiceAnswerMs);
        QCOMPARE(answers.lines,
                 (QStringList {"recordStarted 0"_s, "playStarted %1 1"_s.arg(peerVoice_), "recordStopped 0"_s}));
    }

private:
    // Declared first: the desktop's sound files live there, and the core is made with them.
    QTemporaryDir directory_;
    SignedInCore core_ {desktop::fileAudioPlug(directory_.filePath(QStringLiteral("desktop-capture.wav")),
                                               directory_.filePath(QStringLiteral("desktop-played.wav")))};
    std::unique_ptr<zorbel::test::E2eClient> peer_;
    AudioDeviceRepository *audio_ = nullptr;
    std::unique_ptr<RegisteredCoreRepositories> repositories_;
    std::unique_ptr<ChatService> chatService_;
    std::unique_ptr<ScopedClientRoot> clientRoot_;
    qint64 peerChat_ = 0;
    qint64 chat_ = 0;
    qint64 peerVoice_ = 0;
    QString recorded_;
};

ZORBEL_TEST(TstVoiceSignedIn)
#include "tst_voice_signed_in.moc"
