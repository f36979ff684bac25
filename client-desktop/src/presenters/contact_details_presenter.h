#pragma once

#include "base/int64.h"
#include "records/contact.h"

#include "core/types/contact_types.h"

#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QQmlListProperty>
#include <QSharedPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

Q_DECLARE_LOGGING_CATEGORY(lcContactDetailsPresenter)

// The QML object behind one contact: QML binds it by writing contactId and reads the record's
// name, avatar, credentials and flags, which follow the contact repository's shared record; it
// also offers the actions on the contact (add, remove, block, unblock, rename, avatar, share) and
// the publication of the user's own profile. Each action answers with one result signal. The
// repository comes from the registry and the services from the application root at each use;
// answers that come after the presenter is gone are dropped. GUI thread.
class ContactDetailsPresenter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Int64 contactId READ contactId WRITE setContactId NOTIFY contactIdChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    // The repository answered that no contact has the bound id: a screen of it has nothing to show.
    Q_PROPERTY(bool notFound READ notFound NOTIFY notFoundChanged)
    Q_PROPERTY(bool contactIsBlocked READ contactIsBlocked NOTIFY contactIsBlockedChanged)
    Q_PROPERTY(bool inContactListFlag READ inContactListFlag NOTIFY inContactListFlagChanged)
    Q_PROPERTY(QUrl avatarUrl READ avatarUrl NOTIFY avatarUrlChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY displayNameChanged)
    Q_PROPERTY(QString youOrDisplayName READ youOrDisplayName NOTIFY displayNameChanged)
    Q_PROPERTY(QVariantMap detailsInfo READ detailsInfo NOTIFY detailsInfoChanged)
    Q_PROPERTY(Int64 selfContactId READ selfContactId NOTIFY selfContactIdChanged)
    Q_PROPERTY(QString credential READ credential NOTIFY credentialChanged)
    Q_PROPERTY(QString phone READ phone NOTIFY phoneChanged)

public:
    // An avatar file larger than this is not read, and one whose header declares more pixels than
    // the image responses decode is not decoded: either would stall the window.
    static constexpr qint64 kMaxAvatarFileBytes = qint64(20) * 1024 * 1024;
    static constexpr qint64 kMaxAvatarPixels = 100'000'000;

    explicit ContactDetailsPresenter(QObject *parent = nullptr);

    Int64 contactId() const { return contactId_; }
    bool ready() const { return ready_; }
    bool notFound() const { return notFound_; }
    bool contactIsBlocked() const;
    bool inContactListFlag() const;
    QUrl avatarUrl() const;
    QString displayName() const;
    QString youOrDisplayName() const;
    QVariantMap detailsInfo() const;
    Int64 selfContactId() const { return selfContactId_; }
    QString credential() const;
    QString phone() const;

public slots:
    void setContactId(Int64 contactId);
    void addContact();
    void removeContact();
    void deleteContact() { removeContact(); }
    void blockContact();
    void unblockContact();
    void updateContactNameStrings(const QString &displayName, const QString &companyName);
    void shareContact(Int64 destinationId, Int64 contactId, bool isDestinationChat = true);
    void updateContactAvatar(const QUrl &fileUrl);
    void deleteContactAvatar();
    void requestPublishMyContact();

signals:
    void contactIdChanged(Int64 contactId);
    void readyChanged();
    void notFoundChanged();
    void contactIsBlockedChanged();
    void inContactListFlagChanged();
    void avatarUrlChanged();
    void displayNameChanged();
    void detailsInfoChanged();
    void selfContactIdChanged(Int64 selfId);
    void credentialChanged();
    void phoneChanged();

    void contactAddedResult(bool succeeded);
    void contactRemovedResult(bool succeeded);
    void contactBlockedResult(bool succeeded);
    void contactUnblockedResult(bool succeeded);
    void displayNameChangeError();
    void contactPublished(bool result);
    void contactAvatarUploaded(bool result);
    void contactAvatarDeleted();

private slots:
    void setSelfContactId(qint64 id);
    void setReady(bool ready);
    void setNotFound(bool notFound);
    void onContactChanged(QSharedPointer<Contact> contact);
    void onPublishContactResult(CoreApi::PublishContactResult result);

private:
    void emitRecordSignals();

    QSharedPointer<Contact> contact_;
    qint64 contactId_ = 0;
    qint64 selfContactId_ = 0;
    bool ready_ = false;
    bool notFound_ = false;
    // Set by this presenter's own publish request until its final answer: every presenter hears
    // every publish result, and only the one that asked reports it.
    bool publishRequested_ = false;
};

// Presenters keyed by contact id, for screens that show many contacts at once (the senders and
// shared contacts of a timeline). Presenters are only added, never removed one by one; clearing
// the list deletes them. GUI thread.
class ContactDetailsPresenterList : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQmlListProperty<ContactDetailsPresenter> data READ data)
    Q_CLASSINFO("DefaultProperty", "data")

public:
    explicit ContactDetailsPresenterList(QObject *parent = nullptr);

    QQmlListProperty<ContactDetailsPresenter> data();

    // Null, unbound and already held presenters are left out.
    void add(ContactDetailsPresenter *presenter);
    void clear();
    int count() const { return presenters_.size(); }
    ContactDetailsPresenter *at(int index) const;

    Q_INVOKABLE void addPresenterFor(Int64 contactId);
    Q_INVOKABLE ContactDetailsPresenter *getPresenterFor(Int64 contactId) const;
    Q_INVOKABLE ContactDetailsPresenter *ensurePresenterForId(Int64 contactId);

private:
    ContactDetailsPresenter *createFor(qint64 contactId);

    QList<ContactDetailsPresenter *> presenters_;
};
