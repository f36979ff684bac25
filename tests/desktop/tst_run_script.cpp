#include "../e2e/e2e_processes.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

namespace run_script_test {

// A child that leads a process group of its own, so that everything it starts can be ended with it.
class GroupLeaderProcess : public QProcess
{
protected:
    void setupChildProcess() override { ::setpgid(0, 0); }
};

// One scripts/run, its output merged, with the data folder of the test and the tests' build. Its
// process group (its Xvfb, the application, the service it started) ends with it, even when one of
// them hangs and ignores SIGTERM.
class Run
{
public:
    Run(const QString &dataHome, const QStringList &arguments, const QProcessEnvironment &additions = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        // The application's settings (its window's place among them) stay the test's, out of the
        // user's own and of the runs beside it.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dataHome + QStringLiteral("/config"));
        environment.insert(QStringLiteral("BUILD_DIR"), QStringLiteral(ZORBEL_BUILD_DIR));
        // Headless, as CI is: the run brings its own Xvfb.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(additions);
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral("bash"),
                       QStringList {QStringLiteral(ZORBEL_SOURCE_DIR "/scripts/run"), QStringLiteral("--no-build")}
                           + arguments);
        if (process_.waitForStarted())
            group_ = pid_t(process_.processId());
    }
    ~Run()
    {
        if (process_.state() != QProcess::NotRunning) {
            terminate();
            process_.waitForFinished(kEndMs);
        }
        // What is left of the group after a bounded wait is hung, or was left behind.
        QElapsedTimer waited;
        waited.start();
        while (groupAlive() && waited.elapsed() < kEndMs)
            QTest::qSleep(50);
        if (groupAlive())
            ::killpg(group_, SIGKILL);
        process_.waitForFinished(5000);
    }

    // Runs until a line matches; the match, or an empty one when the run ended or time was up.
    QRegularExpressionMatch waitForLine(const QString &pattern, int timeoutMs)
    {
        const QRegularExpression expression(pattern, QRegularExpression::MultilineOption);
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            output_ += QString::fromUtf8(process_.readAll());
            const QRegularExpressionMatch match = expression.match(output_);
            if (match.hasMatch() || process_.state() == QProcess::NotRunning || timer.elapsed() > timeoutMs)
                return match;
            process_.waitForReadyRead(200);
        }
    }
    // Waits for the end; its exit code, -1 when it did not end in time.
    int finish(int timeoutMs)
    {
        if (!process_.waitForFinished(timeoutMs) && process_.state() != QProcess::NotRunning)
            return -1;
        output_ += QString::fromUtf8(process_.readAll());
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    void terminate() { ::kill(pid_t(process_.processId()), SIGTERM); }
    QString output() const { return output_; }

private:
    // How long the run and what it started get to end by themselves.
    static constexpr int kEndMs = 30000;

    // Whether a member of the group still runs. Read from /proc rather than asked with a signal: an
    // orphan that has ended stays a zombie until its new parent reaps it, and a signal still finds it.
    bool groupAlive() const
    {
        if (group_ <= 0)
            return false;
        const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
        for (const QString &pid : pids) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // "pid (command) state ppid pgrp ...": the command may hold spaces, so read after its ')'.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 2 && fields.at(0) != "Z" && fields.at(2).toLongLong() == group_)
                return true;
        }
        return false;
    }

    GroupLeaderProcess process_;
    QString output_;
    pid_t group_ = 0;
};

bool processAlive(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

const QString kListening = QStringLiteral("^run: the test service \\(pid (\\d+)\\) listens on 127\\.0\\.0\\.1:(\\d+)$");

// The lines of the service's log that are JSON events of that name.
QList<QJsonObject> serviceEvents(const QString &dataHome, const QString &name)
{
    QList<QJsonObject> events;
    QFile log(dataHome + QStringLiteral("/zorbel-run/service.log"));
    if (!log.open(QIODevice::ReadOnly))
        return events;
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        if (event.value(QStringLiteral("event")).toString() == name)
            events.append(event);
    }
    return events;
}

QString loginHash(const QString &login)
{
    return QString::fromLatin1(QCryptographicHash::hash(login.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace run_script_test

using namespace run_script_test;

// scripts/run as a person uses it: it starts the test service and the application against it, a
// second profile shares the service, SIGTERM ends all of it; bad input ends it at once and leaves
// nothing running.
class TstRunScript : public QObject
{
    Q_OBJECT

private slots:
    void badInput_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("portFile");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");

        QTest::newRow("unknown option") << QStringList {QStringLiteral("--colour")} << QByteArray() << 2
                                        << "unknown option --colour";
        QTest::newRow("profile that leaves its folder")
            << QStringList {QStringLiteral("--profile"), QStringLiteral("../other")} << QByteArray() << 2
            << "a profile name is";
        QTest::newRow("server without a port") << QStringList {QStringLiteral("--server"), QStringLiteral("127.0.0.1")}
                                               << QByteArray() << 2 << "--server takes HOST:PORT";
        // This test's own process: alive, and not the service.
        QTest::newRow("port file naming another program")
            << QStringList() << QByteArray("4000 " + QByteArray::number(QCoreApplication::applicationPid())) << 1
            << "which is running but is not the test service";
        QTest::newRow("port file of another shape")
            << QStringList() << QByteArray("listening") << 1 << "does not hold '<port> <pid>'";
    }

    void badInput()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, portFile);
        QFETCH(int, exitCode);
        QFETCH(QString, message);

        QTemporaryDir data;
        if (!portFile.isEmpty()) {
            QVERIFY(QDir().mkpath(data.filePath(QStringLiteral("zorbel-run"))));
            QFile file(data.filePath(QStringLiteral("zorbel-run/service.port")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(portFile + '\n');
        }
        Run run(data.path(), arguments);
        QCOMPARE(run.finish(30000), exitCode);
        QVERIFY2(run.output().contains(message), qPrintable(run.output()));
    }

    // A service that listens on no port of the file's is another program's, even when it is ours.
    void portFileNamingAForeignPort()
    {
        QTemporaryDir data;
        QProcess service;
        // The script tells the service by its command line, which settles only once python runs:
        // python3 may be a launcher that execs its way there, and a command line read between two
        // of its execs is empty. The child says when python runs.
        service.start(QStringLiteral("python3"),
                      {QStringLiteral("-c"), QStringLiteral("import sys; print('up', flush=True); sys.stdin.read()"),
                       QStringLiteral("service.py")});
        QVERIFY(service.waitForStarted());
        QVERIFY2(service.waitForReadyRead(30000), qPrintable(service.errorString()));
        QVERIFY(QDir().mkpath(data.filePath(QStringLiteral("zorbel-run"))));
        QFile file(data.filePath(QStringLiteral("zorbel-run/service.port")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("4000 " + QByteArray::number(service.processId()) + '\n');
        file.close();
        Run run(data.path(), {});
        QCOMPARE(run.finish(30000), 1);
        QVERIFY2(run.output().contains(QStringLiteral("on which the test service")), qPrintable(run.output()));
        service.closeWriteChannel();
        QVERIFY(service.waitForFinished(10000));
    }

    // A file left by a run that died names a pid that is gone: it is replaced by a new service.
    // This one stays silent, so the run gives up on it, stops it and starts no application.
    void silentServiceAfterAStaleFile()
    {
        QTemporaryDir data;
        QVERIFY(QDir().mkpath(data.filePath(QStringLiteral("zorbel-run"))));
        QProcess gone;
        gone.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
        QVERIFY(gone.waitForFinished());
        const QByteArray gonePid = gone.readAllStandardOutput().trimmed();
        QVERIFY(!processAlive(gonePid.toLongLong()));
        QFile file(data.filePath(QStringLiteral("zorbel-run/service.port")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("4000 " + gonePid + '\n');
        file.close();

        const QString pidFile = data.filePath(QStringLiteral("silent.pid"));
        QProcessEnvironment silent;
        silent.insert(QStringLiteral("ZORBEL_RUN_SERVICE"),
                      QStringLiteral("python3 " ZORBEL_SOURCE_DIR "/tests/desktop/data/silent_service.py ") + pidFile);
        silent.insert(QStringLiteral("ZORBEL_RUN_SERVICE_WAIT_S"), QStringLiteral("1"));
        Run run(data.path(), {}, silent);
        QCOMPARE(run.finish(30000), 1);
        QVERIFY2(run.output().contains(QStringLiteral("which is gone: starting a new service")),
                 qPrintable(run.output()));
        QVERIFY2(run.output().contains(QStringLiteral("the test service said nothing for 1 s")),
                 qPrintable(run.output()));
        QVERIFY2(!run.output().contains(QStringLiteral("run: profile")), qPrintable(run.output()));
        QFile pid(pidFile);
        QVERIFY(pid.open(QIODevice::ReadOnly));
        QVERIFY(!processAlive(pid.readAll().toLongLong()));
        QVERIFY(!QFile::exists(data.filePath(QStringLiteral("zorbel-run/service.port"))));
    }

    // The first run starts the service; a profile signed up there goes online in a second run that
    // shares it; SIGTERM ends each run with its application, and the first run's the service too.
    void twoProfilesOnOneService()
    {
        using namespace zorbel::test;
        QTemporaryDir data;
        Run first(data.path(), {});
        const QRegularExpressionMatch listening = first.waitForLine(
            QStringLiteral("^run: the test service \\(pid (\\d+)\\) listens on 127\\.0\\.0\\.1:(\\d+)$"), kStallMs);
        QVERIFY2(listening.hasMatch(), qPrintable(first.output()));
        const qint64 servicePid = listening.captured(1).toLongLong();
        const quint16 port = quint16(listening.captured(2).toUInt());
        QFile portFile(data.filePath(QStringLiteral("zorbel-run/service.port")));
        QVERIFY(portFile.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(portFile.readAll()).trimmed(), QStringLiteral("%1 %2").arg(port).arg(servicePid));
        // A new profile waits for the onboarding screen to make its container: the core is up.
        QVERIFY2(first.waitForLine(QStringLiteral("^#CORE_STATE_CHANGED CoreStarted true$"), kStallMs).hasMatch(),
                 qPrintable(first.output()));

        // The headless client makes the account in profile b, as the registration screen will.
        {
            E2eClient maker(QStringLiteral("maker"), data.filePath(QStringLiteral("zorbel-run/profiles/b")));
            QVERIFY2(!maker.start(port, kStallMs).isEmpty(), qPrintable(maker.errorText()));
            QCOMPARE(maker.signUp(QStringLiteral("runner"), QStringLiteral("runner's long secret"), kStallMs), 0);
            QVERIFY(maker.quit());
        }

        Run second(data.path(), {QStringLiteral("--profile"), QStringLiteral("b")});
        QVERIFY2(
            second
                .waitForLine(QStringLiteral("^run: using the test service of another run \\(pid %1\\)").arg(servicePid),
                             kStallMs)
                .hasMatch(),
            qPrintable(second.output()));
        QVERIFY2(second.waitForLine(QStringLiteral("^#CORE_STATE_CHANGED Online true$"), kStallMs).hasMatch(),
                 qPrintable(second.output()));

        second.terminate();
        QCOMPARE(second.finish(kStallMs), 143);
        QVERIFY2(second.output().contains(QStringLiteral("core stopped")), qPrintable(second.output()));
        QVERIFY(processAlive(servicePid));

        first.terminate();
        QCOMPARE(first.finish(kStallMs), 143);
        QVERIFY2(first.output().contains(QStringLiteral("core stopped")), qPrintable(first.output()));
        QVERIFY(!processAlive(servicePid));
        QVERIFY(!QFile::exists(data.filePath(QStringLiteral("zorbel-run/service.port"))));
        // It ended through its input, its own way out, which writes its state for the next run.
        QVERIFY2(!first.output().contains(QStringLiteral("did not stop")), qPrintable(first.output()));
        QVERIFY(QFile::exists(data.filePath(QStringLiteral("zorbel-run/service/state.pickle"))));
    }

    // A service of its own run, stopped and started again: it comes back on its port, the window
    // left open reconnects by itself, and a text sent while the service was away reaches it.
    void aWindowLeftOpenReconnectsToTheServiceStartedAgain()
    {
        using namespace zorbel::test;
        QTemporaryDir data;
        auto service = std::make_unique<Run>(data.path(), QStringList {QStringLiteral("--service-only")});
        const QRegularExpressionMatch listening = service->waitForLine(kListening, kStallMs);
        QVERIFY2(listening.hasMatch(), qPrintable(service->output()));
        const quint16 port = quint16(listening.captured(2).toUInt());
        {
            E2eClient maker(QStringLiteral("maker"), data.filePath(QStringLiteral("zorbel-run/profiles/b")));
            QVERIFY2(!maker.start(port, kStallMs).isEmpty(), qPrintable(maker.errorText()));
            QCOMPARE(maker.signUp(QStringLiteral("runner"), QStringLiteral("runner's long secret"), kStallMs), 0);
            QVERIFY(maker.quit());
        }
        E2eClient alice(QStringLiteral("alice"), data.filePath(QStringLiteral("alice")));
        QVERIFY2(!alice.start(port, kStallMs).isEmpty(), qPrintable(alice.errorText()));
        QCOMPARE(alice.signUp(QStringLiteral("alice"), QStringLiteral("alice's long secret"), kStallMs), 0);
        QVERIFY(!alice.command(op("add_contact", {{QStringLiteral("login"), QStringLiteral("runner")}}), kStallMs)
                     .isEmpty());
        const qint64 chat = alice.openChat(QStringLiteral("runner"));
        QVERIFY2(chat != 0, qPrintable(alice.errorText()));

        Run window(data.path(), {QStringLiteral("--profile"), QStringLiteral("b")});
        QVERIFY2(window.waitForLine(QStringLiteral("^#CORE_STATE_CHANGED Online true$"), kStallMs).hasMatch(),
                 qPrintable(window.output()));

        service->terminate();
        QCOMPARE(service->finish(kStallMs), 143);
        QVERIFY2(window.waitForLine(QStringLiteral("^#CORE_STATE_CHANGED Online false$"), kStallMs).hasMatch(),
                 qPrintable(window.output()));
        // Sent while the service is away, it waits in alice's queue, which outlives her restart.
        const QJsonObject sent = alice.command(
            op("send",
               {{QStringLiteral("chat"), double(chat)}, {QStringLiteral("text"), QStringLiteral("Still there?")}}),
            kStallMs);
        QVERIFY2(!sent.isEmpty(), qPrintable(alice.errorText()));
        QVERIFY(alice.quit());

        service = std::make_unique<Run>(data.path(), QStringList {QStringLiteral("--service-only")});
        const QRegularExpressionMatch again = service->waitForLine(kListening, kStallMs);
        QVERIFY2(again.hasMatch(), qPrintable(service->output()));
        QCOMPARE(quint16(again.captured(2).toUInt()), port);
        QVERIFY2(window
                     .waitForLine(QStringLiteral("^#CORE_STATE_CHANGED Online false$[\\s\\S]*"
                                                 "^#CORE_STATE_CHANGED Online true$"),
                                  kStallMs)
                     .hasMatch(),
                 qPrintable(window.output()));

        // Back, alice's text goes out, straight to the window's connection.
        QVERIFY2(!alice.start(port, kStallMs).isEmpty(), qPrintable(alice.errorText()));
        const QJsonObject uploaded = alice.takeEvent(QStringLiteral("status"), kStallMs, [&](const QJsonObject &event) {
            return int64(event, "id") == int64(sent, "message") && event.value(QStringLiteral("status")).toInt() == 0;
        });
        QVERIFY2(!uploaded.isEmpty(), qPrintable(alice.errorText()));
        const auto toTheWindow = [&] {
            for (const QJsonObject &routed : serviceEvents(data.path(), QStringLiteral("routed"))) {
                if (routed.value(QStringLiteral("sender")).toString() == loginHash(QStringLiteral("alice"))
                    && routed.value(QStringLiteral("receivers")).toArray()
                        == QJsonArray {loginHash(QStringLiteral("runner"))})
                    return routed.value(QStringLiteral("held")).toArray().isEmpty();
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(toTheWindow(), kStallMs);
        QVERIFY(alice.quit());
        window.terminate();
        QCOMPARE(window.finish(kStallMs), 143);
    }

    // A port of the last run that another program holds: the run names it and the service takes
    // another.
    void aPortOfTheLastRunTakenMeanwhileIsNamed()
    {
        using namespace zorbel::test;
        QTemporaryDir data;
        quint16 port = 0;
        {
            Run first(data.path(), {QStringLiteral("--service-only")});
            const QRegularExpressionMatch listening = first.waitForLine(kListening, kStallMs);
            QVERIFY2(listening.hasMatch(), qPrintable(first.output()));
            port = quint16(listening.captured(2).toUInt());
            first.terminate();
            QCOMPARE(first.finish(kStallMs), 143);
        }
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost, port));
        Run second(data.path(), {QStringLiteral("--service-only")});
        const QRegularExpressionMatch listening = second.waitForLine(kListening, kStallMs);
        QVERIFY2(listening.hasMatch(), qPrintable(second.output()));
        QVERIFY(quint16(listening.captured(2).toUInt()) != port);
        QVERIFY2(second.output().contains(
                     QStringLiteral("run: port %1 of the last run (frontend) is taken by another program: the "
                                    "service listens on %2")
                         .arg(port)
                         .arg(listening.captured(2))),
                 qPrintable(second.output()));
        second.terminate();
        QCOMPARE(second.finish(kStallMs), 143);
    }

    // With private XDG folders: --register-scheme makes the run's copy the zorbel:// handler, and a
    // link xdg-open hands to it starts a second copy that passes it to the running one.
    void aRegisteredSchemeReachesTheRunningCopy()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty())
            QSKIP("xdg-utils and desktop-file-utils are not installed (scripts/install-deps)");
        QTemporaryDir home;
        QProcessEnvironment desktop;
        desktop.insert(QStringLiteral("HOME"), home.filePath(QStringLiteral("home")));
        desktop.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        const QString data = home.filePath(QStringLiteral("data"));
        QDir().mkpath(home.filePath(QStringLiteral("home")));
        QProcess validate;
        validate.start(QStringLiteral("desktop-file-validate"),
                       {QStringLiteral(ZORBEL_SOURCE_DIR "/client-desktop/packaging/zorbel-desktop.desktop")});
        QVERIFY(validate.waitForFinished(10000));
        QCOMPARE(validate.exitCode(), 0);

        Run run(data, {QStringLiteral("--register-scheme")}, desktop);
        const QRegularExpressionMatch display
            = run.waitForLine(QStringLiteral("^run: no display, so the window is on Xvfb (:\\d+)$"), 60000);
        QVERIFY2(display.hasMatch(), qPrintable(run.output()));
        QVERIFY2(run.waitForLine(QStringLiteral("CoreStarted true"), 60000).hasMatch(), qPrintable(run.output()));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(desktop);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
        environment.insert(QStringLiteral("DISPLAY"), display.captured(1));
        QProcess query;
        query.setProcessEnvironment(environment);
        query.start(QStringLiteral("xdg-mime"),
                    {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/zorbel")});
        QVERIFY(query.waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(query.readAllStandardOutput()).trimmed(), QStringLiteral("zorbel-desktop.desktop"));
        // The entry's icon, in the same data folder's theme.
        QVERIFY(QFileInfo::exists(data + QStringLiteral("/icons/hicolor/scalable/apps/zorbel-desktop.svg")));

        QProcess open;
        open.setProcessEnvironment(environment);
        open.start(QStringLiteral("xdg-open"), {QStringLiteral("zorbel://opench?chid=1&key=2")});
        QVERIFY(open.waitForFinished(30000));
        QVERIFY2(run.waitForLine(QStringLiteral("Client: a link arrived; 1 waiting"), 30000).hasMatch(),
                 qPrintable(run.output()));
        run.terminate();
        QCOMPARE(run.finish(30000), 143);
    }
};

ZORBEL_TEST(TstRunScript)
#include "tst_run_script.moc"
