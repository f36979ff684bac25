/*
 * Answers GET requests for "icon" URLs from Qt resources, recolouring SVG files on the way, and
 * leaves other requests to the base class. createIconRequest() reads the file, turns known colour
 * texts into gradient references and inserts the gradient definitions those references need. The
 * definitions for the plain theme are cached in a snippet, which is rebuilt when the Design
 * signals preloadTheme; a request with substitutions has its own set built. Setup waits for the
 * first file that opens.
 */
#include "theme/app_access_manager.h"

#include "theme/design.h"
#include "theme/network_reply_device_wrapper.h"

#include "core/utils/thread_sanitizer.h"

#include <QBuffer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcAccessManager, "app.accessManager", QtWarningMsg)

const QString AppAccessManager::keysPath = QStringLiteral(":/qml/imports/com/desktop/target/images/keys.json");

namespace {

constexpr int kFirstColor = 1;
constexpr int kLastColor = 25;

const QString kThemeItem = QStringLiteral("theme");

QString definition(int number, const QString &color)
{
    // The id is the bare colour number, so definition(3, color) is what a fill of "url(#3)" finds.
    return QStringLiteral("<linearGradient id=\"%1\"><stop stop-color=\"%2\"/></linearGradient>")
        .arg(number)
        .arg(color);
}

// The colour number a substitution's name asks for: exactly "1" to "25", no sign, no leading zero.
int colorNumber(const QString &name)
{
    bool ok = false;
    const int number = name.toInt(&ok);
    // Converting the number back catches spellings toInt() accepts: "05" parses as 5, but "5"
    // differs from "05", so it is rejected. Zero can mean "no colour" because the numbers start at
    // 1.
    if (!ok || number < kFirstColor || number > kLastColor || QString::number(number) != name)
        return 0;
    return number;
}

// The query's substitutions, the last item for a colour winning; the theme item and names that are
// no colour number are left out.
QHash<int, QString> substitutionsOf(const QUrl &url)
{
    QHash<int, QString> substitutions;
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    for (const auto &item : items) {
        if (item.first == kThemeItem)
            continue;
        if (const int number = colorNumber(item.first))
            substitutions.insert(number, item.second);
    }
    return substitutions;
}

} // namespace

AppAccessManager::AppAccessManager(Design *design, QObject *parent) : QNetworkAccessManager(parent), design_(design)
{ }

AppAccessManager::~AppAccessManager()
{
    // On an engine's thread, whose end the engine's owner waits for under Qt's locks: what this
    // manager read of the design happens before the design is deleted (Design's destructor).
    if (design_)
        zorbel::tsanRelease(design_.data());
}

QNetworkReply *AppAccessManager::createRequest(Operation operation, const QNetworkRequest &request,
                                               QIODevice *outgoingData)
{
    if (operation == GetOperation && request.url().scheme() == QLatin1String("icon"))
        return createIconRequest(request);
    return QNetworkAccessManager::createRequest(operation, request, outgoingData);
}

QNetworkReply *AppAccessManager::createIconRequest(const QNetworkRequest &request)
{
    auto *reply = new NetworkReplyDeviceWrapper(this);
    reply->setOperation(GetOperation);
    reply->setRequest(request);
    reply->setUrl(request.url());
    const QHash<int, QString> substitutions = substitutionsOf(request.url());

    // A leading colon makes the URL path a Qt resource path: "/a/b.svg" becomes ":/a/b.svg", and
    // the fallback below then tries ":/a/b_light.svg".
    QString path = QLatin1Char(':') + request.url().path(QUrl::FullyDecoded);
    if (!QFile::exists(path) && design_)
        path.replace(QLatin1String(".svg"), QLatin1String("_light.svg"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Reported finished like any other reply, so an image shows its error instead of waiting;
        // opened first, since opening clears the error text.
        reply->setDevice(nullptr);
        reply->setError(QNetworkReply::UnknownContentError, QStringLiteral("Can not open resource file: %1").arg(path));
        qCWarning(lcAccessManager).noquote() << reply->errorString();
        return reply;
    }
    QByteArray data = file.readAll();
    ensureInitialized();
    // Content that does not begin with the svg tag, such as a PNG or an SVG with an XML
    // declaration, is served as stored. The design_ check also protects getThemeSvgInclude(),
    // which uses the pointer unchecked.
    if (data.startsWith("<svg") && design_) {
        // Must come before the insertion: the definitions hold plain colour texts, and one that
        // matches a key would itself be turned into a reference.
        for (auto key = colorKeys_.cbegin(); key != colorKeys_.cend(); ++key)
            data.replace(key.key(), key.value());
        // The first '>' ends the opening svg tag, so the definitions land at the start of its
        // content.
        const int insideSvg = data.indexOf('>') + 1;
        data.insert(insideSvg, getThemeSvgInclude(substitutions).toLatin1());
    }
    // The reply is the buffer's parent, so the data lives as long as the reply. The data is set
    // before opening because QBuffer ignores setData() while open.
    auto *buffer = new QBuffer(reply);
    buffer->setData(data);
    buffer->open(QIODevice::ReadOnly);
    reply->setDevice(buffer);
    return reply;
}

void AppAccessManager::ensureInitialized()
{
    // Without a design the flag stays false and nothing is set up.
    if (initialized_ || !design_)
        return;
    // If this manager lives on another thread than the one that emits, Qt queues the call to this
    // manager's thread, so the snippet is not changed while a request here is using it.
    connect(design_.data(), &Design::preloadTheme, this, &AppAccessManager::updateSvgStylingSnippet);
    loadColorKeys();
    updateSvgStylingSnippet();
    initialized_ = true;
}

void AppAccessManager::loadColorKeys()
{
    QFile file(keysPath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCCritical(lcAccessManager).noquote() << "The SVG color keys file not found!" << keysPath;
        // The map stays empty, so colour texts remain as they are, while references already
        // written in a file still find their gradients.
        return;
    }
    colorKeys_.clear();
    const QJsonObject keys = QJsonDocument::fromJson(file.readAll()).object();
    // An entry that maps a colour text to "3" makes that text "url(#3)". The value must be a JSON
    // string, since toString() gives an empty text for a number.
    for (auto key = keys.constBegin(); key != keys.constEnd(); ++key)
        colorKeys_.insert(key.key().toLatin1(), QStringLiteral("url(#%1)").arg(key.value().toString()).toLatin1());
}

void AppAccessManager::updateSvgStylingSnippet()
{
    svgStylingSnippet_.clear();
    if (!design_)
        return;
    const QString theme = design_->theme();
    // The loop has no upper bound of its own: it ends at the first number the theme has no colour
    // for. Colours must therefore be numbered without gaps, or those after a gap get no
    // definition.
    for (int number = kFirstColor;; ++number) {
        const QString color = design_->colorOf(theme, QString::number(number));
        if (color.isEmpty())
            break;
        svgStylingSnippet_ += definition(number, color);
    }
}

QString AppAccessManager::getThemeSvgInclude(const QHash<int, QString> &substitutions) const
{
    if (substitutions.isEmpty())
        return svgStylingSnippet_;
    // Read once, so that a theme change on the GUI thread cannot mix two themes in one icon.
    const QString theme = design_->theme();
    QString include;
    for (int number = kFirstColor;; ++number) {
        // The theme's own colour is looked up even for a substituted number, because it decides
        // where the list ends.
        const QString own = design_->colorOf(theme, QString::number(number));
        if (own.isEmpty())
            break;
        const auto substitution = substitutions.constFind(number);
        // With the item 3=12, id 3 gets the colour of key 12 while the other ids keep their own.
        include
            += definition(number, substitution == substitutions.cend() ? own : design_->colorOf(theme, *substitution));
    }
    return include;
}

#include "moc_app_access_manager.cpp"
