#pragma once

#include "interfaces/i_client_service.h"

#include "core/types/contact_types.h"
#include "core/utils/delegate.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <utility>
#include <vector>

// The contacts as the GUI side reaches them: the contact list and the block list, names and
// avatars, the search, adding a found contact, removing and blocking, the support contact, and the
// user's own profile with its id, its name and avatar updates and the publication that follows.
// Each request answers through the caller's delegate, once; without the core's contacts area it
// answers at once with its neutral value (empty lists and names, false, the support contact
// unknown, UnknownError), so no caller waits for good. GUI thread.
class IContactService : public IClientService
{
    Q_OBJECT

public:
    using ContactBoolDelegate = Delegate<bool>;
    using ContactIdsDelegate = Delegate<const QList<qint64> &>;
    using ContactNameDelegate = Delegate<qint64, const QString &>;
    // (display name, contact id), one pair per id asked for.
    using ContactNames = std::vector<std::pair<QString, qint64>>;
    using ContactNamesDelegate = Delegate<const ContactNames &>;
    using ContactAvatarDelegate = Delegate<qint64, const QByteArray &>;
    // (contact id, whether the core did it).
    using ContactResultDelegate = Delegate<qint64, bool>;
    // (support contact id, whether it is known); (-1, false) while the core knows none.
    using SupportContactDelegate = Delegate<qint64, bool>;
    using UpdateAvatarDelegate = Delegate<CoreApi::UpdateAvatarResult>;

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

    // The contacts in the list, in the core's order.
    virtual void requestContactList(IContactService::ContactIdsDelegate delegate) = 0;
    // The block list as the server holds it: answered once the server's list has come.
    virtual void requestBlockedContactList(IContactService::ContactIdsDelegate delegate) = 0;
    // An unknown contact has an empty name.
    virtual void requestContactDisplayName(qint64 contactId, IContactService::ContactNameDelegate delegate) = 0;
    virtual void requestContactDisplayName(const QSet<qint64> &contactIds,
                                           IContactService::ContactNamesDelegate delegate)
        = 0;
    // The big image when the size is wider or higher than the small avatar's, else the small one;
    // empty bytes when the core has none.
    virtual void requestContactAvatar(qint64 contactId, const QSize &size,
                                      IContactService::ContactAvatarDelegate delegate)
        = 0;
    // The text goes to the core as it stands. Nothing answers here: the contact repository passes
    // the core's results on as contactSearchResult.
    virtual void requestContactSearch(const QString &credential) = 0;
    virtual void requestAddFoundContact(qint64 contactId, IContactService::ContactResultDelegate delegate) = 0;
    virtual void requestRemoveContact(qint64 contactId, IContactService::ContactResultDelegate delegate) = 0;
    // False unblocks.
    virtual void setContactBlocked(qint64 contactId, bool blocked, IContactService::ContactResultDelegate delegate) = 0;
    virtual void getSupportContactId(IContactService::SupportContactDelegate delegate) = 0;
    virtual qint64 selfContactId() const = 0;
    // The delegate gets whether the name strings were stored; the contact is published after.
    virtual void updateSelfContactProfile(const IContactService::Profile &profile,
                                          IContactService::ContactBoolDelegate delegate)
        = 0;
    virtual void requestUpdateContactNameStrings(qint64 contactId, const QString &name, const QString &company,
                                                 IContactService::ContactBoolDelegate delegate)
        = 0;
    // Both images go as given; one over its byte limit gives AvatarOversize.
    virtual void requestUpdateContactAvatar(qint64 contactId, const QByteArray &bigAvatar,
                                            const QByteArray &smallAvatar,
                                            IContactService::UpdateAvatarDelegate delegate)
        = 0;
    virtual void requestPublishMyContact() = 0;
    virtual qint64 getSmallAvatarByteSizeLimit() const = 0;
    virtual qint64 getBigAvatarByteSizeLimit() const = 0;
    virtual QSize getBigAvatarSize() const = 0;
    virtual QSize getSmallAvatarSize() const = 0;

signals:
    // Declared for the listeners of the interface and never emitted by the service: search results
    // reach the GUI through the contact repository.
    void callbackContactSearchResult(qlonglong contactId, CoreApi::SearchContactResult result);
    void callbackPublishContactResult(CoreApi::PublishContactResult result);
    void selfContactIdChanged(qlonglong newId);
};
