#include "core/utils/text/text_entity.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMetaEnum>

#include <algorithm>

Q_LOGGING_CATEGORY(lcTextEntity, "c.utils.ap")

namespace {

const QString kType = QStringLiteral("type");
const QString kBegin = QStringLiteral("begin");
const QString kEnd = QStringLiteral("end");
const QString kUrl = QStringLiteral("url");
const QString kMention = QStringLiteral("mention");
const QString kContactId = QStringLiteral("contactId");
const QString kContactHash = QStringLiteral("contactHash");
const QString kVersion = QStringLiteral("version");
const QString kEntities = QStringLiteral("entities");
constexpr int kVersionValue = 1;

const QMetaEnum &typeEnum()
{
    static const QMetaEnum metaEnum = QMetaEnum::fromType<TextEntity::Type>();
    return metaEnum;
}

QString typeName(TextEntity::Type type)
{
    return QLatin1String(typeEnum().valueToKey(type));
}

TextEntity::Type typeFromName(const QString &name)
{
    if (name.isEmpty())
        return TextEntity::Unknown;
    bool ok = false;
    const int value = typeEnum().keyToValue(name.toLatin1().constData(), &ok);
    // keyToValue also accepts scoped and or-ed names; only an exact enumerator name counts.
    if (!ok || name != typeName(static_cast<TextEntity::Type>(value)))
        return TextEntity::Unknown;
    return static_cast<TextEntity::Type>(value);
}

bool isMention(const QJsonObject &element)
{
    return element.value(kType).toString().toLower() == kMention;
}

QJsonObject readDocument(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

bool hasSupportedVersion(const QJsonObject &document)
{
    return document.value(kVersion).toInt(0) == kVersionValue;
}

QByteArray writeCompact(const QJsonObject &document)
{
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

} // namespace

TextEntity::TextEntity(Type entityType, int entityBegin, int entityEnd)
    : begin(entityBegin), end(entityEnd), data({{kType, typeName(entityType)}}), type(entityType)
{ }

TextEntity TextEntity::createTextUrl(int begin, int end, const QString &url)
{
    TextEntity entity(TextUrl, begin, end);
    entity.data.insert(kUrl, url);
    return entity;
}

TextEntity TextEntity::createContactMention(int begin, int end, qint64 contactId)
{
    TextEntity entity(Mention, begin, end);
    entity.data.insert(kMention, QJsonObject {{kContactId, contactId}});
    return entity;
}

TextEntity TextEntity::createCustomEntity(const QByteArray &typeName, int begin, int end, const QJsonObject &attributes)
{
    TextEntity entity;
    entity.begin = begin;
    entity.end = end;
    entity.data = attributes;
    entity.data.insert(kType, QString::fromLatin1(typeName));
    return entity;
}

QByteArray TextEntity::rawType() const
{
    return data.value(kType).toString().toLatin1();
}

QString TextEntity::url() const
{
    return data.value(kUrl).toString();
}

qint64 TextEntity::mentionedContactId() const
{
    return static_cast<qint64>(data.value(kMention).toObject().value(kContactId).toDouble());
}

bool TextEntity::fitsText(int textLength) const
{
    return 0 <= begin && begin <= end && end <= textLength;
}

bool TextEntity::operator==(const TextEntity &other) const
{
    return type == other.type && begin == other.begin && end == other.end && data == other.data;
}

void TextEntity::sort(QList<TextEntity> *entities)
{
    std::sort(entities->begin(), entities->end(), [](const TextEntity &a, const TextEntity &b) {
        if (a.begin != b.begin)
            return a.begin < b.begin;
        if (a.end != b.end)
            return a.end < b.end;
        return a.type < b.type;
    });
}

QByteArray TextEntity::listToJson(const QList<TextEntity> &entities, JsonFormat format)
{
    if (entities.isEmpty())
        return QByteArrayLiteral("{}");
    QJsonArray array;
    for (const TextEntity &entity : entities) {
        QJsonObject element = entity.data;
        element.insert(kBegin, entity.begin);
        element.insert(kEnd, entity.end);
        array.append(element);
    }
    const QJsonObject document {{kVersion, kVersionValue}, {kEntities, array}};
    return QJsonDocument(document).toJson(format == Compact ? QJsonDocument::Compact : QJsonDocument::Indented);
}

QList<TextEntity> TextEntity::listFromJson(const QByteArray &json)
{
    const QJsonObject document = readDocument(json);
    if (!hasSupportedVersion(document))
        return {};
    QList<TextEntity> entities;
    for (const QJsonValue &value : document.value(kEntities).toArray()) {
        QJsonObject element = value.toObject();
        TextEntity entity;
        entity.type = typeFromName(element.value(kType).toString());
        entity.begin = element.value(kBegin).toInt(0);
        entity.end = element.value(kEnd).toInt(0);
        element.remove(kBegin);
        element.remove(kEnd);
        entity.data = element;
        entities.append(entity);
    }
    return entities;
}

QByteArray TextEntity::slice(const QByteArray &json, int start, int length)
{
    QJsonObject document = readDocument(json);
    if (!hasSupportedVersion(document))
        return {};
    QJsonArray kept;
    for (const QJsonValue &value : document.value(kEntities).toArray()) {
        QJsonObject element = value.toObject();
        int end = element.value(kEnd).toInt(0) - start;
        if (end <= 0)
            continue;
        const int begin = qMax(element.value(kBegin).toInt(0) - start, 0);
        if (begin >= length)
            continue;
        end = qMin(end, length);
        if (begin == end)
            continue;
        element.insert(kBegin, begin);
        element.insert(kEnd, end);
        kept.append(element);
    }
    document.insert(kEntities, kept);
    return writeCompact(document);
}

QList<qint64> TextEntity::replaceMentionedContactIdsToHashes(QByteArray *json, const ContactHashForId &hashForId)
{
    QJsonObject document = readDocument(*json);
    if (!hasSupportedVersion(document))
        return {};
    QList<qint64> mentioned;
    QJsonArray array = document.value(kEntities).toArray();
    for (int i = 0; i < array.size();) {
        QJsonObject element = array.at(i).toObject();
        if (!isMention(element)) {
            ++i;
            continue;
        }
        QJsonObject mention = element.value(kMention).toObject();
        const qint64 id = static_cast<qint64>(mention.value(kContactId).toDouble());
        if (id == 0) {
            array.removeAt(i);
            continue;
        }
        mention.remove(kContactId);
        mention.insert(kContactHash, QString::fromLatin1(hashForId(id).toHex()));
        element.insert(kMention, mention);
        array.replace(i, element);
        mentioned.append(id);
        ++i;
    }
    document.insert(kEntities, array);
    *json = writeCompact(document);
    return mentioned;
}

QList<qint64> TextEntity::processMentionedContacts(QByteArray *json, QString *text,
                                                   const ContactForHash &contactForHash)
{
    QJsonObject document = readDocument(*json);
    if (!hasSupportedVersion(document))
        return {};
    QList<qint64> mentioned;
    const int originalLength = text->size();
    int shift = 0;
    QJsonArray array = document.value(kEntities).toArray();
    for (int i = 0; i < array.size();) {
        QJsonObject element = array.at(i).toObject();
        const int begin = element.value(kBegin).toInt(0);
        const int end = element.value(kEnd).toInt(0);
        const bool mention = isMention(element);
        // A mention keeps its lead character, so it needs at least one unit; its shifted stretch
        // must also lie in the text as changed so far, which overlapping mentions could break.
        const bool fits = 0 <= begin && begin <= end && end <= originalLength
            && (!mention || (begin < end && begin + shift >= 0 && end + shift <= text->size()));
        if (!fits) {
            qCWarning(lcTextEntity) << "Dropping received entity with range" << begin << end << "for text length"
                                    << originalLength;
            array.removeAt(i);
            continue;
        }
        if (!mention) {
            if (shift != 0) {
                element.insert(kBegin, begin + shift);
                element.insert(kEnd, end + shift);
                array.replace(i, element);
            }
            ++i;
            continue;
        }
        QJsonObject mentionObject = element.value(kMention).toObject();
        const QByteArray hash = QByteArray::fromHex(mentionObject.value(kContactHash).toString().toLatin1());
        const QPair<qint64, QString> contact = contactForHash(hash);
        if (contact.first <= 0) {
            array.removeAt(i);
            continue;
        }
        mentionObject.remove(kContactHash);
        mentionObject.insert(kContactId, contact.first);
        element.insert(kMention, mentionObject);
        mentioned.append(contact.first);
        if (shift != 0)
            element.insert(kBegin, begin + shift);
        const QString &name = contact.second;
        const int nameStart = begin + shift + 1;
        const int oldNameLength = end - begin - 1;
        if (name.isEmpty() || text->midRef(nameStart, oldNameLength) == name) {
            if (shift != 0)
                element.insert(kEnd, end + shift);
        } else {
            text->replace(nameStart, oldNameLength, name);
            if (name.size() != oldNameLength || shift != 0) {
                element.insert(kEnd, nameStart + name.size());
                shift += name.size() - oldNameLength;
            }
        }
        array.replace(i, element);
        ++i;
    }
    // An entity that enclosed a changed mention keeps its unshifted end, which may no longer fit.
    for (int i = 0; i < array.size();) {
        const QJsonObject element = array.at(i).toObject();
        const int begin = element.value(kBegin).toInt(0);
        const int end = element.value(kEnd).toInt(0);
        if (0 <= begin && begin <= end && end <= text->size()) {
            ++i;
            continue;
        }
        qCWarning(lcTextEntity) << "Dropping received entity that no longer fits the text" << begin << end;
        array.removeAt(i);
    }
    document.insert(kEntities, array);
    *json = writeCompact(document);
    return mentioned;
}

#include "moc_text_entity.cpp"
