#pragma once

// The processes of a test that runs the whole test service (tests/peer/service.py) and headless
// clients (tests/e2e/client), each with its own profile, and the fixture of the tests that run two
// such clients. Test thread only.

#include "json_lines_process.h"
#include "sanitized_build.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace zorbel::test {

// Every wait of the end-to-end tests fails when nothing new comes for this long, however long the
// whole takes: a loaded or slow machine that keeps delivering passes, a stall fails. A sanitized
// build is several times slower throughout.
constexpr int kStallMs = kSanitizedBuild ? 60000 : 20000;

// The headless client's executable, as the build made it.
QString headlessClientProgram();

// A command line of the headless client: its op and its fields.
inline QJsonObject op(const char *name, QJsonObject fields = {})
{
    fields.insert(QStringLiteral("op"), QLatin1String(name));
    return fields;
}

class E2eService : public JsonLinesProcess
{
    Q_OBJECT

public:
    explicit E2eService(QObject *parent = nullptr) : JsonLinesProcess(QStringLiteral("service"), parent) { }

    // How a start picks its ports: any free ones, or those of the last run kept in the state
    // directory where they are free, as scripts/run starts it.
    enum class Ports { Fresh, Kept };

    // Starts the service keeping its state in stateDir; false when it does not come up.
    bool start(const QString &stateDir, int timeoutMs = 15000, Ports ports = Ports::Fresh)
    {
        QStringList arguments {QStringLiteral("--state-dir"), stateDir};
        if (ports == Ports::Kept)
            arguments << QStringLiteral("--keep-ports");
        listening_ = startScript(QStringLiteral("service.py"), arguments, timeoutMs);
        port_ = quint16(listening_.value(QStringLiteral("port")).toInt());
        return port_ != 0;
    }
    quint16 port() const { return port_; }
    // From now on each login hands over the test root that issues the service's certificates, by
    // which a call's key agreement checks the other party's certificate -> whether it was taken.
    bool handOverRootCertificate();
    // The ports of the last start, as its "listening" line gives them.
    QJsonObject listening() const { return listening_; }

private:
    quint16 port_ = 0;
    QJsonObject listening_;
};

class E2eClient : public JsonLinesProcess
{
    Q_OBJECT

public:
    E2eClient(const QString &name, const QString &profile, QObject *parent = nullptr)
        : JsonLinesProcess(name, parent), profile_(profile)
    { }

    // Starts the client against the service's frontend port and waits until its container is
    // open -> its "ready" line, empty when it did not come. retryMs: the pause of its message
    // service's retries (0: the service's own).
    QJsonObject start(quint16 port, int timeoutMs = 30000, int retryMs = 0)
    {
        QProcessEnvironment servers;
        servers.insert(QStringLiteral("ZORBEL_TEST_FORCE_TEST_SERVERS"), QStringLiteral("127.0.0.1"));
        servers.insert(QStringLiteral("ZORBEL_TEST_FORCE_TEST_PORT"), QString::number(port));
        // Debug mode: the log file is written and the console keeps only warnings and worse.
        QStringList arguments {QStringLiteral("--profile"), profile_, QStringLiteral("--debug")};
        if (retryMs > 0)
            arguments << QStringLiteral("--retry-ms") << QString::number(retryMs);
        if (!captureFile_.isEmpty())
            arguments << QStringLiteral("--capture") << captureFile_;
        if (!playbackFile_.isEmpty())
            arguments << QStringLiteral("--playback") << playbackFile_;
        return startProgram(headlessClientProgram(), arguments, servers, QStringLiteral("ready"), timeoutMs);
    }

    // start() against the service, its failure logged -> whether it came up.
    bool startAgainst(const E2eService &service, int retryMs)
    {
        if (!start(service.port(), 30000, retryMs).isEmpty())
            return true;
        qWarning().noquote() << errorText();
        return false;
    }

    // Quits through its command and waits for the process to end; false when it did not.
    bool quit(int timeoutMs = 30000)
    {
        command({{QStringLiteral("op"), QStringLiteral("quit")}}, timeoutMs);
        return waitForExit(timeoutMs);
    }

    QString profile() const { return profile_; }

    // The sound device of the next starts: the client captures the WAV file (from its start each
    // time the device is switched on) and appends what it plays to the other, at 48000 Hz in real
    // time, printing an "audio_start" line at each start. Empty for the core's default device.
    void setAudioFiles(const QString &captureFile, const QString &playbackFile)
    {
        captureFile_ = captureFile;
        playbackFile_ = playbackFile;
    }

    // Signs up from nothing -> the sign-in result, -1 when none came (errorText says why).
    int signUp(const QString &login, const QString &password, int timeoutMs)
    {
        const QJsonObject done = command(
            op("sign_up", {{QStringLiteral("login"), login}, {QStringLiteral("password"), password}}), timeoutMs);
        return done.isEmpty() ? -1 : done.value(QStringLiteral("result")).toInt();
    }

    // The single chat with that login, made by the service first -> its id, 0 when refused.
    qint64 openChat(const QString &login)
    {
        const QJsonObject opened = command(op("open_chat", {{QStringLiteral("login"), login}}));
        return qint64(opened.value(QStringLiteral("chat")).toDouble());
    }

    // The next "message" event of that chat (any when 0) and direction.
    QJsonObject takeMessage(bool incoming, int timeoutMs, qint64 chat = 0)
    {
        return takeEvent(QStringLiteral("message"), timeoutMs, [incoming, chat](const QJsonObject &event) {
            return event.value(QStringLiteral("incoming")).toBool() == incoming
                && (chat == 0 || qint64(event.value(QStringLiteral("chat")).toDouble()) == chat);
        });
    }

    // The chat's unread count; -1 when it was not answered.
    int unread(qint64 chat)
    {
        return command({{QStringLiteral("op"), QStringLiteral("unread")}, {QStringLiteral("chat"), double(chat)}})
            .value(QStringLiteral("unread"))
            .toInt(-1);
    }

    QJsonArray list(qint64 chat)
    {
        return command({{QStringLiteral("op"), QStringLiteral("list")}, {QStringLiteral("chat"), double(chat)}})
            .value(QStringLiteral("messages"))
            .toArray();
    }

private:
    QString profile_;
    QString captureFile_;
    QString playbackFile_;
};

// What the two-client tests share: one directory for everything, the service, and alice and bob,
// each in a profile of their own under it, with the chat alice opened with bob as each of them
// knows it. Each test class starts them as its steps need; the clients are stopped, then the
// service, when the test class ends.
class TwoClientsFixture : public QObject
{
protected:
    // The clients retry a failed post or upload after this, not the service's 2.5 to 5 s, to keep
    // the tests' time.
    static constexpr int kRetryMs = 200;

    ~TwoClientsFixture() override { stopAll(); }

    // Starts the service and makes both clients, not started -> whether the service came up.
    bool startService(E2eService::Ports ports = E2eService::Ports::Fresh)
    {
        if (!root_.isValid() || !service_.start(root_.filePath(QStringLiteral("service")), 15000, ports)) {
            qWarning().noquote() << service_.errorText();
            return false;
        }
        alice_ = std::make_unique<E2eClient>(QStringLiteral("alice"), root_.filePath(QStringLiteral("alice")));
        bob_ = std::make_unique<E2eClient>(QStringLiteral("bob"), root_.filePath(QStringLiteral("bob")));
        return true;
    }

    bool startClient(E2eClient &client) { return client.startAgainst(service_, kRetryMs); }

    // Each side's command, its failure shown.
    static QJsonObject run(E2eClient &client, const QJsonObject &command, int timeoutMs = kStallMs)
    {
        const QJsonObject done = client.command(command, timeoutMs);
        if (done.isEmpty())
            qWarning().noquote() << client.errorText();
        return done;
    }

    // A command to the service, its failure shown.
    QJsonObject service(const QJsonObject &command)
    {
        const QJsonObject done = service_.command(command, kStallMs);
        if (done.isEmpty())
            qWarning().noquote() << service_.errorText();
        return done;
    }

    // Starts both clients and signs alice and bob up -> whether both came in.
    bool signUpBoth()
    {
        for (const auto &[client, login] : {std::pair {alice_.get(), "alice"}, std::pair {bob_.get(), "bob"}}) {
            if (!startClient(*client))
                return false;
            const int result = client->signUp(QLatin1String(login),
                                              QStringLiteral("the long secret of ") + QLatin1String(login), kStallMs);
            if (result != 0) {
                qWarning().noquote() << login << result << client->errorText();
                return false;
            }
        }
        return true;
    }

    // signUpBoth, and alice opens her chat with bob by a first "hello" -> whether all of it came;
    // aliceChat_ and bobChat_ name the chat at each side.
    bool signUpBothAndMeet()
    {
        if (!signUpBoth())
            return false;
        aliceChat_ = alice_->openChat(QStringLiteral("bob"));
        if (aliceChat_ == 0
            || run(*alice_,
                   op("send",
                      {{QStringLiteral("chat"), double(aliceChat_)},
                       {QStringLiteral("text"), QStringLiteral("hello")}}))
                   .isEmpty())
            return false;
        bobChat_ = qint64(bob_->takeMessage(true, kStallMs).value(QStringLiteral("chat")).toDouble());
        return bobChat_ != 0;
    }

    void stopAll()
    {
        for (E2eClient *client : {alice_.get(), bob_.get()}) {
            if (client)
                client->stop();
        }
        service_.stop();
    }

    QTemporaryDir root_;
    E2eService service_;
    std::unique_ptr<E2eClient> alice_;
    std::unique_ptr<E2eClient> bob_;
    qint64 aliceChat_ = 0;
    qint64 bobChat_ = 0;
};

} // namespace zorbel::test
