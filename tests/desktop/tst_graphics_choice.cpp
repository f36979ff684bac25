/*
 * Checks how GraphicsChoice picks a way of drawing and which environment variables it leaves for
 * Qt. Two tables feed its classifiers directly, one with OpenGL renderer names and one with lists
 * of display extensions. The third runs chooseAndApply in a process environment that
 * ScopedEnvironment has emptied and refilled for the row, then compares both the returned decision
 * and the variables, which must be read before that object restores them.
 */
#include "application/graphics_choice.h"
#include "test_registry.h"

#include <QTest>

namespace graphics_choice_test {

using Variables = QList<QPair<QByteArray, QByteArray>>;

// The variables the choice reads and writes, cleared for a case and put back after it.
class ScopedEnvironment
{
public:
    // Everything listed is removed before the row's own values are set, so the settings of the
    // machine running the test cannot change a result. A name that a row sets has to be in this
    // list, or it would stay set after the case.
    explicit ScopedEnvironment(const Variables &set)
    {
        for (const char *name : {"ZORBEL_DRAWING", "QT_QUICK_BACKEND", "QT_XCB_GL_INTEGRATION", "QT_QPA_PLATFORM",
                                 "DISPLAY", "LIBGL_ALWAYS_SOFTWARE"}) {
            // qgetenv returns an empty array for a variable that is unset and for one set to
            // nothing, so whether it was set is kept apart. Both are read before the variable is
            // removed.
            saved_.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            qunsetenv(name);
        }
        for (const auto &variable : set)
            qputenv(variable.first.constData(), variable.second);
    }
    // Also undoes what chooseAndApply wrote, since the two variables it sets for Qt are in the
    // list.
    ~ScopedEnvironment()
    {
        for (const Saved &variable : saved_) {
            if (variable.wasSet)
                qputenv(variable.name.constData(), variable.value);
            else
                qunsetenv(variable.name.constData());
        }
    }

private:
    struct Saved
    {
        QByteArray name;
        QByteArray value;
        bool wasSet;
    };
    QList<Saved> saved_;
};

} // namespace graphics_choice_test

using namespace graphics_choice_test;

// The choice between OpenGL and Qt Quick's software adaptation, made before the first window.
class TstGraphicsChoice : public QObject
{
    Q_OBJECT

private slots:
    void softwareRenderers_data()
    {
        QTest::addColumn<QByteArray>("renderer");
        QTest::addColumn<bool>("software");
        QTest::newRow("llvmpipe") << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
        QTest::newRow("softpipe") << QByteArray("softpipe") << true;
        QTest::newRow("classic swrast") << QByteArray("Software Rasterizer") << true;
        // The word Mesa decides nothing by itself: it appears here in a software renderer and
        // below in the name of an Intel GPU.
        QTest::newRow("Mesa's name for it") << QByteArray("Mesa X11 swrast") << true;
        QTest::newRow("Windows fallback") << QByteArray("GDI Generic") << true;
        QTest::newRow("case ignored") << QByteArray("LLVMPIPE") << true;
        QTest::newRow("Intel") << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false;
        // A hardware name that mentions LLVM, so matching on "llvm" instead of "llvmpipe" would
        // wrongly call this GPU software.
        QTest::newRow("AMD") << QByteArray("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)")
                             << false;
        QTest::newRow("NVIDIA") << QByteArray("NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2") << false;
        QTest::newRow("virtual GPU") << QByteArray("virgl (Intel(R) UHD Graphics)") << false;
        // An unknown renderer is not taken for a software one.
        QTest::newRow("empty") << QByteArray() << false;
    }
    void softwareRenderers()
    {
        QFETCH(QByteArray, renderer);
        QFETCH(bool, software);
        QCOMPARE(GraphicsChoice::isSoftwareRenderer(renderer), software);
    }

    // The display's extensions alone tell that a context could not be on the GPU.
    void directRendering_data()
    {
        QTest::addColumn<QByteArrayList>("extensions");
        QTest::addColumn<bool>("direct");
        // GLX alone does not suffice. The rows that expect true add DRI2, DRI3 or NV-GLX to it,
        // and any one of these is enough.
        QTest::newRow("Xvfb: GLX alone") << QByteArrayList {"GLX"} << false;
        QTest::newRow("Mesa, DRI3") << QByteArrayList {"GLX", "DRI3", "DRI2"} << true;
        QTest::newRow("Mesa, an older server with DRI2 only") << QByteArrayList {"GLX", "DRI2"} << true;
        QTest::newRow("NVIDIA's driver") << QByteArrayList {"GLX", "NV-GLX"} << true;
        QTest::newRow("nothing") << QByteArrayList {} << false;
    }
    void directRendering()
    {
        QFETCH(QByteArrayList, extensions);
        QFETCH(bool, direct);
        QCOMPARE(GraphicsChoice::canRenderDirectly(extensions), direct);
    }

    // The grounds that need neither a display nor OpenGL, and what each leaves for Qt to read.
    void decisionWithoutOpenGl_data()
    {
        QTest::addColumn<Variables>("environment");
        QTest::addColumn<int>("drawing");
        QTest::addColumn<QByteArray>("quickBackend");
        QTest::addColumn<QByteArray>("glIntegration");
        // Carried as int, so the enum needs no meta type of its own to be a column.
        const auto software = int(GraphicsChoice::Drawing::Software);
        const auto openGl = int(GraphicsChoice::Drawing::OpenGl);
        const auto asConfigured = int(GraphicsChoice::Drawing::AsConfigured);
        // Software drawing sets two variables together: one picks Qt Quick's software adaptation,
        // the other keeps the xcb platform from setting up OpenGL.
        QTest::newRow("forced software") << Variables {{"ZORBEL_DRAWING", "software"}} << software
                                         << QByteArray("software") << QByteArray("none");
        // The program's own variable outranks the request to Mesa, and its value may be written
        // with capitals. Nothing is left for Qt, so both expected values are empty.
        QTest::newRow("forced OpenGL, even where Mesa is asked for software")
            << Variables {{"ZORBEL_DRAWING", "OpenGL"}, {"DISPLAY", ":0"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}} << openGl
            << QByteArray() << QByteArray();
        // A backend that is already set is kept as it is, and the request to Mesa is not acted on.
        QTest::newRow("Qt's variable set by hand")
            << Variables {{"QT_QUICK_BACKEND", "rhi"}, {"DISPLAY", ":0"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}}
            << asConfigured << QByteArray("rhi") << QByteArray();
        // Having a display is not enough when the platform is named as something other than xcb.
        QTest::newRow("another platform") << Variables {{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}}
                                          << asConfigured << QByteArray() << QByteArray();
        QTest::newRow("no display") << Variables {} << asConfigured << QByteArray() << QByteArray();
        // The same request to Mesa that the rows above overrule decides here, with a display, the
        // xcb platform and no stronger setting.
        QTest::newRow("Mesa asked for software")
            << Variables {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":0"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}} << software
            << QByteArray("software") << QByteArray("none");
    }
    void decisionWithoutOpenGl()
    {
        QFETCH(Variables, environment);
        QFETCH(int, drawing);
        QFETCH(QByteArray, quickBackend);
        QFETCH(QByteArray, glIntegration);
        // Has to live until the end of the slot, because the comparisons read the variables. A
        // failing QCOMPARE returns early, and the destructor still restores them.
        const ScopedEnvironment scoped(environment);
        const GraphicsChoice::Decision decision = GraphicsChoice::chooseAndApply();
        QCOMPARE(int(decision.drawing), drawing);
        QCOMPARE(qgetenv("QT_QUICK_BACKEND"), quickBackend);
        QCOMPARE(qgetenv("QT_XCB_GL_INTEGRATION"), glIntegration);
    }
};

ZORBEL_TEST(TstGraphicsChoice)
#include "tst_graphics_choice.moc"
