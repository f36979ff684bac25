#pragma once

#include "base/int64.h"
#include "core/types/call_state_types.h"
#include "models/providers/delay_timer.h"
#include "records/call.h"
#include "records/chat.h"

#include <QAbstractItemModel>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QUrl>

#include <memory>

class GroupCallContactModel;
class ICallRepository;
enum class OpenChatResult;

// The one voice call of the application, behind the call window: it follows the core's call states
// through the call repository, tells QML when to open, update or close the window, and passes the
// window's controls on for the current call only. A call becomes current when the core reports it
// outgoing, incoming or establishing (or an offline attempt is shown) while no call is, and stays
// current until clearCall, which the window calls when it goes; state changes of any other call are
// ignored meanwhile. The repositories come from the Registry and the services from the application
// root at each use. GUI thread.
class CallPresenter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Int64 chatId READ chatId NOTIFY chatTypeChanged)
    Q_PROPERTY(int chatType READ chatType NOTIFY chatTypeChanged)
    Q_PROPERTY(bool muted READ muted NOTIFY mutedChanged)
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString chatName READ chatName NOTIFY chatNameChanged)
    Q_PROPERTY(QAbstractItemModel *contactModel READ contactModel CONSTANT)
    Q_PROPERTY(QUrl chatAvatarUrl READ chatAvatarUrl NOTIFY chatAvatarUrlChanged)

public:
    // How long a call to a contact waits for its chat to open.
    static constexpr int kContactCallWaitMs = 3000;

    explicit CallPresenter(QObject *parent = nullptr);
    ~CallPresenter() override;

    Int64 chatId() const;
    int chatType() const;
    bool muted() const { return call_.muted; }
    QString state() const;
    QString chatName() const;
    QAbstractItemModel *contactModel() const;
    QUrl chatAvatarUrl() const;

    // Tests step the contact-call wait through their own timer; the presenter owns it.
    void setTimer(std::unique_ptr<IDelayTimer> timer);

    // The texts of a call state and of a called party's return code; empty for unknown values.
    static QString stateText(int state);
    static QString resultText(int code);

public slots:
    void startCall(Int64 chatId);
    void startCallByContactId(Int64 contactId);
    void acceptCall(Int64 chatId);
    void rejectCall(Int64 chatId);
    void hangupCall(Int64 chatId);
    void toggleMute(Int64 chatId);
    void clearCall();

    void onCallStateChanged(qlonglong chatId, CoreApi::CallState prevState, CoreApi::CallState newState,
                            CoreApi::CalledPartyReturnCode code);
    void onGroupCallStarted(qlonglong chatId);
    void onGroupCallEnded(qlonglong chatId);
    void onGroupCallMemberConnected(qlonglong chatId, qlonglong contactId);
    void onGroupCallMemberDisconnected(qlonglong chatId, qlonglong contactId);
    void onGroupCallMembers(qlonglong chatId, const QList<qint64> &memberIds);
    void onChatDataLoaded(qlonglong chatId);
    void onChatNameChanged(qlonglong chatId);
    void onChatAvatarUrlChanged(qlonglong chatId);
    void onOpenChatWithContact(OpenChatResult result, long long chatId);
    void onCallByContactIdTimeout();

signals:
    void incomingCall(Int64 chatId, const QString &error);
    void outgoingCall(Int64 chatId, const QString &error);
    void callEnded(Int64 chatId, const QString &error);
    void establishingCall(Int64 chatId, const QString &error);
    void callEstablished(Int64 chatId, const QString &error);
    void reconnectingCall(Int64 chatId, const QString &error);
    void continueCall(Int64 chatId, const QString &error);
    void offlineCall(Int64 chatId, const QString &error);
    // The length of the talk of an ended call, as the calls history keeps it: the window's ended
    // line shows the time the chat's call notice shows.
    void callDuration(Int64 chatId, int durationMs);
    void showWarning(const QString &text);
    void mutedChanged();
    void stateChanged();
    void chatNameChanged();
    void chatAvatarUrlChanged();
    void chatTypeChanged();

private:
    void makeConnections();
    // False when the chat has no record (chat 0) or there is no chat repository.
    bool makeChatCurrent(qint64 chatId);
    // True for a call other than the current one while a call is current.
    bool isOtherCall(qint64 chatId) const;
    bool isCurrentChat(qint64 chatId, const char *operation) const;
    bool isOnline() const;
    // Passes a control of the window to the repository, for the current call only.
    void requestForCurrentCall(qint64 chatId, const char *operation, void (ICallRepository::*request)(long long));
    // Asks the history for its newest record, which an ended call has just written, and tells its
    // duration when it is the chat's.
    void requestEndedCallDuration(qint64 chatId);

    Call call_;
    // The current call was established: its end has a talk time to tell.
    bool talked_ = false;
    QSharedPointer<Chat> chat_;
    GroupCallContactModel *contactModel_ = nullptr;
    std::unique_ptr<IDelayTimer> waitTimer_;
    // Which contact call's open-chat answer may still start a call; a newer attempt or the wait's
    // end retires the older one.
    quint64 contactCallSerial_ = 0;
    bool contactCallPending_ = false;
};
