#pragma once

#include "interfaces/i_contact_service.h"
#include "registry/client_root.h"

#include <QSize>

// The two sizes a group's or channel's avatar is sent in, from the contact service; without one,
// the sizes it gives. GUI thread.
struct AvatarSizes
{
    QSize small {120, 120};
    QSize big {512, 512};
};

inline AvatarSizes avatarSizes()
{
    AvatarSizes sizes;
    if (IContactService *contacts = ClientRoot::contactService()) {
        sizes.small = contacts->getSmallAvatarSize();
        sizes.big = contacts->getBigAvatarSize();
    }
    return sizes;
}
