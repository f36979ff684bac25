/*
 * Checks how icons are found, coloured and drawn, from the request to the picture. Most cases
 * fetch a URL through the manager that NamFactory makes for a QQmlEngine and search the returned
 * SVG text for colour definitions. The URL interceptor and the image providers are then held
 * against the same sources: the picture drawn must equal the one rendered from the served or
 * stored bytes. Design, factory and engine are rebuilt around every case, in that order, because
 * each uses the one before it. A second class drives NetworkReplyDeviceWrapper alone, over a
 * buffer.
 */
#include "qmlhost/icon_image_provider.h"
#include "qmlhost/ui_service_qml.h"
#include "test_registry.h"
#include "text_literal.h"
#include "theme/design.h"
#include "theme/network_reply_device_wrapper.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>

#include <memory>

namespace icon_test {

// What a case needs from a reply, copied out so that the reply can be deleted when fetch returns.
struct Answer
{
    QByteArray data;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
};

// One GET through the manager, waited for through its finished signal.
Answer fetch(QNetworkAccessManager *manager, const QString &url)
{
    // The caller owns a reply from the manager, so it is held here and deleted on return.
    std::unique_ptr<QNetworkReply> reply(manager->get(QNetworkRequest(QUrl(url))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // A reply that has already finished will not signal again, so waiting without this check would
    // run the full five seconds and report a timeout.
    if (!reply->isFinished() && !finished.wait(5000))
        return {QByteArray(), QNetworkReply::TimeoutError, QStringLiteral("no answer")};
    return {reply->readAll(), reply->error(), reply->errorString()};
}

// The bytes as stored, to compare with what was served. A path that does not open gives an empty
// array, just as an empty file would.
QByteArray resource(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The stop colour the served file defines for a colour number; "absent" without a definition.
QString definedColor(const QByteArray &svg, int number)
{
    // Matches the definition exactly as it is written into the file. The captured colour may be
    // empty, so a definition without a colour gives "" and stays distinct from "absent".
    const QRegularExpression definition(
        QStringLiteral("<linearGradient id=\"%1\"><stop stop-color=\"([^\"]*)\"/></linearGradient>").arg(number));
    const auto match = definition.match(QString::fromLatin1(svg));
    return match.hasMatch() ? match.captured(1) : QStringLiteral("absent");
}

// Holds the keyed colour #9598B0, which the scheme replaces with a reference to colour 3.
const QString kPlain = QStringLiteral("icon:///test-icons/plain.svg");
// Exists only with _light before the suffix, so a request by this name has to go through the
// fallback.
const QString kLogo = QStringLiteral("icon:///qml/imports/com/desktop/target/images/logo_detailed_large.svg");

} // namespace icon_test

using namespace icon_test;

// The icon scheme as a QML engine's own manager serves it: the file of the path (or its light
// form), the keyed colour turned into a reference, the theme's colours defined inside the svg
// element with the query's substitutions, and the answers for what it cannot serve.
class TstIconScheme : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The fixture owns the design and hands the factory its bare address, so the design has to
        // be built first and whoever replaces it has to set the address again.
        design_ = std::make_unique<Design>();
        factory_ = std::make_unique<UiService_QML::NamFactory>();
        factory_->design_ = design_.get();
        engine_ = std::make_unique<QQmlEngine>();
        // Set before anything asks the engine for its manager, since the engine creates that once
        // and keeps it. The engine does not take ownership of the factory.
        engine_->setNetworkAccessManagerFactory(factory_.get());
    }

    void cleanup()
    {
        // The reverse of init: the engine goes before the factory it points to, and the factory
        // before the design.
        engine_.reset();
        factory_.reset();
        design_.reset();
    }

    void servesInTheThemesColours_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("theme");
        // Colour number, then the colour its definition must have.
        QTest::addColumn<QList<QPair<int, QString>>>("colors");
        using Colors = QList<QPair<int, QString>>;
        QTest::newRow("plain, light") << kPlain << "light"_s
                                      << Colors {
                                             {1, "#009fe3"_s}, {3, "#9598b0"_s}, {25, "#3a6d94"_s}, {26, "absent"_s}};
        // The query's theme does not choose the colours; the current theme does.
        QTest::newRow("dark, the query says light") << kPlain + "?theme=light"_s
                                                    << "dark"_s << Colors {{3, "#a6b4c6"_s}, {4, "#181d24"_s}};
        // K=V gives colour K the value of colour V: 3 becomes the light theme's colour 1, #009fe3,
        // and 9 becomes colour 8, #e6f4ff. The source colours 1 and 8 and the unnamed 10 keep
        // their own.
        QTest::newRow("3=1 and 9=8")
            << kPlain + "?theme=light&3=1&9=8"_s
            << "light"_s
            << Colors {{3, "#009fe3"_s}, {9, "#e6f4ff"_s}, {1, "#009fe3"_s}, {8, "#e6f4ff"_s}, {10, "#cbe8ff"_s}};
        QTest::newRow("3 twice, the last wins") << kPlain + "?3=1&3=9"_s
                                                << "light"_s << Colors {{3, "#eff3f6"_s}, {1, "#009fe3"_s}};
        QTest::newRow("a key of the other colours") << kPlain + "?3=other-1"_s
                                                    << "dark"_s << Colors {{3, "#ea8590"_s}};
        QTest::newRow("shadow") << kPlain + "?5=shadow"_s
                                << "light"_s << Colors {{5, "#9d9ea8"_s}};
        // The definition is still written, but with an empty colour, unlike number 26, which gets
        // no definition at all.
        QTest::newRow("no such key: an empty colour") << kPlain + "?3=nonsense"_s
                                                      << "light"_s << Colors {{3, ""_s}, {4, "#ffffff"_s}};
        // Every one of these keys is ignored, even those that would parse as 3. Had one been
        // accepted, colour 3 would be #009fe3 instead of the theme's #9598b0.
        QTest::newRow("K outside 1 to 25 or not so written")
            << kPlain + "?26=1&03=1&0=1&-3=1&+3=1&3x=1&x=1"_s
            << "light"_s << Colors {{3, "#9598b0"_s}, {26, "absent"_s}};
    }

    void servesInTheThemesColours()
    {
        QFETCH(QString, url);
        QFETCH(QString, theme);
        using Colors = QList<QPair<int, QString>>;
        // The alias keeps the comma of the pair out of the macro, which would otherwise take it as
        // the start of another argument.
        QFETCH(Colors, colors);
        design_->setTheme(theme);
        const Answer answer = fetch(engine_->networkAccessManager(), url);
        QCOMPARE(answer.error, QNetworkReply::NoError);
        for (const auto &color : colors)
            QVERIFY2(definedColor(answer.data, color.first) == color.second,
                     qPrintable(QStringLiteral("%1: %2").arg(color.first).arg(definedColor(answer.data, color.first))));
        // The keyed colour is a reference now, and the definitions sit just inside the svg element.
        QVERIFY(!answer.data.contains("#9598B0"));
        QVERIFY(answer.data.contains("fill=\"url(#3)\""));
        // In this file height is the last attribute of the svg tag, so the text shows colour 1
        // following the opening tag directly.
        QVERIFY(answer.data.contains("height=\"20\"><linearGradient id=\"1\">"));
    }

    // One manager serves all the requests, so the colours must be looked up for each of them.
    // Keeping those from the manager's creation, or a finished answer, would fail at the second
    // fetch.
    void aThemeSwitchBetweenTwoRequests()
    {
        QNetworkAccessManager *manager = engine_->networkAccessManager();
        QCOMPARE(definedColor(fetch(manager, kPlain).data, 3), "#9598b0"_s);
        design_->setTheme("dark"_s);
        QCOMPARE(definedColor(fetch(manager, kPlain).data, 3), "#a6b4c6"_s);
        // A substitution draws on the current theme as well: 7 takes the dark colour 9.
        QCOMPARE(definedColor(fetch(manager, kPlain + "?7=9"_s).data, 7), "#262d35"_s);
        design_->setTheme("light"_s);
        QCOMPARE(definedColor(fetch(manager, kPlain).data, 4), "#ffffff"_s);
    }

    void aMissingNameFallsBackToItsLightForm()
    {
        const Answer answer = fetch(engine_->networkAccessManager(), kLogo + "?theme=dark"_s);
        QCOMPARE(answer.error, QNetworkReply::NoError);
        const QByteArray stored = resource(":/qml/imports/com/desktop/target/images/logo_detailed_large_light.svg"_s);
        QVERIFY(!stored.isEmpty());
        // The definitions make the served file longer than the stored one, which shows that the
        // light form is coloured like any other icon.
        QVERIFY(answer.data.size() > stored.size());
        QCOMPARE(definedColor(answer.data, 1), "#009fe3"_s);
        QVERIFY(answer.data.contains("fill=\"url(#3)\">private messenger"));
    }

    void whatCannotBeServed_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("file");
        // The message names the light form, the last path tried after the plain one failed.
        QTest::newRow("no such resource") << "icon:///qml/nothing/here.svg"_s
                                          << ":/qml/nothing/here_light.svg"_s;
        // The escape is decoded before the lookup, so the file name has a real blank, and the
        // query is no part of it.
        QTest::newRow("an escaped path") << "icon:///qml/no%20such.svg?3=1"_s
                                         << ":/qml/no such_light.svg"_s;
    }

    void whatCannotBeServed()
    {
        QFETCH(QString, url);
        QFETCH(QString, file);
        const QString text = QStringLiteral("Can not open resource file: ") + file;
        // Announced before the request, since Qt Test fails the case if an expected message never
        // comes.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(text));
        const Answer answer = fetch(engine_->networkAccessManager(), url);
        QCOMPARE(answer.error, QNetworkReply::UnknownContentError);
        QCOMPARE(int(answer.error), 299);
        QCOMPARE(answer.errorText, text);
        QVERIFY(answer.data.isEmpty());
    }

    void aFileThatIsNoSvgIsServedAsStored()
    {
        const QString path = ":/qml/imports/com/desktop/target/qmldir"_s;
        const Answer answer = fetch(engine_->networkAccessManager(), "icon://"_s + path.mid(1) + "?3=1"_s);
        QCOMPARE(answer.error, QNetworkReply::NoError);
        QCOMPARE(answer.data, resource(path));
    }

    void withoutDesignFilesAreServedAsStored()
    {
        // Cleared before the new engine asks the factory for its manager, so that the manager is
        // made without a design.
        factory_->design_ = nullptr;
        QQmlEngine engine;
        engine.setNetworkAccessManagerFactory(factory_.get());
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("Design not available at the time of QNAM request"_s));
        QNetworkAccessManager *manager = engine.networkAccessManager();
        QCOMPARE(fetch(manager, kPlain + "?3=1"_s).data, resource(":/test-icons/plain.svg"_s));
        // No light form is looked for.
        QTest::ignoreMessage(QtWarningMsg, qPrintable("Can not open resource file: :"_s + kLogo.mid(7)));
        QCOMPARE(fetch(manager, kLogo).error, QNetworkReply::UnknownContentError);
    }

    // A design file that does not read leaves the keyed colour a reference that nothing defines,
    // so the icon is drawn in the painter's fallback.
    void withoutTokensNoColourIsDefined()
    {
        QTemporaryFile broken;
        QVERIFY(broken.open());
        // JSON that breaks off after a colon, so no parser can accept it.
        broken.write("{\"color\": ");
        // Closing writes the buffered bytes out before Design opens the file by name. The file
        // itself is removed when the object goes out of scope.
        broken.close();
        const QString saved = Design::designPath;
        // The path is static and shared by every Design, so it is changed for this one constructor
        // call and put back right after.
        Design::designPath = broken.fileName();
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Design does not parse:"_s));
        design_ = std::make_unique<Design>();
        Design::designPath = saved;
        // The old design was deleted by the assignment above, so the factory must get the new
        // address before anything uses it.
        factory_->design_ = design_.get();
        QQmlEngine engine;
        engine.setNetworkAccessManagerFactory(factory_.get());
        const Answer answer = fetch(engine.networkAccessManager(), kPlain + "?3=1"_s);
        QCOMPARE(answer.error, QNetworkReply::NoError);
        QVERIFY(answer.data.contains("fill=\"url(#3)\""));
        QVERIFY(!answer.data.contains("linearGradient id=\"3\""));
        // Both texts are seven characters long, so the expected difference is 0: the served file
        // has the stored size, which leaves no room for a definition of any colour.
        QCOMPARE(answer.data.size(),
                 resource(":/test-icons/plain.svg"_s).size() + int(qstrlen("url(#3)") - qstrlen("#9598B0")));
    }

    void otherSchemesAreLeftToTheBase()
    {
        QNetworkAccessManager *manager = engine_->networkAccessManager();
        // The stored bytes come back unchanged, with the keyed colour still in them.
        const Answer answer = fetch(manager, "qrc:/test-icons/plain.svg"_s);
        QCOMPARE(answer.data, resource(":/test-icons/plain.svg"_s));
    }

    // The engine's images load icon URLs as the icon provider's, path and query kept.
    void iconUrlsBecomeTheProvidersUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("loaded");
        QTest::newRow("with a query") << kPlain + "?theme=dark&3=1"_s
                                      << "image://icon/test-icons/plain.svg?theme=dark&3=1"_s;
        QTest::newRow("without") << kLogo
                                 << "image://icon/qml/imports/com/desktop/target/images/logo_detailed_large.svg"_s;
        // The escape stays as it is here and is not decoded on the way to the provider.
        QTest::newRow("an escaped path") << "icon:///qml/no%20such.svg?3=1"_s
                                         << "image://icon/qml/no%20such.svg?3=1"_s;
        QTest::newRow("another scheme") << "qrc:/test-icons/plain.svg"_s
                                        << "qrc:/test-icons/plain.svg"_s;
    }

    void iconUrlsBecomeTheProvidersUrls()
    {
        QFETCH(QString, url);
        QFETCH(QString, loaded);
        IconUrlInterceptor interceptor;
        // The kind of URL decides: as a plain string it is rewritten, and below the same address
        // as a QML file comes back untouched.
        QCOMPARE(interceptor.intercept(QUrl(url), QQmlAbstractUrlInterceptor::UrlString), QUrl(loaded));
        // The engine's own files are not pictures.
        QCOMPARE(interceptor.intercept(QUrl(url), QQmlAbstractUrlInterceptor::QmlFile), QUrl(url));
    }

    // The provider draws what the scheme serves for the same path and query, in the size asked for.
    void theProviderDrawsTheServedIcon_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("expected");
        const QString logo = kLogo.mid(int(qstrlen("icon:///")));
        QTest::newRow("its own size") << logo << QSize() << QSize(240, 200);
        // With both sides given the size is used as it is and the proportions of 240 by 200 are
        // given up.
        QTest::newRow("both sides") << logo << QSize(48, 48) << QSize(48, 48);
        // A side of 0 is worked out from the picture's own 240 by 200: half the width gives half
        // the height, 100. In the next row 50 is a quarter of 200, so the width is 60.
        QTest::newRow("a width: the height follows") << logo << QSize(120, 0) << QSize(120, 100);
        QTest::newRow("a height: the width follows") << logo << QSize(0, 50) << QSize(60, 50);
        QTest::newRow("with colours") << "test-icons/plain.svg?theme=dark&9=1"_s << QSize(10, 10) << QSize(10, 10);
    }

    void theProviderDrawsTheServedIcon()
    {
        QFETCH(QString, id);
        QFETCH(QSize, requested);
        QFETCH(QSize, expected);
        // Unlike the light theme a new design starts with, so a provider that ignored the current
        // theme would draw other colours.
        design_->setTheme("dark"_s);
        IconImageProvider provider(factory_.get());
        QSize size;
        const QImage image = provider.requestImage(id, &size, requested);
        QCOMPARE(image.size(), expected);
        QCOMPARE(size, expected);
        // Held in a variable because QBuffer works on the array it is given and does not copy it,
        // so the array must outlive the reader.
        QByteArray served = fetch(engine_->networkAccessManager(), "icon:///"_s + id).data;
        QBuffer buffer(&served);
        QImageReader reader(&buffer, "svg");
        // Set before reading, so the SVG is rendered at the target size and not scaled afterwards,
        // which would give other pixels.
        reader.setScaledSize(expected);
        // Images of different formats never compare equal, so both are brought to the same one
        // first.
        QCOMPARE(image.convertToFormat(QImage::Format_ARGB32), reader.read().convertToFormat(QImage::Format_ARGB32));
    }

    void theProviderHasNoIconOfAMissingFile()
    {
        IconImageProvider provider(factory_.get());
        // Starts at a size no answer would have, so the check below shows that the provider wrote
        // 0 by 0 itself.
        QSize size(1, 1);
        QVERIFY(provider.requestImage("qml/nothing/here.svg"_s, &size, QSize(20, 20)).isNull());
        QCOMPARE(size, QSize(0, 0));
    }

    // The controls' own pictures, drawn as the resource reads, in the size asked for.
    void theResourceProviderReadsTheResource_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("expected");
        const QString png = "qml/imports/com/desktop/controls/images/check.png"_s;
        const QString svg = "test-icons/plain.svg"_s;
        // Read from the picture, so the row holds whatever size the file has.
        const QSize pngSize = QImage(":/"_s + png).size();
        QTest::newRow("png, its own size") << png << QSize() << pngSize;
        QTest::newRow("png, both sides") << png << QSize(7, 5) << QSize(7, 5);
        // This icon is square, so a width of 40 gives a height of 40.
        QTest::newRow("svg, a width") << svg << QSize(40, 0) << QSize(40, 40);
        // The invalid size marks the row as a failure and the slot below branches on it. It is
        // QSize(), not the 0 by 0 that the icon provider reports.
        QTest::newRow("no such resource") << "qml/nothing/here.png"_s << QSize(20, 20) << QSize();
    }

    void theResourceProviderReadsTheResource()
    {
        QFETCH(QString, id);
        QFETCH(QSize, requested);
        QFETCH(QSize, expected);
        ResourceImageProvider provider;
        QSize size(1, 1);
        const QImage image = provider.requestImage(id, &size, requested);
        QCOMPARE(size, expected);
        // There is nothing to render for comparison, so the case ends once the image is known to
        // be null.
        if (!expected.isValid()) {
            QVERIFY(image.isNull());
            return;
        }
        QImageReader reader(":/"_s + id);
        reader.setScaledSize(expected);
        QCOMPARE(image.convertToFormat(QImage::Format_ARGB32), reader.read().convertToFormat(QImage::Format_ARGB32));
    }

private:
    // Members are destroyed in reverse order of declaration, so this order also keeps the engine
    // from outliving what it uses.
    std::unique_ptr<Design> design_;
    std::unique_ptr<UiService_QML::NamFactory> factory_;
    std::unique_ptr<QQmlEngine> engine_;
};

// The reply over any device: what it reports with a device and without one.
class TstNetworkReplyDeviceWrapper : public QObject
{
    Q_OBJECT

private slots:
    void readsTheDevice()
    {
        NetworkReplyDeviceWrapper reply;
        // Created without a parent, because setDevice takes it over: the reply becomes its parent
        // and abort deletes it.
        auto *buffer = new QBuffer;
        buffer->setData("first line\nsecond");
        buffer->open(QIODevice::ReadOnly);
        // Turns null when the buffer is destroyed, which is how the deletion is seen further down.
        QPointer<QBuffer> device(buffer);
        QSignalSpy finished(&reply, &QNetworkReply::finished);
        reply.setDevice(buffer);
        // Finished from the event loop, for a consumer that connects after the request.
        QCOMPARE(finished.count(), 0);
        QVERIFY(finished.wait(1000));
        QCOMPARE(buffer->parent(), &reply);
        QVERIFY(reply.isOpen());
        // "first line" and its line break are 11 bytes and "second" is 6, together 17.
        QCOMPARE(reply.size(), 17);
        QCOMPARE(reply.bytesAvailable(), 17);
        QVERIFY(reply.canReadLine());
        QVERIFY(!reply.isSequential());
        QCOMPARE(reply.readLine(), QByteArray("first line\n"));
        // The buffer can be read at any position and the reply passes that on, so the text can be
        // read again from the start.
        QVERIFY(reply.seek(0));
        QCOMPARE(reply.readAll(), QByteArray("first line\nsecond"));
        QCOMPARE(reply.read(0), QByteArray());
        reply.abort();
        QVERIFY(!reply.isOpen());
        // The device is gone as soon as abort returns, without waiting for the event loop.
        QVERIFY(device.isNull());
        // Without a device the size is -1, so it cannot be mistaken for an empty one.
        QCOMPARE(reply.size(), -1);
    }

    void withoutADevice()
    {
        NetworkReplyDeviceWrapper reply;
        // A reply that never had a device answers as one whose device is gone, and has 0 bytes to
        // read.
        QCOMPARE(reply.size(), -1);
        QCOMPARE(reply.bytesAvailable(), 0);
        QVERIFY(!reply.canReadLine());
        QVERIFY(!reply.seek(0));
        // A null device is accepted, and the reply then reads as empty.
        reply.setDevice(nullptr);
        QCOMPARE(reply.readAll(), QByteArray());
        // Closing a reply that was never opened must be harmless.
        reply.close();
        QVERIFY(!reply.isOpen());
    }
};

ZORBEL_TEST(TstIconScheme)
ZORBEL_TEST(TstNetworkReplyDeviceWrapper)
#include "tst_icon_scheme.moc"
