/*
 * Takes commands as JSON lines on standard input, runs them against the program in this process
 * and answers each with one JSON line on standard output. Bytes gather in partial_, whole lines
 * queue in pending_, and the queue is worked off only when the event loop is about to wait;
 * runLine parses a line, run picks the handler, and the handler's object goes back with the
 * command's id. Handlers find their target through windowOf, matching, picked and named, and
 * mostly poll until a condition holds or the time runs out. A failure is an object that already
 * carries an "event"; whatever comes without one is sent as "done". Nothing is read before
 * start(), and commands need a running event loop.
 */
#include "peer_driver.h"

#include "base/int64.h"
#include "call_steps.h"
#include "core_log_capture.h"
#include "popup_steps.h"
#include "program_over_core.h"
#include "road_steps.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeySequence>
#include <QLoggingCategory>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kDefaultWaitMs = ProgramOverCore::kAnswerMs;

// The "event" key set here is what stops runLine from answering "done". Handlers with nothing to
// report return an empty object, so a caller such as type() can tell failure by the object not
// being empty.
QJsonObject failed(const QString &message)
{
    return {{QStringLiteral("event"), QStringLiteral("error")}, {QStringLiteral("message"), message}};
}

// A timeout that is missing, zero, negative or not a whole number falls back to the default, so a
// command cannot ask for a wait of no length.
int timeoutOf(const QJsonObject &command)
{
    const int timeout = command.value(QStringLiteral("timeout_ms")).toInt(kDefaultWaitMs);
    return timeout > 0 ? timeout : kDefaultWaitMs;
}

// The name the command looks for, or the prefix of the names.
QString nameOf(const QJsonObject &command)
{
    // With a prefix of "row." this gives "row.*". The star is for the messages: matching()
    // compares the bare prefix itself.
    return command.contains(QStringLiteral("name_prefix"))
        ? command.value(QStringLiteral("name_prefix")).toString() + QLatin1Char('*')
        : command.value(QStringLiteral("name")).toString();
}

// The windows a command may name besides the main one.
bool knownWindow(const QString &window)
{
    // An empty name, which is also what a command without "window" yields, stands for the main
    // window.
    return window.isEmpty() || window == QLatin1String("main") || window == QLatin1String("call")
        || window == QLatin1String("popup");
}

// Every item under the item in the visual tree, the item first.
void collect(QQuickItem *item, QList<QQuickItem *> &into)
{
    // Parents come before their children; matching() sorts stably, so this order decides between
    // items at the same height.
    into << item;
    for (QQuickItem *child : item->childItems())
        collect(child, into);
}

} // namespace

// The program is kept by reference and must outlive the driver, which is why main declares it
// first. The audio device may be null; then only audioStarts() answers differently, with an error.
PeerDriver::PeerDriver(ProgramOverCore &program, std::shared_ptr<call_steps::StartNotingAudioPlug> audio,
                       QObject *parent)
    : QObject(parent), program_(program), log_(std::make_unique<CoreLogCapture>()), audio_(std::move(audio))
{
    // What the program logs at its default level, as a user's copy writes it.
    QLoggingCategory::setFilterRules(QString());
}

// Defaulted here, where the types that log_ and cover_ own are complete, as their deletion
// requires.
PeerDriver::~PeerDriver() = default;

void PeerDriver::print(const QJsonObject &line)
{
    // Compact JSON escapes line breaks inside strings, so one object stays on one line and the
    // newline below can end it.
    const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact);
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fputc('\n', stdout);
    // Standard output into a pipe is buffered in blocks; without the flush the reader would wait
    // for an answer still held here.
    std::fflush(stdout);
}

void PeerDriver::start()
{
    // Printed before any input is watched, so "ready" comes ahead of every answer and tells the
    // other side where the program stands.
    QJsonObject ready = programState();
    ready.insert(QStringLiteral("event"), QStringLiteral("ready"));
    print(ready);
    input_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(input_, &QSocketNotifier::activated, this, &PeerDriver::readInput);
    // The program runs the events itself while it waits for the core (a synchronous call pumps
    // them), and the notifier fires in there too. A command's wait run from there would hold up
    // what the program was doing beneath it (its start-up, say) for as long as the wait lasts. The
    // commands run when the application's own loop is about to wait, with nothing of the program
    // on the stack (a command's own waits that block come here too, and find one running).
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &PeerDriver::runPending);
}

// Only collects lines and never runs them, since it can be called from deep inside the program's
// own waits.
void PeerDriver::readInput()
{
    char buffer[65536];
    // A single read per activation takes what is there without blocking for a full buffer; if more
    // is left, the notifier fires again.
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // Zero is the end of the input and a negative count an error; both close it. The notifier must
    // be switched off, because a closed pipe stays readable and would fire without end.
    if (count <= 0) {
        input_->setEnabled(false);
        inputClosed_ = true;
    } else {
        // A read may end in the middle of a line. After {"op":"cou and then nt"}\n{"op", one whole
        // line is queued and {"op" stays in partial_ until its newline comes.
        partial_.append(buffer, int(count));
        int end = 0;
        while ((end = partial_.indexOf('\n')) >= 0) {
            // Trimming drops a carriage return before the newline, and a line left blank by it is
            // skipped without an answer.
            const QByteArray line = partial_.left(end).trimmed();
            partial_.remove(0, end + 1);
            if (!line.isEmpty())
                pending_ << line;
        }
    }
}

void PeerDriver::runPending()
{
    // A command's waits run the events, this loop's own among them: lines that come meanwhile wait
    // for the one being run.
    if (running_ || (pending_.isEmpty() && !inputClosed_))
        return;
    // Set for the whole pass: a handler's wait brings the loop to aboutToBlock again, and without
    // the flag that nested call would start the next command inside the present one.
    running_ = true;
    // The queue is checked afresh after each command, so lines read during a command's wait run in
    // this same pass, in the order they came.
    while (!pending_.isEmpty())
        runLine(pending_.takeFirst());
    running_ = false;
    // Reached only with the queue empty, so commands received before the input closed, even those
    // behind a "quit", are still answered.
    if (inputClosed_) {
        // The loop may be about to wait again before the queued quit in main takes effect;
        // disconnecting first keeps finished() from being emitted a second time.
        disconnect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                   &PeerDriver::runPending);
        emit finished();
    }
}

void PeerDriver::runLine(const QByteArray &line)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    // Covers both broken JSON and valid JSON of another kind, such as an array. The answer has no
    // id, as none could be read, and quotes at most 200 bytes of the line.
    if (!document.isObject()) {
        print(failed(QStringLiteral("not a JSON object: ") + QString::fromUtf8(line.left(200))));
        return;
    }
    const QJsonObject command = document.object();
    QJsonObject answer = run(command);
    if (!answer.contains(QStringLiteral("event")))
        answer.insert(QStringLiteral("event"), QStringLiteral("done"));
    // The id goes back just as it came, whatever its JSON type, so the sender can pair answers
    // with commands. A command without one gets an answer without one, because inserting an
    // undefined value leaves the key out.
    answer.insert(QStringLiteral("id"), command.value(QStringLiteral("id")));
    print(answer);
    // Done after the answer is printed, so the sender sees "done" for its quit. From here the end
    // follows the same path as a closed input.
    if (command.value(QStringLiteral("op")).toString() == QLatin1String("quit") && !inputClosed_) {
        inputClosed_ = true;
        input_->setEnabled(false);
    }
}

QJsonObject PeerDriver::run(const QJsonObject &command)
{
    const QString op = command.value(QStringLiteral("op")).toString();
    const QString window = command.value(QStringLiteral("window")).toString();
    // Checked once for all commands, which lets windowOf treat any name other than "call" and
    // "popup" as the main window.
    if (!knownWindow(window))
        return failed(QStringLiteral("unknown window: ") + window);
    if (op == QLatin1String("click"))
        return click(command);
    if (op == QLatin1String("type"))
        return type(command);
    if (op == QLatin1String("key"))
        return key(command);
    if (op == QLatin1String("wait"))
        return wait(command);
    if (op == QLatin1String("state"))
        return state(command);
    if (op == QLatin1String("count"))
        return count(command);
    if (op == QLatin1String("program"))
        return programState();
    if (op == QLatin1String("sign_up_by_wizard"))
        return signUpByWizard(command);
    if (op == QLatin1String("side_menu"))
        return sideMenu(command);
    if (op == QLatin1String("set_env"))
        return setEnvironment(command);
    if (op == QLatin1String("grab"))
        return grab(command);
    if (op == QLatin1String("resize"))
        return resize(command);
    if (op == QLatin1String("take_log"))
        return takeLog();
    if (op == QLatin1String("focus"))
        return focus(command);
    if (op == QLatin1String("unfocus"))
        return unfocus(command);
    if (op == QLatin1String("popups"))
        return popups();
    if (op == QLatin1String("audio_starts"))
        return audioStarts();
    // Nothing to do at this point: runLine closes the input once this answer is out.
    if (op == QLatin1String("quit"))
        return {};
    return failed(QStringLiteral("unknown op: ") + op);
}

// Null when the call window is not shown or no popup has that index; callers take it as nothing
// found.
QQuickWindow *PeerDriver::windowOf(const QJsonObject &command) const
{
    const QString window = command.value(QStringLiteral("window")).toString();
    if (window == QLatin1String("call"))
        return call_steps::shownCallWindow();
    if (window != QLatin1String("popup"))
        return program_.scene.window();
    NotificationSystem *system = popup_steps::popupsOf(program_);
    const QVector<QQuickView *> views = system ? system->views() : QVector<QQuickView *>();
    // Without an index the last popup in the list is meant. Negative values count from the end:
    // with three popups -1 becomes 2, while -4 becomes -1 and gives null.
    int index = command.value(QStringLiteral("window_index")).toInt(-1);
    if (index < 0)
        index += views.size();
    return index >= 0 && index < views.size() ? views.at(index) : nullptr;
}

bool PeerDriver::clickItem(QQuickItem *item, Qt::MouseButton button)
{
    // The scene helper clicks only in the main window it holds; items of the call window and the
    // popups get their click sent directly below.
    if (item->window() == program_.scene.window())
        return program_.scene.click(item, button);
    if (!item->window() || !item->isVisible())
        return false;
    // Mouse events take window coordinates, so the item's middle is mapped out of its own: an
    // unscaled item of 100x20 at (40, 10) is clicked at (90, 20).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), button, Qt::NoModifier, centre.toPoint());
    return true;
}

// Finds the items of the window that fit the name or prefix and all of "where", ordered from top
// to bottom. It does not wait; callers that need to wait call it repeatedly.
QList<QQuickItem *> PeerDriver::matching(const QJsonObject &command, bool visibleOnly) const
{
    QQuickWindow *window = windowOf(command);
    if (!window)
        return {};
    const QString name = nameOf(command);
    const QString prefix = command.value(QStringLiteral("name_prefix")).toString();
    const auto hasName = [&](const QQuickItem *item) {
        return prefix.isEmpty() ? item->objectName() == name : item->objectName().startsWith(prefix);
    };
    QList<QQuickItem *> all;
    collect(window->contentItem(), all);
    // Declared items that are not (yet) in the visual tree hang under their QML parents.
    for (QQuickItem *item : window->findChildren<QQuickItem *>()) {
        // Most items turn up both in the visual tree and among the QML children; the check keeps
        // them from being listed and counted twice.
        if (hasName(item) && !all.contains(item))
            all << item;
    }
    const QJsonObject where = command.value(QStringLiteral("where")).toObject();
    QList<QQuickItem *> found;
    for (QQuickItem *item : qAsConst(all)) {
        if (!hasName(item) || (visibleOnly && !item->isVisible()))
            continue;
        bool matches = true;
        // Values are compared as JSON, type included: a property holding the number 3 does not fit
        // "3". An empty "where" lets every item through.
        for (auto it = where.begin(); it != where.end() && matches; ++it)
            matches = jsonOf(item->property(it.key().toUtf8().constData())) == it.value();
        if (matches)
            found << item;
    }
    // Tree order need not be the order on the screen, so items are sorted by the scene height of
    // their top edge. Index 0 is then the topmost one.
    std::stable_sort(found.begin(), found.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
    });
    return found;
}

QQuickItem *PeerDriver::picked(const QJsonObject &command, bool visibleOnly) const
{
    const QList<QQuickItem *> found = matching(command, visibleOnly);
    // Negative indexes count from the bottom: of five items -2 picks number 3, and -6 is out of
    // range and gives null.
    int index = command.value(QStringLiteral("index")).toInt(0);
    if (index < 0)
        index += found.size();
    return index >= 0 && index < found.size() ? found.at(index) : nullptr;
}

// Finds hidden items as well, so that a state or a wait can speak of something not shown.
QObject *PeerDriver::named(const QJsonObject &command) const
{
    if (QQuickItem *item = picked(command, false))
        return item;
    QQuickWindow *window = windowOf(command);
    // Reaches objects that are not visual items and so never appear in matching(). It is tried
    // only without "where", because those conditions would go unchecked here.
    return window && command.value(QStringLiteral("where")).toObject().isEmpty()
        ? window->findChild<QObject *>(nameOf(command))
        : nullptr;
}

QJsonValue PeerDriver::jsonOf(const QVariant &value)
{
    // The general conversion below does not know this type. JSON numbers are doubles, so values
    // are exact up to 2^53.
    if (value.userType() == qMetaTypeId<Int64>())
        return double(value.value<Int64>().value());
    if (value.userType() == QMetaType::QObjectStar) {
        const QObject *object = value.value<QObject *>();
        return object ? QJsonValue(object->objectName()) : QJsonValue();
    }
    // Gives the readable form of the address, in which %20 comes back as a space; a test must
    // compare with that form.
    if (value.userType() == QMetaType::QUrl)
        return value.toUrl().toString();
    // Pointers to classes derived from QObject have type ids of their own and slip past the
    // QObjectStar check above. They too are answered by object name, or null for a null pointer.
    if (value.canConvert<QObject *>()) {
        const QObject *object = value.value<QObject *>();
        return object ? QJsonValue(object->objectName()) : QJsonValue();
    }
    return QJsonValue::fromVariant(value);
}

QJsonObject PeerDriver::click(const QJsonObject &command)
{
    const bool settled = command.value(QStringLiteral("settled")).toBool();
    QQuickItem *item = nullptr;
    const auto usable = [&] {
        // Looked up anew at each poll, since a view may replace its items while this waits. The
        // pointer from the last try also chooses the message on a timeout.
        item = picked(command, true);
        // With "settled" the item must also be drawn almost opaque, which holds the click back
        // until a fade-in is over.
        return item && item->isEnabled() && (!settled || road_steps::drawnOpacity(item) > 0.99);
    };
    // Layouts are polished before a frame: an item just shown may still sit where another one is.
    program_.awaitFrame();
    if (!QTest::qWaitFor(usable, timeoutOf(command)))
        return failed(nameOf(command) + QLatin1String(!item ? " names no shown item" : " is not usable"));
    // The item may have become usable only a moment ago, so one more frame lets its layout settle.
    // It may also have moved or gone in that time, hence the second lookup before the click.
    program_.awaitFrame();
    if (!usable())
        return failed(nameOf(command) + QStringLiteral(" went before the click"));
    const Qt::MouseButton button = command.value(QStringLiteral("button")).toString() == QLatin1String("right")
        ? Qt::RightButton
        : Qt::LeftButton;
    if (!clickItem(item, button))
        return failed(nameOf(command) + QStringLiteral(" is not in the window"));
    return {};
}

QJsonObject PeerDriver::type(const QJsonObject &command)
{
    // The click gives the field the focus. Success is an empty object, so anything else is an
    // error to pass on.
    const QJsonObject clicked = click(command);
    if (!clicked.isEmpty())
        return clicked;
    const QString text = command.value(QStringLiteral("text")).toString();
    program_.scene.typeText(text);
    // Reads the field back, so a lost or altered character shows here. The whole text counts,
    // including what stood there before: "c" typed behind "ab" gives "abc" and an error.
    QQuickItem *field = picked(command, true);
    const QString held = field ? field->property("text").toString() : QString();
    if (held != text)
        return failed(nameOf(command) + QStringLiteral(" holds ") + held);
    return {};
}

QJsonObject PeerDriver::key(const QJsonObject &command)
{
    const QKeySequence sequence
        = QKeySequence::fromString(command.value(QStringLiteral("key")).toString(), QKeySequence::PortableText);
    if (sequence.isEmpty() || sequence[0] == Qt::Key_unknown)
        return failed(QStringLiteral("no such key: ") + command.value(QStringLiteral("key")).toString());
    // Key and modifiers share one integer, so "Ctrl+Return" is split by the modifier mask into its
    // two parts. Only the first chord of a sequence is sent, and it goes to the main window.
    const int combined = sequence[0];
    program_.scene.keyClick(Qt::Key(combined & ~Qt::KeyboardModifierMask),
                            Qt::KeyboardModifiers(combined & Qt::KeyboardModifierMask));
    return {};
}

QJsonObject PeerDriver::wait(const QJsonObject &command)
{
    const QByteArray property = command.value(QStringLiteral("property")).toString().toUtf8();
    const QJsonValue value = command.value(QStringLiteral("value"));
    // An object that is not there has no such value either: a closed popup may be gone.
    const bool orAbsent = command.value(QStringLiteral("or_absent")).toBool();
    // Both outlive the polling so that the error can tell an object that was not found from one
    // whose property held another value, and show that value.
    QJsonValue last;
    QObject *object = nullptr;
    const bool came = QTest::qWaitFor(
        [&] {
            // Looked up at each poll, because the object may be created or destroyed while this
            // waits.
            object = named(command);
            last = object ? jsonOf(object->property(property.constData())) : QJsonValue();
            return object ? last == value : orAbsent;
        },
        timeoutOf(command));
    if (came)
        return {};
    if (!object)
        return failed(nameOf(command) + QStringLiteral(" names no item"));
    // A JSON document holds only an object or an array, so the value is wrapped in an array and
    // shows in brackets, such as [false].
    return failed(QStringLiteral("%1.%2 is %3")
                      .arg(nameOf(command), QString::fromUtf8(property),
                           QString::fromUtf8(QJsonDocument(QJsonArray {last}).toJson(QJsonDocument::Compact))));
}

QJsonObject PeerDriver::state(const QJsonObject &command)
{
    QObject *object = named(command);
    if (!object)
        return failed(nameOf(command) + QStringLiteral(" names no item"));
    QJsonObject properties;
    // Each property asked for is read by name from the object and passed through jsonOf, so it
    // compares equal to what "wait" and "where" would see.
    for (const QJsonValue &name : command.value(QStringLiteral("properties")).toArray())
        properties.insert(name.toString(), jsonOf(object->property(name.toString().toUtf8().constData())));
    const auto *item = qobject_cast<QQuickItem *>(object);
    // Read as properties so that objects other than items can answer too; one without such a
    // property reports false. The opacity of a non-item is given as 1, and "count" covers visible
    // matches only, so it can be 0 for a hidden object.
    return {{QStringLiteral("visible"), object->property("visible").toBool()},
            {QStringLiteral("enabled"), object->property("enabled").toBool()},
            {QStringLiteral("opacity"), item ? road_steps::drawnOpacity(const_cast<QQuickItem *>(item)) : 1.0},
            {QStringLiteral("count"), matching(command, true).size()},
            {QStringLiteral("properties"), properties}};
}

QJsonObject PeerDriver::count(const QJsonObject &command)
{
    return {{QStringLiteral("count"), matching(command, true).size()}};
}

QJsonObject PeerDriver::programState() const
{
    // The view the window shows, next to the destination it should show.
    const QQuickItem *loader = program_.scene.item(QStringLiteral("application.viewLoader"));
    // Null while the loader has nothing loaded; the view is then reported as an empty name.
    const auto *view = loader ? loader->property("item").value<QQuickItem *>() : nullptr;
    return {{QStringLiteral("destination"), program_.destination()},
            {QStringLiteral("view"), view ? view->objectName() : QString()},
            {QStringLiteral("page"), program_.page()},
            {QStringLiteral("active"), program_.scene.window() && program_.scene.window()->isActive()},
            {QStringLiteral("container_opened"),
             program_.initialized && program_.client.containerService()
                 && program_.client.containerService()->isContainerOpened()}};
}

QJsonObject PeerDriver::signUpByWizard(const QJsonObject &command)
{
    // The step leaves its reason in program_.failure when it returns false, and that text becomes
    // the answer, as in sideMenu().
    if (!road_steps::signUpByWizard(program_, command.value(QStringLiteral("login")).toString(),
                                    command.value(QStringLiteral("password")).toString(),
                                    command.value(QStringLiteral("name")).toString()))
        return failed(program_.failure);
    return {};
}

QJsonObject PeerDriver::sideMenu(const QJsonObject &command)
{
    if (!road_steps::clickSideMenuEntry(program_, command.value(QStringLiteral("entry")).toString()))
        return failed(program_.failure);
    return {};
}

QJsonObject PeerDriver::setEnvironment(const QJsonObject &command)
{
    const QByteArray name = command.value(QStringLiteral("name")).toString().toUtf8();
    if (name.isEmpty())
        return failed(QStringLiteral("no name"));
    // Null or a missing value removes the variable, while "" keeps it set but empty. The value
    // must be a string, since toString() yields empty text for a number.
    const QJsonValue value = command.value(QStringLiteral("value"));
    if (value.isNull() || value.isUndefined())
        qunsetenv(name.constData());
    else
        qputenv(name.constData(), value.toString().toUtf8());
    return {};
}

QJsonObject PeerDriver::grab(const QJsonObject &command)
{
    // Lets pending changes be drawn first, so the picture shows the state that the commands before
    // it led to.
    program_.awaitFrame();
    QuickScene look;
    look.adopt(windowOf(command));
    const QString path = look.keepGrab(nameOf(command));
    if (path.isEmpty())
        return failed(QStringLiteral("no frame kept"));
    return {{QStringLiteral("path"), path}};
}

QJsonObject PeerDriver::resize(const QJsonObject &command)
{
    QQuickWindow *window = program_.scene.window();
    if (!window)
        return failed(QStringLiteral("no window"));
    const QSize size = command.value(QStringLiteral("minimum")).toBool()
        ? window->minimumSize()
        : QSize(command.value(QStringLiteral("width")).toInt(), command.value(QStringLiteral("height")).toInt());
    // Each side is raised to the minimum on its own: with a minimum of 800x600, a request for
    // 500x700 becomes 800x700. Waiting for the raw request could time out on a size the window
    // does not take.
    const QSize wanted = size.expandedTo(window->minimumSize());
    window->resize(wanted);
    if (!QTest::qWaitFor([&] { return window->size() == wanted; }, timeoutOf(command)))
        return failed(QStringLiteral("the window stays %1x%2").arg(window->width()).arg(window->height()));
    program_.awaitFrame();
    return {{QStringLiteral("width"), window->width()}, {QStringLiteral("height"), window->height()}};
}

QJsonObject PeerDriver::takeLog()
{
    const QStringList lines = log_->taken();
    // The capture is read as one growing list, and logTaken_ counts what was already sent. After a
    // call that saw 10 lines, one that sees 14 sends the last 4.
    const QStringList fresh = lines.mid(logTaken_);
    logTaken_ = int(lines.size());
    return {{QStringLiteral("lines"), QJsonArray::fromStringList(fresh)}};
}

QJsonObject PeerDriver::focus(const QJsonObject &command)
{
    QQuickWindow *window = program_.scene.window();
    if (!window)
        return failed(QStringLiteral("no window"));
    window->requestActivate();
    // Activation is only a request to the window system and arrives later as an event, so it has
    // to be waited for.
    if (!QTest::qWaitFor([&] { return window->isActive(); }, timeoutOf(command)))
        return failed(QStringLiteral("the window does not become active"));
    return {{QStringLiteral("active"), window->isActive()}};
}

QJsonObject PeerDriver::unfocus(const QJsonObject &command)
{
    QQuickWindow *window = program_.scene.window();
    if (!window)
        return failed(QStringLiteral("no window"));
    // A window cannot simply give up being active, so another one takes over. It is made once,
    // reused by later calls and stays shown when focus() brings the main window back.
    if (!cover_) {
        cover_ = std::make_unique<QWindow>();
        cover_->setTitle(QStringLiteral("another program"));
        cover_->resize(300, 200);
    }
    cover_->show();
    cover_->requestActivate();
    // Both halves are needed: the main window must have lost its active state and the covering one
    // must have gained it.
    if (!QTest::qWaitFor([&] { return cover_->isActive() && !window->isActive(); }, timeoutOf(command)))
        return failed(QStringLiteral("the window stays active"));
    return {{QStringLiteral("active"), window->isActive()}};
}

QJsonObject PeerDriver::popups() const
{
    NotificationSystem *system = popup_steps::popupsOf(program_);
    QJsonArray shown;
    // Every view gets an entry, with empty texts where its root, title or presenter is not there,
    // so positions in the answer match the window_index that windowOf takes.
    for (QQuickView *view : system ? system->views() : QVector<QQuickView *>()) {
        QQuickItem *root = view->rootObject();
        QObject *title = root ? root->findChild<QObject *>(QStringLiteral("notificationPopup.title")) : nullptr;
        QObject *presenter = root ? root->property("presenter").value<QObject *>() : nullptr;
        const QByteArray entities
            = presenter ? presenter->property("messageTextEntitiesData").toByteArray() : QByteArray();
        // Entities arrive as JSON bytes and are unpacked into the answer; empty or unreadable
        // bytes give an empty array. "shown" asks for exposure besides visibility, as a view can
        // be set visible before the window system displays it.
        shown.append(QJsonObject {
            {QStringLiteral("title"), title ? title->property("text").toString() : QString()},
            {QStringLiteral("text"), presenter ? presenter->property("messageText").toString() : QString()},
            {QStringLiteral("entities"),
             QJsonDocument::fromJson(entities).object().value(QStringLiteral("entities")).toArray()},
            {QStringLiteral("shown"), view->isVisible() && view->isExposed()}});
    }
    return {{QStringLiteral("popups"), shown}};
}

QJsonObject PeerDriver::audioStarts() const
{
    // The device exists only when the process was started with --capture or --playback.
    if (!audio_)
        return failed(QStringLiteral("no File sound device"));
    QJsonArray starts;
    // The times and frame counts are turned into doubles, the form in which JSON carries numbers.
    for (const call_steps::DeviceStart &start : audio_->starts())
        starts.append(QJsonObject {{QStringLiteral("monotonic_ms"), double(start.monotonicMs)},
                                   {QStringLiteral("playback_frames"), double(start.playbackFramesBefore)}});
    return {{QStringLiteral("starts"), starts}};
}

#include "moc_peer_driver.cpp"
