#pragma once

// The test's side of desktop_peer (desktop_peer/peer_driver.h has its lines): another user's
// desktop, the application root and its QML window, in a process of its own on its own profile.
// Test thread; every wait runs the thread's events, so the test's own window keeps going.

#include "headless_processes.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace desktop_peer {

using zorbel::test::op;

class DesktopPeer : public zorbel::test::JsonLinesProcess
{
public:
    // The longest the peer waits inside one command, unless the command says otherwise; the test
    // waits a little longer for its answer.
    static constexpr int kWaitMs = 60000;
    static constexpr int kAnswerSlackMs = 10000;

    DesktopPeer(const QString &name, const QString &profile, QObject *parent = nullptr)
        : JsonLinesProcess(name, parent), profile_(profile)
    { }

    // The File sound device of the next starts; empty names leave the system's default.
    void setAudioFiles(const QString &captureFile, const QString &playbackFile)
    {
        captureFile_ = captureFile;
        playbackFile_ = playbackFile;
    }
    QString profile() const { return profile_; }

    // Starts the desktop against the service's frontend port -> its "ready" line (destination,
    // page), empty when it did not come up (errorText says why).
    QJsonObject start(quint16 port, int timeoutMs = kWaitMs)
    {
        QStringList arguments {QStringLiteral("--profile"), profile_, QStringLiteral("--port"), QString::number(port)};
        if (!captureFile_.isEmpty())
            arguments << QStringLiteral("--capture") << captureFile_;
        if (!playbackFile_.isEmpty())
            arguments << QStringLiteral("--playback") << playbackFile_;
        const QJsonObject ready
            = startProgram(QStringLiteral(ZORBEL_DESKTOP_PEER), arguments, {}, QStringLiteral("ready"), timeoutMs);
        if (ready.isEmpty() && errorText().isEmpty())
            setErrorText(QStringLiteral("desktop_peer did not come up: ") + processErrorText());
        return ready;
    }

    // One command, its own waits bounded by timeoutMs -> its answer, empty on an error (errorText).
    QJsonObject run(QJsonObject command, int timeoutMs = kWaitMs)
    {
        command.insert(QStringLiteral("timeout_ms"), timeoutMs);
        return this->command(command, timeoutMs + kAnswerSlackMs);
    }

    bool click(const QString &name, QJsonObject fields = {}, int timeoutMs = kWaitMs)
    {
        fields.insert(QStringLiteral("name"), name);
        return !run(op("click", fields), timeoutMs).isEmpty();
    }
    bool type(const QString &name, const QString &text)
    {
        return !run(op("type", {{QStringLiteral("name"), name}, {QStringLiteral("text"), text}})).isEmpty();
    }
    bool key(const QString &key) { return !run(op("key", {{QStringLiteral("key"), key}})).isEmpty(); }
    // Until the item's property has that value.
    bool wait(const QString &name, const QString &property, const QJsonValue &value, int timeoutMs = kWaitMs,
              QJsonObject fields = {})
    {
        fields.insert(QStringLiteral("name"), name);
        fields.insert(QStringLiteral("property"), property);
        fields.insert(QStringLiteral("value"), value);
        return !run(op("wait", fields), timeoutMs).isEmpty();
    }
    // The item's properties, empty when it names none.
    QJsonObject properties(const QString &name, const QStringList &names, QJsonObject fields = {})
    {
        fields.insert(QStringLiteral("name"), name);
        fields.insert(QStringLiteral("properties"), QJsonArray::fromStringList(names));
        return run(op("state", fields)).value(QStringLiteral("properties")).toObject();
    }
    int count(const QString &name, QJsonObject fields = {})
    {
        fields.insert(QStringLiteral("name"), name);
        return run(op("count", fields)).value(QStringLiteral("count")).toInt(-1);
    }
    // Sets (or, with a null value, unsets) a variable of the peer's environment.
    bool setEnvironment(const QString &name, const QJsonValue &value)
    {
        return !run(op("set_env", {{QStringLiteral("name"), name}, {QStringLiteral("value"), value}})).isEmpty();
    }
    // The window's frame (another window's with a "window" field), kept as <name>.png in
    // ZORBEL_TEST_GRAB_DIR -> its path, empty when none.
    QString grab(const QString &name, QJsonObject fields = {})
    {
        fields.insert(QStringLiteral("name"), name);
        return run(op("grab", fields)).value(QStringLiteral("path")).toString();
    }
    // The lines the desktop logged at its default level since the last take.
    QStringList takeLog()
    {
        QStringList lines;
        for (const QJsonValue &line : run(op("take_log")).value(QStringLiteral("lines")).toArray())
            lines << line.toString();
        return lines;
    }
    // The main window takes the focus -> whether it has it.
    bool focus() { return run(op("focus")).value(QStringLiteral("active")).toBool(); }
    // Another window of the peer's takes the focus from the main one -> whether it left it.
    bool unfocus()
    {
        const QJsonObject answer = run(op("unfocus"));
        return !answer.isEmpty() && !answer.value(QStringLiteral("active")).toBool(true);
    }
    // The message popups shown, oldest first: {"title", "text", "entities", "shown"} each.
    QJsonArray popups() { return run(op("popups")).value(QStringLiteral("popups")).toArray(); }
    // The File sound device's starts, oldest first: {"monotonic_ms", "playback_frames"} each.
    QJsonArray audioStarts() { return run(op("audio_starts")).value(QStringLiteral("starts")).toArray(); }
    // Asks the desktop to end and waits for it.
    bool quit(int timeoutMs = kWaitMs)
    {
        run(op("quit"));
        return waitForExit(timeoutMs);
    }

private:
    QString profile_;
    QString captureFile_;
    QString playbackFile_;
};

} // namespace desktop_peer
