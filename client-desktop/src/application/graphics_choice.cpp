/*
 * Decides whether the windows are drawn through OpenGL or in software, and carries out a software
 * choice through environment variables. chooseAndApply() takes its answer from decide(), which
 * returns at the first ground that settles the matter. What is still open then goes to
 * probeRenderer(), which starts this program again with kProbeVariable set and reads its output
 * through a pipe. isRendererProbe() tells that child apart, and runRendererProbe() is its side of
 * the exchange.
 */
#include "application/graphics_choice.h"

#include <QDir>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

extern char **environ;

namespace GraphicsChoice {
namespace {

constexpr char kForceVariable[] = "ZORBEL_DRAWING";
constexpr char kProbeVariable[] = "ZORBEL_RENDERER_PROBE";
// The probe makes a context and quits; a driver that hangs must not hold the start longer.
constexpr int kProbeTimeoutMs = 3000;

bool hasRenderNode()
{
    // Device nodes are neither regular files nor folders to QDir, which lists them only under the
    // System filter.
    return !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty();
}

// Of GLX and the extensions canRenderDirectly reads, those the display has, asked in one round trip.
QByteArrayList displayExtensions()
{
    QByteArrayList present;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even on failure, so the error has to be asked for and the
    // disconnect below is due either way. Without a connection the list stays empty, which
    // decide() takes as a display without GLX.
    if (!xcb_connection_has_error(connection)) {
        const QByteArrayList names {"GLX", "DRI3", "DRI2", "NV-GLX"};
        std::vector<xcb_query_extension_cookie_t> cookies;
        for (const QByteArray &name : names)
            cookies.push_back(xcb_query_extension(connection, uint16_t(name.size()), name.constData()));
        for (int index = 0; index < names.size(); ++index) {
            xcb_query_extension_reply_t *reply = xcb_query_extension_reply(connection, cookies[size_t(index)], nullptr);
            if (reply && reply->present)
                present << names.at(index);
            std::free(reply);
        }
    }
    xcb_disconnect(connection);
    return present;
}

// Runs this program as the probe -> its renderer string, empty when it made no context.
QByteArray probeRenderer()
{
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copy, so the child keeps the pipe as its stdout while both
    // original ends close at exec.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    std::vector<QByteArray> variables;
    // The child gets a copy of the environment, so the probe variable is not set in this process.
    // The strings stay owned by variables, which must not change or go away before the spawn.
    for (char **entry = environ; *entry; ++entry)
        variables.emplace_back(*entry);
    variables.emplace_back(QByteArray(kProbeVariable) + "=1");
    std::vector<char *> environment;
    for (QByteArray &variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    char program[] = "/proc/self/exe";
    char *arguments[] = {program, nullptr};
    pid_t child = -1;
    const bool started = posix_spawn(&child, program, &actions, nullptr, arguments, environment.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's own write end has to be closed before the reading, or read() would never report
    // the end of the output.
    close(pipeEnds[1]);
    QByteArray output;
    if (started) {
        pollfd readable {pipeEnds[0], POLLIN, 0};
        char buffer[512];
        // The time limit applies to each wait. A time-out, an error or the end of the output
        // leaves the loop with what has arrived so far.
        while (poll(&readable, 1, kProbeTimeoutMs) > 0) {
            const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            output.append(buffer, int(got));
        }
        // Ends a child that still hangs and reaps it, so that no zombie stays behind. The exit
        // code is not looked at: a failed probe is told by its empty output.
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    close(pipeEnds[0]);
    return output.trimmed();
}

Decision decide()
{
    const QByteArray forced = qgetenv(kForceVariable).toLower();
    if (forced == "software")
        return {Drawing::Software, Grounds::Forced, {}};
    if (forced == "opengl")
        return {Drawing::OpenGl, Grounds::Forced, {}};
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        return {Drawing::AsConfigured, Grounds::QtVariablesSet, {}};
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if ((!platform.isEmpty() && !platform.startsWith("xcb")) || qEnvironmentVariableIsEmpty("DISPLAY"))
        return {Drawing::AsConfigured, Grounds::NotX11, {}};
    if (qEnvironmentVariableIsSet("LIBGL_ALWAYS_SOFTWARE") && qgetenv("LIBGL_ALWAYS_SOFTWARE") != "0")
        return {Drawing::Software, Grounds::SoftwareRequested, {}};
    if (!hasRenderNode())
        return {Drawing::Software, Grounds::NoRenderNode, {}};
    const QByteArrayList extensions = displayExtensions();
    if (!extensions.contains("GLX"))
        return {Drawing::Software, Grounds::NoGlx, {}};
    if (!canRenderDirectly(extensions))
        return {Drawing::Software, Grounds::NoDirectRendering, {}};
    const QByteArray renderer = probeRenderer();
    if (renderer.isEmpty())
        return {Drawing::Software, Grounds::NoContext, {}};
    return {isSoftwareRenderer(renderer) ? Drawing::Software : Drawing::OpenGl, Grounds::RendererString, renderer};
}

} // namespace

// An empty string matches no name and gives false, as a GPU's would, so decide() handles an empty
// probe result before it asks here.
bool isSoftwareRenderer(const QByteArray &renderer)
{
    const QByteArray lower = renderer.toLower();
    // Mesa's rasterizers ("llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", "Software Rasterizer" of the
    // classic swrast) and the Windows fallback ("GDI Generic").
    for (const char *name : {"llvmpipe", "softpipe", "software rasterizer", "swrast", "gdi generic"}) {
        if (lower.contains(name))
            return true;
    }
    return false;
}

bool canRenderDirectly(const QByteArrayList &extensions)
{
    return extensions.contains("DRI3") || extensions.contains("DRI2") || extensions.contains("NV-GLX");
}

Decision chooseAndApply()
{
    // The decision has to come before the variables are set: the probe inherits this environment,
    // and with the OpenGL integration off it would get no context. After a software choice that
    // was not forced, a second call would stop at QtVariablesSet.
    const Decision decision = decide();
    if (decision.drawing == Drawing::Software) {
        qputenv("QT_QUICK_BACKEND", "software");
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    }
    return decision;
}

QByteArray describe(const Decision &decision)
{
    QByteArray text = decision.drawing == Drawing::Software ? "software"
        : decision.drawing == Drawing::OpenGl               ? "opengl"
                                                            : "as configured";
    switch (decision.grounds) {
    case Grounds::Forced:
        text += " (forced)";
        break;
    case Grounds::QtVariablesSet:
        text += " (Qt's variables set)";
        break;
    case Grounds::NotX11:
        text += " (not X11)";
        break;
    case Grounds::SoftwareRequested:
        text += " (LIBGL_ALWAYS_SOFTWARE)";
        break;
    case Grounds::NoRenderNode:
        text += " (no render node)";
        break;
    case Grounds::NoGlx:
        text += " (no GLX)";
        break;
    case Grounds::NoDirectRendering:
        text += " (no direct rendering on the display)";
        break;
    case Grounds::RendererString:
        text += " (renderer \"" + decision.renderer + "\")";
        break;
    case Grounds::NoContext:
        text += " (no OpenGL context)";
        break;
    }
    return text;
}

// A process for which this is true has to go on to runRendererProbe() and not to chooseAndApply(),
// which could start a further probe.
bool isRendererProbe()
{
    return qEnvironmentVariableIsSet(kProbeVariable);
}

int runRendererProbe(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QOpenGLContext context;
    QOffscreenSurface surface;
    surface.create();
    if (!context.create() || !context.makeCurrent(&surface))
        return 1;
    const auto *renderer = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    if (!renderer)
        return 1;
    std::printf("%s\n", renderer);
    // Into a pipe stdout is fully buffered. Flushing here hands the string over before the context
    // and the application are torn down, so a driver that hangs there does not lose it.
    std::fflush(stdout);
    return 0;
}

} // namespace GraphicsChoice
