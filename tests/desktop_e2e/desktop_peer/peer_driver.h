#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace call_steps {
class StartNotingAudioPlug;
}
class ProgramOverCore;
class QQuickItem;
class QQuickWindow;
class QSocketNotifier;
class QWindow;
class CoreLogCapture;

// The desktop as a test drives it from another process: one JSON object a line on standard input,
// each with an "op" and an "id", answered on standard output with {"event": "done", "id", ...} or
// {"event": "error", "id", "message"}, as the headless client answers. A line that is not a JSON
// object, an op it does not know and a name that finds no item are answered with an error line and
// the next line is read as usual. Closed input ends the program. Lines are run one after another
// from the application's own event loop, never from inside the program's work.
//
// The ops (every wait bounded by "timeout_ms", 60 s when left out):
//   click {name, button: "left"|"right", where: {property: value}, index, settled}
//   type {name, text, where, index}          clicks the field, types, checks what it holds
//   key {key: "Return"|"Ctrl+V"|...}          a key press on the window
//   wait {name, property, value, where, index, timeout_ms, or_absent}   until the property equals
//                                             the value (or, with or_absent, no such object is left)
//   state {name, properties: [...], where, index}   -> "visible", "enabled", "count", "properties"
//   count {name, where}                       -> "count" of the visible items of that name
//   program {}                                -> "destination", "view", "page", "container_opened"
//   sign_up_by_wizard {login, password, name}
//   side_menu {entry}                         the side menu's entry, as a person opens it
//   set_env {name, value}                     a null value unsets it (the file dialogs' answer)
//   grab {name}                               -> "path" of the window's frame in ZORBEL_TEST_GRAB_DIR
//   resize {width, height} | {minimum: true}  -> "width", "height"
//   take_log {}                               -> "lines" logged since the last take, default level
//   focus {}                                  the main window takes the focus -> "active" (true)
//   unfocus {}                                another window of the peer's takes the focus, as when
//                                             the user turns to another program -> "active" (false)
//   popups {}                                 -> "popups": [{"title", "text", "entities", "shown"}]
//                                             of the message popups shown, oldest first
//   audio_starts {}                           -> "starts": [{"monotonic_ms", "playback_frames"}] of
//                                             the File sound device, oldest first
//   quit {}
// Items are looked for by objectName ("name", or the beginning of it as "name_prefix") in the
// window's object and visual trees: the main window's, or with "window" another one: "call" (the
// call window) or "popup" (a message popup, "window_index" of them from the oldest, -1 the newest
// and the default); click, wait, state, count and grab take it. "where" keeps those
// whose properties have those values and "index" picks one of them top to bottom (-1 the last).
// A property's value is given as JSON: an object as its objectName, an id as a number, a URL as
// text. GUI thread.
class PeerDriver : public QObject
{
    Q_OBJECT

public:
    // The sound plug, when the program was made with one, answers audio_starts.
    explicit PeerDriver(ProgramOverCore &program, std::shared_ptr<call_steps::StartNotingAudioPlug> audio = {},
                        QObject *parent = nullptr);
    ~PeerDriver() override;

    // Prints the ready line and starts reading standard input.
    void start();
    static void print(const QJsonObject &line);

    // One command line's answer, without the "id": what run() prints for it.
    QJsonObject run(const QJsonObject &command);

signals:
    void finished();

private:
    void readInput();
    void runPending();
    void runLine(const QByteArray &line);

    QJsonObject click(const QJsonObject &command);
    QJsonObject type(const QJsonObject &command);
    QJsonObject key(const QJsonObject &command);
    QJsonObject wait(const QJsonObject &command);
    QJsonObject state(const QJsonObject &command);
    QJsonObject count(const QJsonObject &command);
    QJsonObject programState() const;
    QJsonObject signUpByWizard(const QJsonObject &command);
    QJsonObject sideMenu(const QJsonObject &command);
    QJsonObject setEnvironment(const QJsonObject &command);
    QJsonObject grab(const QJsonObject &command);
    QJsonObject resize(const QJsonObject &command);
    QJsonObject takeLog();
    QJsonObject focus(const QJsonObject &command);
    QJsonObject unfocus(const QJsonObject &command);
    QJsonObject popups() const;
    QJsonObject audioStarts() const;

    // The window the command looks in, null while it is not shown.
    QQuickWindow *windowOf(const QJsonObject &command) const;
    bool clickItem(QQuickItem *item, Qt::MouseButton button);

    // The items of that name the command's "where" keeps, top to bottom; only the visible ones
    // when asked.
    QList<QQuickItem *> matching(const QJsonObject &command, bool visibleOnly) const;
    QQuickItem *picked(const QJsonObject &command, bool visibleOnly) const;
    // The object of that name: an item, else a popup or another object of the window.
    QObject *named(const QJsonObject &command) const;
    static QJsonValue jsonOf(const QVariant &value);

    ProgramOverCore &program_;
    QSocketNotifier *input_ = nullptr;
    QByteArray partial_;
    QList<QByteArray> pending_;
    bool running_ = false;
    bool inputClosed_ = false;
    std::unique_ptr<CoreLogCapture> log_;
    std::shared_ptr<call_steps::StartNotingAudioPlug> audio_;
    // The window that takes the focus from the main one.
    std::unique_ptr<QWindow> cover_;
    // How many of the captured lines take_log handed out.
    int logTaken_ = 0;
};
