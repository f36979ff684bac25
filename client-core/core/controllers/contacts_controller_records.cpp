// The address-book import and the display records of single contacts, both callable from any thread.
#include "core/controllers/contacts_controller.h"

#include "core/models/contacts/contactsmodel_interface.h"
#include "core/utils/async_utils.h"
#include "core/utils/corethread.h"
#include "core/utils/dcheck.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>

namespace CoreApi {

void ContactsController::sendImportContactsFromAddressbook(qlonglong contactsCount, QString contactsData,
                                                           ImportContactsFromAddressbookDelegate delegate)
{
    qCDebug(lcContactsController).noquote()
        << objectName() << "sendImportContactsFromAddressbook" << contactsCount << contactsData.size();
    if (QThread::currentThread() != thread()) {
        zorbel::invokeMethod(
            this,
            [this, contactsCount, contactsData, delegate] {
                sendImportContactsFromAddressbook(contactsCount, contactsData, delegate);
            },
            Qt::QueuedConnection);
        return;
    }
    // The first result after this point is this import's, also one emitted during the call below.
    auto holder = std::make_shared<QMetaObject::Connection>();
    *holder = connect(
        contactsModel_.get(), &ContactsModelInterface::callbackImportContactsFromAddressbookResult,
        contactsModel_.get(),
        [holder, delegate](bool success, qlonglong count) {
            qCDebug(lcContactsController).noquote() << "operator()"
                                                    << "call delegate";
            QObject::disconnect(*holder);
            delegate.callOnce(success, count);
        },
        Qt::DirectConnection);
    int sent = 0;
    contactsModel_->sendImportContactsFromAddressbook(contactsCount, contactsData, &sent);
    qCDebug(lcContactsController).noquote() << objectName() << "sendImportContactsFromAddressbook"
                                            << "sent" << sent;
}

std::shared_ptr<Disposer>
ContactsController::requestContactRecordData(qlonglong contactId,
                                             const std::shared_ptr<GetContactRecordListener> &listener)
{
    auto disposer = std::make_shared<DisposerImpl>();
    {
        std::lock_guard<std::mutex> guard(pendingRecordRequestsMutex_);
        // Finished requests whose disposer nobody holds any more go as new ones come.
        pendingRecordRequests_.erase(
            std::remove_if(pendingRecordRequests_.begin(), pendingRecordRequests_.end(),
                           [](const std::weak_ptr<Disposer> &entry) { return entry.expired(); }),
            pendingRecordRequests_.end());
        pendingRecordRequests_.push_back(disposer);
    }
    const std::shared_ptr<CancellationToken> token = disposer->cancelToken();
    // The call runs only while the controller exists.
    postCall(
        this,
        [this, contactId, token, listener, disposer] { buildContactRecord(contactId, token, listener, disposer); },
        "requestContactRecordData");
    return disposer;
}

void ContactsController::buildContactRecord(qint64 contactId, const std::shared_ptr<CancellationToken> &token,
                                            const std::shared_ptr<GetContactRecordListener> &listener,
                                            const std::shared_ptr<DisposerImpl> &disposer)
{
    ContactRecordEntity record;
    record.id = contactId;
    const StringResult name = getContactName(contactId);
    if (name.result == APIResult::Ok)
        record.name = name.value;
    if (token->isCancelled())
        return;
    const CredentialListResult credentials = getContactKnownCredentials(contactId);
    DCHECK(credentials.result == APIResult::Ok && !credentials.value.isEmpty());
    if (credentials.result == APIResult::Ok && !credentials.value.isEmpty()) {
        record.credentialType = credentials.value.first().type;
        record.credential = credentials.value.first().value;
    }
    if (token->isCancelled())
        return;
    const StringResult displayName = getContactDisplayName(contactId);
    if (displayName.result == APIResult::Ok)
        record.displayName = displayName.value;
    if (token->isCancelled())
        return;
    const StringResult company = getContactCompany(contactId);
    if (company.result == APIResult::Ok)
        record.company = company.value;
    if (token->isCancelled())
        return;
    const ByteArrayResult avatar = getContactPhoto(contactId);
    if (avatar.result == APIResult::Ok)
        record.smallAvatar = avatar.value;
    if (token->isCancelled() || !uiInterchangeThread_)
        return;
    postCallInThread(
        uiInterchangeThread_.get(),
        [record, listener, token, disposer] {
            if (!token->isCancelled())
                listener->then(record, token);
        },
        "requestContactRecordData");
}

void ContactsController::cancelAllContactsRequests()
{
    std::vector<std::weak_ptr<Disposer>> pending;
    {
        std::lock_guard<std::mutex> guard(pendingRecordRequestsMutex_);
        pending.swap(pendingRecordRequests_);
    }
    for (auto entry = pending.rbegin(); entry != pending.rend(); ++entry) {
        if (const auto disposer = entry->lock())
            disposer->dispose();
    }
}

int ContactsController::pendingContactRecordRequestCount() const
{
    std::lock_guard<std::mutex> guard(pendingRecordRequestsMutex_);
    return int(pendingRecordRequests_.size());
}

} // namespace CoreApi
