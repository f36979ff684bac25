#include "program_over_core.h"

#include "platform/platform_interface_linux.h"
#include "qmlhost/ui_service_qml.h"
#include "services/account_service.h"
#include "settings/navigation.h"

#include "core/utils/debug/debug_tools.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace {

std::shared_ptr<CoreApi::ApiGeneratedInterface> coreOn(const QString &profilePath, quint16 servicePort,
                                                       std::shared_ptr<CoreApi::PlatformAudioPlug> audioPlug)
{
    // Read by the configuration whenever the connection looks for its server.
    qputenv("ZORBEL_TEST_FORCE_TEST_SERVERS", "127.0.0.1");
    qputenv("ZORBEL_TEST_FORCE_TEST_PORT", QByteArray::number(servicePort));
    auto core = CoreApi::ApiGeneratedInterface::create(std::make_shared<PlatformInterfaceLinux>(profilePath),
                                                       std::move(audioPlug));
    // The core asks for every line on the console; the tests keep it to the worst.
    CDebugTools::verboseLevel.store(0);
    return core;
}

} // namespace

ProgramOverCore::ProgramOverCore(const QString &profilePath, quint16 servicePort,
                                 std::shared_ptr<CoreApi::PlatformAudioPlug> audioPlug)
    : core_(coreOn(profilePath, servicePort, std::move(audioPlug)))
{
    client.preInitialise(core_);
    initialized = client.initialize();
    if (!initialized)
        return;
    // The test's user is always looking: on a loaded machine a step's answer can take longer than
    // the three seconds after a click that make a person idle, and an idle person reads nothing.
    if (client.accountService())
        client.accountService()->setUserIdleInterval(kAnswerMs);
    scene.adopt(qobject_cast<QQuickWindow *>(client.uiService()->applicationWindow()));
}

ProgramOverCore::~ProgramOverCore()
{
    // The window goes with the user interface service: its last frame is kept before.
    if (QTest::currentTestFailed()) {
        QString name = QString::fromLatin1(QTest::currentTestFunction());
        if (!grabTag.isEmpty())
            name += QLatin1Char('-') + grabTag;
        const QString path = scene.keepGrab(name);
        // Straight to the test's log: the core took the process's message handler over.
        if (!path.isEmpty())
            QTest::qWarn(qPrintable(QStringLiteral("the failed test's last frame: ") + path), __FILE__, __LINE__);
    }
    client.deinitialize();
    core_.reset();
}

int ProgramOverCore::destination() const
{
    const auto *ui = qobject_cast<UiService_QML *>(client.uiService());
    return ui && ui->navigation() ? ui->navigation()->destination() : -1;
}

QString ProgramOverCore::page() const
{
    QQuickItem *view = scene.item(QStringLiteral("registration.view"));
    auto *current = view ? view->property("currentPage").value<QObject *>() : nullptr;
    return current ? current->objectName() : QString();
}

QObject *ProgramOverCore::popup(const QString &objectName) const
{
    QQuickWindow *window = scene.window();
    return window ? window->findChild<QObject *>(objectName) : nullptr;
}

bool ProgramOverCore::awaitFrame()
{
    if (!scene.window())
        return false;
    QSignalSpy swapped(scene.window(), &QQuickWindow::frameSwapped);
    scene.window()->update();
    return swapped.wait(kAnswerMs);
}

bool ProgramOverCore::click(const QString &objectName)
{
    // Layouts are polished before a frame: until then an item that was just shown may still sit
    // where another one is.
    awaitFrame();
    QQuickItem *item = nullptr;
    const bool usable = QTest::qWaitFor(
        [&] {
            item = scene.item(objectName);
            return item && item->isVisible() && item->isEnabled();
        },
        kAnswerMs);
    if (!usable)
        failure = objectName
            + QLatin1String(!item                    ? " not found"
                                : !item->isVisible() ? " not visible"
                                                     : " not enabled");
    return usable && scene.click(item);
}

bool ProgramOverCore::toTheFirstPage()
{
    if (!initialized || !QTest::qWaitFor([this] { return destination() == Navigation::Onboarding; }, kAnswerMs)) {
        // Where the program stood instead tells a core that never started from a screen that
        // never came.
        failure = QStringLiteral("no onboarding (initialized %1, destination %2, container %3)")
                      .arg(initialized)
                      .arg(destination())
                      .arg(initialized && client.containerService() && client.containerService()->isContainerOpened());
        return false;
    }
    if (!click(QStringLiteral("onboarding.startMessaging")))
        return false;
    failure = QStringLiteral("the first page is ") + page();
    if (!QTest::qWaitFor([this] { return page() == QLatin1String("registration.threeWay"); }, kAnswerMs))
        return false;
    failure = QStringLiteral("the container did not open");
    return QTest::qWaitFor([this] { return client.containerService()->isContainerOpened(); }, kAnswerMs);
}

bool ProgramOverCore::acceptError(const QString &text)
{
    const QPointer<QObject> box = popup(QStringLiteral("registration.errorBox"));
    const auto opened = [&box] { return box && box->property("opened").toBool(); };
    if (!QTest::qWaitFor(opened, kAnswerMs)) {
        failure = QStringLiteral("no error box");
        return false;
    }
    const QString shown = box->property("description").toString();
    if (shown != text) {
        failure = QStringLiteral("the error box reads ") + shown;
        return false;
    }
    if (!clickButton(box, QStringLiteral("OK")))
        return false;
    failure = QStringLiteral("the error box stays");
    return QTest::qWaitFor([&] { return !opened(); }, kAnswerMs);
}

bool ProgramOverCore::clickButton(QObject *popup, const QString &text)
{
    auto *content = popup ? popup->property("contentItem").value<QQuickItem *>() : nullptr;
    // A Repeater's buttons hang in the visual tree only.
    QList<QQuickItem *> items = content ? content->childItems() : QList<QQuickItem *>();
    while (!items.isEmpty()) {
        QQuickItem *item = items.takeFirst();
        if (item->inherits("QQuickAbstractButton") && item->property("text").toString() == text)
            return scene.click(item);
        items += item->childItems();
    }
    failure = QStringLiteral("no button ") + text;
    return false;
}

bool ProgramOverCore::type(const QString &objectName, const QString &text)
{
    if (!click(objectName))
        return false;
    scene.typeText(text);
    QQuickItem *field = scene.item(objectName);
    const QString held = field ? field->property("text").toString() : QString();
    failure = field ? objectName + QStringLiteral(" holds ") + held
                    : objectName + QStringLiteral(" went, the page is ") + page();
    return field && held == text;
}
