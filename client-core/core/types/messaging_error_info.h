#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QDateTime>
#include <QDebug>
#include <QMetaType>
#include <QString>

// An error report about a message or a file, kept by the error reports until they are sent. Its
// stream form starts with a qint32 version: 1 lacks the five user fields, 2 has them; writing
// always writes 2. A value; any thread.
struct MessagingErrorInfo
{
    enum ErrorType : qint32 {
        EncryptionError = 0,
        DecryptionError = 1,
        LocalStorageSqlError = 2,
        UploadError = 3,
        DownloadError = 4,
        GetEncryptionCertsError = 5,
        FieldsValidationError = 6,
        TestInfoNotError = 7,
        ContactsImportRequest = 8,
        ContactsImportResult = 9,
        ContactsImportError = 10,
    };

    static constexpr qint32 kStreamVersion = 2;

    QByteArray senderHash;
    QByteArray recieverHash;
    QDateTime dateTime = QDateTime::currentDateTime();
    qint64 gchatId = 0; // 0: no group chat
    quint64 fileId = 0;
    quint64 fname = 0; // the file's name is a number
    quint64 senderMessageId = 0;
    quint64 senderDevHash = 0;
    QString errorText;
    QString debugDataJson;
    ErrorType type = EncryptionError;
    qint32 blockIndex = 0;
    // From version 2 on.
    QString login;
    qint64 devId = 0;
    QString devName;
    QString platform;
    QString architecture;

    // The name a report gives the type. A type outside the enum, as a stored report read back may
    // hold, gets kUnknownErrorTypeName.
    static QString errorTypeToString(const ErrorType &type);
    static constexpr const char *kUnknownErrorTypeName = "UnknownErrorType";

    bool operator==(const MessagingErrorInfo &other) const;
    bool operator!=(const MessagingErrorInfo &other) const { return !(*this == other); }
};

QDataStream &operator<<(QDataStream &stream, const MessagingErrorInfo &info);
// Defined in the network layer, beside the bounded readers it uses. An unknown version is logged at critical level and
// nothing after it is read: the record keeps its values and the stream stands just past the version.
QDataStream &operator>>(QDataStream &stream, MessagingErrorInfo &info);
// One line naming the type, the file, the chat, the time, the text and the sender.
QDebug &operator<<(QDebug &debug, const MessagingErrorInfo &info);

Q_DECLARE_METATYPE(MessagingErrorInfo)
