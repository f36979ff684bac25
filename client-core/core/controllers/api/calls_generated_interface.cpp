/*
 * Gives Qt's meta-type system the names of types that the calls API passes between threads. Qt
 * copies the arguments of a queued call and finds their types by the text of the declaration, so
 * registration has to come before the first such call.
 */
#include "core/controllers/api/calls_generated_interface.h"

#include <mutex>

namespace CoreApi {

void CallsGeneratedInterface::registerMetaTypes()
{
    static std::once_flag once;
    // Callers racing here wait until the first has finished, so none returns with the names half
    // registered.
    std::call_once(once, [] {
        using I = CallsGeneratedInterface;
        // Under each name a queued slot or signal may spell them with.
        qRegisterMetaType<I::StartNewCallDelegate>("StartNewCallDelegate");
        // A second name for the same type becomes an alias of its existing id; startNewVoiceCall
        // spells its parameter this way.
        qRegisterMetaType<I::StartNewCallDelegate>("CoreApi::CallsGeneratedInterface::StartNewCallDelegate");
        qRegisterMetaType<I::GroupCallMembersDelegate>("GroupCallMembersDelegate");
        qRegisterMetaType<I::GroupCallMembersDelegate>("CoreApi::CallsGeneratedInterface::GroupCallMembersDelegate");
        qRegisterMetaType<utility::optional<QString>>("utility::optional<QString>");
        // A queued call holds its own shared_ptr copy, which keeps the listener alive until the
        // slot has run.
        qRegisterMetaType<std::shared_ptr<GetRecordListDataViewModelListener>>(
            "std::shared_ptr<CoreApi::GetRecordListDataViewModelListener>");
        qRegisterMetaType<std::shared_ptr<RecordListDataViewModel>>(
            "std::shared_ptr<CoreApi::RecordListDataViewModel>");
        qRegisterMetaType<std::shared_ptr<GetCallRecordListener>>("std::shared_ptr<CoreApi::GetCallRecordListener>");
        qRegisterMetaType<CallRecordEntity>("CoreApi::CallRecordEntity");
        qRegisterMetaType<CallSelectType>("CoreApi::CallSelectType");
        qRegisterMetaType<CallResult>("CoreApi::CallResult");
        qRegisterMetaType<CallState>("CoreApi::CallState");
        qRegisterMetaType<CallState2>("CoreApi::CallState2");
        qRegisterMetaType<CalledPartyReturnCode>("CoreApi::CalledPartyReturnCode");
        qRegisterMetaType<CallError>("CoreApi::CallError");
        qRegisterMetaType<CallDirection>("CoreApi::CallDirection");
        qRegisterMetaType<StartNewCallResult>("CoreApi::StartNewCallResult");
    });
}

} // namespace CoreApi

#include "moc_calls_generated_interface.cpp"
