#pragma once

#include <QMetaType>
#include <QString>

namespace CoreApi {

// How a credential names a person. Stored as its number in the account and contact tables.
enum class CredentialType : int {
    Username = 0, // a login
    Phone = 1,
    Email = 2,
    Unknown = 3, // none, or known only by its hash
};

// A credential of the public API: its kind and its clear text.
struct Credential
{
    CredentialType type = CredentialType::Unknown;
    QString value;

    bool operator==(const Credential &other) const { return type == other.type && value == other.value; }
    bool operator!=(const Credential &other) const { return !(*this == other); }
};

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::CredentialType)
Q_DECLARE_METATYPE(CoreApi::Credential)
