#include "container_manager.h"

#include "core/cryptocontainer/cryptocontainer_interface.h"
#include "core/platform_interface.h"
#include "core/state_dispatcher_interface.h"
#include "core/utils/corethread.h"
#include "core/utils/setting_names.h"
#include "core/utils/settings.h"

#include <QFile>
#include <QFileInfo>

namespace CoreApi {

Q_LOGGING_CATEGORY(lcContainerManager, "c.files.cm")

ContainerManager::ContainerManager(const std::shared_ptr<CoreThread> &thread,
                                   std::shared_ptr<CryptoContainerInterface> container,
                                   std::shared_ptr<CoreComponent> serviceInfoModel,
                                   std::shared_ptr<PlatformInterface> platform,
                                   std::shared_ptr<zorbel::settings::Settings> settings,
                                   std::shared_ptr<StateDispatcherInterface> stateDispatcher,
                                   const QString &containerPath)
    : ContainerGeneratedInterface(true)
    , container_(std::move(container))
    , serviceInfoModel_(std::move(serviceInfoModel))
    , platform_(std::move(platform))
    , settings_(std::move(settings))
    , stateDispatcher_(std::move(stateDispatcher))
    , containerPath_(containerPath)
    , state_(State::Closed)
{
    if (thread)
        moveToThread(thread.get());
    qRegisterMetaType<CreateContainerDelegate>("CoreApi::CreateContainerDelegate");
    qRegisterMetaType<OpenContainerDelegate>("CoreApi::OpenContainerDelegate");
    qRegisterMetaType<ContainerProgressDelegate>("CoreApi::ContainerProgressDelegate");
}

ContainerManager::~ContainerManager() = default;

bool ContainerManager::doInitialize()
{
    if (!dependenciesReady(container_, settings_, stateDispatcher_))
        return false;
    connections_.append(connect(container_.get(), &CryptoContainerInterface::callbackOpenContainerResult, this,
                                &ContainerManager::onOpenContainerResult));
    return ContainerGeneratedInterface::doInitialize();
}

void ContainerManager::doDeinitialize()
{
    const bool wasOpen = state_.state() == State::Opened;
    state_.transitionFromAny({State::Opened, State::Opening}, State::Closed);
    if (wasOpen)
        stateDispatcher_->setContainerOpenState(false);
    if (creationConnected_) {
        disconnect(container_.get(), &CryptoContainerInterface::callbackCreateContainerResult, this,
                   &ContainerManager::onCreateContainerResult);
        disconnect(container_.get(), &CryptoContainerInterface::callbackContainerCreationProgressChanged, this,
                   &ContainerManager::onCreateContainerProgressResult);
        creationConnected_ = false;
    }
    ContainerGeneratedInterface::doDeinitialize();
}

bool ContainerManager::isContainerExists()
{
    return settings_->getValue<bool>(QLatin1String(zorbel::setting_names::kContainerCreated), false)
        && QFile::exists(containerPath_);
}

bool ContainerManager::isContainerOpened()
{
    return state_.state() == State::Opened;
}

qint64 ContainerManager::getContainerSize()
{
    const QFileInfo info(containerPath_);
    return info.exists() ? info.size() : 0;
}

bool ContainerManager::isContainerPasswordValid(const QString &password)
{
    return container_->isContainerPasswordValid(containerPath_, password);
}

bool ContainerManager::changePassword(const QString &oldPassword, const QString &newPassword)
{
    if (newPassword.isEmpty())
        return false;
    return container_->changeContainerPassword(containerPath_, oldPassword, newPassword);
}

void ContainerManager::createContainer(const QString &password, qint64 initialSize, CreateContainerDelegate result,
                                       ContainerProgressDelegate progress)
{
    if (password.isEmpty()) {
        result.callOnce(IncorrectPassword);
        return;
    }
    if (isContainerExists()) {
        result.callOnce(AlreadyExist);
        return;
    }
    // A file that no created setting vouches for is what an interrupted creation left.
    QFile::remove(containerPath_);
    if (!creationConnected_) {
        connect(container_.get(), &CryptoContainerInterface::callbackCreateContainerResult, this,
                &ContainerManager::onCreateContainerResult);
        connect(container_.get(), &CryptoContainerInterface::callbackContainerCreationProgressChanged, this,
                &ContainerManager::onCreateContainerProgressResult);
        creationConnected_ = true;
    }
    createResult_ = std::move(result);
    createProgress_ = std::move(progress);
    container_->createContainer(containerPath_, password, qulonglong(initialSize));
}

void ContainerManager::onCreateContainerResult(ContainerCreationResult result)
{
    if (result == Created)
        settings_->setValue(QLatin1String(zorbel::setting_names::kContainerCreated), true);
    createProgress_ = ContainerProgressDelegate();
    createResult_.callOnce(result);
}

void ContainerManager::onCreateContainerProgressResult(int value)
{
    createProgress_(value);
}

void ContainerManager::openContainer(const QString &password, OpenContainerDelegate result)
{
    if (password.isEmpty()) {
        result.callOnce(WrongPass);
        return;
    }
    const bool answered = state_.invokeForState({
        {State::Opened, [&result] { result.callOnce(AlreadyOpened); }},
        {State::Opening, [&result] { result.callOnce(OpeningInProgress); }},
    });
    if (answered || !state_.transition(State::Closed, State::Opening))
        return;
    openResult_ = std::move(result);
    container_->openContainer(containerPath_, password);
}

void ContainerManager::onOpenContainerResult(OpenContainerResult result)
{
    if (result == Ok) {
        state_.transition(State::Opening, State::Opened);
        stateDispatcher_->setContainerOpenState(true);
    } else {
        state_.transition(State::Opening, State::Closed);
    }
    openResult_.callOnce(result);
}

} // namespace CoreApi
