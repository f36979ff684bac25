#pragma once

#include <QMetaType>

namespace CoreApi {

enum ContainerCreationResult : qint32 {
    Created = 0,
    IncorrectPassword = 1,
    NotEnoughtSpace = 2,
    AlreadyExist = 3,
    UnknownCreationError = 4,
};

enum OpenContainerResult : qint32 {
    Ok = 0,
    OpeningInProgress = 1,
    AlreadyOpened = 2,
    WrongPass = 3,
    UnknownError = 4,
};

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::ContainerCreationResult)
Q_DECLARE_METATYPE(CoreApi::OpenContainerResult)
