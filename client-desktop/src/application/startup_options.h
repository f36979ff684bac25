#pragma once

#include <QByteArray>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

// The application's command line: the options in the order --help lists them, and what they ask
// for, read before the application object exists (some of them shape it). Errors, --help and
// --version are left to the parser's process once the application object is there.
// GUI thread, during start-up.
class StartupOptions
{
public:
    // An environment variable the text renderer reads.
    struct Variable
    {
        QByteArray name;
        QByteArray value;
    };

    StartupOptions();

    // arguments: the whole command line, the program first.
    void parse(const QStringList &arguments);
    QCommandLineParser &parser() { return parser_; }

    // False for a distance-field mode the renderer does not know; *variable is left without a name
    // when the option is absent.
    bool distanceFieldVariable(Variable *variable) const;
    // On unless the option names anything but "enabled".
    bool highDpiScaling() const;
    // Empty for the default profile: none given, or a session-restore argument of another desktop
    // ("sn_" and a number).
    QString profilePath() const;
    bool debug() const;
    // Whether --update-manifest was given, and its address into *address (empty: no check).
    bool updateManifest(QString *address) const;
    QStringList urls() const;

private:
    QCommandLineParser parser_;
    const QCommandLineOption profile_;
    const QCommandLineOption debug_;
    const QCommandLineOption distanceField_;
    const QCommandLineOption highDpi_;
    const QCommandLineOption updateManifest_;
};
