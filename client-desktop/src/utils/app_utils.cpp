/*
 * Answers small questions about files, dialogs, URLs and pictures, mostly by pure computation on
 * the arguments. File kinds come from constant extension tables, which getFileThumnainColorIndex()
 * searches in order, while the narrower list of supported image formats drives the image checks
 * and the dialog filter. The URL builders at the end produce addresses in the "image" scheme,
 * whose host selects the provider and whose query carries the ids it needs. The one value that
 * changes between calls is the atomic counter in makeAvatarUrl().
 */
#include "utils/app_utils.h"

#include "identity/app_info.h"
#include "interfaces/i_container_service.h"
#include "mediaplayer/playable_extensions.h"
#include "registry/client_root.h"
#include "utils/window_placement.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QMimeDatabase>
#include <QScreen>
#include <QStandardPaths>
#include <QUrlQuery>

#include <array>
#include <atomic>

namespace {

// The file kinds by extension, lower case; no extension stands in two lists. Built when the
// program starts and never changed.
const QStringList kTextExtensions {
    QStringLiteral("htm"),       QStringLiteral("ini"),    QStringLiteral("json"),     QStringLiteral("prf"),
    QStringLiteral("pri"),       QStringLiteral("pro"),    QStringLiteral("qrc"),      QStringLiteral("sh"),
    QStringLiteral("xml"),       QStringLiteral("abc"),    QStringLiteral("adb"),      QStringLiteral("ascii85"),
    QStringLiteral("automount"), QStringLiteral("base32"), QStringLiteral("bib"),      QStringLiteral("c"),
    QStringLiteral("cbl"),       QStringLiteral("cl"),     QStringLiteral("cmake"),    QStringLiteral("cpp"),
    QStringLiteral("cs"),        QStringLiteral("css"),    QStringLiteral("csv"),      QStringLiteral("csvs"),
    QStringLiteral("cu"),        QStringLiteral("cuh"),    QStringLiteral("d"),        QStringLiteral("dcl"),
    QStringLiteral("diff"),      QStringLiteral("dsl"),    QStringLiteral("e"),        QStringLiteral("el"),
    QStringLiteral("erl"),       QStringLiteral("etx"),    QStringLiteral("f"),        QStringLiteral("fb2"),
    QStringLiteral("feature"),   QStringLiteral("fo"),     QStringLiteral("gcode"),    QStringLiteral("go"),
    QStringLiteral("gradle"),    QStringLiteral("groovy"), QStringLiteral("gs"),       QStringLiteral("gv"),
    QStringLiteral("gvp"),       QStringLiteral("h"),      QStringLiteral("hex"),      QStringLiteral("hh"),
    QStringLiteral("hs"),        QStringLiteral("html"),   QStringLiteral("idl"),      QStringLiteral("imy"),
    QStringLiteral("iptables"),  QStringLiteral("jad"),    QStringLiteral("java"),     QStringLiteral("katefl"),
    QStringLiteral("ldif"),      QStringLiteral("lhs"),    QStringLiteral("log"),      QStringLiteral("lua"),
    QStringLiteral("ly"),        QStringLiteral("m"),      QStringLiteral("manifest"), QStringLiteral("mc2"),
    QStringLiteral("md"),        QStringLiteral("me"),     QStringLiteral("mk"),       QStringLiteral("ml"),
    QStringLiteral("mm"),        QStringLiteral("mo"),     QStringLiteral("moc"),      QStringLiteral("mof"),
    QStringLiteral("mrml"),      QStringLiteral("ms"),     QStringLiteral("mup"),      QStringLiteral("nfo"),
    QStringLiteral("ocl"),       QStringLiteral("ooc"),    QStringLiteral("opml"),     QStringLiteral("p"),
    QStringLiteral("po"),        QStringLiteral("pot"),    QStringLiteral("py"),       QStringLiteral("qml"),
    QStringLiteral("reg"),       QStringLiteral("rej"),    QStringLiteral("rs"),       QStringLiteral("rst"),
    QStringLiteral("rt"),        QStringLiteral("rtx"),    QStringLiteral("sass"),     QStringLiteral("scala"),
    QStringLiteral("scm"),       QStringLiteral("scss"),   QStringLiteral("service"),  QStringLiteral("sgml"),
    QStringLiteral("spec"),      QStringLiteral("srec"),   QStringLiteral("ssa"),      QStringLiteral("sub"),
    QStringLiteral("sv"),        QStringLiteral("svh"),    QStringLiteral("sylk"),     QStringLiteral("t2t"),
    QStringLiteral("tcl"),       QStringLiteral("tex"),    QStringLiteral("texi"),     QStringLiteral("tr"),
    QStringLiteral("ts"),        QStringLiteral("tsv"),    QStringLiteral("ttl"),      QStringLiteral("twig"),
    QStringLiteral("txt"),       QStringLiteral("uil"),    QStringLiteral("uue"),      QStringLiteral("v"),
    QStringLiteral("vala"),      QStringLiteral("vcard"),  QStringLiteral("vcs"),      QStringLiteral("vhd"),
    QStringLiteral("vtt"),       QStringLiteral("wml"),    QStringLiteral("wmls"),     QStringLiteral("xmi"),
    QStringLiteral("xxe"),
};
// These lists decide only the kind that getFileThumnainColorIndex() gives. Whether a file can be
// played is asked of media::isPlayableExtension(), so an entry added here does not make it
// playable.
const QStringList kVideoExtensions {
    QStringLiteral("mov"),   QStringLiteral("3g2"),  QStringLiteral("3gp"),  QStringLiteral("avi"),
    QStringLiteral("axv"),   QStringLiteral("dv"),   QStringLiteral("fli"),  QStringLiteral("flv"),
    QStringLiteral("fxm"),   QStringLiteral("m1u"),  QStringLiteral("m2t"),  QStringLiteral("mj2"),
    QStringLiteral("mjpeg"), QStringLiteral("mk3d"), QStringLiteral("mkv"),  QStringLiteral("mng"),
    QStringLiteral("movie"), QStringLiteral("mp4"),  QStringLiteral("mpeg"), QStringLiteral("nsv"),
    QStringLiteral("ogm"),   QStringLiteral("ogv"),  QStringLiteral("qt"),   QStringLiteral("rv"),
    QStringLiteral("viv"),   QStringLiteral("webm"), QStringLiteral("wmp"),  QStringLiteral("wmv"),
};
const QStringList kAudioExtensions {
    QStringLiteral("ogg"),     QStringLiteral("aa"),   QStringLiteral("aac"),   QStringLiteral("ac3"),
    QStringLiteral("aifc"),    QStringLiteral("aiff"), QStringLiteral("amr"),   QStringLiteral("amz"),
    QStringLiteral("ape"),     QStringLiteral("asx"),  QStringLiteral("au"),    QStringLiteral("awb"),
    QStringLiteral("axa"),     QStringLiteral("dts"),  QStringLiteral("dtshd"), QStringLiteral("flac"),
    QStringLiteral("gsm"),     QStringLiteral("it"),   QStringLiteral("loas"),  QStringLiteral("m3u"),
    QStringLiteral("m4a"),     QStringLiteral("m4b"),  QStringLiteral("m4r"),   QStringLiteral("mid"),
    QStringLiteral("minipsf"), QStringLiteral("mka"),  QStringLiteral("mo3"),   QStringLiteral("mod"),
    QStringLiteral("mp2"),     QStringLiteral("mp3"),  QStringLiteral("mpc"),   QStringLiteral("oga"),
    QStringLiteral("opus"),    QStringLiteral("pla"),  QStringLiteral("pls"),   QStringLiteral("psf"),
    QStringLiteral("psflib"),  QStringLiteral("ra"),   QStringLiteral("s3m"),   QStringLiteral("sid"),
    QStringLiteral("spx"),     QStringLiteral("stm"),  QStringLiteral("tta"),   QStringLiteral("voc"),
    QStringLiteral("wav"),     QStringLiteral("wma"),  QStringLiteral("wv"),    QStringLiteral("wvc"),
    QStringLiteral("xi"),      QStringLiteral("xm"),   QStringLiteral("xmf"),
};
// "jpg" and "tif" only: "jpeg" and "tiff" are not listed.
const QStringList kImageExtensions {
    QStringLiteral("3ds"),  QStringLiteral("ag"),   QStringLiteral("arw"),  QStringLiteral("bay"),
    QStringLiteral("bmp"),  QStringLiteral("cgm"),  QStringLiteral("cr2"),  QStringLiteral("crw"),
    QStringLiteral("cur"),  QStringLiteral("dcr"),  QStringLiteral("dds"),  QStringLiteral("dng"),
    QStringLiteral("dwg"),  QStringLiteral("dxf"),  QStringLiteral("emf"),  QStringLiteral("eps"),
    QStringLiteral("exr"),  QStringLiteral("fig"),  QStringLiteral("fits"), QStringLiteral("g3"),
    QStringLiteral("gbr"),  QStringLiteral("gif"),  QStringLiteral("gih"),  QStringLiteral("hdr"),
    QStringLiteral("heic"), QStringLiteral("icns"), QStringLiteral("ico"),  QStringLiteral("ief"),
    QStringLiteral("iff"),  QStringLiteral("j2c"),  QStringLiteral("jng"),  QStringLiteral("jp2"),
    QStringLiteral("jpf"),  QStringLiteral("jpg"),  QStringLiteral("jpm"),  QStringLiteral("k25"),
    QStringLiteral("kdc"),  QStringLiteral("ktx"),  QStringLiteral("lwo"),  QStringLiteral("lws"),
    QStringLiteral("mdi"),  QStringLiteral("mrw"),  QStringLiteral("msod"), QStringLiteral("nef"),
    QStringLiteral("ora"),  QStringLiteral("orf"),  QStringLiteral("pat"),  QStringLiteral("pbm"),
    QStringLiteral("pcd"),  QStringLiteral("pct"),  QStringLiteral("pcx"),  QStringLiteral("pef"),
    QStringLiteral("pgm"),  QStringLiteral("pic"),  QStringLiteral("png"),  QStringLiteral("pnm"),
    QStringLiteral("pntg"), QStringLiteral("ppm"),  QStringLiteral("psd"),  QStringLiteral("qtif"),
    QStringLiteral("raf"),  QStringLiteral("ras"),  QStringLiteral("raw"),  QStringLiteral("rgb"),
    QStringLiteral("rle"),  QStringLiteral("rp"),   QStringLiteral("rw2"),  QStringLiteral("sgi"),
    QStringLiteral("sk"),   QStringLiteral("sr2"),  QStringLiteral("srf"),  QStringLiteral("sun"),
    QStringLiteral("svg"),  QStringLiteral("svgz"), QStringLiteral("tga"),  QStringLiteral("tif"),
    QStringLiteral("wbmp"), QStringLiteral("webp"), QStringLiteral("wmf"),  QStringLiteral("x3f"),
    QStringLiteral("xbm"),  QStringLiteral("xcf"),  QStringLiteral("xpm"),  QStringLiteral("xwd"),
};
const QStringList kDocumentExtensions {
    QStringLiteral("djvu"), QStringLiteral("doc"),  QStringLiteral("epub"), QStringLiteral("pdf"),
    QStringLiteral("ppt"),  QStringLiteral("xls"),  QStringLiteral("xlt"),  QStringLiteral("cwk"),
    QStringLiteral("docm"), QStringLiteral("docx"), QStringLiteral("dotx"), QStringLiteral("fodg"),
    QStringLiteral("fodp"), QStringLiteral("fods"), QStringLiteral("fodt"), QStringLiteral("odb"),
    QStringLiteral("odc"),  QStringLiteral("odf"),  QStringLiteral("odg"),  QStringLiteral("odi"),
    QStringLiteral("odm"),  QStringLiteral("odp"),  QStringLiteral("ods"),  QStringLiteral("odt"),
    QStringLiteral("otc"),  QStringLiteral("otf"),  QStringLiteral("otg"),  QStringLiteral("oth"),
    QStringLiteral("otm"),  QStringLiteral("otp"),  QStringLiteral("ots"),  QStringLiteral("ott"),
    QStringLiteral("potx"), QStringLiteral("ppsx"), QStringLiteral("pptx"), QStringLiteral("sldx"),
    QStringLiteral("xlsx"), QStringLiteral("xltx"),
};

// The order in which the kinds are looked up, and the kind each list gives.
const std::array<std::pair<const QStringList *, AppUtils::FileMimeType>, 5> kKinds {{
    {&kTextExtensions, AppUtils::Text},
    {&kVideoExtensions, AppUtils::Video},
    {&kAudioExtensions, AppUtils::Audio},
    {&kImageExtensions, AppUtils::Image},
    {&kDocumentExtensions, AppUtils::Document},
}};

// Shared by isSupportedImage(), imagesFileFilter() and supportedImageFormats(), so one entry
// changes all three. Entries must be lower case and without a dot: the suffix is lowered before an
// exact comparison, and the filter puts "*." in front. The list is separate from kImageExtensions:
// "jpeg" stands here and not there.
const QStringList kSupportedImageFormats {
    QStringLiteral("bmp"), QStringLiteral("gif"),  QStringLiteral("jpeg"), QStringLiteral("jpg"),
    QStringLiteral("png"), QStringLiteral("wbmp"), QStringLiteral("webp"),
};

constexpr int kJpegThumbnailQuality = 50;

} // namespace

QString AppUtils::allFilesFilter()
{
    return tr("All Files (*)");
}

QUrl AppUtils::dialogFolder(const QString &name)
{
    static const QHash<QString, QStandardPaths::StandardLocation> locations {
        {QStringLiteral("documents"), QStandardPaths::DocumentsLocation},
        {QStringLiteral("pictures"), QStandardPaths::PicturesLocation},
        {QStringLiteral("downloads"), QStandardPaths::DownloadLocation},
    };
    const QString home = QDir::homePath();
    const auto location = locations.constFind(name);
    // An unlisted name goes straight to home. A listed one asks the platform, which may give an
    // empty path or one that does not exist, so the result is tested again before it is used.
    const QString folder = location == locations.cend() ? home : QStandardPaths::writableLocation(location.value());
    return QUrl::fromLocalFile(!folder.isEmpty() && QFileInfo(folder).isDir() ? folder : home);
}

QPoint AppUtils::placeOnScreen(const QRectF &wanted, bool whole)
{
    QVector<QRect> screens;
    // The primary screen goes in first, because the list carries no other mark of which screen it
    // is; the loop below then skips it so that it does not appear twice. Available geometry leaves
    // out areas such as task bars. Without a screen the list stays empty.
    if (QScreen *primary = QGuiApplication::primaryScreen())
        screens.append(primary->availableGeometry());
    for (QScreen *screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            screens.append(screen->availableGeometry());
    return WindowPlacement::place(wanted.toRect(), screens,
                                  whole ? WindowPlacement::Fit::Whole : WindowPlacement::Fit::Reachable);
}

QList<QUrl> AppUtils::testFileDialogAnswer()
{
    QList<QUrl> answer;
    const QString lines = qEnvironmentVariable("ZORBEL_TEST_FILE_DIALOG_ANSWER");
    for (const QString &line : lines.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Trimming also removes the carriage return that splitting at line feeds leaves on lines
        // ended the Windows way. A line of blanks alone passes SkipEmptyParts, hence the second
        // test for emptiness.
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        const QUrl url(trimmed);
        // Only a URL of the file scheme is kept as it is; everything else is taken as a path.
        // "/tmp/a.txt" has no scheme and is converted, and so is "C:/a.txt", whose drive letter
        // would otherwise read as a scheme.
        answer << (url.isLocalFile() ? url : QUrl::fromLocalFile(trimmed));
    }
    return answer;
}

Int64 AppUtils::toInt64(const QString &text)
{
    return Int64::fromString(text);
}

QString AppUtils::getContentFileType(const QString &fileName, int maxCount)
{
    // The last dot counts, so "a.tar.gz" gives "gz". A name without a dot, or one that ends in it,
    // has no extension. A leading dot does count: ".bashrc" has the extension "bashrc", which at
    // the default limit of 4 becomes "b..c".
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == fileName.size() - 1)
        return QStringLiteral("xxx");
    const QString extension = fileName.mid(dot + 1);
    if (extension.size() <= maxCount)
        return extension.toLower();
    if (maxCount == 1)
        return extension.left(1);
    // The shortened form has four characters whatever maxCount is, so a limit of 2 or 3 can give a
    // text longer than itself: "pages" with 3 becomes "p..s".
    return (extension.left(1) + QStringLiteral("..") + extension.right(1)).toLower();
}

QString AppUtils::getDomain(const QString &url)
{
    QString host = QUrl::fromUserInput(url).host();
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    return host;
}

// Only composes the path and does not create the folder. It ends in the application name, so
// callers that run before and after that name is set get different folders.
QString AppUtils::getTempDirectoryLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QDir::separator()
        + QCoreApplication::applicationName();
}

QString AppUtils::getImageProviderName()
{
    return QStringLiteral("ImageViewerProvider");
}

uint AppUtils::getRandomIndex(const QString &text, uint range)
{
    // A range of 1 would make the modulus below 0, a division by zero, and a range of 0 would wrap
    // it to the largest uint. Index 0 is thus kept for "no colour computed", as the final + 1
    // never yields it.
    if (range < 2 || text.isEmpty())
        return 0;
    // Bytes as signed values and a wrapping sum: the colours avatars already have stay theirs.
    quint64 sum = 0;
    // With range 8, "ab" sums to 97 + 98 = 195, and 195 % 7 + 1 = 7; "ba" gets the same index,
    // since order does not matter. Bytes from 128 up count as negative: "é" is -61 - 87 = -148,
    // which wraps to 2^64 - 148 and gives index 2, where unsigned bytes would give 1. Changing the
    // casts would therefore recolour names outside ASCII.
    for (const char byte : text.toUtf8())
        sum += static_cast<quint64>(static_cast<qint64>(static_cast<signed char>(byte)));
    return static_cast<uint>(sum % (range - 1)) + 1;
}

uint AppUtils::getFileThumnainColorIndex(const QString &extension)
{
    const QString lower = extension.toLower();
    // The extension must come without its dot: "PNG" gives Image, 3, but ".png" matches no entry
    // and gives Unknown. If an extension were ever put in two lists, the earlier one in kKinds
    // would win.
    for (const auto &[list, kind] : kKinds) {
        if (list->contains(lower))
            return kind;
    }
    return Unknown;
}

QUrl AppUtils::addUrlQueryItem(const QUrl &url, const QString &key, const QString &value)
{
    if (url.isEmpty() || key.isEmpty() || value.isEmpty())
        return url;
    QUrlQuery query(url);
    // Adding a key that is already there does not replace its value: a=1 becomes a=1&a=2, and
    // getUrlQueryItem() still answers "1". To replace a value, call removeUrlQueryItem() first.
    query.addQueryItem(key, value);
    QUrl result = url;
    result.setQuery(query);
    return result;
}

QUrl AppUtils::removeUrlQueryItem(const QUrl &url, const QString &key)
{
    QUrlQuery query(url);
    // With a=1&a=2, one call leaves a=2, so a key that may be repeated needs a call for each item.
    // A URL without the key keeps its items.
    query.removeQueryItem(key);
    QUrl result = url;
    result.setQuery(query);
    return result;
}

QString AppUtils::getUrlQueryItem(const QUrl &url, const QString &key)
{
    if (url.isEmpty() || key.isEmpty())
        return {};
    // Full decoding turns "%26" back into "&", which undoes the encoding of makeImageMessageUrl().
    // A "+" stays a plus and does not become a space. An item with an empty value cannot be told
    // from a missing one.
    return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
}

QString AppUtils::getFileFilter(const QString &fileName)
{
    // Plain text gets a fixed filter with the single pattern *.txt, ahead of the MIME database,
    // whose filter lists every pattern of the type it finds.
    if (fileName.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
        return tr("Plain text file (*.txt)");
    const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(fileName);
    // The default type is application/octet-stream, the database's answer when nothing matches.
    // The lookup can also read the content of a file that exists; for a name not yet saved, the
    // name alone decides.
    if (type.isDefault())
        return {};
    return type.filterString();
}

Int64 AppUtils::getContainerSize()
{
    const IContainerService *service = ClientRoot::containerService();
    return service ? service->getContainerSize() : 0;
}

QUrl AppUtils::getContainerChatDirectory(Int64 chatId)
{
    QUrl url;
    url.setScheme(QStringLiteral("container"));
    // Chat 42 gives the path "/.chats/42". No host is set, so the chat is identified by the path
    // alone.
    url.setPath(QStringLiteral("/.chats/") + QString::number(chatId.value()));
    return url;
}

bool AppUtils::isSupportedImage(const QString &fileName)
{
    // Only the part after the last dot is compared: "a.b.PNG" passes, and the file itself is not
    // opened, so its content may still be something else.
    return kSupportedImageFormats.contains(QFileInfo(fileName).suffix().toLower());
}

QStringList AppUtils::imagesFileFilter()
{
    QStringList patterns;
    for (const QString &format : kSupportedImageFormats)
        patterns << QStringLiteral("*.") + format;
    // One filter entry holds all the patterns, separated by spaces as Qt's file dialogs expect, so
    // the user sees every supported format at once instead of choosing one.
    return {tr("Image files (%1)").arg(patterns.join(QLatin1Char(' ')))};
}

bool AppUtils::isSupportedMultimedia(const QString &fileName)
{
    return media::isPlayableExtension(fileName);
}

QString AppUtils::composeExportKeysFileName()
{
    // The time is local, on a 24-hour clock, with a hyphen because Windows file names cannot hold
    // a colon. It stops at minutes, so two calls within the same minute give the same name.
    // Passing both texts to one arg() call keeps a "%" sequence in the first from being filled by
    // the second.
    return QStringLiteral("%1_%2.backup")
        .arg(AppInfo::targetName().toLower(),
             QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh-mm")));
}

QStringList AppUtils::supportedImageFormats()
{
    return kSupportedImageFormats;
}

// Both spellings of JPEG give "jpg" at the fixed quality. Everything else, an empty or unknown
// format included, is stored as PNG, which is lossless and keeps transparency.
AppUtils::ThumbnailFormat AppUtils::getThumbnailFormatForFileFormat(const QByteArray &fileFormat)
{
    const QByteArray format = fileFormat.toLower();
    if (format == "jpg" || format == "jpeg")
        return {QByteArrayLiteral("jpg"), kJpegThumbnailQuality};
    return {QByteArrayLiteral("png"), -1};
}

namespace {

// Qt Quick picks the image provider by the host of an "image" URL and passes it the rest, here the
// kind and the query. QUrl lowers the host, so the provider has to be registered under a
// lower-case name.
QUrl asyncImageUrl(const QString &kind, const QUrlQuery &query)
{
    QUrl url;
    url.setScheme(QStringLiteral("image"));
    url.setHost(QStringLiteral("zorbel"));
    url.setPath(QLatin1Char('/') + kind);
    url.setQuery(query);
    return url;
}

} // namespace

QUrl AppUtils::makeAvatarUrl(const QString &kind, qint64 id)
{
    static std::atomic<qint64> lastUnique {0};
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 last = lastUnique.load();
    qint64 unique = 0;
    // A failed exchange reloads last, so the value is computed anew. Say two threads see last =
    // 900 at now = 1000: one stores 1000, the other fails, reads 1000 and retries with 1001.
    // Taking last + 1 also keeps the values rising when the clock is set back.
    do {
        unique = qMax(now, last + 1);
    } while (!lastUnique.compare_exchange_weak(last, unique));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("unique"), QString::number(unique));
    query.addQueryItem(QStringLiteral("id"), QString::number(id));
    return asyncImageUrl(kind, query);
}

// Shares the path "/chat" with makeAvatarUrl("chat", id); the item "messageId" in place of "id"
// tells the two apart. Without a "unique" item the same message gives the same URL each time, so a
// cached picture can be reused.
QUrl AppUtils::makeMiniBubbleAvatarUrl(qint64 messageId)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("messageId"), QString::number(messageId));
    return asyncImageUrl(QStringLiteral("chat"), query);
}

QUrl AppUtils::makeImageMessageUrl(qint64 messageId, qint64 chatId, const QString &filePath)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("messageId"), QString::number(messageId));
    query.addQueryItem(QStringLiteral("chatId"), QString::number(chatId));
    // Encoded whole, so that no character of the path ("%", "&", "#", "+", a line feed) reads as a
    // delimiter of the URL; QUrlQuery::queryItemValue(FullyDecoded) gives the path back unchanged.
    query.addQueryItem(QStringLiteral("filePath"), QString::fromLatin1(QUrl::toPercentEncoding(filePath)));
    return asyncImageUrl(QStringLiteral("imageMessage"), query);
}

QUrl AppUtils::makeMessageThumbnailUrl(qint64 messageId, bool hasData)
{
    QUrl url;
    url.setScheme(QStringLiteral("image"));
    // Only the host differs between the two cases, so when hasData changes the URL changes too,
    // and a view bound to it loads the picture again.
    url.setHost(hasData ? QStringLiteral("provider") : QStringLiteral("zorbel"));
    url.setPath(QStringLiteral("/thumbnail"));
    url.setQuery(QStringLiteral("id=") + QString::number(messageId));
    return url;
}

#include "moc_app_utils.cpp"
