#pragma once

#include "core/types/enum_printing.h"
#include "core/types/op_result.h"

#include <QMetaType>

// Outcomes the account model reports to the public accounts API. Their numbers reach the user
// interface, so they never change.
namespace CoreApi {

// Where the one account of this installation stands.
enum class AccountStateResult : int {
    NoAccountPresent = 0, // none stored, or a sign-in or sign-up failed
    AccountRegistrationInProcess = 1, // a sign-in or sign-up of a new account is running
    AccountRegistrationIncomplete = 2, // a phone or e-mail registration session is still open
    Ready = 3, // registered, user name published
    AccountRepeatAuthorizationInProcess = 4, // a registered account signs in again with its password
    NeedSetUserName = 5, // registered, user name not yet published
    NeedRepeatAuthorization = 6, // the server demands a new password sign-in; the public API reports it
};

enum class SignInResult : int {
    Ok = 0,
    WrongLogin = 1,
    WrongPassword = 2,
    CertNotFound = 3, // the device has to sign in with its password again
    UnknownError = 4,
    NetworkError = 5, // trying again later may succeed
    TwoFAValidationCodeNeed = 6,
    TwoFAValidationCodeWrong = 7,
};

enum class CheckLoginResult : int {
    Free = 0,
    InvalidFormat = 1,
    Taken = 2,
    TooOftenError = 3,
    UnknownError = 4,
    NetworkError = 5,
};

enum class RenewKeyPairsResult : int {
    Ok = 0,
    WrongAccountState = 1,
    WrongOnlineState = 2, // the connection was not signed in when the renewal started
    TooOftenError = 3,
    UnknownError = 4,
    NetworkError = 5,
};

enum class NewAccountResult : int {
    Ok = 0, // for phone and e-mail: the code was sent
    InvalidFormatError = 1,
    UnknownError = 2,
    NetworkError = 3,
};

enum class CodeVerificationResult : int {
    Ok = 0,
    WrongCode = 1,
    TimeoutExpired = 2, // the code is no longer valid
    TimeoutSessionExpired = 3, // the registration session is no longer valid
    UnknownError = 4,
    NetworkError = 5,
    CodeOkTwoFAValidationCodeNeed = 6,
};

enum class ChangeLoginPasswordResult : int {
    Ok = 0,
    WrongOldPassword = 1,
    PasswordsAreTheSame = 2, // nothing was sent
    UnknownError = 3,
    NetworkError = 4,
};

enum class Set2FAKeyResult : int {
    Ok = 0,
    InvalidParams = 1, // nothing was sent
    NewKeyVerificationCodeNotMatch = 2,
    OldKeyVerificationCodeNotMatch = 3,
    InternalServerError = 4,
};

// Callers read every value but 0, 1 and 3 as an unknown error.
enum class TwoFAValidationCodeCheckResult : int {
    Ok = 0,
    WrongCode = 1,
    NetworkError = 3,
};

enum class TwoFAEnabledResult : int {
    UnknownError = 0,
    Disabled = 1,
    Enabled = 2,
};

enum class KeysImportResult : int {
    Ok = 0,
    PasswordMismatch = 1, // or a damaged blob
    VersionNotSupported = 2,
    AccountMismatch = 3,
    DataCorrupted = 4,
    InternalError = 5,
};

// Whether a verified confirmation code signed in an account that already has a name of its own on
// the server (a later sign-in) or one that has none yet (the first).
enum class AccountSignInType : int {
    FirstSignIn = 0,
    SecondSignIn = 1,
    Unknown = 2, // the code was not verified
};

inline QDebug operator<<(QDebug debug, AccountStateResult value)
{
    static const char *const names[] = {"NoAccountPresent",
                                        "AccountRegistrationInProcess",
                                        "AccountRegistrationIncomplete",
                                        "Ready",
                                        "AccountRepeatAuthorizationInProcess",
                                        "NeedSetUserName",
                                        "NeedRepeatAuthorization"};
    return printEnumByName(debug, value, "AccountStateResult", names);
}

inline QDebug operator<<(QDebug debug, SignInResult value)
{
    static const char *const names[]
        = {"Ok",           "WrongLogin",   "WrongPassword",           "CertNotFound",
           "UnknownError", "NetworkError", "TwoFAValidationCodeNeed", "TwoFAValidationCodeWrong"};
    return printEnumByName(debug, value, "SignInResult", names);
}

inline QDebug operator<<(QDebug debug, CheckLoginResult value)
{
    static const char *const names[]
        = {"Free", "InvalidFormat", "Taken", "TooOftenError", "UnknownError", "NetworkError"};
    return printEnumByName(debug, value, "CheckLoginResult", names);
}

inline QDebug operator<<(QDebug debug, RenewKeyPairsResult value)
{
    static const char *const names[]
        = {"Ok", "WrongAccountState", "WrongOnlineState", "TooOftenError", "UnknownError", "NetworkError"};
    return printEnumByName(debug, value, "RenewKeyPairsResult", names);
}

inline QDebug operator<<(QDebug debug, NewAccountResult value)
{
    static const char *const names[] = {"Ok", "InvalidFormatError", "UnknownError", "NetworkError"};
    return printEnumByName(debug, value, "NewAccountResult", names);
}

inline QDebug operator<<(QDebug debug, CodeVerificationResult value)
{
    static const char *const names[] = {"Ok",
                                        "WrongCode",
                                        "TimeoutExpired",
                                        "TimeoutSessionExpired",
                                        "UnknownError",
                                        "NetworkError",
                                        "CodeOkTwoFAValidationCodeNeed"};
    return printEnumByName(debug, value, "CodeVerificationResult", names);
}

inline QDebug operator<<(QDebug debug, ChangeLoginPasswordResult value)
{
    static const char *const names[]
        = {"Ok", "WrongOldPassword", "PasswordsAreTheSame", "UnknownError", "NetworkError"};
    return printEnumByName(debug, value, "ChangeLoginPasswordResult", names);
}

inline QDebug operator<<(QDebug debug, Set2FAKeyResult value)
{
    static const char *const names[] = {"Ok", "InvalidParams", "NewKeyVerificationCodeNotMatch",
                                        "OldKeyVerificationCodeNotMatch", "InternalServerError"};
    return printEnumByName(debug, value, "Set2FAKeyResult", names);
}

inline QDebug operator<<(QDebug debug, TwoFAValidationCodeCheckResult value)
{
    static const char *const names[] = {"Ok", "WrongCode", nullptr, "NetworkError"};
    return printEnumByName(debug, value, "TwoFAValidationCodeCheckResult", names);
}

inline QDebug operator<<(QDebug debug, TwoFAEnabledResult value)
{
    static const char *const names[] = {"UnknownError", "Disabled", "Enabled"};
    return printEnumByName(debug, value, "TwoFAEnabledResult", names);
}

inline QDebug operator<<(QDebug debug, AccountSignInType value)
{
    static const char *const names[] = {"FirstSignIn", "SecondSignIn", "Unknown"};
    return printEnumByName(debug, value, "AccountSignInType", names);
}

inline QDebug operator<<(QDebug debug, KeysImportResult value)
{
    static const char *const names[]
        = {"Ok", "PasswordMismatch", "VersionNotSupported", "AccountMismatch", "DataCorrupted", "InternalError"};
    return printEnumByName(debug, value, "KeysImportResult", names);
}

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::AccountStateResult)
Q_DECLARE_METATYPE(CoreApi::SignInResult)
Q_DECLARE_METATYPE(CoreApi::CheckLoginResult)
Q_DECLARE_METATYPE(CoreApi::RenewKeyPairsResult)
Q_DECLARE_METATYPE(CoreApi::NewAccountResult)
Q_DECLARE_METATYPE(CoreApi::CodeVerificationResult)
Q_DECLARE_METATYPE(CoreApi::ChangeLoginPasswordResult)
Q_DECLARE_METATYPE(CoreApi::Set2FAKeyResult)
Q_DECLARE_METATYPE(CoreApi::TwoFAValidationCodeCheckResult)
Q_DECLARE_METATYPE(CoreApi::TwoFAEnabledResult)
Q_DECLARE_METATYPE(CoreApi::KeysImportResult)
Q_DECLARE_METATYPE(CoreApi::AccountSignInType)
