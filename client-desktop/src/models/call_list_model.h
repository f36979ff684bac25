#pragma once

#include "base/int64.h"
#include "models/call_list_callbacks.h"
#include "models/extended_list_model.h"
#include "records/chat.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QString>

#include <memory>

// The call history of the calls screen, in the core's order, narrowed by the search text, 50 calls a
// page. The core keeps the list of record ids (a view model) and reports its changes; a row is a
// placeholder from the moment its id is known until the record's data comes. Only the answer to the
// newest request is taken and only the newest view model's changes are followed: a filter change or
// a reload replaces both. The repositories come from the Registry at each use. GUI thread.
class CallListModel : public ExtendedListModel
{
    Q_OBJECT
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)

public:
    enum Role {
        Invalid = Qt::UserRole + 1,
        CoreId,
        ChatId,
        CallerName,
        CallerAvatarUrl,
        State,
        DateTime,
        Duration,
        // How the call ended, in the words of its notice in the chat ("Missed", "Declined", ...).
        ResultText,
        RoleCount
    };
    Q_ENUM(Role)

    enum CallState {
        IncomingSuccessful = 357,
        IncomingCanceled,
        IncomingDeclined,
        OutgoingSuccessful,
        OutgoingCanceled,
        OutgoingDeclined
    };
    Q_ENUM(CallState)

    // One row: the record's id at once, the rest when the record's data has come.
    struct CallRecord
    {
        qint64 coreId = 0;
        int state = IncomingSuccessful;
        // Milliseconds.
        int duration = 0;
        QDateTime dateTime;
        QSharedPointer<Chat> chat;
        QString resultText;
    };

    static constexpr int kFetchPortion = 50;

    explicit CallListModel(QObject *parent = nullptr);
    ~CallListModel() override;

    // 257..265 as they are, anything else Invalid.
    static Role toRole(int value);
    static int fromRole(Role role) { return int(role); }
    // A finished call's row state by its direction and the core's result.
    static int stateOf(bool incoming, CoreApi::CallResult result);

    QString filter() const { return filter_; }
    void setFilter(const QString &filter);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

public slots:
    void fetchMore();
    void deleteRecord(Int64 coreId);
    void clearHistory();

    void onCallListCallback(std::shared_ptr<CoreApi::RecordListDataViewModel> viewModel);
    void onCallRecordCallback(CoreApi::CallRecordEntity record, std::shared_ptr<CoreApi::CancellationToken> token);
    void onRecordRangeInserted(QList<CoreApi::ListRecordIndexPath> paths);
    void onRecordInserted(CoreApi::ListRecordIndexPath path);
    void onRecordDeleted(CoreApi::ListRecordIndexPath path);
    void onReloadList();
    void onFilterChanged();
    void onChatDataLoaded(qlonglong chatId);

signals:
    void filterChanged();

private:
    // A new list for the filter without a view model; the view model's next page with one.
    void request(const QString &filter, const std::shared_ptr<CoreApi::RecordListDataViewModel> &viewModel);
    // Forgets the view model and stops following it.
    void dropViewModel();
    void removeAllRows();
    // Asks for the record's data -> its placeholder row.
    QSharedPointer<CallRecord> loadRow(qint64 recordId);
    // Whether a signal comes from something this model no longer follows.
    bool fromReplacedListener() const;

    QString filter_;
    std::shared_ptr<CoreApi::RecordListDataViewModel> viewModel_;
    std::shared_ptr<CallRecordListener> listener_;
    QList<QSharedPointer<CallRecord>> rows_;
    // The newest list request; answers to older ones are dropped.
    quint64 listSerial_ = 0;
};
