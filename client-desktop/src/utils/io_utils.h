#pragma once

#include "base/int64.h"

#include <QObject>
#include <QString>

// File operations on file URLs, and file-name operations, for QML (a singleton) and the desktop
// code. A URL text without the "file" scheme names no local file: its operations answer false,
// empty or 0. GUI thread for the QML object; the static members from any thread.
class IoUtils : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE static bool isFile(const QString &url);
    Q_INVOKABLE static bool isFileReadable(const QString &url);
    // "qrc:/a" is looked for as ":/a"; any other text as it stands.
    Q_INVOKABLE static bool isResourceExist(const QString &url);
    Q_INVOKABLE static bool copyFile(const QString &fileUrl, const QString &destinationUrl);
    Q_INVOKABLE static bool deleteFile(const QString &url);
    Q_INVOKABLE static QString getFileName(const QString &url);
    Q_INVOKABLE static Int64 getFileSize(const QString &url);
    // The text after the last "."; empty without one.
    Q_INVOKABLE static QString getFileExtension(const QString &fileName);
    // A bare name that no caller can turn into a path outside its folder: separators, NUL and
    // control characters become "_", and an empty name, "." or ".." becomes "_".
    Q_INVOKABLE static QString escapeFileName(const QString &fileName);
};
