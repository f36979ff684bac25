#include "core/controllers/api/accounts_generated_interface.h"

#include <mutex>

namespace CoreApi {

void AccountsGeneratedInterface::registerMetaTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        using I = AccountsGeneratedInterface;
        qRegisterMetaType<I::SignInResultDelegate>("SignInResultDelegate");
        qRegisterMetaType<I::CheckLoginResultDelegate>("CheckLoginResultDelegate");
        qRegisterMetaType<I::RenewKeyPairsDelegate>("RenewKeyPairsDelegate");
        qRegisterMetaType<I::NewAccountWithPhoneResultDelegate>("NewAccountWithPhoneResultDelegate");
        qRegisterMetaType<I::NewAccountWithEmailResultDelegate>("NewAccountWithEmailResultDelegate");
        qRegisterMetaType<I::NewAccountWithLoginResultDelegate>("NewAccountWithLoginResultDelegate");
        qRegisterMetaType<I::NewAccountWithLoginWithoutCaptchaResultDelegate>(
            "NewAccountWithLoginWithoutCaptchaResultDelegate");
        qRegisterMetaType<I::CaptchaVerificationResultDelegate>("CaptchaVerificationResultDelegate");
        qRegisterMetaType<I::PhoneCodeVerificationResultDelegateV2>("PhoneCodeVerificationResultDelegateV2");
        qRegisterMetaType<I::EmailCodeVerificationResultDelegateV2>("EmailCodeVerificationResultDelegateV2");
        qRegisterMetaType<I::ResendCodeDelegate>("ResendCodeDelegate");
        qRegisterMetaType<I::ResendCaptchaDelegate>("ResendCaptchaDelegate");
        qRegisterMetaType<I::DisconnectFromServerResultDelegate>("DisconnectFromServerResultDelegate");
        qRegisterMetaType<I::ChangeLoginPasswordResultDelegate>("ChangeLoginPasswordResultDelegate");
        qRegisterMetaType<I::SetAccount2FAKeyDelegate>("SetAccount2FAKeyDelegate");
        qRegisterMetaType<I::TwoFAValidationCodeCheckDelegate>("TwoFAValidationCodeCheckDelegate");
        qRegisterMetaType<I::TwoFAEnabledDelegate>("TwoFAEnabledDelegate");
        qRegisterMetaType<CoreApi::AccountStateResult>("CoreApi::AccountStateResult");
        qRegisterMetaType<CoreApi::AccountSignInType>("CoreApi::AccountSignInType");
        qRegisterMetaType<CoreApi::KeysImportResult>("CoreApi::KeysImportResult");
    });
}

} // namespace CoreApi

#include "moc_accounts_generated_interface.cpp"
