#include "core/controllers/url_dispatcher.h"

#include "core/models/accounts/accounts_model_interface.h"
#include "core/models/contacts/contactsmodel_interface.h"
#include "core/models/device_model/device_model_interface.h"
#include "core/utils/corethread.h"

Q_LOGGING_CATEGORY(lcUrlDispatcher, "c.utils.cn")

namespace CoreApi {

UrlDispatcher::UrlDispatcher(const std::shared_ptr<CoreThread> &thread,
                             std::shared_ptr<AccountsModelInterface> accountsModel,
                             std::shared_ptr<ContactsModelInterface> contactsModel,
                             std::shared_ptr<DeviceModelInterface> deviceModel)
    : InternalUrlDispatcherGeneratedInterface(true)
    , accountsModel_(std::move(accountsModel))
    , contactsModel_(std::move(contactsModel))
    , deviceModel_(std::move(deviceModel))
{
    registerMetaTypes();
    if (thread)
        moveToThread(thread.get());
}

UrlDispatcher::~UrlDispatcher() = default;

QString UrlDispatcher::getExternalAuthUrl()
{
    return QString();
}

void UrlDispatcher::dispatchUrl(const QString &, DispatchUrlDelegate delegate)
{
    // The link's text is neither read nor logged: it may carry anything, of any size.
    delegate.callOnce(DispatchUrlResult::NoResult, QByteArrayLiteral("{}"));
}

bool UrlDispatcher::doInitialize()
{
    // The links to come are about the account: without it, none could be answered.
    if (!dependenciesReady(accountsModel_))
        return false;
    return InternalUrlDispatcherGeneratedInterface::doInitialize();
}

} // namespace CoreApi

#include "moc_url_dispatcher.cpp"
