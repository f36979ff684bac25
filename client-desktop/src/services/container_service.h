#pragma once

#include "services/interfaces/i_client_service.h"

#include "core/container_generated_interface.h"
#include "core/utils/delegate.h"

#include <QString>

#include <functional>
#include <memory>

// The encrypted container as the application sees it: its state and size, its creation and its
// opening by password. The container API is fetched anew for each request (it is there only while
// the core is started); without it a query answers its default and a request its failure value at
// once. GUI thread; the answers of the core come back on it.
class ContainerService : public IClientService
{
    Q_OBJECT

public:
    using CreationResultDelegate = Delegate<CoreApi::ContainerCreationResult>;
    using CreationProgressDelegate = Delegate<int>;
    using OpenResultDelegate = Delegate<CoreApi::OpenContainerResult>;
    using ContainerApiSource = std::function<std::shared_ptr<CoreApi::ContainerGeneratedInterface>()>;

    // Flags of getContainerState.
    enum StateFlag {
        NoContainer = 0x0,
        Exists = 0x1,
        Opened = 0x2,
        NoContainerApi = 0x4,
        NeedRecreate = 0x8,
    };
    Q_DECLARE_FLAGS(ContainerState, StateFlag)

    // The size a container is created with.
    static constexpr qint64 kInitialSize = 52428800;

    // source gives the container API, empty while the core is not started.
    explicit ContainerService(ContainerApiSource source, QObject *parent = nullptr);

    // Blocking: the container's thread answers while this one goes on with its own events.
    // NoContainer, Exists, Exists | Opened, NeedRecreate alone (an old container that must be made
    // anew) or NoContainerApi alone.
    ContainerState getContainerState() const;
    bool isContainerExists() const;
    bool isContainerOpened() const;
    // Bytes of the container file; -1 without the container API.
    qint64 getContainerSize() const;

    // The password of a user who has set none: a build setting, the same on every run, since a
    // container made under it is opened with it later. Such a container is not protected at rest.
    static QString defaultPassword();

public slots:
    void start() override { }
    // Cuts every connection of this service's signals, whoever receives them.
    void stop() override;

    // The delegates get the core's answers; without the container API the result is
    // UnknownCreationError at once.
    void createContainer(const QString &password, ContainerService::CreationResultDelegate result,
                         ContainerService::CreationProgressDelegate progress);
    // The delegate gets the core's answer, then containerOpened follows an Ok; without the
    // container API the answer is UnknownError at once.
    void openContainer(const QString &password, ContainerService::OpenResultDelegate result);

signals:
    void containerOpened();

private:
    template<typename T>
    T ask(T fallback, const std::function<T(CoreApi::ContainerGeneratedInterface &)> &question) const;

    const ContainerApiSource containerApi_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ContainerService::ContainerState)
