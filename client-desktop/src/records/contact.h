#pragma once

#include "records/loadable.h"

#include <QString>
#include <QUrl>

// One contact as the GUI side shows it. The contact repository owns it; the mapper has already
// adjusted the names it holds. Data only. GUI thread.
class Contact : public ILoadableObject
{
public:
    explicit Contact(qint64 id) : ILoadableObject(id) { }

    QString getDisplayName() const { return displayName_; }
    QString getCompanyName() const { return companyName_; }
    QUrl getAvatarUrl() const { return avatarUrl_; }
    bool getInContactListFlag() const { return inContactList_; }
    bool isBlocked() const { return blocked_; }
    QString username() const { return username_; }
    QString phoneNumber() const { return phoneNumber_; }
    QString email() const { return email_; }
    // The user name, else the e-mail address, else null: a phone number does not name a contact
    // to others.
    QString getAnyCredential() const;

    void setDisplayName(const QString &name) { displayName_ = name; }
    void setCompanyName(const QString &name) { companyName_ = name; }
    void setAvatarUrl(const QUrl &url) { avatarUrl_ = url; }
    void setBlockedFlag(bool blocked) { blocked_ = blocked; }
    void setInContactListFlag(bool inList) { inContactList_ = inList; }
    void setUsername(const QString &username) { username_ = username; }
    void setPhoneNumber(const QString &phoneNumber) { phoneNumber_ = phoneNumber; }
    void setEmail(const QString &email) { email_ = email; }

private:
    QString displayName_;
    QString companyName_;
    QUrl avatarUrl_;
    bool inContactList_ = false;
    bool blocked_ = false;
    QString username_;
    QString phoneNumber_;
    QString email_;
};
