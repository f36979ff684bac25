#include "../e2e/call_audio.h"
#include "call_steps.h"
#include "chat_list_rows.h"
#include "contact_sheet.h"
#include "core_log_capture.h"
#include "desktop_peer_process.h"
#include "group_steps.h"
#include "link_steps.h"
#include "media_clips.h"
#include "preferences_store.h"
#include "presenters/tray_presenter.h"
#include "private_session.h"
#include "private_sound_server.h"
#include "qmlhost/ui_service_qml.h"
#include "road_steps.h"
#include "search_device_steps.h"
#include "settings_steps.h"
#include "status_notifier_watcher.h"
#include "test_registry.h"
#include "tray_steps.h"

#include "core/controllers/api/settings_unencrypted_generated_interface.h"
#include "core/models/calls/call_model.h"
#include "core/utils/async_utils.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMimeData>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

#include <memory>

namespace desktop_full_test {

using namespace call_steps;
using namespace road_steps;
using desktop_peer::DesktopPeer;
using zorbel::test::steadyMs;

constexpr int kFullAnswerMs = ProgramOverCore::kAnswerMs;
constexpr int kFullStallMs = zorbel::test::kStallMs;
// From the login's first page to the main window, well under the import's half-minute wait for
// messages that do not come.
constexpr int kSignInAgainMs = 10000;
const QString kFullPassword = QStringLiteral("Wh0le-road");
const QString kFullContainerPassword = QStringLiteral("L0cked-road");
// The tones each desktop's microphone hears, with audio_check.py's silence markers; longer than
// any recording, as each start of a File device captures from the file's beginning.
constexpr int kBobTone = 440;
constexpr int kAliceTone = 1000;
constexpr int kToneSeconds = 30;
// How long bob speaks, and the share of alice's played windows that must hold his tone.
constexpr int kBobSpeaksMs = 2000;
constexpr double kHeardShare = 0.9;
// MessageEntry's content state Available.
constexpr int kContentAvailable = 4;
// The video alice sends.
constexpr int kClipSeconds = 5;
// A picture the sending desktop compressed is the same picture within this mean difference.
constexpr double kSamePictureDifference = 4.0;
// How long the call talks before the relay drops bob, and again once it is back; what each played
// file is judged on leaves out the first and the last half second of each stretch, and of the
// windows judged this share must hold the other's tone.
constexpr int kCallTalkMs = 3000;
constexpr double kCallSettleSeconds = 0.5;
constexpr double kCallHeardShare = 0.85;
const QString kTeam = QStringLiteral("Team");
const QString kNews = QStringLiteral("News");
const QString kTrips = QStringLiteral("Trips");
const QString kBobRenamed = QStringLiteral("Bob Renamed");
// The ringing time of bob's call that nobody answers, on his own clock: long enough for alice's
// window to be seen ringing first on a loaded machine.
constexpr int kShortRingingMs = zorbel::test::kSanitizedBuild ? 15000 : 5000;

// tests/e2e/audio_check.py with those arguments -> its answer, empty when it failed.
QJsonObject audioCheck(const QStringList &arguments)
{
    QProcess check;
    check.start(QStringLiteral("/usr/bin/python3"),
                QStringList {QStringLiteral(ZORBEL_SOURCE_DIR "/tests/e2e/audio_check.py")} + arguments);
    if (!check.waitForFinished(kFullAnswerMs) || check.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(check.readAllStandardOutput()).object();
}

// The files under the folder that hold any of the needles as UTF-8 or UTF-16 bytes.
QStringList filesHoldingAny(const QString &folder, const QList<QByteArray> &needles)
{
    QStringList found;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        for (const QByteArray &needle : needles) {
            const QString text = QString::fromUtf8(needle);
            const QByteArray wide(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
            if (bytes.contains(needle) || (text.toUtf8() == needle && bytes.contains(wide)))
                found << file.fileName() + QStringLiteral(": ") + QString::fromLatin1(needle.left(24).toHex());
        }
    }
    return found;
}

// How many of the open chat's text rows show that text, in bob's window.
int shownTimes(const ProgramOverCore &program, const QString &text)
{
    int times = 0;
    for (QQuickItem *item : itemsNamed(shownTimeline(program), road::messageEntryText))
        times += item->property("messageText").toString() == text ? 1 : 0;
    return times;
}

// The frames a WAV file holds past its header, at 16-bit mono.
qint64 wavFrames(const QString &path)
{
    const qint64 size = QFileInfo(path).size();
    return size > 44 ? (size - 44) / 2 : 0;
}

// Whether the WAV file holds a sample louder than a whisper.
bool wavHoldsSound(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 44)
        return false;
    const QByteArray bytes = file.readAll().mid(44);
    const auto *samples = reinterpret_cast<const qint16 *>(bytes.constData());
    for (int i = 0; i < bytes.size() / 2; ++i) {
        if (qAbs(samples[i]) > 1000)
            return true;
    }
    return false;
}

// The content state (MessageEntry::ContentState) of the timeline row the item is drawn in, -1
// outside one.
int rowContentState(QQuickItem *item)
{
    for (; item; item = item->parentItem()) {
        const QVariant content = item->property("messageContent");
        if (!content.isValid())
            continue;
        if (const QObject *object = content.value<QObject *>())
            return object->property("fileContentState").toInt();
        return content.toMap().value(QStringLiteral("fileContentState"), -1).toInt();
    }
    return -1;
}

// The mean difference of two pictures' channels (0 to 255), 255 when their sizes differ.
double meanDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 255;
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    }
    return double(sum) / (3.0 * a.width() * a.height());
}

// The shown viewer window, or null.
QQuickWindow *shownViewerWindow()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == road::multimediaViewerWindow && window->isVisible())
            return qobject_cast<QQuickWindow *>(window);
    }
    return nullptr;
}

QQuickItem *viewerItemNamed(const QString &objectName)
{
    QQuickWindow *viewer = shownViewerWindow();
    const QList<QQuickItem *> items = viewer ? itemsNamed(viewer->contentItem(), objectName) : QList<QQuickItem *>();
    return items.isEmpty() ? nullptr : items.first();
}

bool clickInViewerWindow(QQuickItem *item)
{
    if (!item || !item->window())
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

// The viewer's frame, kept beside the steps' frames.
void keepViewerGrab(const QString &name)
{
    contact_sheet::keepFrameOf(shownViewerWindow(), name);
}

// Bytes no text and no other file holds: a clear copy of any slice of them shows.
QByteArray noiseBytes(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

bool writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The files dropped on the window's chat, as a file manager drops them.
void dropOnWindow(QQuickWindow *window, const QList<QUrl> &urls)
{
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint over(window->width() * 3 / 4, window->height() / 2);
    QDragEnterEvent enter(over, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(over, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    QDropEvent drop(over, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
}

// The send dialog once it is open, or null.
QObject *awaitSendDialog(const ProgramOverCore &program)
{
    return awaitOpenedPopup(program, QStringLiteral("dragAndDropDialog"), kFullAnswerMs);
}

} // namespace desktop_full_test

using namespace desktop_full_test;

// The desktop finished, end to end: two desktops and a headless client over the real core and the
// stateful test service, every step clicked and typed through the QML a user sees. bob's desktop
// runs in this process, alice's in desktop_peer on her own profile, carol is a headless client; both
// desktops hear tones through File sound devices. One run: one sign-up each and one pair of
// windows, the steps in order, each named, with its own time bound and a frame of both windows
// kept in ZORBEL_TEST_GRAB_DIR (a failed step keeps its frames too). After the restart come the
// roads that once broke by hand: calls that are not answered, a channel's post, a member made an
// administrator, a profile's new name, a join link in a text, signing out and in again. Later steps are appended to
// theWholeRoad; nothingInClear looks at what the run left on disk and in the logs, last.
class TstDesktopFull : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(root_.isValid() && store_.isValid());
        // bob's tray shows under a status notifier watcher of the test's own, on a session bus of its
        // own. This process's connection to it is made here, before bob's program; the desktops and
        // clients started later keep the bus they had.
        const QByteArray sessionBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const QString noBus = bus_.start();
        QVERIFY2(noBus.isEmpty(), qPrintable(noBus));
        QVERIFY(watcher_.start(bus_.address()));
        const bool onTheBus = QDBusConnection::sessionBus().isConnected();
        if (sessionBus.isEmpty())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", sessionBus);
        QVERIFY2(onTheBus, "the test is not on its own session bus");
        QVERIFY2(service_.start(path(QStringLiteral("service"))), qPrintable(service_.errorText()));
        // A call's key agreement checks the other side's certificate up to the root the service
        // hands over at each login, as it does from its start: nothing is asked of it here.
        // The viewer's player plays into a null sink of the test's own sound server.
        QVERIFY(QDir().mkpath(path(QStringLiteral("sound"))));
        sound_ = std::make_unique<zorbel::test::PrivateSoundServer>(path(QStringLiteral("sound")));
        const QString noSound = sound_->start();
        QVERIFY2(noSound.isEmpty(), qPrintable(noSound));
        qputenv("PULSE_SERVER", sound_->server().toUtf8());
        for (const auto &[who, tone] :
             {std::pair {QStringLiteral("bob"), kBobTone}, {QStringLiteral("alice"), kAliceTone}})
            QVERIFY2(!audioCheck({QStringLiteral("write"), path(who + QStringLiteral("-capture.wav")),
                                  QStringLiteral("--freq"), QString::number(tone), QStringLiteral("--seconds"),
                                  QString::number(kToneSeconds)})
                          .isEmpty(),
                     "no tone written");
        carol_ = std::make_unique<E2eClient>(QStringLiteral("carol"), path(QStringLiteral("carol")));
        QVERIFY2(!carol_->start(service_.port(), kFullAnswerMs).isEmpty(), qPrintable(carol_->errorText()));
        QCOMPARE(carol_->signUp(QStringLiteral("carol"), kFullPassword, kFullAnswerMs), int(CoreApi::SignInResult::Ok));
    }

    void cleanupTestCase()
    {
        qunsetenv("ZORBEL_TEST_FILE_DIALOG_ANSWER");
        keepContactSheet();
        for (const StepTime &time : qAsConst(times_))
            qInfo().noquote() << "step" << time.name << time.ms << "ms of" << time.boundMs;
        bobLog_.reset();
        program_.reset();
        if (alice_)
            alice_->stop();
        if (carol_)
            carol_->stop();
        service_.stop();
        sound_.reset();
        watcher_.stop();
        bus_.stop();
    }

    void theWholeRoad()
    {
        QVERIFY(runStep(QStringLiteral("1-sign-up"), 90000, &TstDesktopFull::signUpAndFindEachOther));
        QVERIFY(runStep(QStringLiteral("2-texts"), 60000, &TstDesktopFull::textsBothWays));
        QVERIFY(runStep(QStringLiteral("3-files"), 90000, &TstDesktopFull::files));
        QVERIFY(runStep(QStringLiteral("4-images"), 60000, &TstDesktopFull::images));
        QVERIFY(runStep(QStringLiteral("5-voice"), 40000, &TstDesktopFull::voice));
        QVERIFY(runStep(QStringLiteral("6-call"), 60000, &TstDesktopFull::call));
        QVERIFY(runStep(QStringLiteral("7-group"), 60000, &TstDesktopFull::group));
        QVERIFY(runStep(QStringLiteral("8-search-devices"), 40000, &TstDesktopFull::searchAndDevices));
        QVERIFY(runStep(QStringLiteral("9-restart"), 60000, &TstDesktopFull::containerPasswordAndRestart));
        QVERIFY(runStep(QStringLiteral("10-calls"), 60000, &TstDesktopFull::callsNotAnswered));
        QVERIFY(runStep(QStringLiteral("11-channel"), 40000, &TstDesktopFull::channelPost));
        QVERIFY(runStep(QStringLiteral("12-admin"), 40000, &TstDesktopFull::memberMadeAdmin));
        QVERIFY(runStep(QStringLiteral("13-rename"), 40000, &TstDesktopFull::profileRename));
        QVERIFY(runStep(QStringLiteral("14-link"), 40000, &TstDesktopFull::joinLinkOpensItsChat));
        QVERIFY(runStep(QStringLiteral("15-sign-in-again"), 90000, &TstDesktopFull::signOutAndInAgain));
    }

    // At rest: neither profile holds a sent text, a password, a file's bytes, a picture or a voice
    // message in clear, and neither log at the default level holds a text or a password.
    void nothingInClear()
    {
        QVERIFY2(program_ && alice_, "the road did not run");
        QVERIFY2(alice_->isRunning(), "alice's desktop is not running");
        QStringList logged = bobLog_->taken();
        const QStringList aliceLogged = aliceLog_ + alice_->takeLog();
        QVERIFY2(alice_->quit(), "alice's desktop did not end");
        bobLog_.reset();
        program_.reset();
        QList<QByteArray> needles {kFullPassword.toUtf8(), kFullContainerPassword.toUtf8()};
        for (const QString &text : qAsConst(sentTexts_))
            needles << text.toUtf8();
        needles += sentBytes_;
        // A voice message or a picture kept in clear shows by its format's own marks.
        needles << QByteArrayLiteral("OpusHead") << QByteArrayLiteral("\x89PNG\r\n\x1a\n");
        for (const QString &profile : {path(QStringLiteral("bob-desktop")), path(QStringLiteral("alice-desktop"))}) {
            const QStringList inClear = filesHoldingAny(profile, needles);
            QVERIFY2(inClear.isEmpty(), qPrintable(QStringLiteral("in clear: ") + inClear.join(QStringLiteral(", "))));
        }
        QVERIFY2(!logged.isEmpty() && !aliceLogged.isEmpty(), "nothing was logged");
        logged += aliceLogged;
        for (const QString &secret : sentTexts_ + QStringList {kFullPassword, kFullContainerPassword})
            QVERIFY2(logged.filter(secret).isEmpty(), qPrintable(QStringLiteral("logged: ") + secret));
    }

private:
    struct StepTime
    {
        QString name;
        qint64 ms;
        int boundMs;
    };

    QString path(const QString &name) const { return root_.filePath(name); }

    // Runs one step of the road within its bound and keeps a frame of both windows, named by the
    // step (and "failed" when it did) -> whether it passed.
    bool runStep(const QString &name, int boundMs, void (TstDesktopFull::*body)())
    {
        step_ = name;
        if (program_)
            program_->grabTag = name;
        QElapsedTimer timer;
        timer.start();
        (this->*body)();
        const qint64 ms = timer.elapsed();
        const bool failed = QTest::currentTestFailed();
        // A sanitized build is several times slower throughout.
        boundMs *= zorbel::test::kSanitizedBuild ? 4 : 1;
        times_.append({name, ms, boundMs});
        const QString grab
            = QStringLiteral("TstDesktopFull-") + name + (failed ? QStringLiteral("-failed") : QString());
        if (program_)
            program_->scene.keepGrab(grab + QStringLiteral("-bob"));
        if (alice_ && alice_->isRunning())
            alice_->grab(grab + QStringLiteral("-alice"));
        qInfo().noquote() << "step" << name << ms << "ms";
        if (failed)
            return false;
        if (ms > boundMs) {
            QTest::qFail(qPrintable(QStringLiteral("%1 took %2 ms, over its %3").arg(name).arg(ms).arg(boundMs)),
                         __FILE__, __LINE__);
            return false;
        }
        return true;
    }

    // alice's desktop, started on her profile (again) -> whether it came up.
    bool startAlice()
    {
        alice_ = std::make_unique<DesktopPeer>(QStringLiteral("alice"), path(QStringLiteral("alice-desktop")));
        alice_->setAudioFiles(path(QStringLiteral("alice-capture.wav")), path(QStringLiteral("alice-played.wav")));
        return !alice_->start(service_.port()).isEmpty();
    }

    // 1: alice and bob sign up through their wizards at once; bob finds alice by her login in
    // "Contacts", adds her from her card and opens the chat with her.
    void signUpAndFindEachOther()
    {
        QString &step = step_;
        bobAudio_ = std::make_shared<StartNotingAudioPlug>(path(QStringLiteral("bob-capture.wav")),
                                                           path(QStringLiteral("bob-played.wav")));
        program_ = std::make_unique<ProgramOverCore>(path(QStringLiteral("bob-desktop")), service_.port(), bobAudio_);
        std::unique_ptr<ProgramOverCore> &program = program_;
        program->grabTag = step;
        // bob's log as the program writes it at the default level, from the core's start on.
        bobLog_ = std::make_unique<CoreLogCapture>();
        QLoggingCategory::setFilterRules(QString());
        CHECK(startAlice(), alice_->errorText());

        STEP("1-sign-up: both wizards");
        const int aliceSignUp = alice_->post(op("sign_up_by_wizard",
                                                {{QStringLiteral("login"), QStringLiteral("alice")},
                                                 {QStringLiteral("password"), kFullPassword},
                                                 {QStringLiteral("name"), QStringLiteral("Alice")},
                                                 {QStringLiteral("timeout_ms"), kFullAnswerMs}}));
        CHECK(signUpByWizard(*program, QStringLiteral("bob"), kFullPassword, QStringLiteral("Bob")), program->failure);
        CHECK(!alice_->answerTo(aliceSignUp, kFullAnswerMs * 2).isEmpty(),
              QStringLiteral("alice: ") + alice_->errorText());

        STEP("1-sign-up: bob finds alice in Contacts");
        CHECK(openFoundUserCard(*program, QStringLiteral("alice"), kFullAnswerMs), program->failure);

        STEP("1-sign-up: bob adds her and opens the chat");
        CLICK("contactDetails.addContact");
        // Once she is a contact, the card offers no adding any more.
        CHECK(QTest::qWaitFor(
                  [&] {
                      QQuickItem *add = program->scene.item(QStringLiteral("contactDetails.addContact"));
                      return add && !add->isVisible();
                  },
                  kFullAnswerMs),
              QStringLiteral("alice was not added"));
        CLICK("contactDetails.sendMessage");
        QQuickItem *view = program->scene.item(road::mainWindowView);
        CHECK(
            view && QTest::qWaitFor([&] { return view->property("currentChatId").value<Int64>() != 0; }, kFullAnswerMs),
            QStringLiteral("no chat opened"));
        CHECK(QTest::qWaitFor([&] { return shownTimeline(*program) != nullptr; }, kFullAnswerMs),
              QStringLiteral("the workspace shows no chat"));
        bobChat_ = view->property("currentChatId").value<Int64>();
    }

    // 2: texts both ways, then one each way with the service dropping connections and posts (a
    // fixed seed): each arrives once.
    void textsBothWays()
    {
        QString &step = step_;
        std::unique_ptr<ProgramOverCore> &program = program_;

        STEP("2-texts: bob writes first");
        const QString first = QStringLiteral("hello alice, bob here");
        TYPE("messageEditor.textArea", first);
        program->scene.keyClick(Qt::Key_Return);
        sentTexts_ << first;
        CHECK(alice_->click(QString(),
                            {{QStringLiteral("name_prefix"), QStringLiteral("chatList.row.")},
                             {QStringLiteral("where"), QJsonObject {{QStringLiteral("unreadCount"), 1}}}},
                            kFullStallMs),
              QStringLiteral("alice: ") + alice_->errorText());
        CHECK(awaitAliceShows(first, 1), QStringLiteral("alice: ") + alice_->errorText());

        STEP("2-texts: alice answers");
        const QString answer = QStringLiteral("hi bob, alice answering");
        CHECK(alice_->type(road::messageEditorTextArea, answer), QStringLiteral("alice: ") + alice_->errorText());
        CHECK(alice_->key(QStringLiteral("Return")), QStringLiteral("alice: ") + alice_->errorText());
        sentTexts_ << answer;
        CHECK(QTest::qWaitFor([&] { return shownTimes(*program, answer) == 1; }, kFullStallMs),
              QStringLiteral("bob's timeline shows ") + shownTexts(*program).join(QLatin1Char('|')));

        STEP("2-texts: both through the service's faults");
        const auto faults = [this](bool on) {
            return service_.command(
                op("faults", {{QStringLiteral("on"), on}, {QStringLiteral("drop"), 0.5}, {QStringLiteral("seed"), 7}}));
        };
        CHECK(!faults(true).isEmpty(), service_.errorText());
        const QString bobsAgain = QStringLiteral("bob again, through the storm");
        const QString alicesAgain = QStringLiteral("alice again, through the storm");
        sentTexts_ << bobsAgain << alicesAgain;
        // One way, then the other: each once it reached the other side.
        TYPE("messageEditor.textArea", bobsAgain);
        program->scene.keyClick(Qt::Key_Return);
        const bool aliceGot = awaitAliceShows(bobsAgain, 1);
        bool bobGot = false;
        if (aliceGot && alice_->type(road::messageEditorTextArea, alicesAgain) && alice_->key(QStringLiteral("Return")))
            bobGot = QTest::qWaitFor([&] { return shownTimes(*program, alicesAgain) >= 1; }, kFullStallMs * 2);
        const QJsonObject faultState = faults(false);
        CHECK(!faultState.isEmpty(), service_.errorText());
        qInfo().noquote() << "the service's faults:" << QJsonDocument(faultState).toJson(QJsonDocument::Compact);
        const QJsonObject drops = faultState.value(QStringLiteral("drops")).toObject();
        CHECK(drops.value(QStringLiteral("frontend")).toInt() + drops.value(QStringLiteral("posts")).toInt() > 0,
              QStringLiteral("the faults dropped nothing"));
        CHECK(aliceGot, QStringLiteral("alice: ") + alice_->errorText());
        CHECK(bobGot,
              QStringLiteral("bob's timeline shows ") + shownTexts(*program).join(QLatin1Char('|'))
                  + QStringLiteral("; alice: ") + alice_->errorText());
        // Once each: give a repeated post the time to show.
        QTest::qWait(1000);
        CHECK(shownTimes(*program, alicesAgain) == 1 && shownTimes(*program, answer) == 1,
              QStringLiteral("bob's timeline shows ") + shownTexts(*program).join(QLatin1Char('|')));
        CHECK(aliceShows(bobsAgain) == 1 && aliceShows(first) == 1, QStringLiteral("alice shows a text twice"));
        CHECK(shownTimes(*program, bobsAgain) == 1, QStringLiteral("bob shows his own text twice"));
    }

    // 3: bob attaches a 3 MB file with the file chooser and drops a second one on the chat; alice
    // downloads both, her desktop killed in the middle of the big one and started again, and saves
    // both through "Files and Media": each saved file holds the bytes bob sent.
    void files()
    {
        QString &step = step_;
        std::unique_ptr<ProgramOverCore> &program = program_;
        const QList<QPair<QString, QByteArray>> sent {{QStringLiteral("road-report.bin"), noiseBytes(3 << 20, 31)},
                                                      {QStringLiteral("road-notes.txt"), noiseBytes(96 << 10, 37)}};
        for (const auto &[name, bytes] : sent) {
            CHECK(writeFileBytes(path(name), bytes), QStringLiteral("not written: ") + name);
            sentBytes_ << bytes.mid(bytes.size() / 2, 48);
        }

        STEP("3-files: bob attaches the big one");
        // The file host stops the first download after its first half until alice has been seen
        // downloading, however fast the rest would come.
        const auto holdDownload = [this] {
            return service_.command(op("file_rule",
                                       {{QStringLiteral("method"), QStringLiteral("GET")},
                                        {QStringLiteral("times"), 1},
                                        {QStringLiteral("chunks"), 2},
                                        {QStringLiteral("hold"), true},
                                        {QStringLiteral("service"), QStringLiteral("messages")}}));
        };
        CHECK(!holdDownload().isEmpty(), service_.errorText());
        qputenv("ZORBEL_TEST_FILE_DIALOG_ANSWER", QFile::encodeName(path(sent[0].first)));
        CLICK("messageEditor.attach");
        QObject *dialog = awaitSendDialog(*program);
        qunsetenv("ZORBEL_TEST_FILE_DIALOG_ANSWER");
        CHECK(dialog, QStringLiteral("no send dialog"));
        CHECK(dialog->property("rowCount").toInt() == 1, QString::number(dialog->property("rowCount").toInt()));
        CLICK("dragAndDropDialog.send");
        CHECK(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }, kFullStallMs),
              QStringLiteral("the send dialog stays"));

        STEP("3-files: alice's download, killed midway");
        const auto fileName = [](const QString &name) {
            return QJsonObject {{QStringLiteral("where"), QJsonObject {{QStringLiteral("text"), name}}}};
        };
        // Her chat is open: the file downloads by itself once it is there. What her first process
        // logged is kept before it goes.
        CHECK(alice_->wait(QStringLiteral("fileInfo.name"), QStringLiteral("visible"), true, kFullStallMs * 2,
                           fileName(sent[0].first)),
              QStringLiteral("alice: ") + alice_->errorText());
        aliceLog_ += alice_->takeLog();
        const QJsonObject bigAction {{QStringLiteral("index"), 0}};
        const bool downloading = alice_->wait(QStringLiteral("fileInfo.action"), QStringLiteral("text"),
                                              QStringLiteral("Cancel"), kFullStallMs, bigAction);
        alice_->kill();
        CHECK(!service_.command(op("release", {{QStringLiteral("service"), QStringLiteral("messages")}})).isEmpty(),
              service_.errorText());
        CHECK(downloading, QStringLiteral("alice's download was never seen running: ") + alice_->errorText());

        STEP("3-files: alice again, the download finished");
        CHECK(startAlice(), QStringLiteral("alice did not come back: ") + alice_->errorText());
        CHECK(
            alice_->click(QString(), {{QStringLiteral("name_prefix"), QStringLiteral("chatList.row.")}}, kFullStallMs),
            QStringLiteral("alice: ") + alice_->errorText());
        CHECK(alice_->wait(QStringLiteral("fileInfo.name"), QStringLiteral("visible"), true, kFullStallMs,
                           fileName(sent[0].first)),
              QStringLiteral("alice: ") + alice_->errorText());
        const auto bigActionText = [&] {
            return alice_->properties(QStringLiteral("fileInfo.action"), {QStringLiteral("text")}, bigAction)
                .value(QStringLiteral("text"))
                .toString();
        };
        // A download cut short is offered again, and the row, shown again, takes it up by itself
        // a moment later (a file this small comes unasked). The row is read until it leaves
        // "Download": a click decided on an earlier read would land on the running download and
        // stop it. Only a row that stays offered, as a person sees it, is clicked.
        QString after;
        const bool takenUp = QTest::qWaitFor(
            [&] {
                after = bigActionText();
                return after != QLatin1String("Download");
            },
            kFullStallMs / 4);
        qInfo().noquote() << "after the restart alice's big file reads" << after;
        if (!takenUp || after == QLatin1String("Error"))
            CHECK(alice_->click(QStringLiteral("fileInfo.name"), fileName(sent[0].first)),
                  QStringLiteral("alice: ") + alice_->errorText());
        CHECK(alice_->wait(QStringLiteral("fileInfo.action"), QStringLiteral("text"), QStringLiteral("Open"),
                           kFullStallMs * 2, bigAction),
              QStringLiteral("alice: ") + alice_->errorText());

        STEP("3-files: bob drops the second");
        dropOnWindow(program->scene.window(), {QUrl::fromLocalFile(path(sent[1].first))});
        dialog = awaitSendDialog(*program);
        CHECK(dialog, QStringLiteral("no send dialog for the drop"));
        CHECK(dialog->property("rowCount").toInt() == 1, QString::number(dialog->property("rowCount").toInt()));
        CLICK("dragAndDropDialog.send");
        CHECK(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }, kFullStallMs),
              QStringLiteral("the send dialog stays"));
        CHECK(alice_->wait(QStringLiteral("fileInfo.name"), QStringLiteral("visible"), true, kFullStallMs * 2,
                           fileName(sent[1].first)),
              QStringLiteral("alice: ") + alice_->errorText());
        CHECK(alice_->wait(QStringLiteral("fileInfo.action"), QStringLiteral("text"), QStringLiteral("Open"),
                           kFullStallMs * 2, {{QStringLiteral("index"), 1}}),
              QStringLiteral("alice: ") + alice_->errorText());

        STEP("3-files: alice saves them through Files and Media");
        CHECK(alice_->click(QStringLiteral("chatWorkspaceHeader.title")),
              QStringLiteral("alice: ") + alice_->errorText());
        CHECK(alice_->wait(QStringLiteral("contactDetails.dialog"), QStringLiteral("opened"), true),
              QStringLiteral("alice: ") + alice_->errorText());
        CHECK(alice_->click(QStringLiteral("contactDetails.filesAndMedia")),
              QStringLiteral("alice: ") + alice_->errorText());
        CHECK(alice_->wait(road::filesAndMediaDialog, QStringLiteral("opened"), true),
              QStringLiteral("alice: ") + alice_->errorText());
        for (const auto &[name, bytes] : sent) {
            const QString saved = path(QStringLiteral("alice-saved-") + name);
            CHECK(alice_->setEnvironment(QStringLiteral("ZORBEL_TEST_FILE_DIALOG_ANSWER"), saved), alice_->errorText());
            // The row by the file's name without its extension: the download that the kill cut short
            // leaves the finished copy named "road-report(1).bin" in alice's container.
            const QString row = road::filesAndMediaRow(name.section(QLatin1Char('.'), 0, 0));
            qInfo().noquote() << "alice's files screen names"
                              << alice_
                                     ->properties(QString(), {QStringLiteral("objectName")},
                                                  {{QStringLiteral("name_prefix"), row}})
                                     .value(QStringLiteral("objectName"))
                                     .toString();
            CHECK(alice_->click(QString(),
                                {{QStringLiteral("name_prefix"), row},
                                 {QStringLiteral("button"), QStringLiteral("right")},
                                 {QStringLiteral("settled"), true}}),
                  QStringLiteral("alice: ") + alice_->errorText());
            CHECK(alice_->click(road::filesAndMediaContextSaveAs), QStringLiteral("alice: ") + alice_->errorText());
            CHECK(QTest::qWaitFor([&, &bytes = bytes] { return fileBytes(saved) == bytes; }, kFullStallMs),
                  QStringLiteral("%1 holds %2 bytes").arg(saved).arg(fileBytes(saved).size()));
            CHECK(alice_->wait(road::exportFileDialog, QStringLiteral("opened"), false, kFullAnswerMs,
                               {{QStringLiteral("or_absent"), true}}),
                  QStringLiteral("alice: ") + alice_->errorText());
        }
        CHECK(alice_->setEnvironment(QStringLiteral("ZORBEL_TEST_FILE_DIALOG_ANSWER"), QJsonValue()),
              alice_->errorText());
        CHECK(alice_->click(QStringLiteral("dialogHeader.close")), QStringLiteral("alice: ") + alice_->errorText());
        CHECK(alice_->wait(road::filesAndMediaDialog, QStringLiteral("opened"), false),
              QStringLiteral("alice: ") + alice_->errorText());
    }

    // 4: both windows at their smallest, alice sends a picture and a five-second video; bob sees
    // the picture in the timeline, opens it in the viewer and saves it (the picture alice sent),
    // then plays the video in the viewer to its end (its sound goes to the private sound server).
    void images()
    {
        QString &step = step_;
        std::unique_ptr<ProgramOverCore> &program = program_;

        STEP("4-images: both windows at their minimum size");
        QQuickWindow *window = program->scene.window();
        window->resize(window->minimumSize());
        CHECK(QTest::qWaitFor([&] { return window->size() == window->minimumSize(); }, kFullAnswerMs),
              QStringLiteral("bob's window did not shrink"));
        CHECK(!alice_->run(op("resize", {{QStringLiteral("minimum"), true}})).isEmpty(), alice_->errorText());

        STEP("4-images: alice sends a picture and a video");
        const QString picture = path(QStringLiteral("road-picture.png"));
        QImage image(480, 360, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                image.setPixelColor(x, y, QColor::fromHsv((x + y) % 360, 160, 200));
        }
        CHECK(image.save(picture, "PNG"), QStringLiteral("no picture"));
        const QByteArray pictureBytes = fileBytes(picture);
        sentBytes_ << pictureBytes.mid(pictureBytes.size() / 2, 48);
        const QString clip = path(QStringLiteral("road-clip.mkv"));
        const QString why
            = media_test::generate({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=5", "-f", "lavfi", "-i",
                                    "sine=frequency=660:sample_rate=48000:duration=5", "-ac", "2", "-c:v", "mpeg4",
                                    "-q:v", "3", "-g", "25", "-c:a", "flac", "-shortest"},
                                   clip);
        CHECK(why.isEmpty(), QStringLiteral("no video: ") + why);
        const QString answer = picture + QLatin1Char('\n') + clip;
        CHECK(alice_->setEnvironment(QStringLiteral("ZORBEL_TEST_FILE_DIALOG_ANSWER"), answer), alice_->errorText());
        CHECK(alice_->click(QStringLiteral("messageEditor.attach")), QStringLiteral("alice: ") + alice_->errorText());
        CHECK(alice_->wait(QStringLiteral("dragAndDropDialog"), QStringLiteral("opened"), true),
              QStringLiteral("alice: ") + alice_->errorText());
        CHECK(alice_->setEnvironment(QStringLiteral("ZORBEL_TEST_FILE_DIALOG_ANSWER"), QJsonValue()),
              alice_->errorText());
        CHECK(alice_->click(QStringLiteral("dragAndDropDialog.send")), QStringLiteral("alice: ") + alice_->errorText());
        CHECK(alice_->wait(QStringLiteral("dragAndDropDialog"), QStringLiteral("visible"), false, kFullStallMs,
                           {{QStringLiteral("or_absent"), true}}),
              QStringLiteral("alice: ") + alice_->errorText());

        STEP("4-images: bob sees the picture");
        QQuickItem *drawn = nullptr;
        CHECK(QTest::qWaitFor(
                  [&] {
                      drawn = nullptr;
                      for (QQuickItem *item :
                           itemsNamed(shownTimeline(*program), QStringLiteral("messageEntryImage.picture"))) {
                          if (item->property("status").toInt() == 1 /* Image.Ready */)
                              drawn = item;
                      }
                      return drawn != nullptr;
                  },
                  kFullStallMs * 2),
              QStringLiteral("the picture was never drawn"));
        // Saved from the viewer is the original, which comes after the preview.
        CHECK(QTest::qWaitFor([&] { return rowContentState(drawn) == kContentAvailable; }, kFullStallMs),
              QStringLiteral("the picture's content stays in state %1").arg(rowContentState(drawn)));
        CHECK(program->awaitFrame(), QStringLiteral("no frame"));
        program->scene.keepGrab(QStringLiteral("TstDesktopFull-4-images-timeline-bob"));

        STEP("4-images: bob saves it from the viewer");
        CHECK(program->scene.click(drawn), QStringLiteral("the picture is not clickable"));
        CHECK(QTest::qWaitFor([] { return shownViewerWindow() != nullptr; }, kFullStallMs),
              QStringLiteral("no viewer shown"));
        QQuickItem *shown = nullptr;
        CHECK(QTest::qWaitFor(
                  [&] {
                      shown = viewerItemNamed(road::multimediaViewerImage);
                      return shown && shown->property("status").toInt() == 1;
                  },
                  kFullStallMs),
              QStringLiteral("the viewer shows no picture"));
        keepViewerGrab(QStringLiteral("TstDesktopFull-4-images-viewer-bob"));
        const QString saved = path(QStringLiteral("bob-saved-picture.png"));
        qputenv("ZORBEL_TEST_FILE_DIALOG_ANSWER", QUrl::fromLocalFile(saved).toString().toUtf8());
        // The viewer's controls fade three seconds after the mouse last moved: a move brings them back.
        QQuickItem *menuButton = viewerItemNamed(QStringLiteral("multimediaViewer.menuButton"));
        CHECK(menuButton, QStringLiteral("no menu button"));
        QTest::mouseMove(menuButton->window(),
                         menuButton->mapToScene(QPointF(menuButton->width() / 2, menuButton->height() / 2)).toPoint());
        CHECK(QTest::qWaitFor([&] { return drawnOpacity(menuButton) > 0.99; }, kFullAnswerMs),
              QStringLiteral("the viewer's controls stay hidden"));
        CHECK(clickInViewerWindow(menuButton), QStringLiteral("no click on the menu button"));
        // The menu opens with a transition: Save as is clicked where it comes to rest.
        CHECK(QTest::qWaitFor(
                  [&] {
                      QObject *menu
                          = shownViewerWindow()->findChild<QObject *>(QStringLiteral("multimediaViewer.menu"));
                      QQuickItem *entry = viewerItemNamed(QStringLiteral("multimediaViewer.menu.saveAs"));
                      return menu && menu->property("opened").toBool() && entry && drawnOpacity(entry) > 0.99;
                  },
                  kFullAnswerMs),
              QStringLiteral("no Save as in the menu"));
        // Save as is triggered as the menu's own keys and clicks trigger it: a click the test makes
        // on the open menu's entry closes the whole viewer offscreen instead (reported to the viewer's
        // owners), so the entry's signal stands for the last hop.
        QQuickItem *saveAs = viewerItemNamed(QStringLiteral("multimediaViewer.menu.saveAs"));
        CHECK(QMetaObject::invokeMethod(saveAs, "triggered"), QStringLiteral("Save as did not trigger"));
        // The sending desktop sends pictures compressed ("Compress images" is on by default): what
        // bob saves is the copy alice's desktop made, a PNG of the very same pixels.
        const bool savedOne = QTest::qWaitFor([&] { return !QImage(saved).isNull(); }, kFullStallMs);

        CHECK(savedOne, QStringLiteral("no picture saved"));
        const QImage savedImage = QImage(saved).convertToFormat(QImage::Format_RGB32);
        qInfo().noquote() << "bob saved" << fileBytes(saved).size() << "bytes of a" << savedImage.width() << "x"
                          << savedImage.height() << "picture; alice chose" << pictureBytes.size() << "bytes";
        const double difference = meanDifference(savedImage, image);
        qInfo().noquote() << "the saved picture differs from alice's by" << difference << "a channel on average";
        CHECK(fileBytes(saved) == pictureBytes || difference < kSamePictureDifference,
              QStringLiteral("the saved picture is %1x%2, %3 bytes")
                  .arg(savedImage.width())
                  .arg(savedImage.height())
                  .arg(fileBytes(saved).size()));
        qunsetenv("ZORBEL_TEST_FILE_DIALOG_ANSWER");
        // Its close button, once a mouse move has brought the controls back.
        QQuickItem *close = viewerItemNamed(QStringLiteral("multimediaViewer.close"));
        CHECK(close, QStringLiteral("no close button"));
        QTest::mouseMove(close->window(),
                         close->mapToScene(QPointF(close->width() / 2, close->height() / 2)).toPoint());
        CHECK(QTest::qWaitFor([&] { return drawnOpacity(close) > 0.99; }, kFullAnswerMs),
              QStringLiteral("the viewer's controls stay hidden"));
        CHECK(clickInViewerWindow(close), QStringLiteral("no click on close"));
        (void)QTest::qWaitFor([] { return shownViewerWindow() == nullptr; }, kFullAnswerMs);
        CHECK(shownViewerWindow() == nullptr, QStringLiteral("the viewer stayed open"));

        STEP("4-images: the video reaches bob");
        QQuickItem *video = nullptr;
        CHECK(QTest::qWaitFor(
                  [&] {
                      video = nullptr;
                      for (QQuickItem *item : itemsNamed(shownTimeline(*program), QStringLiteral("fileInfo.name"))) {
                          if (item->property("text").toString() == QLatin1String("road-clip.mkv"))
                              video = item;
                      }
                      return video != nullptr;
                  },
                  kFullStallMs),
              QStringLiteral("no video in bob's timeline"));
        CHECK(QTest::qWaitFor([&] { return rowContentState(video) == kContentAvailable; }, kFullStallMs),
              QStringLiteral("the video's content stays in state %1").arg(rowContentState(video)));

        // A video plays in the viewer from the chat's "Files and Media", reached from her card.
        STEP("4-images: bob plays the video to its end");
        CLICK("chatWorkspaceHeader.title");
        CHECK(awaitOpenedPopup(*program, QStringLiteral("contactDetails.dialog"), kFullAnswerMs),
              QStringLiteral("alice's card did not open"));
        CLICK("contactDetails.filesAndMedia");
        QQuickItem *clipRow = nullptr;
        CHECK(QTest::qWaitFor(
                  [&] {
                      QObject *files = program->popup(road::filesAndMediaDialog);
                      clipRow = program->scene.item(road::filesAndMediaRow(QStringLiteral("road-clip.mkv")));
                      return files && files->property("opened").toBool() && clipRow && clipRow->isVisible()
                          && drawnOpacity(clipRow) > 0.99;
                  },
                  kFullAnswerMs),
              QStringLiteral("no row of the video in Files and Media"));
        CHECK(program->awaitFrame() && program->scene.click(clipRow), QStringLiteral("no click on the video's row"));
        CHECK(QTest::qWaitFor([] { return shownViewerWindow() != nullptr; }, kFullStallMs),
              QStringLiteral("no viewer for the video"));
        QObject *presenter = shownViewerWindow()->property("presenter").value<QObject *>();
        CHECK(presenter, QStringLiteral("the viewer has no presenter"));
        QSignalSpy finished(presenter, SIGNAL(videoPlaybackFinished()));
        if (!presenter->property("playingMultimedia").toBool()) {
            QQuickItem *play = viewerItemNamed(QStringLiteral("multimediaViewer.playPause"));
            CHECK(play, QStringLiteral("no play button"));
            QTest::mouseMove(play->window(),
                             play->mapToScene(QPointF(play->width() / 2, play->height() / 2)).toPoint());
            CHECK(QTest::qWaitFor([&] { return drawnOpacity(play) > 0.99; }, kFullAnswerMs),
                  QStringLiteral("the viewer's controls stay hidden"));
            CHECK(clickInViewerWindow(play), QStringLiteral("no click on play"));
        }
        CHECK(finished.size() > 0
                  || QTest::qWaitFor([&] { return presenter->property("playingMultimedia").toBool(); }, kFullStallMs),
              QStringLiteral("the video never played"));
        QElapsedTimer playing;
        playing.start();
        keepViewerGrab(QStringLiteral("TstDesktopFull-4-images-video-bob"));
        CHECK(finished.size() > 0 || finished.wait(kClipSeconds * 1000 + kFullStallMs),
              QStringLiteral("the video never ended"));
        qInfo().noquote() << "the video played for" << playing.elapsed() << "ms after it was seen playing";
        CHECK(QTest::qWaitFor([] { return shownViewerWindow() == nullptr; }, kFullAnswerMs),
              QStringLiteral("the viewer stayed after the video's end"));
        // Whatever dialogs stay over the chat (Files and Media, the card), closed by their own
        // buttons; the voice step starts from the chat.
        const QString closed = closeDialogs();
        CHECK(closed.isEmpty(), closed);
    }

    // 5: bob records two seconds of his tone and sends it; alice plays it, and what her speaker got
    // holds his tone.
    void voice()
    {
        QString &step = step_;
        std::unique_ptr<ProgramOverCore> &program = program_;

        STEP("5-voice: bob records");
        CLICK("messageEditor.microphone");
        QQuickItem *bar = nullptr;
        CHECK(QTest::qWaitFor(
                  [&] {
                      bar = program->scene.item(road::voiceRecorderBar);
                      return bar && bar->isVisible();
                  },
                  kFullAnswerMs),
              QStringLiteral("no recorder bar"));
        QQuickItem *time = program->scene.item(road::voiceRecorderBarTime);
        CHECK(time, QStringLiteral("no time"));
        CHECK(QTest::qWaitFor([&] { return time->property("text").toString() == QLatin1String("00:02"); },
                              kBobSpeaksMs + 2000),
              time->property("text").toString());
        CHECK(program->scene.click(program->scene.item(road::voiceRecorderBarAccept)), QStringLiteral("no accept"));
        CHECK(QTest::qWaitFor([&] { return !bar->isVisible(); }, kFullAnswerMs), QStringLiteral("the bar stays"));
        CHECK(QTest::qWaitFor([&] { return lastVoiceBubble(*program, 2) != nullptr; }, kFullStallMs),
              QStringLiteral("bob's own voice row is not shown"));

        STEP("5-voice: alice plays it");
        const QString played = path(QStringLiteral("alice-played.wav"));
        const qint64 framesBefore = wavFrames(played);
        CHECK(alice_->click(road::messageEntryVoiceButton, {{QStringLiteral("index"), -1}}, kFullStallMs),
              QStringLiteral("alice: ") + alice_->errorText());
        QElapsedTimer sinceClick;
        sinceClick.start();
        CHECK(QTest::qWaitFor([&] { return wavHoldsSound(played); }, kFullStallMs),
              QStringLiteral("nothing reached alice's speaker"));
        firstSampleMs_ = sinceClick.elapsed();
        qInfo().noquote() << "the voice message's click to first sample:" << firstSampleMs_ << "ms";
        // Played to its end: two seconds of frames at 48000 Hz reach the file.
        CHECK(QTest::qWaitFor([&] { return wavFrames(played) - framesBefore >= 48000 * kBobSpeaksMs / 1000 - 4800; },
                              kBobSpeaksMs + kFullStallMs),
              QStringLiteral("alice's speaker got %1 frames").arg(wavFrames(played) - framesBefore));
        const QJsonObject heard
            = audioCheck({QStringLiteral("check"), played, QStringLiteral("--freq"), QString::number(kBobTone),
                          QStringLiteral("--from-onset"), QStringLiteral("--other"), QString::number(kAliceTone)});
        qInfo().noquote() << "alice heard:" << QJsonDocument(heard).toJson(QJsonDocument::Compact);
        CHECK(heard.value(QStringLiteral("fraction")).toDouble() >= kHeardShare,
              QString::fromUtf8(QJsonDocument(heard).toJson(QJsonDocument::Compact)));
    }

    // 6: alice calls from her chat's header and bob accepts in his ringing call window; the relay
    // drops bob's connection once, his window shows Reconnecting and the call comes back; each
    // speaker got the other's tone, before the drop and after it; bob hangs up, and "Calls" lists
    // the call on both sides. The mouth-to-ear delays come from the tones' silence markers.
    void call()
    {
        QString &step = step_;
        std::unique_ptr<ProgramOverCore> &program = program_;
        const qint64 aliceChat = aliceOpenChat();
        CHECK(aliceChat != 0, QStringLiteral("alice: ") + alice_->errorText());
        const int bobStartsBefore = bobAudio_->starts().size();
        const int aliceStartsBefore = aliceDeviceStarts().size();

        STEP("6-call: alice calls");
        CHECK(alice_->click(road::chatWorkspaceHeaderCallButton), QStringLiteral("alice: ") + alice_->errorText());
        CHECK(QTest::qWaitFor([] { return callWindowLine(road::callWindowState) == QLatin1String("Incoming call"); },
                              kFullStallMs),
              QStringLiteral("bob's call window shows \"%1\"").arg(callWindowLine(road::callWindowState)));
        keepCallWindowGrab(QStringLiteral("TstDesktopFull-6-call-ringing-bob"));

        STEP("6-call: bob accepts");
        CHECK(clickInCallWindow(road::callWindowAccept), QStringLiteral("no accept button"));
        CHECK(awaitRunningTimer(kFullStallMs), callWindowLine(road::callWindowState));
        const qint64 establishedMs = steadyMs();
        CHECK(alice_->wait(road::callWindowProgressFooter, QStringLiteral("visible"), true, kFullStallMs,
                           {{QStringLiteral("window"), QStringLiteral("call")}}),
              QStringLiteral("alice: ") + alice_->errorText());
        QTest::qWait(kCallTalkMs);
        const qint64 droppedMs = steadyMs();

        STEP("6-call: the relay drops bob");
        const QJsonObject dropped = service_.command(op("relay",
                                                        {{QStringLiteral("op_relay"), QStringLiteral("drop_side")},
                                                         {QStringLiteral("login"), QStringLiteral("bob")}}));
        CHECK(!dropped.isEmpty(), service_.errorText());
        // The state line of a call that lost its relay and is on its way back.
        CHECK(
            QTest::qWaitFor([] { return callWindowLine(road::callWindowState) == QLatin1String("Restore connection"); },
                            kFullStallMs),
            QStringLiteral("bob's call window shows \"%1\"").arg(callWindowLine(road::callWindowState)));
        keepCallWindowGrab(QStringLiteral("TstDesktopFull-6-call-reconnecting-bob"));
        CHECK(awaitRunningTimer(kFullStallMs),
              QStringLiteral("the call is not back: ") + callWindowLine(road::callWindowState));
        const qint64 backMs = steadyMs();
        // Back through the relay: bob's side (alice called him) logged in to it again.
        const QJsonArray relayCalls
            = service_.command(op("relay", {{QStringLiteral("op_relay"), QStringLiteral("state")}}))
                  .value(QStringLiteral("calls"))
                  .toArray();
        const QJsonObject bobsSide = relayCalls.last()
                                         .toObject()
                                         .value(QStringLiteral("sides"))
                                         .toObject()
                                         .value(QStringLiteral("callee"))
                                         .toObject();
        CHECK(bobsSide.value(QStringLiteral("logins")).toInt() >= 2,
              QStringLiteral("bob's relay side: ")
                  + QString::fromUtf8(QJsonDocument(bobsSide).toJson(QJsonDocument::Compact)));
        // The same call, its time counted on from before the drop.
        const QTime shownTime = QTime::fromString(callWindowLine(road::callWindowState), QStringLiteral("mm:ss"));
        CHECK(shownTime.isValid() && QTime(0, 0).secsTo(shownTime) >= kCallTalkMs / 1000,
              QStringLiteral("the call's time after the drop reads ") + callWindowLine(road::callWindowState));
        qInfo().noquote() << "the call was back" << backMs - droppedMs << "ms after the relay dropped bob";
        QTest::qWait(kCallTalkMs);
        keepCallWindowGrab(QStringLiteral("TstDesktopFull-6-call-back-bob"));
        CHECK(!alice_
                   ->grab(QStringLiteral("TstDesktopFull-6-call-back-alice"),
                          {{QStringLiteral("window"), QStringLiteral("call")}})
                   .isEmpty(),
              QStringLiteral("alice: ") + alice_->errorText());

        STEP("6-call: bob hangs up");
        const qint64 endMs = steadyMs();
        CHECK(clickInCallWindow(road::callWindowHangup), QStringLiteral("no hang-up button"));
        CHECK(
            QTest::qWaitFor([] { return callWindowLine(road::callWindowState).endsWith(QLatin1String("Call ended")); },
                            kFullAnswerMs),
            callWindowLine(road::callWindowState));
        CHECK(QTest::qWaitFor([] { return shownCallWindow() == nullptr; }, kFullAnswerMs),
              QStringLiteral("bob's call window stays"));
        CHECK(alice_->wait(road::callWindowProgressFooter, QStringLiteral("visible"), false, kFullAnswerMs,
                           {{QStringLiteral("window"), QStringLiteral("call")}, {QStringLiteral("or_absent"), true}}),
              QStringLiteral("alice's call did not end: ") + alice_->errorText());

        STEP("6-call: each heard the other");
        const QList<DeviceStart> bobStarts = bobAudio_->starts().mid(bobStartsBefore);
        const QList<DeviceStart> aliceStarts = aliceDeviceStarts().mid(aliceStartsBefore);
        CHECK(!bobStarts.isEmpty() && !aliceStarts.isEmpty(),
              QStringLiteral("sound devices started: bob %1, alice %2").arg(bobStarts.size()).arg(aliceStarts.size()));
        qInfo().noquote() << "sound device starts in the call: bob" << bobStarts.size() << "alice"
                          << aliceStarts.size();
        QList<double> delays;
        for (const auto &[from, to] : {std::pair {establishedMs, droppedMs}, std::pair {backMs, endMs}}) {
            for (const auto &[listener, played, tone, own, speakerStarts, listenerStarts] :
                 {std::tuple {QStringLiteral("bob"), path(QStringLiteral("bob-played.wav")), kAliceTone, kBobTone,
                              aliceStarts, bobStarts},
                  std::tuple {QStringLiteral("alice"), path(QStringLiteral("alice-played.wav")), kBobTone, kAliceTone,
                              bobStarts, aliceStarts}}) {
                const DeviceStart start = lastStartBefore(listenerStarts, from);
                const QJsonObject heard = audioCheck(
                    {QStringLiteral("check"), played, QStringLiteral("--freq"), QString::number(tone),
                     QStringLiteral("--other"), QString::number(own), QStringLiteral("--start-frame"),
                     QString::number(start.playbackFramesBefore), QStringLiteral("--skip"),
                     QString::number(qMax<qint64>(0, from - start.monotonicMs) / 1000.0 + kCallSettleSeconds),
                     QStringLiteral("--seconds"), QString::number((to - from) / 1000.0 - 2 * kCallSettleSeconds)});
                const QString said = QString::fromUtf8(QJsonDocument(heard).toJson(QJsonDocument::Compact));
                qInfo().noquote() << listener << "played" << (from == backMs ? "after the drop:" : "before it:")
                                  << said;
                CHECK(heard.value(QStringLiteral("counted")).toInt() > 0
                          && heard.value(QStringLiteral("fraction")).toDouble() >= kCallHeardShare,
                      listener + QStringLiteral(" played ") + said);
                CHECK(heard.value(QStringLiteral("others")).toObject().value(QString::number(own)).toInt() == 0,
                      listener + QStringLiteral(" heard their own tone: ") + said);
                if (from == backMs)
                    delays += markerDelays(speakerStarts, start.monotonicMs,
                                           heard.value(QStringLiteral("markers")).toArray());
            }
        }
        qInfo().noquote() << QStringLiteral("the call's mouth-to-ear delay over %1 markers: p50 %2 ms, p95 %3 ms")
                                 .arg(delays.size())
                                 .arg(percentile(delays, 50))
                                 .arg(percentile(delays, 95));
        CHECK(!delays.isEmpty(), QStringLiteral("no marker came through"));

        STEP("6-call: Calls lists it on both sides");
        CHECK(clickSideMenuEntry(*program, QStringLiteral("calls")), program->failure);
        CallListModel *history = awaitNewestCallWith(*program, bobChat_, kFullAnswerMs);
        CHECK(history, QStringLiteral("bob's Calls lists no call with alice"));
        const QModelIndex bobsCall = history->index(0);
        CHECK(bobsCall.data(CallListModel::State).toInt() == CallListModel::IncomingSuccessful,
              QString::number(bobsCall.data(CallListModel::State).toInt()));
        const int duration = bobsCall.data(CallListModel::Duration).toInt();
        qInfo().noquote() << "bob's Calls shows a call of" << duration << "ms";
        CHECK(duration >= 2 * kCallTalkMs - 1000, QString::number(duration));
        QQuickItem *row = nullptr;
        CHECK(QTest::qWaitFor(
                  [&] {
                      row = program->scene.item(
                          road::callListRow(bobsCall.data(CallListModel::CoreId).value<Int64>().value()));
                      return row && row->isVisible();
                  },
                  kFullAnswerMs),
              QStringLiteral("the call's row is not drawn"));
        CHECK(!alice_->run(op("side_menu", {{QStringLiteral("entry"), QStringLiteral("calls")}})).isEmpty(),
              QStringLiteral("alice: ") + alice_->errorText());
        CHECK(alice_->wait(QString(), QStringLiteral("callState"), int(CallListModel::OutgoingSuccessful),
                           kFullAnswerMs,
                           {{QStringLiteral("name_prefix"), QStringLiteral("callList.row.")},
                            {QStringLiteral("where"), QJsonObject {{QStringLiteral("chatId"), double(aliceChat)}}}}),
              QStringLiteral("alice's Calls: ") + alice_->errorText());
        // Both lists in place for the step's frames.
        CHECK(alice_->wait(road::callListDialog, QStringLiteral("opened"), true),
              QStringLiteral("alice: ") + alice_->errorText());
        CHECK(program->awaitFrame(), QStringLiteral("no frame"));
    }

    // 7: bob creates "Team" with alice and carol through the new-group dialogs and greets it; carol
    // (headless) writes while alice turns to another program, and again once she has: a popup names
    // "Team" and carol, her name highlighted; its click opens the group in alice's window, and alice
    // forwards carol's text to bob, who finds it in his chat with her.
    void group()
    {
        QString &step = step_;
        std::unique_ptr<ProgramOverCore> &program = program_;
        const qint64 aliceChat = aliceOpenChat();
        CHECK(aliceChat != 0, QStringLiteral("alice: ") + alice_->errorText());

        STEP("7-group: the calls lists close");
        CLICK("dialogHeader.close");
        CHECK(QTest::qWaitFor([&] { return shownCallList(*program) == nullptr; }, kFullAnswerMs),
              QStringLiteral("bob's calls dialog stays"));
        CHECK(alice_->click(QStringLiteral("dialogHeader.close")), QStringLiteral("alice: ") + alice_->errorText());
        CHECK(alice_->wait(road::callListDialog, QStringLiteral("opened"), false, kFullAnswerMs,
                           {{QStringLiteral("or_absent"), true}}),
              QStringLiteral("alice: ") + alice_->errorText());

        STEP("7-group: bob creates Team");
        const qint64 alice = findContactByLogin(*program, QStringLiteral("alice"), kFullAnswerMs);
        const qint64 carol = addContactByLogin(*program, QStringLiteral("carol"));
        CHECK(alice != 0 && carol != 0, QStringLiteral("alice and carol are not in bob's contacts"));
        aliceContact_ = alice;
        carolContact_ = carol;
        CHECK(group_steps::createGroupByMenu(*program, kTeam, {alice, carol}), program->failure);
        CHECK(QTest::qWaitFor(
                  [&] {
                      QQuickItem *title = group_steps::shownItem(*program, QStringLiteral("chatWorkspaceHeader.title"));
                      return title && title->property("text").toString() == kTeam;
                  },
                  kFullStallMs),
              QStringLiteral("the group did not open"));
        // alice is at her window while bob greets the group: no popup for that. The members learn
        // of the group from its first text.
        CHECK(alice_->focus(), QStringLiteral("alice's window does not take the focus: ") + alice_->errorText());
        carol_->discardEvents();
        const QString welcome = QStringLiteral("welcome to the team");
        sentTexts_ << welcome;
        CHECK(program->click(road::messageEditorTextArea), program->failure);
        program->scene.typeText(welcome);
        program->scene.keyClick(Qt::Key_Return);
        const QJsonObject carolGot = carol_->takeMessage(true, kFullStallMs);
        CHECK(carolGot.value(QStringLiteral("text")).toString() == welcome,
              QStringLiteral("carol: ") + carol_->errorText());
        const qint64 carolTeam = qint64(carolGot.value(QStringLiteral("chat")).toDouble());
        carolTeam_ = carolTeam;
        const QJsonObject teamRow {{QStringLiteral("name_prefix"), QStringLiteral("chatList.row.")},
                                   {QStringLiteral("where"), QJsonObject {{QStringLiteral("title"), kTeam}}}};
        CHECK(alice_->wait(QString(), QStringLiteral("visible"), true, kFullStallMs, teamRow),
              QStringLiteral("alice lists no Team: ") + alice_->errorText());
        CHECK(popupShowing(alice_->popups(), welcome) < 0, QStringLiteral("a popup over alice's active window"));

        // Her window loses the focus while carol's first text is on its way: it may come before
        // or after; the second comes once the window is behind.
        STEP("7-group: alice turns away as carol writes");
        const QString first = QStringLiteral("carol here, while you were turning away");
        const QString second = QStringLiteral("carol again, are you there?");
        sentTexts_ << first << second;
        const int unfocusing = alice_->post(op("unfocus", {{QStringLiteral("timeout_ms"), kFullAnswerMs}}));
        CHECK(sendText(*carol_, carolTeam, first), QStringLiteral("carol: ") + carol_->errorText());
        const QJsonObject unfocused = alice_->answerTo(unfocusing, kFullAnswerMs + DesktopPeer::kAnswerSlackMs);
        CHECK(!unfocused.isEmpty() && !unfocused.value(QStringLiteral("active")).toBool(true),
              QStringLiteral("alice's window stays active: ") + alice_->errorText());
        CHECK(sendText(*carol_, carolTeam, second), QStringLiteral("carol: ") + carol_->errorText());

        STEP("7-group: a popup names Team and carol");
        QJsonArray popups;
        int shown = -1;
        CHECK(QTest::qWaitFor(
                  [&] {
                      popups = alice_->popups();
                      shown = popupShowing(popups, second);
                      return shown >= 0 && popups.at(shown).toObject().value(QStringLiteral("shown")).toBool();
                  },
                  kFullStallMs),
              QStringLiteral("alice's popups: ")
                  + QString::fromUtf8(QJsonDocument(popups).toJson(QJsonDocument::Compact)));
        const QJsonObject popup = popups.at(shown).toObject();
        const QString said = QString::fromUtf8(QJsonDocument(popup).toJson(QJsonDocument::Compact));
        CHECK(popup.value(QStringLiteral("title")).toString() == kTeam, said);
        const QString sender = QStringLiteral("carol: ");
        CHECK(popup.value(QStringLiteral("text")).toString() == sender + second, said);
        CHECK(highlights(popup, 0, sender.size()), QStringLiteral("carol's name is not highlighted: ") + said);
        // Each text popped up once at most; the first one may have come while the window was active.
        const int firstShown = popupShowing(popups, first);
        qInfo().noquote() << "the text carol sent while alice turned away"
                          << (firstShown < 0 ? "came before her window was behind" : "popped up");
        CHECK(firstShown < 0 || popupShowing(popups, first, firstShown) < 0, QStringLiteral("a text popped up twice"));
        CHECK(popupShowing(popups, second, shown) < 0, QStringLiteral("a text popped up twice"));
        CHECK(
            alice_->grab(QStringLiteral("TstDesktopFull-7-group-popup-alice"),
                         {{QStringLiteral("window"), QStringLiteral("popup")}, {QStringLiteral("window_index"), shown}})
                    .size()
                > 0,
            QStringLiteral("alice: ") + alice_->errorText());

        STEP("7-group: a click on it opens the group");
        CHECK(alice_->click(
                  QStringLiteral("notificationPopup.clickArea"),
                  {{QStringLiteral("window"), QStringLiteral("popup")}, {QStringLiteral("window_index"), shown}}),
              QStringLiteral("alice: ") + alice_->errorText());
        CHECK(alice_->wait(QStringLiteral("chatWorkspaceHeader.title"), QStringLiteral("text"), kTeam, kFullStallMs,
                           {{QStringLiteral("index"), -1}}),
              QStringLiteral("alice: ") + alice_->errorText());
        CHECK(QTest::qWaitFor([&] { return alice_->run(op("program")).value(QStringLiteral("active")).toBool(); },
                              kFullAnswerMs),
              QStringLiteral("alice's window did not come forward"));
        CHECK(alice_->wait(road::messageEntryText, QStringLiteral("visible"), true, kFullStallMs,
                           {{QStringLiteral("where"), QJsonObject {{QStringLiteral("messageText"), second}}}}),
              QStringLiteral("alice: ") + alice_->errorText());

        // The first of carol's texts: the group opens at its first unread row, which leaves the
        // last one under the editor at the window's smallest size.
        STEP("7-group: alice forwards carol's text to bob");
        CHECK(alice_->click(road::messageEntryText,
                            {{QStringLiteral("where"), QJsonObject {{QStringLiteral("messageText"), first}}},
                             {QStringLiteral("button"), QStringLiteral("right")}}),
              QStringLiteral("alice: ") + alice_->errorText());
        CHECK(alice_->click(QStringLiteral("messageContextMenu.forward"), {{QStringLiteral("settled"), true}}),
              QStringLiteral("alice: ") + alice_->errorText());
        CHECK(alice_->click(QStringLiteral("messageForwardDialog.row"),
                            {{QStringLiteral("where"),
                              QJsonObject {{QStringLiteral("recipientId"), double(aliceChat)},
                                           {QStringLiteral("recipientIsChat"), true}}},
                             {QStringLiteral("settled"), true}}),
              QStringLiteral("alice: ") + alice_->errorText());

        STEP("7-group: bob sees it");
        CHECK(openChatFromList(*program, bobChat_, kFullAnswerMs), program->failure);
        CHECK(QTest::qWaitFor([&] { return shownTimes(*program, first) == 1; }, kFullStallMs),
              QStringLiteral("bob's chat with alice shows ") + shownTexts(*program).join(QLatin1Char('|')));
        // Where he reads it, the timeline faded in and his list's rows moved into place, for the
        // step's frame.
        qreal rowWas = -1;
        CHECK(QTest::qWaitFor(
                  [&] {
                      QQuickItem *row = program->scene.item(road::chatListRow(bobChat_));
                      const qreal rowAt = row ? row->mapToScene(QPointF()).y() : -1;
                      const bool rowStill = row && drawnOpacity(row) > 0.99 && rowAt == rowWas;
                      rowWas = rowAt;
                      for (QQuickItem *item : itemsNamed(shownTimeline(*program), road::messageEntryText)) {
                          if (item->property("messageText").toString() == first && item->isVisible())
                              return program->awaitFrame() && rowStill && drawnOpacity(item) > 0.99
                                  && inViewport(shownTimeline(*program), item);
                      }
                      return false;
                  },
                  kFullAnswerMs),
              QStringLiteral("the forwarded text is not in bob's view"));
    }

    // The chat alice's window shows, 0 when none.
    qint64 aliceOpenChat()
    {
        return qint64(alice_->properties(road::mainWindowView, {QStringLiteral("currentChatId")})
                          .value(QStringLiteral("currentChatId"))
                          .toDouble());
    }

    QList<DeviceStart> aliceDeviceStarts()
    {
        QList<DeviceStart> starts;
        for (const QJsonValue &start : alice_->audioStarts())
            starts.append({qint64(start.toObject().value(QStringLiteral("monotonic_ms")).toDouble()),
                           qint64(start.toObject().value(QStringLiteral("playback_frames")).toDouble())});
        return starts;
    }

    // The device's last start before that moment, else its first.
    static DeviceStart lastStartBefore(const QList<DeviceStart> &starts, qint64 ms)
    {
        DeviceStart found = starts.value(0);
        for (const DeviceStart &start : starts) {
            if (start.monotonicMs <= ms)
                found = start;
        }
        return found;
    }

    // The index of the popup whose line ends with the text, other than the one skipped; -1 when none.
    static int popupShowing(const QJsonArray &popups, const QString &text, int skipped = -1)
    {
        for (int index = 0; index < popups.size(); ++index) {
            if (index != skipped && popups.at(index).toObject().value(QStringLiteral("text")).toString().endsWith(text))
                return index;
        }
        return -1;
    }

    // Whether the popup's line highlights exactly that stretch.
    static bool highlights(const QJsonObject &popup, int begin, int end)
    {
        for (const QJsonValue &entity : popup.value(QStringLiteral("entities")).toArray()) {
            const QJsonObject fields = entity.toObject();
            if (fields.value(QStringLiteral("type")).toString() == QLatin1String("Highlight")
                && fields.value(QStringLiteral("begin")).toInt() == begin
                && fields.value(QStringLiteral("end")).toInt() == end)
                return true;
        }
        return false;
    }

    // bob's call window's frame, beside the steps' frames.
    static void keepCallWindowGrab(const QString &name)
    {
        if (!awaitCallWindowDrawn())
            qWarning().noquote() << "the call window's frame is kept before it was drawn whole:" << name;
        contact_sheet::keepFrameOf(shownCallWindow(), name);
    }

    // Every step's two frames tiled on one sheet beside them, whichever steps ran.
    void keepContactSheet()
    {
        QList<contact_sheet::ContactSheetRow> rows;
        for (const StepTime &time : qAsConst(times_)) {
            contact_sheet::ContactSheetRow row {QStringLiteral("%1  (%2 ms)").arg(time.name).arg(time.ms), {}};
            for (const QString &who : {QStringLiteral("bob"), QStringLiteral("alice")})
                row.frames.append(
                    {who, contact_sheet::keptStepGrab(QStringLiteral("TstDesktopFull-") + time.name, who)});
            rows.append(row);
        }
        const QString sheet = contact_sheet::keepContactSheetOf(
            rows, QDir(contact_sheet::keptGrabFolder()).filePath(QStringLiteral("TstDesktopFull-contact-sheet.png")));
        qInfo().noquote() << "the contact sheet:" << (sheet.isEmpty() ? QStringLiteral("none") : sheet);
    }

    // Waits until alice's open chat shows the text that many times.
    bool awaitAliceShows(const QString &text, int times)
    {
        return alice_->wait(road::messageEntryText, QStringLiteral("visible"), true, kFullStallMs * 2,
                            {{QStringLiteral("where"), QJsonObject {{QStringLiteral("messageText"), text}}},
                             {QStringLiteral("index"), times - 1}});
    }
    int aliceShows(const QString &text)
    {
        return alice_->count(road::messageEntryText,
                             {{QStringLiteral("where"), QJsonObject {{QStringLiteral("messageText"), text}}}});
    }

    // 8: bob finds "hello" with his chat's message search, and a click on the found row centres
    // that text; his account signs in on a headless device, whose notice his timeline shows and
    // which "Devices" lists; he ends its session there and the device learns it at once.
    void searchAndDevices()
    {
        using namespace search_device_steps;
        QString &step = step_;
        std::unique_ptr<ProgramOverCore> &program = program_;
        const QStringList hellos = sentTexts_.filter(QStringLiteral("hello"));
        CHECK(!hellos.isEmpty(), QStringLiteral("no text of the road says hello"));
        const QString hello = hellos.first();

        STEP("8-search: bob searches alice's chat");
        CHECK(openChatFromList(*program, bobChat_, kFullAnswerMs), program->failure);
        CHECK(QTest::qWaitFor([&] { return shownTimeline(*program) != nullptr; }, kFullAnswerMs),
              QStringLiteral("the chat with alice is not shown"));
        CLICK("chatWorkspaceHeader.searchButton");
        CHECK(QTest::qWaitFor(
                  [&] {
                      QQuickItem *field = program->scene.item(road::searchPanelSearchField);
                      return field && field->isVisible() && field->hasActiveFocus();
                  },
                  kFullAnswerMs),
              QStringLiteral("the search panel did not take the keys"));
        program->scene.typeText(QStringLiteral("hello"));
        QQuickItem *found = nullptr;
        CHECK(QTest::qWaitFor([&] { return (found = foundRow(*program, hello)) != nullptr; }, kFullStallMs),
              QStringLiteral("the panel shows ") + foundTexts(*program).join(QLatin1Char('|')));
        QQuickItem *header = program->scene.item(road::searchPanelHeaderText);
        qInfo().noquote() << "the search panel reads" << (header ? header->property("text").toString() : QString());

        STEP("8-search: its click centres the text");
        QQuickItem *timeline = shownTimeline(*program);
        CHECK(program->awaitFrame() && program->scene.click(found), QStringLiteral("the found row took no click"));
        QQuickItem *shown = nullptr;
        CHECK(QTest::qWaitFor(
                  [&] {
                      shown = timelineText(*program, hello);
                      return shown && highlightOf(shown) > 0;
                  },
                  kFullAnswerMs),
              QStringLiteral("the timeline shows ") + shownTexts(*program).join(QLatin1Char('|')));
        // A list no longer than its viewport cannot bring its first row to the middle: it shows it
        // at its top instead.
        const bool atTheStart = timeline->property("atYBeginning").toBool() || timeline->property("atYEnd").toBool();
        qInfo().noquote() << "the found text is" << offCentre(timeline, shown) << "px off the timeline's middle"
                          << (atTheStart ? "(the list at its end)" : "");
        CHECK(qAbs(offCentre(timeline, shown)) < timeline->height() / 4 || atTheStart,
              QStringLiteral("the text is %1 px off the middle").arg(offCentre(timeline, shown)));
        CHECK(found->property("highlighted").toBool(), QStringLiteral("the clicked row is not the current one"));
        CHECK(program->awaitFrame(), QStringLiteral("no frame"));
        program->scene.keepGrab(QStringLiteral("TstDesktopFull-8-search-bob"));
        CLICK("searchPanel.close");
        CHECK(QTest::qWaitFor(
                  [&] {
                      QQuickItem *row = program->scene.item(road::chatListRow(bobChat_));
                      return row && row->isVisible() && program->scene.item(road::searchPanelPage) == nullptr;
                  },
                  kFullAnswerMs),
              QStringLiteral("the chat list is not back"));

        STEP("8-devices: a headless device signs in to bob's account");
        E2eClient phone(QStringLiteral("bob-phone"), path(QStringLiteral("bob-phone")));
        const qint64 phoneId = signInAnotherDevice(phone, service_.port(), QStringLiteral("bob"), kFullPassword);
        CHECK(phoneId != 0, phone.errorText());

        STEP("8-devices: bob's timeline tells of the new device");
        const QString noticeStart = QStringLiteral("Detected a new login");
        qint64 noticeChat = 0;
        CHECK(QTest::qWaitFor([&] { return (noticeChat = chatWhoseLastLineStarts(*program, noticeStart)) != 0; },
                              kFullStallMs),
              QStringLiteral("no chat tells of the new device"));
        CHECK(openChatFromList(*program, noticeChat, kFullAnswerMs), program->failure);
        CHECK(QTest::qWaitFor(
                  [&] {
                      QQuickItem *notice = shownNotice(*program, {noticeStart, QStringLiteral("127.0.0.1")});
                      return notice && drawnOpacity(notice) > 0.99;
                  },
                  kFullAnswerMs),
              QStringLiteral("the timeline shows no notice of the new device"));
        CHECK(program->awaitFrame(), QStringLiteral("no frame"));
        program->scene.keepGrab(QStringLiteral("TstDesktopFull-8-notice-bob"));

        STEP("8-devices: Devices lists it");
        CHECK(openDevicesFromSideMenu(*program), program->failure);
        QQuickItem *phoneRow = awaitDeviceRow(*program, phoneId);
        CHECK(phoneRow, QStringLiteral("no row of the headless device"));
        // The dialog fades in: its frame is kept once it is there whole.
        CHECK(QTest::qWaitFor([&] { return drawnOpacity(phoneRow) > 0.99; }, kFullAnswerMs),
              QStringLiteral("the device's row stays faded"));
        CHECK(program->awaitFrame(), QStringLiteral("no frame"));
        program->scene.keepGrab(QStringLiteral("TstDesktopFull-8-devices-bob"));

        STEP("8-devices: bob ends its session");
        CHECK(terminateDevice(*program, phoneRow), program->failure);
        CHECK(!phone.takeEvent(QStringLiteral("device_deleted"), kFullAnswerMs).isEmpty(), phone.errorText());
        CHECK(QTest::qWaitFor(
                  [&] {
                      QQuickItem *list = program->scene.item(road::devicesDialogList);
                      return list && list->property("count").toInt() == 0
                          && !program->scene.item(road::devicesDialogDevice(phoneId));
                  },
                  kFullAnswerMs),
              QStringLiteral("the ended device's row stays"));
        phone.stop();
        CHECK(closeByHeader(*program, road::devicesDialog), program->failure);
    }

    // 9: bob protects his container with a password and his desktop starts again on its profile,
    // alice writing while it is down, while it waits for the password (which refuses his account's
    // password in words) and while it opens; once it is open, each of her texts is there once and
    // the tray's badge counts them.
    void containerPasswordAndRestart()
    {
        using namespace settings_steps;
        QString &step = step_;
        std::unique_ptr<ProgramOverCore> &program = program_;

        STEP("9-restart: bob sets a container password");
        CHECK(clickSideMenuEntry(*program, QStringLiteral("settings")), program->failure);
        CHECK(awaitDialog(*program, road::settingsDialog), program->failure);
        CHECK(program->click(road::settingsSecurityOptions), program->failure);
        CHECK(awaitDialog(*program, QStringLiteral("securityOptions.dialog")), program->failure);
        CHECK(program->click(road::securityOptionsProtectByPassword), program->failure);
        CHECK(program->type(road::containerPasswordNew, kFullContainerPassword), program->failure);
        CHECK(program->type(road::containerPasswordConfirmation, kFullContainerPassword), program->failure);
        CHECK(program->click(road::containerPasswordAccept), program->failure);
        CHECK(awaitToast(*program, QStringLiteral("Password updated")), program->failure);
        CHECK(awaitDialog(*program, QStringLiteral("securityOptions.dialog")), program->failure);
        CHECK(QTest::qWaitFor(
                  [&] {
                      QQuickItem *toggle = program->scene.item(road::securityOptionsProtectByPassword);
                      return toggle && drawnOpacity(toggle) > 0.99;
                  },
                  kFullAnswerMs),
              QStringLiteral("the security options stay faded"));

        // What bob's other chats count stays counted; alice's chat counts her new texts.
        const auto unreadElsewhere = [&] {
            int unread = 0;
            ChatListModel *model = shownChatList(*program);
            for (int row = 0; model && row < model->rowCount(); ++row) {
                const QModelIndex index = model->index(row, 0);
                if (index.data(ChatListModel::ChatIdRole).value<Int64>() != bobChat_)
                    unread += index.data(ChatListModel::ChatUnreadMessageCountRole).toInt();
            }
            return unread;
        };
        const int before = unreadElsewhere();
        CHECK(alice_->click(QString(),
                            {{QStringLiteral("name_prefix"), QStringLiteral("chatList.row.")},
                             {QStringLiteral("where"), QJsonObject {{QStringLiteral("title"), QStringLiteral("Bob")}}}},
                            kFullStallMs),
              QStringLiteral("alice: ") + alice_->errorText());
        QStringList meanwhile;
        const auto aliceWrites = [&](const QString &text) {
            meanwhile << text;
            sentTexts_ << text;
            return alice_->type(road::messageEditorTextArea, text) && alice_->key(QStringLiteral("Return"))
                && awaitAliceShows(text, 1);
        };

        STEP("9-restart: alice writes while bob is down");
        program->scene.keepGrab(QStringLiteral("TstDesktopFull-9-password-bob"));
        program.reset();
        CHECK(aliceWrites(QStringLiteral("while you were away, bob")), QStringLiteral("alice: ") + alice_->errorText());
        CHECK(aliceWrites(QStringLiteral("still away, bob?")), QStringLiteral("alice: ") + alice_->errorText());

        // No program to tag until it is made again.
        step = QStringLiteral("9-restart: bob's desktop asks for the password");
        program = std::make_unique<ProgramOverCore>(
            path(QStringLiteral("bob-desktop")), service_.port(),
            desktop::fileAudioPlug(path(QStringLiteral("bob-capture.wav")), path(QStringLiteral("bob-played.wav"))));
        program->grabTag = step;
        CHECK(QTest::qWaitFor([&] { return program->destination() == Navigation::OpenContainer; }, kFullAnswerMs),
              QStringLiteral("the destination is %1").arg(program->destination()));
        CHECK(aliceWrites(QStringLiteral("knock knock, locked bob")), QStringLiteral("alice: ") + alice_->errorText());

        STEP("9-restart: a wrong password is refused");
        CHECK(unlocks(*program, kFullPassword, false), program->failure);
        program->scene.keepGrab(QStringLiteral("TstDesktopFull-9-wrong-password-bob"));

        STEP("9-restart: bob unlocks while alice writes");
        emptyField(*program, road::openContainerPassword);
        CHECK(program->type(road::openContainerPassword, kFullContainerPassword), program->failure);
        CHECK(program->click(road::openContainerUnlock), program->failure);
        // Her text goes out as his desktop opens: this thread runs his events while it waits for hers.
        CHECK(aliceWrites(QStringLiteral("welcome back, bob")), QStringLiteral("alice: ") + alice_->errorText());
        CHECK(QTest::qWaitFor([&] { return program->destination() == Navigation::MainWindow; }, kFullAnswerMs),
              QStringLiteral("the destination is %1").arg(program->destination()));

        STEP("9-restart: the tray counts what alice sent");
        const int sent = meanwhile.size();
        const auto aliceCounts = [&] {
            QQuickItem *row = program->scene.item(road::chatListRow(bobChat_));
            return row && row->isVisible() ? row->property("unreadCount").toInt() : -1;
        };
        auto *ui = qobject_cast<UiService_QML *>(program->client.uiService());
        TrayPresenter *tray = ui ? ui->trayPresenter() : nullptr;
        CHECK(tray, QStringLiteral("no tray presenter"));
        const QImage plain = tray->themedIcon(tray->iconPath()).toImage();
        // A panel reads the item on the bus; a platform without a tray (offscreen) has no item, and
        // then the picture handed to the tray icon is what a panel would show.
        const bool withTray = QSystemTrayIcon::isSystemTrayAvailable();
        const auto trayShows = [&] {
            const QStringList items = watcher_.registeredItems();
            if (!withTray)
                return tray->iconPixmap().toImage();
            return items.isEmpty() ? QImage() : tray_steps::trayPicture(bus_.address(), items.last(), kFullAnswerMs);
        };
        // Each text is counted once, the other chats' counts stay, and the badge shows the whole.
        QImage shown;
        int total = -1;
        const bool badge = QTest::qWaitFor(
            [&] {
                // Reading the item over the bus runs the events: the counts are taken after it.
                shown = trayShows();
                const int alice = aliceCounts();
                total = alice + unreadElsewhere();
                return alice == sent && total - alice == before
                    && tray_steps::differingPixels(shown, tray_steps::badged(plain, total)) == 0;
            },
            kFullStallMs);
        qInfo().noquote() << "alice's chat counts" << aliceCounts() << "for the" << sent
                          << "texts she sent meanwhile; the other chats" << unreadElsewhere() << "," << before
                          << "before; the tray's picture" << (withTray ? "on the bus" : "handed to the icon") << "is"
                          << tray_steps::differingPixels(shown, tray_steps::badged(plain, total))
                          << "pixels off a badge of" << total;
        CHECK(badge,
              QStringLiteral("alice's chat counts %1 of %2, the others %3 of %4; the tray is %5 pixels off a badge of "
                             "%6")
                  .arg(aliceCounts())
                  .arg(sent)
                  .arg(unreadElsewhere())
                  .arg(before)
                  .arg(tray_steps::differingPixels(shown, tray_steps::badged(plain, total)))
                  .arg(total));
        if (const QString grabs = qEnvironmentVariable("ZORBEL_TEST_GRAB_DIR"); !grabs.isEmpty())
            shown.scaled(shown.size() * 4).save(QDir(grabs).filePath(QStringLiteral("TstDesktopFull-9-tray-bob.png")));

        // Opened, her chat shows each text once.
        CHECK(openChatFromList(*program, bobChat_, kFullAnswerMs), program->failure);
        // A chat whose message right after the last read one is bob's own opens at its oldest page,
        // not at its first unread (the page comes back without a place to start): bob goes down to
        // the newest with the timeline's button, as a person would.
        const bool newestShown
            = QTest::qWaitFor([&] { return shownTimes(*program, meanwhile.last()) == 1; }, kFullAnswerMs / 10);
        if (!newestShown) {
            qInfo().noquote() << "bob's chat opened away from its newest texts; the button takes him down";
            CHECK(program->click(road::chatWorkspaceToBottom), program->failure);
        }
        for (const QString &text : qAsConst(meanwhile))
            CHECK(QTest::qWaitFor([&] { return shownTimes(*program, text) == 1; }, kFullAnswerMs),
                  QStringLiteral("bob's timeline shows ") + shownTexts(*program).join(QLatin1Char('|')));
        // Rows fade in: the frame kept is one with texts drawn.
        CHECK(QTest::qWaitFor(
                  [&] {
                      QQuickItem *timeline = shownTimeline(*program);
                      for (QQuickItem *text : itemsNamed(timeline, road::messageEntryText)) {
                          if (inViewport(timeline, text) && drawnOpacity(text) > 0.99)
                              return true;
                      }
                      return false;
                  },
                  kFullAnswerMs),
              QStringLiteral("no text of alice's chat is drawn"));
        // Her texts came through the service's report and its held notifications: none counts twice.
        CHECK(aliceCounts() <= sent, QStringLiteral("alice's chat counts %1 of %2").arg(aliceCounts()).arg(sent));
        CHECK(program->awaitFrame(), QStringLiteral("no frame"));
    }

    // 10: the calls that are not answered, between the two windows: alice calls and gives up while
    // bob's window rings, which stops ringing and goes; alice calls and bob declines in his window,
    // and hers says so; bob calls on a ringing time made short and nobody answers: both windows end
    // at that time. "Calls" then says how each ended.
    void callsNotAnswered()
    {
        QString &step = step_;
        std::unique_ptr<ProgramOverCore> &program = program_;
        const QJsonObject aliceCallWindow {{QStringLiteral("window"), QStringLiteral("call")}};
        const QJsonObject aliceCallWindowGone {{QStringLiteral("window"), QStringLiteral("call")},
                                               {QStringLiteral("or_absent"), true}};
        const auto bobShows = [](const QString &line, int timeoutMs) {
            return QTest::qWaitFor([&] { return callWindowLine(road::callWindowState) == line; }, timeoutMs);
        };
        CHECK(aliceOpenChat() != 0, QStringLiteral("alice: ") + alice_->errorText());

        STEP("10-calls: alice calls and gives up");
        CHECK(alice_->click(road::chatWorkspaceHeaderCallButton), QStringLiteral("alice: ") + alice_->errorText());
        CHECK(bobShows(QStringLiteral("Incoming call"), kFullStallMs),
              QStringLiteral("bob's call window shows \"%1\"").arg(callWindowLine(road::callWindowState)));
        CHECK(alice_->click(road::callWindowHangup, aliceCallWindow, kFullAnswerMs),
              QStringLiteral("alice: ") + alice_->errorText());
        CHECK(bobShows(QStringLiteral("Call ended"), kFullAnswerMs), callWindowLine(road::callWindowState));
        CHECK(!callWindowItem(road::callWindowAccept)->isEnabled(), QStringLiteral("the ended call can be accepted"));
        keepCallWindowGrab(QStringLiteral("TstDesktopFull-10-calls-cancelled-bob"));
        CHECK(QTest::qWaitFor([] { return shownCallWindow() == nullptr; }, kFullAnswerMs),
              QStringLiteral("the cancelled call's window stays"));
        CHECK(alice_->wait(road::callWindowProgressFooter, QStringLiteral("visible"), false, kFullAnswerMs,
                           aliceCallWindowGone),
              QStringLiteral("alice's call window stays: ") + alice_->errorText());

        STEP("10-calls: alice calls, bob declines");
        CHECK(alice_->click(road::chatWorkspaceHeaderCallButton), QStringLiteral("alice: ") + alice_->errorText());
        CHECK(bobShows(QStringLiteral("Incoming call"), kFullStallMs),
              QStringLiteral("bob's call window shows \"%1\"").arg(callWindowLine(road::callWindowState)));
        CHECK(clickInCallWindow(road::callWindowReject), QStringLiteral("no reject button"));
        CHECK(alice_->wait(road::callWindowState, QStringLiteral("text"), QStringLiteral("Rejected"), kFullAnswerMs,
                           aliceCallWindow),
              QStringLiteral("alice's window does not say Rejected: ") + alice_->errorText());
        CHECK(!alice_->grab(QStringLiteral("TstDesktopFull-10-calls-declined-alice"), aliceCallWindow).isEmpty(),
              QStringLiteral("alice: ") + alice_->errorText());
        CHECK(QTest::qWaitFor([] { return shownCallWindow() == nullptr; }, kFullAnswerMs),
              QStringLiteral("the window bob declined in stays"));
        CHECK(alice_->wait(road::callWindowProgressFooter, QStringLiteral("visible"), false, kFullAnswerMs,
                           aliceCallWindowGone),
              QStringLiteral("alice's declined call window stays: ") + alice_->errorText());

        STEP("10-calls: nobody answers bob");
        CHECK(setRingingTime(kShortRingingMs), QStringLiteral("the ringing time was not stored"));
        CHECK(program->click(road::chatWorkspaceHeaderCallButton), program->failure);
        CHECK(bobShows(QStringLiteral("Outgoing call"), kFullAnswerMs), callWindowLine(road::callWindowState));
        QElapsedTimer ringing;
        ringing.start();
        CHECK(alice_->wait(road::callWindowState, QStringLiteral("text"), QStringLiteral("Incoming call"), kFullStallMs,
                           aliceCallWindow),
              QStringLiteral("alice's window does not ring: ") + alice_->errorText());
        CHECK(bobShows(QStringLiteral("No answer"), kShortRingingMs + kFullAnswerMs),
              QStringLiteral("bob's call window shows \"%1\"").arg(callWindowLine(road::callWindowState)));
        const qint64 rang = ringing.elapsed();
        keepCallWindowGrab(QStringLiteral("TstDesktopFull-10-calls-no-answer-bob"));
        qInfo().noquote() << "bob's unanswered call ended" << rang << "ms after it was seen ringing out";
        CHECK(rang >= kShortRingingMs - 1000, QStringLiteral("it ended after %1 ms").arg(rang));
        CHECK(alice_->wait(road::callWindowProgressFooter, QStringLiteral("visible"), false, kFullAnswerMs,
                           aliceCallWindowGone)
                  && alice_->wait(road::callWindowIncomingFooter, QStringLiteral("visible"), false, kFullAnswerMs,
                                  aliceCallWindowGone),
              QStringLiteral("alice's window rings on: ") + alice_->errorText());
        CHECK(QTest::qWaitFor([] { return shownCallWindow() == nullptr; }, kFullAnswerMs),
              QStringLiteral("bob's unanswered call window stays"));
        CHECK(setRingingTime(CallModel::kRingingMs), QStringLiteral("the ringing time was not stored"));

        STEP("10-calls: Calls says how each ended");
        CHECK(clickSideMenuEntry(*program, QStringLiteral("calls")), program->failure);
        // Newest first: not answered, declined here, given up by alice.
        const QStringList expected {QStringLiteral("Canceled"), QStringLiteral("Missed"), QStringLiteral("Missed")};
        CallListModel *history = nullptr;
        CHECK(QTest::qWaitFor(
                  [&] {
                      history = awaitNewestCallWith(*program, bobChat_, 100);
                      return history && history->rowCount() >= 4
                          && history->index(0).data(CallListModel::State).toInt() != CallListModel::IncomingSuccessful;
                  },
                  kFullAnswerMs),
              QStringLiteral("the three calls are not listed"));
        for (int row = 0; row < expected.size(); ++row) {
            const qint64 recordId = history->index(row).data(CallListModel::CoreId).value<Int64>().value();
            QQuickItem *drawn = nullptr;
            CHECK(QTest::qWaitFor(
                      [&] {
                          drawn = program->scene.item(road::callListRow(recordId));
                          QQuickItem *said
                              = drawn ? QuickScene::findInVisualTree(drawn, road::callListRowDuration) : nullptr;
                          // The dialog fades in: its frame is kept once the rows are there whole.
                          return said && said->property("text").toString() == expected.at(row)
                              && drawnOpacity(said) > 0.99;
                      },
                      kFullAnswerMs),
                  QStringLiteral("row %1 says \"%2\"")
                      .arg(row)
                      .arg(history->index(row).data(CallListModel::ResultText).toString()));
        }
        CHECK(program->awaitFrame(), QStringLiteral("no frame"));
        program->scene.keepGrab(QStringLiteral("TstDesktopFull-10-calls-list-bob"));
        CLICK("dialogHeader.close");
        CHECK(QTest::qWaitFor([&] { return shownCallList(*program) == nullptr; }, kFullAnswerMs),
              QStringLiteral("bob's calls dialog stays"));
    }

    // 11: bob makes a channel of alice and carol from the side menu; his post reaches both, alice's
    // window lists the channel and shows it.
    void channelPost()
    {
        QString &step = step_;
        std::unique_ptr<ProgramOverCore> &program = program_;

        STEP("11-channel: bob makes News");
        CHECK(group_steps::createGroupByMenu(*program, kNews, {aliceContact_, carolContact_},
                                             QStringLiteral("createChannel")),
              program->failure);
        CHECK(QTest::qWaitFor(
                  [&] {
                      QQuickItem *title = group_steps::shownItem(*program, QStringLiteral("chatWorkspaceHeader.title"));
                      return title && title->property("text").toString() == kNews;
                  },
                  kFullStallMs),
              QStringLiteral("the channel did not open"));

        STEP("11-channel: the post reaches alice and carol");
        const QString post = QStringLiteral("the road is open on Monday");
        CHECK(bobWritesAndCarolGets(post), QStringLiteral("carol: ") + carol_->errorText());
        CHECK(alice_->click(QString(),
                            {{QStringLiteral("name_prefix"), QStringLiteral("chatList.row.")},
                             {QStringLiteral("where"), QJsonObject {{QStringLiteral("title"), kNews}}}},
                            kFullStallMs),
              QStringLiteral("alice lists no News: ") + alice_->errorText());
        CHECK(awaitAliceShows(post, 1), QStringLiteral("alice: ") + alice_->errorText());
        CHECK(program->awaitFrame(), QStringLiteral("no frame"));
    }

    // 12: in Team's members list bob makes alice an administrator; his row for her says so and
    // carol's client holds her as one.
    void memberMadeAdmin()
    {
        QString &step = step_;
        std::unique_ptr<ProgramOverCore> &program = program_;

        STEP("12-admin: Team's members from its header");
        const qint64 team = chatListRowNamed(*shownChatList(*program), kTeam);
        CHECK(team != 0, QStringLiteral("bob lists no Team"));
        CHECK(openChatFromList(*program, team, kFullAnswerMs), program->failure);
        CHECK(group_steps::clickShown(*program, QStringLiteral("chatWorkspaceHeader.title")), program->failure);
        CHECK(group_steps::clickShown(*program, QStringLiteral("groupDetails.members")), program->failure);

        STEP("12-admin: alice made an administrator");
        // Invited until her client accepted the group, which it did as it met it.
        CHECK(group_steps::awaitShownRole(*program, aliceContact_, Chat::User),
              QStringLiteral("alice's row is not a member's"));
        CHECK(group_steps::makeAdmin(*program, aliceContact_), program->failure);
        CHECK(QTest::qWaitFor(
                  [&] {
                      return group_steps::roleOn(*carol_, carolTeam_, QStringLiteral("alice"))
                          == int(CoreApi::ChatMemberRole::Admin);
                  },
                  kFullStallMs),
              QStringLiteral("carol's client does not hold alice as an administrator"));
        CHECK(program->awaitFrame(), QStringLiteral("no frame"));
        program->scene.keepGrab(QStringLiteral("TstDesktopFull-12-admin-members-bob"));
        const QString closed = closeDialogs();
        CHECK(closed.isEmpty(), closed);
    }

    // 13: bob renames himself in his profile's editor; alice's window lists his chat by the new name.
    void profileRename()
    {
        QString &step = step_;
        std::unique_ptr<ProgramOverCore> &program = program_;

        STEP("13-rename: bob's profile editor");
        CHECK(pushSettingsDialog(*program, QStringLiteral("ProfileDialog.qml")), program->failure);
        QObject *edit = program->popup(QStringLiteral("profile.edit"));
        CHECK(edit, QStringLiteral("no Edit in the profile"));
        CHECK(QMetaObject::invokeMethod(edit, "triggered"), QStringLiteral("Edit does not trigger"));
        CHECK(awaitOpenedPopup(*program, QStringLiteral("contactEditor.dialog"), kFullAnswerMs),
              QStringLiteral("no editor"));
        QQuickItem *name = program->scene.item(QStringLiteral("contactEditor.name.field"));
        CHECK(name, QStringLiteral("no name field"));
        CHECK(QTest::qWaitFor([&] { return name->property("text").toString() == QLatin1String("Bob"); }, kFullAnswerMs),
              QStringLiteral("the editor holds \"%1\"").arg(name->property("text").toString()));
        name->setProperty("text", kBobRenamed);
        CLICK("contactEditor.save");
        CHECK(awaitToast(*program, QStringLiteral("The changes are saved")), program->failure);

        STEP("13-rename: alice's window has the new name");
        CHECK(alice_->wait(QString(), QStringLiteral("visible"), true, kFullStallMs,
                           {{QStringLiteral("name_prefix"), QStringLiteral("chatList.row.")},
                            {QStringLiteral("where"), QJsonObject {{QStringLiteral("title"), kBobRenamed}}}}),
              QStringLiteral("alice lists no \"Bob Renamed\": ") + alice_->errorText());
        const QString closed = closeDialogs();
        CHECK(closed.isEmpty(), closed);
    }

    // 14: carol makes a group with bob and sends him its join link in their chat; bob's click on
    // it opens the group.
    void joinLinkOpensItsChat()
    {
        QString &step = step_;
        std::unique_ptr<ProgramOverCore> &program = program_;

        STEP("14-link: carol's group reaches bob");
        const QJsonObject made = carol_->command(
            op("create_group",
               {{QStringLiteral("name"), kTrips}, {QStringLiteral("members"), QJsonArray {QStringLiteral("bob")}}}),
            kFullStallMs);
        const qint64 carolTrips = qint64(made.value(QStringLiteral("chat")).toDouble());
        CHECK(carolTrips != 0, QStringLiteral("carol: ") + carol_->errorText());
        CHECK(sendText(*carol_, carolTrips, QStringLiteral("trips start here")),
              QStringLiteral("carol: ") + carol_->errorText());
        qint64 trips = 0;
        CHECK(QTest::qWaitFor([&] { return (trips = chatListRowNamed(*shownChatList(*program), kTrips)) != 0; },
                              kFullStallMs),
              QStringLiteral("the group never reached bob's list"));

        STEP("14-link: carol sends its link to bob");
        const link_steps::JoinLink link = link_steps::joinLinkOf(*carol_, carolTrips);
        CHECK(!link.chat.isEmpty() && !link.key.isEmpty(), QStringLiteral("join link: ") + link.page);
        const qint64 carolSingle = carol_->openChat(QStringLiteral("bob"));
        CHECK(carolSingle != 0, QStringLiteral("carol: ") + carol_->errorText());
        const QString lead = QStringLiteral("our trips: ");
        const QList<qint64> before = listedChats();
        CHECK(sendText(*carol_, carolSingle, lead + link.deepLink()), QStringLiteral("carol: ") + carol_->errorText());
        qint64 withCarol = 0;
        CHECK(QTest::qWaitFor(
                  [&] {
                      for (const qint64 chat : listedChats()) {
                          if (!before.contains(chat) && chat != trips)
                              withCarol = chat;
                      }
                      return withCarol != 0;
                  },
                  kFullStallMs),
              QStringLiteral("carol's chat never reached bob's list"));

        STEP("14-link: bob clicks it");
        CHECK(openChatFromList(*program, withCarol, kFullAnswerMs), program->failure);
        CHECK(QTest::qWaitFor([&] { return link_steps::linkText(*program) != nullptr; }, kFullStallMs),
              QStringLiteral("the link's message is not shown"));
        CHECK(program->awaitFrame(), QStringLiteral("no frame"));
        CHECK(link_steps::clickCharacter(*program, link_steps::linkText(*program), lead.size() + 4),
              QStringLiteral("no link position"));
        CHECK(QTest::qWaitFor([&] { return link_steps::shownChat(*program) == trips; }, kFullStallMs),
              QStringLiteral("the shown chat is %1, not the group %2").arg(link_steps::shownChat(*program)).arg(trips));
        CHECK(QTest::qWaitFor([&] { return shownTimes(*program, QStringLiteral("trips start here")) == 1; },
                              kFullStallMs),
              QStringLiteral("the group's timeline shows ") + shownTexts(*program).join(QLatin1Char('|')));
        CHECK(program->awaitFrame(), QStringLiteral("no frame"));
    }

    // 15: bob logs out in his profile and, in the same run of his desktop, signs in to his account
    // again on the emptied profile; then a text each way with alice in their chat and in Team, each
    // reaching the other side once and shown once.
    void signOutAndInAgain()
    {
        QString &step = step_;
        std::unique_ptr<ProgramOverCore> &program = program_;

        STEP("15-sign-in-again: bob logs out in his profile");
        CHECK(pushSettingsDialog(*program, QStringLiteral("ProfileDialog.qml")), program->failure);
        CLICK("selfContactActions.logout");
        CLICK("mainWindow.deletionAccept");
        CHECK(QTest::qWaitFor([&] { return program->destination() == Navigation::Onboarding; }, kFullAnswerMs),
              QStringLiteral("the destination is %1").arg(program->destination()));
        CHECK(program->awaitFrame(), QStringLiteral("no frame"));
        CHECK(itemsNamed(program->scene.window()->contentItem(), QStringLiteral("dialogHeader.close")).isEmpty(),
              QStringLiteral("a dialog of the account stays over the first page"));
        program->scene.keepGrab(QStringLiteral("TstDesktopFull-15-logged-out-bob"));

        STEP("15-sign-in-again: bob signs in again");
        // Nothing the account holds is sealed for the new device, and the sign-in's list of changed
        // chats says so: the import ends with it, at the product's own wait for messages, and not
        // with what bob's chats held before he logged out.
        QElapsedTimer signingIn;
        signingIn.start();
        CHECK(signInByLogin(*program, QStringLiteral("bob"), kFullPassword), program->failure);
        CHECK(signingIn.elapsed() < kSignInAgainMs,
              QStringLiteral("the sign-in took %1 ms to the main window").arg(signingIn.elapsed()));

        // Once it reached the other side, each text is shown there and on its sender's side once:
        // a repeated post is given the time to show.
        const auto onceOnBothSides = [&](const QString &text) {
            QTest::qWait(1000);
            return shownTimes(*program, text) == 1 && aliceShows(text) == 1;
        };
        const auto bothSides = [&] {
            return QStringLiteral("bob's timeline shows ") + shownTexts(*program).join(QLatin1Char('|'))
                + QStringLiteral("; alice: ") + alice_->errorText();
        };

        STEP("15-sign-in-again: bob writes to alice");
        qint64 withAlice = 0;
        CHECK(
            QTest::qWaitFor(
                [&] { return (withAlice = chatListRowNamed(*shownChatList(*program), QStringLiteral("Alice"))) != 0; },
                kFullStallMs),
            QStringLiteral("bob's list has no chat with Alice"));
        CHECK(openListedChat(withAlice), QStringLiteral("the chat with alice did not open"));
        const QString bobs = QStringLiteral("bob, signed in again");
        sentTexts_ << bobs;
        CHECK(program->click(road::messageEditorTextArea), program->failure);
        program->scene.typeText(bobs);
        program->scene.keyClick(Qt::Key_Return);
        CHECK(alice_->click(QString(),
                            {{QStringLiteral("name_prefix"), QStringLiteral("chatList.row.")},
                             {QStringLiteral("where"), QJsonObject {{QStringLiteral("title"), kBobRenamed}}}},
                            kFullStallMs),
              QStringLiteral("alice: ") + alice_->errorText());
        CHECK(awaitAliceShows(bobs, 1), QStringLiteral("alice: ") + alice_->errorText());

        STEP("15-sign-in-again: alice answers");
        const QString alices = QStringLiteral("alice, answering the new bob");
        sentTexts_ << alices;
        CHECK(alice_->type(road::messageEditorTextArea, alices) && alice_->key(QStringLiteral("Return")),
              QStringLiteral("alice: ") + alice_->errorText());
        CHECK(QTest::qWaitFor([&] { return shownTimes(*program, alices) >= 1; }, kFullStallMs), bothSides());
        CHECK(onceOnBothSides(bobs) && onceOnBothSides(alices), bothSides());

        STEP("15-sign-in-again: alice writes in Team");
        const QString alicesInTeam = QStringLiteral("alice in the team, for the new bob");
        sentTexts_ << alicesInTeam;
        CHECK(alice_->click(QString(),
                            {{QStringLiteral("name_prefix"), QStringLiteral("chatList.row.")},
                             {QStringLiteral("where"), QJsonObject {{QStringLiteral("title"), kTeam}}}},
                            kFullStallMs),
              QStringLiteral("alice: ") + alice_->errorText());
        carol_->discardEvents();
        CHECK(alice_->type(road::messageEditorTextArea, alicesInTeam) && alice_->key(QStringLiteral("Return")),
              QStringLiteral("alice: ") + alice_->errorText());
        const QJsonObject carolGot = carol_->takeMessage(true, kFullStallMs, carolTeam_);
        CHECK(carolGot.value(QStringLiteral("text")).toString() == alicesInTeam,
              QStringLiteral("carol: ") + carol_->errorText());
        qint64 team = 0;
        CHECK(QTest::qWaitFor([&] { return (team = chatListRowNamed(*shownChatList(*program), kTeam)) != 0; },
                              kFullStallMs),
              QStringLiteral("bob's list has no Team"));
        CHECK(openListedChat(team), QStringLiteral("Team did not open"));
        CHECK(QTest::qWaitFor([&] { return shownTimes(*program, alicesInTeam) >= 1; }, kFullStallMs), bothSides());

        STEP("15-sign-in-again: bob answers in Team");
        const QString bobsInTeam = QStringLiteral("bob in the team, signed in again");
        CHECK(bobWritesAndCarolGets(bobsInTeam, carolTeam_), QStringLiteral("carol: ") + carol_->errorText());
        CHECK(awaitAliceShows(bobsInTeam, 1), QStringLiteral("alice: ") + alice_->errorText());
        CHECK(onceOnBothSides(alicesInTeam) && onceOnBothSides(bobsInTeam), bothSides());
        for (const QString &text : {alicesInTeam, bobsInTeam})
            CHECK(heldTimes(*carol_, carolTeam_, text) == 1,
                  QStringLiteral("carol holds \"%1\" %2 times").arg(text).arg(heldTimes(*carol_, carolTeam_, text)));
        CHECK(program->awaitFrame(), QStringLiteral("no frame"));
    }

    // bob types the text into the chat his window shows and sends it -> whether carol's client
    // received it (in that chat of hers, when one is given).
    bool bobWritesAndCarolGets(const QString &text, qint64 carolChat = 0)
    {
        sentTexts_ << text;
        carol_->discardEvents();
        if (!program_->click(road::messageEditorTextArea))
            return false;
        program_->scene.typeText(text);
        program_->scene.keyClick(Qt::Key_Return);
        return carol_->takeMessage(true, kFullStallMs, carolChat).value(QStringLiteral("text")).toString() == text;
    }

    // Opens the chat of bob's list, clicking its row again while the list still moves it into
    // place -> whether it opened.
    bool openListedChat(qint64 chat)
    {
        QQuickItem *view = program_->scene.item(road::mainWindowView);
        return view
            && QTest::qWaitFor(
                   [&] {
                       if (view->property("currentChatId").value<Int64>() != chat)
                           program_->click(road::chatListRow(chat));
                       return view->property("currentChatId").value<Int64>() == chat
                           && shownTimeline(*program_) != nullptr;
                   },
                   kFullAnswerMs);
    }

    // The ids of the chats bob's list shows.
    QList<qint64> listedChats() const
    {
        QList<qint64> ids;
        ChatListModel *model = shownChatList(*program_);
        for (int row = 1; model && row < model->rowCount(); ++row)
            ids << model->index(row, 0).data(ChatListModel::ChatIdRole).value<Int64>();
        return ids;
    }

    // Closes whatever dialogs stay over the chat with their own buttons, until the chat is back ->
    // empty, or what went wrong.
    QString closeDialogs()
    {
        std::unique_ptr<ProgramOverCore> &program = program_;
        for (int open = 0; open < 3; ++open) {
            QQuickItem *dialogClose = nullptr;
            const bool one = QTest::qWaitFor(
                [&] {
                    const QList<QQuickItem *> closes
                        = itemsNamed(program->scene.window()->contentItem(), QStringLiteral("dialogHeader.close"));
                    dialogClose = closes.isEmpty() ? nullptr : closes.last();
                    return dialogClose && drawnOpacity(dialogClose) > 0.99;
                },
                1000);
            if (!one)
                break;
            if (!program->awaitFrame() || !program->scene.click(dialogClose))
                return QStringLiteral("no click on close");
            (void)QTest::qWaitFor([&] { return !dialogClose->isVisible(); }, kFullAnswerMs);
        }
        const bool back = QTest::qWaitFor(
            [&] {
                QQuickItem *editor = program->scene.item(road::messageEditorTextArea);
                return editor && editor->isVisible()
                    && itemsNamed(program->scene.window()->contentItem(), QStringLiteral("dialogHeader.close"))
                           .isEmpty();
            },
            kFullAnswerMs);
        return back ? QString() : QStringLiteral("the chat is not back");
    }

    // bob's calls that nobody answers end after that many ms from the next ring on -> whether his
    // core stored it.
    bool setRingingTime(int ms)
    {
        const auto settings = program_->client.api()->createSettingsUnencryptedManager();
        if (!settings)
            return false;
        // Answered on this thread, possibly after the wait gave up.
        const auto stored = std::make_shared<int>(-1);
        const CoreApi::SettingsUnencryptedGeneratedInterface::SettingsUnencryptedSetValueDelegate done(
            this, [stored](bool ok) { *stored = ok ? 1 : 0; });
        postCall(settings.get(), [settings, ms, done] {
            settings->set(QLatin1String(CallModel::kRingingTimeSetting), QString::number(ms), done);
        });
        return QTest::qWaitFor([&] { return *stored >= 0; }, kFullAnswerMs) && *stored == 1;
    }

    QTemporaryDir root_;
    PreferencesStore store_ {QStringLiteral("desktop-full"), QStringLiteral("desktop-full")};
    zorbel::test::E2eService service_;
    std::unique_ptr<zorbel::test::PrivateSoundServer> sound_;
    std::shared_ptr<StartNotingAudioPlug> bobAudio_;
    std::unique_ptr<ProgramOverCore> program_;
    std::unique_ptr<CoreLogCapture> bobLog_;
    std::unique_ptr<DesktopPeer> alice_;
    std::unique_ptr<E2eClient> carol_;
    QString step_;
    qint64 bobChat_ = 0;
    // bob's contacts of alice and carol, and Team at carol's, from the group step on.
    qint64 aliceContact_ = 0;
    qint64 carolContact_ = 0;
    qint64 carolTeam_ = 0;
    qint64 firstSampleMs_ = -1;
    // What alice's desktops logged, the killed one's included.
    QStringList aliceLog_;
    QStringList sentTexts_;
    QList<QByteArray> sentBytes_;
    QList<StepTime> times_;
    zorbel::test::PrivateSessionBus bus_;
    StatusNotifierWatcher watcher_;
};

ZORBEL_TEST(TstDesktopFull)
#include "tst_desktop_full.moc"
