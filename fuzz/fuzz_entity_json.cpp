// Arbitrary bytes as an entity list: reading, writing it back, slicing and the mention passes must
// never crash.
#include "core/utils/text/text_entity.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char *>(data), int(size));
    const QList<TextEntity> entities = TextEntity::listFromJson(json);
    // What was read reads back the same once written. Bytes are not compared: Qt orders keys that
    // hold NUL characters inconsistently, and unknown members are carried along.
    const QList<TextEntity> again = TextEntity::listFromJson(TextEntity::listToJson(entities, TextEntity::Compact));
    if (again.size() != entities.size())
        std::abort();
    for (int i = 0; i < entities.size(); ++i) {
        if (again.at(i).type != entities.at(i).type || again.at(i).begin != entities.at(i).begin
            || again.at(i).end != entities.at(i).end)
            std::abort();
    }

    const int start = size > 0 ? data[0] % 64 : 0;
    const int length = size > 1 ? data[1] % 64 : 0;
    TextEntity::slice(json, start, length);

    QByteArray outgoing = json;
    TextEntity::replaceMentionedContactIdsToHashes(&outgoing, [](qint64 id) { return QByteArray::number(id, 16); });
    QByteArray incoming = json;
    QString text = QString::fromUtf8(json);
    TextEntity::processMentionedContacts(&incoming, &text, [](const QByteArray &hash) {
        return hash.size() % 2 ? qMakePair(qint64(hash.size()), QStringLiteral("Name"))
                               : qMakePair(qint64(0), QString());
    });
    return 0;
}
