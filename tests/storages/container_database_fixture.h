#pragma once

#include "core/cryptocontainer/cryptocontainer.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>

// A new encrypted container in a temporary directory, open on the calling thread, for storages to
// keep their tables in. Its database is the one the core hands to the stage-1 storages.
class ContainerDatabaseFixture
{
public:
    ContainerDatabaseFixture() : ContainerDatabaseFixture(nullptr) { }

    // `beforeCreate` is given the container's path before the file is made: a fault layer picks
    // its target file when the file is opened.
    explicit ContainerDatabaseFixture(const std::function<void(const QString &path)> &beforeCreate)
        : container_(std::make_shared<CoreApi::CryptoContainer>(nullptr, nullptr, path()))
    {
        if (beforeCreate)
            beforeCreate(path());
        container_->createContainer(path(), QStringLiteral("pw"), 4 << 20);
        database_ = container_->getSqlDatabase();
    }

    ~ContainerDatabaseFixture() { container_->closeDB(); }

    QString path() const { return dir_.filePath(QStringLiteral("container.bin")); }
    QString directory() const { return dir_.path(); }
    bool isOpen() const { return database_.isOpen(); }
    QSqlDatabase &database() { return database_; }
    const std::shared_ptr<CoreApi::CryptoContainer> &container() const { return container_; }

    // Runs one statement with positional values; true when it ran.
    bool run(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery query(database_);
        if (!query.prepare(sql))
            return false;
        for (const QVariant &value : values)
            query.addBindValue(value);
        return query.exec();
    }

    // The first column of the first row; an invalid value when there is none.
    QVariant scalar(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery query(database_);
        if (!query.prepare(sql))
            return {};
        for (const QVariant &value : values)
            query.addBindValue(value);
        return query.exec() && query.next() ? query.value(0) : QVariant();
    }

    qint64 rows(const QString &table) { return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong(); }

private:
    QTemporaryDir dir_;
    std::shared_ptr<CoreApi::CryptoContainer> container_;
    QSqlDatabase database_;
};
