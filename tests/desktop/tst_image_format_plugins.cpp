#include "preferences_store.h"
#include "qmlhost/image_viewer_provider.h"
#include "qmlhost/share_helper.h"
#include "qmlhost/ui_service_qml.h"
#include "test_registry.h"
#include "text_literal.h"
#include "ui_root_objects.h"
#include "utils/image_utils.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace image_format_plugins_test {

// Two by two pixels of one blue, in each format a chat shows through a plugin.
const QByteArray kJpeg = QByteArray::fromBase64(
    "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAMCAgICAgMCAgIDAwMDBAYEBAQEBAgGBgUGCQgKCgkICQkKDA8MCgsOCwkJDRENDg8QEBEQCgwSExIQ"
    "Ew8QEBD/2wBDAQMDAwQDBAgEBAgQCwkLEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBD/wAARCAACAAID"
    "AREAAhEBAxEB/8QAFAABAAAAAAAAAAAAAAAAAAAAB//EABQQAQAAAAAAAAAAAAAAAAAAAAD/xAAUAQEAAAAAAAAAAAAAAAAAAAAI/8QAFBEBAAAA"
    "AAAAAAAAAAAAAAAAAP/aAAwDAQACEQMRAD8AByjH9//Z");
const QByteArray kWebp = QByteArray::fromBase64(
    "UklGRjoAAABXRUJQVlA4IC4AAADQAQCdASoCAAIAAgA0JaACdLoB+AADsAD+8DhD/0JPwSfgk/Mz/5gkbqv3wAAA");
const QByteArray kGif = QByteArray::fromBase64("R0lGODlhAgACAPAAABBgwAAAACH5BAAAAAAALAAAAAACAAIAAAIChFEAOw==");
// PNG is read without a plugin.
const QByteArray kPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACAQMAAABIeJ9nAAAAA1BMVEUQYMBFxTe9AAAADElEQVQI12NgYGAAAAAEAAEnNCcKAAAAAElFTkSuQmCC");

// The image-format plugins this process has mapped, by their format ("libqjpeg.so" is "jpeg"),
// sorted and spaced.
QString mappedPlugins()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return QStringLiteral("maps unreadable");
    const QRegularExpression plugin(QStringLiteral("/imageformats/lib(?:q)?([^/\\s]+)\\.so"));
    QSet<QString> formats;
    auto matches = plugin.globalMatch(QString::fromLatin1(maps.readAll()));
    while (matches.hasNext())
        formats.insert(matches.next().captured(1));
    QStringList sorted = formats.values();
    sorted.sort();
    return sorted.join(u' ');
}

} // namespace image_format_plugins_test

using namespace image_format_plugins_test;

// What a fresh program loads of the image-format plugins installed: the window with its menu bar
// and icons, the controls' pictures, then pictures of the kinds a chat shows read the ways the program reads them, map
// the plugins of those kinds and no other (a process of its own, as every class here is).
class TstImageFormatPlugins : public QObject
{
    Q_OBJECT

private slots:
    void onlyThePluginsOfTheKindsShownAreMapped()
    {
        // Every other format installed here: each would be mapped if any reader asked them all.
        QCOMPARE(mappedPlugins(), QString());

        PreferencesStore store("image-format-plugins-test"_s, "image-format-plugins-test"_s);
        QVERIFY(store.isValid());
        UiRootObjects root;
        UiService_QML service(root.objects());
        service.start();
        QWindow *window = service.applicationWindow();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *logo = qobject_cast<QQuickWindow *>(window)->findChild<QQuickItem *>("splash.logo"_s);
        QVERIFY(logo);
        QTRY_COMPARE(logo->property("status").toInt(), 1); // Image.Ready: an icon of the icon scheme
        QCOMPARE(mappedPlugins(), "svg"_s);

        // The controls' own pictures: an image of a qrc: URL would have Qt list every format.
        QQmlComponent marks(qmlEngine(window));
        marks.setData("import QtQuick 2.12\nimport com.desktop.controls 1.0\nRow {\n"
                      "Image { source: Style.validationUnacceptableImageSource }\n"
                      "Image { source: Style.checkIndicatorImageSource }\n}\n",
                      QUrl("qrc:/tests/marks.qml"_s));
        const std::unique_ptr<QObject> row(marks.create());
        QVERIFY2(row, qPrintable(marks.errorString()));
        for (QObject *image : row->children())
            QTRY_COMPARE(image->property("status").toInt(), 1);
        QCOMPARE(row->children().size(), 2);
        QCOMPARE(mappedPlugins(), "svg"_s);

        // The media viewer, the share sheet's check, a file's declared size, an avatar's picture.
        ImageViewerProvider viewer;
        QCOMPARE(viewer.addImage("jpeg"_s, kJpeg), IImageCache::AddResult::Added);
        QCOMPARE(viewer.getImage("jpeg"_s).size(), QSize(2, 2));
        QVERIFY(ShareHelper::isImage(kWebp));
        QVERIFY(ShareHelper::isImage(kPng));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile gif(dir.filePath("a picture"_s));
        QVERIFY(gif.open(QIODevice::WriteOnly));
        gif.write(kGif);
        gif.close();
        QCOMPARE(ImageUtils::getImageSize(QUrl::fromLocalFile(gif.fileName())), QSize(2, 2));
        // A file that is gone: a reader tries its name with the suffix of every format there is.
        QCOMPARE(ImageUtils::getImageSize(QUrl::fromLocalFile(dir.filePath("gone.png"_s))), QSize());
        QCOMPARE(ImageUtils::imageFromData(kGif).size(), QSize(2, 2));

        QCOMPARE(mappedPlugins(), "gif jpeg svg webp"_s);
    }
};

ZORBEL_TEST(TstImageFormatPlugins)
#include "tst_image_format_plugins.moc"
