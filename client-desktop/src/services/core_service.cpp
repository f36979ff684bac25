/*
 * Wraps one shared core root and turns its service events into signals of this object. Starting
 * connects three queued relays and keeps their handles; stopping and destroying cut them before
 * the root gets the request, so that a later start does not double them. A wipe goes through
 * deleteContainer, whose delegate reads accountDestroyed_ to decide whether the core starts again.
 * The area getters share one test, isCoreStarted, and give an empty pointer when it fails, so
 * callers check what they get.
 */
#include "services/core_service.h"

#include "base/core_post.h"

#include "core/container_generated_interface.h"
#include "core/controllers/api/accounts_generated_interface.h"
#include "core/controllers/api/calls_generated_interface.h"
#include "core/controllers/api/chats_generated_interface.h"
#include "core/controllers/api/contacts_generated_interface.h"
#include "core/controllers/api/devices_generated_interface.h"
#include "core/controllers/api/files_generated_interface.h"
#include "core/controllers/api/import_account_data_generated_interface.h"
#include "core/controllers/api/internal_url_dispatcher_generated_interface.h"
#include "core/controllers/api/service_info_generated_interface.h"
#include "core/controllers/api/unencrypted_contacts_generated_interface.h"

#include <QMetaType>

CoreService::CoreService(std::shared_ptr<CoreApi::ApiGeneratedInterface> root) : root_(std::move(root))
{
    // Queued connections store their arguments by metatype, which Qt may look up under the name a
    // signal spells. ReauthorizeReason is therefore registered twice, with and without the leading
    // colons; needRepeatAuthorization here uses the spelling without them.
    qRegisterMetaType<CoreApi::OpResultDelegate>("OpResultDelegate");
    qRegisterMetaType<CoreApi::OnlineStatus>("::CoreApi::OnlineStatus");
    qRegisterMetaType<CoreApi::ReauthorizeReason>("::CoreApi::ReauthorizeReason");
    qRegisterMetaType<CoreApi::ReauthorizeReason>("CoreApi::ReauthorizeReason");
}

void CoreService::startCore()
{
    if (!root_)
        return;
    // The empty delegate means that the start's result is not looked at here: coreStarted is
    // queued below whatever it was.
    root_->startCore(CoreApi::OpResultDelegate());
    // The service information is asked for after the start. If the root gives none, the relays are
    // left out but coreStarted still goes out.
    if (const auto info = root_->serviceInfo()) {
        onlineRelay_ = connect(info.get(), &CoreApi::ServiceInfoGeneratedInterface::callbackOnlineStatusChanged, this,
                               &CoreService::callbackOnlineStatusChanged, Qt::QueuedConnection);
        // Goes to a slot, while the other two relays go straight to signals, because this event
        // also has to be remembered in clientVersionSupported_.
        versionRelay_ = connect(info.get(), &CoreApi::ServiceInfoGeneratedInterface::callbackClientVersionNotSupported,
                                this, &CoreService::onClientVersionNotSupported, Qt::QueuedConnection);
        reauthorizeRelay_
            = connect(info.get(), &CoreApi::ServiceInfoGeneratedInterface::callbackNeedRepeatAuthorization, this,
                      &CoreService::needRepeatAuthorization, Qt::QueuedConnection);
    }
    // Queued after the relays are connected, so a listener of coreStarted finds them in place.
    QMetaObject::invokeMethod(this, &CoreService::coreStarted, Qt::QueuedConnection);
}

void CoreService::removeRelays()
{
    // A handle that was never connected, or is already cut, is simply refused by disconnect, so
    // this may run before the first start or twice in a row.
    disconnect(onlineRelay_);
    disconnect(versionRelay_);
    disconnect(reauthorizeRelay_);
}

void CoreService::stopCore(CoreApi::OpResultDelegate result)
{
    if (!root_) {
        result(CoreApi::OpResult::Fail);
        return;
    }
    // Cut first, so that status changes the core reports while stopping are no longer passed on.
    removeRelays();
    root_->stopCore(std::move(result));
}

void CoreService::destroyCore(CoreApi::OpResultDelegate result)
{
    if (!root_) {
        result(CoreApi::OpResult::Fail);
        return;
    }
    removeRelays();
    root_->destroyCore(std::move(result));
}

bool CoreService::isCoreStarted() const
{
    return root_ && root_->isCoreStarted();
}

void CoreService::onClientVersionNotSupported()
{
    // Set before the signal, so a listener that asks isClientVersionSupported gets false. Nothing
    // in this class sets it back, so it outlasts a restart of the core.
    clientVersionSupported_ = false;
    emit callbackClientVersionNotSupported();
}

void CoreService::setAccountDestroyed()
{
    // Must come before deleteContainer: its delegate reads the flag and would otherwise start the
    // core again. Without a root that delegate is even called inside this call.
    accountDestroyed_ = true;
    deleteContainer();
}

void CoreService::acceptAccountDestruction()
{
    // Only a pending destruction can be accepted, so a second call, or one without
    // setAccountDestroyed before it, starts nothing.
    if (!accountDestroyed_)
        return;
    accountDestroyed_ = false;
    // If the core still counts as started because the wipe has not answered yet, nothing starts
    // here; the flag is already cleared, so deleteContainer's delegate does the restart.
    if (!isCoreStarted())
        startCore();
}

void CoreService::deleteContainer()
{
    // The flag is read when the answer comes, not when the wipe is asked for. A failed wipe emits
    // no containerDeleted but restarts the core all the same; without a root the answer is Fail
    // and startCore returns at once.
    destroyCore(CoreApi::OpResultDelegate(this, [this](CoreApi::OpResult result) {
        if (result == CoreApi::OpResult::Ok)
            emit containerDeleted();
        if (!accountDestroyed_)
            startCore();
    }));
}

CoreApi::OnlineStatus CoreService::getAccountOnlineStatus() const
{
    // Asks the root directly and not through serviceInfo(), so a status can be read even while the
    // core is not started.
    const auto info = root_ ? root_->serviceInfo() : nullptr;
    return info ? info->getAccountOnlineStatus() : CoreApi::OnlineStatus(0);
}

void CoreService::getServerTextMark(Delegate<QString const &> result) const
{
    // The lambda runs later, so it uses the root handed to it and captures nothing of this object.
    // The empty string given to OnceAnswer is the answer when the lambda does not run.
    CorePost::toArea(
        root_,
        [](CoreApi::ApiGeneratedInterface &root, const auto &answer) {
            const auto info = root.serviceInfo();
            answer(info ? info->getServerTextMark() : QString());
        },
        OnceAnswer(result, QString()));
}

std::shared_ptr<CoreApi::ContainerGeneratedInterface> CoreService::getContainerManager() const
{
    // isCoreStarted is false for an empty root too, so root_ is dereferenced only when there is
    // one. The getters below depend on the same order.
    return isCoreStarted() ? root_->getContainerManager() : nullptr;
}

std::shared_ptr<CoreApi::AccountsGeneratedInterface> CoreService::getAccountManager() const
{
    return isCoreStarted() ? root_->createAccountManager() : nullptr;
}

std::shared_ptr<CoreApi::InternalUrlDispatcherGeneratedInterface> CoreService::getUrlDispatcher() const
{
    return isCoreStarted() ? root_->internalUrlDispatcher() : nullptr;
}

std::shared_ptr<CoreApi::DevicesGeneratedInterface> CoreService::getDeviceManager() const
{
    return isCoreStarted() ? root_->createDeviceManager() : nullptr;
}

std::shared_ptr<CoreApi::ContactsGeneratedInterface> CoreService::getContactsManager() const
{
    return isCoreStarted() ? root_->createContactsManager() : nullptr;
}

std::shared_ptr<CoreApi::ChatsGeneratedInterface> CoreService::getChatsManager() const
{
    return isCoreStarted() ? root_->createChatsManager() : nullptr;
}

std::shared_ptr<CoreApi::FilesGeneratedInterface> CoreService::getFilesManager() const
{
    return isCoreStarted() ? root_->createFilesManager() : nullptr;
}

std::shared_ptr<CoreApi::CallsGeneratedInterface> CoreService::getCallsManager() const
{
    return isCoreStarted() ? root_->createCallsManager() : nullptr;
}

std::shared_ptr<CoreApi::ServiceInfoGeneratedInterface> CoreService::serviceInfo() const
{
    return isCoreStarted() ? root_->serviceInfo() : nullptr;
}

std::shared_ptr<CoreApi::ServiceInfoGeneratedInterface> CoreService::getServiceInfoManager() const
{
    // A second name for serviceInfo(), with the same test for a started core.
    return serviceInfo();
}

std::shared_ptr<CoreApi::UnencryptedContactsStorageGeneratedInterface> CoreService::unencryptedContactsStorage() const
{
    return isCoreStarted() ? root_->unencryptedContactsStorage() : nullptr;
}

std::shared_ptr<CoreApi::AudioRecorderAndPlayerGeneratedInterface> CoreService::audioRecorderAndPlayer() const
{
    return isCoreStarted() ? root_->audioRecorderAndPlayer() : nullptr;
}

std::shared_ptr<CoreApi::ImportAccountDataManagerGeneratedInterface> CoreService::getImportAccountDataManager() const
{
    // ImportAccountDataService asks the root for this manager itself and so does not pass this
    // test.
    return isCoreStarted() ? root_->getImportAccountDataManager() : nullptr;
}

#include "moc_core_service.cpp"
