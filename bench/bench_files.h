#pragma once

// Files and directories a bench makes beside its own, removed however the bench ends: declare it
// before the objects that hold them open, so that it goes after them.
//
//   const RemovedOnExit removed {{containerPath, plainPath}};

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

struct RemovedOnExit
{
    QStringList paths;

    ~RemovedOnExit()
    {
        for (const QString &path : paths) {
            if (QFileInfo(path).isDir())
                QDir(path).removeRecursively();
            else
                QFile::remove(path);
        }
    }
};
