#pragma once

#include "core/api/messages/messagesendreceiverapiinterface.h"
#include "core/controllers/api/import_account_data_generated_interface.h"
#include "core/models/contacts/contactsmodel_interface.h"

#include <QByteArray>
#include <QHash>
#include <QLoggingCategory>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class ChatsModelInterface;
class CoreThread;
class LocalSettingsStorageInterface;
class QTimer;

namespace CoreApi {
class CoreStateGeneratedInterface;
class StateDispatcherInterface;
} // namespace CoreApi

Q_DECLARE_LOGGING_CATEGORY(lcImportAccountData)

namespace CoreApi {

// The result's name as the import's log lines print it; empty for a value without one.
QString importResultName(ApiV2::MessageSendReceiverApiInterface::Result result);

// Follows the download of an account's data onto this device: the contact list (the contacts
// model's recovery), then the group chats, then the messages as the message service delivers them.
// A sign-in of an existing account offers it (NotStarted) until it has run once; its end is marked
// in the encrypted settings so that it is never offered again.
//
// The progress is reported in percent, at most once per report interval (shared with the state
// changes), except the report that reaches the total; the messages percentage only rises.
//
// Lives on the core execution thread: the slots, the handlers and the watchdog run there.
// getCurrentState may be called on any thread; the other operations, called from another thread,
// are carried to the controller's thread and waited for.
class ImportAccountDataController : public ImportAccountDataManagerGeneratedInterface
{
    Q_OBJECT
public:
    static const QString kSettingsSection;
    static const QString kFinishedKey;
    static const QString kOfferedKey;
    // Messages that stop coming for this long end the import with what has arrived.
    static constexpr int kMessageWatchdogMs = 30000;
    // No two progress reports, or a state change and a report, closer than this.
    static constexpr qint64 kReportIntervalMs = 100;

    // Milliseconds on a clock that never goes back.
    using Clock = std::function<qint64()>;

    ImportAccountDataController(const std::shared_ptr<CoreThread> &thread,
                                std::shared_ptr<StateDispatcherInterface> stateDispatcher,
                                std::shared_ptr<LocalSettingsStorageInterface> settingsStorage,
                                std::shared_ptr<ContactsModelInterface> contactsModel,
                                std::shared_ptr<ApiV2::MessageSendReceiverApiInterface> messageService,
                                std::shared_ptr<ChatsModelInterface> chatsModel);
    ~ImportAccountDataController() override;

    // For tests, on the controller's thread before the import runs.
    void setClock(Clock clock);
    // For tests, any thread, also while the controller is not initialized (between a sign-out and
    // the next sign-in): it holds from the next start of the watchdog on.
    void setMessageWatchdogInterval(int milliseconds) { watchdogIntervalMs_.store(milliseconds); }
    // The controller's thread.
    bool messageWatchdogActive() const;
    qint64 totalMessagesExpected() const { return totalMessages_; }

    CoreApi::ImportAccountDataState getCurrentState() override;
    qint64 getTotalContactsCount() override;
    qint64 getTotalMessagesCount() override;
    qint64 getCurrentContactsCount() override;
    qint64 getCurrentMessagesCount() override;
    void retry() override;
    void abort() override;
    void start() override;

public slots:
    void setCurrentMessagesCount(qlonglong count);
    void setCurrentContactsCount(qlonglong count);
    void onContactsRecoveryProgressChanged(ContactRecoveryProgress progress);
    void onCoreStateChanged(std::shared_ptr<CoreApi::CoreStateGeneratedInterface> state);
    void onMessageReceivedNotify(qulonglong msgId, CoreApi::ApiV2::DownloadedMessage msg, bool haveMore);
    void onCallbackErrorOccurred(CoreApi::ApiV2::MessageSendReceiverApiInterface::OperationType opcode,
                                 qulonglong msgId, CoreApi::ApiV2::MessageSendReceiverApiInterface::Result errcode,
                                 QByteArray senderHash);
    void onCallbackIncomingMessagesListLoaded(qlonglong msg_count);
    // The server's list of the account's chats with what changed in them: how many carry a
    // message for this device to receive.
    void onModifiedChatsInfo(CoreApi::ApiV2::MessageSendReceiverApiInterface::ChatMessagesApiResult result,
                             QList<CoreApi::ApiV2::ChatChangesInfo> chats);
    // An account signed in on this device: one that existed before (a password sign-in) is offered
    // the import unless it has run here; a new one has nothing to import.
    void onAccountSignedIn(bool existingAccount);

protected:
    bool doInitialize() override;
    void doDeinitialize() override;

private:
    void setState(ImportAccountDataState state);
    // Marks the import's end and lets the models go on as without an import; the import hears no
    // more of its neighbours.
    void finish();
    bool online() const;
    // The contact list is fetched when online, else the import waits for the connection.
    void requestContacts();
    // At most one connection to the contacts model's progress, whoever asks for it.
    void connectContactsProgress();
    void disconnectContactsProgress();
    void disconnectImport();
    void restartWatchdog();
    // The import has reached its messages: it ends at once when the account's chats are known to
    // hold none, else it counts them and waits for them.
    void beginMessages();
    void onWatchdogExpired();
    // True when a report now is not held back by the report interval.
    bool reportDue(qint64 count, qint64 total) const;
    void markReport() { lastReportMs_ = clock_(); }
    bool flag(const QString &key) const;

    template<typename Result, typename Operation> Result onOwnThread(Operation operation, Result fallback);
    template<typename Operation> void onOwnThread(Operation operation);

    Clock clock_;
    qint64 lastReportMs_ = 0;
    const std::shared_ptr<StateDispatcherInterface> stateDispatcher_;
    const std::shared_ptr<ContactsModelInterface> contactsModel_;
    const std::shared_ptr<ApiV2::MessageSendReceiverApiInterface> messageService_;
    const std::shared_ptr<LocalSettingsStorageInterface> settingsStorage_;
    const std::shared_ptr<ChatsModelInterface> chatsModel_;
    std::atomic<qint16> state_ {qint16(ImportAccountDataState::ConnectingToServer)};
    qint64 totalContacts_ = 0;
    qint64 totalMessages_ = 0;
    qint64 currentContacts_ = 0;
    qint64 currentMessages_ = 0;
    qint64 lastMessagePercentage_ = 0;
    bool lastOnline_ = false;
    qint32 failureCount_ = 0;
    QTimer *const watchdog_;
    std::atomic<int> watchdogIntervalMs_ {kMessageWatchdogMs};
    // The connections of a running import, besides the one to the contacts progress.
    QList<QMetaObject::Connection> importConnections_;
    QMetaObject::Connection contactsProgressConnection_;
    // The sign-in asks for the chats' changes before the import is started: the messages its answers
    // name are kept until the account is signed out. -1 while none has come.
    qint64 incomingMessages_ = -1;
    // The chats counted in incomingMessages_, each with the last message it was named with: every
    // certificate login of the session lists the changed chats again, naming the same messages.
    QHash<qint64, QPair<qint64, QByteArray>> countedLastMessages_;
};

} // namespace CoreApi
