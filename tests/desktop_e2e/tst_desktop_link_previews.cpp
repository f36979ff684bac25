#include "hold_for_a_look.h"
#include "opened_urls.h"
#include "road_steps.h"
#include "test_pictures.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QTest>

#include <memory>

namespace desktop_link_previews_test {

using namespace road_steps;

constexpr int kPreviewsStallMs = zorbel::test::kStallMs;
const QString kPreviewsPassword = QStringLiteral("Pr3views!");
const QString kPageUrl = QStringLiteral("https://travel.peer.test/norway/fjords");
const QString kPageTitle = QStringLiteral("Fjords in winter");
const QString kPageDescription = QStringLiteral("Ferries, northern lights and the long blue hour.");
const QString kGroupName = QStringLiteral("Nordic Travel News");
const QString kLatePageUrl = QStringLiteral("https://travel.peer.test/norway/lofoten");
const QString kLatePageTitle = QStringLiteral("Lofoten by bike");

// The picture the service scaled for the preview: a blue field with a white disc.
QByteArray scaledPicture()
{
    QImage image(QSize(382, 200), QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    QPainter painter(&image);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRect(140, 50, 100, 100));
    painter.end();
    return test_pictures::pngOf(image);
}

// The service's signed answer for the page: its title and the scaled picture, and whatever else
// is given.
QJsonObject previewAnswer(const QString &url, const QString &title, QJsonObject more = {})
{
    more.insert(QStringLiteral("url"), url);
    more.insert(QStringLiteral("title"), title);
    more.insert(QStringLiteral("image_width"), 382);
    more.insert(QStringLiteral("image_height"), 200);
    more.insert(QStringLiteral("scaled_image"), QString::fromLatin1(scaledPicture().toHex()));
    return op("link_preview", more);
}

// Alice sends the user a text that is the link, asking for its preview -> false, with why, when
// any of it fails.
bool aliceSendsLink(AliceOnService &on, const QString &login, const QString &url, QString &why)
{
    const qint64 chat = on.alice().command(op("add_contact", {{QStringLiteral("login"), login}})).isEmpty()
        ? 0
        : on.alice().openChat(login);
    const bool sent = chat != 0
        && !on.alice()
                .command(op("send",
                            {{QStringLiteral("chat"), double(chat)},
                             {QStringLiteral("text"), url},
                             {QStringLiteral("preview"), true}}))
                .isEmpty();
    why = on.alice().errorText();
    return sent;
}

// The service's report of its answer to the preview of that link; empty when none came.
QJsonObject previewReport(AliceOnService &on, const QString &url)
{
    return on.service().takeEvent(QStringLiteral("link_preview"), kPreviewsStallMs, [&](const QJsonObject &event) {
        return event.value(QStringLiteral("url")).toString() == url;
    });
}

// The first shown item of that name in the open chat's timeline, or null.
QQuickItem *shownInTimeline(const ProgramOverCore &program, const QString &objectName)
{
    const QList<QQuickItem *> items = itemsNamed(shownTimeline(program), objectName);
    return items.isEmpty() ? nullptr : items.first();
}

QString shownText(const ProgramOverCore &program, const QString &objectName)
{
    QQuickItem *item = shownInTimeline(program, objectName);
    return item ? item->property("text").toString() : QString();
}

// The nearest of the item's ancestors that has the property, or null.
QQuickItem *ancestorWith(QQuickItem *item, const char *property)
{
    for (QQuickItem *up = item ? item->parentItem() : nullptr; up != nullptr; up = up->parentItem()) {
        if (up->metaObject()->indexOfProperty(property) >= 0)
            return up;
    }
    return nullptr;
}

// The timeline row of the card with that title (the row knows whether it is edited), or null.
QQuickItem *cardRow(const ProgramOverCore &program, const QString &title)
{
    for (QQuickItem *item : itemsNamed(shownTimeline(program), QStringLiteral("messageEntryTextWithPreview.title"))) {
        if (item->property("text").toString() == title)
            return ancestorWith(item, "edited");
    }
    return nullptr;
}

// Whether the row draws the delivered picture at that size.
bool drawsPicture(QQuickItem *row, const QSize &size)
{
    const QList<QQuickItem *> images = itemsNamed(row, QStringLiteral("messageEntryTextWithPreview.image"));
    return !images.isEmpty() && images.first()->property("status").toInt() == 1 && images.first()->width() > 0
        && images.first()->property("sourceSize").toSize() == size;
}

// Clicks the middle of the item as a person does and waits for the browser to get a link -> the
// link, empty when none came.
QUrl followedLink(ProgramOverCore &program, QQuickItem *item, OpenedUrls &browser)
{
    const int before = browser.urls.size();
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(program.scene.window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
    return QTest::qWaitFor([&] { return browser.urls.size() > before; }, kPreviewsStallMs) ? browser.urls.last()
                                                                                           : QUrl();
}

// The inline body of a message in clear from that sender: its type, the sender's hash, the message
// data (a text alone is its bytes) and the sender's message id, the items its mask names.
QByteArray clearMessageBody(const QByteArray &type, const QByteArray &senderHash, const QString &text,
                            qint64 senderMessageId)
{
    constexpr quint16 kTypeSenderContentAndId = (1 << 1) | (1 << 2) | (1 << 4) | (1 << 8);
    QByteArray body;
    QDataStream stream(&body, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_4);
    stream << kTypeSenderContentAndId << type << senderHash << text.toUtf8() << senderMessageId;
    return body;
}

} // namespace desktop_link_previews_test

using namespace desktop_link_previews_test;

// Link previews through the real QML window offscreen, over the real core and the test service:
// alice, a headless client, sends bob a text that is one link; the service answers her core's
// preview request with a preview it signed, which goes with the text (or, answered too late for
// its post, in an edit of it), and bob's timeline shows the card with the title, the description
// and the picture that came with it. The preview's own image address, on the service's file host,
// is never asked for.
class TstDesktopLinkPreviews : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(on_.start(kPreviewsPassword), qPrintable(on_.failure)); }

    void cleanupTestCase() { on_.stop(); }

    void aLinkTextShowsItsPreviewCard()
    {
        auto program = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("bob-desktop")), on_.service().port());
        QString step;

        STEP("the service's preview of the page, its image on the file host");
        const QJsonObject put
            = on_.service().command(op("file_put",
                                       {{QStringLiteral("service"), QStringLiteral("messages")},
                                        {QStringLiteral("data"), QStringLiteral("the page's full-size picture")}}));
        const QString imageFile = put.value(QStringLiteral("file")).toString();
        CHECK(!imageFile.isEmpty(), on_.service().errorText());
        const int httpPort = on_.service()
                                 .listening()
                                 .value(QStringLiteral("file_ports"))
                                 .toObject()
                                 .value(QStringLiteral("http"))
                                 .toInt();
        CHECK(httpPort != 0, QStringLiteral("no file host"));
        const QString imagePath = QStringLiteral("/files/") + imageFile;
        const QString imageUrl = QStringLiteral("http://127.0.0.1:%1%2").arg(httpPort).arg(imagePath);
        CHECK(!on_.service()
                   .command(previewAnswer(
                       kPageUrl, kPageTitle,
                       {{QStringLiteral("description"), kPageDescription}, {QStringLiteral("image_url"), imageUrl}}))
                   .isEmpty(),
              on_.service().errorText());

        // What the page's link leads to, asked when it is followed: the page itself.
        CHECK(!on_.service().command(op("instant_view", {{QStringLiteral("url"), kPageUrl}})).isEmpty(),
              on_.service().errorText());

        STEP("sign up");
        CHECK(signUpByWizard(*program, QStringLiteral("bob"), kPreviewsPassword, QStringLiteral("Bob")),
              program->failure);

        STEP("alice sends bob the link, asking for its preview");
        QString why;
        CHECK(aliceSendsLink(on_, QStringLiteral("bob"), kPageUrl, why), why);
        const QJsonObject asked = previewReport(on_, kPageUrl);
        CHECK(asked.value(QStringLiteral("result")).toString() == QLatin1String("0"),
              QStringLiteral("the service was not asked for the preview"));

        STEP("bob opens the chat and sees the card");
        CHECK(QTest::qWaitFor([&] { return onlyChatId(*program) != 0; }, kPreviewsStallMs),
              QStringLiteral("alice's chat never reached bob's list"));
        CHECK(program->click(road::chatListRow(onlyChatId(*program))), program->failure);
        CHECK(
            QTest::qWaitFor(
                [&] { return shownText(*program, QStringLiteral("messageEntryTextWithPreview.title")) == kPageTitle; },
                kPreviewsStallMs),
            QStringLiteral("no preview card; the texts shown: ") + shownTexts(*program).join(QLatin1String(" | ")));
        CHECK(QTest::qWaitFor(
                  [&] {
                      return shownText(*program, QStringLiteral("messageEntryTextWithPreview.description"))
                          == kPageDescription;
                  },
                  kPreviewsStallMs),
              shownText(*program, QStringLiteral("messageEntryTextWithPreview.description")));
        CHECK(QTest::qWaitFor(
                  [&] {
                      QQuickItem *image
                          = shownInTimeline(*program, QStringLiteral("messageEntryTextWithPreview.image"));
                      return image && image->property("status").toInt() == 1 && image->width() > 0;
                  },
                  kPreviewsStallMs),
              QStringLiteral("the delivered picture is not drawn"));
        QQuickItem *image = shownInTimeline(*program, QStringLiteral("messageEntryTextWithPreview.image"));
        const QSize drawn = image->property("sourceSize").toSize();
        CHECK(drawn == QSize(382, 200),
              QStringLiteral("the picture drawn is %1x%2").arg(drawn.width()).arg(drawn.height()));
        // From here on a followed web link is kept, also one a person follows while the window is
        // held for a look.
        OpenedUrls browser({QStringLiteral("http"), QStringLiteral("https")});
        CHECK(program->awaitFrame(), QStringLiteral("no frame drawn"));
        roadShot(QStringLiteral("previews-card"));
        holdForALook(QStringLiteral("previews-card"));

        STEP("bob follows the card's title: the core resolves the link and the browser gets the page");
        const QUrl page = followedLink(
            *program, shownInTimeline(*program, QStringLiteral("messageEntryTextWithPreview.title")), browser);
        CHECK(page == QUrl(kPageUrl), QStringLiteral("opened: ") + page.toString());

        STEP("the preview's own image address was never asked for");
        const QList<QJsonObject> fetched
            = on_.service().pendingEvents(QStringLiteral("file_request"), [&](const QJsonObject &event) {
                  return event.value(QStringLiteral("path")).toString() == imagePath;
              });
        CHECK(fetched.isEmpty(), QStringLiteral("%1 requests for the image address").arg(fetched.size()));

        STEP("the service brings bob alice's invitation to her group");
        // No public call of the core sends an invitation card: the service writes one in clear, as
        // alice's, with her group's short link.
        const QJsonObject made = on_.alice().command(
            op("create_group", {{QStringLiteral("name"), kGroupName}, {QStringLiteral("members"), QJsonArray()}}),
            kPreviewsStallMs);
        const qint64 group = qint64(made.value(QStringLiteral("chat")).toDouble());
        CHECK(group != 0, on_.alice().errorText());
        const QString shortUrl
            = on_.alice()
                  .command(op("join_url", {{QStringLiteral("chat"), double(group)}}), kPreviewsStallMs)
                  .value(QStringLiteral("url"))
                  .toString();
        CHECK(!shortUrl.isEmpty(), on_.alice().errorText());
        const QByteArray aliceHash = QCryptographicHash::hash("alice", QCryptographicHash::Sha256);
        const QByteArray body = clearMessageBody("com.zorbel.minibubble", aliceHash, shortUrl, 424242);
        const QJsonObject message {
            {QStringLiteral("chat_id"), 0},
            {QStringLiteral("message_id"), QStringLiteral("9000001")},
            {QStringLiteral("sent"),
             QJsonObject {{QStringLiteral("utc_ms"), double(QDateTime::currentMSecsSinceEpoch())}}},
            {QStringLiteral("data"), QString::fromLatin1(body.toHex())},
            {QStringLiteral("sender_hash"), QString::fromLatin1(aliceHash.toHex())},
            {QStringLiteral("sender_message_id"), QStringLiteral("424242")},
            {QStringLiteral("secret"), false}};
        CHECK(!on_.service()
                   .command(op("notify",
                               {{QStringLiteral("user"), QStringLiteral("bob")},
                                {QStringLiteral("notifications"),
                                 QJsonArray {QJsonObject {{QStringLiteral("message"), message}}}}}))
                   .isEmpty(),
              on_.service().errorText());

        STEP("bob's timeline shows the card with the group's name");
        CHECK(QTest::qWaitFor(
                  [&] { return shownText(*program, QStringLiteral("messageEntryMiniBubble.name")) == kGroupName; },
                  kPreviewsStallMs),
              QStringLiteral("the card shows \"%1\"")
                  .arg(shownText(*program, QStringLiteral("messageEntryMiniBubble.name"))));
        // Not an edit of alice's, whichever road the preview took.
        QQuickItem *previewRow
            = ancestorWith(shownInTimeline(*program, QStringLiteral("messageEntryTextWithPreview.title")), "edited");
        CHECK(previewRow && !previewRow->property("edited").toBool(), QStringLiteral("the preview is shown as edited"));
        CHECK(program->awaitFrame(), QStringLiteral("no frame drawn"));
        roadShot(QStringLiteral("previews-invitation"));
        holdForALook(QStringLiteral("previews-invitation"));

        STEP("bob follows the invitation: its short link is the service's join page, which opens the group here");
        const auto shownChat = [&program] {
            QQuickItem *view = program->scene.item(QStringLiteral("mainWindow.view"));
            return view ? view->property("currentChatId").value<Int64>().value() : 0;
        };
        const qint64 before = shownChat();
        const int followed = browser.urls.size();
        QQuickItem *invitation = shownInTimeline(*program, QStringLiteral("messageEntryMiniBubble.name"));
        CHECK(invitation != nullptr, QStringLiteral("no card"));
        const QPointF at = invitation->mapToScene(QPointF(invitation->width() / 2, invitation->height() / 2));
        QTest::mouseClick(program->scene.window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
        CHECK(QTest::qWaitFor([&] { return shownChat() != 0 && shownChat() != before; }, kPreviewsStallMs),
              QStringLiteral("the group did not open"));
        CHECK(browser.urls.size() == followed,
              QStringLiteral("the browser got ") + QUrl::toStringList(browser.urls).join(QLatin1Char(' ')));
        // Whatever a person followed while the window was held is there too.
        for (const QUrl &url : qAsConst(browser.urls))
            qInfo().noquote() << "followed:" << url.toString();
    }

    // The preview is answered only once the text's post has reached the service, so it follows
    // in an edit, close behind the post: carol's core has the edit before it has stored the text
    // (the first of a chat waits for its header), and the card still comes, not marked edited.
    void aPreviewAnsweredAfterThePostComesInTheEdit()
    {
        auto program
            = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("carol-desktop")), on_.service().port());
        QString step;

        STEP("the service keeps its preview answer back until it is released");
        CHECK(!on_.service()
                   .command(previewAnswer(kLatePageUrl, kLatePageTitle, {{QStringLiteral("late"), 1}}))
                   .isEmpty(),
              on_.service().errorText());

        STEP("sign up");
        CHECK(signUpByWizard(*program, QStringLiteral("carol"), kPreviewsPassword, QStringLiteral("Carol")),
              program->failure);

        STEP("alice sends carol the link; the post goes out before the preview is answered");
        QString why;
        CHECK(aliceSendsLink(on_, QStringLiteral("carol"), kLatePageUrl, why), why);
        const QJsonObject held = previewReport(on_, kLatePageUrl);
        CHECK(held.value(QStringLiteral("late")).toBool(), QStringLiteral("the preview was not kept back"));
        const QString carol
            = QString::fromLatin1(QCryptographicHash::hash("carol", QCryptographicHash::Sha256).toHex());
        const QJsonObject posted
            = on_.service().takeEvent(QStringLiteral("routed"), kPreviewsStallMs, [&](const QJsonObject &event) {
                  return !event.contains(QStringLiteral("kind"))
                      && event.value(QStringLiteral("receivers")).toArray().contains(carol);
              });
        CHECK(!posted.isEmpty(), QStringLiteral("the text was never posted"));
        const QJsonObject released = on_.service().command(op("release", {{QStringLiteral("code"), 0x0B52}}));
        CHECK(released.value(QStringLiteral("parts")).toInt() == 1, on_.service().errorText());

        STEP("carol opens the chat and sees the card with its picture, not edited");
        CHECK(QTest::qWaitFor([&] { return onlyChatId(*program) != 0; }, kPreviewsStallMs),
              QStringLiteral("alice's chat never reached carol's list"));
        CHECK(program->click(road::chatListRow(onlyChatId(*program))), program->failure);
        CHECK(QTest::qWaitFor([&] { return drawsPicture(cardRow(*program, kLatePageTitle), QSize(382, 200)); },
                              kPreviewsStallMs),
              QStringLiteral("no card with its picture; the texts shown: ")
                  + shownTexts(*program).join(QLatin1String(" | ")));
        CHECK(!cardRow(*program, kLatePageTitle)->property("edited").toBool(),
              QStringLiteral("the late preview is shown as edited"));
        CHECK(program->awaitFrame(), QStringLiteral("no frame drawn"));
        roadShot(QStringLiteral("previews-late-card"));
        holdForALook(QStringLiteral("previews-late-card"));
    }

private:
    AliceOnService on_ {QStringLiteral("desktop-link-previews-test")};
};

ZORBEL_TEST(TstDesktopLinkPreviews)
#include "tst_desktop_link_previews.moc"
