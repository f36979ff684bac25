#pragma once

#include "core/controllers/api/internal_url_dispatcher_generated_interface.h"

#include <QLoggingCategory>

#include <memory>

class AccountsModelInterface;
class ContactsModelInterface;
class CoreThread;

Q_DECLARE_LOGGING_CATEGORY(lcUrlDispatcher)

namespace CoreApi {

class DeviceModelInterface;

// The core's entry for links handed over by the application. No link leads anywhere yet: each is
// answered at once with no result and an empty JSON object, and nothing of its text is opened,
// fetched or logged.
//
// Lives on the core execution thread: dispatchUrl runs there; getExternalAuthUrl on any thread.
class UrlDispatcher : public InternalUrlDispatcherGeneratedInterface
{
    Q_OBJECT
public:
    UrlDispatcher(const std::shared_ptr<CoreThread> &thread, std::shared_ptr<AccountsModelInterface> accountsModel,
                  std::shared_ptr<ContactsModelInterface> contactsModel,
                  std::shared_ptr<DeviceModelInterface> deviceModel);
    ~UrlDispatcher() override;

    // The sign-in of another service through this one has no address: empty.
    QString getExternalAuthUrl() override;

public slots:
    void dispatchUrl(const QString &url, DispatchUrlDelegate delegate) override;

protected:
    bool doInitialize() override;

private:
    const std::shared_ptr<AccountsModelInterface> accountsModel_;
    const std::shared_ptr<ContactsModelInterface> contactsModel_;
    const std::shared_ptr<DeviceModelInterface> deviceModel_;
};

} // namespace CoreApi
