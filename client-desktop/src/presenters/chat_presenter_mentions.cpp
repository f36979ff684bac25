// The chat presenter's mention suggestions: the chat's members that the "@" term being typed may
// mention, asked of the chat service and shown through a contact search model.
#include "presenters/chat_presenter.h"

#include "base/gui_affinity.h"
#include "interfaces/i_chat_service.h"
#include "models/contact_search_model.h"
#include "presenters/chat_presenter_log.h"
#include "registry/client_root.h"

QAbstractItemModel *ChatPresenter::suggestedMentionsModel() const
{
    return suggestedMentionsModel_;
}

void ChatPresenter::requestMentionSuggestions(const QString &filter)
{
    GUI_THREAD_ONLY();
    mentionFilter_ = filter;
    IChatService *service = ClientRoot::chatService();
    if (service == nullptr) {
        logUnavailable(this, "requestMentionSuggestions", kNoChatService);
        return;
    }
    const qint64 askedChat = chatId();
    // Another chat's members are never suggested here, whatever its term.
    service->requestSuggestedMentions(askedChat, filter,
                                      Delegate<const CoreApi::Int64ListResult &>(
                                          this, [this, askedChat, filter](const CoreApi::Int64ListResult &result) {
                                              if (askedChat == chatId())
                                                  onMentionSuggestions(filter, result);
                                          }));
}

void ChatPresenter::onMentionSuggestions(const QString &filter, const CoreApi::Int64ListResult &result)
{
    GUI_THREAD_ONLY();
    // The user typed on while the core searched: the newer term's answer is on its way.
    if (filter != mentionFilter_)
        return;
    if (suggestedMentionsModel_ == nullptr)
        suggestedMentionsModel_ = new ContactSearchModel(this);
    if (result.result != CoreApi::APIResult::Ok)
        return;
    suggestedMentionsModel_->setSearchResult(result.value);
    emit mentionSuggestionsReady();
}
