#pragma once

#include "services/interfaces/i_client_service.h"

#include "core/types/contact_types.h"
#include "core/utils/delegate.h"

#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantMap>

// The contacts as the GUI side reaches them. This far it holds the user's own profile: the own
// contact id, the name update with the publication that follows, and the avatar limits.
// GUI thread.
class IContactService : public IClientService
{
    Q_OBJECT

public:
    using ContactBoolDelegate = Delegate<bool>;

    // The own profile as the user fills it in; null until any field is set.
    class Profile
    {
    public:
        QString displayName() const { return fields_.value(QStringLiteral("displayName")).toString(); }
        void setDisplayName(const QString &name) { fields_.insert(QStringLiteral("displayName"), name); }
        QString companyName() const { return fields_.value(QStringLiteral("companyName")).toString(); }
        void setCompanyName(const QString &name) { fields_.insert(QStringLiteral("companyName"), name); }
        QUrl avatarUrl() const { return fields_.value(QStringLiteral("avatarUrl")).toUrl(); }
        void setAvatarUrl(const QUrl &url) { fields_.insert(QStringLiteral("avatarUrl"), url); }
        bool isNull() const { return fields_.isEmpty(); }

    private:
        QVariantMap fields_;
    };

    using IClientService::IClientService;

    virtual qint64 selfContactId() const = 0;
    // The delegate gets whether the name strings were stored; the contact is published after.
    virtual void updateSelfContactProfile(const IContactService::Profile &profile,
                                          IContactService::ContactBoolDelegate delegate)
        = 0;
    virtual void requestUpdateContactNameStrings(qint64 contactId, const QString &name, const QString &company,
                                                 IContactService::ContactBoolDelegate delegate)
        = 0;
    virtual void requestPublishMyContact() = 0;
    virtual qint64 getSmallAvatarByteSizeLimit() const = 0;
    virtual qint64 getBigAvatarByteSizeLimit() const = 0;
    virtual QSize getBigAvatarSize() const = 0;
    virtual QSize getSmallAvatarSize() const = 0;

signals:
    void callbackPublishContactResult(CoreApi::PublishContactResult result);
    void selfContactIdChanged(qlonglong newId);
};
