/*
 * Loads the design tokens from a JSON resource at construction, answers colour lookups by theme
 * and key, and holds the current theme with its display name. setTheme() stores the theme, then
 * emits preloadTheme and themeChanged, and the latter updates the display name. The theme is
 * guarded by a mutex because icon managers read it from other threads; the tokens are read without
 * a lock, so load() must not run once such readers exist.
 */
#include "theme/design.h"

#include "base/gui_affinity.h"
#include "core/utils/thread_sanitizer.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>

Q_LOGGING_CATEGORY(lcDesign, "app.design")

QString Design::designPath = QStringLiteral(":/qml/imports/com/desktop/target/design.json");

namespace {

// Parallel to Design::availableThemes(); made once, in the language installed by then.
const QStringList &displayNames()
{
    static const QStringList names {QCoreApplication::translate("Design", "Light"),
                                    QCoreApplication::translate("Design", "Dark")};
    return names;
}

} // namespace

Design::Design(QObject *parent) : QObject(parent), theme_(defaultTheme())
{
    // load() sets the first display name itself; the connection below serves later theme changes.
    load();
    connect(this, &Design::themeChanged, this, &Design::updateThemeName);
}

Design::~Design()
{
    // The icon managers of QML's engines read the design on the engines' threads until they are
    // deleted there, before those threads end; whoever deletes the design has waited for that.
    zorbel::tsanAcquire(this);
}

QStringList Design::availableThemes()
{
    return {QStringLiteral("light"), QStringLiteral("dark")};
}

QString Design::defaultTheme()
{
    return availableThemes().first();
}

QJsonValue Design::color() const
{
    return design_.object().value(QLatin1String("color"));
}

QJsonValue Design::fontSize() const
{
    return design_.object().value(QLatin1String("size")).toObject().value(QLatin1String("font"));
}

QString Design::theme() const
{
    const std::lock_guard<std::mutex> lock(themeLock_);
    return theme_;
}

QString Design::colorOf(const QString &theme, const QString &key) const
{
    // A missing level reads as an empty object, so an unknown theme or key ends as an empty string
    // instead of an error. The icon manager relies on that to find the last numbered colour.
    return color().toObject().value(theme).toObject().value(key).toString();
}

QString Design::themeDisplayNameByName(const QString &theme) const
{
    static const bool inStep = displayNames().size() == availableThemes().size();
    if (!inStep) {
        qCCritical(lcDesign) << "themeDisplayNameByName"
                             << "Display names are out of sync with available themes";
        return QStringLiteral("Invalid");
    }
    // The position links the two lists: "dark" is at index 1 and so gets the second display name.
    const int index = availableThemes().indexOf(theme);
    if (index < 0) {
        qCCritical(lcDesign) << "themeDisplayNameByName"
                             << "Invalid theme name:" << theme;
        return QStringLiteral("Invalid");
    }
    return displayNames().at(index);
}

void Design::setTheme(const QString &theme)
{
    GUI_THREAD_ONLY();
    {
        // The lock ends with this block, before the signals. Slots such as updateThemeName() call
        // theme(), which takes the same non-recursive mutex and would deadlock if it were still
        // held.
        const std::lock_guard<std::mutex> lock(themeLock_);
        if (theme_ == theme)
            return;
        theme_ = theme;
    }
    // Sent first, so that directly connected icon managers have rebuilt their colours before
    // themeChanged makes views react.
    emit preloadTheme(theme);
    emit themeChanged(theme);
}

void Design::setThemeName(const QString &name)
{
    if (themeName_ == name)
        return;
    themeName_ = name;
    emit themeNameChanged(name);
}

void Design::load()
{
    QFile file(designPath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCCritical(lcDesign).noquote() << "Design not found!" << designPath;
        return;
    }
    QJsonParseError error {};
    design_ = QJsonDocument::fromJson(file.readAll(), &error);
    // A broken file reads as no tokens at all: every colour then falls back to the style's own.
    if (error.error != QJsonParseError::NoError)
        qCCritical(lcDesign).noquote() << "Design does not parse:" << designPath << error.errorString();
    // Reached after a parse error too, since the name depends on the current theme and not on the
    // file.
    updateThemeName();
}

void Design::updateThemeName()
{
    setThemeName(themeDisplayNameByName(theme()));
}

#include "moc_design.cpp"
