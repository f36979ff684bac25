/*
 * Gives error reports their type names, equality, stored form and log line. The operators list the
 * struct's fields by hand, so a new field reaches none of them until it is added here. The stored
 * form and the log line carry the type as its number; only errorTypeToString turns it into a name.
 */
#include "core/types/messaging_error_info.h"

#include <QStringList>

QString MessagingErrorInfo::errorTypeToString(const ErrorType &type)
{
    // Built once, on the first call of any thread.
    static const QStringList names = {
        QStringLiteral("EncryptionError"),       QStringLiteral("DecryptionError"),
        QStringLiteral("LocalStorageSqlError"),  QStringLiteral("UploadError"),
        QStringLiteral("DownloadError"),         QStringLiteral("GetEncryptionCertsError"),
        QStringLiteral("FieldsValidationError"), QStringLiteral("TestInfoNotError"),
        QStringLiteral("ContactsImportRequest"), QStringLiteral("ContactsImportResult"),
        QStringLiteral("ContactsImportError"),
    };
    const qint32 index = qint32(type);
    // The value is the index, so the list must keep the enum's order: 4 gives DownloadError, while
    // -1 or 11 falls outside and gets the fallback name.
    if (index < 0 || index >= names.size())
        return QLatin1String(kUnknownErrorTypeName);
    return names.at(index);
}

bool MessagingErrorInfo::operator==(const MessagingErrorInfo &other) const
{
    // dateTime counts too and defaults to the time of construction, so two otherwise untouched
    // records can differ.
    return senderHash == other.senderHash && recieverHash == other.recieverHash && dateTime == other.dateTime
        && gchatId == other.gchatId && fileId == other.fileId && fname == other.fname
        && senderMessageId == other.senderMessageId && senderDevHash == other.senderDevHash
        && errorText == other.errorText && debugDataJson == other.debugDataJson && type == other.type
        && blockIndex == other.blockIndex && login == other.login && devId == other.devId && devName == other.devName
        && platform == other.platform && architecture == other.architecture;
}

QDataStream &operator<<(QDataStream &stream, const MessagingErrorInfo &info)
{
    // The stream holds no field names, so this order is the format. The five user fields come
    // last, devId before login, unlike in the struct.
    return stream << MessagingErrorInfo::kStreamVersion << qint32(info.type) << info.fname << info.blockIndex
                  << info.fileId << info.gchatId << info.dateTime << info.errorText << info.senderHash
                  << info.recieverHash << info.debugDataJson << info.senderDevHash << info.senderMessageId << info.devId
                  << info.login << info.devName << info.platform << info.architecture;
}

QDebug &operator<<(QDebug &debug, const MessagingErrorInfo &info)
{
    // One pass over all nine values, so a "%n" inside the error text is never taken for a marker.
    const QString text
        = QStringLiteral("Message Error info, type: %1, fname: %2, fileId: %3, gchatId: %4, dateTime: %5, "
                         "errorText: %6, senderHash: %7,senderDevHash: %8, senderMessageId: %9")
              .arg(QString::number(qint32(info.type)), QString::number(info.fname), QString::number(info.fileId),
                   QString::number(info.gchatId), info.dateTime.toString(Qt::TextDate), info.errorText,
                   QString::fromLatin1(info.senderHash.toHex()), QString::number(info.senderDevHash),
                   QString::number(info.senderMessageId));
    const QDebugStateSaver saver(debug);
    // Without noquote the text would come out quoted and escaped; the saver restores the caller's
    // settings on return.
    debug.noquote() << text;
    return debug;
}
