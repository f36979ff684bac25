#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

// A link as the core resolved it. A value; any thread.
struct ResolvedUrlInfo
{
    Q_GADGET
    Q_PROPERTY(QString url MEMBER url)
    Q_PROPERTY(QString originalUrl MEMBER originalUrl)

public:
    // Which of the texts are set.
    enum class Kind : qint32 {
        Unresolved = 0,
        BothUrls = 1,
        UrlOnly = 2,
    };
    Q_ENUM(Kind)

    QString url;
    QString originalUrl;
    Kind kind = Kind::Unresolved;
};

Q_DECLARE_METATYPE(ResolvedUrlInfo)
