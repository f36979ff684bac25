#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QLoggingCategory>

// "app.chatMessageListSearchModel", warnings and above unless a filter rule enables more. Any thread.
Q_DECLARE_LOGGING_CATEGORY(lcChatMessageListSearchModel)

// The messages a text search in one chat found, newest first: the rows are the found ids in the
// reverse of the order given, and every value is read from the message repository's cached entry
// (and the sender's contact record) when asked. Follows removals of the chat's messages and
// changes of the found ones. The messages search presenter owns one. GUI thread.
class ChatMessageListSearchModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        IdentificatorRole = 556,
        NameRole,
        AvatarUrlRole,
        DateRole,
        DateTimeRole,
        DirectionRole,
        DeliveryStatusRole,
        TextRole,
    };
    Q_ENUM(Role)

    explicit ChatMessageListSearchModel(QObject *parent = nullptr);

    // Replaces the rows by the ids, the last given first, and reports the new count. The chat is
    // kept first of all, also when there is no message repository to read the rows from.
    void setSearchResult(qint64 chatId, const QList<qint64> &messageIds);
    // Empties the rows without reporting a count; the chat stays.
    void clear();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged(int count);

public slots:
    // Each found id of the chat among the removed ones leaves by its own notice; then the count,
    // once, also when none of them was found.
    void onMessagesRemoved(qlonglong chatId, QList<qint64> messageIds);
    // A found message's row is told that its sender, text, time and status may have changed; one
    // that has become a deleted message's placeholder leaves, and the count is reported.
    void onMessageChanged(qlonglong messageId);

private:
    QVariant senderData(qint64 messageId, qint64 contactId, int role) const;

    qint64 chatId_ = 0;
    QList<qint64> messageIds_;
};
