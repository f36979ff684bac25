#pragma once

#include "interfaces/i_chat_list_providers.h"
#include "models/providers/delay_timer.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

// The chat-name filter's query to the core, throttled: a change of the text starts the 1250 ms
// timer only when it is idle, so the core is asked at most once per burst of typing, for the text
// current when the timer fires. An answer for a text that is no longer current is dropped. GUI
// thread.
class FilteredChatListProvider : public IFilteredChatListProvider
{
    Q_OBJECT

public:
    explicit FilteredChatListProvider(QObject *parent = nullptr);
    ~FilteredChatListProvider() override;

    QString filterString() const override { return filterString_; }
    bool filterEnabled() const { return !filterString_.isEmpty(); }
    // An unchanged text does nothing.
    void setFilterString(const QString &filter);
    // Stops the timer for an empty text, else starts it unless it runs already.
    void delayedRequestData();
    // Emits loaded only for the current text.
    void handleResult(const QString &filter, const QList<long long> &chatIds) override;

    // Tests step time through their own timer; the provider owns it.
    void setTimer(std::unique_ptr<IDelayTimer> timer);

public slots:
    // Asks the registered chat repository for the current text's chats; nothing without one.
    void performDelayedDataRequest();

signals:
    void loaded(QList<qint64> chatIds);

private:
    QString filterString_;
    std::unique_ptr<IDelayTimer> timer_;
};
