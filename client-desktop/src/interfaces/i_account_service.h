#pragma once

#include "interfaces/i_client_service.h"

#include "core/types/account_results.h"
#include "core/utils/delegate.h"

#include <QString>

// The account-level operations the profile and security screens ask for: the account password
// and two-factor sign-in, with the account state that the shown credential follows. Each request
// answers, also without a core: the password change through its delegate, the two-factor requests
// through their signals. The secret key, codes and passwords are never logged. GUI thread.
class IAccountService : public IClientService
{
    Q_OBJECT

public:
    using ChangePasswordDelegate = Delegate<CoreApi::ChangeLoginPasswordResult>;

    using IClientService::IClientService;

public slots:
    virtual void changeAccountPassword(const QString &currentPassword, const QString &newPassword,
                                       IAccountService::ChangePasswordDelegate delegate)
        = 0;
    // Answered with twoFAEnabled, or enableTwoFAError when the server could not tell.
    virtual void updateTwoFAEnabled() = 0;
    // Answered with newTwoFAKey.
    virtual void requestNewTwoFAKey() = 0;
    // On success the flag is asked again; a refused code gives enableTwoFAError.
    virtual void enableTwoFA(const QString &key, const QString &code) = 0;
    virtual void disableTwoFA(const QString &code) = 0;

signals:
    void accountStateChanged(CoreApi::AccountStateResult state);
    // The secret key in the base32 alphabet, as the core made it; empty when the core had none.
    void newTwoFAKey(const QString &key);
    // After a query that the server answered; a failed query gives enableTwoFAError instead, so
    // that a switch keeps its last state.
    void twoFAEnabled(bool enabled);
    void enableTwoFAError(const QString &error);
};
