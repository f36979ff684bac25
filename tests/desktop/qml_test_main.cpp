#include "client.h"
#include "fast_animations.h"
#include "qmlhost/icon_image_provider.h"
#include "qmlhost/qml_registration.h"
#include "qmlhost/share_helper.h"
#include "recording_container_file_service.h"
#include "registry/client_root.h"
#include "settings/application_settings.h"
#include "settings/client_features.h"
#include "test_run_folder.h"
#include "theme/app_access_manager.h"
#include "theme/design.h"

#include <QClipboard>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <atomic>
#include <cstdio>

// What a QML test may ask of the harness. A file that needs the theme catalogue installs it before
// it first names Design or Theme, since each engine takes the catalogue at its first use; the other
// files see an engine without the QML service.
// The one design the test files install. It lives as long as the application: an engine's image
// readers make their network access on their own threads, also while the engine that installed the
// design is going away, so the design must not go with it. Files that install none see none.
// GUI thread but `installedTestDesign`, which any thread reads.
Design *testDesign()
{
    static Design *const design = new Design(QCoreApplication::instance());
    return design;
}

std::atomic<bool> &testDesignInstalled()
{
    static std::atomic<bool> installed {false};
    return installed;
}

Design *installedTestDesign()
{
    return testDesignInstalled().load() ? testDesign() : nullptr;
}

class QmlTestKit : public QObject
{
    Q_OBJECT

public:
    // The program's feature set, for files that draw themed screens as the program does.
    Q_INVOKABLE void installFeatures()
    {
        auto &shared = zorbel::desktop::qml::sharedObjects();
        if (shared.features.isNull())
            shared.features = new ClientFeatures(this);
    }

    // Every warning an engine of this run has given, in order, so a test can ask for none.
    static QStringList &collectedWarnings()
    {
        static QStringList warnings;
        return warnings;
    }

    // Bytes a QML object hands out (a document's text entities), as the text they hold.
    Q_INVOKABLE QString utf8(const QByteArray &bytes) const { return QString::fromUtf8(bytes); }

    // The binding loops of the whole run, which no test clears.
    static QStringList &bindingLoops()
    {
        static QStringList loops;
        return loops;
    }

    Q_INVOKABLE QStringList warnings() const { return collectedWarnings(); }
    Q_INVOKABLE void clearWarnings() { collectedWarnings().clear(); }
    // Where a test saves pictures for a person to look at; empty (save none) unless asked for.
    Q_INVOKABLE QString shotFolder() const { return qEnvironmentVariable("ZORBEL_GALLERY_SHOTS"); }

    Q_INVOKABLE void installDesign()
    {
        auto &shared = zorbel::desktop::qml::sharedObjects();
        if (shared.design.isNull()) {
            shared.design = testDesign();
            testDesignInstalled().store(true);
        }
    }

    ~QmlTestKit() override
    {
        // The settings are this kit's children; the design forgets them with their connections.
        // The next file starts without the design, as it did when each kit made its own.
        auto &shared = zorbel::desktop::qml::sharedObjects();
        if (shared.design == testDesign()) {
            testDesignInstalled().store(false);
            shared.design = nullptr;
        }
    }

    // The names of the theme's image table that the compiled views name as they stand: an icon
    // or image name given to a control, or an entry read from Theme.images. The table's own file
    // is left out; a name built at run time is not found here.
    Q_INVOKABLE QStringList imageNamesUsedByViews() const
    {
        static const QRegularExpression kNamed(
            QStringLiteral(R"re((?:iconName|imageName|icon\.name)\s*:\s*"([A-Za-z0-9_-]+)")re"));
        static const QRegularExpression kRead(
            QStringLiteral(R"re(Theme\.images(?:\.([A-Za-z0-9_]+)|\["([A-Za-z0-9_-]+)"\]))re"));
        QStringList names;
        QDirIterator files(QStringLiteral(":/qml"), {QStringLiteral("*.qml")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (path.endsWith(QLatin1String("/target/Theme.qml")))
                continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString source = QString::fromUtf8(file.readAll());
            for (const QRegularExpression *pattern : {&kNamed, &kRead}) {
                auto matches = pattern->globalMatch(source);
                while (matches.hasNext()) {
                    const QRegularExpressionMatch match = matches.next();
                    const QString name = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
                    if (!name.endsWith(QLatin1String("Size")) && !names.contains(name))
                        names << name;
                }
            }
        }
        names.sort();
        return names;
    }

    // The preferences on a store of this run's own, empty at first, for a file that names
    // ApplicationSettings; the installed design follows their theme both ways, as the QML service
    // makes it, so a file installs the design first.
    Q_INVOKABLE void installSettings()
    {
        auto &shared = zorbel::desktop::qml::sharedObjects();
        if (!shared.settings.isNull())
            return;
        static QTemporaryDir store;
        QCoreApplication::setOrganizationName(QStringLiteral("zorbel-qml-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("settings"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, store.path());
        auto *settings = new ApplicationSettings(this);
        settings->reset();
        shared.settings = settings;
        if (Design *design = installedTestDesign()) {
            design->setTheme(settings->theme());
            connect(design, &Design::themeChanged, settings, &ApplicationSettings::setTheme);
            connect(settings, &ApplicationSettings::themeChanged, design, &Design::setTheme);
        }
    }
    // Back to a fresh store; what QML bound to before shows the old values until it is made anew.
    Q_INVOKABLE void resetSettings()
    {
        if (ApplicationSettings *settings = zorbel::desktop::qml::sharedObjects().settings.data())
            settings->reset();
    }
    // Writes a value into the store as a hand edit does, behind the settings object's back.
    Q_INVOKABLE void storeSetting(const QString &key, const QVariant &value) { QSettings().setValue(key, value); }
    Q_INVOKABLE QVariant storedSetting(const QString &key) const { return QSettings().value(key); }

    // A share helper without a chat service, for a file that names ShareHelper.
    Q_INVOKABLE void installShareHelper()
    {
        auto &shared = zorbel::desktop::qml::sharedObjects();
        if (shared.shareHelper.isNull())
            shared.shareHelper = new ShareHelper({}, this);
    }

    // The share helper's limits as the chat service would give them.
    Q_INVOKABLE void setShareLimits(int maxFiles, qint64 maxFileSize)
    {
        auto &shared = zorbel::desktop::qml::sharedObjects();
        if (shared.shareHelper.isNull())
            return;
        shared.shareHelper->setMaxFilesCount(maxFiles);
        shared.shareHelper->setMaxFileSize(maxFileSize);
    }

    // The container-file service of the import presenters: every import is recorded and waits
    // until finishImport or failImport ends it. Before the first presenter is made.
    Q_INVOKABLE void installFileImports()
    {
        if (imports_)
            return;
        imports_ = new RecordingContainerFileService;
        imports_->setParent(this);
        ClientRoot::set({{}, {}, {}, [files = QPointer<RecordingContainerFileService>(imports_)] {
                             return static_cast<IContainerFileService *>(files.data());
                         }});
    }
    // The imports asked for so far, oldest first: taskId (from 1), fileName, filePath, chatId,
    // ownerId, asImage.
    Q_INVOKABLE QVariantList importRequests() const
    {
        QVariantList requests;
        if (!imports_)
            return requests;
        for (int i = 0; i < imports_->imports.size(); ++i) {
            const RecordingContainerFileService::Import &import = imports_->imports.at(i);
            requests << QVariantMap {{QStringLiteral("taskId"), i + 1},
                                     {QStringLiteral("fileName"), import.source.fileName},
                                     {QStringLiteral("filePath"), import.source.filePath},
                                     {QStringLiteral("chatId"), import.destination.chatId},
                                     {QStringLiteral("ownerId"), import.ownerId},
                                     {QStringLiteral("asImage"), import.asImage}};
        }
        return requests;
    }
    Q_INVOKABLE void finishImport(int taskId, const QString &containerPath)
    {
        if (imports_)
            imports_->finish(taskId, containerPath);
    }
    Q_INVOKABLE void failImport(int taskId)
    {
        if (imports_)
            imports_->fail(taskId);
    }

    // The item as its window shows it now, and whether two such pictures are alike. Read back from
    // the screen: the software renderer paints into the window's backing store, and the window's
    // own grab (Qt Test's too) comes out empty on the offscreen platform.
    Q_INVOKABLE QImage grab(QQuickItem *item) const
    {
        QQuickWindow *shown = item ? item->window() : nullptr;
        if (!shown || !shown->screen())
            return {};
        const QImage window = shown->screen()->grabWindow(shown->winId()).toImage();
        const QRectF box = item->mapRectToScene(QRectF(QPointF(0, 0), item->size()));
        const qreal ratio = window.devicePixelRatio();
        return window.copy(QRectF(box.topLeft() * ratio, box.size() * ratio).toAlignedRect());
    }
    Q_INVOKABLE bool sameImage(const QImage &a, const QImage &b) const { return !a.isNull() && a == b; }
    Q_INVOKABLE int imageWidth(const QImage &image) const { return image.width(); }
    Q_INVOKABLE bool saveImage(const QImage &image, const QString &path) const { return image.save(path); }

    // Puts a small image on the clipboard, as a screenshot tool does.
    Q_INVOKABLE void copyImage()
    {
        QImage image(6, 6, QImage::Format_RGB32);
        image.fill(Qt::green);
        QGuiApplication::clipboard()->setImage(image);
    }

private:
    RecordingContainerFileService *imports_ = nullptr;
};

// The faults a run must not print: a binding loop anywhere, a TypeError in the timeline's files, and
// an object given a second QML context (a C++ object handed to QML that QML made already). Recorded
// through the message handler Qt Test has in place, which they reach as well; the run fails on any.
QStringList &runFaults()
{
    static QStringList faults;
    return faults;
}
QtMessageHandler testLogHandler = nullptr;

bool isRunFault(const QString &message)
{
    if (message.contains(QLatin1String("setContextForObject"))
        || message.contains(QLatin1String("Binding loop detected")))
        return true;
    const bool timeline
        = message.contains(QLatin1String("/ChatWorkspace/")) || message.contains(QLatin1String("MessageListView"));
    return timeline && message.contains(QLatin1String("TypeError"));
}

void recordRunFaults(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && isRunFault(message))
        runFaults() << message;
    if (testLogHandler)
        testLogHandler(type, context, message);
}

// Every engine's network access as the program has it, so themed icons load as they would there.
// Any thread: the image readers make their own.
class TestNamFactory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager *create(QObject *parent) override
    {
        return new AppAccessManager(installedTestDesign(), parent);
    }
};

// Runs the Qt Quick Test files of tests/desktop/qml against the program's compiled resources: every
// engine imports the QML-written modules from qrc:/qml/imports and styles the controls with them, as
// the application's does.
class QmlTestSetup : public QObject
{
    Q_OBJECT

public:
    QmlTestSetup()
    {
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
        Client::initResources();
        // The controls module is the Quick Controls style, as in the program.
        QQuickStyle::setStyle(QStringLiteral(":/qml/imports/com/desktop/controls"));
    }

public slots:
    void applicationAvailable()
    {
        runAnimationsFast();
        zorbel::desktop::qml::registerTypes();
        qmlRegisterSingletonType<QmlTestKit>("com.desktop.testing", 1, 0, "QmlTestKit",
                                             [](QQmlEngine *, QJSEngine *) -> QObject * { return new QmlTestKit; });
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // Once Qt Test logs: its handler is the one the faults go on to.
        static const bool recording = [] {
            testLogHandler = qInstallMessageHandler(recordRunFaults);
            return true;
        }();
        Q_UNUSED(recording)
        engine->addImportPath(QStringLiteral("qrc:/qml/imports"));
        engine->setNetworkAccessManagerFactory(&namFactory_);
        engine->addImageProvider(IconImageProvider::name(), new IconImageProvider(&namFactory_));
        engine->addImageProvider(ResourceImageProvider::name(), new ResourceImageProvider);
        engine->setUrlInterceptor(&iconUrls_);
        QObject::connect(engine, &QQmlEngine::warnings, engine, [](const QList<QQmlError> &errors) {
            for (const QQmlError &error : errors) {
                QmlTestKit::collectedWarnings() << error.toString();
                if (error.description().contains(QLatin1String("Binding loop detected")))
                    QmlTestKit::bindingLoops() << error.toString();
            }
        });
    }

private:
    TestNamFactory namFactory_;
    IconUrlInterceptor iconUrls_;
};

// A binding loop in any file, and any of the faults above, fails the run: Qt settles a loop and
// goes on, so only a warning would tell, and a screen that measures itself twice per change draws a
// frame late.
int main(int argc, char **argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    const TestRunFolder runFolder;
    QmlTestSetup setup;
    const int failures = quick_test_main_with_setup(argc, argv, "desktop_qml", QUICK_TEST_SOURCE_DIR, &setup);
    const QStringList &loops = QmlTestKit::bindingLoops();
    for (const QString &loop : loops)
        fprintf(stderr, "FAIL!  : a binding loop: %s\n", qPrintable(loop));
    if (!runFaults().isEmpty())
        fprintf(stderr, "FAIL!  : the run printed %d warning(s) it must not:\n", int(runFaults().size()));
    for (const QString &fault : qAsConst(runFaults()))
        fprintf(stderr, "    %s\n", qPrintable(fault));
    return failures + int(loops.size()) + int(runFaults().size());
}

#include "qml_test_main.moc"
