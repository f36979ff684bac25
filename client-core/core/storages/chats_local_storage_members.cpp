/*
 * Changes who belongs to a chat, and with which role and description, by writing rows of the
 * members table. Adding and removing lists take one statement per member, so those two methods
 * wrap their loop in a savepoint and release it only after the last statement has succeeded. The
 * other methods are a single statement each and hand it straight to run, whose result is their
 * answer.
 */
#include "core/storages/chats_local_storage.h"

#include "core/cryptocontainer/schema_migration.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

// Both list methods use this name; each opens its own savepoint and is done with it before
// returning.
const char kMembersSavepoint[] = "chats_storage_members";

} // namespace

bool ChatsLocalStorage::addMembersToChat(qint64 chatId, const QList<MemberInfo> &members)
{
    // Nothing to insert counts as success, and the database is not touched.
    if (members.isEmpty())
        return true;
    // A savepoint, unlike a second BEGIN, can also be opened while a transaction is already
    // running on the connection.
    schemamigration::Savepoint savepoint(database_, QLatin1String(kMembersSavepoint));
    if (!opened(savepoint, "addMembersToChat"))
        return false;
    for (const MemberInfo &member : members) {
        // Leaving here skips the release, so with three members of which the second fails, the
        // third is never tried and the first must not stay.
        if (!insertMember(chatId, member))
            return false;
    }
    if (!released(savepoint, "addMembersToChat"))
        return false;
    return true;
}

bool ChatsLocalStorage::removeMembersFromChat(qint64 chatId, const QList<qint64> &contactIds)
{
    schemamigration::Savepoint savepoint(database_, QLatin1String(kMembersSavepoint));
    if (!opened(savepoint, "removeMembersFromChat"))
        return false;
    QSqlQuery query(database_);
    const QString sql = QStringLiteral("DELETE FROM ") + QLatin1String(kMembersTable)
        + QStringLiteral(" WHERE chatId = :chatId AND contactId = :contactId");
    // A contact that is not a member, or is listed twice, merely matches no row and does not stop
    // the loop. An empty list runs no DELETE and still succeeds.
    for (const qint64 contactId : contactIds) {
        if (!run(query, "removeMembersFromChat", sql,
                 {{QStringLiteral(":chatId"), chatId}, {QStringLiteral(":contactId"), contactId}}))
            return false;
    }
    if (!released(savepoint, "removeMembersFromChat"))
        return false;
    return true;
}

bool ChatsLocalStorage::removeAllMembersFromChat(qint64 chatId)
{
    return run("removeAllMembersFromChat",
               QStringLiteral("DELETE FROM ") + QLatin1String(kMembersTable)
                   + QStringLiteral(" WHERE chatId = :chatId"),
               {{QStringLiteral(":chatId"), chatId}});
}

bool ChatsLocalStorage::removeNotAdminMembersFromChat(qint64 chatId)
{
    // The role is compared as the enum's integer value, the same form updateMemberRole stores, so
    // renumbering the enum would change who is kept here.
    return run("removeNotAdminMembersFromChat",
               QStringLiteral("DELETE FROM ") + QLatin1String(kMembersTable)
                   + QStringLiteral(" WHERE chatId = :chatId AND role <> :admin"),
               {{QStringLiteral(":chatId"), chatId},
                {QStringLiteral(":admin"), static_cast<int>(CoreApi::ChatMemberRole::Admin)}});
}

bool ChatsLocalStorage::updateMemberRole(qint64 chatId, qint64 contactId, CoreApi::ChatMemberRole role)
{
    return run("updateMemberRole",
               QStringLiteral("UPDATE ") + QLatin1String(kMembersTable)
                   + QStringLiteral(" SET role = :role WHERE chatId = :chatId AND contactId = :contactId"),
               {{QStringLiteral(":role"), static_cast<int>(role)},
                {QStringLiteral(":chatId"), chatId},
                {QStringLiteral(":contactId"), contactId}});
}

bool ChatsLocalStorage::updateMemberDescription(qint64 chatId, qint64 contactId, const QString &description)
{
    return run(
        "updateMemberDescription",
        QStringLiteral("UPDATE ") + QLatin1String(kMembersTable)
            + QStringLiteral(" SET description = :description WHERE chatId = :chatId AND contactId = :contactId"),
        {{QStringLiteral(":description"), description},
         {QStringLiteral(":chatId"), chatId},
         {QStringLiteral(":contactId"), contactId}});
}
