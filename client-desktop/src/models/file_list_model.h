#pragma once

#include "base/int64.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QSharedPointer>

class AttachmentMessageEntry;

Q_DECLARE_LOGGING_CATEGORY(lcFileListModel)

// One chat's attachments for the media viewer: every image attachment of the chat, kept up to date
// while messages arrive, change or go, or exactly one item (one attachment message, or one file of
// the chat's container folder). Rows are the shared entries of the message repository, found in the
// Registry at each use. Every replacement of the whole list is a model reset. GUI thread.
class FileListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int filter READ filterNumber WRITE setFilterNumber NOTIFY filterChanged)
    Q_PROPERTY(Int64 chatId READ chatIdValue WRITE setChatIdValue NOTIFY chatIdChanged)

public:
    enum Role : int {
        Invalid = Qt::UserRole + 1,
        MessageId,
        SenderId,
        DateTime,
        AttachmentName,
        AttachmentUrl,
        RoleCount,
    };
    Q_ENUM(Role)

    enum Filter : int { InvalidFilter = 0, Image = 1, File = 2, Voice = 3, Video = 4, FilterCount = 5 };
    Q_ENUM(Filter)

    explicit FileListModel(QObject *parent = nullptr);
    ~FileListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    static int roleToInt(Role role) { return static_cast<int>(role); }
    static Role intToRole(int value);
    static int filterToInt(Filter filter) { return static_cast<int>(filter); }
    static Filter intToFilter(int value);

    int count() const { return messages_.size(); }
    qint64 chatId() const { return chatId_; }
    Filter filter() const { return filter_; }

    // Null outside the list; an entry that is not loaded asks the repository for it first.
    QSharedPointer<AttachmentMessageEntry> getAttachment(int row);
    // The first row of that message, or -1.
    int getRowByMessageId(qint64 messageId) const;
    void setChatId(qint64 chatId);
    void setFilter(Filter filter);
    void setFilterNumber(int filter) { setFilter(intToFilter(filter)); }
    // The one-item list: with a file name, that file of the chat's container folder (a bare name;
    // one with a path separator or "..", or an empty chat, is refused and leaves the list empty);
    // without, the cached attachment message.
    void setMultimedia(qint64 chatId, qint64 messageId, const QString &fileName);
    void clear();
    void loadMessage(qint64 messageId);

signals:
    void countChanged();
    void chatIdChanged();
    void filterChanged();

public slots:
    void onChatIdChanged();
    void onFilterChanged() { onChatIdChanged(); }
    void onMessageChanged(qlonglong messageId);
    void onMessageAdded(qlonglong chatId, qlonglong messageId);
    void onMessageDeleted(const QSharedPointer<AttachmentMessageEntry> &message);

private:
    using Entries = QList<QSharedPointer<AttachmentMessageEntry>>;

    void makeConnections();
    void replaceAll(Entries entries);
    void onAttachmentIds(qint64 chatId, const QList<qint64> &ids);
    int filterNumber() const { return filterToInt(filter_); }
    Int64 chatIdValue() const { return chatId_; }
    void setChatIdValue(Int64 chatId) { setChatId(chatId.value()); }

    qint64 chatId_ = 0;
    Filter filter_ = Image;
    Entries messages_;
};
