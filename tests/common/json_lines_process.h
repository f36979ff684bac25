#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

namespace zorbel::test {

// A Python test service run as a child process that speaks one JSON object a line each way: it
// reports events on stdout and answers each command that carries an "id" with a "done" or an
// "error" event of that id. The test peer and the test message service are both driven this way.
// Test thread only. Every wait runs a local event loop with a bound, so replies of the same thread
// keep arriving while a test waits for the service.
class JsonLinesProcess : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultTimeoutMs = 5000;

    using EventFilter = std::function<bool(const QJsonObject &)>;

    ~JsonLinesProcess() override;

    // Closes the service's input, which ends it; kills it only when it does not end.
    void stop();
    QString errorText() const { return error_; }

    // Sends one command and waits for its answer: the "done" event, or an empty object when the
    // service refused it or did not answer (errorText says which).
    QJsonObject command(QJsonObject command, int timeoutMs = kDefaultTimeoutMs);
    // command() in two halves, so that the test goes on while the service works: sends the command
    // -> its id; then waits for that id's answer, as command() does.
    int post(QJsonObject command);
    QJsonObject answerTo(int id, int timeoutMs = kDefaultTimeoutMs);
    // Takes the oldest event of this name (any name when empty) that no call took yet and that
    // matches; an empty object when none comes in time.
    QJsonObject takeEvent(const QString &name, int timeoutMs = kDefaultTimeoutMs, const EventFilter &matches = {});
    QList<QJsonObject> pendingEvents(const QString &name, const EventFilter &matches = {}) const;
    void discardEvents() { events_.clear(); }

    // Whether the process runs; ends it at once with SIGKILL, as a crash would; waits for it to
    // end by itself (true when it did within timeoutMs).
    bool isRunning() const { return process_.state() != QProcess::NotRunning; }
    void kill();
    bool waitForExit(int timeoutMs);
    // Writes a line as it stands, for a test of what the other side makes of a bad one.
    void writeRawLine(const QByteArray &line) { process_.write(line + '\n'); }
    // Closes the process's input, as a driver that is done does, without waiting.
    void closeInput() { process_.closeWriteChannel(); }
    // Whether the process ended by itself with exit code 0.
    bool exitedCleanly() const
    {
        return process_.state() == QProcess::NotRunning && process_.exitStatus() == QProcess::NormalExit
            && process_.exitCode() == 0;
    }

protected:
    // `name` introduces the service's warnings in the test log.
    JsonLinesProcess(const QString &name, QObject *parent);

    // Starts tests/peer/<script> with the build's test root CA and the arguments, and waits for its
    // "listening" event, which it returns (empty when it did not come).
    QJsonObject startScript(const QString &script, const QStringList &arguments, int timeoutMs);
    // Starts a program of ours that speaks the same protocol, with the environment's additions, and
    // waits for its first event of that name, which it returns (empty when it did not come).
    QJsonObject startProgram(const QString &program, const QStringList &arguments, const QProcessEnvironment &additions,
                             const QString &readyEvent, int timeoutMs);
    void setErrorText(const QString &text) { error_ = text; }
    QString processErrorText() const { return process_.errorString(); }

private:
    void readLines();
    void forwardErrors();
    bool waitUntil(const std::function<bool()> &done, int timeoutMs);
    int indexOf(const QString &name, const EventFilter &matches) const;

    QString name_;
    QProcess process_;
    QByteArray partialLine_;
    QList<QJsonObject> events_;
    int nextCommandId_ = 1;
    // The lines of the commands not answered yet, for the message of one that never is.
    QHash<int, QByteArray> sent_;
    QString error_;
};

} // namespace zorbel::test
