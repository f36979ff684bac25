#pragma once

#include <QString>

namespace CoreApi {

// Checks of what a user types into sign-up, profile and chat forms. Every check returns one of
// the Result codes, so that the form can say why a value was refused.
class ValidationUtils
{
public:
    enum Result {
        Valid = 0,
        TooShort = 1, // also empty, or a required part missing
        TooLong = 2,
        Invalid = 3, // characters or form not allowed
    };

    ValidationUtils() = delete;

    static int checkUsername(const QString &username);
    static int checkEmail(const QString &email);
    static int checkPhoneNumber(const QString &phone);
    static int checkDisplayName(const QString &displayName);

    // The display name as it would be stored: control characters removed, white space
    // simplified, cut to the longest allowed length. Empty input gives a null string.
    static QString cleanupDisplayName(const QString &displayName);
};

} // namespace CoreApi

// Yes/no forms of the checks above, for the places that only enable or disable a button.
namespace validations {

bool checkEmail(const QString &email);
bool checkPhone(const QString &phone);
// A login is a user name; e-mail addresses and phone numbers are signed in with elsewhere.
bool checkLogin(const QString &login);
bool checkPassword(const QString &password);
bool checkChatName(const QString &chatName);

} // namespace validations
