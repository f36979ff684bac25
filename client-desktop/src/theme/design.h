#pragma once

#include <QJsonDocument>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QStringList>

#include <mutex>

Q_DECLARE_LOGGING_CATEGORY(lcDesign)

// The theme catalogue: the design tokens of the theme module's design.json (colours per theme, font
// sizes), the two themes with their display names, and the current theme, which the preferences
// persist and the icon scheme draws in. The QML service makes it and hands it to QML as the object
// singleton "Design". GUI thread, but for theme(), which the icon managers of the image reader's
// thread read too.
class Design : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QJsonDocument design READ design CONSTANT)
    Q_PROPERTY(QJsonValue color READ color CONSTANT)
    Q_PROPERTY(QJsonValue fontSize READ fontSize CONSTANT)
    Q_PROPERTY(QString theme READ theme WRITE setTheme NOTIFY themeChanged)
    Q_PROPERTY(QString themeName READ themeName NOTIFY themeNameChanged)
    Q_PROPERTY(QStringList availableThemes READ availableThemes CONSTANT)

public:
    // Where the tokens are read from, once, at construction; a test may point it at a file of its own.
    static QString designPath;

    explicit Design(QObject *parent = nullptr);
    ~Design() override;

    static QStringList availableThemes();
    static QString defaultTheme();

    QJsonDocument design() const { return design_; }
    QJsonValue color() const;
    QJsonValue fontSize() const;
    // Any thread.
    QString theme() const;
    QString themeName() const { return themeName_; }

    // The colour text of key ("1" to "25", "shadow", "other-1" to "other-8") in a theme; empty when
    // the tokens lack it. Any thread: the document does not change after construction.
    QString colorOf(const QString &theme, const QString &key) const;

    // "Light" or "Dark", translated in the context "Design"; "Invalid", with a critical line, for
    // any other name.
    Q_INVOKABLE QString themeDisplayNameByName(const QString &theme) const;

public slots:
    // Any name is taken, available or not; a differing one emits preloadTheme, then themeChanged.
    void setTheme(const QString &theme);
    void setThemeName(const QString &name);

signals:
    // Before themeChanged: the icon managers rebuild their colours on it, so that whatever reacts
    // to themeChanged already gets icons of the new theme.
    void preloadTheme(const QString &theme);
    void themeChanged(const QString &theme);
    void themeNameChanged(const QString &name);

private:
    void load();
    void updateThemeName();

    QJsonDocument design_;
    mutable std::mutex themeLock_;
    QString theme_;
    QString themeName_;
};
