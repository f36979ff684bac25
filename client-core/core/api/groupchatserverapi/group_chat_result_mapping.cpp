/*
 * Translates numeric result codes, whether from the server or set by the client, into the result
 * enum of each group chat call. The functions keep no state; 0 means success, and a code that a
 * mapping does not list becomes UnknownError. They differ mainly in what counts as a network
 * error: isConnectionFailure includes the time-out, while isLostOrNotSignedIn leaves it out, so a
 * mapping built on the latter reports a time-out as UnknownError. The same refusal code may also
 * map differently from call to call, so one mapping cannot stand in for another.
 */
#include "group_chat_result_mapping.h"

#include "core/network/connection_helper.h"

namespace GroupChatResultCodes {

using Api = GroupChatServerApiInterface;

bool isConnectionFailure(quint64 code)
{
    return code == ClientResultCode::kConnectionLost || code == ClientResultCode::kTimedOut
        || code == ClientResultCode::kStateNotAllowed;
}

namespace {

// Lost or not signed in; the time-out is left to each mapping.
bool isLostOrNotSignedIn(quint64 code)
{
    return code == ClientResultCode::kConnectionLost || code == ClientResultCode::kStateNotAllowed;
}

// Success, the connection's failures the mapping counts as network errors, one refusal of the
// server with a meaning of its own, and everything else.
template<typename Result>
Result threeWay(quint64 code, bool networkFailure, quint64 refusal, Result refused, Result network, Result unknown)
{
    // The caller works out networkFailure, which lets each mapping decide about the time-out. It
    // is tested first and so wins over both success and the refusal.
    if (networkFailure)
        return network;
    if (code == 0)
        return Result::Ok;
    return code == refusal ? refused : unknown;
}

} // namespace

CoreApi::NewChatResult singleChatResult(quint64 code)
{
    if (code == 0)
        return CoreApi::NewChatResult::Ok;
    return isConnectionFailure(code) ? CoreApi::NewChatResult::NetworkError : CoreApi::NewChatResult::UnknownError;
}

// Unlike singleChatResult, a time-out here gives UnknownError, not NetworkError.
CoreApi::NewChatResult groupCreationResult(quint64 code)
{
    if (code == 0)
        return CoreApi::NewChatResult::Ok;
    return isLostOrNotSignedIn(code) ? CoreApi::NewChatResult::NetworkError : CoreApi::NewChatResult::UnknownError;
}

// There is no connection test here, so a lost connection or a time-out falls to the default like
// any unlisted code.
Api::GroupChatInfoResult groupChatInfoResult(quint64 code)
{
    switch (code) {
    case 0:
        return Api::GroupChatInfoResult::Ok;
    case kUserNotExist:
        return Api::GroupChatInfoResult::UserNotExist;
    case kServerDbError:
        return Api::GroupChatInfoResult::DbError;
    default:
        return Api::GroupChatInfoResult::UnknownError;
    }
}

Api::CreateOrJoinNewGroupChatResult createOrJoinResult(quint64 code)
{
    // kLinkRefusal37 has to be caught first, since linkedChatResult would turn it into UrlError5.
    // All other codes follow that function, so a change there also changes this result.
    return code == kLinkRefusal37 ? Api::CreateOrJoinNewGroupChatResult::UnknownError : linkedChatResult(code);
}

Api::GetLinkedChatInfoByUrlResult linkedChatResult(quint64 code)
{
    using R = Api::GetLinkedChatInfoByUrlResult;
    // kLinkRefusal38 counts as a network error only here and in createOrJoinResult, which relies
    // on this function; commentsChatResult leaves it to UnknownError.
    if (isConnectionFailure(code) || code == kLinkRefusal38)
        return R::NetworkError;
    switch (code) {
    case 0:
        return R::Ok;
    case kServerDbError:
        return R::DbError;
    case kUrlError1:
        return R::UrlError1;
    case kUrlError5:
    case kLinkRefusal37:
        return R::UrlError5;
    default:
        return R::UnknownError;
    }
}

Api::GetLinkedChatInfoByUrlResult commentsChatResult(quint64 code)
{
    using R = Api::GetLinkedChatInfoByUrlResult;
    if (isConnectionFailure(code))
        return R::NetworkError;
    switch (code) {
    case 0:
        return R::Ok;
    case kServerDbError:
        return R::DbError;
    // Comment chats get UrlError1 from kLinkRefusal39; kUrlError1 and kUrlError5 themselves are
    // not listed here and end as UnknownError.
    case kLinkRefusal39:
        return R::UrlError1;
    case kLinkRefusal37:
        return R::UrlError5;
    default:
        return R::UnknownError;
    }
}

// Tells only three URL errors apart; the codes between kUrlError1 and kUrlError4 become
// UnknownError, whereas whichUrlResult passes them through.
Api::JoinUrlResult joinUrlResult(quint64 code)
{
    using R = Api::JoinUrlResult;
    if (isConnectionFailure(code))
        return R::NetworkError;
    switch (code) {
    case 0:
        return R::Ok;
    case kUrlError1:
        return R::UrlError1;
    case kUrlError4:
        return R::UrlError4;
    case kUrlError5:
        return R::UrlError5;
    default:
        return R::UnknownError;
    }
}

Api::JoinToChatResult joinToChatResult(quint64 code)
{
    using R = Api::JoinToChatResult;
    return threeWay(code, isConnectionFailure(code), kUrlError1, R::UrlError1, R::NetworkError, R::UnknownError);
}

Api::WhichUrlResult whichUrlResult(quint64 code)
{
    using R = Api::WhichUrlResult;
    if (code == 0)
        return R::Ok;
    if (isConnectionFailure(code))
        return R::NetworkError;
    // Maps by offset: the code kUrlError1 + 2 becomes the enum value two after R::UrlError1. This
    // holds only while the enum lists its URL errors in the same order and spacing as the codes.
    // The lower bound also keeps the unsigned subtraction from wrapping.
    if (code >= kUrlError1 && code <= kUrlError5)
        return static_cast<R>(static_cast<qint32>(R::UrlError1) + static_cast<qint32>(code - kUrlError1));
    return R::UnknownError;
}

CoreApi::UpdateChatResult updateChatResult(quint64 code)
{
    using R = CoreApi::UpdateChatResult;
    if (isLostOrNotSignedIn(code))
        return R::NetworkError;
    switch (code) {
    case 0:
        return R::Ok;
    case kInsufficientPrivileges:
        return R::InsufficientPrivileges;
    // The one code in these mappings that yields Pending, which is neither success nor failure.
    case ClientResultCode::kOpaqueAlreadyWaiting:
        return R::Pending;
    default:
        return R::UnknownError;
    }
}

CoreApi::UpdateChatMembersResult updateChatMembersResult(quint64 code)
{
    using R = CoreApi::UpdateChatMembersResult;
    // A time-out counts as a network error here, but not in setAdminResult, closeChatResult or
    // leaveChatResult.
    return threeWay(code, isConnectionFailure(code), kInsufficientPrivileges, R::InsufficientPrivileges,
                    R::NetworkError, R::UnknownError);
}

CoreApi::SetAdminResult setAdminResult(quint64 code)
{
    using R = CoreApi::SetAdminResult;
    return threeWay(code, isLostOrNotSignedIn(code), kInsufficientPrivileges, R::InsufficientPrivileges,
                    R::NetworkError, R::UnknownError);
}

CoreApi::CloseChatResult closeChatResult(quint64 code)
{
    using R = CoreApi::CloseChatResult;
    return threeWay(code, isLostOrNotSignedIn(code), kInsufficientPrivileges, R::InsufficientPrivileges,
                    R::NetworkError, R::UnknownError);
}

CoreApi::LeaveChatResult leaveChatResult(quint64 code)
{
    using R = CoreApi::LeaveChatResult;
    // The refusal singled out is kLastAdmin, so kInsufficientPrivileges ends as UnknownError here.
    return threeWay(code, isLostOrNotSignedIn(code), kLastAdmin, R::LastAdminError, R::NetworkError, R::UnknownError);
}

CoreApi::ChatScreenshonTakenResult screenshotResult(quint64 code)
{
    using R = CoreApi::ChatScreenshonTakenResult;
    if (isConnectionFailure(code))
        return R::NetworkError;
    // No refusal has a meaning of its own for this call, so each one gives UnknownError.
    return code == 0 ? R::Ok : R::UnknownError;
}

} // namespace GroupChatResultCodes
