#include "qmlhost/ui_service_qml.h"

#include "application/application.h"
#include "base/gui_affinity.h"
#include "entries/call_message_entry.h"
#include "entries/message_entry.h"
#include "interfaces/i_message_repository.h"
#include "links/app_link_service.h"
#include "presenters/tray_presenter.h"
#include "qmlhost/async_image_provider.h"
#include "qmlhost/icon_image_provider.h"
#include "qmlhost/image_provider.h"
#include "qmlhost/image_viewer_provider.h"
#include "qmlhost/notification_system.h"
#include "qmlhost/qml_registration.h"
#include "records/chat.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"
#include "settings/application_settings.h"
#include "settings/client_features.h"
#include "settings/client_properties.h"
#include "settings/navigation.h"
#include "theme/app_access_manager.h"
#include "theme/design.h"
#include "utils/app_utils.h"

#include "core/utils/thread_sanitizer.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImageReader>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QProxyStyle>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QResource>
#include <QTranslator>
#include <QUrlQuery>

#include <atomic>
#include <climits>

namespace {

bool isMissedCallNotice(MessageEntry &message)
{
    auto *call = dynamic_cast<CallMessageEntry *>(&message);
    return call != nullptr && call->state() == CallMessageEntry::Missed;
}

const QString kFontsDir = QStringLiteral(":/qml/imports/com/desktop/target/fonts/");

// A face the resources hold uncompressed is handed over where it lies, in the program's mapped file,
// of which only the pages read become resident; a face loaded by name would be read whole into a copy
// on the heap and kept there for the process's life (4 MiB for the theme's seven faces).
void addApplicationFace(const QString &path)
{
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression) {
        QFontDatabase::addApplicationFontFromData(
            QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), int(resource.size())));
        return;
    }
    QFontDatabase::addApplicationFont(path);
}
// The theme's faces carry no emoji: without a colour face behind them a thumbs-up is a box.
const QStringList kThemeFamilies {QStringLiteral("Lato"), QStringLiteral("Comfortaa")};
const QString kEmojiFamily = QStringLiteral("Noto Color Emoji");

// Chained in front of the filter in force, so the core's category rules, applied whenever it
// likes, keep working: the engine's warnings about connections to missing signals are dropped.
// Qt calls the filter on whatever thread registers a category, from the moment it is installed,
// which is before the previous filter is known here.
std::atomic<QLoggingCategory::CategoryFilter> previousFilter {nullptr};

void quietConnectionsFilter(QLoggingCategory *category)
{
    if (const QLoggingCategory::CategoryFilter previous = previousFilter.load())
        previous(category);
    if (qstrcmp(category->categoryName(), "qt.qml.connections") == 0)
        category->setEnabled(QtWarningMsg, false);
}

void quietConnectionWarnings()
{
    static const bool installed = [] {
        previousFilter.store(QLoggingCategory::installFilter(quietConnectionsFilter));
        return true;
    }();
    Q_UNUSED(installed)
}

// The application's style, but for the menu bar's overflow arrow: the style looks for its picture
// under file names that do not all exist, and a missing name is tried with the suffix of every
// format there is, which loads every image-format plugin installed. The style's own pixmap of the
// arrow is built in.
class OverflowArrowStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap pixmap, const QStyleOption *option, const QWidget *widget) const override
    {
        if (pixmap == SP_ToolBarHorizontalExtensionButton || pixmap == SP_ToolBarVerticalExtensionButton)
            return QIcon(baseStyle()->standardPixmap(pixmap, option, widget));
        return QProxyStyle::standardIcon(pixmap, option, widget);
    }
};

} // namespace

const QStringList UiService_QML::I18nFiles {QStringLiteral("client-desktop"), QStringLiteral("_base"),
                                            QStringLiteral("zorbel")};

QNetworkAccessManager *UiService_QML::NamFactory::create(QObject *parent)
{
    if (!design_)
        qCritical() << Q_FUNC_INFO << "Design not available at the time of QNAM request";
    auto *manager = new AppAccessManager(design_, parent);
    // The engine's threads call this; deleting the engine waits for them (stop), under Qt's locks.
    zorbel::tsanRelease(this);
    return manager;
}

UiService_QML::UiService_QML(const RootObjects &root, QObject *parent)
    : UiServiceInterface(parent)
    , root_(root)
    , navigation_(std::make_unique<Navigation>())
    , clock_([] { return QDateTime::currentMSecsSinceEpoch(); })
{ }

UiService_QML::~UiService_QML()
{
    notificationSystem_.reset();
    // The engine is a child, which QObject would delete only after the factory and the navigation
    // object it uses are gone.
    delete engine_;
    zorbel::tsanAcquire(&namFactory_);
    if (menuBar_ != nullptr)
        menuBar_->deleteLater();
}

void UiService_QML::start()
{
    GUI_THREAD_ONLY();
    notificationSystem_.reset(new NotificationSystem);
    notificationSystem_->setNetworkAccessManagerFactory(&namFactory_);
    notificationSystem_->setActivator([this] { activateApplicationWindow(); });
    lastActionTime_ = 0;
    initLocale(QLocale::system(), QCoreApplication::instance());

    design_ = new Design(this);
    namFactory_.design_ = design_;
    // One for the service's life: a later start finds it, with the tray icon it shows.
    if (trayPresenter_ == nullptr) {
        trayPresenter_ = new TrayPresenter(this, this);
        connect(trayPresenter_, &TrayPresenter::quitRequested, QCoreApplication::instance(), &QCoreApplication::quit);
        trayPresenter_->setIconLoader([this](const QString &path) { return themedIcon(design_, path); });
    }
    auto &shared = zorbel::desktop::qml::sharedObjects();
    shared.design = design_;
    shared.trayPresenter = trayPresenter_;
    shared.settings = root_.settings;
    shared.features = root_.features;
    shared.clientProperties = root_.clientProperties;
    shared.appLinkService = root_.appLinkService;

    if (root_.settings) {
        design_->setTheme(root_.settings->theme());
        connect(design_, &Design::themeChanged, root_.settings, &ApplicationSettings::setTheme);
        connect(root_.settings, &ApplicationSettings::themeChanged, design_, &Design::setTheme);
        // Again, in case the store answered differently once the catalogue was bound to it.
        design_->setTheme(root_.settings->theme());
    }

    initStyle();
    loadFonts();
    zorbel::desktop::qml::registerTypes();

    engine_ = new QQmlApplicationEngine(this);
    connect(engine_, &QQmlEngine::quit, QCoreApplication::instance(), &QCoreApplication::quit);
    initEngine(engine_);
    notificationSystem_->setEngine(engine_);
    quietConnectionWarnings();
    makeConnection();
    createApplicationWindow();
    createGlobalMenu();
}

void UiService_QML::stop()
{
    GUI_THREAD_ONLY();
    // Its popups close with it.
    notificationSystem_.reset();
    delete engine_;
    zorbel::tsanAcquire(&namFactory_);
    engine_ = nullptr;
    window_ = nullptr;
    delete design_;
    design_ = nullptr;
    namFactory_.design_ = nullptr;
}

QLocale UiService_QML::initLocale(const QLocale &system, QObject *translatorParent, const QString &directory)
{
    QLocale locale = system;
    {
        QTranslator probe;
        if (!probe.load(QStringLiteral("%1/client-desktop_%2").arg(directory, system.name())))
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
    }
    QLocale::setDefault(locale);

    for (const QString &base : I18nFiles) {
        auto *translator = new QTranslator(translatorParent);
        if (!translator->load(locale, base, QStringLiteral("_"), directory, QStringLiteral(".qm"))) {
            qWarning() << "initLocale"
                       << "Unable to load" << base << "translation!";
            delete translator;
            continue;
        }
        if (translator->isEmpty()) {
            qDebug() << "initLocale"
                     << "Skip empty translation" << translator->filePath();
            delete translator;
            continue;
        }
        if (!QCoreApplication::installTranslator(translator))
            qWarning() << "initLocale"
                       << "Unable to install" << translator->filePath() << "translation!";
    }

    // Qt's own texts; a missing file changes nothing.
    auto *qtTranslator = new QTranslator(translatorParent);
    (void)qtTranslator->load(QStringLiteral("qt_") + locale.name(),
                             QLibraryInfo::location(QLibraryInfo::TranslationsPath));
    QCoreApplication::installTranslator(qtTranslator);
    return locale;
}

void UiService_QML::initStyle()
{
    // Only before the first engine imports the controls: a later start keeps the style in force.
    static const bool set = [] {
        QQuickStyle::setStyle(QStringLiteral(":/qml/imports/com/desktop/controls"));
        return true;
    }();
    Q_UNUSED(set)
}

void UiService_QML::loadFonts()
{
    const QDir fonts(kFontsDir);
    for (const char *pattern : {"*.ttf", "*.otf"}) {
        const auto faces = fonts.entryInfoList({QLatin1String(pattern)}, QDir::Files, QDir::Unsorted);
        for (const QFileInfo &face : faces)
            addApplicationFace(face.absoluteFilePath());
    }
    // The substitute list keeps a name once, whatever the number of starts.
    for (const QString &family : kThemeFamilies)
        QFont::insertSubstitution(family, kEmojiFamily);
    QGuiApplication::setFont(QFont(QStringLiteral("Lato")));
}

void UiService_QML::initEngine(QQmlEngine *engine)
{
    engine->setNetworkAccessManagerFactory(&namFactory_);
    // The engine owns the providers.
    engine->addImageProvider(ImageProvider::name(), new ImageProvider);
    engine->addImageProvider(AsyncImageProvider::name(), new AsyncImageProvider);
    engine->addImageProvider(AppUtils::getImageProviderName(), new ImageViewerProvider);
    engine->addImageProvider(IconImageProvider::name(), new IconImageProvider(&namFactory_));
    engine->addImageProvider(ResourceImageProvider::name(), new ResourceImageProvider);
    engine->setUrlInterceptor(&iconUrls_);
    engine->rootContext()->setContextProperty(QStringLiteral("globalNavigation"), navigation_.get());
    engine->rootContext()->setContextProperty(QStringLiteral("windowPlaceCategory"),
                                              windowPlaceCategory(profileDirectory_));
    engine->addImportPath(QStringLiteral("qrc:/qml/imports"));
}

ImageViewerProvider *UiService_QML::imageViewerProvider()
{
    if (engine_ == nullptr)
        return nullptr;
    return static_cast<ImageViewerProvider *>(engine_->imageProvider(AppUtils::getImageProviderName()));
}

void UiService_QML::createApplicationWindow()
{
    GUI_THREAD_ONLY();
    if (!engine_)
        return;
    engine_->load(QUrl(QStringLiteral("qrc:/qml/application.qml")));
    const auto roots = engine_->rootObjects();
    if (roots.isEmpty() || !roots.first()->isWindowType())
        return;
    window_ = qobject_cast<QWindow *>(roots.first());
    if (notificationSystem_)
        notificationSystem_->setApplicationWindow(window_);
    window_->installEventFilter(this);
}

QPixmap UiService_QML::themedIcon(Design *design, const QString &path)
{
    const QUrl url(path);
    if (design == nullptr || url.scheme() != QLatin1String("icon"))
        return {};
    // The icon scheme answers at once from the resources; nothing goes over a network.
    AppAccessManager manager(design);
    const std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
    QByteArray svg = reply->readAll();
    QBuffer buffer(&svg);
    QImageReader reader(&buffer, "svg");
    // A reader that may still detect the format asks every plugin whether it reads "svg".
    reader.setAutoDetectImageFormat(false);
    reader.setScaledSize(QSize(kTrayIconSide, kTrayIconSide));
    return QPixmap::fromImage(reader.read());
}

void UiService_QML::makeConnection()
{
    auto *chats = Registry::object<ChatRepository>();
    if (chats == nullptr) {
        qCritical() << "makeConnection"
                    << "Chat repository is not available!";
        return;
    }
    // Unique: a second start connects nothing twice.
    connect(chats, &ChatRepository::totalUnreadMessageCountChanged, this,
            &UiService_QML::onTotalUnreadMessageCountChanged, Qt::UniqueConnection);
    auto *messages = Registry::object<IMessageRepository>();
    if (messages == nullptr)
        return;
    connect(messages, &IMessageRepository::messageAdded, this, &UiService_QML::onMessageAdded, Qt::UniqueConnection);
}

void UiService_QML::onMessageAdded(qint64 chatId, qint64 messageId)
{
    auto *messages = Registry::object<IMessageRepository>();
    const QSharedPointer<MessageEntry> message = messages ? messages->findMessage(messageId) : nullptr;
    if (!message || message->direction() != MessageEntry::Incoming)
        return;
    // The notice of a call the user took part in tells nothing new; a missed one does.
    if (message->type() == MessageEntry::Call && !isMissedCallNotice(*message))
        return;
    if (trayPresenter_ != nullptr && trayPresenter_->inTray() && root_.settings != nullptr
        && !root_.settings->showNotificationInTray())
        return;
    auto *chats = Registry::object<ChatRepository>();
    QSharedPointer<Chat> chat = chats ? chats->findChat(chatId) : nullptr;
    // A record made here is loaded too: left a ghost in the cache, the chat list would show it so.
    if (!chat && chats && chatId != 0) {
        chat = chats->getChatById(chatId);
        chats->load(chat);
    }
    if ((chat && !chat->getMuted()) || message->isMentioned())
        showMessageNotification(chatId, messageId, messageLifetimeMs_);
}

void UiService_QML::onTotalUnreadMessageCountChanged(int count)
{
    if (trayPresenter_ != nullptr)
        trayPresenter_->onTotalUnreadMessageCountChanged(count);
    if (auto *application = qobject_cast<Application *>(QCoreApplication::instance()))
        application->setIconCounter(count);
}

void UiService_QML::createGlobalMenu()
{
    GUI_THREAD_ONLY();
    if (menuBar_ != nullptr)
        return;
    if (dynamic_cast<OverflowArrowStyle *>(QApplication::style()) == nullptr)
        QApplication::setStyle(new OverflowArrowStyle(QApplication::style()->objectName()));
    menuBar_ = new QMenuBar;
    minimizeAction_ = new QAction(tr("Minimize"), menuBar_);
    maximizeAction_ = new QAction(tr("Maximize"), menuBar_);
    windowMenu_ = menuBar_->addMenu(tr("Window"));
    windowMenu_->addAction(minimizeAction_);
    if (trayPresenter_ == nullptr)
        return;
    connect(minimizeAction_, &QAction::triggered, trayPresenter_, &TrayPresenter::hideIntoTray);
    connect(maximizeAction_, &QAction::triggered, trayPresenter_, &TrayPresenter::restoreFromTray);
    connect(trayPresenter_, &TrayPresenter::minimizeToTray, windowMenu_, [this] {
        windowMenu_->removeAction(minimizeAction_);
        windowMenu_->addAction(maximizeAction_);
    });
    connect(trayPresenter_, &TrayPresenter::restoreFromTray, windowMenu_, [this] {
        windowMenu_->removeAction(maximizeAction_);
        windowMenu_->addAction(minimizeAction_);
    });
}

QString UiService_QML::windowPlaceCategory(const QString &profileDirectory)
{
    if (profileDirectory.isEmpty())
        return QStringLiteral("ui");
    const QByteArray digest = QCryptographicHash::hash(profileDirectory.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("ui/profile-") + QString::fromLatin1(digest.toHex().left(16));
}

void UiService_QML::activateApplicationWindow()
{
    GUI_THREAD_ONLY();
    if (!window_)
        return;
    const Qt::WindowStates states = window_->windowStates() & ~Qt::WindowMinimized;
    window_->setWindowStates(states);
    if (states & Qt::WindowMaximized)
        window_->showMaximized();
    else
        window_->showNormal();
    window_->raise();
    window_->requestActivate();
}

void UiService_QML::showSplashWindow()
{
    navigation_->setDestination(Navigation::Splash);
}

void UiService_QML::showOnboarding()
{
    navigation_->setDestination(Navigation::Onboarding);
}

void UiService_QML::showRegistrationWindow()
{
    navigation_->showRegistration();
}

void UiService_QML::showOpenContainerWindow()
{
    navigation_->setDestination(Navigation::OpenContainer);
}

void UiService_QML::showSessionDestroyedWindow()
{
    navigation_->setDestination(Navigation::ThisSessionDestroyed);
}

void UiService_QML::showNeedRecreateContainerWindow()
{
    navigation_->setDestination(Navigation::NeedRecreateContainer);
}

void UiService_QML::showImportDataWindow()
{
    // The view goes on to the main window by itself once nothing is left to import.
    navigation_->setDestination(Navigation::ImportData);
}

void UiService_QML::showMainWindow()
{
    navigation_->setDestination(Navigation::MainWindow);
}

void UiService_QML::showUpdateWindow()
{
    navigation_->setDestination(Navigation::Update);
}

void UiService_QML::showAlert(const QString &text, unsigned timeout)
{
    Q_UNUSED(timeout)
    qDebug().nospace() << "ALERT! " << text;
}

void UiService_QML::showMessageNotification(qint64 chatId, qint64 messageId, unsigned lifetime)
{
    if (notificationSystem_)
        notificationSystem_->showNotification(chatId, messageId, int(qMin(lifetime, unsigned(INT_MAX))));
}

QUrl UiService_QML::makeAvatarUrl(const QString &path, qint64 id) const
{
    QUrl url;
    url.setScheme(QStringLiteral("image"));
    url.setHost(QStringLiteral("zorbel"));
    url.setPath(QLatin1Char('/') + path);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("unique"), QString::number(clock_()));
    query.addQueryItem(QStringLiteral("id"), QString::number(id));
    url.setQuery(query);
    return url;
}

QUrl UiService_QML::makeMessageThumbnailUrl(qint64 messageId, bool synchronous) const
{
    return AppUtils::makeMessageThumbnailUrl(messageId, synchronous);
}

void UiService_QML::setClock(std::function<qint64()> clock)
{
    clock_ = std::move(clock);
}

bool UiService_QML::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != window_)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::KeyPress:
        noteUserAction();
        break;
    case QEvent::FocusOut:
        emit userFocusLost();
        break;
    default:
        break;
    }
    return false;
}

void UiService_QML::noteUserAction()
{
    const qint64 now = clock_();
    if (now == lastActionTime_)
        return;
    lastActionTime_ = now;
    emit userLastActionTimeChanged(now);
}

#include "moc_ui_service_qml.cpp"
