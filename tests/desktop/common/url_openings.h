#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

// Whatever asks the desktop to open a URL of the schemes it is set for, kept instead of opened. Test
// thread.
class UrlOpenings : public QObject
{
    Q_OBJECT

public:
    explicit UrlOpenings(const QStringList &schemes) : schemes_(schemes)
    {
        for (const QString &scheme : schemes_)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlOpenings() override
    {
        for (const QString &scheme : schemes_)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened << url; }

private:
    QStringList schemes_;
};
