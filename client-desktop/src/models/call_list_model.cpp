/*
 * Shows the call history by mirroring a view model that the core owns. A request without a view
 * model starts a new list, answered in onCallListCallback; a request with one asks for its next
 * page, which arrives through the listener in onRecordRangeInserted. Both add placeholder rows
 * through loadRow, and onCallRecordCallback fills each one when its data comes. Two checks keep
 * late events out: listSerial_ for answers to replaced list requests, and the sender's identity
 * for signals of a replaced listener. Changes to rows_ are bracketed by the model's begin and end
 * calls and followed by countChanged.
 */
#include "models/call_list_model.h"

#include "base/gui_affinity.h"
#include "core/utils/make_shared_delete_later.h"
#include "entries/call_message_entry.h"
#include "interfaces/i_call_repository.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcCallListModel, "app.callListModel", QtWarningMsg)

const char *const kNoCallRepository = "Call repository is not available!";
const char *const kNoChatRepository = "Chat repository is not available!";

ICallRepository *callRepository(const char *operation)
{
    auto *calls = Registry::object<ICallRepository>();
    if (calls == nullptr)
        qCWarning(lcCallListModel) << operation << kNoCallRepository;
    return calls;
}

} // namespace

CallListModel::CallListModel(QObject *parent) : ExtendedListModel(parent)
{
    GUI_THREAD_ONLY();
    // Connected first, and Qt runs slots in the order of connection, so the old rows are already
    // gone when other receivers hear of a new filter.
    connect(this, &CallListModel::filterChanged, this, &CallListModel::onFilterChanged);
    setFetchPortion(kFetchPortion);
    request(QString(), nullptr);
}

CallListModel::~CallListModel()
{
    // The core may still hold the listener: it reports into nothing from here on.
    dropViewModel();
}

CallListModel::Role CallListModel::toRole(int value)
{
    // CoreId is 258 and ResultText 265; 257, 266 or Qt's own display role 0 all give Invalid, for
    // which data returns an empty value.
    return value >= CoreId && value <= ResultText ? Role(value) : Invalid;
}

// The direction picks the group and the result picks the state within it. OutgoingNotAnswered on
// an incoming call gives IncomingCanceled (358), on an outgoing one OutgoingCanceled (361). A
// result that is neither that nor the answered value of its own direction counts as declined.
int CallListModel::stateOf(bool incoming, CoreApi::CallResult result)
{
    // The core's "not answered" result is the caller's cancel, on either side.
    if (result == CoreApi::CallResult::OutgoingNotAnswered)
        return incoming ? IncomingCanceled : OutgoingCanceled;
    if (incoming)
        return result == CoreApi::CallResult::IncomingAnswered ? IncomingSuccessful : IncomingDeclined;
    return result == CoreApi::CallResult::OutgoingAnswered ? OutgoingSuccessful : OutgoingDeclined;
}

void CallListModel::setFilter(const QString &filter)
{
    if (filter == filter_)
        return;
    filter_ = filter;
    // filter_ must be set before this, because onFilterChanged reads it to build the new request.
    emit filterChanged();
}

int CallListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows_.size();
}

QVariant CallListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size() || rows_.at(index.row()).isNull())
        return {};
    const CallRecord &row = *rows_.at(index.row());
    switch (toRole(role)) {
    case CoreId:
        return QVariant::fromValue(Int64(row.coreId));
    case ChatId:
        // A placeholder, or a call without a chat, reports chat id 0 and an empty name and avatar.
        return QVariant::fromValue(Int64(row.chat ? row.chat->getId() : 0));
    case CallerName:
        return row.chat ? row.chat->getName() : QString();
    case CallerAvatarUrl:
        return row.chat ? row.chat->getAvatarUrl() : QUrl();
    case State:
        return row.state;
    case DateTime:
        return row.dateTime;
    case Duration:
        return row.duration;
    case ResultText:
        return row.resultText;
    default:
        return {};
    }
}

QHash<int, QByteArray> CallListModel::roleNames() const
{
    static const QHash<int, QByteArray> names {
        {CoreId, "coreId"}, {ChatId, "chatId"},     {CallerName, "callerName"}, {CallerAvatarUrl, "callerAvatarUrl"},
        {State, "state"},   {DateTime, "dateTime"}, {Duration, "duration"},     {ResultText, "resultText"},
    };
    return names;
}

void CallListModel::fetchMore()
{
    // Before the first answer, or between a filter change and its answer, there is no page to add.
    if (!viewModel_)
        return;
    // The filter is left empty here, as the request continues an existing view model. That
    // argument refers to the member itself, which stays valid because request drops the view model
    // only when given null.
    request(QString(), viewModel_);
}

void CallListModel::deleteRecord(Int64 coreId)
{
    // The row stays until the listener reports the deletion and onRecordDeleted takes it out.
    if (ICallRepository *calls = callRepository("deleteRecord"))
        calls->requestDeleteCallRecord(coreId);
}

void CallListModel::clearHistory()
{
    // No rows are removed here either. The view model passed along is null until a first list has
    // arrived.
    if (ICallRepository *calls = callRepository("clearHistory"))
        calls->requestDeleteCallHistory(viewModel_);
}

void CallListModel::request(const QString &filter, const std::shared_ptr<CoreApi::RecordListDataViewModel> &viewModel)
{
    // Done before the repository check, so the old list is no longer followed even if no new one
    // can be asked for.
    if (!viewModel)
        dropViewModel();
    ICallRepository *calls = callRepository("request");
    if (calls == nullptr)
        return;
    // Only a new list is answered through the callback; a page of the shown one comes as a range.
    if (!viewModel)
        ++listSerial_;
    // A page request reuses the current serial: it replaces nothing, so an outstanding answer to
    // the newest list request stays valid.
    auto callback = make_shared_delete_later<CallListCallback>(listSerial_);
    connect(callback.get(), &CallListCallback::ready, this, &CallListModel::onCallListCallback);
    calls->requestCallList(filter, fetchPortion(), viewModel, callback);
}

void CallListModel::dropViewModel()
{
    // Detaching needs the view model, so it comes before both pointers are released.
    if (viewModel_ && listener_)
        viewModel_->setListener(nullptr);
    viewModel_.reset();
    listener_.reset();
}

void CallListModel::removeAllRows()
{
    // An empty list would give the range 0 to -1, which beginRemoveRows does not accept.
    if (rows_.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, rows_.size() - 1);
    rows_.clear();
    endRemoveRows();
    // Told at once: the list that follows may bring no rows, and the count must not stay stale.
    emit countChanged();
}

bool CallListModel::fromReplacedListener() const
{
    const auto *listener = qobject_cast<const CallRecordListener *>(sender());
    // Signals already queued when the listener was replaced can still arrive, and their sender
    // differs from listener_. After dropViewModel listener_ is null, so every listener counts as
    // replaced. A direct call has no sender and is let through.
    return listener != nullptr && listener != listener_.get();
}

QSharedPointer<CallListModel::CallRecord> CallListModel::loadRow(qint64 recordId)
{
    auto row = QSharedPointer<CallRecord>::create();
    row->coreId = recordId;
    if (ICallRepository *calls = Registry::object<ICallRepository>()) {
        auto callback = make_shared_delete_later<CallRecordCallback>();
        // The answer comes from another thread and is queued, so it is handled after the caller
        // has put the returned row into rows_. Handled any earlier, it would find no row with this
        // id and be lost.
        connect(callback.get(), &CallRecordCallback::ready, this, &CallListModel::onCallRecordCallback);
        calls->requestCallData(recordId, callback);
    }
    return row;
}

void CallListModel::onCallListCallback(std::shared_ptr<CoreApi::RecordListDataViewModel> viewModel)
{
    if (callRepository("onCallListCallback") == nullptr)
        return;
    const auto *callback = qobject_cast<const CallListCallback *>(sender());
    if (callback != nullptr && callback->serial() != listSerial_) {
        qCDebug(lcCallListModel) << "onCallListCallback"
                                 << "an answer to a replaced request is dropped";
        return;
    }
    // The list is empty here unless the same request was answered twice; the newest answer holds.
    dropViewModel();
    removeAllRows();
    if (!viewModel)
        return;
    viewModel_ = viewModel;
    // Followed even while empty, so that a call made while the list is shown appears.
    listener_ = make_shared_delete_later<CallRecordListener>();
    connect(listener_.get(), &CallRecordListener::recordRangeInserted, this, &CallListModel::onRecordRangeInserted);
    connect(listener_.get(), &CallRecordListener::recordInserted, this, &CallListModel::onRecordInserted);
    connect(listener_.get(), &CallRecordListener::recordDeleted, this, &CallListModel::onRecordDeleted);
    connect(listener_.get(), &CallRecordListener::reloadList, this, &CallListModel::onReloadList);
    // The signals are connected before the listener is handed over, so its first report already
    // has a receiver.
    viewModel_->setListener(listener_);

    const QList<qint64> ids = viewModel_->toRecordIdsArray();
    if (ids.isEmpty())
        return;
    beginInsertRows(QModelIndex(), 0, ids.size() - 1);
    for (qint64 id : ids)
        rows_.append(loadRow(id));
    endInsertRows();
    emit countChanged();
}

void CallListModel::onCallRecordCallback(CoreApi::CallRecordEntity record,
                                         std::shared_ptr<CoreApi::CancellationToken> token)
{
    // A cancelled answer leaves its row a placeholder.
    if (token && token->isCancelled())
        return;
    auto *chats = Registry::object<ChatRepository>();
    if (chats == nullptr) {
        qCWarning(lcCallListModel) << "onCallRecordCallback" << kNoChatRepository;
        return;
    }
    int rowIndex = -1;
    for (int index = 0; index < rows_.size(); ++index) {
        // Rows are matched by record id, not by position, because calls may have been inserted or
        // deleted since the data was requested.
        if (rows_.at(index)->coreId == record.id) {
            rowIndex = index;
            break;
        }
    }
    // The list was cleared or replaced meanwhile.
    if (rowIndex < 0)
        return;
    CallRecord &row = *rows_[rowIndex];
    row.duration = record.duration;
    row.dateTime = record.dateTime;
    row.state = stateOf(record.isIncoming, record.callResult);
    row.resultText = CallMessageEntry::callResultToString(record.callResult);
    row.chat = record.chatId != 0 ? chats->getChatById(record.chatId) : QSharedPointer<Chat>();
    if (row.chat && row.chat->isGhost()) {
        // A chat not cached yet: its name and avatar come with its data.
        connect(chats, &ChatRepository::chatDataLoaded, this, &CallListModel::onChatDataLoaded, Qt::UniqueConnection);
        // The load follows the connection, so that even an immediate answer reaches
        // onChatDataLoaded.
        chats->load(row.chat);
    }
    const QModelIndex changed = index(rowIndex);
    // An empty role list tells the view that any role may have changed.
    emit dataChanged(changed, changed, {});
}

void CallListModel::onRecordRangeInserted(QList<CoreApi::ListRecordIndexPath> paths)
{
    if (fromReplacedListener() || callRepository("onRecordRangeInserted") == nullptr || paths.isEmpty())
        return;
    // A page goes at the end, wherever the paths place it.
    beginInsertRows(QModelIndex(), rows_.size(), rows_.size() + paths.size() - 1);
    // With 50 rows and 20 paths the new rows are 50 to 69. Only the record id of each path is
    // used.
    for (const CoreApi::ListRecordIndexPath &path : paths)
        rows_.append(loadRow(path.recordId));
    endInsertRows();
    emit countChanged();
}

void CallListModel::onRecordInserted(CoreApi::ListRecordIndexPath path)
{
    if (fromReplacedListener() || callRepository("onRecordInserted") == nullptr)
        return;
    // The view model puts a new call first; a place inside the list is kept, any other is the top.
    const int row = path.absoluteIndex >= 0 && path.absoluteIndex < rows_.size() - 1 ? int(path.absoluteIndex) : 0;
    // On an empty list the upper bound above is -1, so no index passes and the call goes in at row
    // 0.
    beginInsertRows(QModelIndex(), row, row);
    rows_.insert(row, loadRow(path.recordId));
    endInsertRows();
    emit countChanged();
}

void CallListModel::onRecordDeleted(CoreApi::ListRecordIndexPath path)
{
    // An index outside the rows has nothing to remove here, and passing it on would break the
    // model's row range.
    if (fromReplacedListener() || path.absoluteIndex < 0 || path.absoluteIndex >= rows_.size())
        return;
    const int row = int(path.absoluteIndex);
    beginRemoveRows(QModelIndex(), row, row);
    rows_.removeAt(row);
    endRemoveRows();
    emit countChanged();
}

void CallListModel::onReloadList()
{
    if (fromReplacedListener())
        return;
    onFilterChanged();
}

void CallListModel::onFilterChanged()
{
    // Cleared at once rather than when the answer comes, so calls of the old filter are not shown
    // while the new list is awaited.
    removeAllRows();
    request(filter_, nullptr);
}

void CallListModel::onChatDataLoaded(qlonglong chatId)
{
    for (int index = 0; index < rows_.size(); ++index) {
        const QSharedPointer<Chat> &chat = rows_.at(index)->chat;
        // The search goes on after a match, since one chat can have several calls. The row shares
        // the chat record, so data reads the new name and avatar from it and only the view has to
        // be told.
        if (chat && chat->getId() == chatId) {
            const QModelIndex changed = this->index(index);
            emit dataChanged(changed, changed, {});
        }
    }
}

#include "moc_call_list_model.cpp"
