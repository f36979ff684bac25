#include "services/contact_service.h"

#include "settings/client_features.h"

#include "core/utils/async_utils.h"
#include "core/utils/text/validation_utils.h"

#include <QDebug>
#include <QPointer>

Q_LOGGING_CATEGORY(lcContactService, "app.contactService")

using CoreApi::ContactsGeneratedInterface;

ContactService::ContactService(ContactsApiSource contacts, const ClientFeatures *features, QObject *parent)
    : IContactService(parent), contacts_(std::move(contacts)), features_(features)
{
    // The core's publish signal spells its argument both ways; a queued connection needs the name.
    qRegisterMetaType<CoreApi::PublishContactResult>("::CoreApi::PublishContactResult");
    qRegisterMetaType<CoreApi::PublishContactResult>("CoreApi::PublishContactResult");
}

void ContactService::start()
{
    if (const auto api = contacts_ ? contacts_() : nullptr)
        connect(api.get(), &ContactsGeneratedInterface::callbackPublishContactResult, this,
                &ContactService::onPublishContactResult,
                static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));
}

void ContactService::setSelfContactIdAvailable(bool available)
{
    selfContactIdAvailable_ = available;
    if (!available) {
        setSelfContactId(0);
        return;
    }
    const QPointer<ContactService> self(this);
    const auto api = contacts_ ? contacts_() : nullptr;
    if (!api)
        return;
    QMetaObject::invokeMethod(api.get(), [api, self] {
        const qint64 id = api->getMyContactId();
        if (id == 0 || !self)
            return;
        QMetaObject::invokeMethod(self.data(), [self, id] {
            // A late answer for an account that is gone by now changes nothing.
            if (self && self->selfContactIdAvailable_)
                self->setSelfContactId(id);
        });
    });
}

void ContactService::setSelfContactId(qint64 id)
{
    if (id == selfContactId_)
        return;
    selfContactId_ = id;
    emit selfContactIdChanged(id);
}

void ContactService::updateSelfContactProfile(const Profile &profile, ContactBoolDelegate delegate)
{
    if (selfContactId_ == 0) {
        delegate(false);
        return;
    }
    requestUpdateContactNameStrings(selfContactId_, profile.displayName(), profile.companyName(),
                                    ContactBoolDelegate(this, [this, delegate](bool result) {
                                        onUpdateSelfContactProfile_updateStringsResult(result, delegate);
                                    }));
}

void ContactService::onUpdateSelfContactProfile_updateStringsResult(bool updateResult,
                                                                    ContactBoolDelegate updateSelfContactDelegate)
{
    qCDebug(lcContactService) << "onUpdateSelfContactProfile_updateStringsResult" << updateResult;
    if (updateResult)
        requestPublishMyContact();
    else
        qCWarning(lcContactService) << "onUpdateSelfContactProfile_updateStringsResult"
                                    << "Unable to update profile!";
    updateSelfContactDelegate(updateResult);
}

void ContactService::requestUpdateContactNameStrings(qint64 contactId, const QString &name, const QString &company,
                                                     ContactBoolDelegate delegate)
{
    if (features_ == nullptr || !features_->contains(ClientFeatures::CanEditProfile)) {
        delegate(false);
        return;
    }
    const QString cleaned = CoreApi::ValidationUtils::cleanupDisplayName(name);
    if (CoreApi::ValidationUtils::checkDisplayName(cleaned) != CoreApi::ValidationUtils::Valid) {
        delegate(false);
        return;
    }
    const auto api = contacts_ ? contacts_() : nullptr;
    if (!api)
        return;
    postCall(api.get(), [api, contactId, cleaned, company, delegate] {
        delegate(api->updateContactNameStrings(contactId, cleaned, company));
    });
}

void ContactService::requestPublishMyContact()
{
    if (const auto api = contacts_ ? contacts_() : nullptr)
        postCall(api.get(), [api] { api->requestPublishMyContactV2(); });
}

void ContactService::onPublishContactResult(CoreApi::PublishContactResult result)
{
    if (result == CoreApi::PublishContactResult::Ok)
        qCDebug(lcContactService) << "onPublishContactResult" << result;
    else
        qCWarning(lcContactService) << "onPublishContactResult" << result;
    emit callbackPublishContactResult(result);
}

qint64 ContactService::getSmallAvatarByteSizeLimit() const
{
    const auto api = contacts_ ? contacts_() : nullptr;
    return api ? api->getSmallAvatarMaxSize() : -1;
}

qint64 ContactService::getBigAvatarByteSizeLimit() const
{
    const auto api = contacts_ ? contacts_() : nullptr;
    return api ? api->getBigAvatarMaxSize() : -1;
}
