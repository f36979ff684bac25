#pragma once

#include "interfaces/i_contact_service.h"

#include "core/controllers/api/contacts_generated_interface.h"

#include <QLoggingCategory>

#include <functional>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcContactService)

class ClientFeatures;

// The contacts through the core's contacts API: the lists, names, avatars, search and changes of
// contacts, and the own profile, whose id follows the account and whose name is cleaned and
// checked here before the core stores and publishes it. The contacts API is fetched anew for each
// call (it is there only while the core is started); each request is a job on its thread that
// answers through the caller's delegate, which takes the answer to the caller's thread.
// GUI thread.
class ContactService : public IContactService
{
    Q_OBJECT

public:
    using ContactsApiSource = std::function<std::shared_ptr<CoreApi::ContactsGeneratedInterface>()>;

    // features decides whether the profile may be edited; it outlives the service.
    ContactService(ContactsApiSource contacts, const ClientFeatures *features, QObject *parent = nullptr);

    void requestContactList(IContactService::ContactIdsDelegate delegate) override;
    void requestBlockedContactList(IContactService::ContactIdsDelegate delegate) override;
    void requestContactDisplayName(qint64 contactId, IContactService::ContactNameDelegate delegate) override;
    void requestContactDisplayName(const QSet<qint64> &contactIds,
                                   IContactService::ContactNamesDelegate delegate) override;
    void requestContactAvatar(qint64 contactId, const QSize &size,
                              IContactService::ContactAvatarDelegate delegate) override;
    void requestContactSearch(const QString &credential) override;
    void requestAddFoundContact(qint64 contactId, IContactService::ContactResultDelegate delegate) override;
    void requestRemoveContact(qint64 contactId, IContactService::ContactResultDelegate delegate) override;
    void setContactBlocked(qint64 contactId, bool blocked, IContactService::ContactResultDelegate delegate) override;
    void getSupportContactId(IContactService::SupportContactDelegate delegate) override;
    qint64 selfContactId() const override { return selfContactId_; }
    void updateSelfContactProfile(const IContactService::Profile &profile,
                                  IContactService::ContactBoolDelegate delegate) override;
    void requestUpdateContactNameStrings(qint64 contactId, const QString &name, const QString &company,
                                         IContactService::ContactBoolDelegate delegate) override;
    void requestUpdateContactAvatar(qint64 contactId, const QByteArray &bigAvatar, const QByteArray &smallAvatar,
                                    IContactService::UpdateAvatarDelegate delegate) override;
    void requestPublishMyContact() override;
    qint64 getSmallAvatarByteSizeLimit() const override;
    qint64 getBigAvatarByteSizeLimit() const override;
    QSize getBigAvatarSize() const override { return {512, 512}; }
    QSize getSmallAvatarSize() const override { return {120, 120}; }

    // True in every account state but the one without an account: the own id is asked for anew.
    void setSelfContactIdAvailable(bool available);
    void setSelfContactId(qint64 id);

public slots:
    void start() override;
    void stop() override { }
    void onUpdateSelfContactProfile_updateStringsResult(bool updateResult,
                                                        IContactService::ContactBoolDelegate updateSelfContactDelegate);
    void onPublishContactResult(CoreApi::PublishContactResult result);

private:
    using Contacts = CoreApi::ContactsGeneratedInterface;

    // Posts job(contacts) to the contacts area's thread, or calls unavailable() instead: at once
    // when there is no area, later when the job goes unrun (the area gone, the core stopped).
    void onContacts(std::function<void(Contacts &)> job, const std::function<void()> &unavailable = {}) const;
    bool canEditProfile() const;

    const ContactsApiSource contacts_;
    const ClientFeatures *const features_;
    qint64 selfContactId_ = 0;
    bool selfContactIdAvailable_ = false;
};
