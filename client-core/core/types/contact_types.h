#pragma once

#include "core/types/credential_types.h"
#include "core/types/enum_printing.h"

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

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::ContactChangedField)
Q_DECLARE_METATYPE(CoreApi::SearchContactResult)
Q_DECLARE_METATYPE(CoreApi::UpdateContactResult)
Q_DECLARE_METATYPE(CoreApi::PublishContactResult)
Q_DECLARE_METATYPE(CoreApi::SortingOrder)
Q_DECLARE_METATYPE(CoreApi::ContactInfo)
