#include "fake_audio_device_repository.h"
#include "fake_core_kit.h"
#include "log_capture.h"
#include "presenters/chat_presenter.h"
#include "registered_repositories.h"
#include "registry/registry.h"
#include "repositories/file_repository.h"
#include "scoped_client_root.h"
#include "silent_chat_service.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QPointer>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

namespace chat_presenter_voice_test {

using Result = CoreApi::AudioRecorderAndPlayerResult;

constexpr qint64 kVoiceChat = 5;
constexpr qint64 kVoiceOtherChat = 6;
constexpr qint64 kVoiceNow = 1767000000123;
const QString kVoiceLog = QStringLiteral("app.ChatPresenter=true\nc.*=false");

// The chat service as far as voice messages go: every send asked for, "<chat> <file> <text>".
class VoiceSendService : public SilentChatService
{
public:
    void requestSendVoiceChatMessage(qint64 chatId, const QString &fileName, const QString &text) override
    {
        sends << QStringLiteral("%1 %2 %3").arg(chatId).arg(fileName, text).trimmed();
    }

    QStringList sends;
};

// The presenter's world: chats 5 and 6 in the chat repository, the files of the fake core behind a
// real file repository, the fake audio device repository, and the chat service when asked for.
// Test thread.
struct VoiceWorld
{
    explicit VoiceWorld(bool withChatService = true)
    {
        Registry::registerObject<IAudioDeviceRepository>(audio);
        Registry::registerObject<IFileRepository>(new FileRepository(kit.apiRoot()));
        repositories.addChat(makeChat(kVoiceChat, Chat::SingleChat, true));
        repositories.addChat(makeChat(kVoiceOtherChat, Chat::SingleChat, true));
        if (withChatService)
            root = std::make_unique<ScopedClientRoot>(
                ClientRoot::Sources {[this] { return static_cast<IChatService *>(&service); }, {}, {}, {}});
        ChatPresenter::setVoiceClock([] { return kVoiceNow; });
    }
    ~VoiceWorld()
    {
        ChatPresenter::setVoiceClock(nullptr);
        root.reset();
        kit.settle();
        Registry::unregisterObject<IFileRepository>();
        Registry::unregisterObject<IAudioDeviceRepository>();
    }

    FakeCoreKit kit;
    RegisteredRepositories repositories {kit};
    FakeAudioDeviceRepository *audio = new FakeAudioDeviceRepository;
    VoiceSendService service;
    std::unique_ptr<ScopedClientRoot> root;
};

// The three recording signals of a presenter, by name, in the order they came.
struct VoiceSignals
{
    explicit VoiceSignals(ChatPresenter &presenter)
    {
        QObject::connect(&presenter, &ChatPresenter::voiceRecordStarted, &context,
                         [this] { names << "voiceRecordStarted"_s; });
        QObject::connect(&presenter, &ChatPresenter::voiceRecordFinished, &context,
                         [this] { names << "voiceRecordFinished"_s; });
        QObject::connect(&presenter, &ChatPresenter::voiceRecordCanceled, &context,
                         [this] { names << "voiceRecordCanceled"_s; });
    }

    QStringList names;
    QObject context;
};

// Starts a recording and waits until its file is named and asked for -> the file, empty when the
// start was never asked.
QString startedFile(ChatPresenter &presenter, FakeAudioDeviceRepository &audio)
{
    presenter.startVoiceRecord();
    if (!QTest::qWaitFor([&] { return !presenter.voiceRecordFilePath().isEmpty(); }, 5000))
        return {};
    const QString file = presenter.voiceRecordFilePath();
    return audio.take() == QStringList {"startRecord "_s + file} ? file : QString();
}

// Brings a presenter bound to chat 5 to the state -> its file (empty while idle); false on the way
// when a step did not come.
bool bringTo(int state, ChatPresenter &presenter, FakeAudioDeviceRepository &audio, QString &file)
{
    presenter.setChatId(kVoiceChat);
    if (state == ChatPresenter::VoiceRecordIdle)
        return true;
    file = startedFile(presenter, audio);
    if (file.isEmpty())
        return false;
    if (state >= ChatPresenter::VoiceRecording)
        emit audio.recordStarted(file, Result::Ok);
    if (state == ChatPresenter::VoiceRecordCancelling) {
        presenter.cancelVoiceRecord();
        audio.take();
    }
    return presenter.voiceRecordState() == state;
}

} // namespace chat_presenter_voice_test

using namespace chat_presenter_voice_test;

// The chat presenter's voice messages over a fake audio device repository: the recording's state
// machine by state and answer, the file the recording is named by, the chat a finished recording
// goes to, and the playback requests with what they carry.
class TstChatPresenterVoice : public QObject
{
    Q_OBJECT

private slots:
    // state × what happens (a call, or the recorder's answer about the own file or another) → the
    // new state, the signals, the requests made and whether the recording was sent.
    void recordingStateMachine_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("ownFile");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("emitted");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<bool>("sent");

        const QStringList none;
        const QStringList canceled {"voiceRecordCanceled"_s};
        enum { Idle, Starting, Recording, Cancelling };
        const int ok = int(Result::Ok);
        // clang-format off
        QTest::newRow("a second start while starting") << int(Starting) << "start"_s << ok << true << int(Starting) << none << none << false;
        QTest::newRow("a second start while recording") << int(Recording) << "start"_s << ok << true << int(Recording) << none << none << false;
        QTest::newRow("a start while cancelling") << int(Cancelling) << "start"_s << ok << true << int(Cancelling) << none << none << false;
        QTest::newRow("finish before the confirmation") << int(Starting) << "finish"_s << ok << true << int(Starting) << none << none << false;
        QTest::newRow("cancel before the confirmation") << int(Starting) << "cancel"_s << ok << true << int(Starting) << none << none << false;
        QTest::newRow("finish while idle") << int(Idle) << "finish"_s << ok << true << int(Idle) << none << none << false;
        QTest::newRow("finish asks the stop and waits") << int(Recording) << "finish"_s << ok << true << int(Recording) << none << QStringList {"stopRecord"_s} << false;
        QTest::newRow("cancel asks the cancel") << int(Recording) << "cancel"_s << ok << true << int(Cancelling) << none << QStringList {"cancelRecord"_s} << false;
        QTest::newRow("start confirmed") << int(Starting) << "started"_s << ok << true << int(Recording) << QStringList {"voiceRecordStarted"_s} << none << false;
        QTest::newRow("another file's start") << int(Starting) << "started"_s << ok << false << int(Starting) << none << none << false;
        QTest::newRow("start busy") << int(Starting) << "started"_s << 1 << true << int(Idle) << canceled << none << false;
        QTest::newRow("start interrupted") << int(Starting) << "started"_s << 2 << true << int(Idle) << canceled << none << false;
        QTest::newRow("start answered 9") << int(Starting) << "started"_s << 9 << true << int(Idle) << canceled << none << false;
        QTest::newRow("start confirmed twice lets the recorder go") << int(Recording) << "started"_s << ok << true << int(Idle) << canceled << QStringList {"cancelRecord"_s} << false;
        QTest::newRow("another file's start while idle") << int(Idle) << "started"_s << ok << false << int(Idle) << none << none << false;
        QTest::newRow("stop Ok while recording sends once") << int(Recording) << "stopped"_s << ok << true << int(Idle) << QStringList {"voiceRecordFinished"_s} << none << true;
        QTest::newRow("stop Ok while cancelling") << int(Cancelling) << "stopped"_s << ok << true << int(Idle) << canceled << none << false;
        QTest::newRow("another file's stop") << int(Recording) << "stopped"_s << ok << false << int(Recording) << none << none << false;
        QTest::newRow("stop confirmed while starting") << int(Starting) << "stopped"_s << ok << true << int(Starting) << none << none << false;
        QTest::newRow("stop confirmed while idle") << int(Idle) << "stopped"_s << ok << false << int(Idle) << none << none << false;
        QTest::newRow("stop failed") << int(Recording) << "stopped"_s << 3 << true << int(Idle) << canceled << none << false;
        QTest::newRow("stop not started while cancelling") << int(Cancelling) << "stopped"_s << 4 << true << int(Idle) << canceled << none << false;
        QTest::newRow("cancel Ok while recording") << int(Recording) << "canceled"_s << ok << true << int(Idle) << canceled << none << false;
        QTest::newRow("cancel Ok while cancelling is an error") << int(Cancelling) << "canceled"_s << ok << true << int(Idle) << canceled << none << false;
        QTest::newRow("another file's cancel ends the recording") << int(Recording) << "canceled"_s << ok << false << int(Idle) << canceled << none << false;
        QTest::newRow("cancel not paused while starting") << int(Starting) << "canceled"_s << 5 << true << int(Idle) << canceled << none << false;
        QTest::newRow("a cancel while idle says nothing") << int(Idle) << "canceled"_s << ok << false << int(Idle) << none << none << false;
        // clang-format on
    }

    void recordingStateMachine()
    {
        QFETCH(int, from);
        QFETCH(QString, event);
        QFETCH(int, result);
        QFETCH(bool, ownFile);
        QFETCH(int, to);
        QFETCH(QStringList, emitted);
        QFETCH(QStringList, requests);
        QFETCH(bool, sent);

        VoiceWorld world;
        ChatPresenter presenter;
        QString file;
        QVERIFY(bringTo(from, presenter, *world.audio, file));
        VoiceSignals spy(presenter);
        // What binding the chat asked of the fake core may still be logging on its worker.
        world.kit.settle();
        LogCapture capture(kVoiceLog);
        const QString answered = ownFile ? file : "/.chats/5/voice_message_1.ogg"_s;
        const auto answer = Result(result);
        if (event == QLatin1String("start"))
            presenter.startVoiceRecord();
        else if (event == QLatin1String("finish"))
            presenter.finishVoiceRecord();
        else if (event == QLatin1String("cancel"))
            presenter.cancelVoiceRecord();
        else if (event == QLatin1String("started"))
            emit world.audio->recordStarted(answered, answer);
        else if (event == QLatin1String("stopped"))
            emit world.audio->recordStopped(answered, answer);
        else
            emit world.audio->recordCanceled(answered, answer);
        world.kit.settle();
        QCoreApplication::processEvents();

        QCOMPARE(presenter.voiceRecordState(), to);
        QCOMPARE(spy.names, emitted);
        QCOMPARE(world.audio->take(), requests);
        QCOMPARE(world.service.sends, sent ? QStringList {QStringLiteral("5 ") + file} : QStringList());
        if (to == ChatPresenter::VoiceRecordIdle)
            QVERIFY(presenter.voiceRecordFilePath().isEmpty());
        // Every abandoned recording says why, with the answer's name.
        if (emitted == QStringList {"voiceRecordCanceled"_s} && event != QLatin1String("stopped") && result != 0)
            QVERIFY2(capture.lines.filter("Audio device repository request error"_s).size() == 1,
                     qPrintable(capture.lines.join(QLatin1Char('\n'))));
    }

    // A cancel confirmed while cancelling is still an error of the recorder's: it is logged with the
    // answer's name, and the presenter ends idle.
    void aCancelConfirmedWhileCancellingIsLogged()
    {
        VoiceWorld world;
        ChatPresenter presenter;
        QString file;
        QVERIFY(bringTo(ChatPresenter::VoiceRecordCancelling, presenter, *world.audio, file));
        // What binding the chat asked of the fake core may still be logging on its worker.
        world.kit.settle();
        LogCapture capture(kVoiceLog);
        emit world.audio->recordCanceled(file, Result::Ok);
        QCOMPARE(capture.lines,
                 QStringList {"\"ChatPresenter\" onVoiceRecordCanceled Audio device repository request error Ok"_s});
        QCOMPARE(presenter.voiceRecordState(), int(ChatPresenter::VoiceRecordIdle));
    }

    // A recording belongs to the chat it was started in: rebound meanwhile, the presenter still
    // sends it there.
    void aReboundPresenterSendsToTheFirstChat()
    {
        VoiceWorld world;
        ChatPresenter presenter;
        QString file;
        QVERIFY(bringTo(ChatPresenter::VoiceRecording, presenter, *world.audio, file));
        QVERIFY2(file.startsWith("/.chats/5/"_s), qPrintable(file));
        presenter.setChatId(kVoiceOtherChat);
        presenter.finishVoiceRecord();
        QCOMPARE(world.audio->take(), QStringList {"stopRecord"_s});
        emit world.audio->recordStopped(file, Result::Ok);
        QCOMPARE(world.service.sends, QStringList {"5 "_s + file});
        QCOMPARE(presenter.chatId().value(), kVoiceOtherChat);
    }

    // The file is "voice_message_" and the UTC milliseconds under the chat's container directory,
    // with a number after them while the container holds a file of that name.
    void theFileNameIsFreeInTheContainer_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("expected");
        const QString base = "/.chats/5/voice_message_1767000000123"_s;
        QTest::newRow("free") << QStringList() << base + ".ogg"_s;
        QTest::newRow("a sent recording of the same millisecond") << QStringList {base + ".ogg"_s} << base + "-2.ogg"_s;
        QTest::newRow("two of them") << QStringList {base + ".ogg"_s, base + "-2.ogg"_s} << base + "-3.ogg"_s;
        QTest::newRow("another chat's of the same moment")
            << QStringList {"/.chats/6/voice_message_1767000000123.ogg"_s} << base + ".ogg"_s;
    }

    void theFileNameIsFreeInTheContainer()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);
        VoiceWorld world;
        for (const QString &path : existing)
            world.kit.filesManager()->setFile(path, QByteArray("OggS"));
        ChatPresenter presenter;
        presenter.setChatId(kVoiceChat);
        QCOMPARE(startedFile(presenter, *world.audio), expected);
    }

    // Two recordings in the same millisecond: the first one, sent, keeps its file.
    void twoStartsInOneMillisecondNeverShareAFile()
    {
        VoiceWorld world;
        ChatPresenter presenter;
        QString first;
        QVERIFY(bringTo(ChatPresenter::VoiceRecording, presenter, *world.audio, first));
        presenter.finishVoiceRecord();
        // The recorder has written the file by the time it confirms the stop.
        world.kit.filesManager()->setFile(first, QByteArray("OggS"));
        emit world.audio->recordStopped(first, Result::Ok);
        world.audio->take();
        const QString second = startedFile(presenter, *world.audio);
        QVERIFY(!second.isEmpty());
        QVERIFY2(second != first, qPrintable(second));
        QCOMPARE(world.service.sends, QStringList {"5 "_s + first});
    }

    // A stop confirmed with no chat service to send through is reported as cancelled.
    void aStopWithoutAChatServiceCancels()
    {
        VoiceWorld world(false);
        ChatPresenter presenter;
        VoiceSignals spy(presenter);
        QString file;
        QVERIFY(bringTo(ChatPresenter::VoiceRecording, presenter, *world.audio, file));
        emit world.audio->recordStopped(file, Result::Ok);
        QCOMPARE(spy.names, (QStringList {"voiceRecordStarted"_s, "voiceRecordCanceled"_s}));
        QCOMPARE(presenter.voiceRecordState(), int(ChatPresenter::VoiceRecordIdle));
    }

    // Without the audio device repository nothing is asked and the state stays idle; answers after
    // the presenter has gone, or a file name arriving for it then, reach nothing.
    void noRepositoryAndAGonePresenter()
    {
        {
            FakeCoreKit kit;
            RegisteredRepositories repositories {kit};
            ChatPresenter presenter;
            presenter.setChatId(kVoiceChat);
            // What the chat id asked of the fake core logs from its worker: done before the capture.
            kit.settle();
            LogCapture capture(kVoiceLog);
            presenter.startVoiceRecord();
            presenter.playVoiceMessage(7, QUrl("/.chats/5/v.ogg"_s));
            QCOMPARE(presenter.voiceRecordState(), int(ChatPresenter::VoiceRecordIdle));
            QCOMPARE(capture.lines,
                     (QStringList {"\"ChatPresenter\" startVoiceRecord Audio device repository is unavailable"_s,
                                   "\"ChatPresenter\" playVoiceMessage Audio device repository is unavailable"_s}));
        }
        VoiceWorld world;
        auto presenter = std::make_unique<ChatPresenter>();
        QString file;
        QVERIFY(bringTo(ChatPresenter::VoiceRecording, *presenter, *world.audio, file));
        presenter.reset();
        emit world.audio->recordStopped(file, Result::Ok);
        emit world.audio->recordCanceled(file, Result::GeneralError);
        QVERIFY(world.service.sends.isEmpty());
        // Named after it went: the name's answer is dropped, and no recording is asked for.
        presenter = std::make_unique<ChatPresenter>();
        presenter->setChatId(kVoiceChat);
        presenter->startVoiceRecord();
        presenter.reset();
        world.kit.settle();
        QCoreApplication::processEvents();
        QVERIFY(world.audio->take().isEmpty());
    }

    // The playback requests carry the bound chat, the message and the URL's decoded path; a URL
    // with no container path asks nothing.
    void playbackRequests_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QStringList>("requests");
        const QUrl voice("/.chats/5/voice%20note.ogg"_s);
        QTest::newRow("play") << "play"_s << voice << QStringList {"startPlay 5 7 /.chats/5/voice note.ogg"_s};
        QTest::newRow("pause") << "pause"_s << voice << QStringList {"pausePlay 5 7 /.chats/5/voice note.ogg"_s};
        QTest::newRow("resume") << "resume"_s << voice << QStringList {"resumePlay 5 7 /.chats/5/voice note.ogg"_s};
        QTest::newRow("as the view resolves it")
            << "play"_s << QUrl("qrc:/.chats/5/v.ogg"_s) << QStringList {"startPlay 5 7 /.chats/5/v.ogg"_s};
        QTest::newRow("stop") << "stop"_s << QUrl() << QStringList {"stopPlay"_s};
        QTest::newRow("an empty URL") << "play"_s << QUrl() << QStringList();
        QTest::newRow("a relative path") << "resume"_s << QUrl("voice.ogg"_s) << QStringList();
    }

    void playbackRequests()
    {
        QFETCH(QString, call);
        QFETCH(QUrl, url);
        QFETCH(QStringList, requests);
        VoiceWorld world;
        ChatPresenter presenter;
        presenter.setChatId(kVoiceChat);
        if (call == QLatin1String("play"))
            presenter.playVoiceMessage(7, url);
        else if (call == QLatin1String("pause"))
            presenter.pauseVoiceMessage(7, url);
        else if (call == QLatin1String("resume"))
            presenter.resumeVoiceMessage(7, url);
        else
            presenter.stopVoiceMessage();
        QCOMPARE(world.audio->take(), requests);
    }

    void seekIsHeldToAPercentage_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<QString>("request");
        QTest::newRow("the middle") << 50.0 << "seekPlay 50"_s;
        QTest::newRow("below") << -5.0 << "seekPlay 0"_s;
        QTest::newRow("beyond") << 150.0 << "seekPlay 100"_s;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "seekPlay 0"_s;
    }

    void seekIsHeldToAPercentage()
    {
        QFETCH(double, position);
        QFETCH(QString, request);
        VoiceWorld world;
        ChatPresenter presenter;
        presenter.seekVoiceMessage(position);
        QCOMPARE(world.audio->take(), QStringList {request});
    }
};

ZORBEL_TEST(TstChatPresenterVoice)
#include "tst_chat_presenter_voice.moc"
