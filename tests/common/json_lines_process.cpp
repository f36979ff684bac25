/*
 * Runs a child process and turns its stdout into a queue of JSON events for the waiting calls. The
 * QProcess signals bring the output in, readLines() cuts it into lines and queues them in events_,
 * and takeEvent() waits until a queued event matches and removes it. A command goes to stdin under
 * a fresh id and its answer is picked out by that id, so other events stay queued in order of
 * arrival. A failed command returns an empty object and leaves its reason in error_.
 */
#include "json_lines_process.h"
#include "process_wait.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QtDebug>

namespace zorbel::test {

namespace {

const QString kEvent = QStringLiteral("event");

// The services need the distribution's cryptography module, which another python3 first on the
// PATH may lack.
QString pythonProgram()
{
    const QString system = QStringLiteral("/usr/bin/python3");
    return QFileInfo(system).isExecutable() ? system : QStringLiteral("python3");
}

} // namespace

JsonLinesProcess::JsonLinesProcess(const QString &name, QObject *parent) : QObject(parent), name_(name)
{
    connect(&process_, &QProcess::readyReadStandardOutput, this, &JsonLinesProcess::readLines);
    connect(&process_, &QProcess::readyReadStandardError, this, &JsonLinesProcess::forwardErrors);
}

JsonLinesProcess::~JsonLinesProcess()
{
    stop();
}

QJsonObject JsonLinesProcess::startScript(const QString &script, const QStringList &arguments, int timeoutMs)
{
    // No byte-code caches in the source tree.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    process_.setProcessEnvironment(environment);
    process_.start(pythonProgram(),
                   QStringList {QStringLiteral(ZORBEL_SOURCE_DIR "/tests/peer/") + script, QStringLiteral("--ca-cert"),
                                QStringLiteral(ZORBEL_TEST_ROOT_CA_FILE), QStringLiteral("--ca-key"),
                                QStringLiteral(ZORBEL_TEST_ROOT_CA_KEY_FILE)}
                       + arguments);
    return takeEvent(QStringLiteral("listening"), timeoutMs);
}

QJsonObject JsonLinesProcess::startProgram(const QString &program, const QStringList &arguments,
                                           const QProcessEnvironment &additions, const QString &readyEvent,
                                           int timeoutMs)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Additions override inherited variables of the same name.
    environment.insert(additions);
    process_.setProcessEnvironment(environment);
    // An earlier run killed in the middle of a line leaves its start here; joined to the new run's
    // first line, it would make that line unparsable.
    partialLine_.clear();
    process_.start(program, arguments);
    return takeEvent(readyEvent, timeoutMs);
}

void JsonLinesProcess::kill()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.kill();
    process_.waitForFinished(3000);
}

bool JsonLinesProcess::waitForExit(int timeoutMs)
{
    // waitForFinished() returns false for a process that has already ended, which would read as a
    // timeout here.
    if (process_.state() == QProcess::NotRunning)
        return true;
    return process_.waitForFinished(timeoutMs);
}

void JsonLinesProcess::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // A process that ignores the end of its input is killed after 3 s, so stopping can take up to
    // about 6 s.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

QJsonObject JsonLinesProcess::command(QJsonObject command, int timeoutMs)
{
    return answerTo(post(std::move(command)), timeoutMs);
}

int JsonLinesProcess::post(QJsonObject command)
{
    const int id = nextCommandId_++;
    // Replaces an "id" the caller may have set, since answerTo() matches on this one.
    command.insert(QStringLiteral("id"), id);
    // The compact form has no line breaks; the indented one would split a command over several
    // lines.
    const QByteArray line = QJsonDocument(command).toJson(QJsonDocument::Compact);
    sent_.insert(id, line);
    process_.write(line + '\n');
    return id;
}

QJsonObject JsonLinesProcess::answerTo(int id, int timeoutMs)
{
    const auto answers = [id](const QJsonObject &event) {
        const QString name = event.value(kEvent).toString();
        // An event without an id reads as 0, which never matches because ids start at 1.
        return event.value(QStringLiteral("id")).toInt() == id
            && (name == QLatin1String("done") || name == QLatin1String("error"));
    };
    const QJsonObject answer = takeEvent({}, timeoutMs, answers);
    // Taken out whether or not an answer came, so sent_ does not grow with commands that timed
    // out.
    const QByteArray command = sent_.take(id);
    if (answer.value(kEvent).toString() == QLatin1String("done"))
        return answer;
    error_ = answer.isEmpty() ? QStringLiteral("no answer to %1").arg(QString::fromUtf8(command))
                              : answer.value(QStringLiteral("message")).toString();
    return {};
}

QJsonObject JsonLinesProcess::takeEvent(const QString &name, int timeoutMs, const EventFilter &matches)
{
    QJsonObject event;
    waitUntil(
        [&] {
            const int index = indexOf(name, matches);
            if (index < 0)
                return false;
            // Removing the event keeps a later call from getting it again; those before it that
            // did not match stay queued.
            event = events_.takeAt(index);
            return true;
        },
        timeoutMs);
    return event;
}

QList<QJsonObject> JsonLinesProcess::pendingEvents(const QString &name, const EventFilter &matches) const
{
    QList<QJsonObject> found;
    for (const QJsonObject &event : events_) {
        // Unlike in indexOf(), an empty name is no wildcard here. The events are copied and remain
        // queued.
        if (event.value(kEvent).toString() == name && (!matches || matches(event)))
            found.append(event);
    }
    return found;
}

void JsonLinesProcess::readLines()
{
    // A read can end anywhere in a line. After {"a":1}, a line break and {"b" the first object is
    // queued, and {"b" waits here for the rest.
    partialLine_ += process_.readAllStandardOutput();
    int end;
    while ((end = partialLine_.indexOf('\n')) >= 0) {
        const QByteArray line = partialLine_.left(end);
        partialLine_.remove(0, end + 1);
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (!document.isObject()) {
            qWarning().noquote() << name_ << "wrote a line that is not a JSON object:" << line;
            continue;
        }
        events_.append(document.object());
    }
}

void JsonLinesProcess::forwardErrors()
{
    // Replaces the previous text, so errorText() gives the latest stderr output or command
    // failure, whichever came last.
    error_ = QString::fromUtf8(process_.readAllStandardError()).trimmed();
    qWarning().noquote() << name_ + QLatin1Char(':') << error_;
}

bool JsonLinesProcess::waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    return waitForProcessOutput(process_, done, timeoutMs);
}

int JsonLinesProcess::indexOf(const QString &name, const EventFilter &matches) const
{
    for (int index = 0; index < events_.size(); ++index) {
        const QJsonObject &event = events_.at(index);
        if ((name.isEmpty() || event.value(kEvent).toString() == name) && (!matches || matches(event)))
            return index;
    }
    return -1;
}

} // namespace zorbel::test

#include "moc_json_lines_process.cpp"
