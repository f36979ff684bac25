/*
 * Follows images and files from the planning of their resizes to the request handed to the server
 * API. Results are compared in up to three places: the stored record, the model's copy in memory
 * and the call recorded by the fake API. The forwarding tests build on `receiveImage`, which
 * stores a source image without its resizes, and `deliverResize`, which then completes that same
 * message. Whether a delivery comes before or after the forward decides if the forward leaves at
 * once or waits. Each run has a fixture of its own, with files in a real container.
 */
#include "test_registry.h"

#include "container_files.h"
#include "messages_model_fixture.h"

#include <QtTest>

// Files and images on their way out: the resizes planned for an image, the image message made of
// the rendered files, and a file message with its caption, each on a real container and storage.

namespace {

using SendResult = UserMessagesModelInterface::SendResult;

const QString kContentChat = QStringLiteral("/.chats/5");
const QString kResizes = QStringLiteral("/.chats/5/.resizes");

// Builds a resize as the sender passes it in once the file is rendered. The path is not checked
// here, so a test can also name a file that does not exist.
CoreApi::ResizeInfoForSend rendered(int width, int height, const QString &path)
{
    CoreApi::ResizeInfoForSend resize;
    resize.width = width;
    resize.height = height;
    resize.format = 1;
    resize.quality = 70;
    resize.path = path;
    return resize;
}

// "path WxH quality format" of each resize.
QStringList described(const QList<CoreApi::ResizeInfoForSend> &resizes)
{
    // The order of the resizes is kept, so comparing these lines also checks the order in which
    // they were planned.
    QStringList lines;
    for (const CoreApi::ResizeInfoForSend &resize : resizes)
        lines << QStringLiteral("%1 %2x%3 %4 %5")
                     .arg(resize.path)
                     .arg(resize.width)
                     .arg(resize.height)
                     .arg(int(resize.quality))
                     .arg(resize.format);
    return lines;
}

// The peer's image in chat 5, received through the model with two resizes not downloaded yet;
// its id. The group chat 7 (700 on the server) is where it is forwarded to.
qint64 receiveImage(MessagesModelFixture &f)
{
    // Both chats are set up before the message arrives. The 7 given to `incomingImage` is the
    // sender's message id and has nothing to do with chat 7.
    f.singleChat(5, 500, f.peerHash());
    f.chats->addChat(7, 700).members = {f.peerHash()};
    f.model->onMessageReceivedNotify(0, f.incomingImage(7, {QStringLiteral("cats.jpg"), QStringLiteral("caty.jpg")}),
                                     false);
    const auto message = f.model->getMessageBySenderMessageId(f.peerHash(), 7);
    // The model's own id, which forwards and lookups need, differs in meaning from the sender's id
    // 7; 0 means that the message was not found.
    return message ? message->id : 0;
}

// The service delivers resize `index` of that image.
void deliverResize(MessagesModelFixture &f, int index)
{
    // Names and sender message id must be the same as in `receiveImage`, because the delivery has
    // to be matched to the message stored there.
    const QStringList names {QStringLiteral("cats.jpg"), QStringLiteral("caty.jpg")};
    // The file is `index + 1` bytes long: "r" for resize 0 and "rr" for resize 1. The contents can
    // be told apart and the two add up to 3 bytes.
    const QString path
        = f.writeContainerFile(kResizes + QLatin1Char('/') + names.at(index), QByteArray(index + 1, 'r'));
    const auto image = f.incomingImage(7, names);
    f.model->onMessageReceivedNotify(0, MessagesModelFixture::resizeDownloaded(image, qint8(index), path), false);
}

} // namespace

class TstMessagesModelContent : public QObject
{
    Q_OBJECT

private slots:
    void neededResizes_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("alpha");
        QTest::addColumn<int>("format");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QStringList>("expected");
        const auto s = [](const char *line) { return kResizes + QLatin1Char('/') + QLatin1String(line); };
        // Shorter than the first step of 144, so nothing is scaled and the single entry keeps
        // 100x60 under the name of the smallest step.
        QTest::newRow("small: one at its own size") << QStringLiteral("cat.jpg") << QSize(100, 60) << false << 2
                                                    << qint64(0) << QStringList {s("cats.jpg 100x60 50 1")};
        // The steps for the longer side are 144, 320, 800 and 1280, with the letters s, m, x and y
        // put before the extension. At 1000 wide, the first three scale the image to 144x72,
        // 320x160 and 800x400; 1280 would enlarge it, so the last entry keeps 1000x500.
        QTest::newRow("1000 wide: three scaled, then its own size")
            << QStringLiteral("cat.jpg") << QSize(1000, 500) << false << 2 << qint64(0)
            << QStringList {s("cats.jpg 144x72 50 1"), s("catm.jpg 320x160 70 1"), s("catx.jpg 800x400 70 1"),
                            s("caty.jpg 1000x500 70 1")};
        // 800 is reached exactly at the third step, which ends the list; a fourth entry would only
        // repeat the same size.
        QTest::newRow("a row equal to the longer side takes the image's size")
            << QStringLiteral("cat.jpg") << QSize(800, 800) << false << 2 << qint64(0)
            << QStringList {s("cats.jpg 144x144 50 1"), s("catm.jpg 320x320 70 1"), s("catx.jpg 800x800 70 1")};
        // The shorter side is rounded down: 144 * 70 / 1300 is 7.5 and gives 7, and 1280 * 70 /
        // 1300 is 68.9 and gives 68. The image is wider than 1280, so no step has its own size.
        const QStringList wideAlpha {s("cats.png 144x7 50 0"), s("catm.png 320x17 70 0"), s("catx.png 800x43 70 0"),
                                     s("caty.png 1280x68 70 0")};
        // 409600 bytes is 400 * 1024 and still within the limit. The additional whole copy comes
        // last and keeps the plain name, without a letter.
        QTest::newRow("wide with alpha, small enough: also whole as PNG")
            << QStringLiteral("cat.png") << QSize(1300, 70) << true << 1 << qint64(409600)
            << (QStringList(wideAlpha) << s("cat.png 1300x70 70 0"));
        QTest::newRow("wide with alpha, a byte too large")
            << QStringLiteral("cat.png") << QSize(1300, 70) << true << 1 << qint64(409601) << wideAlpha;
        // Only 100 bytes, far below the limit, so it is the format that rules out the whole copy.
        // The four scaled entries stay the same.
        QTest::newRow("wide, the format without alpha")
            << QStringLiteral("cat.png") << QSize(1300, 70) << true << 2 << qint64(100) << wideAlpha;
        // An empty name is replaced by "image", to which the letter of the step is added as usual.
        QTest::newRow("no name") << QString() << QSize(100, 60) << false << 2 << qint64(0)
                                 << QStringList {s("images.jpg 100x60 50 1")};
        // Dropping the directories keeps the planned path inside the chat's `.resizes` directory,
        // whatever the given name contains.
        QTest::newRow("a name with directories keeps its last part")
            << QStringLiteral("../../up/cat.jpg") << QSize(100, 60) << false << 2 << qint64(0)
            << QStringList {s("cats.jpg 100x60 50 1")};
    }

    void neededResizes()
    {
        QFETCH(QString, fileName);
        QFETCH(QSize, size);
        QFETCH(bool, alpha);
        QFETCH(int, format);
        QFETCH(qint64, bytes);
        QFETCH(QStringList, expected);
        MessagesModelFixture f;
        ContentImageInfo image;
        image.fileName = fileName;
        image.format = CoreApi::SendImageFormat(format);
        image.hasAlpha = alpha;
        image.width = size.width();
        image.height = size.height();
        image.size = bytes;
        QList<CoreApi::ResizeInfoForSend> resizes;
        // No chat is set up in this fixture; the id 5 alone is enough to form the directory.
        f.model->getNeededImageResizes(5, image, resizes);
        QCOMPARE(described(resizes), expected);
        // The desktop writes into both directories.
        QVERIFY(f.container()->pathExist(kResizes));
    }

    // Planning looks at the files already there, so an earlier image of the same name keeps its
    // resize. The number goes before the extension: cats.jpg is taken, so cats(1).jpg is planned.
    void neededResizesSkipTakenNames()
    {
        MessagesModelFixture f;
        QVERIFY(!f.writeContainerFile(kResizes + QStringLiteral("/cats.jpg"), "taken").isEmpty());
        ContentImageInfo image;
        image.fileName = QStringLiteral("cat.jpg");
        image.width = 100;
        image.height = 60;
        QList<CoreApi::ResizeInfoForSend> resizes;
        f.model->getNeededImageResizes(5, image, resizes);
        QCOMPARE(resizes.size(), 1);
        QCOMPARE(resizes.first().path, kResizes + QStringLiteral("/cats(1).jpg"));
    }

    // Against bytes written out by hand: version, count, the display name, then per resize its
    // size, format and file name, all big-endian.
    void resizesDescription()
    {
        MessagesModelFixture f;
        ResizeInfoInternal resize;
        resize.width = 144;
        resize.height = 72;
        resize.format = 1;
        resize.path = f.writeContainerFile(kResizes + QStringLiteral("/as"), "12345");
        ResizeInfoInternal whole = resize;
        // Two different bytes in each value make a swapped byte order visible, which 144 or 72 in
        // a single byte would show less clearly.
        whole.width = 0x0102;
        whole.height = 0x0304;
        whole.format = 0;
        whole.path = f.writeContainerFile(kResizes + QStringLiteral("/b"), "1234567");
        ContentFileInfo content;
        content.displayName = QStringLiteral("a");
        content.resizes = {resize, whole};

        const UserMessagesModel::ResizesData data = f.model->getResizesData(content);
        // The first two bytes are version 1 and count 2. A string is its length in bytes followed
        // by UTF-16, so "a" is 00000002 0061 and "as" is 00000004 0061 0073. 144 is 0x90 and 72 is
        // 0x48. Only the file name goes in, without the directories, as this text leaves the
        // device.
        QCOMPARE(data.description.toHex(),
                 QByteArray("0102"
                            "000000020061"
                            "00000090"
                            "00000048"
                            "01"
                            "0000000400610073"
                            "00000102"
                            "00000304"
                            "00"
                            "000000020062"));
        // Paths come in the same order as the entries of the description, so both can be matched
        // by index.
        QCOMPARE(data.paths, (QList<QString> {resize.path, whole.path}));
        // The sum of the file sizes, 5 + 7 bytes; the description itself is not counted.
        QCOMPARE(data.totalSize, qint64(12));
    }

    void sendsAnImage()
    {
        MessagesModelFixture f;
        f.singleChat(5, 500, f.peerHash());
        // Has to listen before the send, because the new message is announced during that call and
        // its id is taken from the signal's second argument.
        QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);
        // Smallest first, largest last: the first file supplies the thumbnail and the last one the
        // whole image. The contents are 5 and 15 bytes long, so each size checked below points to
        // one file.
        const QList<CoreApi::ResizeInfoForSend> resizes {
            rendered(144, 72, f.writeContainerFile(kResizes + QStringLiteral("/cats.jpg"), "small")),
            rendered(1000, 500, f.writeContainerFile(kResizes + QStringLiteral("/caty.jpg"), "the whole image"))};

        QCOMPARE(f.model->sendChatImageMessage(5, QStringLiteral("look"), QStringLiteral("cat.jpg"), resizes, 0, 0),
                 SendResult::Sent);
        QCOMPARE(added.size(), 1);
        const qint64 id = added.first().at(1).toLongLong();

        const auto stored = f.readStored(id);
        QVERIFY(stored);
        QCOMPARE(stored->content.contentFileName, kContentChat + QStringLiteral("/cat.jpg"));
        QCOMPARE(stored->content.displayName, QStringLiteral("cat.jpg"));
        QCOMPARE(stored->content.fileMimeType, QByteArray("com.zorbel.imagemessage"));
        // The size of the largest resize, 15 bytes, not the sum of both files.
        QCOMPARE(stored->content.contentFileSize, qint64(15));
        QCOMPARE(stored->content.thumbnail, QByteArray("small"));
        QCOMPARE(stored->content.resizes.size(), 2);
        QCOMPARE(stored->content.resizes.at(0).path, resizes.at(0).path);
        QCOMPARE(stored->content.resizes.at(0).state, int(CoreApi::MessageResizeState::Present));
        QCOMPARE(stored->content.resizes.at(1).fileSize, qint64(15));
        QCOMPARE(stored->content.resizes.at(1).downloadSize, qint64(15));
        // The fake API only records the request and reports no result, so the message stays in the
        // uploading state.
        QCOMPARE(stored->deliveryStatus, CoreApi::MessageDeliveryStatus::Uploading);
        QCOMPARE(stored->contentState, CoreApi::MessageContentState::Uploading);

        // The whole image is a second name of the largest copy, marked with the message's id.
        const auto link = f.container()->getFileInfo(stored->content.contentFileName);
        // Equal inodes prove that it is a link; equal contents alone would also fit a copy that
        // takes up space twice.
        QCOMPARE(link.iNode, f.container()->getFileInfo(resizes.at(1).path).iNode);
        QCOMPARE(readContainerFile(*f.container(), stored->content.contentFileName), QByteArray("the whole image"));
        QCOMPARE(f.container()->getExtAttributes(stored->content.contentFileName, QStringLiteral("messageID")).value,
                 QString::number(id));

        QCOMPARE(f.api->callCount(QStringLiteral("requestSendImageMessage")), 1);
        // The final argument is the total to upload, 5 + 15 bytes, and the paths keep the order of
        // the resizes.
        QCOMPARE(f.api->lastCall(QStringLiteral("requestSendImageMessage")),
                 (QVariantList {id, QStringList {resizes.at(0).path, resizes.at(1).path}, QStringLiteral("cat.jpg"),
                                qint64(20)}));
        const auto sent = f.api->sentMessages().first();
        QCOMPARE(sent.attributes.fileName, QByteArray("cat.jpg"));
        QCOMPARE(sent.attributes.mimeType, QByteArray("com.zorbel.imagemessage"));
        QCOMPARE(sent.attributes.thumbnail, QByteArray("small"));
        QCOMPARE(sent.attributes.chatId, qint64(500));
        QCOMPARE(sent.attributes.messageAttributes, qint64(0));
        // The text ends with a zero byte, then tag 2 introduces the resize description. The length
        // 6 is given because the literal contains that zero and would otherwise end after "look".
        // Further data may follow, hence `startsWith`.
        QVERIFY(sent.attributes.content.startsWith(QByteArray("look\0\x02", 6)
                                                   + f.model->getResizesData(stored->content).description));
        // What the receiver reads back of it.
        const messagedata::Decoded decoded
            = messagedata::decode(sent.attributes.content, {{"https://s", 5}, {"https://y", 15}});
        QCOMPARE(decoded.text, QStringLiteral("look"));
        QCOMPARE(decoded.displayName, QStringLiteral("cat.jpg"));
        QCOMPARE(decoded.resizes.size(), 2);
        // The receiver gets the bare file name; the sender's directories are not part of what was
        // sent.
        QCOMPARE(decoded.resizes.at(1).path, QStringLiteral("caty.jpg"));
        QCOMPARE(decoded.resizes.at(1).width, 1000);
    }

    // A name the chat already holds is not overwritten; the record names the free one.
    void takenNameWrittenBack()
    {
        MessagesModelFixture f;
        f.singleChat(5, 500, f.peerHash());
        // The older file must be in place before the send, so that linking the whole image runs
        // into a name that is in use.
        QVERIFY(!f.writeContainerFile(kContentChat + QStringLiteral("/cat.jpg"), "an older cat").isEmpty());
        const QList<CoreApi::ResizeInfoForSend> resizes {
            rendered(100, 60, f.writeContainerFile(kResizes + QStringLiteral("/cats.jpg"), "new cat"))};
        QCOMPARE(f.model->sendChatImageMessage(5, QString(), QStringLiteral("cat.jpg"), resizes, 0, 0),
                 SendResult::Sent);
        const auto sent = f.api->sentMessages();
        QCOMPARE(sent.size(), 1);
        const qint64 id = sent.first().attributes.senderMessageId;
        const QString expected = kContentChat + QStringLiteral("/cat(1).jpg");
        QCOMPARE(f.readStored(id)->content.contentFileName, expected);
        // Storage and memory are asked separately: the free name has to reach both, or the message
        // would point to the older image in one of them.
        QString cached;
        QCOMPARE(f.model->getMessageContentFileName(id, cached), UserMessagesModelInterface::Done);
        QCOMPARE(cached, expected);
        QCOMPARE(readContainerFile(*f.container(), kContentChat + QStringLiteral("/cat.jpg")),
                 QByteArray("an older cat"));
        QCOMPARE(readContainerFile(*f.container(), expected), QByteArray("new cat"));
    }

    void unusableResizesStoreNothing_data()
    {
        QTest::addColumn<bool>("noResizes");
        QTest::newRow("no resizes") << true;
        QTest::newRow("a resize file that does not open") << false;
    }

    // One file that does not open is enough to refuse the whole send, even though the small resize
    // beside it is fine. In both rows the refusal must come before anything is stored, linked or
    // handed to the API.
    void unusableResizesStoreNothing()
    {
        QFETCH(bool, noResizes);
        MessagesModelFixture f;
        f.singleChat(5, 500, f.peerHash());
        QList<CoreApi::ResizeInfoForSend> resizes;
        if (!noResizes)
            resizes = {rendered(144, 72, f.writeContainerFile(kResizes + QStringLiteral("/cats.jpg"), "small")),
                       rendered(1000, 500, kResizes + QStringLiteral("/never-rendered.jpg"))};
        QCOMPARE(f.model->sendChatImageMessage(5, QString(), QStringLiteral("cat.jpg"), resizes, 0, 0),
                 SendResult::NoUsableResizes);
        QCOMPARE(f.rows(QStringLiteral("Messages")), qint64(0));
        QVERIFY(f.api->sentMessages().isEmpty());
        QVERIFY(!f.container()->fileExist(kContentChat + QStringLiteral("/cat.jpg")));
    }

    // A file goes out under its display name, to the members as the chat names them.
    void sendsAFileWithItsCaption()
    {
        MessagesModelFixture f;
        FakeChatInfo::Chat &chat = f.singleChat(5, 500, f.peerHash());
        chat.members = {f.peerHash(), f.myHash()};
        ContentFileInfo content;
        // The file's name on disk and its display name differ on purpose, so the checks below show
        // which of them is used where.
        content.contentFileName = f.writeContainerFile(kContentChat + QStringLiteral("/report-v2.pdf"), "%PDF");
        content.displayName = QStringLiteral("Report.pdf");
        content.contentFileSize = 4;
        content.fileMimeType = "application/pdf";
        content.thumbnail = "thumb";

        QCOMPARE(f.model->sendChatMessageWithContent(5, QStringLiteral("see https://example.com/a"), content, 0, 0),
                 SendResult::Sent);
        const auto sent = f.api->sentMessages();
        QCOMPARE(sent.size(), 1);
        const qint64 id = sent.first().attributes.senderMessageId;
        // The path on disk goes to the API as the file to upload, while the receiver sees the
        // display name in the attributes.
        QCOMPARE(f.api->lastCall(QStringLiteral("requestSendFileMessage")),
                 (QVariantList {id, content.contentFileName, false}));
        QCOMPARE(sent.first().attributes.fileName, QByteArray("Report.pdf"));
        QCOMPARE(sent.first().attributes.mimeType, QByteArray("application/pdf"));
        QCOMPARE(sent.first().attributes.thumbnail, QByteArray("thumb"));
        // The members are passed on in the chat's order, the user's own hash included.
        QCOMPARE(sent.first().destination.receivers, (QList<QByteArray> {f.peerHash(), f.myHash()}));
        QVERIFY(!sent.first().destination.noPush);

        // The caption's link is found, stored, kept in the cache and sent under tag 3.
        const auto stored = f.readStored(id);
        // Positions count from 0 and the end is exclusive: "see " takes 4 characters and the link
        // 21, which gives 4 to 25.
        QVERIFY2(stored->textEntities.contains("\"begin\":4,\"end\":25,\"type\":\"InlineUrl\""),
                 stored->textEntities.constData());
        QByteArray cached;
        QCOMPARE(f.model->getMessageTextEntities(id, cached), UserMessagesModelInterface::Done);
        QCOMPARE(cached, stored->textEntities);
        const QByteArray data = sent.first().attributes.content;
        // 25 characters of text, the zero byte and the tag make 27; the length has to be explicit
        // because of the zero inside the literal.
        QVERIFY(data.startsWith(QByteArray("see https://example.com/a\0\x03", 27)));
        const messagedata::Decoded decoded = messagedata::decode(data, {});
        QVERIFY(decoded.hasEntities);
        QCOMPARE(decoded.textEntities, stored->textEntities);
        // Unlike an image, a file gets no second name: the record keeps the path it was given, and
        // that file is marked with the message's id.
        QCOMPARE(stored->content.contentFileName, content.contentFileName);
        QCOMPARE(f.container()->getExtAttributes(content.contentFileName, QStringLiteral("messageID")).value,
                 QString::number(id));
    }
    // The source's resizes all here: the forward leaves at once, with second names in chat 7.
    void forwardedImageReadySendsAtOnce()
    {
        MessagesModelFixture f;
        const qint64 source = receiveImage(f);
        deliverResize(f, 0);
        deliverResize(f, 1);
        // Counted after both deliveries, so that any request up to this point is left out and a
        // fetch caused by the forward would show.
        const int requests = f.api->fullMessageRequests().size();
        // The copy must be taken after the deliveries: only then does it carry both resizes as
        // present, along with the name of the whole image.
        const ContentFileInfo content = f.model->getMessageById(source)->content;
        QCOMPARE(content.contentFileName, kContentChat + QStringLiteral("/cat.jpg"));

        // The fourth argument is the id of the message being forwarded; the ordinary sends above
        // pass 0 there.
        QCOMPARE(f.model->sendChatMessageWithContent(7, QStringLiteral("fwd"), content, source, 0), SendResult::Sent);

        QCOMPARE(f.api->fullMessageRequests().size(), requests);
        QCOMPARE(f.api->callCount(QStringLiteral("requestSendImageMessage")), 1);
        const auto sent = f.api->sentMessages().last();
        const qint64 id = sent.attributes.senderMessageId;
        const QStringList linked {QStringLiteral("/.chats/7/.resizes/cats.jpg"),
                                  QStringLiteral("/.chats/7/.resizes/caty.jpg")};
        // The total is 1 + 2 bytes, the lengths written by `deliverResize`, and the paths are the
        // links in chat 7, not the source's files.
        QCOMPARE(f.api->lastCall(QStringLiteral("requestSendImageMessage")),
                 (QVariantList {id, linked, QStringLiteral("cat.jpg"), qint64(3)}));
        QCOMPARE(readContainerFile(*f.container(), linked.at(1)), QByteArray("rr"));
        // 1 sets a forward apart from an ordinary send, for which `sendsAnImage` expects 0.
        QCOMPARE(sent.attributes.messageAttributes, qint64(1));
        QCOMPARE(sent.attributes.chatId, qint64(700));
        QVERIFY(sent.attributes.isGroupChat);
        // A group is addressed by its server id 700 alone, whereas the single chat in
        // `sendsAFileWithItsCaption` lists its receivers.
        QVERIFY(sent.destination.receivers.isEmpty());
        const messagedata::Decoded decoded = messagedata::decode(sent.attributes.content, {{"a", 1}, {"b", 2}});
        QCOMPARE(decoded.text, QStringLiteral("fwd"));
        QCOMPARE(decoded.resizes.size(), 2);

        // The record names the links, in memory and in the storage.
        const auto stored = f.readStored(id);
        QCOMPARE(stored->content.resizes.at(0).path, linked.at(0));
        QCOMPARE(stored->content.contentFileName, QStringLiteral("/.chats/7/cat.jpg"));
        QCOMPARE(f.model->getMessageById(id)->content.resizes.at(1).path, linked.at(1));
        // The source must keep its own paths; the links belong to the new message only.
        QCOMPARE(f.model->getMessageById(source)->content.resizes.at(1).path, kResizes + QStringLiteral("/caty.jpg"));
    }

    // The service writes a received resize under the chat's server id, and the local chat has no
    // directory yet: the full-size one still becomes the content in the chat's own directory.
    void lastResizeLinkedIntoAChatWithoutItsDirectory()
    {
        MessagesModelFixture f;
        const qint64 id = receiveImage(f);
        // Makes sure of the starting condition: if receiving the image had created the directory,
        // the test would no longer show that linking creates it.
        QVERIFY(!f.container()->pathExist(kContentChat));
        const QString path = f.writeContainerFile(QStringLiteral("/.chats/500/.resizes/caty.jpg"), "full size");
        const auto image = f.incomingImage(7, {QStringLiteral("cats.jpg"), QStringLiteral("caty.jpg")});
        // Index 1 is the full-size resize. It arrives while index 0 is still missing, and that is
        // enough for the content to become available.
        f.model->onMessageReceivedNotify(0, MessagesModelFixture::resizeDownloaded(image, 1, path), false);

        const QString linked = kContentChat + QStringLiteral("/cat.jpg");
        QCOMPARE(f.model->getMessageById(id)->contentState, CoreApi::MessageContentState::Available);
        QCOMPARE(f.model->getMessageById(id)->content.contentFileName, linked);
        QCOMPARE(f.readStored(id)->content.contentFileName, linked);
        QCOMPARE(readContainerFile(*f.container(), linked), QByteArray("full size"));
        // The resize itself stays where the service wrote it, under 500; only the link to it lies
        // in the directory of local chat 5.
        QCOMPARE(f.model->getMessageById(id)->content.resizes.at(1).path, path);
    }

    // Stored and shown at once; each resize the source lacks is fetched in turn, then it leaves.
    void forwardedImageWaitsForItsResizes()
    {
        MessagesModelFixture f;
        const qint64 source = receiveImage(f);
        QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);

        QCOMPARE(f.model->sendChatMessageWithContent(7, QStringLiteral("fwd"), f.model->getMessageById(source)->content,
                                                     source, 0),
                 SendResult::Sent);
        QCOMPARE(added.size(), 1);
        const qint64 id = added.first().at(1).toLongLong();
        // The new message already has its record while nothing has been sent, so the user sees it
        // during the wait.
        QVERIFY(f.readStored(id));
        QVERIFY(f.api->sentMessages().isEmpty());
        // One request only, although both resizes are missing: the next is asked for when the one
        // before it has arrived.
        QCOMPARE(f.api->fullMessageRequests().size(), 1);
        QCOMPARE(int(f.api->fullMessageRequests().last().resizeNumber), 0);

        deliverResize(f, 0);
        QVERIFY(f.api->sentMessages().isEmpty());
        // The first delivery leads to the request for index 1 and not yet to a send, since the
        // image can leave only with all of its resizes.
        QCOMPARE(f.api->fullMessageRequests().size(), 2);
        QCOMPARE(int(f.api->fullMessageRequests().last().resizeNumber), 1);

        deliverResize(f, 1);
        QCOMPARE(f.api->callCount(QStringLiteral("requestSendImageMessage")), 1);
        // What is sent is the message announced at the start, under the same id, not a second one
        // made after the wait.
        QCOMPARE(f.api->sentMessages().first().attributes.senderMessageId, id);
        QCOMPARE(f.readStored(id)->content.resizes.at(1).path, QStringLiteral("/.chats/7/.resizes/caty.jpg"));

        // The wait is over: later results of the source send nothing more.
        emit f.model->resizeDownloadingResult(source, 1, UserMessagesModelInterface::Done);
        // Still one message after the repeated result; a forward that kept listening to its source
        // would have been sent twice.
        QCOMPARE(f.api->sentMessages().size(), 1);
    }

    void forwardedImageWithAFailedResize_data()
    {
        QTest::addColumn<bool>("failedBefore");
        QTest::newRow("failed before the forward") << true;
        QTest::newRow("fails while the forward waits") << false;
    }

    void forwardedImageWithAFailedResize()
    {
        QFETCH(bool, failedBefore);
        MessagesModelFixture f;
        const qint64 source = receiveImage(f);
        // Changes the source's record in memory directly. It must come before the content is read
        // for the send, as the failed state has to be in what the forward starts from.
        if (failedBefore)
            f.model->getMessageById(source)->content.resizes[0].state = int(CoreApi::MessageResizeState::Failed);

        QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);
        QCOMPARE(f.model->sendChatMessageWithContent(7, QString(), f.model->getMessageById(source)->content, source, 0),
                 SendResult::Sent);
        // The call reports `Sent` and the message is announced in both rows; the failure shows
        // only in the delivery status.
        QCOMPARE(added.size(), 1);
        const qint64 id = added.first().at(1).toLongLong();
        // The forward is waiting for resize 0 at this point, so a failed result for that index
        // ends its wait.
        if (!failedBefore)
            emit f.model->resizeDownloadingResult(source, 0, UserMessagesModelInterface::NoMessage);

        QCOMPARE(f.model->getMessageById(id)->deliveryStatus, CoreApi::MessageDeliveryStatus::Error);
        // The error has to be in the storage as well, or the message would lose that status once
        // it is read from there again.
        QCOMPARE(f.readStored(id)->deliveryStatus, CoreApi::MessageDeliveryStatus::Error);
        // Both resizes arrive after all, which would have completed a waiting forward. One that
        // has failed must not be sent by them.
        deliverResize(f, 0);
        deliverResize(f, 1);
        QVERIFY(f.api->sentMessages().isEmpty());
    }

    // The new message is stored and shown already when its source turns out to be gone.
    void forwardedImageWhoseSourceIsGone()
    {
        MessagesModelFixture f;
        const qint64 source = receiveImage(f);
        QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);
        // The content is that of a real image but the source id is moved by 100, to one no message
        // here has. Only the lookup of the source can fail.
        QCOMPARE(f.model->sendChatMessageWithContent(7, QString(), f.model->getMessageById(source)->content,
                                                     source + 100, 0),
                 SendResult::ForwardedMessageGone);
        QCOMPARE(added.size(), 1);
        const qint64 id = added.first().at(1).toLongLong();
        // The record is kept and marked as failed instead of being removed, because the message
        // was already announced under this id.
        QCOMPARE(f.readStored(id)->deliveryStatus, CoreApi::MessageDeliveryStatus::Error);
        QVERIFY(f.api->sentMessages().isEmpty());
    }
};

ZORBEL_TEST(TstMessagesModelContent)

#include "tst_messages_model_content.moc"
