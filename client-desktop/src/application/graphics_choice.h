#pragma once

#include <QByteArray>
#include <QByteArrayList>

// How the windows are drawn, chosen once before the application object exists, since Qt reads it
// when the platform plugin and the first window are made. Where OpenGL is a software rasterizer,
// drawing through it costs more than drawing without it, and loading it costs tens of MiB (the
// rasterizer's code generator) and a part of the start: there the program takes Qt Quick's software
// adaptation and keeps the X11 platform from loading its OpenGL integration, so that no OpenGL
// library is loaded. With a real GPU nothing changes.
//
// The decision, cheapest grounds first: ZORBEL_DRAWING ("software" or "opengl") forces it, and
// QT_QUICK_BACKEND or QT_XCB_GL_INTEGRATION set by hand leave everything as set; a platform other
// than X11 is left alone; LIBGL_ALWAYS_SOFTWARE, no render node under /dev/dri, a display without
// GLX, or one that cannot hand a client a GPU (canRenderDirectly: Xvfb, a forwarded display) mean
// software; otherwise a throwaway child process of this program reads the renderer string of an
// OpenGL context (isSoftwareRenderer decides), so that a software rasterizer is never loaded into
// this process. The probe is a whole second start, so every ground before it is one question at
// most. Main thread, before QGuiApplication is made.
namespace GraphicsChoice {

enum class Drawing {
    OpenGl,
    Software,
    // Left to Qt: another platform, or the Qt variables set by hand.
    AsConfigured
};

enum class Grounds {
    Forced,
    QtVariablesSet,
    NotX11,
    SoftwareRequested,
    NoRenderNode,
    NoGlx,
    NoDirectRendering,
    RendererString,
    NoContext
};

struct Decision
{
    Drawing drawing = Drawing::AsConfigured;
    Grounds grounds = Grounds::NotX11;
    // What the probe read, when it ran.
    QByteArray renderer;
};

// Whether an OpenGL renderer string (GL_RENDERER) names a software rasterizer.
bool isSoftwareRenderer(const QByteArray &renderer);

// Whether a display with these X extensions can give a client OpenGL on its GPU: Mesa's drivers
// need DRI3 or DRI2 from the server, NVIDIA's own stack has NV-GLX; without any of them GLX is
// drawn in software (Xvfb), or indirectly through the server.
bool canRenderDirectly(const QByteArrayList &extensions);

// Decides as above and, for Software, sets the variables Qt reads.
Decision chooseAndApply();

// A few words on the decision, for the log and the benchmark.
QByteArray describe(const Decision &decision);

// Whether this process is the throwaway probe that chooseAndApply starts.
bool isRendererProbe();
// The probe's whole work: makes an OpenGL context, prints its renderer string -> the exit code.
int runRendererProbe(int argc, char **argv);

} // namespace GraphicsChoice
