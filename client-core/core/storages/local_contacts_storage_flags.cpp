// The flags of the contacts storage: the columns of their own and the bits of "hiddenInContactList".
#include "core/storages/local_contacts_storage.h"

#include <QSqlQuery>

bool LocalContactsStorage::updateContactBlocked(qint64 id, bool blocked)
{
    QSqlQuery query(database_);
    if (!run(query, "updateContactBlocked",
             QStringLiteral("UPDATE Contacts SET blocked = :blocked WHERE id = :id AND blocked IS NOT :current"),
             {{QStringLiteral(":blocked"), blocked ? 1 : 0},
              {QStringLiteral(":id"), id},
              {QStringLiteral(":current"), blocked ? 1 : 0}}))
        return false;
    if (query.numRowsAffected() > 0)
        emit callbackNeedUpdateOwnVcard();
    return true;
}

bool LocalContactsStorage::updateFlag(const char *operation, const char *column, qint64 id, bool value)
{
    return run(operation, QStringLiteral("UPDATE Contacts SET %1 = :value WHERE id = :id").arg(QLatin1String(column)),
               {{QStringLiteral(":value"), value ? 1 : 0}, {QStringLiteral(":id"), id}});
}

bool LocalContactsStorage::updateContactAuthorized(qint64 id, bool authorized)
{
    return updateFlag("updateContactAuthorized", "authorized", id, authorized);
}

bool LocalContactsStorage::updateContactFavorites(qint64 id, bool favorites)
{
    return updateFlag("updateContactFavorites", "favorites", id, favorites);
}

bool LocalContactsStorage::updateContactInvited(qint64 id, bool invited)
{
    return updateFlag("updateContactInvited", "invited", id, invited);
}

bool LocalContactsStorage::updateContactFound(qint64 id, bool found)
{
    return updateFlag("updateContactFound", "found", id, found);
}

bool LocalContactsStorage::updateHiddenBit(const char *operation, int bit, qint64 id, bool value)
{
    const QString statement = value
        ? QStringLiteral("UPDATE Contacts SET hiddenInContactList = hiddenInContactList | :hiddenInContactList "
                         "WHERE id = :id")
        : QStringLiteral("UPDATE Contacts SET hiddenInContactList = hiddenInContactList & :hiddenInContactList "
                         "WHERE id = :id");
    return run(operation, statement,
               {{QStringLiteral(":hiddenInContactList"), value ? bit : ~bit}, {QStringLiteral(":id"), id}});
}

bool LocalContactsStorage::updateContactHidden(qint64 id, bool value)
{
    return updateHiddenBit("updateContactHidden", HiddenBit, id, value);
}

bool LocalContactsStorage::updateContactNeedUpdate(qint64 id, bool value)
{
    return updateHiddenBit("updateContactNeedUpdate", NeedUpdateBit, id, value);
}

bool LocalContactsStorage::updateContactNeedUpdateAvatar(qint64 id, bool value)
{
    return updateHiddenBit("updateContactNeedUpdateAvatar", NeedUpdateAvatarBit, id, value);
}

bool LocalContactsStorage::updateContactLocalName(qint64 id, bool value)
{
    return updateHiddenBit("updateContactLocalName", LocalNameBit, id, value);
}

bool LocalContactsStorage::updateContactLocalCompany(qint64 id, bool value)
{
    return updateHiddenBit("updateContactLocalCompany", LocalCompanyBit, id, value);
}

bool LocalContactsStorage::updateContactLocalPhoto(qint64 id, bool value)
{
    return updateHiddenBit("updateContactLocalPhoto", LocalPhotoBit, id, value);
}
