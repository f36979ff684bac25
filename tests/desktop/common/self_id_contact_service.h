#pragma once

#include "interfaces/i_contact_service.h"

// The contact service where only the own contact id matters: every request is dropped unanswered,
// and the test sets the own id, with its change signal when it likes. Test thread.
class SelfIdContactService : public IContactService
{
    Q_OBJECT

public:
    void requestContactList(ContactIdsDelegate) override { }
    void requestBlockedContactList(ContactIdsDelegate) override { }
    void requestContactDisplayName(qint64, ContactNameDelegate) override { }
    void requestContactDisplayName(const QSet<qint64> &, ContactNamesDelegate) override { }
    void requestContactAvatar(qint64, const QSize &, ContactAvatarDelegate) override { }
    void requestContactSearch(const QString &) override { }
    void requestAddFoundContact(qint64, ContactResultDelegate) override { }
    void requestRemoveContact(qint64, ContactResultDelegate) override { }
    void setContactBlocked(qint64, bool, ContactResultDelegate) override { }
    void getSupportContactId(SupportContactDelegate) override { }
    qint64 selfContactId() const override { return selfId; }
    void updateSelfContactProfile(const Profile &, ContactBoolDelegate) override { }
    void requestUpdateContactNameStrings(qint64, const QString &, const QString &, ContactBoolDelegate) override { }
    void requestUpdateContactAvatar(qint64, const QByteArray &, const QByteArray &, UpdateAvatarDelegate) override { }
    void requestPublishMyContact() override { }
    qint64 getSmallAvatarByteSizeLimit() const override { return 0; }
    qint64 getBigAvatarByteSizeLimit() const override { return 0; }
    QSize getBigAvatarSize() const override { return {}; }
    QSize getSmallAvatarSize() const override { return {}; }

    // The new own id, announced as the service announces it.
    void setSelfId(qint64 id)
    {
        selfId = id;
        emit selfContactIdChanged(id);
    }

    qint64 selfId = 0;
};
