#pragma once

#include <QMetaType>

namespace CoreApi {

enum ContainerCreationResult : qint32 {
    Created = 0,
    IncorrectPassword = 1,
    NotEnoughtSpace = 2,
    AlreadyExist = 3,
    UnknownCreationError = 4,
    // The container manager did not come up (its settings or another dependency failed): nothing
    // was touched.
    CreationNotReady = 5,
    // The setting that records a created container could not be read: nothing was touched.
    SettingsUnreadable = 6,
};

enum OpenContainerResult : qint32 {
    Ok = 0,
    OpeningInProgress = 1,
    AlreadyOpened = 2,
    WrongPass = 3,
    UnknownError = 4,
    // The container manager did not come up (its settings or another dependency failed).
    NotReady = 5,
};

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::ContainerCreationResult)
Q_DECLARE_METATYPE(CoreApi::OpenContainerResult)
