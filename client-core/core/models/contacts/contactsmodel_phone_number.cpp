#include "core/models/contacts/contactsmodel.h"
#include "core/models/contacts/phone_number.h"

QString ContactsModel::normalizePhoneNumber(const QString &phone, bool international)
{
    bool refused = false;
    const QString normalized = zorbel::contacts::normalizePhoneNumber(phone, international, &refused);
    // A number refused for its country is the one case left out of the log.
    if (!refused)
        qCDebug(lcContactsModel).noquote() << objectName().toLatin1() << "normalizePhoneNumber"
                                           << "phone " << phone;
    return normalized;
}
