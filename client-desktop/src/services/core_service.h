#pragma once

#include "interfaces/i_core_service.h"

#include "core/api_generated_interface.h"
#include "core/controllers/api/op_result_delegate.h"
#include "core/types/reauthorize_reason.h"
#include "core/types/service_info_types.h"
#include "core/utils/delegate.h"

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <memory>

// The application's one handle on the core's lifecycle: starts, stops and destroys the core,
// relays three events of the service-information API, keeps whether the server still accepts this
// client version and whether the account was destroyed, and hands out the core's area APIs while
// the core is started. Every request answers its delegate, also without a core.
// GUI thread.
class CoreService : public ICoreService
{
    Q_OBJECT

public:
    // The root may be empty; every operation checks it first.
    explicit CoreService(std::shared_ptr<CoreApi::ApiGeneratedInterface> root);

    // Starts the core (blocking until its first stage has run), connects the relays and queues
    // coreStarted, which therefore never arrives inside this call.
    void startCore();
    // Removes the relays and stops the core; the delegate gets the core's answer, or Fail at once
    // without a core.
    void stopCore(CoreApi::OpResultDelegate result);
    // Has the core stop and wipe its local files; removes the relays as stopCore does, so a restart
    // makes them once. The delegate gets the core's answer, or Fail at once without a core.
    void destroyCore(CoreApi::OpResultDelegate result);
    bool isCoreStarted() const;

    bool isClientVersionSupported() const { return clientVersionSupported_; }
    bool isAccountDestroyed() const { return accountDestroyed_; }
    // Marks the account destroyed and deletes the container; the core then stays stopped until
    // acceptAccountDestruction.
    void setAccountDestroyed();
    void acceptAccountDestruction() override;
    // Wipes the core's files; containerDeleted on success; restarts the core unless the account
    // was destroyed.
    void deleteContainer() override;

    CoreApi::OnlineStatus getAccountOnlineStatus() const override;
    // The server's text mark, read on the core's thread; an empty text without a core.
    void getServerTextMark(Delegate<QString const &> result) const override;

    // Empty without a root or while the core is not started.
    std::shared_ptr<CoreApi::ContainerGeneratedInterface> getContainerManager() const;
    std::shared_ptr<CoreApi::AccountsGeneratedInterface> getAccountManager() const;
    std::shared_ptr<CoreApi::InternalUrlDispatcherGeneratedInterface> getUrlDispatcher() const;
    std::shared_ptr<CoreApi::DevicesGeneratedInterface> getDeviceManager() const;
    std::shared_ptr<CoreApi::ContactsGeneratedInterface> getContactsManager() const;
    std::shared_ptr<CoreApi::ChatsGeneratedInterface> getChatsManager() const;
    std::shared_ptr<CoreApi::FilesGeneratedInterface> getFilesManager() const;
    std::shared_ptr<CoreApi::CallsGeneratedInterface> getCallsManager() const;
    std::shared_ptr<CoreApi::ServiceInfoGeneratedInterface> serviceInfo() const;
    std::shared_ptr<CoreApi::ServiceInfoGeneratedInterface> getServiceInfoManager() const;
    std::shared_ptr<CoreApi::UnencryptedContactsStorageGeneratedInterface> unencryptedContactsStorage() const;
    std::shared_ptr<CoreApi::AudioRecorderAndPlayerGeneratedInterface> audioRecorderAndPlayer() const;
    std::shared_ptr<CoreApi::ImportAccountDataManagerGeneratedInterface> getImportAccountDataManager() const;

signals:
    void containerDeleted();
    // callbackOnlineStatusChanged and coreStarted are the interface's.
    void callbackClientVersionNotSupported();
    void needRepeatAuthorization(CoreApi::ReauthorizeReason reason);

public slots:
    void onClientVersionNotSupported();

private:
    void removeRelays();

    const std::shared_ptr<CoreApi::ApiGeneratedInterface> root_;
    bool accountDestroyed_ = false;
    bool clientVersionSupported_ = true;
    QMetaObject::Connection onlineRelay_;
    QMetaObject::Connection versionRelay_;
    QMetaObject::Connection reauthorizeRelay_;
};
