#pragma once

// A new encrypted container for a bench, in the directory named first on the command line or else
// in a temporary one, replacing a file of the same name there. The file goes with it, unless it is
// kept: then a file left by an earlier run is opened as it stands (`reused()`), and stays after.
//
//   BenchContainer bench(arguments, QStringLiteral("x_bench.bin"));
//   if (!bench.isOpen()) return 1;        the reason is on standard error
//   bench.database(), bench.container(), bench.directory()

#include "core/cryptocontainer/cryptocontainer.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

class BenchContainer
{
public:
    enum class Keeping { Remove, Keep };

    BenchContainer(const QStringList &arguments, const QString &fileName, Keeping keeping = Keeping::Remove)
        : directory_(!arguments.isEmpty() ? arguments.first() : temporary_.path()), keeping_(keeping)
    {
        if (!QDir(directory_).exists()) {
            std::fprintf(stderr, "no directory to work in\n");
            return;
        }
        if (keeping_ == Keeping::Keep && arguments.isEmpty()) {
            std::fprintf(stderr, "a kept container needs a directory\n");
            return;
        }
        path_ = QDir(directory_).absoluteFilePath(fileName);
        reused_ = keeping_ == Keeping::Keep && QFile::exists(path_);
        if (!reused_)
            QFile::remove(path_);
        container_ = std::make_shared<CoreApi::CryptoContainer>(nullptr, nullptr, path_);
        if (reused_)
            container_->openContainer(path_, QStringLiteral("bench"));
        else
            container_->createContainer(path_, QStringLiteral("bench"), 4 << 20);
        database_ = container_->getSqlDatabase();
        if (!database_.isOpen())
            std::fprintf(stderr, "the container did not open\n");
    }

    ~BenchContainer()
    {
        if (!container_)
            return;
        container_->closeDB();
        if (keeping_ == Keeping::Remove)
            QFile::remove(path_);
    }

    BenchContainer(const BenchContainer &) = delete;
    BenchContainer &operator=(const BenchContainer &) = delete;

    bool isOpen() const { return database_.isOpen(); }
    // The container was left by an earlier run and opened, not made.
    bool reused() const { return reused_; }
    const QString &directory() const { return directory_; }
    QSqlDatabase database() const { return database_; }
    const std::shared_ptr<CoreApi::CryptoContainer> &container() const { return container_; }

private:
    QTemporaryDir temporary_;
    QString directory_;
    QString path_;
    Keeping keeping_ = Keeping::Remove;
    bool reused_ = false;
    std::shared_ptr<CoreApi::CryptoContainer> container_;
    QSqlDatabase database_;
};
