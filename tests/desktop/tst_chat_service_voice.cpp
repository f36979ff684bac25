#include "../rtaudio/tst_ogg_opus_pages.h"
#include "entries/image_message_entry.h"
#include "entries/voice_message_entry.h"
#include "fake_core_kit.h"
#include "fake_message_repository.h"
#include "log_capture.h"
#include "registry/registry.h"
#include "repositories/audio_device_repository.h"
#include "services/chat_service.h"
#include "test_registry.h"
#include "text_literal.h"
#include "worker_gate.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

namespace chat_service_voice_test {

using Result = CoreApi::AudioRecorderAndPlayerResult;
using State = VoiceMessageEntry::State;

// The pages of one packet that may be longer than a page holds, from the sequence number on; the
// sequence number of the page after them in *next.
QByteArray pagesOfPacket(const QByteArray &packet, quint32 serial, quint32 sequence, quint32 *next)
{
    namespace ogg = zorbel::test::ogg;
    constexpr int kSegments = 255;
    QByteArray out;
    int at = 0;
    bool continued = false;
    do {
        QByteArray lacing;
        const int start = at;
        while (lacing.size() < kSegments) {
            const int segment = qMin(255, packet.size() - at);
            lacing.append(char(segment));
            at += segment;
            if (segment < 255)
                break;
        }
        QByteArray page("OggS");
        page.append(char(0));
        page.append(char(continued ? ogg::kContinued : 0));
        // A page that ends no packet has no granule position.
        const bool ends = quint8(lacing.back()) < 255;
        ogg::appendLe(page, ends ? 0 : ~quint64(0), 8);
        ogg::appendLe(page, serial, 4);
        ogg::appendLe(page, sequence++, 4);
        ogg::appendLe(page, 0, 4);
        page.append(char(lacing.size()));
        page += lacing;
        page += packet.mid(start, at - start);
        const quint32 sum = ogg::crc(page);
        for (int i = 0; i < 4; ++i)
            page[22 + i] = char((sum >> (8 * i)) & 0xff);
        out += page;
        continued = !ends;
    } while (continued);
    *next = sequence;
    return out;
}

// A voice file's bytes, as the recorder lays one out: the two header packets with these comments,
// then one page of audio.
QByteArray voiceFile(const QList<QByteArray> &comments)
{
    namespace ogg = zorbel::test::ogg;
    constexpr quint32 serial = 0x5eed;
    quint32 next = 0;
    const QByteArray tags = pagesOfPacket(ogg::opusTags("zorbel", comments), serial, 1, &next);
    return ogg::page(ogg::kBeginning, 0, serial, 0, {ogg::opusHead(1, 312, 48000, 0, 0)}) + tags
        + ogg::page(ogg::kEnd, 960 * 3, serial, next, {ogg::packet20ms(0), ogg::packet20ms(1), ogg::packet20ms(2)});
}

QByteArray levelBytes(int size)
{
    QByteArray levels(size, char(0));
    for (int i = 0; i < size; ++i)
        levels[i] = char(i % 100);
    return levels;
}

// The chat service over the kit's areas; the files area may be taken away.
struct VoiceService
{
    explicit VoiceService(FakeCoreKit &kit, bool withChats = true)
        : service([chats = kit.chatsManager(), withChats]() -> std::shared_ptr<CoreApi::ChatsGeneratedInterface> {
            return withChats ? chats : nullptr;
        })
    {
        service.setFilesApiSource(
            [this, files = kit.filesManager()]() -> std::shared_ptr<CoreApi::FilesGeneratedInterface> {
                return filesThere.load() ? files : nullptr;
            });
    }

    std::atomic<bool> filesThere {true};
    ChatService service;
};

// Every duration answer, and whether it came on the GUI thread.
struct DurationAnswers
{
    Delegate<long long, const QByteArray &> delegate()
    {
        return {&receiver, [this](long long duration, const QByteArray &levels) {
                    answers << qMakePair(qint64(duration), levels);
                    onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
                }};
    }

    QObject receiver;
    QList<QPair<qint64, QByteArray>> answers;
    bool onGuiThread = true;
};

// The real audio device repository over the kit, in the Registry for the scope's life.
class RegisteredAudio
{
public:
    explicit RegisteredAudio(FakeCoreKit &kit) : repository_(new AudioDeviceRepository(kit.apiRoot()))
    {
        Registry::registerObject<IAudioDeviceRepository>(repository_);
    }
    ~RegisteredAudio() { Registry::unregisterObject<IAudioDeviceRepository>(); }

    RegisteredAudio(const RegisteredAudio &) = delete;
    RegisteredAudio &operator=(const RegisteredAudio &) = delete;

    IAudioDeviceRepository *operator->() const { return repository_; }

private:
    IAudioDeviceRepository *const repository_;
};

// The repository's messageChanged ids.
struct ChangedIds
{
    explicit ChangedIds(IMessageRepository &repository)
    {
        QObject::connect(&repository, &IMessageRepository::messageChanged, &context, [this](qint64 id) { ids << id; });
    }
    QList<qint64> ids;
    QObject context;
};

// A chat service that only notes what the playback handlers hand its record operations.
class NotingChatService : public ChatService
{
public:
    NotingChatService() : ChatService([] { return nullptr; }) { }
    void setVoiceMessageProgress(qint64 messageId, float progress) override
    {
        noted << "progress %1 %2"_s.arg(messageId).arg(progress);
    }
    void setVoiceMessageState(qint64 messageId, VoiceMessageEntry::State state) override
    {
        noted << "state %1 %2"_s.arg(messageId).arg(int(state));
    }
    QStringList noted;
};

enum PlaybackSignal { VoiceStarted, VoiceStopped, VoicePaused, VoiceResumed, VoiceProgressed };
enum DurationMissing { DurationNoFilesAtTheCall, DurationNoChatsAtTheCall, DurationNoFilesAtRun, DurationNoSuchFile };

void emitPlayback(IAudioDeviceRepository *audio, PlaybackSignal signal, qint64 messageId, Result result, float progress)
{
    const QString file = "/.chats/3/a.ogg"_s;
    switch (signal) {
    case VoiceStarted:
        emit audio->playStarted(3, messageId, file, result);
        break;
    case VoiceStopped:
        emit audio->playStopped(3, messageId, file, result);
        break;
    case VoicePaused:
        emit audio->playPaused(3, messageId, file, result);
        break;
    case VoiceResumed:
        emit audio->playResumed(3, messageId, file, result);
        break;
    case VoiceProgressed:
        emit audio->playProgressChanged(3, messageId, file, progress);
        break;
    }
}

} // namespace chat_service_voice_test

Q_DECLARE_METATYPE(chat_service_voice_test::PlaybackSignal)
Q_DECLARE_METATYPE(chat_service_voice_test::DurationMissing)

using namespace chat_service_voice_test;

// The chat service's voice messages over the fake kit: the send with its trimmed caption, a voice
// file's duration and levels read through the files area, and the playback answers of the audio
// device repository turned into the cached voice entries' state and progress.
class TstChatServiceVoice : public QObject
{
    Q_OBJECT

private slots:
    void sendVoice_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("sent");
        QTest::newRow("trimmed") << " \t hello there \n"_s
                                 << "hello there"_s;
        QTest::newRow("empty, sent too") << QString() << QString();
        QTest::newRow("white space only") << "  \u00a0 "_s << QString();
    }

    // The file and the chat go as they are, the caption trimmed, on the chats area's thread.
    void sendVoice()
    {
        QFETCH(QString, caption);
        QFETCH(QString, sent);
        FakeCoreKit kit;
        VoiceService voice(kit);
        QThread *ranOn = nullptr;
        kit.chatsManager()->runInside("sendChatVoiceMessage"_s, [&ranOn] { ranOn = QThread::currentThread(); });
        voice.service.requestSendVoiceChatMessage(3, "/.chats/3/voice_message_1.ogg"_s, caption);
        kit.settle();
        const QList<FakeCoreObject::Call> calls = kit.chatsManager()->calls("sendChatVoiceMessage"_s);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().arguments, (QVariantList {3LL, "/.chats/3/voice_message_1.ogg"_s, sent}));
        QCOMPARE(calls.first().arguments.last().toString().isEmpty(), sent.isEmpty());
        QCOMPARE(ranOn, kit.thread());
    }

    void durationAndLevels_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<QByteArray>("levels");
        const QByteArray sixty = levelBytes(60);
        const QByteArray whole = voiceFile({"DURATION=0000003000", "METER=" + sixty});
        QTest::newRow("a recorded voice file") << whole << qint64(3000) << sixty;
        QTest::newRow("levels of 0 bytes") << voiceFile({"DURATION=1200", "METER="}) << qint64(1200) << QByteArray();
        QTest::newRow("levels of 1 MB") << voiceFile({"DURATION=1200", "METER=" + levelBytes(1 << 20)}) << qint64(1200)
                                        << levelBytes(1 << 20);
        QTest::newRow("no comments") << voiceFile({}) << qint64(0) << QByteArray();
        QTest::newRow("not Ogg Opus") << QByteArray("ID3\x03 not a voice message at all") << qint64(0) << QByteArray();
        QTest::newRow("empty") << QByteArray() << qint64(0) << QByteArray();
        QTest::newRow("truncated in its comments") << whole.left(70) << qint64(0) << QByteArray();
    }

    // What the file's comments say, read on the chats area's thread and answered once.
    void durationAndLevels()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, duration);
        QFETCH(QByteArray, levels);
        FakeCoreKit kit;
        VoiceService voice(kit);
        kit.filesManager()->setFile("/.chats/3/note.ogg"_s, bytes);
        DurationAnswers answers;
        voice.service.requestVoiceMessageDurationAndLevels("/.chats/3/note.ogg"_s, answers.delegate());
        QTRY_COMPARE(answers.answers.size(), 1);
        kit.settle();
        QCoreApplication::processEvents();
        QCOMPARE(answers.answers.size(), 1);
        QCOMPARE(answers.answers.first().first, duration);
        QCOMPARE(answers.answers.first().second.size(), levels.size());
        QCOMPARE(answers.answers.first().second, levels);
        QVERIFY(answers.onGuiThread);
    }

    void durationWithoutTheCore_data()
    {
        QTest::addColumn<DurationMissing>("missing");
        QTest::addColumn<QString>("path");
        QTest::newRow("no files area at the call") << DurationNoFilesAtTheCall << "/.chats/3/note.ogg"_s;
        QTest::newRow("no chats area at the call") << DurationNoChatsAtTheCall << "/.chats/3/note.ogg"_s;
        QTest::newRow("the files area gone when the task runs") << DurationNoFilesAtRun << "/.chats/3/note.ogg"_s;
        QTest::newRow("a file that is not there") << DurationNoSuchFile << "/.chats/3/missing.ogg"_s;
    }

    // Without the core's areas, now or when the task runs, or without the file, the answer is 0
    // with no levels, once.
    void durationWithoutTheCore()
    {
        QFETCH(DurationMissing, missing);
        QFETCH(QString, path);
        FakeCoreKit kit;
        VoiceService voice(kit, missing != DurationNoChatsAtTheCall);
        kit.filesManager()->setFile("/.chats/3/note.ogg"_s, voiceFile({"DURATION=3000", "METER=abc"}));
        DurationAnswers answers;
        {
            WorkerGate gate(kit);
            if (missing == DurationNoFilesAtTheCall)
                voice.filesThere = false;
            voice.service.requestVoiceMessageDurationAndLevels(path, answers.delegate());
            if (missing == DurationNoFilesAtRun)
                voice.filesThere = false;
        }
        QTRY_COMPARE(answers.answers.size(), 1);
        kit.settle();
        QCoreApplication::processEvents();
        QCOMPARE(answers.answers.size(), 1);
        QCOMPARE(answers.answers.first(), qMakePair(qint64(0), QByteArray()));
        QVERIFY(answers.onGuiThread);
    }

    void playbackHandlers_data()
    {
        QTest::addColumn<PlaybackSignal>("signal");
        QTest::addColumn<Result>("result");
        QTest::addColumn<float>("progress");
        QTest::addColumn<int>("state");
        QTest::addColumn<float>("progressAfter");
        // The entry plays, half way through, before each row.
        QTest::newRow("started") << VoiceStarted << Result::Ok << 0.f << int(VoiceMessageEntry::Playing) << 0.5f;
        QTest::newRow("started busy") << VoiceStarted << Result::Busy << 0.f << int(VoiceMessageEntry::Error) << 0.f;
        QTest::newRow("stopped") << VoiceStopped << Result::Ok << 0.f << int(VoiceMessageEntry::Stopped) << 0.f;
        QTest::newRow("interrupted") << VoiceStopped << Result::Interrupted << 0.f << int(VoiceMessageEntry::Error)
                                     << 0.f;
        QTest::newRow("paused") << VoicePaused << Result::Ok << 0.f << int(VoiceMessageEntry::Paused) << 0.5f;
        QTest::newRow("paused, failed") << VoicePaused << Result::GeneralError << 0.f << int(VoiceMessageEntry::Error)
                                        << 0.f;
        QTest::newRow("resumed") << VoiceResumed << Result::Ok << 0.f << int(VoiceMessageEntry::Playing) << 0.5f;
        QTest::newRow("resumed, not paused")
            << VoiceResumed << Result::NotPaused << 0.f << int(VoiceMessageEntry::Error) << 0.f;
        QTest::newRow("progress") << VoiceProgressed << Result::Ok << 0.75f << int(VoiceMessageEntry::Playing) << 0.75f;
        QTest::newRow("progress past the end, kept")
            << VoiceProgressed << Result::Ok << 1.5f << int(VoiceMessageEntry::Playing) << 1.5f;
    }

    // Once started, the service follows the registered audio device repository: each answer sets the
    // cached voice entry's state or progress and announces it; an image entry and an id not cached
    // are left alone and not announced.
    void playbackHandlers()
    {
        QFETCH(PlaybackSignal, signal);
        QFETCH(Result, result);
        QFETCH(float, progress);
        QFETCH(int, state);
        QFETCH(float, progressAfter);
        FakeCoreKit kit;
        RegisteredMessageRepository messages;
        RegisteredAudio audio(kit);
        auto voiceEntry = QSharedPointer<VoiceMessageEntry>::create(7);
        voiceEntry->markLoaded();
        voiceEntry->updateState(VoiceMessageEntry::Playing);
        voiceEntry->updatePlaybackProgress(0.5f);
        messages->addEntry(voiceEntry);
        auto image = QSharedPointer<ImageMessageEntry>::create(8);
        image->markLoaded();
        messages->addEntry(image);
        VoiceService voice(kit);
        voice.service.start();
        // VoiceStarted again once the core is there: still one update per answer.
        voice.service.start();
        ChangedIds changed(*messages);
        emitPlayback(audio.operator->(), signal, 7, result, progress);
        emitPlayback(audio.operator->(), signal, 8, result, progress);
        emitPlayback(audio.operator->(), signal, 9, result, progress);
        QCOMPARE(changed.ids, QList<qint64> {7});
        QCOMPARE(int(voiceEntry->playbackState()), state);
        QCOMPARE(voiceEntry->playbackProgress(), progressAfter);
    }

    // The handlers reach the record operations through the virtual functions; without an audio
    // device repository at start nothing is followed, also once one is registered.
    void handlersGoThroughTheVirtualRecordOperations()
    {
        FakeCoreKit kit;
        NotingChatService unfollowing;
        unfollowing.start();
        RegisteredAudio audio(kit);
        emitPlayback(audio.operator->(), VoiceStarted, 7, Result::Ok, 0);
        QCOMPARE(unfollowing.noted, QStringList());

        NotingChatService noting;
        noting.start();
        emitPlayback(audio.operator->(), VoiceStarted, 7, Result::Ok, 0);
        emitPlayback(audio.operator->(), VoiceProgressed, 7, Result::Ok, 0.25f);
        emitPlayback(audio.operator->(), VoicePaused, 7, Result::Busy, 0);
        QCOMPARE(noting.noted, (QStringList {"state 7 0"_s, "progress 7 0.25"_s, "state 7 3"_s}));
    }

    // Without a message repository each record operation writes its critical line and changes
    // nothing.
    void withoutAMessageRepository()
    {
        FakeCoreKit kit;
        VoiceService voice(kit);
        LogCapture log("*.debug=false"_s);
        voice.service.setVoiceMessageProgress(7, 0.5f);
        voice.service.setVoiceMessageState(7, VoiceMessageEntry::Paused);
        QCOMPARE(log.lines,
                 (QStringList {R"("ChatService" setVoiceMessageProgress Message repository is not available!)"_s,
                               R"("ChatService" setVoiceMessageState Message repository is not available!)"_s}));
    }
};

ZORBEL_TEST(TstChatServiceVoice)
#include "tst_chat_service_voice.moc"
