#pragma once

#include "core/types/api_result.h"
#include "core/types/contact_types.h"

#include <QMetaType>

// One contact's answers from the core, read together on the core thread and applied on the GUI
// thread by the mapper. A value; any thread.
struct ContactDTO
{
    qint64 contactId = 0;
    CoreApi::StringResult name;
    CoreApi::StringResult companyName;
    // True when the contact has a small avatar (the core's flag says the opposite); a failure keeps
    // its code.
    CoreApi::BoolResult hasAvatar;
    CoreApi::BoolResult blocked;
    CoreApi::BoolResult inContactList;
    CoreApi::CredentialListResult credentials;
};

Q_DECLARE_METATYPE(ContactDTO)
