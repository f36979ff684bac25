/*
 * An empty user name counts as missing and falls through to the e-mail address.
 */
#include "records/contact.h"

QString Contact::getAnyCredential() const
{
    if (!username_.isEmpty())
        return username_;
    if (!email_.isEmpty())
        return email_;
    return QString();
}
