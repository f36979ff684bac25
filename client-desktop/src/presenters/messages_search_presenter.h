#pragma once

#include "base/int64.h"
#include "models/providers/delay_timer.h"

#include <QAbstractItemModel>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <memory>

// "app.MessagesSearchPresenter". Any thread.
Q_DECLARE_LOGGING_CATEGORY(lcMessagesSearchPresenter)

class ChatMessageListSearchModel;

// The search for messages inside one chat. The main window makes one and shares it: the chat
// workspace starts a search for its chat, the search panel writes the text and shows the results,
// and the chat list panel shows that panel while a search is open. 1250 ms after the first change
// of a burst of typing (or at once on forceSearch) it asks the message repository for at most 100
// messages holding the text of that moment, and hands them to its result model, whose count it
// turns into the header line. Each request carries the search's generation, which every change of
// the text, the chat or the search's opening moves on, so an answer for an older text, a closed
// search or another chat is dropped. QML creates it (com.desktop.project). GUI thread.
class MessagesSearchPresenter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Int64 chatId READ chatId WRITE setChatId NOTIFY chatIdChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QAbstractItemModel *searchResultModel READ searchResultModel CONSTANT)
    Q_PROPERTY(QString headerText READ headerText NOTIFY headerTextChanged)

public:
    // How many messages one search asks for; there is no further paging.
    static constexpr qint64 kSearchLimit = 100;

    explicit MessagesSearchPresenter(QObject *parent = nullptr);
    ~MessagesSearchPresenter() override;

    Int64 chatId() const { return chatId_; }
    // Another chat than the one searched closes the search.
    void setChatId(Int64 chatId);
    QString searchText() const { return searchText_; }
    QAbstractItemModel *searchResultModel() const;
    QString headerText() const { return headerText_; }

    // Tests step time through their own timer; the presenter owns it.
    void setTimer(std::unique_ptr<IDelayTimer> timer);

    // Sends the waiting request at once; with none waiting (the timer idle), nothing.
    Q_INVOKABLE void forceSearch();

public slots:
    // Empties the result and the text, binds the chat (closing a search of another one) and opens.
    void startSearch(Int64 chatId);
    void closeSearch();
    void setSearchText(const QString &text);
    // An answer of the request of that generation; any other is dropped.
    void onMessagesSearchResult(quint64 generation, qlonglong chatId, qlonglong fromMsgId, qlonglong limit,
                                QList<qint64> messageIds);

signals:
    void chatIdChanged();
    void searchTextChanged();
    void headerTextChanged();
    void searchStarted();
    void searchClosed();

private:
    void performDelayedDataRequest();
    void clear();
    void updateHeader(int count);

    Int64 chatId_ = 0;
    QString searchText_;
    QString headerText_;
    ChatMessageListSearchModel *const resultModel_;
    std::unique_ptr<IDelayTimer> searchTimer_;
    quint64 generation_ = 0;
};
