#include "container_manager.h"

#include "core/container_pin_copy.h"
#include "core/cryptocontainer/cryptocontainer_interface.h"
#include "core/models/service_info/service_info_model_interface.h"
#include "core/platform_interface.h"
#include "core/state_dispatcher_interface.h"
#include "core/utils/corethread.h"
#include "core/utils/settings/setting_names.h"
#include "core/utils/settings/settings.h"

#include <QFileInfo>

namespace CoreApi {

Q_LOGGING_CATEGORY(lcContainerManager, "c.files.cm")

namespace {

QString pinCopyKey()
{
    return QLatin1String(zorbel::setting_names::kContainerPinCopy);
}

} // namespace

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
    if (auto *pins = dynamic_cast<ServiceInfoModelInterface *>(serviceInfoModel_.get()))
        connections_.append(connect(pins, &ServiceInfoModelInterface::callbackPincodeChanged, this,
                                    &ContainerManager::onPincodeChanged));
    return ContainerGeneratedInterface::doInitialize();
}

void ContainerManager::doDeinitialize()
{
    const bool wasOpen = state_.state() == State::Opened;
    state_.transitionFromAny({State::Opened, State::Opening}, State::Closed);
    if (wasOpen)
        stateDispatcher_->setContainerOpenState(false);
    openingPassword_.clear();
    password_.clear();
    if (creationConnected_) {
        disconnect(container_.get(), &CryptoContainerInterface::callbackCreateContainerResult, this,
                   &ContainerManager::onCreateContainerResult);
        disconnect(container_.get(), &CryptoContainerInterface::callbackContainerCreationProgressChanged, this,
                   &ContainerManager::onCreateContainerProgressResult);
        creationConnected_ = false;
    }
    ContainerGeneratedInterface::doDeinitialize();
}

bool ContainerManager::ready() const
{
    return isInitialized() && settings_->isInitialized();
}

// The container is created under another name and renamed into place once complete, so a file at
// the path is a finished container whatever the settings say: they may be lost, unreadable or
// belong to another profile.
bool ContainerManager::isContainerExists()
{
    return QFileInfo::exists(containerPath_);
}

bool ContainerManager::isContainerOpened()
{
    return state_.state() == State::Opened;
}

bool ContainerManager::canBeOpenedByPinCode()
{
    return settings_->isInitialized() && !settings_->getValue<QByteArray>(pinCopyKey(), QByteArray()).isEmpty();
}

bool ContainerManager::needRecreateContainer()
{
    return false;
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
    if (newPassword.isEmpty() || !container_->changeContainerPassword(containerPath_, oldPassword, newPassword))
        return false;
    if (isContainerOpened())
        password_ = newPassword;
    // A copy under the PIN would now open nothing: it follows the password.
    const QString pin = currentPin();
    if (!pin.isEmpty() && !keepPinCopy(newPassword, pin))
        qCWarning(lcContainerManager) << objectName() << "the PIN no longer opens the container: its copy failed";
    return true;
}

QString ContainerManager::currentPin() const
{
    auto *pins = dynamic_cast<ServiceInfoModelInterface *>(serviceInfoModel_.get());
    return pins ? pins->pinCode() : QString();
}

bool ContainerManager::keepPinCopy(const QString &password, const QString &pin)
{
    if (pin.isEmpty()) {
        settings_->erase(pinCopyKey());
        return true;
    }
    const QByteArray copy = ContainerPinCopy::seal(password, pin);
    if (copy.isEmpty() || !settings_->setValue(pinCopyKey(), copy)) {
        settings_->erase(pinCopyKey());
        return false;
    }
    return true;
}

void ContainerManager::onPincodeChanged(const QString &oldPin, const QString &newPin)
{
    Q_UNUSED(oldPin)
    // Only the open container's password can be sealed; the PIN is kept in the container, so it
    // is set only while the container is open.
    if (!newPin.isEmpty() && password_.isEmpty()) {
        qCWarning(lcContainerManager) << objectName() << "no password to keep for the PIN: the container is closed";
        settings_->erase(pinCopyKey());
        return;
    }
    if (!keepPinCopy(password_, newPin))
        qCWarning(lcContainerManager) << objectName() << "the copy of the password for the PIN could not be kept";
}

void ContainerManager::createContainer(const QString &password, qint64 initialSize, CreateContainerDelegate result,
                                       ContainerProgressDelegate progress)
{
    if (!ready()) {
        result.callOnce(CreationNotReady);
        return;
    }
    if (password.isEmpty()) {
        result.callOnce(IncorrectPassword);
        return;
    }
    if (isContainerExists()) {
        result.callOnce(AlreadyExist);
        return;
    }
    // A table that cannot be read now could not record the creation either.
    const QString createdKey = QLatin1String(zorbel::setting_names::kContainerCreated);
    if (settings_->readValue<bool>(createdKey).outcome == zorbel::settings::ReadOutcome::Failed) {
        qCWarning(lcContainerManager) << objectName() << "the container is not created: the settings cannot be read";
        result.callOnce(SettingsUnreadable);
        return;
    }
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
    if (result == Created && !settings_->setValue(QLatin1String(zorbel::setting_names::kContainerCreated), true))
        qCWarning(lcContainerManager) << objectName() << "the creation of the container could not be recorded";
    createProgress_ = ContainerProgressDelegate();
    createResult_.callOnce(result);
}

void ContainerManager::onCreateContainerProgressResult(int value)
{
    createProgress_(value);
}

void ContainerManager::openContainer(const QString &password, OpenContainerDelegate result)
{
    if (!ready()) {
        result.callOnce(NotReady);
        return;
    }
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
    openingPassword_ = password;
    container_->openContainer(containerPath_, password);
}

void ContainerManager::openContainerByPinCode(const QString &pin, OpenContainerDelegate result)
{
    const QByteArray copy = ready() ? settings_->getValue<QByteArray>(pinCopyKey(), QByteArray()) : QByteArray();
    // A wrong PIN, or a copy sealed for another container, unseals nothing or a password the
    // container refuses: both are the refusal of a wrong password.
    openContainer(copy.isEmpty() ? QString() : ContainerPinCopy::open(copy, pin), std::move(result));
}

void ContainerManager::onOpenContainerResult(OpenContainerResult result)
{
    if (result == Ok) {
        state_.transition(State::Opening, State::Opened);
        password_ = openingPassword_;
        stateDispatcher_->setContainerOpenState(true);
    } else {
        state_.transition(State::Opening, State::Closed);
    }
    openingPassword_.clear();
    openResult_.callOnce(result);
}

} // namespace CoreApi

#include "moc_container_manager.cpp"
