/*
 * Declares the command line options and turns their parsed values into answers for the start-up
 * code. The constructor registers the options, parse() has to run next, and the getters then read
 * the parser's result.
 */
#include "application/startup_options.h"

StartupOptions::StartupOptions()
    : profile_({QStringLiteral("p"), QStringLiteral("profile")}, QStringLiteral("Start with profile at <path>"),
               QStringLiteral("path"))
    , debug_({QStringLiteral("d"), QStringLiteral("debug")},
             QStringLiteral("Start in debug mode (with enabled logging)"))
    , distanceField_(QStringLiteral("distance-field"), QStringLiteral("Specify distance field text rendering mode"),
                     QStringLiteral("mode"))
    , highDpi_(QStringLiteral("high-dpi"), QStringLiteral("Toggle built-in High DPI support"),
               QStringLiteral("enabled"), QStringLiteral("enabled"))
    , updateManifest_(QStringLiteral("update-manifest"),
                      QStringLiteral("Check for a newer build at the manifest at <url> (empty: do not check)"),
                      QStringLiteral("url"))
{
    parser_.addVersionOption();
    parser_.addHelpOption();
    parser_.addOption(profile_);
    parser_.addOption(debug_);
    parser_.addOption(distanceField_);
    parser_.addOption(highDpi_);
    parser_.addOption(updateManifest_);
    parser_.addPositionalArgument(QStringLiteral("url"), QString(), QString());
}

void StartupOptions::parse(const QStringList &arguments)
{
    // Unknown options are the parser's process's to report.
    parser_.parse(arguments);
}

// False means an unknown mode. True with an empty variable means that the option was not given, so
// nothing needs setting; "--distance-field=Gray" gives QSG_DISTANCEFIELD_ANTIALIASING=gray.
bool StartupOptions::distanceFieldVariable(Variable *variable) const
{
    *variable = Variable();
    if (!parser_.isSet(distanceField_))
        return true;
    const QString mode = parser_.value(distanceField_).toLower();
    if (mode == QLatin1String("disabled")) {
        *variable = {"QML_DISABLE_DISTANCEFIELD", "1"};
        return true;
    }
    if (mode == QLatin1String("gray") || mode == QLatin1String("subpixel") || mode == QLatin1String("subpixel-lowq")) {
        *variable = {"QSG_DISTANCEFIELD_ANTIALIASING", mode.toLatin1()};
        return true;
    }
    return false;
}

bool StartupOptions::highDpiScaling() const
{
    // Scaling is on without the option; with it, any value but exactly "enabled" turns scaling
    // off, and case matters here.
    return !parser_.isSet(highDpi_) || parser_.value(highDpi_) == QLatin1String("enabled");
}

QString StartupOptions::profilePath() const
{
    const QString path = parser_.value(profile_);
    // An argument such as "-psn_0_1" parses as -p with the value "sn_0_1"; a value with that
    // prefix counts as no profile.
    return path.startsWith(QLatin1String("sn_")) ? QString() : path;
}

bool StartupOptions::debug() const
{
    return parser_.isSet(debug_);
}

bool StartupOptions::updateManifest(QString *address) const
{
    // False leaves the address untouched, so a caller can tell a missing option from an empty
    // address, which asks for no check.
    if (!parser_.isSet(updateManifest_))
        return false;
    *address = parser_.value(updateManifest_);
    return true;
}

QStringList StartupOptions::urls() const
{
    return parser_.positionalArguments();
}
