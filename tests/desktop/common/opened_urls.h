#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

// Stands in for the desktop's applications: every URL of the given schemes that the program hands
// to QDesktopServices::openUrl is recorded here instead of being opened, while it lives. Test thread.
class OpenedUrls : public QObject
{
    Q_OBJECT

public:
    explicit OpenedUrls(QStringList schemes) : schemes_(std::move(schemes))
    {
        for (const QString &scheme : qAsConst(schemes_))
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~OpenedUrls() override
    {
        for (const QString &scheme : qAsConst(schemes_))
            QDesktopServices::unsetUrlHandler(scheme);
    }

    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls.append(url); }

private:
    const QStringList schemes_;
};
