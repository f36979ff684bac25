/*
 * Declares the snapshot of the core's flags and the dispatcher that owns the live word. State is a
 * pair of plain words that does not change once built, so receivers on several threads can read
 * one shared copy without a lock. StateDispatcher routes its flag setters through setState for one
 * bit or setNewValue for several, and these two alone swap the word and emit. A receiver that
 * joins late takes getCurrentState for the flags as they stand and callbackStateChanged for what
 * follows.
 */
#pragma once

#include "core/state_dispatcher_interface.h"

#include <QLoggingCategory>
#include <QMutex>

#include <atomic>

class QThread;

Q_DECLARE_LOGGING_CATEGORY(lcStateDispatcher)

namespace CoreApi {

// The flags are read from the current word; the previous one serves to find what changed. With
// current 6 and previous 2, Online and Ringing are both set and only Ringing has changed.
class State final : public CoreStateGeneratedInterface
{
public:
    // The values are bit positions, not masks: CallInProcess is 5 and stands for 1 << 5 = 32. The
    // names in the source file follow this order, so a bit moved or inserted here must be moved or
    // inserted there as well.
    enum Bit : int {
        ConnectingToFrontend = 0,
        Online,
        Ringing,
        StartingNewCall,
        StartingNewGroupCall,
        CallInProcess,
        SendingMessages,
        SendingFiles,
        ReceivingMessages,
        ReceivingFiles,
        PlayingAudioMsg,
        RecordingAudioMsg,
        ContainerOpen,
        ContainerLockedByPin,
        CoreIsStarting,
        CoreStarted,
        CoreIsStopping,
        CoreStopped,
        FetchingContactData,
        FetchingGroupsData,
        WritingContainerFile,
        ToneIsPlaying,
        RingPushRecieved,
        ApplicationInBackground,
        ImportingAccountData,
        // Stays last, since its value is the number of bits before it. It sizes the table of names
        // and bounds the loops over the bits, and must not exceed 32, the width of the word.
        BitCount
    };

    // No flag is set in a default State, CoreStopped included, which differs from the word a new
    // dispatcher starts with.
    State() = default;
    // The current word comes first; swapped arguments would compile and report each change the
    // wrong way round.
    State(quint32 current, quint32 previous) : current_(current), previous_(previous) { }
    State(const State &) = default;

    quint32 current() const { return current_; }
    quint32 previous() const { return previous_; }

    // "#CORE_STATE_CHANGED <name> <true|false>" for the lowest changed bit; empty when none changed.
    QString toString() const;
    // When the bit changed, sets the text to its new value ("true" or "false") and answers true.
    bool hasChanged(int bit, QString &value) const;

    static QString bitName(int bit);

    bool isOnlineState() const override { return test(Online); }
    bool isConnectingToFrontendState() const override { return test(ConnectingToFrontend); }
    bool isRingingState() const override { return test(Ringing); }
    bool isStartingNewCallState() const override { return test(StartingNewCall); }
    bool isStartingNewGroupCallState() const override { return test(StartingNewGroupCall); }
    bool isCallInProcessState() const override { return test(CallInProcess); }
    bool isSendingMessagesState() const override { return test(SendingMessages); }
    bool isSendingFilesState() const override { return test(SendingFiles); }
    bool isReceivingMessagesState() const override { return test(ReceivingMessages); }
    bool isReceivingFilesState() const override { return test(ReceivingFiles); }
    bool isPlayingAudioMsgState() const override { return test(PlayingAudioMsg); }
    bool isRecordingAudioMsgState() const override { return test(RecordingAudioMsg); }
    bool isContainerOpenState() const override { return test(ContainerOpen); }
    bool isContainerLockedByPinState() const override { return test(ContainerLockedByPin); }
    bool isCoreIsStartingState() const override { return test(CoreIsStarting); }
    bool isCoreStartedState() const override { return test(CoreStarted); }
    bool isCoreIsStoppingState() const override { return test(CoreIsStopping); }
    bool isCoreStoppedState() const override { return test(CoreStopped); }
    bool isFetchingContactDataState() const override { return test(FetchingContactData); }
    bool isFetchingGroupsDataState() const override { return test(FetchingGroupsData); }
    bool isWritingContainerFile() const override { return test(WritingContainerFile); }
    bool isToneIsPlayingState() const override { return test(ToneIsPlaying); }
    bool isRingPushReceivedState() const override { return test(RingPushRecieved); }
    bool isApplicationInBackgroundState() const override { return test(ApplicationInBackground); }
    bool isImportingAccountData() const override { return test(ImportingAccountData); }

private:
    // Expects a bit number from 0 to 31, as a wider shift is undefined. The masked word turns into
    // true for whichever bit is left.
    bool test(int bit) const { return current_ & (1u << bit); }

    quint32 current_ = 0;
    quint32 previous_ = 0;
};

// Lives on CoreExecutionThread; never filters its queued calls.
class StateDispatcher final : public StateDispatcherInterface
{
    Q_OBJECT
public:
    // With a null thread the dispatcher stays on the thread that creates it.
    explicit StateDispatcher(const std::shared_ptr<QThread> &thread);
    ~StateDispatcher() override;

    // Any thread.
    void setState(int bit, bool value);
    // For flags that must change together. Two setState calls would broadcast twice and let a
    // reader see the word between them.
    void setNewValue(quint32 setMask, quint32 clearMask);

public slots:
    // Called directly, a slot changes the word on the caller's thread; reached through a queued
    // connection, it runs on the dispatcher's thread.
    void setOnlineState(bool value) override;
    void setConnectingToFrontendState(bool value) override { setState(State::ConnectingToFrontend, value); }
    void setRingingState(bool value) override { setState(State::Ringing, value); }
    void setStartingNewCallState(bool value) override { setState(State::StartingNewCall, value); }
    void setStartingNewGroupCallState(bool value) override { setState(State::StartingNewGroupCall, value); }
    void setCallInProcessState(bool value) override;
    void setSendingMessagesState(bool value) override { setState(State::SendingMessages, value); }
    void setSendingFilesState(bool value) override { setState(State::SendingFiles, value); }
    void setReceivingMessagesState(bool value) override { setState(State::ReceivingMessages, value); }
    void setReceivingFilesState(bool value) override { setState(State::ReceivingFiles, value); }
    void setPlayingAudioMsgState(bool value) override { setState(State::PlayingAudioMsg, value); }
    void setRecordingAudioMsgState(bool value) override { setState(State::RecordingAudioMsg, value); }
    void setContainerOpenState(bool value) override;
    // Takes no value: the lock bit is cleared by setContainerOpenState(true), or by setState on
    // the bit itself.
    void setContainerLockedByPinState() override;
    // These four take no value either, because leaving a stage is done by entering the next one.
    void setCoreIsStartingState() override;
    void setCoreStartedState() override;
    void setCoreIsStoppingState() override;
    void setCoreStoppedState() override;
    void setFetchingContactDataState(bool value) override { setState(State::FetchingContactData, value); }
    void setFetchingGroupsDataState(bool value) override { setState(State::FetchingGroupsData, value); }
    void setWritingContainerFileState(bool value) override { setState(State::WritingContainerFile, value); }
    void setToneIsPlayingState(bool value) override { setState(State::ToneIsPlaying, value); }
    void setRingPushRecievedState(bool value) override { setState(State::RingPushRecieved, value); }
    void setApplicationInBackgroundState(bool value) override { setState(State::ApplicationInBackground, value); }
    void setImportingAccountData(bool value) override { setState(State::ImportingAccountData, value); }
    // Builds a new snapshot on each call, so a caller that asks several questions should keep one
    // result; two calls may straddle a change.
    std::shared_ptr<CoreStateGeneratedInterface> getCurrentState() override;
    void setOperationDescription(const QString &description) override;
    QString getOperationDescription() override;

private:
    // The one copy of the live flags. It is changed by compare-exchange, as a plain store could
    // undo another thread's setter.
    std::atomic<quint32> word_;
    // Guards the description alone. A QString cannot be read while another thread assigns it, so
    // both the getter and the setter take the lock.
    QMutex descriptionLock_;
    QString operationDescription_;
};

} // namespace CoreApi
