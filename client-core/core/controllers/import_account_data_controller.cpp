/*
 * Runs the import of an existing account's contacts and then its messages, showing progress as
 * percentages. start and retry ask for the contact list, or wait for the core to come online;
 * finished contacts lead to beginMessages, and received messages are counted against an expected
 * total. The import ends when the count is reached, nothing is expected, the watchdog expires,
 * failures exceed a limit or the application aborts, and finish then stores that it is done.
 * Public operations called from another thread are run on the controller's own, while the state is
 * read directly.
 */
#include "core/controllers/import_account_data_controller.h"

#include "core/models/chats/chatsmodel_interface.h"
#include "core/state_dispatcher_interface.h"
#include "core/storages/local_settings_storage_interface.h"
#include "core/utils/corethread.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <limits>

Q_LOGGING_CATEGORY(lcImportAccountData, "c.accnt.cn")

namespace CoreApi {

using ApiV2::MessageSendReceiverApiInterface;

namespace {

constexpr qint64 kFullPercentage = 100;

// count x 100 / total, truncated, without overflow for any pair the server may send; total != 0.
qint64 percentOf(qint64 count, qint64 total)
{
    // The product needs 128 bits: a count above about 9.2e16, times 100, no longer fits in 64. 1
    // of 3 gives 33, and a quotient outside qint64 is held at its nearest limit.
    const __int128 value = __int128(count) * kFullPercentage / total;
    if (value > std::numeric_limits<qint64>::max())
        return std::numeric_limits<qint64>::max();
    if (value < std::numeric_limits<qint64>::min())
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

// What the application is shown: 100 when there is nothing to count (a total below 0 counts
// nothing either), never outside 0 to 100.
qint64 shownPercentage(qint64 count, qint64 total)
{
    if (total <= 0)
        return kFullPercentage;
    // More may arrive than was announced: 5 of 4 is 125 percent and is shown as 100.
    return qBound(qint64(0), percentOf(count, total), kFullPercentage);
}

bool isFailure(MessageSendReceiverApiInterface::Result result)
{
    // NetworkError is left out on purpose of the caller: onCallbackErrorOccurred treats it as a
    // lost connection, not as a failure. Other results not named here are ignored there.
    switch (result) {
    case MessageSendReceiverApiInterface::NotFound:
    case MessageSendReceiverApiInterface::EncryptionError:
    case MessageSendReceiverApiInterface::LogicError:
    case MessageSendReceiverApiInterface::FileIoError:
    case MessageSendReceiverApiInterface::Stopped:
    case MessageSendReceiverApiInterface::ReceiverDeviceError:
    case MessageSendReceiverApiInterface::HashError:
        return true;
    default:
        return false;
    }
}

// The first failures each leave the import in ErrorState; the one after them ends it.
constexpr qint32 kFailuresBeforeGivingUp = 3;

} // namespace

// The two flags work as a pair: Offered without Finished marks an import that doInitialize has to
// bring back, and Finished keeps it from being offered again.
const QString ImportAccountDataController::kSettingsSection = QStringLiteral("ImportAccountData");
const QString ImportAccountDataController::kFinishedKey = QStringLiteral("ImportAccountDataFinished");
const QString ImportAccountDataController::kOfferedKey = QStringLiteral("ImportAccountDataOffered");

QString importResultName(MessageSendReceiverApiInterface::Result result)
{
    // The result's own printing, less its text for a value without a name.
    QString text;
    // The temporary stream is destroyed at the end of this statement, so the text is complete
    // before it is trimmed and tested.
    QDebug(&text) << result;
    text = text.trimmed();
    return text.startsWith(QLatin1String("::CoreApi::")) ? QString() : text;
}

ImportAccountDataController::ImportAccountDataController(
    const std::shared_ptr<CoreThread> &thread, std::shared_ptr<StateDispatcherInterface> stateDispatcher,
    std::shared_ptr<LocalSettingsStorageInterface> settingsStorage,
    std::shared_ptr<ContactsModelInterface> contactsModel,
    std::shared_ptr<ApiV2::MessageSendReceiverApiInterface> messageService,
    std::shared_ptr<ChatsModelInterface> chatsModel)
    : ImportAccountDataManagerGeneratedInterface(true)
    , stateDispatcher_(std::move(stateDispatcher))
    , contactsModel_(std::move(contactsModel))
    , messageService_(std::move(messageService))
    , settingsStorage_(std::move(settingsStorage))
    , chatsModel_(std::move(chatsModel))
    , watchdog_(new QTimer(this))
{
    registerMetaTypes();
    // This type and the next are arguments of queued connections, which hold copies until delivery
    // and so need them known to the meta-type system.
    qRegisterMetaType<std::shared_ptr<CoreStateGeneratedInterface>>(
        "std::shared_ptr<CoreApi::CoreStateGeneratedInterface>");
    qRegisterMetaType<ContactRecoveryProgress>("ContactRecoveryProgress");
    // The clock's closure shares ownership of the timer, which therefore lives as long as the
    // clock does.
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    setClock([elapsed] { return elapsed->elapsed(); });
    watchdog_->setSingleShot(true);
    connect(watchdog_, &QTimer::timeout, this, &ImportAccountDataController::onWatchdogExpired);
    // Connected for the controller's whole life and not kept in importConnections_: the answer may
    // come before the import reaches its messages, and its count must not be lost.
    if (messageService_)
        connect(messageService_.get(), &MessageSendReceiverApiInterface::callbackModifiedChatsInfo, this,
                &ImportAccountDataController::onModifiedChatsInfo);
    // The watchdog is a child of this object and moves with it; a QTimer has to be started and
    // stopped on the thread it lives in.
    if (thread)
        moveToThread(thread.get());
}

ImportAccountDataController::~ImportAccountDataController() = default;

void ImportAccountDataController::setClock(Clock clock)
{
    clock_ = std::move(clock);
    markReport();
}

bool ImportAccountDataController::messageWatchdogActive() const
{
    return watchdog_->isActive();
}

// Runs the operation at once on the controller's own thread, since a thread blocked on its own
// queue would never get to it. From another thread the call waits for the result, and the fallback
// is returned when the queued call reports failure.
template<typename Result, typename Operation>
Result ImportAccountDataController::onOwnThread(Operation operation, Result fallback)
{
    if (QThread::currentThread() == thread())
        return operation();
    Result result = fallback;
    if (!invokeBlockedQueuedConnectionWithoutDeadlock(this, operation, &result))
        return fallback;
    return result;
}

template<typename Operation> void ImportAccountDataController::onOwnThread(Operation operation)
{
    if (QThread::currentThread() == thread())
        operation();
    else
        invokeBlockedQueuedConnectionWithoutDeadlock(this, operation);
}

ImportAccountDataState ImportAccountDataController::getCurrentState()
{
    // Read without changing threads, so the operations that already run on the controller's thread
    // and outside callers use the same method.
    return ImportAccountDataState(state_.load());
}

qint64 ImportAccountDataController::getTotalContactsCount()
{
    // The totals are a fixed 100 because the matching current values are percentages: 30 of 120
    // messages are given to the application as 25 of 100.
    return kFullPercentage;
}

qint64 ImportAccountDataController::getTotalMessagesCount()
{
    return kFullPercentage;
}

qint64 ImportAccountDataController::getCurrentContactsCount()
{
    return onOwnThread([this] { return shownPercentage(currentContacts_, totalContacts_); }, qint64(0));
}

qint64 ImportAccountDataController::getCurrentMessagesCount()
{
    return onOwnThread([this] { return shownPercentage(currentMessages_, totalMessages_); }, qint64(0));
}

void ImportAccountDataController::start()
{
    onOwnThread([this] {
        currentContacts_ = 0;
        currentMessages_ = 0;
        lastMessagePercentage_ = 0;
        // requestContacts moves the state on, so a repeated start ends here and makes no second
        // set of connections.
        if (getCurrentState() != ImportAccountDataState::NotStarted)
            return;
        // Connections left from an earlier run are dropped first; with two of the same kind a
        // message would be counted twice.
        disconnectImport();
        connectContactsProgress();
        importConnections_ << stateDispatcher_->connectState(this, &ImportAccountDataController::onCoreStateChanged,
                                                             Qt::QueuedConnection);
        importConnections_ << connect(messageService_.get(),
                                      &MessageSendReceiverApiInterface::callbackMessageReceivedNotify, this,
                                      &ImportAccountDataController::onMessageReceivedNotify);
        importConnections_ << connect(messageService_.get(), &MessageSendReceiverApiInterface::callbackErrorOccurred,
                                      this, &ImportAccountDataController::onCallbackErrorOccurred);
        importConnections_ << connect(messageService_.get(),
                                      &MessageSendReceiverApiInterface::callbackIncomingMessagesListLoaded, this,
                                      &ImportAccountDataController::onCallbackIncomingMessagesListLoaded);
        // Asked for after the connections are made, so that no answer can come before there is a
        // slot to take it.
        requestContacts();
    });
}

void ImportAccountDataController::retry()
{
    onOwnThread([this] {
        // The progress connection is let go once the contacts are finished, so a retry after a
        // message failure has to restore it. The other connections made by start are still held in
        // ErrorState. failureCount_ carries over, so failures add up across retries.
        connectContactsProgress();
        requestContacts();
    });
}

void ImportAccountDataController::abort()
{
    onOwnThread([this] {
        // An abort counts as a finished import: finish stores the flag, and the import is not
        // offered again.
        setState(ImportAccountDataState::ImportFinished);
        finish();
    });
}

void ImportAccountDataController::onAccountSignedIn(bool existingAccount)
{
    if (!isInitialized() || !settingsStorage_)
        return;
    // A new account has nothing to import, so it is marked finished without passing through the
    // import states.
    if (!existingAccount) {
        settingsStorage_->setValue(kSettingsSection, kFinishedKey, QVariant(true), false);
        return;
    }
    // An account whose import is already finished keeps its state when it signs in again.
    if (flag(kFinishedKey))
        return;
    setState(ImportAccountDataState::NotStarted);
    // The contacts model leaves the cards to the import meanwhile.
    stateDispatcher_->setImportingAccountData(true);
    settingsStorage_->setValue(kSettingsSection, kOfferedKey, QVariant(true), false);
}

void ImportAccountDataController::requestContacts()
{
    // Offline, ConnectingToServer is the waiting state, and onCoreStateChanged asks for the list
    // when the core comes online.
    if (online()) {
        setState(ImportAccountDataState::ImportingContacts);
        contactsModel_->requestGetContactList();
    } else {
        setState(ImportAccountDataState::ConnectingToServer);
    }
}

void ImportAccountDataController::connectContactsProgress()
{
    // A held connection tests true, so repeated calls from start, retry and the state changes keep
    // a single one and progress is not handled twice.
    if (contactsProgressConnection_)
        return;
    contactsProgressConnection_
        = connect(contactsModel_.get(), &ContactsModelInterface::callbackContactsRecoveryProgressChanged, this,
                  &ImportAccountDataController::onContactsRecoveryProgressChanged, Qt::QueuedConnection);
}

void ImportAccountDataController::disconnectContactsProgress()
{
    disconnect(contactsProgressConnection_);
    // Emptied so that the test in connectContactsProgress sees no connection and can make a new
    // one.
    contactsProgressConnection_ = QMetaObject::Connection();
}

void ImportAccountDataController::disconnectImport()
{
    disconnectContactsProgress();
    for (const auto &connection : qAsConst(importConnections_))
        disconnect(connection);
    importConnections_.clear();
}

void ImportAccountDataController::onContactsRecoveryProgressChanged(ContactRecoveryProgress progress)
{
    switch (progress.state) {
    case ContactRecoveryProgress::InProgress:
        setState(ImportAccountDataState::ImportingContacts);
        // The total is set before the count, because setCurrentContactsCount divides by it.
        totalContacts_ = progress.total;
        setCurrentContactsCount(progress.processed);
        break;
    case ContactRecoveryProgress::Finished:
        // Let go before the messages begin, so that contact updates sent from now on do not put
        // the state back to ImportingContacts.
        disconnectContactsProgress();
        setCurrentContactsCount(progress.processed);
        chatsModel_->requestGetGroupChatsList();
        beginMessages();
        break;
    case ContactRecoveryProgress::ConnectingToServer:
        setState(ImportAccountDataState::ConnectingToServer);
        qCDebug(lcImportAccountData).noquote() << objectName() << "onContactsRecoveryProgressChanged"
                                               << "ContactRecoveryProgress::State::ConnectingToServer";
        break;
    case ContactRecoveryProgress::UnknownError:
        setState(ImportAccountDataState::ErrorState);
        qCDebug(lcImportAccountData).noquote() << objectName() << "onContactsRecoveryProgressChanged"
                                               << "ContactRecoveryProgress::State::UnknownError";
        break;
    default:
        break;
    }
}

void ImportAccountDataController::onCoreStateChanged(std::shared_ptr<CoreStateGeneratedInterface> state)
{
    if (!state)
        return;
    const bool online = state->isOnlineState();
    // Just a change between offline and online matters; other core state changes would otherwise
    // request the list again.
    if (online == lastOnline_)
        return;
    lastOnline_ = online;
    const ImportAccountDataState current = getCurrentState();
    if (current == ImportAccountDataState::ConnectingToServer && online) {
        // The import resumes from the contact list, not from where it stopped, so both counts
        // begin again.
        currentContacts_ = 0;
        currentMessages_ = 0;
        // A message-service network error brings the import back here after the contacts
        // progress was let go: the new list's progress must reach the import again.
        connectContactsProgress();
        // The state stays ConnectingToServer until the contacts model reports progress.
        contactsModel_->requestGetContactList();
        return;
    }
    if (online)
        return;
    // Going offline turns a running or failed import into a waiting one. An import not started,
    // finished or already waiting is left as it is.
    switch (current) {
    case ImportAccountDataState::ImportingContacts:
    case ImportAccountDataState::ErrorState:
        setState(ImportAccountDataState::ConnectingToServer);
        break;
    case ImportAccountDataState::ImportingMessages:
        // The contacts progress was dropped when the messages began, but coming back online starts
        // with the contacts again.
        connectContactsProgress();
        setState(ImportAccountDataState::ConnectingToServer);
        break;
    default:
        break;
    }
}

void ImportAccountDataController::onMessageReceivedNotify(qulonglong, ApiV2::DownloadedMessage, bool haveMore)
{
    qCDebug(lcImportAccountData).noquote()
        << objectName() << "onMessageReceivedNotify" << (haveMore ? "true" : "false");
    if (!isInitialized())
        return;
    // Each message renews the full waiting time, so the watchdog measures the silence since the
    // last one and not the length of the import.
    restartWatchdog();
    setCurrentMessagesCount(currentMessages_ + 1);
    // The counts decide the end; haveMore is just logged. Messages that arrive while contacts are
    // still being imported are counted but do not finish the import.
    if (currentMessages_ >= totalMessages_ && getCurrentState() == ImportAccountDataState::ImportingMessages) {
        // The count can pass the total: 5 of 4 is 125 percent, which the call above does not
        // report. Set back to 4 of 4, it gives the closing 100.
        setCurrentMessagesCount(totalMessages_);
        setState(ImportAccountDataState::ImportFinished);
        finish();
    }
}

void ImportAccountDataController::onCallbackIncomingMessagesListLoaded(qlonglong msg_count)
{
    // Counts add up over several answers: 10 and then 5 make a total of 15. Zero means there is
    // nothing to wait for, and the import ends below.
    if (msg_count != 0) {
        totalMessages_ += msg_count;
        restartWatchdog();
        return;
    }
    setCurrentMessagesCount(totalMessages_);
    setState(ImportAccountDataState::ImportFinished);
    finish();
}

void ImportAccountDataController::onModifiedChatsInfo(MessageSendReceiverApiInterface::ChatMessagesApiResult result,
                                                      QList<ApiV2::ChatChangesInfo> chats)
{
    // A failed answer tells nothing of the messages.
    if (result != MessageSendReceiverApiInterface::ChatMessagesApiResult::Success)
        return;
    // A chat's counters may change without a message; only a last message is one to receive, and
    // only once: a later answer of the session (a reconnect's) names a chat's message again, and a
    // newer one in that chat is one more.
    const qint64 withMessages = std::count_if(chats.cbegin(), chats.cend(), [this](const ApiV2::ChatChangesInfo &chat) {
        if (chat.lastMessageSenderMessageId == 0 && chat.lastMessageSenderHash.isEmpty())
            return false;
        // A message is identified by its id together with its sender's hash. In one chat, message
        // 12 counts once, the same pair again counts nothing, and message 13 from that sender
        // counts one more. Recording the pair inside the predicate works because count_if applies
        // it exactly once to each chat.
        const QPair<qint64, QByteArray> last {chat.lastMessageSenderMessageId, chat.lastMessageSenderHash};
        const auto counted = countedLastMessages_.constFind(chat.chatId);
        if (counted != countedLastMessages_.cend() && *counted == last)
            return false;
        countedLastMessages_.insert(chat.chatId, last);
        return true;
    });
    // A negative value means no answer yet, so this must be read before the next line raises it to
    // 0 and adds: -1 with 2 messages gives 2. An empty first answer has to be passed on, since
    // zero ends the import; a later empty one is held back, as it would end an import still
    // receiving.
    const bool firstAnswer = incomingMessages_ < 0;
    incomingMessages_ = std::max<qint64>(incomingMessages_, 0) + withMessages;
    qCDebug(lcImportAccountData).noquote()
        << objectName() << "onModifiedChatsInfo" << chats.size() << "chats," << withMessages << "with a message";
    // The import that reached its messages before the answer came learns of them now.
    if (getCurrentState() == ImportAccountDataState::ImportingMessages && (firstAnswer || withMessages != 0))
        onCallbackIncomingMessagesListLoaded(withMessages);
}

void ImportAccountDataController::beginMessages()
{
    setState(ImportAccountDataState::ImportingMessages);
    // Until the count is known, the watchdog ends the wait for messages that never come.
    restartWatchdog();
    // The answer may have come while contacts were being imported; its count is applied now, and
    // zero ends the import at once. If it is still to come, onModifiedChatsInfo applies it on
    // arrival.
    if (incomingMessages_ >= 0)
        onCallbackIncomingMessagesListLoaded(incomingMessages_);
}

void ImportAccountDataController::onCallbackErrorOccurred(MessageSendReceiverApiInterface::OperationType opcode,
                                                          qulonglong msgId,
                                                          MessageSendReceiverApiInterface::Result errcode,
                                                          QByteArray senderHash)
{
    if (isFailure(errcode)) {
        // Stopped so that the import waits for a retry instead of ending through the timeout.
        watchdog_->stop();
        // From a count of 0, three failures each give ErrorState and raise it to 3; the fourth
        // ends the import.
        if (failureCount_ >= kFailuresBeforeGivingUp) {
            // Given up: the messages count stays where the messages took it.
            finish();
            setState(ImportAccountDataState::ImportFinished);
        } else {
            setState(ImportAccountDataState::ErrorState);
            ++failureCount_;
        }
    } else if (errcode == MessageSendReceiverApiInterface::NetworkError) {
        // The wait is now for the connection, not for messages; onCoreStateChanged resumes the
        // import on the next change to online.
        watchdog_->stop();
        setState(ImportAccountDataState::ConnectingToServer);
    } else {
        return;
    }
    qCDebug(lcImportAccountData).noquote() << objectName() << "onCallbackErrorOccurred" << qint32(opcode) << msgId
                                           << importResultName(errcode) << senderHash.toHex();
}

void ImportAccountDataController::setCurrentContactsCount(qlonglong count)
{
    // Stored before the tests below, so that getCurrentContactsCount is up to date even when no
    // signal is sent.
    currentContacts_ = count;
    // Without a total the contacts count as complete, as in shownPercentage, but a value outside 0
    // to 100 is left unreported here instead of being brought into range.
    const qint64 shown = totalContacts_ <= 0 ? kFullPercentage : percentOf(count, totalContacts_);
    if (shown > kFullPercentage || shown < 0)
        return;
    if (!reportDue(count, totalContacts_))
        return;
    markReport();
    emit callbackCurrentContactsCountChanged(shown);
}

void ImportAccountDataController::setCurrentMessagesCount(qlonglong count)
{
    qCDebug(lcImportAccountData).noquote() << objectName() << "setCurrentMessagesCount" << totalMessages_ << count;
    currentMessages_ = count;
    // Without a total this is 0, which can never exceed the previous percentage, so nothing is
    // reported until the expected number is known.
    const qint64 percentage = totalMessages_ <= 0 ? 0 : percentOf(count, totalMessages_);
    const qint64 previous = lastMessagePercentage_;
    // The percentage sent to the application rises or stays silent: after 40, a drop to 25 caused
    // by a larger total sends nothing until 40 is passed.
    if (percentage > kFullPercentage || percentage <= previous)
        return;
    // The highest percentage reached, so that a later rise from a lower value is not a fall.
    lastMessagePercentage_ = percentage;
    if (!reportDue(count, totalMessages_))
        return;
    markReport();
    emit callbackCurrentMessagesCountChanged(percentage);
}

bool ImportAccountDataController::reportDue(qint64 count, qint64 total) const
{
    // A count equal to the total is due whatever the time, so that the closing 100 is not held
    // back; others need more than the interval since the last report.
    return count == total || clock_() - lastReportMs_ > kReportIntervalMs;
}

void ImportAccountDataController::setState(ImportAccountDataState state)
{
    // Setting the same state again sends no signal, so callers need not test for it.
    if (getCurrentState() == state)
        return;
    markReport();
    // Stored before the signal, so that a receiver calling getCurrentState sees the new state.
    state_.store(qint16(state));
    emit callbackStateChanged(state);
}

void ImportAccountDataController::finish()
{
    // Ends the work but does not set the state, which the callers do themselves. Messages that
    // arrive later are no longer counted.
    disconnectImport();
    watchdog_->stop();
    // The stored flag makes the next doInitialize begin in ImportFinished.
    if (settingsStorage_)
        settingsStorage_->setValue(kSettingsSection, kFinishedKey, QVariant(true), false);
    if (stateDispatcher_)
        stateDispatcher_->setImportingAccountData(false);
}

bool ImportAccountDataController::online() const
{
    // A missing dispatcher or state counts as offline, so requestContacts waits instead of asking.
    if (!stateDispatcher_)
        return false;
    const auto state = stateDispatcher_->getCurrentState();
    return state && state->isOnlineState();
}

void ImportAccountDataController::restartWatchdog()
{
    // Starting a running QTimer restarts it, so the expiry moves a full interval ahead.
    watchdog_->start(watchdogIntervalMs_.load());
}

void ImportAccountDataController::onWatchdogExpired()
{
    // Going offline does not stop the timer, so it may fire while the import waits for the
    // connection; that wait must not end as a finished import.
    if (getCurrentState() != ImportAccountDataState::ImportingMessages)
        return;
    qCDebug(lcImportAccountData).noquote()
        << objectName() << "no more messages came: the import ends with" << currentMessages_ << "of" << totalMessages_;
    // An incomplete import also ends as finished: with 7 of 10 messages received and then silence,
    // the missing 3 are no longer waited for.
    setState(ImportAccountDataState::ImportFinished);
    finish();
}

bool ImportAccountDataController::flag(const QString &key) const
{
    // Missing storage and a value that was never set both read as false.
    return settingsStorage_ && settingsStorage_->getValue(kSettingsSection, key).toBool();
}

bool ImportAccountDataController::doInitialize()
{
    // An import offered but not finished goes back to NotStarted and waits for start. With neither
    // flag set, nothing was offered, and the state is ImportFinished.
    if (!flag(kFinishedKey) && flag(kOfferedKey)) {
        setState(ImportAccountDataState::NotStarted);
        if (stateDispatcher_)
            stateDispatcher_->setImportingAccountData(true);
    } else {
        setState(ImportAccountDataState::ImportFinished);
    }
    return ImportAccountDataManagerGeneratedInterface::doInitialize();
}

void ImportAccountDataController::doDeinitialize()
{
    // The next session begins as offline, so its first online state counts as a change.
    lastOnline_ = false;
    // Unlike finish, this path stores no Finished flag, so an import cut short is not recorded as
    // done.
    disconnectImport();
    watchdog_->stop();
    // A sign-out deletes the account's data: what its chats held and what its import expected
    // tell nothing of the next account's. The next sign-in's list of changed chats comes after
    // the controller is initialized again.
    incomingMessages_ = -1;
    countedLastMessages_.clear();
    totalMessages_ = 0;
    ImportAccountDataManagerGeneratedInterface::doDeinitialize();
}

} // namespace CoreApi

#include "moc_import_account_data_controller.cpp"
