#pragma once

#include "records/loadable.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

// One file or folder of the encrypted container as the file browser shows it. The file repository
// owns it and the mapper fills all of it at once. Data only. GUI thread.
class FileInfo : public ILoadableObject
{
    Q_GADGET

public:
    explicit FileInfo(qint64 id) : ILoadableObject(id) { }

    QString getName() const { return name_; }
    QUrl getThumbnailUrl() const { return thumbnailUrl_; }
    QString getType() const { return type_; }
    QDateTime getLastModified() const { return lastModified_; }
    qint64 getSize() const { return size_; }
    bool getIsFolder() const { return isFolder_; }
    qint64 getInitiatorId() const { return initiatorId_; }

    void setName(const QString &name) { name_ = name; }
    void setThumbnailUrl(const QUrl &url) { thumbnailUrl_ = url; }
    void setType(const QString &type) { type_ = type; }
    void setLastModified(const QDateTime &dateTime) { lastModified_ = dateTime; }
    void setSize(const qint64 &size) { size_ = size; }
    void setIsFolder(bool isFolder) { isFolder_ = isFolder; }
    void setInitiatorId(const qint64 &initiatorId) { initiatorId_ = initiatorId; }

    // The message the file came with, 0 for none; the mapper sets it and the file list reads it.
    qint64 messageId_ = 0;

private:
    QString name_;
    QUrl thumbnailUrl_;
    QString type_;
    QDateTime lastModified_;
    qint64 size_ = 0;
    bool isFolder_ = false;
    qint64 initiatorId_ = 0;
};
