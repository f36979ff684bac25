#pragma once

#include "services/interfaces/i_contact_service.h"

#include "core/controllers/api/contacts_generated_interface.h"

#include <QLoggingCategory>

#include <functional>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcContactService)

class ClientFeatures;

// The contacts through the core's contacts API. This far: the own contact id, which follows the
// account, the own profile's name (cleaned and checked here, then published) and the avatar
// limits. The contacts API is fetched anew for each call (it is there only while the core is
// started); the core's jobs run on its thread and answer through the caller's delegate.
// GUI thread.
class ContactService : public IContactService
{
    Q_OBJECT

public:
    using ContactsApiSource = std::function<std::shared_ptr<CoreApi::ContactsGeneratedInterface>()>;

    // features decides whether the profile may be edited; it outlives the service.
    ContactService(ContactsApiSource contacts, const ClientFeatures *features, QObject *parent = nullptr);

    qint64 selfContactId() const override { return selfContactId_; }
    void updateSelfContactProfile(const IContactService::Profile &profile,
                                  IContactService::ContactBoolDelegate delegate) override;
    void requestUpdateContactNameStrings(qint64 contactId, const QString &name, const QString &company,
                                         IContactService::ContactBoolDelegate delegate) override;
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
    const ContactsApiSource contacts_;
    const ClientFeatures *const features_;
    qint64 selfContactId_ = 0;
    bool selfContactIdAvailable_ = false;
};
