#include "services/container_service.h"

#include "core/types/chat_activity.h"
#include "core/types/contact_types.h"
#include "core/utils/async_utils.h"

#include <QMetaObject>
#include <QMetaType>

ContainerService::ContainerService(ContainerApiSource source, QObject *parent)
    : IClientService(parent), containerApi_(std::move(source))
{
    qRegisterMetaType<CreationResultDelegate>("ContainerCreationResultDelegate");
    qRegisterMetaType<CreationProgressDelegate>("ContainerCreationProgressDelegate");
    qRegisterMetaType<OpenResultDelegate>("OpenContainerResultDelegate");
    qRegisterMetaType<CoreApi::ContactChangedField>("CoreApi::ContactChangedField");
    qRegisterMetaType<CoreApi::ChatActivity>("CoreApi::ChatActivity");
    qRegisterMetaType<CoreApi::SearchContactResult>("CoreApi::SearchContactResult");
}

QString ContainerService::defaultPassword()
{
    return QStringLiteral(ZORBEL_DEFAULT_CONTAINER_PASSWORD);
}

template<typename T>
T ContainerService::ask(T fallback, const std::function<T(CoreApi::ContainerGeneratedInterface &)> &question) const
{
    const auto api = containerApi_ ? containerApi_() : nullptr;
    if (!api)
        return fallback;
    T answer = fallback;
    postSyncCall(api.get(), [&answer, &question, api] { answer = question(*api); });
    return answer;
}

ContainerService::ContainerState ContainerService::getContainerState() const
{
    return ask<ContainerState>(NoContainerApi, [](CoreApi::ContainerGeneratedInterface &api) -> ContainerState {
        if (api.needRecreateContainer())
            return NeedRecreate;
        if (!api.isContainerExists())
            return NoContainer;
        return api.isContainerOpened() ? Exists | Opened : ContainerState(Exists);
    });
}

bool ContainerService::isContainerExists() const
{
    return ask<bool>(false, [](CoreApi::ContainerGeneratedInterface &api) { return api.isContainerExists(); });
}

bool ContainerService::isContainerOpened() const
{
    return ask<bool>(false, [](CoreApi::ContainerGeneratedInterface &api) { return api.isContainerOpened(); });
}

qint64 ContainerService::getContainerSize() const
{
    return ask<qint64>(-1, [](CoreApi::ContainerGeneratedInterface &api) { return api.getContainerSize(); });
}

void ContainerService::stop()
{
    disconnect(this, nullptr, nullptr, nullptr);
}

void ContainerService::createContainer(const QString &password, CreationResultDelegate result,
                                       CreationProgressDelegate progress)
{
    const auto api = containerApi_ ? containerApi_() : nullptr;
    if (!api) {
        result(CoreApi::UnknownCreationError);
        return;
    }
    postCall(api.get(),
             [api, password, result, progress] { api->createContainer(password, kInitialSize, result, progress); });
}

void ContainerService::openContainer(const QString &password, OpenResultDelegate result)
{
    const auto api = containerApi_ ? containerApi_() : nullptr;
    if (!api) {
        result(CoreApi::UnknownError);
        return;
    }
    const OpenResultDelegate opened(this, [this, result](CoreApi::OpenContainerResult answer) {
        result(answer);
        if (answer == CoreApi::Ok)
            emit containerOpened();
    });
    QMetaObject::invokeMethod(api.get(), [api, password, opened] { api->openContainer(password, opened); });
}
