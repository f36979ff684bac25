#pragma once

#include "core/components/corecomponent.h"
#include "core/cryptocontainer/container_results.h"
#include "core/utils/delegate.h"

#include <QString>

namespace CoreApi {

using CreateContainerDelegate = Delegate<CoreApi::ContainerCreationResult>;
using ContainerProgressDelegate = Delegate<int>;
using OpenContainerDelegate = Delegate<CoreApi::OpenContainerResult>;

// The public container API. Core execution thread.
class ContainerGeneratedInterface : public CoreComponent
{
    Q_OBJECT
public:
    using CoreComponent::CoreComponent;

public slots:
    // Whether a finished container is at the container path: one is created under another name and
    // takes that path only once complete.
    virtual bool isContainerExists() = 0;
    virtual bool isContainerOpened() = 0;
    // Whether a copy of the password sealed under the PIN is kept, so that the PIN can open it.
    virtual bool canBeOpenedByPinCode() = 0;
    virtual qint64 getContainerSize() = 0;
    // Whether a container left at an earlier path must be made anew at the current one.
    virtual bool needRecreateContainer() = 0;
    virtual bool isContainerPasswordValid(const QString &password) = 0;
    // Also brings the copy kept for the PIN up to date.
    virtual bool changePassword(const QString &oldPassword, const QString &newPassword) = 0;
    virtual void createContainer(const QString &password, qint64 initialSize, CreateContainerDelegate result,
                                 ContainerProgressDelegate progress)
        = 0;
    virtual void openContainer(const QString &password, OpenContainerDelegate result) = 0;
    // Opens with the password the PIN unseals, answered as openContainer answers: a wrong PIN, or
    // no copy kept, is the container's refusal of a wrong password.
    virtual void openContainerByPinCode(const QString &pin, OpenContainerDelegate result) = 0;
};

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::CreateContainerDelegate)
Q_DECLARE_METATYPE(CoreApi::OpenContainerDelegate)
Q_DECLARE_METATYPE(CoreApi::ContainerProgressDelegate)
