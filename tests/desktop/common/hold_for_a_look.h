#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTest>

// Holds the window for a person (or a script with a screenshot tool) to look at, when the
// environment names a folder: writes "<dir>/<name>" and waits until it is removed. Test (GUI)
// thread; the wait runs its events.
inline void holdForALook(const QString &name)
{
    const QString dir = qEnvironmentVariable("ZORBEL_TEST_HOLD_DIR");
    if (dir.isEmpty())
        return;
    QFile marker(QDir(dir).filePath(name));
    if (!marker.open(QIODevice::WriteOnly))
        return;
    marker.close();
    if (!QTest::qWaitFor([&] { return !QFileInfo::exists(marker.fileName()); }, 600000))
        qWarning("nobody looked within ten minutes: %s", qPrintable(marker.fileName()));
}
