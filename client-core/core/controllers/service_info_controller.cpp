#include "core/controllers/service_info_controller.h"

#include "core/cryptocontainer/cryptocontainer_interface.h"
#include "core/models/service_info/service_info_model_interface.h"
#include "core/state_dispatcher_interface.h"
#include "core/types/account_model_internal_interface.h"
#include "core/utils/corethread.h"
#include "core/utils/zorbel_log.h"

#include <QDebug>
#include <QThread>
#include <QTimer>

Q_LOGGING_CATEGORY(lcServiceInfoController, "c.srinf.cn")

using CoreApi::CoreStateGeneratedInterface;
using CoreApi::OnlineStatus;
using CoreApi::StateDispatcherInterface;

namespace {

// The busy flags that the emergency stop reports, in report order, with the setter that clears
// each; the core's own lifecycle flags are reported and left alone.
struct BusyFlag
{
    bool (CoreStateGeneratedInterface::*isSet)() const;
    const char *text;
    void (StateDispatcherInterface::*clear)(bool);
};

const BusyFlag kBusyFlags[] = {
    {&CoreStateGeneratedInterface::isStartingNewCallState, "isStartingNewCallState, ",
     &StateDispatcherInterface::setStartingNewCallState},
    {&CoreStateGeneratedInterface::isStartingNewGroupCallState, "isStartingNewGroupCallState,",
     &StateDispatcherInterface::setStartingNewGroupCallState},
    {&CoreStateGeneratedInterface::isCallInProcessState, "isCallInProcessState,",
     &StateDispatcherInterface::setCallInProcessState},
    {&CoreStateGeneratedInterface::isSendingMessagesState, "isSendingMessagesState,",
     &StateDispatcherInterface::setSendingMessagesState},
    {&CoreStateGeneratedInterface::isSendingFilesState, "isSendingFilesState,",
     &StateDispatcherInterface::setSendingFilesState},
    {&CoreStateGeneratedInterface::isReceivingMessagesState, "isReceivingMessagesState,",
     &StateDispatcherInterface::setReceivingMessagesState},
    {&CoreStateGeneratedInterface::isReceivingFilesState, "isReceivingFilesState,",
     &StateDispatcherInterface::setReceivingFilesState},
    {&CoreStateGeneratedInterface::isPlayingAudioMsgState, "isPlayingAudioMsgState,",
     &StateDispatcherInterface::setPlayingAudioMsgState},
    {&CoreStateGeneratedInterface::isCoreIsStartingState, "isCoreIsStartingState,", nullptr},
    {&CoreStateGeneratedInterface::isCoreIsStoppingState, "isCoreIsStoppingState,", nullptr},
    {&CoreStateGeneratedInterface::isCoreStoppedState, "isCoreStoppedState,", nullptr},
    {&CoreStateGeneratedInterface::isFetchingContactDataState, "isFetchingContactDataState,",
     &StateDispatcherInterface::setFetchingContactDataState},
    {&CoreStateGeneratedInterface::isFetchingGroupsDataState, "isFetchingGroupsDataState,",
     &StateDispatcherInterface::setFetchingGroupsDataState},
    {&CoreStateGeneratedInterface::isWritingContainerFile, "isWritingContainerFileState,",
     &StateDispatcherInterface::setWritingContainerFileState},
    {&CoreStateGeneratedInterface::isToneIsPlayingState, "isToneIsPlayingState,",
     &StateDispatcherInterface::setToneIsPlayingState},
    {&CoreStateGeneratedInterface::isImportingAccountData, "isImportingAccountDataState,",
     &StateDispatcherInterface::setImportingAccountData},
};

} // namespace

ServiceInfoController::ServiceInfoController(const std::shared_ptr<CoreThread> &thread,
                                             std::shared_ptr<CryptoContainerInterface> container,
                                             std::shared_ptr<ServiceInfoModelInterface> model,
                                             std::shared_ptr<CoreApi::AccountModelInternalInterface> accountModel,
                                             std::shared_ptr<CoreApi::StateDispatcherInterface> stateDispatcher)
    : ServiceInfoGeneratedInterface(true)
    , container_(std::move(container))
    , model_(std::move(model))
    , accountModel_(std::move(accountModel))
    , stateDispatcher_(std::move(stateDispatcher))
{
    registerMetaTypes();
    qRegisterMetaType<std::shared_ptr<CoreStateGeneratedInterface>>(
        "std::shared_ptr<CoreApi::CoreStateGeneratedInterface>");
    if (thread)
        moveToThread(thread.get());
}

ServiceInfoController::~ServiceInfoController() = default;

bool ServiceInfoController::doInitialize()
{
    if (!dependenciesReady(container_, model_, stateDispatcher_))
        return false;
    connections_ << stateDispatcher_->connectState(this, &ServiceInfoController::onStateChanged, Qt::QueuedConnection);
    connections_ << connect(model_.get(), &ServiceInfoModelInterface::callbackFirewallWarning, this,
                            &ServiceInfoController::callbackFirewallWarning);
    connections_ << connect(model_.get(), &ServiceInfoModelInterface::callbackConnectionPreempted, this,
                            &ServiceInfoController::callbackConnectionPreempted);
    connections_ << connect(model_.get(), &ServiceInfoModelInterface::callbackClientVersionNotSupported, this,
                            &ServiceInfoController::callbackClientVersionNotSupported);
    connections_ << connect(model_.get(), &ServiceInfoModelInterface::callbackDeviceDeletedByUser, this,
                            &ServiceInfoController::callbackDeviceDeletedByUser);
    connections_ << connect(model_.get(), &ServiceInfoModelInterface::callbackNeedRepeatAuthorization, this,
                            &ServiceInfoController::callbackNeedRepeatAuthorization);
    return ServiceInfoGeneratedInterface::doInitialize();
}

void ServiceInfoController::doDeinitialize()
{
    onlineStatus_.store(qint32(OnlineStatus::Offline));
    lastOnline_ = false;
    if (emergencyStopTimer_)
        emergencyStopTimer_->stop();
    ServiceInfoGeneratedInterface::doDeinitialize();
}

template<typename Result, typename Operation>
Result ServiceInfoController::onModel(Operation operation, Result fallback)
{
    if (!model_)
        return fallback;
    const auto call = [this, &operation] { return operation(*model_); };
    if (QThread::currentThread() == thread())
        return call();
    Result result = fallback;
    if (!invokeBlockedQueuedConnectionWithoutDeadlock(this, call, &result))
        return fallback;
    return result;
}

void ServiceInfoController::setPushToken(const QString &token, CoreApi::PushTokenType type)
{
    const QByteArray bytes = token.toUtf8();
    onModel(
        [&bytes, type](ServiceInfoModelInterface &model) {
            model.requestSaveTokenV2(bytes, type);
            return true;
        },
        false);
}

OnlineStatus ServiceInfoController::getAccountOnlineStatus()
{
    return OnlineStatus(onlineStatus_.load());
}

bool ServiceInfoController::setPinCode(const QString &pin)
{
    return onModel([&pin](ServiceInfoModelInterface &model) { return model.setPinCode(pin); }, false);
}

bool ServiceInfoController::checkPinCode(const QString &pin)
{
    return onModel([&pin](ServiceInfoModelInterface &model) { return model.checkPinCode(pin); }, false);
}

bool ServiceInfoController::isPinInstalled()
{
    return onModel([](ServiceInfoModelInterface &model) { return model.isPinInstalled(); }, false);
}

bool ServiceInfoController::setBiometricKey(const QString &key)
{
    return onModel([&key](ServiceInfoModelInterface &model) { return model.setBiometricKey(key); }, false);
}

bool ServiceInfoController::isBiometricKeyInstalled()
{
    return onModel([](ServiceInfoModelInterface &model) { return model.isBiometricKeyInstalled(); }, false);
}

bool ServiceInfoController::getTestMark()
{
    return onModel([](ServiceInfoModelInterface &model) { return model.getTestMark(); }, false);
}

QString ServiceInfoController::getServerTextMark()
{
    return onModel([](ServiceInfoModelInterface &model) { return model.getServerTextMark(); }, QString());
}

void ServiceInfoController::setIosXCodeVersion(bool)
{
    // The desktop has no such build setting.
}

void ServiceInfoController::setRootSslCertificates(const QList<QByteArray> &)
{
    // The connection takes its roots from the build.
}

bool ServiceInfoController::emergencyStopPending() const
{
    return emergencyStopTimer_ && emergencyStopTimer_->isActive();
}

bool ServiceInfoController::readyForMoves() const
{
    return isInitialized() && container_ && container_->isOpen() && model_;
}

void ServiceInfoController::didEnterBackground(DidEnterBackgroundResultDelegate delegate)
{
    if (!readyForMoves()) {
        delegate.callOnce(false);
        return;
    }
    model_->didEnterBackground();
    delegate.callOnce(true);
    if (!emergencyStopTimer_) {
        emergencyStopTimer_ = std::make_shared<QTimer>();
        emergencyStopTimer_->setSingleShot(true);
        connect(emergencyStopTimer_.get(), &QTimer::timeout, this, &ServiceInfoController::onEmergencyStop);
    }
    emergencyStopTimer_->start(emergencyStopIntervalMs_);
}

void ServiceInfoController::didEnterForeground(DidEnterForegroundResultDelegate delegate)
{
    if (!readyForMoves()) {
        delegate.callOnce(false);
        return;
    }
    model_->didEnterForeground();
    delegate.callOnce(true);
    if (emergencyStopTimer_)
        emergencyStopTimer_->stop();
}

void ServiceInfoController::addAnalyticsEvent(CoreApi::AnalyticsEventType type, const QString &properties)
{
    if (model_)
        model_->addAnalyticsEvent(type, properties, QString());
}

void ServiceInfoController::onStateChanged(std::shared_ptr<CoreStateGeneratedInterface> state)
{
    if (!state)
        return;
    const bool online = state->isOnlineState();
    if (online == lastOnline_)
        return;
    lastOnline_ = online;
    const OnlineStatus status = online ? OnlineStatus::Online : OnlineStatus::Offline;
    onlineStatus_.store(qint32(status));
    emit callbackOnlineStatusChanged(status);
}

void ServiceInfoController::onEmergencyStop()
{
    QString text = QStringLiteral("Background work timeout: ");
    // One snapshot for the whole report: clearing a flag must not change which others are named.
    const std::shared_ptr<CoreStateGeneratedInterface> state = stateDispatcher_->getCurrentState();
    for (const BusyFlag &flag : kBusyFlags) {
        if (!((*state).*flag.isSet)())
            continue;
        text += QLatin1String(flag.text);
        if (flag.clear)
            ((*stateDispatcher_).*flag.clear)(false);
    }
    text += QStringLiteral(" Operation: ") + stateDispatcher_->getOperationDescription();
    qCCritical(lcServiceInfoController).noquote() << objectName() << text;
    zorbel::log::firebaseLog(text.toLatin1().constData());
}

#include "moc_service_info_controller.cpp"
