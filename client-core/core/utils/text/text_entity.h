#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>

Q_DECLARE_LOGGING_CATEGORY(lcTextEntity)

// A marked stretch of a message's plain text. Positions count UTF-16 code units; end is exclusive.
// The kind travels in data's "type" so that kinds this version does not know survive a round trip.
class TextEntity
{
    Q_GADGET

public:
    enum Type {
        Unknown = 0,
        InlineUrl = 1,
        TextUrl = 2,
        Email = 3,
        PhoneNumber = 4,
        Mention = 5,
        Bold = 6,
        Italic = 7,
        Underline = 8,
        Strike = 9,
    };
    Q_ENUM(Type)

    enum JsonFormat {
        Indented = 0,
        Compact = 1,
    };

    using ContactHashForId = std::function<QByteArray(qint64)>;
    // A contact id of 0 or less means the hash is not known.
    using ContactForHash = std::function<QPair<qint64, QString>(const QByteArray &)>;

    TextEntity() = default;
    TextEntity(Type type, int begin, int end);

    static TextEntity createTextUrl(int begin, int end, const QString &url);
    static TextEntity createContactMention(int begin, int end, qint64 contactId);
    static TextEntity createCustomEntity(const QByteArray &typeName, int begin, int end, const QJsonObject &attributes);

    QByteArray rawType() const;
    QString url() const;
    qint64 mentionedContactId() const;

    // Whether the range can be applied to a text of that length; ranges read from documents that
    // other clients wrote are not trusted.
    bool fitsText(int textLength) const;

    bool operator==(const TextEntity &other) const;
    bool operator!=(const TextEntity &other) const { return !(*this == other); }

    static void sort(QList<TextEntity> *entities);

    static QByteArray listToJson(const QList<TextEntity> &entities, JsonFormat format);
    static QList<TextEntity> listFromJson(const QByteArray &json);

    // The entities of the stretch [start, start + length), re-based to it.
    static QByteArray slice(const QByteArray &json, int start, int length);

    // Local to wire form; a mention without a contact id is dropped. Returns the mentioned ids.
    static QList<qint64> replaceMentionedContactIdsToHashes(QByteArray *json, const ContactHashForId &hashForId);

    // Wire to local form; mention texts are replaced by the contacts' current names and later
    // entities move with them. Entities whose ranges do not fit the text are dropped. Returns the
    // mentioned ids.
    static QList<qint64> processMentionedContacts(QByteArray *json, QString *text,
                                                  const ContactForHash &contactForHash);

    int begin = 0;
    int end = 0;
    QJsonObject data;
    Type type = Unknown;
};
