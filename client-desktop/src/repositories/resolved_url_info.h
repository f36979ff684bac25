#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

// A link as the core resolved it: kind 0 nothing resolved, 1 both texts set, 2 only url set. A
// value; any thread.
struct ResolvedUrlInfo
{
    Q_GADGET
    Q_PROPERTY(QString url MEMBER url)
    Q_PROPERTY(QString originalUrl MEMBER originalUrl)

public:
    QString url;
    QString originalUrl;
    qint32 kind = 0;
};

Q_DECLARE_METATYPE(ResolvedUrlInfo)
