#pragma once

#include "core/components/corecomponent.h"
#include "core/utils/thread_sanitizer.h"

#include <QString>

#include <memory>
#include <type_traits>

namespace CoreApi {

// One immutable snapshot of the core's state word, with the word before the change that made it.
class CoreStateGeneratedInterface
{
public:
    virtual ~CoreStateGeneratedInterface() = default;

    virtual bool isOnlineState() const = 0;
    virtual bool isConnectingToFrontendState() const = 0;
    virtual bool isRingingState() const = 0;
    virtual bool isStartingNewCallState() const = 0;
    virtual bool isStartingNewGroupCallState() const = 0;
    virtual bool isCallInProcessState() const = 0;
    virtual bool isSendingMessagesState() const = 0;
    virtual bool isSendingFilesState() const = 0;
    virtual bool isReceivingMessagesState() const = 0;
    virtual bool isReceivingFilesState() const = 0;
    virtual bool isPlayingAudioMsgState() const = 0;
    virtual bool isRecordingAudioMsgState() const = 0;
    virtual bool isContainerOpenState() const = 0;
    virtual bool isContainerLockedByPinState() const = 0;
    virtual bool isCoreIsStartingState() const = 0;
    virtual bool isCoreStartedState() const = 0;
    virtual bool isCoreIsStoppingState() const = 0;
    virtual bool isCoreStoppedState() const = 0;
    virtual bool isFetchingContactDataState() const = 0;
    virtual bool isFetchingGroupsDataState() const = 0;
    virtual bool isWritingContainerFile() const = 0;
    virtual bool isToneIsPlayingState() const = 0;
    virtual bool isRingPushReceivedState() const = 0;
    virtual bool isApplicationInBackgroundState() const = 0;
    virtual bool isImportingAccountData() const = 0;
};

// The core's state word. Setters may be called from any thread; every real change is broadcast
// once, on the setter's thread, as a snapshot carrying the words before and after.
class StateDispatcherInterface : public CoreComponent
{
    Q_OBJECT
public:
    using CoreComponent::CoreComponent;

public slots:
    virtual void setOnlineState(bool value) = 0;
    virtual void setConnectingToFrontendState(bool value) = 0;
    virtual void setRingingState(bool value) = 0;
    virtual void setStartingNewCallState(bool value) = 0;
    virtual void setStartingNewGroupCallState(bool value) = 0;
    virtual void setCallInProcessState(bool value) = 0;
    virtual void setSendingMessagesState(bool value) = 0;
    virtual void setSendingFilesState(bool value) = 0;
    virtual void setReceivingMessagesState(bool value) = 0;
    virtual void setReceivingFilesState(bool value) = 0;
    virtual void setPlayingAudioMsgState(bool value) = 0;
    virtual void setRecordingAudioMsgState(bool value) = 0;
    virtual void setContainerOpenState(bool value) = 0;
    virtual void setContainerLockedByPinState() = 0;
    virtual void setCoreIsStartingState() = 0;
    virtual void setCoreStartedState() = 0;
    virtual void setCoreIsStoppingState() = 0;
    virtual void setCoreStoppedState() = 0;
    virtual void setFetchingContactDataState(bool value) = 0;
    virtual void setFetchingGroupsDataState(bool value) = 0;
    virtual void setWritingContainerFileState(bool value) = 0;
    virtual void setToneIsPlayingState(bool value) = 0;
    virtual void setRingPushRecievedState(bool value) = 0;
    virtual void setApplicationInBackgroundState(bool value) = 0;
    virtual void setImportingAccountData(bool value) = 0;
    virtual std::shared_ptr<CoreStateGeneratedInterface> getCurrentState() = 0;
    virtual void setOperationDescription(const QString &description) = 0;
    virtual QString getOperationDescription() = 0;

public:
    // Where every state handed over is released too. A receiver that goes away on its own thread
    // with states still queued to it, which Qt deletes there undelivered, acquires it first.
    static const void *handOverPoint()
    {
        static const char point = 0;
        return &point;
    }

    // Connects a receiver to callbackStateChanged: a member function of it, or a function. A state
    // made on another thread comes through Qt's queue, whose hand-over the thread sanitizer does not
    // see; the dispatcher releases each snapshot it makes, and this acquires it before the receiver
    // takes its own copy.
    template<typename Receiver, typename Slot>
    QMetaObject::Connection connectState(Receiver *receiver, Slot slot, Qt::ConnectionType type = Qt::AutoConnection)
    {
        return connect(
            this, &StateDispatcherInterface::callbackStateChanged, receiver,
            [receiver, slot](const std::shared_ptr<CoreApi::CoreStateGeneratedInterface> &state) {
                zorbel::tsanAcquire(state.get());
                if constexpr (std::is_member_function_pointer_v<Slot>)
                    (receiver->*slot)(state);
                else
                    slot(state);
            },
            type);
    }

signals:
    void callbackStateChanged(std::shared_ptr<CoreApi::CoreStateGeneratedInterface> state);
};

} // namespace CoreApi

Q_DECLARE_METATYPE(std::shared_ptr<CoreApi::CoreStateGeneratedInterface>)
