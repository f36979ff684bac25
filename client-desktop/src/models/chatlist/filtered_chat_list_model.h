#pragma once

#include "base/int64.h"
#include "models/chatlist/chat_name_index.h"

#include <QList>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QString>

class ChatListModel;
class FilteredChatListProvider;

// The chat list while the chats panel's search field holds text: at once the chats whose name
// holds the text (in any case), and from the core's answer for the current text on exactly the
// chats it names, while it names any. The placeholder row 0 always stays. Rows keep the source's
// order; a change of a chat's data does not filter its row again (setVisibleChats does, for all),
// but for a chat whose row came before its name: a new chat shows once its name holds the text.
// The match at once reads the names the list has held, kept in an index as the source's rows
// announce their records and names, so a keystroke costs one pass over the names, not a record
// lookup (and a load of every record not held) for each row.
// QML creates it (com.desktop.models). GUI thread.
class FilteredChatListModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(QString filterString READ filterString WRITE setFilterString NOTIFY filterStringChanged)

public:
    explicit FilteredChatListModel(QObject *parent = nullptr);
    ~FilteredChatListModel() override;

    QString filterString() const;
    ChatListModel *chatListModel() const { return chatListModel_; }
    FilteredChatListProvider *provider() const { return provider_; }

    // Null clears the source; a model other than a ChatListModel is refused.
    void setSourceModel(QAbstractItemModel *model) override;

    // 0 for a row that does not exist.
    qint64 chatIdAtRow(int row) const;
    int rowByChatId(qint64 chatId) const;

    // Navigation over the proxy's rows, where row 0 is the placeholder: 0 where there is no such chat.
    Q_INVOKABLE Int64 getFirstChat() const;
    Q_INVOKABLE Int64 getNextChat(Int64 chatId) const;
    Q_INVOKABLE Int64 getPreviousChat(Int64 chatId) const;

public slots:
    // Hands the text to the provider and goes back to the name match; emits also for the same text.
    void setFilterString(const QString &filter);
    // The core's answer; dropped while there is no source.
    void setVisibleChats(const QList<qint64> &chatIds);

signals:
    void filterStringChanged(QString filterString);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    // Takes the names of the source's rows in [first, last] whose records are held; a chat whose
    // first name holds the current text joins the name match -> whether one did.
    bool indexNames(int first, int last);
    void indexAllNames();

    ChatNameIndex names_;
    // The chats whose name holds the current text, from the index when the text was set.
    QSet<qint64> matchedByName_;
    QSet<qint64> visibleChats_;
    ChatListModel *chatListModel_ = nullptr;
    FilteredChatListProvider *provider_ = nullptr;
};
