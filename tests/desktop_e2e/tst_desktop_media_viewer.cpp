/*
 * Runs one long scenario in which each stage depends on the state left by the one before: an
 * account, then a chat, drawn pictures, an open viewer and a saved file. A fixture member holds
 * the service and the sending client for the whole run, while the desktop program under test lives
 * only inside the scenario. Progress is detected by polling the visible state against a time
 * limit, not by fixed sleeps. Digests collected while sending are kept until the end, where they
 * decide whether the saved file is right.
 */
#include "media_viewer_steps.h"
#include "road_steps.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace desktop_media_viewer_test {

using namespace road_steps;
using namespace media_viewer_steps;

// Upper limit for each wait separately, not for the whole scenario; a wait ends as soon as its
// condition holds.
constexpr int kViewerStallMs = zorbel::test::kStallMs;
const QString kViewerPassword = QStringLiteral("V1ewer!");

// A gradient picture of the colour, as a sender's client sends a photo.
QByteArray writePhoto(const QString &path, const QColor &colour)
{
    // The lightening factor grows along the diagonal from 100 (colour unchanged) at the top left
    // to 193 at the bottom right, since (639 + 479) / 12 is 93 in integer division.
    QImage image(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, colour.lighter(100 + (x + y) / 12));
    }
    if (!image.save(path, "PNG"))
        return {};
    // Reads the encoded PNG back from disk, so an empty result means that either saving or reading
    // failed. The caller tests only for that and passes the path on for sending.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace desktop_media_viewer_test

using namespace desktop_media_viewer_test;

// The media viewer through the real QML window offscreen, over the real core and the test service:
// alice, a headless client, sends bob two pictures; bob clicks the first, sees "Photo 1 of 2",
// goes to the other, saves it through "Save as" (the file holds the sent bytes) and closes the
// viewer with Escape.
class TstDesktopMediaViewer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(on_.start(kViewerPassword), qPrintable(on_.failure)); }

    void cleanupTestCase()
    {
        // The variable belongs to the whole process, so it would otherwise outlast this class.
        qunsetenv("ZORBEL_TEST_FILE_DIALOG_ANSWER");
        on_.stop();
    }

    void twoPicturesOneByOneSavedAndClosed()
    {
        // Being local, the program is destroyed when this function is left, before cleanupTestCase
        // stops the service it connects to.
        auto program = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("bob-desktop")), on_.service().port());
        QString step;

        STEP("sign up");
        CHECK(signUpByWizard(*program, QStringLiteral("bob"), kViewerPassword, QStringLiteral("Bob")),
              program->failure);

        STEP("alice sends two pictures");
        const qint64 aliceChat = on_.alice().openChat(QStringLiteral("bob"));
        CHECK(aliceChat != 0, on_.alice().errorText());
        // What alice's client sent of each picture: the digests of the copies it rendered.
        QList<QStringList> sent;
        // Index 0 makes the bluish photo1.png and index 1 the reddish photo2.png. The different
        // colours give different bytes, so saving the wrong picture can't pass the digest check.
        for (int i = 0; i < 2; ++i) {
            const QString name = QStringLiteral("photo%1.png").arg(i + 1);
            const QString path = on_.path(name);
            CHECK(!writePhoto(path, i == 0 ? QColor(40, 90, 160) : QColor(160, 70, 40)).isEmpty(),
                  QStringLiteral("no picture made"));
            const QJsonObject answer = on_.alice().command(op("send_image",
                                                              {{QStringLiteral("chat"), double(aliceChat)},
                                                               {QStringLiteral("name"), name},
                                                               {QStringLiteral("from"), path}}),
                                                           kViewerStallMs);
            CHECK(!answer.isEmpty(), on_.alice().errorText());
            QStringList digests;
            // One picture can yield several resized copies, so its digests are kept as a list;
            // sent.at(0) belongs to the first picture and sent.at(1) to the second.
            for (const QJsonValue &resize : answer.value(QStringLiteral("resizes")).toArray())
                digests << resize.toObject().value(QStringLiteral("sha256")).toString();
            sent << digests;
        }
        // An id of 0 means there is no chat yet. The row is awaited separately below, because a
        // known id doesn't mean that its row can already be clicked.
        CHECK(QTest::qWaitFor([&] { return onlyChatId(*program) != 0; }, kViewerStallMs),
              QStringLiteral("the chat never reached bob's list"));
        const qint64 chat = onlyChatId(*program);
        CHECK(QTest::qWaitFor([&] { return onlyChatRow(*program) != nullptr; }, kViewerStallMs),
              QStringLiteral("the chat's row is not drawn"));
        CHECK(program->click(road::chatListRow(chat)), program->failure);
        // Collects only pictures that have finished loading, from top to bottom, and looks them up
        // afresh on each call so that polling sees new items.
        const auto drawnPictures = [&] {
            QList<QQuickItem *> ready;
            for (QQuickItem *item : itemsNamed(shownTimeline(*program), QStringLiteral("messageEntryImage.picture"))) {
                if (item->property("status").toInt() == 1 /* Image.Ready */)
                    ready << item;
            }
            // Scene coordinates are compared because an item's own y is relative to its parent,
            // and the pictures may have different parents.
            std::sort(ready.begin(), ready.end(), [](QQuickItem *a, QQuickItem *b) {
                return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
            });
            return ready;
        };
        CHECK(QTest::qWaitFor([&] { return drawnPictures().size() == 2; }, kViewerStallMs),
              QStringLiteral("the two pictures were never drawn"));
        CHECK(program->awaitFrame(), QStringLiteral("no frame drawn"));

        STEP("bob clicks the first picture");
        CHECK(program->scene.click(drawnPictures().first()), QStringLiteral("the picture is not clickable"));
        CHECK(QTest::qWaitFor([] { return shownViewer() != nullptr; }, kViewerStallMs),
              QStringLiteral("no viewer shown"));
        CHECK(QTest::qWaitFor([] { return viewerCounter() == QStringLiteral("Photo 1 of 2"); }, kViewerStallMs),
              QStringLiteral("the counter reads ") + viewerCounter());
        // Looked up once and used again after moving to the next picture. The null test in the
        // wait below is what lets the later wait dereference it directly.
        QQuickItem *image = viewerItem(road::multimediaViewerImage);
        CHECK(QTest::qWaitFor([&] { return image && image->property("status").toInt() == 1; }, kViewerStallMs),
              QStringLiteral("the first picture never showed"));
        roadShot(QStringLiteral("viewer-image"));

        STEP("next");
        CHECK(clickInViewer(viewerItem(road::multimediaViewerNext)), QStringLiteral("no next arrow"));
        CHECK(QTest::qWaitFor([] { return viewerCounter() == QStringLiteral("Photo 2 of 2"); }, kViewerStallMs),
              QStringLiteral("the counter reads ") + viewerCounter());
        // The lookup must find nothing here: with two pictures, the second has no successor.
        CHECK(viewerItem(road::multimediaViewerNext) == nullptr, QStringLiteral("a next arrow on the last picture"));
        CHECK(QTest::qWaitFor([&] { return image->property("status").toInt() == 1; }, kViewerStallMs),
              QStringLiteral("the second picture never showed"));

        STEP("save as");
        const QString target = on_.path(QStringLiteral("saved-photo.png"));
        qputenv("ZORBEL_TEST_FILE_DIALOG_ANSWER", QUrl::fromLocalFile(target).toString().toUtf8());
        QQuickWindow *viewer = shownViewer();
        QVariant ignored;
        // A QML function with untyped parameters takes and returns QVariant, so both the argument
        // and the unused result have that type. The call returns false if no such method exists,
        // which fails the check.
        CHECK(QMetaObject::invokeMethod(viewer, "act", Q_RETURN_ARG(QVariant, ignored),
                                        Q_ARG(QVariant, QStringLiteral("saveAs"))),
              QStringLiteral("no save action"));
        // Gives an empty string until the file can be opened, and lowercase hex after that.
        const auto savedDigest = [&] {
            QFile file(target);
            return file.open(QIODevice::ReadOnly)
                ? QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex())
                : QString();
        };
        // Hashing again on each poll tolerates a file that is still being written: a partial file
        // has another digest, so the wait goes on. A match with any one copy of the second picture
        // is enough.
        CHECK(QTest::qWaitFor([&] { return sent.at(1).contains(savedDigest()); }, kViewerStallMs),
              QStringLiteral("the saved file (%1) is none of the sent copies (%2)")
                  .arg(savedDigest(), sent.at(1).join(QLatin1Char(' '))));

        STEP("escape closes");
        viewer->requestActivate();
        // The key goes to the viewer's own window, not to the main one.
        QTest::keyClick(viewer, Qt::Key_Escape);
        CHECK(QTest::qWaitFor([] { return shownViewer() == nullptr; }, kViewerStallMs),
              QStringLiteral("the viewer stayed open"));
    }

private:
    AliceOnService on_ {QStringLiteral("desktop-media-viewer")};
};

ZORBEL_TEST(TstDesktopMediaViewer)
#include "tst_desktop_media_viewer.moc"
