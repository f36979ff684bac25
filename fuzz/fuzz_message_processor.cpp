// A message's text and its entity list as another user's client sent them (the text, a zero byte,
// the entity JSON), through the entity reader and the HTML processor of the message entries, and
// the same bytes as a message's reply markup. The HTML form may hold no markup but the renderer's
// own (links whose target stays within its quotes, bold, italic, line breaks); the markup's map form
// must give back the fields it was made from.
#include "entries/message_processor.h"
#include "entries/reply_markup.h"
#include "html_markup.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &)
{ }

bool sameFields(const ReplyMarkup &a, const ReplyMarkup &b)
{
    if (a.flags != b.flags || a.inputMethodHints != b.inputMethodHints || a.placeholderText != b.placeholderText
        || a.callbackData != b.callbackData || a.buttons.size() != b.buttons.size())
        return false;
    for (int i = 0; i < a.buttons.size(); ++i) {
        if (a.buttons.at(i).text != b.buttons.at(i).text
            || a.buttons.at(i).callbackData != b.buttons.at(i).callbackData)
            return false;
    }
    return true;
}

} // namespace

// Qt 5.15's JSON parser leaks the earlier value of a repeated key when that value holds objects
// (the entity list and the markup are both read through it). The fast unwinder stops inside Qt, so
// the suppression names the library; this target's own allocations are all in Qt's containers.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libQt5Core.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const int split = bytes.indexOf('\0');
    const QString text = QString::fromUtf8(split < 0 ? bytes : bytes.left(split));
    const QByteArray entityJson = split < 0 ? QByteArray() : bytes.mid(split + 1);

    const QString html = MessageProcessor().processMessage(text, TextEntity::listFromJson(entityJson));
    if (!holdsOnlyRenderedMarkup(html)) {
        std::fprintf(stderr, "markup from the input in: %s\n",
                     QString(html).replace(QChar(0), QLatin1Char('@')).toUtf8().constData());
        std::abort();
    }

    const ReplyMarkup markup = ReplyMarkup::fromJson(bytes);
    if (!sameFields(ReplyMarkup::fromVariantMap(markup.toVariantMap()), markup))
        std::abort();
    ReplyMarkup::fromJson(markup.toJson());
    return 0;
}
