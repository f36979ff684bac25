#pragma once

#include "core/types/api_result.h"
#include "core/types/credential_types.h"
#include "core/types/enum_printing.h"
#include "core/utils/optional.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

// The contacts model's results and records as the public contacts API hands them on. Their numbers
// reach the user interface, so they never change.
namespace CoreApi {

// What callbackContactChanged says changed. The contacts model reports the first two itself; the
// contacts API reports the flags after its own updates.
enum class ContactChangedField : int {
    NameStrings = 0, // name, company or a credential's clear text
    Avatar = 1,
    Registered = 2,
    Authorized = 3,
    Favorites = 4,
    Invited = 5,
    Blocked = 6,
};

// The outcome of a search for a user on the server.
enum class SearchContactResult : int {
    Exist = 0, // already a visible contact
    Found = 1, // held as a hidden or found contact until it is added
    NotFound = 2,
    Pending = 3, // a search for the same user is in flight
    UnknownError = 4,
};

// The outcome of refreshing one contact from its card on the server.
enum class UpdateContactResult : int {
    Ok = 0,
    Pending = 1, // a refresh of the same user is in flight
    NotFound = 2, // no such contact, or the server has no card for it
    NotRegistered = 3, // no registered credential to ask the server about
    UnknownError = 4,
};

// The outcome of publishing the user's own card.
enum class PublishContactResult : int {
    Ok = 0,
    Pending = 1,
    UnknownError = 2,
    NetworkError = 3,
};

// The order of the sorted contact lists, by lower-cased display name, code unit by code unit.
enum class SortingOrder : int {
    Ascending = 0,
    Descending = 1,
};

// One contact as the contacts API hands it out.
struct ContactInfo
{
    qint64 id = 0;
    // 1 while the contact's card has to be fetched or its display name is empty.
    qint32 notLoaded = 0;
    QString name;
    QString displayName;
    QString company;
    QList<Credential> credentials;
    bool registered = false;
    bool authorized = false;
    bool favorites = false;
    bool invited = false;
    bool blocked = false;
};

// The answer of adding the user with a given hash, and the contact id that goes with it.
enum class AddContactByHashResult : int {
    Added = 0, // the contact id of the user, now a contact
    AlreadyInList = 1, // the contact id
    NotFound = 2, // -1
    SearchInProgress = 3, // -1
    Error = 4, // the contact id after a failed addition, else -1
};

// The answer of setting a contact's two avatars.
enum class UpdateAvatarResult : int {
    Ok = 0,
    AvatarOversize = 1, // nothing was changed
    IdNotFound = 2,
    UnknownError = 3,
};

using CredentialListResult = ApiValueResult<QList<Credential>>;
using ContactInfoResult = ApiValueResult<ContactInfo>;

// One contact as a list row shows it. The optional fields are absent, and the texts empty, when the
// contact could not be read.
struct ContactRecordEntity
{
    qint64 id = 0;
    // The first known credential; a login with empty text when the contact has none.
    CredentialType credentialType = CredentialType::Username;
    QString credential;
    utility::optional<QString> name;
    QString displayName;
    QString company;
    utility::optional<QByteArray> smallAvatar;
};

inline QDebug operator<<(QDebug debug, ContactChangedField value)
{
    static const char *const names[]
        = {"NameStrings", "Avatar", "Registered", "Authorized", "Favorites", "Invited", "Blocked"};
    return printEnumByName(debug, value, "ContactChangedField", names);
}

inline QDebug operator<<(QDebug debug, SearchContactResult value)
{
    static const char *const names[] = {"Exist", "Found", "NotFound", "Pending", "UnknownError"};
    return printEnumByName(debug, value, "SearchContactResult", names);
}

inline QDebug operator<<(QDebug debug, UpdateContactResult value)
{
    static const char *const names[] = {"Ok", "Pending", "NotFound", "NotRegistered", "UnknownError"};
    return printEnumByName(debug, value, "UpdateContactResult", names);
}

inline QDebug operator<<(QDebug debug, PublishContactResult value)
{
    static const char *const names[] = {"Ok", "Pending", "UnknownError", "NetworkError"};
    return printEnumByName(debug, value, "PublishContactResult", names);
}

inline QDebug operator<<(QDebug debug, AddContactByHashResult value)
{
    static const char *const names[] = {"Added", "AlreadyInList", "NotFound", "SearchInProgress", "Error"};
    return printEnumByName(debug, value, "AddContactByHashResult", names);
}

inline QDebug operator<<(QDebug debug, UpdateAvatarResult value)
{
    static const char *const names[] = {"Ok", "AvatarOversize", "IdNotFound", "UnknownError"};
    return printEnumByName(debug, value, "UpdateAvatarResult", names);
}

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::ContactChangedField)
Q_DECLARE_METATYPE(CoreApi::SearchContactResult)
Q_DECLARE_METATYPE(CoreApi::UpdateContactResult)
Q_DECLARE_METATYPE(CoreApi::PublishContactResult)
Q_DECLARE_METATYPE(CoreApi::SortingOrder)
Q_DECLARE_METATYPE(CoreApi::ContactInfo)
Q_DECLARE_METATYPE(CoreApi::AddContactByHashResult)
Q_DECLARE_METATYPE(CoreApi::UpdateAvatarResult)
Q_DECLARE_METATYPE(CoreApi::CredentialListResult)
Q_DECLARE_METATYPE(CoreApi::ContactInfoResult)
Q_DECLARE_METATYPE(CoreApi::ContactRecordEntity)
