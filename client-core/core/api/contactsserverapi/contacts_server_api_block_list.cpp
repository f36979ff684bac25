// The block list: the caller's ids go out and come back unchanged, and every answer is passed on.
#include "contacts_server_api.h"

namespace {

// Every code but 0 becomes UnknownError here, so a handler that tells one refusal apart from the
// rest must test for it before calling this.
ContactsServerApiInterface::BlockListResult blockListResult(quint64 resultCode)
{
    return resultCode == 0 ? ContactsServerApiInterface::BlockListResult::Ok
                           : ContactsServerApiInterface::BlockListResult::UnknownError;
}

} // namespace

void ContactsServerApi::requestGetBlockedContactsList(quint64 opaqueData)
{
    // The caller's id is recorded nowhere on the way out, so the answer handlers below cannot
    // recognise a repeated or unknown answer and pass on each one they get.
    onOwnThread([this, opaqueData] { emit sendGetBlockedContactsList(opaqueData); });
}

void ContactsServerApi::requestAddContactToBlockList(quint64 opaqueData, const QByteArray &loginHash)
{
    onOwnThread([this, opaqueData, loginHash] { emit sendAddContactToBlockList(opaqueData, loginHash); });
}

void ContactsServerApi::requestRemoveContactFromBlockList(quint64 opaqueData, const QByteArray &loginHash)
{
    onOwnThread([this, opaqueData, loginHash] { emit sendRemoveContactFromBlockList(opaqueData, loginHash); });
}

void ContactsServerApi::onCallbackBlockedContactsListReceived(qulonglong opaqueData, qulonglong result,
                                                              QList<QByteArray> blockedContacts)
{
    emit callbackBlockedContactsListReceived(opaqueData, blockListResult(result), blockedContacts);
}

void ContactsServerApi::onCallbackAddContactToBlockListResult(qulonglong opaqueData, qulonglong result)
{
    // The refusal code has to be tested first, because blockListResult would turn it into
    // UnknownError.
    emit callbackAddContactToBlockListResult(
        opaqueData, result == kCodeBlockRejected ? BlockListResult::Rejected : blockListResult(result));
}

void ContactsServerApi::onCallbackRemoveContactFromBlockListResult(qulonglong opaqueData, qulonglong result)
{
    // With no test for kCodeBlockRejected, that code reaches the listener of a removal as
    // UnknownError.
    emit callbackRemoveContactFromBlockListResult(opaqueData, blockListResult(result));
}
