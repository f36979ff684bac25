#include "test_registry.h"
#include "text_literal.h"
#include "utils/css_utils.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace css_test {

// The QML side's style values as properties of one object, as the style singleton carries them.
class StyleValues : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int viewVerticalPadding MEMBER viewVerticalPadding)
    Q_PROPERTY(int viewHorizontalPadding MEMBER viewHorizontalPadding)
    Q_PROPERTY(int viewMaxWidth MEMBER viewMaxWidth)
    Q_PROPERTY(QString mainTextColor MEMBER mainTextColor)
    Q_PROPERTY(QString mainBackgroundColor MEMBER mainBackgroundColor)
    Q_PROPERTY(QString selectionTextColor MEMBER selectionTextColor)
    Q_PROPERTY(QString selectionBackgroundColor MEMBER selectionBackgroundColor)
    Q_PROPERTY(QString scrollbarColor MEMBER scrollbarColor)
    Q_PROPERTY(QString scrollbarHoveredColor MEMBER scrollbarHoveredColor)
    Q_PROPERTY(int smallRadius MEMBER smallRadius)
    Q_PROPERTY(int largePadding MEMBER largePadding)
    Q_PROPERTY(int h1FontSize MEMBER h1FontSize)
    Q_PROPERTY(QString font MEMBER font)
    Q_PROPERTY(QString fontExtension MEMBER fontExtension)

public:
    // The expected sheet in composesOnceFromTheTemplate spells these defaults out, for instance
    // 640 as max-width:640px and 24 as the h1 font size, so a change here needs the same change
    // there.
    int viewVerticalPadding = 8;
    int viewHorizontalPadding = 12;
    int viewMaxWidth = 640;
    QString mainTextColor = "#020202"_s;
    QString mainBackgroundColor = "#ffffff"_s;
    QString selectionTextColor = "#ffffff"_s;
    QString selectionBackgroundColor = "#009fe3"_s;
    QString scrollbarColor = "#9598b0"_s;
    QString scrollbarHoveredColor = "#3a6d94"_s;
    int smallRadius = 4;
    int largePadding = 16;
    int h1FontSize = 24;
    // The stem of the font file as well as the family name in the sheet: "Face" leads to
    // Face-Regular.ttf in the fonts folder.
    QString font = "Face"_s;
    // Left unset, the sheet embeds the ttf file; theFaceOfAnotherExtension sets it to pick the otf
    // one.
    QString fontExtension;
};

// Creates the file or replaces its content. The QFile closes when the function returns, so the
// bytes are written out before CssUtils reads them.
void write(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace css_test

using namespace css_test;

// The style sheet of web content: empty until the style values are given, then composed once from
// the template with every placeholder filled, the face embedded and every blank removed.
class TstCssUtils : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function, so every test starts with the same files even
    // though the folder is shared.
    void init()
    {
        QVERIFY(folder_.isValid());
        // Saved before being overwritten: the members are static and outlive the test.
        savedCss_ = CssUtils::cssPath_;
        savedFonts_ = CssUtils::fontsDir_;
        CssUtils::cssPath_ = folder_.filePath("view.css"_s);
        CssUtils::fontsDir_ = folder_.path();
        // Mixes spaces, tabs and both kinds of line end, to exercise the removal of blanks.
        // P_FONT_SIZE has no matching property in StyleValues, which shows what an unknown
        // placeholder turns into: nothing.
        write(CssUtils::cssPath_,
              "body {\n  padding: ${VIEW_VERTICAL_PADDING}px ${VIEW_HORIZONTAL_PADDING}px;\tmax-width: "
              "${VIEW_MAX_WIDTH}px;\r\n"
              "  color: ${MAIN_TEXT_COLOR}; background: ${MAIN_BACKGROUND_COLOR};\n}\n"
              "::selection { color: ${SELECTION_TEXT_COLOR}; background: ${SELECTION_BACKGROUND_COLOR}; }\n"
              "::-webkit-scrollbar-thumb { background: ${SCROLLBAR_COLOR}; border-radius: ${SMALL_RADIUS}px; }\n"
              "::-webkit-scrollbar-thumb:hover { background: ${SCROLLBAR_HOVERED_COLOR}; }\n"
              "h1 { font-size: ${H1_FONT_SIZE}px; margin: ${LARGE_PADDING}px; } p { font-size: ${P_FONT_SIZE}; }\n"
              "@font-face { font-family: ${FONT}; src: ${FONT_SOURCE}; }\n");
        // Same stem, different bytes: the embedded content tells which of the two files was read.
        write(folder_.filePath("Face-Regular.ttf"_s), "face bytes");
        write(folder_.filePath("Face-Regular.otf"_s), "other face");
    }

    // Qt Test runs this after a failed test too, so the paths are restored either way.
    void cleanup()
    {
        CssUtils::cssPath_ = savedCss_;
        CssUtils::fontsDir_ = savedFonts_;
    }

    void emptyUntilConfigured()
    {
        CssUtils css;
        QSignalSpy changed(&css, &CssUtils::cssChanged);
        QCOMPARE(css.css(), QString());
        // A null source is accepted and counts as no values given: the sheet stays empty and no
        // change is announced.
        css.setupProperties(nullptr);
        QCOMPARE(css.property("css").toString(), QString());
        QCOMPARE(changed.count(), 0);
    }

    void composesOnceFromTheTemplate()
    {
        CssUtils css;
        StyleValues style;
        QSignalSpy changed(&css, &CssUtils::cssChanged);
        css.setupProperties(&style);
        // Given the values, nothing is composed until asked.
        QCOMPARE(changed.count(), 0);
        // The base64 part is computed from the same bytes init wrote: the 10 bytes of "face bytes"
        // become 16 characters.
        const QString expected
            = QStringLiteral("body{padding:8px12px;max-width:640px;color:#020202;background:#ffffff;}"
                             "::selection{color:#ffffff;background:#009fe3;}"
                             "::-webkit-scrollbar-thumb{background:#9598b0;border-radius:4px;}"
                             "::-webkit-scrollbar-thumb:hover{background:#3a6d94;}"
                             "h1{font-size:24px;margin:16px;}p{font-size:;}"
                             "@font-face{font-family:Face;src:url(data:application/x-font-ttf;charset=utf-8;base64,")
            + QString::fromLatin1(QByteArray("face bytes").toBase64()) + QStringLiteral(");}");
        QCOMPARE(css.css(), expected);
        QCOMPARE(changed.count(), 1);

        // Later values are ignored, and the stored sheet is not composed again.
        StyleValues other;
        // A colour that differs from the first object's, so that a second composition would show
        // in the text and not only in the signal count.
        other.mainTextColor = "#ff0000"_s;
        css.setupProperties(&other);
        QCOMPARE(css.property("css").toString(), expected);
        QCOMPARE(changed.count(), 1);
    }

    void theFaceOfAnotherExtension()
    {
        CssUtils css;
        StyleValues style;
        style.fontExtension = "otf"_s;
        css.setupProperties(&style);
        // The extension decides two things, the font type named in the data address and the file
        // whose bytes follow it.
        QVERIFY(css.css().contains("x-font-otf;charset=utf-8;base64,"_s
                                   + QString::fromLatin1(QByteArray("other face").toBase64()) + ")"_s));
    }

    void aMissingFaceEmbedsNothing()
    {
        CssUtils css;
        StyleValues style;
        style.font = "Absent"_s;
        css.setupProperties(&style);
        // No Absent-Regular.ttf exists, so the base64 part is empty while the rest of the sheet is
        // still composed. Checking the end is enough because the font rule comes last in the
        // template.
        QVERIFY(css.css().endsWith("src:url(data:application/x-font-ttf;charset=utf-8;base64,);}"_s));
    }

    void aMissingTemplateLeavesItEmpty()
    {
        // Replaces the path init has just set, with a file that was never written; cleanup still
        // restores the saved one.
        CssUtils::cssPath_ = folder_.filePath("absent.css"_s);
        CssUtils css;
        StyleValues style;
        QSignalSpy changed(&css, &CssUtils::cssChanged);
        css.setupProperties(&style);
        QCOMPARE(css.css(), QString());
        // With nothing composed there is nothing to announce, even though the style values were
        // given.
        QCOMPARE(changed.count(), 0);
    }

private:
    // One folder for the whole test object; QTemporaryDir deletes it with its files when the
    // object is destroyed.
    QTemporaryDir folder_;
    QString savedCss_;
    QString savedFonts_;
};

ZORBEL_TEST(TstCssUtils)
#include "tst_css_utils.moc"
