#pragma once

// Files and directories a bench makes beside its own, removed however the bench ends: declare it
// before the objects that hold them open, so that it goes after them. And the size a bench is run
// at, from an option of its command line.
//
//   const RemovedOnExit removed {{containerPath, plainPath}};
//   const int count = countOption(arguments, QStringLiteral("--contacts"), 10000);   // -1: refused

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cstdio>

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

// The positive count after `name` in `arguments`, both taken out of them; `fallback` without the
// option, -1 (said on standard error) when what follows it is no positive count.
inline int countOption(QStringList &arguments, const QString &name, int fallback)
{
    const int option = arguments.indexOf(name);
    if (option < 0)
        return fallback;
    const int count = option + 1 < arguments.size() ? arguments.at(option + 1).toInt() : 0;
    arguments.erase(arguments.begin() + option, arguments.begin() + std::min(option + 2, int(arguments.size())));
    if (count > 0)
        return count;
    std::fprintf(stderr, "%s wants a positive count\n", qPrintable(name));
    return -1;
}

// Bytes of a chunk that differ from every other index's, so that nothing on the way can pass one
// chunk off for another.
inline QByteArray distinctChunk(int index, int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = quint32(index) * 2654435761u ^ 0x9e3779b9u;
    for (char &byte : bytes) {
        x = x * 1664525u + 1013904223u;
        byte = char(x >> 24);
    }
    return bytes;
}
