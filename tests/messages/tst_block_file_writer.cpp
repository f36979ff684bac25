#include "test_registry.h"

#include "core/api/messages/block_file_writer.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using CoreApi::ApiV2::BlockFileWriter;

namespace {

// Pieces of distinct bytes, so that one out of its place shows.
QList<QByteArray> numberedPieces(int count, int size)
{
    QList<QByteArray> pieces;
    for (int i = 0; i < count; ++i)
        pieces.append(QByteArray(size + i, char('a' + i)));
    return pieces;
}

} // namespace

class TstBlockFileWriter : public QObject
{
    Q_OBJECT
private slots:
    // More pieces than may wait at once: each reaches the file and the observer once, in order.
    void piecesReachTheFileAndTheObserverInOrder()
    {
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("2"));
        const QList<QByteArray> pieces = numberedPieces(3 * BlockFileWriter::kQueuedPieces + 1, 70000);
        QByteArray expected;
        for (const QByteArray &piece : pieces)
            expected += piece;

        QByteArray observed;
        BlockFileWriter writer;
        QVERIFY(writer.open(path, [&observed](const QByteArray &bytes) { observed += bytes; }));
        for (const QByteArray &piece : pieces)
            QVERIFY(writer.write(piece));
        QCOMPARE(writer.position(), qint64(expected.size()));
        QVERIFY(writer.close());
        QVERIFY(!writer.isOpen());

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == expected);
        QVERIFY(observed == expected);
    }

    // A device that takes no byte: the failure comes back to the crypto thread, from a later
    // write or from the close, and never as success.
    void aFailedWriteFailsTheBlock()
    {
        BlockFileWriter writer;
        QVERIFY(writer.open(QStringLiteral("/dev/full"), {}));
        for (const QByteArray &piece : numberedPieces(2 * BlockFileWriter::kQueuedPieces, 70000))
            writer.write(piece);
        QVERIFY(!writer.close());
    }

    void removeDropsTheFile()
    {
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("2"));
        BlockFileWriter writer;
        QVERIFY(writer.open(path, {}));
        QVERIFY(writer.write(QByteArray(100000, 'x')));
        writer.remove();
        QVERIFY(!writer.isOpen());
        QVERIFY(!QFileInfo::exists(path));
    }

    void aFileThatCannotBeMadeStartsNothing()
    {
        QTemporaryDir directory;
        BlockFileWriter writer;
        QVERIFY(!writer.open(directory.filePath(QStringLiteral("missing/2")), {}));
        QVERIFY(!writer.isOpen());
    }
};

ZORBEL_TEST(TstBlockFileWriter)
#include "tst_block_file_writer.moc"
