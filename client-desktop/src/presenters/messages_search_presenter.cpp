/*
 * Turns typing in a search field into delayed repository requests, and the answers into a result
 * list with a header line. setSearchText leaves the wait to the timer, performDelayedDataRequest
 * asks the repository, and onMessagesSearchResult passes the ids to the model, whose count comes
 * back through updateHeader. The counter generation_ ties these steps together: an answer counts
 * only while the number it was sent with is still the current one.
 */
#include "presenters/messages_search_presenter.h"

#include "base/gui_affinity.h"
#include "interfaces/i_message_repository.h"
#include "models/chat_message_list_search_model.h"
#include "registry/registry.h"

#include <QDebug>

Q_LOGGING_CATEGORY(lcMessagesSearchPresenter, "app.MessagesSearchPresenter")

namespace {

const char *const kNoMessages = "Message repository is not available!";

} // namespace

MessagesSearchPresenter::MessagesSearchPresenter(QObject *parent)
    : QObject(parent), resultModel_(new ChatMessageListSearchModel(this))
{
    setTimer(std::make_unique<QtDelayTimer>());
    setObjectName(QStringLiteral("MessagesSearchPresenter"));
    if (Registry::object<IMessageRepository>() == nullptr)
        qCCritical(lcMessagesSearchPresenter) << objectName() << "makeConnections" << kNoMessages;
    connect(resultModel_, &ChatMessageListSearchModel::countChanged, this, &MessagesSearchPresenter::updateHeader);
}

MessagesSearchPresenter::~MessagesSearchPresenter() = default;

QAbstractItemModel *MessagesSearchPresenter::searchResultModel() const
{
    return resultModel_;
}

// The timer must not be null, since the slots use it unchecked. Assigning a new one destroys the
// old, and Qt drops the old connection with it.
void MessagesSearchPresenter::setTimer(std::unique_ptr<IDelayTimer> timer)
{
    searchTimer_ = std::move(timer);
    connect(searchTimer_.get(), &IDelayTimer::timeout, this, &MessagesSearchPresenter::performDelayedDataRequest);
}

void MessagesSearchPresenter::setChatId(Int64 chatId)
{
    GUI_THREAD_ONLY();
    if (chatId_ == chatId)
        return;
    chatId_ = chatId;
    ++generation_;
    emit chatIdChanged();
    emit searchClosed();
}

void MessagesSearchPresenter::startSearch(Int64 chatId)
{
    GUI_THREAD_ONLY();
    // The old text and results go even when the chat stays the same. For another chat searchClosed
    // comes before searchStarted, so listeners end with the search open.
    clear();
    if (chatId_ != chatId) {
        chatId_ = chatId;
        emit chatIdChanged();
        emit searchClosed();
    }
    emit searchStarted();
}

// The text and the results stay in place; the next startSearch or an emptied text clears them.
void MessagesSearchPresenter::closeSearch()
{
    GUI_THREAD_ONLY();
    // Whatever is still on its way belongs to a search nobody looks at.
    searchTimer_->stop();
    ++generation_;
    emit searchClosed();
}

void MessagesSearchPresenter::setSearchText(const QString &text)
{
    GUI_THREAD_ONLY();
    if (searchText_ == text)
        return;
    searchText_ = text;
    ++generation_;
    emit searchTextChanged();
    if (text.isEmpty()) {
        searchTimer_->stop();
        clear();
        return;
    }
    searchTimer_->throttle(text);
}

void MessagesSearchPresenter::forceSearch()
{
    GUI_THREAD_ONLY();
    if (!searchTimer_->isActive())
        return;
    // Stopped first, so the timer does not ask for the same text a second time.
    searchTimer_->stop();
    performDelayedDataRequest();
}

void MessagesSearchPresenter::performDelayedDataRequest()
{
    GUI_THREAD_ONLY();
    auto *messages = Registry::object<IMessageRepository>();
    if (messages == nullptr) {
        qCCritical(lcMessagesSearchPresenter) << objectName() << "performDelayedDataRequest" << kNoMessages;
        return;
    }
    // This step also outdates an earlier request for the same text: if that one went out as 6,
    // this one is 7, and the answer to 6 is dropped.
    const quint64 generation = ++generation_;
    // Bound to the presenter: an answer after its end is dropped.
    messages->requestMessagesSearch(
        chatId_, searchText_, 0, kSearchLimit,
        IMessageRepository::SearchMessagesDelegate(
            this,
            [this, generation](long long chatId, long long fromMsgId, long long limit, const QList<long long> &ids) {
                onMessagesSearchResult(generation, chatId, fromMsgId, limit, ids);
            }));
}

void MessagesSearchPresenter::onMessagesSearchResult(quint64 generation, qlonglong chatId, qlonglong, qlonglong,
                                                     QList<qint64> messageIds)
{
    GUI_THREAD_ONLY();
    if (generation != generation_ || chatId != chatId_) {
        qCDebug(lcMessagesSearchPresenter) << objectName() << "onMessagesSearchResult"
                                           << "An answer of an earlier search is dropped";
        return;
    }
    resultModel_->setSearchResult(chatId, messageIds);
}

void MessagesSearchPresenter::clear()
{
    ++generation_;
    searchTimer_->stop();
    resultModel_->clear();
    searchText_.clear();
    // Set after the model is emptied, because a count change there runs updateHeader, which would
    // otherwise have the last word.
    headerText_ = tr("Messages search");
    emit headerTextChanged();
}

void MessagesSearchPresenter::updateHeader(int count)
{
    headerText_ = tr("Found %n messages", "header text", count);
    emit headerTextChanged();
}

#include "moc_messages_search_presenter.cpp"
