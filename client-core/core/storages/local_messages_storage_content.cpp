/*
 * Changes what hangs on a stored message: its text, file details, resizes, reply link and link
 * preview. The single-statement updates go straight through run() and answer its result. Changing
 * a text or a whole set of resizes takes several statements, so those two methods work under a
 * savepoint and release it only after the last step. A message's text lives in MessagesText and in
 * the search index while its entities and mention flag stay in Messages, so the three are written
 * together.
 */
#include "local_messages_storage.h"

#include "core/cryptocontainer/schema_migration.h"

#include <QSqlQuery>
#include <QVariant>

// Writes that find no message to change have succeeded: they only fail when a statement does.

bool LocalMessagesStorage::updateText(qint64 id, const QString &text, const QByteArray &textEntities, bool mentioned)
{
    // Each early return below leaves the savepoint unreleased, so a failure halfway does not keep
    // new entities beside the old text or a stale search entry.
    schemamigration::Savepoint savepoint(database_, QStringLiteral("updateText"));
    if (!savepoint.isActive()) {
        recordError(savepoint.lastError());
        return false;
    }
    // This query is held here, unlike in the one-statement updates, because its affected row count
    // is read afterwards. SQLite counts a matched row even when its values stay the same, so an
    // edit that alters only the text still gives 1 and goes on to the text and the index.
    QSqlQuery update(database_);
    if (!run(update, "updateText",
             QStringLiteral("UPDATE Messages SET textEntities = :textEntities, mentioned = :mentioned WHERE id = :id"),
             {{QStringLiteral(":textEntities"), textEntities},
              {QStringLiteral(":mentioned"), mentioned},
              {QStringLiteral(":id"), id}}))
        return false;
    // No text row may outlive its message, nor appear for a message that is not there.
    if (update.numRowsAffected() > 0) {
        // The replace serves both a message that has a text row and one that has none yet; it
        // relies on messageId being unique in MessagesText.
        if (!run("updateText",
                 QStringLiteral("INSERT OR REPLACE INTO MessagesText (messageId, text) VALUES (:messageId, :text)"),
                 {{QStringLiteral(":messageId"), id}, {QStringLiteral(":text"), text}}))
            return false;
        QSqlError error;
        if (!searchIndex_.setText(id, text, error)) {
            recordError(error);
            return false;
        }
    }
    if (!savepoint.release()) {
        recordError(savepoint.lastError());
        return false;
    }
    return true;
}

bool LocalMessagesStorage::updateMime(qint64 id, const QByteArray &type)
{
    // The type is bound as text: Qt's SQLite driver binds a QByteArray as a BLOB, and SQLite never
    // finds a BLOB equal to a text, so a raw binding would not match text in a comparison.
    return run("updateMime", QStringLiteral("UPDATE Messages SET fileMimeType = :fileMimeType WHERE id = :id"),
               {{QStringLiteral(":fileMimeType"), QString::fromUtf8(type)}, {QStringLiteral(":id"), id}});
}

bool LocalMessagesStorage::updateFileSize(qint64 id, quint64 size)
{
    // SQLite integers are signed 64-bit, hence the cast; sizes up to 2^63 - 1 keep their value.
    return run("updateFileSize",
               QStringLiteral("UPDATE Messages SET contentFileSize = :contentFileSize WHERE id = :id"),
               {{QStringLiteral(":contentFileSize"), qint64(size)}, {QStringLiteral(":id"), id}});
}

bool LocalMessagesStorage::updateFileName(qint64 id, const QString &name)
{
    return run("updateFileName",
               QStringLiteral("UPDATE Messages SET contentFileName = :contentFileName WHERE id = :id"),
               {{QStringLiteral(":contentFileName"), name}, {QStringLiteral(":id"), id}});
}

bool LocalMessagesStorage::updateResize(qint64 id, qint8 resizeNumber, CoreApi::MessageResizeState state,
                                        const QString &path)
{
    // Only the state and path of one reduced copy change; its dimensions, URL and sizes stay. A
    // resizeNumber with no row changes nothing and still gives true.
    return run("updateResize",
               QStringLiteral("UPDATE MessageResizes SET state = :state, path = :path "
                              "WHERE messageId = :messageId AND resizeNumber = :resizeNumber"),
               {{QStringLiteral(":state"), int(state)},
                {QStringLiteral(":path"), path},
                {QStringLiteral(":messageId"), id},
                {QStringLiteral(":resizeNumber"), int(resizeNumber)}});
}

bool LocalMessagesStorage::updateResizes(qint64 messageId, const QList<ResizeInfoInternal> &resizes)
{
    schemamigration::Savepoint savepoint(database_, QStringLiteral("updateResizes"));
    if (!savepoint.isActive()) {
        recordError(savepoint.lastError());
        return false;
    }
    // The old rows go first so that a shorter list leaves no leftovers: with three copies stored
    // and two given, the third would otherwise remain. If the insert fails, the savepoint is not
    // released, so the delete does not stand alone.
    if (!run("updateResizes", QStringLiteral("DELETE FROM MessageResizes WHERE messageId = :messageId"),
             {{QStringLiteral(":messageId"), messageId}})
        || !insertResizes(messageId, resizes))
        return false;
    if (!savepoint.release()) {
        recordError(savepoint.lastError());
        return false;
    }
    return true;
}

bool LocalMessagesStorage::updateReplyToSenderMessageIdOnAllMessagesWith(qint64 oldSenderMessageId,
                                                                         const QByteArray &senderHash, qint64 newId)
{
    // The id is matched together with the sender's hash, since different senders may use the same
    // number. With old id 40 and new id 7, replies to that sender's 40 now hold 7, while replies
    // to another sender's 40 are left as they are.
    return run("updateReplyToSenderMessageIdOnAllMessagesWith",
               QStringLiteral("UPDATE Messages SET replyMessageId = :newId "
                              "WHERE replyMessageId = :oldId AND replyMessageSenderHash = :senderHash"),
               {{QStringLiteral(":newId"), newId},
                {QStringLiteral(":oldId"), oldSenderMessageId},
                {QStringLiteral(":senderHash"), senderHash}});
}

// A new preview replaces the message's earlier one, and its full image with it.
bool LocalMessagesStorage::addMessagePreview(qint64 id, const CoreApi::MessagePreviewInfo &preview)
{
    // The id comes from Messages rather than from the argument, so a message that is already gone
    // yields no row to insert and no orphan preview. The named columns must stay in the same order
    // as the selected values.
    return run("addMessagePreview",
               QStringLiteral("INSERT OR REPLACE INTO MessagePreviews (messageId, url, normalizedUrl, title, "
                              "scaledImage, imageWidth, imageHeight, imageParam, imageUrl, description, valid, sign) "
                              "SELECT id, :url, :normalizedUrl, :title, :scaledImage, :imageWidth, :imageHeight, "
                              ":imageParam, :imageUrl, :description, :valid, :sign FROM Messages WHERE id = :id"),
               {{QStringLiteral(":url"), preview.url},
                {QStringLiteral(":normalizedUrl"), preview.normalizedUrl},
                {QStringLiteral(":title"), preview.title},
                {QStringLiteral(":scaledImage"), preview.scaledImage},
                {QStringLiteral(":imageWidth"), preview.imageWidth},
                {QStringLiteral(":imageHeight"), preview.imageHeight},
                {QStringLiteral(":imageParam"), preview.imageParam},
                {QStringLiteral(":imageUrl"), preview.imageUrl},
                {QStringLiteral(":description"), preview.description},
                {QStringLiteral(":valid"), preview.valid},
                {QStringLiteral(":sign"), preview.sign},
                {QStringLiteral(":id"), id}});
}

bool LocalMessagesStorage::updateMessagePreviewImage(qint64 messageId, const QByteArray &image)
{
    // This fills in a preview that addMessagePreview has already stored. Without that row the
    // image is dropped and the answer is still true, so the preview has to be added first.
    return run("updateMessagePreviewImage",
               QStringLiteral("UPDATE MessagePreviews SET fullImage = :fullImage WHERE messageId = :messageId"),
               {{QStringLiteral(":fullImage"), image}, {QStringLiteral(":messageId"), messageId}});
}
