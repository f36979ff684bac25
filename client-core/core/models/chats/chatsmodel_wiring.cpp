/*
 * Ties the model to its senders in one pass: the group chat server API, the service messages, the
 * state dispatcher, the optional service info API, the storage and the model itself. Each
 * connection handle goes into connections_ for the later teardown, so one made without it would go
 * on calling the model afterwards. The connections are not marked unique, so a second pass without
 * a teardown would run each slot twice per signal. Answers to single chat opens are not tied here;
 * watchSingleChatOpen listens for those as long as an open lasts.
 */
#include "core/models/chats/chatsmodel.h"

#include "core/api/service_info_api/service_info_api_interface.h"
#include "core/models/messages/chats_service_messages_interface.h"
#include "core/storages/chats_local_storage.h"

// Every connection is automatic: a sender on this thread runs the slot inside its emission, one on
// another thread queues it. The base's deinitialization takes all of them down.
void ChatsModel::connectSenders()
{
    using GCS = GroupChatServerApiInterface;
    using CSM = ChatsServiceMessagesInterface;
    // Plain pointers are enough, since they serve only as senders while the members hold the
    // objects, and Qt ends a connection when its sender is destroyed.
    const GCS *groups = groupChatServerApi_.get();
    const CSM *serviceMessages = chatsServiceMessages_.get();

    // Answers of the group chat server come first. Signals and slots are given as member pointers,
    // so a slot whose arguments no longer fit its signal fails to compile instead of failing at
    // run time. For a sender on another thread the argument types must also be known to Qt's
    // meta-type system, because a queued call copies them.
    connections_ << connect(groups, &GCS::callbackCreateGroupChatV3Result, this,
                            &ChatsModel::onCallbackCreateGroupChatV3Result);
    connections_ << connect(groups, &GCS::callbackGetGroupChatInfoV4Result, this,
                            &ChatsModel::onCallbackGetGroupChatInfoV4Result);
    connections_ << connect(groups, &GCS::callbackCheckAndGetChatInfoIfChangedResult, this,
                            &ChatsModel::onCallbackCheckAndGetChatInfoIfChangedResult);
    connections_ << connect(groups, &GCS::callbackGetLinkedChatInfoByUrlResult, this,
                            &ChatsModel::onCallbackGetLinkedChatInfoByUrlResult);
    connections_ << connect(groups, &GCS::callbackGetGroupBigAvatarV2Result, this,
                            &ChatsModel::onCallbackGetGroupChatBigAvatarV2Result);
    connections_ << connect(groups, &GCS::callbackCloseGroupChatResult, this,
                            &ChatsModel::onCallbackCloseGroupChatResult);
    connections_ << connect(groups, &GCS::callbackLeaveGroupChatResult, this,
                            &ChatsModel::onCallbackLeaveGroupChatResult);
    connections_ << connect(groups, &GCS::callbackUpdateGroupChatNameResult, this,
                            &ChatsModel::onCallbackUpdateGroupChatNameResult);
    connections_ << connect(groups, &GCS::callbackUpdateGroupChatAvatarV2Result, this,
                            &ChatsModel::onCallbackUpdateGroupChatAvatarV2Result);
    connections_ << connect(groups, &GCS::callbackAddNewGroupChatUserResult, this,
                            &ChatsModel::onCallbackAddNewGroupChatUserResult);
    connections_ << connect(groups, &GCS::callbackDeleteGroupChatUserResult, this,
                            &ChatsModel::onCallbackDeleteGroupChatUserResult);
    connections_ << connect(groups, &GCS::callbackSetGroupChatAdminResult, this,
                            &ChatsModel::onCallbackSetChatAdminResult);
    connections_ << connect(groups, &GCS::callbackUpdateGroupChatMembersResult, this,
                            &ChatsModel::onCallbackUpdateGroupChatMembersResult);
    connections_ << connect(groups, &GCS::callbackGetUserGroupChatsResult, this,
                            &ChatsModel::onCallbackGetUserGroupChatsResult);
    connections_ << connect(groups, &GCS::callbackGroupsScheduled, this, &ChatsModel::onGroupsScheduled);
    connections_ << connect(groups, &GCS::callbackChatScreenshotTakenResult, this,
                            &ChatsModel::onChatScreenshonTakenResult);
    connections_ << connect(groups, &GCS::callbackJoinUrlResult, this, &ChatsModel::onCallbackJoinUrlResult);
    connections_ << connect(groups, &GCS::callbackJoinToChatResult, this, &ChatsModel::onCallbackJoinToChatResult);
    // The answer to creating or joining a group chat goes to the slot for chats opened by URL. The
    // names of signal and slot differ here, so a search for one does not find the other.
    connections_ << connect(groups, &GCS::callbackCreateOrJoinNewGroupChatResult, this,
                            &ChatsModel::onCallbackGetOrCreateChatByUrlResult);
    connections_ << connect(groups, &GCS::callbackGetChatCommentsInfoByUrlResult, this,
                            &ChatsModel::onCallbackGetChatCommentsInfoByUrlResult);

    // From here on come events read from service messages, next to the server's direct answers
    // above. callbackCreated and callbackCreatedV2 have a slot each, so a change to how a created
    // chat is taken in may concern both.
    connections_ << connect(serviceMessages, &CSM::callbackCreated, this, &ChatsModel::onCallbackCreated);
    connections_ << connect(serviceMessages, &CSM::callbackCreatedV2, this, &ChatsModel::onCallbackCreatedV2);
    connections_ << connect(serviceMessages, &CSM::callbackUserAdded, this, &ChatsModel::onCallbackUserAdded);
    connections_ << connect(serviceMessages, &CSM::callbackUserRemoved, this, &ChatsModel::onCallbackUserRemoved);
    connections_ << connect(serviceMessages, &CSM::callbackLeaved, this, &ChatsModel::onCallbackLeaved);
    connections_ << connect(serviceMessages, &CSM::callbackNameChanged, this, &ChatsModel::onCallbackNameChanged);
    connections_ << connect(serviceMessages, &CSM::callbackAvatarChanged, this, &ChatsModel::onCallbackAvatarChanged);
    connections_ << connect(serviceMessages, &CSM::callbackSetRights, this, &ChatsModel::onCallbackSetRights);
    connections_ << connect(serviceMessages, &CSM::callbackYouAdded, this, &ChatsModel::onCallbackYouAdded);
    connections_ << connect(serviceMessages, &CSM::callbackExcluded, this, &ChatsModel::onCallbackExcluded);
    connections_ << connect(serviceMessages, &CSM::callbackUserJoined, this, &ChatsModel::onCallbackUserJoined);
    connections_ << connect(serviceMessages, &CSM::callbackClosed, this, &ChatsModel::onCallbackClosed);
    connections_ << connect(serviceMessages, &CSM::callbackGroupChatMuteChanged, this,
                            &ChatsModel::onCallbackGroupChatMuteChanged);
    connections_ << connect(serviceMessages, &CSM::callbackMessageFromUnknownGroupChat, this,
                            &ChatsModel::onMessageFromUnknownGroupChat);
    // Signal to signal: the model emits callbackChatCallService with the same arguments and runs
    // no code of its own, so its listeners need not know the service messages.
    connections_ << connect(serviceMessages, &CSM::callbackVoiceCallService, this,
                            &ChatsModelInterface::callbackChatCallService);

    // The dispatcher makes this connection itself and hands back the handle, so that it can be
    // taken down with the others.
    connections_ << stateDispatcher_->connectState(this, &ChatsModel::onStateChanged);
    // The model listens to its own signal, so the slot runs wherever the signal is emitted. On the
    // model's thread that happens inside the emit, before the emitting method goes on.
    connections_ << connect(this, &ChatsModelInterface::callbackGroupChatAdded, this,
                            &ChatsModel::onCallbackGroupChatAdded);
    // Not a dependency: without it no channel is joined on the server's word.
    if (serviceInfoApi_)
        connections_ << connect(serviceInfoApi_.get(), &ServiceInfoApiInterface::callbackChannelsToSubscribeReceived,
                                this, &ChatsModel::onCallbackChannelsToSubscribeReceived);
    connections_ << connect(groups, &GCS::callbackWhichUrlResult, this, &ChatsModel::onCallbackWhichUrlResult);

    connections_ << connect(serviceMessages, &CSM::callbackGroupChatDeletedByServiceMessage, this,
                            &ChatsModel::onCallbackGroupChatDeletedByServiceMessage);
    // A deletion by an admin has a slot of its own, onCallbackClosedAndDeleted, apart from the one
    // for the deletion above.
    connections_ << connect(serviceMessages, &CSM::callbackGroupChatDeletedByAdminServiceMessage, this,
                            &ChatsModel::onCallbackClosedAndDeleted);
    connections_ << connect(serviceMessages, &CSM::callbackSingleChatMessagesDeletedByServiceMessage, this,
                            &ChatsModel::onCallbackSingleChatMessagesDeletedByServiceMessage);
    connections_ << connect(serviceMessages, &CSM::callbackUserJoinedMessengerServiceMessageRecieved, this,
                            &ChatsModel::onCallbackUserJoinedMessengerServiceMessageRecieved);
    connections_ << connect(serviceMessages, &CSM::callbackNewDeviceAuthorized, this,
                            &ChatsModel::onCallbackNewDeviceAuthorized);
    // The interface declares no signal; the storage's implementation has it.
    if (const auto *storage = dynamic_cast<const ChatsLocalStorage *>(chatsLocalStorage_.get()))
        connections_ << connect(storage, &ChatsLocalStorage::callbackChatFirstMessagesUpdatedViaImport, this,
                                &ChatsModel::onCallbackChatFirstMessagesUpdatedViaImport);
    // Beyond the table: without it the members' activity would never be shown.
    connections_ << connect(groups, &GCS::callbackGroupChatActivityStatusNotify, this,
                            &ChatsModel::onCallbackGroupChatActivityStatusNotify);
}
