/*
 * Follows a small document and then a large picture from alice's headless client to bob's open
 * timeline, waiting on what the window has drawn and not on what was sent. Bob signs up first, as
 * alice opens her chat by his name, and the chat reaches his list through her first message.
 * Timeline items are found by object name and one property value, which both waits for a state and
 * picks the item to measure. The picture is made on the spot from seeded noise.
 */
#include "road_steps.h"
#include "test_registry.h"

#include <QImage>
#include <QQuickItem>
#include <QRandomGenerator>
#include <QTest>

#include <memory>

namespace desktop_files_test {

using namespace road_steps;

constexpr int kFilesStallMs = zorbel::test::kStallMs;
const QString kFilesPassword = QStringLiteral("F1les!");
// 10240 bytes, which is 10 in units of 1024. The test below expects the shown size to begin with
// "10".
constexpr int kPdfSize = 10 * 1024;

// The first drawn item of that objectName in the open timeline whose property has the value.
QQuickItem *shownWith(const ProgramOverCore &program, const QString &objectName, const char *property,
                      const QVariant &value)
{
    for (QQuickItem *item : itemsNamed(shownTimeline(program), objectName)) {
        // Hidden items are passed over even when the value matches. An item without that property
        // yields an invalid QVariant, which equals none of the values asked for here.
        if (item->isVisible() && item->property(property) == value)
            return item;
    }
    return nullptr;
}

// A picture of noise, so that its PNG is as large as its pixels: about 1.4 MB.
bool writeNoisePng(const QString &path)
{
    // 480,000 pixels with three noisy bytes each make 1,440,000 bytes. Noise hardly compresses, so
    // PNG can't shrink it much; a plain colour of the same size would give a tiny file.
    QImage image(800, 600, QImage::Format_RGB32);
    // The fixed seed gives the same pixels on each run, so a failure can be repeated.
    QRandomGenerator noise(7);
    for (int y = 0; y < image.height(); ++y) {
        // Fetched for each row, since a QImage's rows are addressed by scanLine and may be padded.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // The or sets the top byte, the alpha, to 0xff as Format_RGB32 expects, and leaves the 24
        // random colour bits as they are.
        for (int x = 0; x < image.width(); ++x)
            line[x] = noise.generate() | 0xff000000u;
    }
    return image.save(path, "PNG");
}

} // namespace desktop_files_test

using namespace desktop_files_test;

// Files in the timeline through the real QML window offscreen, over the real core and the test
// service: alice, a headless client, sends bob a PDF and a picture; bob's timeline shows the
// file's name and size, and the picture arrives and is drawn without a click.
class TstDesktopFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(on_.start(kFilesPassword), qPrintable(on_.failure)); }

    void cleanupTestCase() { on_.stop(); }

    void aFileAndAPictureInBobsTimeline()
    {
        auto program = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("bob-desktop")), on_.service().port());
        QString step;

        STEP("sign up");
        CHECK(signUpByWizard(*program, QStringLiteral("bob"), kFilesPassword, QStringLiteral("Bob")), program->failure);

        STEP("alice sends a PDF");
        // Alice's own id for the chat, used in her commands. Bob's id is read from his own list
        // further down; the two are not interchangeable here.
        const qint64 aliceChat = on_.alice().openChat(QStringLiteral("bob"));
        CHECK(aliceChat != 0, on_.alice().errorText());
        const QString pdf = QStringLiteral("/files/report.pdf");
        // Puts the file at a path on alice's side from a size and a seed, without a local source.
        // It has to come first, since send_file names the same path.
        CHECK(!on_.alice()
                   .command(op("put_file",
                               {{QStringLiteral("path"), pdf},
                                {QStringLiteral("size"), double(kPdfSize)},
                                {QStringLiteral("seed"), 3}}),
                            kFilesStallMs)
                   .isEmpty(),
              on_.alice().errorText());
        CHECK(
            !on_.alice()
                 .command(op("send_file", {{QStringLiteral("chat"), double(aliceChat)}, {QStringLiteral("path"), pdf}}),
                          kFilesStallMs)
                 .isEmpty(),
            on_.alice().errorText());
        CHECK(QTest::qWaitFor([&] { return onlyChatId(*program) != 0; }, kFilesStallMs),
              QStringLiteral("the chat never reached bob's list"));
        const qint64 chat = onlyChatId(*program);
        // The id can be known before the list has drawn its row, and the click that follows needs
        // the row.
        CHECK(QTest::qWaitFor([&] { return onlyChatRow(*program) != nullptr; }, kFilesStallMs),
              QStringLiteral("the chat's row is not drawn"));
        CHECK(program->click(road::chatListRow(chat)), program->failure);
        CHECK(QTest::qWaitFor(
                  [&] {
                      return shownWith(*program, QStringLiteral("fileInfo.name"), "text", QStringLiteral("report.pdf"));
                  },
                  kFilesStallMs),
              QStringLiteral("no file row named report.pdf"));
        // Looked up again after the wait, so the pointer is current, and tested for null before
        // its width is read. A width of zero would mean a name that is there but takes no room.
        QQuickItem *fileName
            = shownWith(*program, QStringLiteral("fileInfo.name"), "text", QStringLiteral("report.pdf"));
        CHECK(fileName && fileName->width() > 0, QStringLiteral("the name is not drawn"));
        QString size;
        // Keeps the last size found, which is the PDF's because no other file has been sent yet.
        // With no such item the text stays empty and the check below fails.
        for (QQuickItem *item : itemsNamed(shownTimeline(*program), QStringLiteral("fileInfo.size")))
            size = item->property("text").toString();
        CHECK(size.startsWith(QLatin1String("10")), QStringLiteral("the size shown is ") + size);

        STEP("alice sends a picture, drawn without a click");
        const QString png = on_.path(QStringLiteral("noise.png"));
        CHECK(writeNoisePng(png), QStringLiteral("no picture made"));
        CHECK(!on_.alice()
                   .command(op("send_image",
                               {{QStringLiteral("chat"), double(aliceChat)},
                                {QStringLiteral("name"), QStringLiteral("noise.png")},
                                {QStringLiteral("from"), png}}),
                            kFilesStallMs)
                   .isEmpty(),
              on_.alice().errorText());
        roadShot(QStringLiteral("file-row"));
        // Whatever the picture's transfer has reached by now, for a person to see.
        CHECK(QTest::qWaitFor(
                  [&] {
                      // The frame is awaited before the picture in it, so a message that never
                      // came and a picture that never loaded are reported apart.
                      return !itemsNamed(shownTimeline(*program), QStringLiteral("messageEntryImage.frame")).isEmpty();
                  },
                  kFilesStallMs),
              QStringLiteral("no picture row"));
        roadShot(QStringLiteral("picture-arriving"));
        CHECK(QTest::qWaitFor(
                  [&] {
                      // The status turns to 1 when the image is loaded and ready to draw. Bob
                      // clicks nothing between the sending and this point, which is what shows
                      // that the download started by itself.
                      return shownWith(*program, QStringLiteral("messageEntryImage.picture"), "status",
                                       int(1) /* Image.Ready */);
                  },
                  kFilesStallMs),
              QStringLiteral("the picture was never drawn"));
        QQuickItem *picture = shownWith(*program, QStringLiteral("messageEntryImage.picture"), "status", 1);
        // A picture can be ready and still be laid out with next to no size. The bounds are loose
        // on purpose of layout: well below the 800 x 600 source, yet too large for a collapsed
        // item.
        CHECK(picture->width() > 150 && picture->height() > 100,
              QStringLiteral("the picture is %1 x %2").arg(picture->width()).arg(picture->height()));
        CHECK(program->awaitFrame(), QStringLiteral("no frame drawn"));
        roadShot(QStringLiteral("file-and-picture"));
    }

private:
    // Shared by initTestCase, the test and cleanupTestCase. It is also the source of the local
    // paths the test writes to.
    AliceOnService on_ {QStringLiteral("desktop-files")};
};

ZORBEL_TEST(TstDesktopFiles)
#include "tst_desktop_files.moc"
