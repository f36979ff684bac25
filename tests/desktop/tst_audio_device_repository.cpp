#include "fake_core_kit.h"
#include "log_capture.h"
#include "repositories/audio_device_repository.h"
#include "test_registry.h"
#include "text_literal.h"
#include "worker_gate.h"

#include "core/utils/async_utils.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <cmath>
#include <limits>

namespace audio_device_repository_test {

using Result = CoreApi::AudioRecorderAndPlayerResult;

// The repository's signals in arrival order, a line each, and whether each came on the GUI thread.
struct AudioLog
{
    explicit AudioLog(IAudioDeviceRepository &repository)
    {
        const auto recordLine = [this](const char *name) {
            return [this, name](const QString &file, Result result) {
                add(QStringLiteral("%1 %2 %3").arg(QLatin1String(name), file).arg(int(result)));
            };
        };
        const auto playLine = [this](const char *name) {
            return [this, name](qlonglong chat, qlonglong message, const QString &file, Result result) {
                add(QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(QLatin1String(name))
                        .arg(chat)
                        .arg(message)
                        .arg(file)
                        .arg(int(result)));
            };
        };
        using R = IAudioDeviceRepository;
        QObject::connect(&repository, &R::recordStarted, &context_, recordLine("recordStarted"));
        QObject::connect(&repository, &R::recordStopped, &context_, recordLine("recordStopped"));
        QObject::connect(&repository, &R::recordCanceled, &context_, recordLine("recordCanceled"));
        QObject::connect(&repository, &R::playStarted, &context_, playLine("playStarted"));
        QObject::connect(&repository, &R::playStopped, &context_, playLine("playStopped"));
        QObject::connect(&repository, &R::playPaused, &context_, playLine("playPaused"));
        QObject::connect(&repository, &R::playResumed, &context_, playLine("playResumed"));
        QObject::connect(&repository, &R::playProgressChanged, &context_,
                         [this](qlonglong chat, qlonglong message, const QString &file, float progress) {
                             add(QStringLiteral("progress %1 %2 %3 %4").arg(chat).arg(message).arg(file).arg(progress));
                         });
    }

    void add(const QString &line)
    {
        lines << line;
        onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
    }

    QStringList lines;
    bool onGuiThread = true;

private:
    QObject context_;
};

// A root of its own on the kit's worker, with or without the kit's recorder and player, released
// as the core releases its own: its object goes later on its thread, after what was posted to it.
std::shared_ptr<FakeApiRoot> audioRoot(FakeCoreKit &kit, bool withRecorder)
{
    auto *made = new FakeApiRoot;
    if (withRecorder)
        made->setAudioRecorderAndPlayer(kit.recorderAndPlayer());
    made->moveToThread(kit.thread());
    return std::shared_ptr<FakeApiRoot>(made, [](QObject *doomed) { doomed->deleteLater(); });
}

// The worker has run what was posted to it, and what it posted here has been delivered.
void drainAudio(FakeCoreKit &kit)
{
    kit.settle();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Every request once, in the interface's order.
void requestEverything(IAudioDeviceRepository &repository)
{
    repository.requestStartRecord("/.chats/3/voice_message_1.ogg"_s);
    repository.requestStopRecord();
    repository.requestCancelRecord();
    repository.requestStartPlay(3, 7, "/.chats/3/a.ogg"_s);
    repository.requestStopPlay();
    repository.requestPausePlay(3, 7, "/.chats/3/a.ogg"_s);
    repository.requestResumePlay(3, 7, "/.chats/3/a.ogg"_s);
    repository.requestSeekPlay(50);
}

enum AudioRequest {
    AskStartRecord,
    AskStopRecord,
    AskCancelRecord,
    AskStartPlay,
    AskStopPlay,
    AskPausePlay,
    AskResumePlay,
    AskSeekPlay
};
enum AudioMissing { AudioRootGoneBefore, AudioRootGoneAtRun, AudioNoRecorder, AudioPostCancelled };

} // namespace audio_device_repository_test

Q_DECLARE_METATYPE(audio_device_repository_test::AudioRequest)
Q_DECLARE_METATYPE(audio_device_repository_test::AudioMissing)

using namespace audio_device_repository_test;

// The audio device repository over the fake recorder and player: each request as the core's
// operation on the core's thread, the core's answers as signals labelled with the request's own
// values on the GUI thread, a cancel reported as a stop, and a start answered whatever is missing.
class TstAudioDeviceRepository : public QObject
{
    Q_OBJECT

private slots:
    void requests_data()
    {
        QTest::addColumn<AudioRequest>("request");
        QTest::addColumn<float>("position");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QVariantList>("arguments");
        const QString path = "/.chats/3/voice message #1.ogg"_s;
        // The continuations as whether they have a function: every one does.
        QTest::newRow("start record") << AskStartRecord << 0.f << "startRecord"_s
                                      << QVariantList {path, true, true, true};
        QTest::newRow("stop record") << AskStopRecord << 0.f << "stopRecord"_s << QVariantList();
        QTest::newRow("cancel record") << AskCancelRecord << 0.f << "cancelRecord"_s << QVariantList();
        QTest::newRow("start play") << AskStartPlay << 0.f << "startPlay"_s << QVariantList {path, true, true, true};
        QTest::newRow("stop play") << AskStopPlay << 0.f << "stopPlay"_s << QVariantList();
        QTest::newRow("pause: the ids stay here") << AskPausePlay << 0.f << "pausePlay"_s << QVariantList {true};
        QTest::newRow("resume: the ids stay here") << AskResumePlay << 0.f << "resumePlay"_s << QVariantList {true};
        QTest::newRow("seek -5") << AskSeekPlay << -5.f << "seekPlay"_s << QVariantList {-5.f};
        QTest::newRow("seek 0") << AskSeekPlay << 0.f << "seekPlay"_s << QVariantList {0.f};
        QTest::newRow("seek 100") << AskSeekPlay << 100.f << "seekPlay"_s << QVariantList {100.f};
        QTest::newRow("seek 250") << AskSeekPlay << 250.f << "seekPlay"_s << QVariantList {250.f};
        QTest::newRow("seek NaN") << AskSeekPlay << std::numeric_limits<float>::quiet_NaN() << "seekPlay"_s
                                  << QVariantList {std::numeric_limits<float>::quiet_NaN()};
    }

    // Each request reaches the core as its operation with the arguments given, on the core's
    // thread, and nothing is emitted while the request call runs.
    void requests()
    {
        QFETCH(AudioRequest, request);
        QFETCH(float, position);
        QFETCH(QString, operation);
        QFETCH(QVariantList, arguments);
        FakeCoreKit kit;
        AudioDeviceRepository repository(kit.apiRoot());
        AudioLog log(repository);
        QThread *ranOn = nullptr;
        kit.recorderAndPlayer()->runInside(operation, [&ranOn] { ranOn = QThread::currentThread(); });
        const QString path = "/.chats/3/voice message #1.ogg"_s;
        {
            // The core answers at once: still nothing is emitted inside the call.
            WorkerGate gate(kit);
            switch (request) {
            case AskStartRecord:
                repository.requestStartRecord(path);
                break;
            case AskStopRecord:
                repository.requestStopRecord();
                break;
            case AskCancelRecord:
                repository.requestCancelRecord();
                break;
            case AskStartPlay:
                repository.requestStartPlay(3, 7, path);
                break;
            case AskStopPlay:
                repository.requestStopPlay();
                break;
            case AskPausePlay:
                repository.requestPausePlay(3, 7, path);
                break;
            case AskResumePlay:
                repository.requestResumePlay(3, 7, path);
                break;
            case AskSeekPlay:
                repository.requestSeekPlay(position);
                break;
            }
            QCOMPARE(log.lines, QStringList());
        }
        drainAudio(kit);
        const QList<FakeCoreObject::Call> calls = kit.recorderAndPlayer()->calls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().name, operation);
        QCOMPARE(ranOn, kit.thread());
        if (std::isnan(position))
            QVERIFY(std::isnan(calls.first().arguments.value(0).toFloat()));
        else
            QCOMPARE(calls.first().arguments, arguments);
    }

    void recordingEnds_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<Result>("told");
        QTest::newRow("stopped") << false << Result::Ok;
        QTest::newRow("stopped, the file not finished cleanly") << false << Result::GeneralError;
        QTest::newRow("cancelled") << true << Result::Ok;
        QTest::newRow("cancelled, not removed") << true << Result::GeneralError;
    }

    // A recording's start and its end, stopped or cancelled, both as the start's path with the core's
    // result; a cancel comes as recordStopped, never as recordCanceled.
    void recordingEnds()
    {
        QFETCH(bool, cancel);
        QFETCH(Result, told);
        FakeCoreKit kit;
        AudioDeviceRepository repository(kit.apiRoot());
        AudioLog log(repository);
        kit.recorderAndPlayer()->tell(cancel ? "cancelRecord"_s : "stopRecord"_s, {QVariant::fromValue(told)});
        repository.requestStartRecord("/.chats/3/voice_message_1.ogg"_s);
        if (cancel)
            repository.requestCancelRecord();
        else
            repository.requestStopRecord();
        QTRY_COMPARE(log.lines.size(), 2);
        drainAudio(kit);
        QCOMPARE(log.lines,
                 (QStringList {"recordStarted /.chats/3/voice_message_1.ogg 0"_s,
                               "recordStopped /.chats/3/voice_message_1.ogg %1"_s.arg(int(told))}));
        QVERIFY(log.onGuiThread);
    }

    // A playback's answers carry its own chat, message and file: its progress, its end by a second
    // start (Interrupted) before that one's start; pause and resume are labelled with the ids they
    // were given, whatever plays; the second playback ends by itself.
    void playbackAnswersCarryTheRequestsValues()
    {
        FakeCoreKit kit;
        AudioDeviceRepository repository(kit.apiRoot());
        AudioLog log(repository);
        const auto core = kit.recorderAndPlayer();
        repository.requestStartPlay(3, 7, "/.chats/3/a.ogg"_s);
        QTRY_COMPARE(log.lines.size(), 1);
        QVERIFY(core->reportProgress(0.25f));
        QTRY_COMPARE(log.lines.size(), 2);
        repository.requestStartPlay(4, 8, "/.chats/4/b.ogg"_s);
        QTRY_COMPARE(log.lines.size(), 4);
        repository.requestPausePlay(9, 90, "/elsewhere.ogg"_s);
        core->tell("resumePlay"_s, {QVariant::fromValue(Result::NotPaused)});
        repository.requestResumePlay(9, 91, "/elsewhere.ogg"_s);
        QTRY_COMPARE(log.lines.size(), 6);
        drainAudio(kit);
        QVERIFY(core->reportProgress(1.f));
        QTRY_COMPARE(log.lines.size(), 7);
        QVERIFY(core->endPlay(Result::Ok));
        QTRY_COMPARE(log.lines.size(), 8);
        drainAudio(kit);
        QCOMPARE(log.lines,
                 (QStringList {"playStarted 3 7 /.chats/3/a.ogg 0"_s, "progress 3 7 /.chats/3/a.ogg 0.25"_s,
                               "playStopped 3 7 /.chats/3/a.ogg 2"_s, "playStarted 4 8 /.chats/4/b.ogg 0"_s,
                               "playPaused 9 90 /elsewhere.ogg 0"_s, "playResumed 9 91 /elsewhere.ogg 5"_s,
                               "progress 4 8 /.chats/4/b.ogg 1"_s, "playStopped 4 8 /.chats/4/b.ogg 0"_s}));
        QVERIFY(log.onGuiThread);
    }

    void startsAreAlwaysAnswered_data()
    {
        QTest::addColumn<AudioMissing>("missing");
        QTest::addColumn<QStringList>("warnings");
        QTest::newRow("root gone before the requests") << AudioRootGoneBefore << QStringList();
        QTest::newRow("root gone when the work runs") << AudioRootGoneAtRun << QStringList();
        QTest::newRow("the posted work cancelled") << AudioPostCancelled << QStringList();
        QTest::newRow("no recorder and player")
            << AudioNoRecorder
            << QStringList {
                   "Start record failed to acquire audio device"_s,  "Stop record failed to acquire audio device"_s,
                   "Cancel record failed to acquire audio device"_s, "Start play failed to acquire audio device"_s,
                   "Stop play failed to acquire audio device"_s,     "Pause play failed to acquire audio device"_s,
                   "Resume play failed to acquire audio device"_s,   "Seek play failed to acquire audio device"_s};
    }

    // Whatever is missing, no core operation runs; the two starts are answered GeneralError once
    // each, each after its own warning, on the GUI thread, and nothing else is answered.
    void startsAreAlwaysAnswered()
    {
        QFETCH(AudioMissing, missing);
        QFETCH(QStringList, warnings);
        FakeCoreKit kit;
        std::shared_ptr<FakeApiRoot> root = audioRoot(kit, missing != AudioNoRecorder);
        AudioDeviceRepository repository(root);
        AudioLog log(repository);
        LogCapture captured("*.debug=false"_s);
        // What the log held when each start was answered; the worker may still be warning of the
        // later requests then.
        QList<QStringList> warningsBefore;
        QObject context;
        const auto noteWarnings = [&] { warningsBefore << captured.taken(); };
        connect(&repository, &IAudioDeviceRepository::recordStarted, &context, noteWarnings);
        connect(&repository, &IAudioDeviceRepository::playStarted, &context, noteWarnings);
        {
            WorkerGate gate(kit);
            if (missing == AudioRootGoneBefore)
                root.reset();
            requestEverything(repository);
            if (missing == AudioRootGoneAtRun)
                root.reset();
            if (missing == AudioPostCancelled)
                markEventsVersionUp();
        }
        QTRY_COMPARE(log.lines.size(), 2);
        drainAudio(kit);
        QCOMPARE(
            log.lines,
            (QStringList {"recordStarted /.chats/3/voice_message_1.ogg 3"_s, "playStarted 3 7 /.chats/3/a.ogg 3"_s}));
        QVERIFY(log.onGuiThread);
        QCOMPARE(kit.recorderAndPlayer()->calls().size(), 0);
        QCOMPARE(captured.lines, warnings);
        // The warnings come in the order asked, the record's start first and the play's fourth.
        QCOMPARE(warningsBefore.size(), 2);
        const int ownWarning[] = {int(warnings.indexOf("Start record failed to acquire audio device"_s)),
                                  int(warnings.indexOf("Start play failed to acquire audio device"_s))};
        for (int start = 0; start < 2; ++start) {
            const QStringList &before = warningsBefore.at(start);
            QCOMPARE(before, warnings.mid(0, before.size()));
            QVERIFY2(before.size() > ownWarning[start], qPrintable(before.join(u'\n')));
        }
    }

    // A repository deleted while its start waits for the core: the core still starts, and no answer
    // goes anywhere.
    void theRepositoryDeletedWhileAStartIsQueued()
    {
        FakeCoreKit kit;
        auto repository = std::make_unique<AudioDeviceRepository>(kit.apiRoot());
        AudioLog log(*repository);
        {
            WorkerGate gate(kit);
            repository->requestStartRecord("/.chats/3/voice_message_2.ogg"_s);
            repository->requestStartPlay(3, 7, "/.chats/3/a.ogg"_s);
            repository.reset();
        }
        drainAudio(kit);
        QCOMPARE(kit.recorderAndPlayer()->callCount("startRecord"_s), 1);
        QCOMPARE(kit.recorderAndPlayer()->callCount("startPlay"_s), 1);
        QCOMPARE(log.lines, QStringList());
    }
};

ZORBEL_TEST(TstAudioDeviceRepository)
#include "tst_audio_device_repository.moc"
