/*
 * Drives the container's internal chain calls: a file's content is a linked list of rows in
 * fileChains, and its inode holds the id of the first row. The tests build chains with appendChain
 * on a harness made anew in each test, then read, seek, relink, update or remove them. Block ids
 * are often passed by reference and come back changed to the id of the following block, so the
 * tests check the variable as well as the result.
 */
#include "filesystem_harness.h"
#include "test_registry.h"

#include <QtTest>

using CoreApi::CryptoContainer;
using CoreApi::FileSuccess;

namespace {

constexpr qint64 kBlock = CryptoContainer::SQLITE_BLOCK_SIZE;

// Byte i is seed + i % 251, so two payloads with neighbouring seeds differ at every position and a
// block returned in another's place shows at once.
QByteArray payload(int size, char seed)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char(seed + i % 251);
    return data;
}

// An inode with the given blocks appended and linked the way a writer does it.
struct Chain
{
    qint64 iNode = 0;
    // Row ids in file order: the first is the inode's start block, the last one has no successor.
    QList<qint64> blocks;
};

// Any refused call gives an empty Chain, with inode 0 and no blocks. Rows stored before the
// refusal stay, as nothing is rolled back here.
Chain appendChain(CryptoContainer &container, const QList<QByteArray> &payloads)
{
    Chain chain;
    if (!container.insertInodeInternal(chain.iNode))
        return {};
    for (const QByteArray &data : payloads) {
        qint64 id = 0;
        if (!container.insertFileChainInternal(chain.iNode, data, id))
            return {};
        // The id exists only after the insert, so linking comes second. The first block is hung on
        // the inode, each later one on its predecessor; updatePrevBlockInternal takes the new
        // block first and the row whose link changes second.
        const bool linked = chain.blocks.isEmpty() ? container.updateStartBlockInternal(chain.iNode, id)
                                                   : container.updatePrevBlockInternal(id, chain.blocks.last());
        if (!linked)
            return {};
        chain.blocks.append(id);
    }
    return chain;
}

} // namespace

class TstContainerChains : public QObject
{
    Q_OBJECT

private slots:
    void anInodeWithoutContentHasNoChain()
    {
        FileSystemHarness h;
        qint64 iNode = 0;
        QVERIFY(h.container->insertInodeInternal(iNode));
        QCOMPARE(h.container->getStartBlockInternal(iNode), 0);

        // The expected debug line is part of the test: ignoreMessage makes it fail if the line
        // never comes. Block 0 means "no chain", and reading it must fail without moving the
        // variable.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("error: .* nextblock: 0$")));
        qint64 block = 0;
        const CoreApi::FileByteArrayResult read = h.container->readFileChainInternal(block);
        QCOMPARE(read.result, CoreApi::FileFailure);
        QVERIFY(read.data.isEmpty());
        QCOMPARE(block, 0);
    }

    void readingFollowsTheChainInOrder()
    {
        FileSystemHarness h;
        const QList<QByteArray> payloads = {payload(int(kBlock), 'a'), payload(int(kBlock), 'b'), payload(17, 'c')};
        const Chain chain = appendChain(*h.container, payloads);
        QCOMPARE(chain.blocks.size(), 3);
        QCOMPARE(h.container->getStartBlockInternal(chain.iNode), chain.blocks.first());

        // The variable is a cursor that each read moves on. With three payloads it is compared
        // with the second id, the third id and then CHAIN_EOF.
        qint64 block = h.container->getStartBlockInternal(chain.iNode);
        for (int i = 0; i < payloads.size(); ++i) {
            const CoreApi::FileByteArrayResult read = h.container->readFileChainInternal(block);
            QCOMPARE(read.result, FileSuccess);
            QCOMPARE(read.data, payloads.at(i));
            QCOMPARE(block, i + 1 < payloads.size() ? chain.blocks.at(i + 1) : CryptoContainer::CHAIN_EOF);
        }
        // The loop compares with the constant and would follow a change of it; the number pins the
        // marker itself, the largest qint64.
        QCOMPARE(block, Q_INT64_C(9223372036854775807));
    }

    void seekFindsTheBlockOfAnOffset_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("next"); // index of the block after, -1 for none
        // Offsets into a file of kBlock + 1000 bytes in two blocks. An offset equal to the size is
        // still found, in the last block; one byte more is not, yet the outputs name the last
        // block all the same.
        QTest::newRow("start") << qint64(0) << true << 0 << 1;
        QTest::newRow("inside the first block") << kBlock - 1 << true << 0 << 1;
        QTest::newRow("first byte of the second block") << kBlock << true << 1 << -1;
        QTest::newRow("end of the file") << kBlock + 1000 << true << 1 << -1;
        QTest::newRow("one byte past the end") << kBlock + 1001 << false << 1 << -1;
    }

    void seekFindsTheBlockOfAnOffset()
    {
        QFETCH(qint64, offset);
        QFETCH(bool, found);
        QFETCH(int, current);
        QFETCH(int, next);
        FileSystemHarness h;
        const QList<QByteArray> payloads = {payload(int(kBlock), 'a'), payload(1000, 'b')};
        const Chain chain = appendChain(*h.container, payloads);

        qint64 block = chain.blocks.first();
        qint64 currentBlock = -1;
        QByteArray data;
        QCOMPARE(h.container->seekFileInternal(offset, block, currentBlock, data), found);
        QCOMPARE(currentBlock, chain.blocks.at(current));
        QCOMPARE(data, payloads.at(current));
        // After the last block a seek leaves 0 here, where a plain read leaves CHAIN_EOF.
        QCOMPARE(block, next < 0 ? 0 : chain.blocks.at(next));
    }

    void linkingChangesOnlyTheNamedBlock()
    {
        FileSystemHarness h;
        const Chain chain = appendChain(*h.container, {payload(5, 'a'), payload(5, 'b'), payload(5, 'c')});
        // Makes the third block follow the first. The second drops out of the chain, but its row
        // and its own link stay, so two rows then point at the third.
        QVERIFY(h.container->updatePrevBlockInternal(chain.blocks.at(2), chain.blocks.at(0)));

        const auto nextOf = [&h](qint64 id) {
            return h.scalar(QStringLiteral("SELECT nextChain FROM fileChains WHERE id = ?"), {id});
        };
        QCOMPARE(nextOf(chain.blocks.at(0)), chain.blocks.at(2));
        QCOMPARE(nextOf(chain.blocks.at(1)), chain.blocks.at(2));
        QCOMPARE(nextOf(chain.blocks.at(2)), CryptoContainer::CHAIN_EOF);
    }

    void updatesOfMissingRowsFail()
    {
        FileSystemHarness h;
        const Chain chain = appendChain(*h.container, {payload(5, 'a')});
        qint64 missing = chain.blocks.first() + 100;
        QVERIFY(!h.container->updatePrevBlockInternal(chain.blocks.first(), missing));
        QVERIFY(!h.container->updateFileChainInternal(payload(5, 'z'), missing));
        QVERIFY(!h.container->updateStartBlockInternal(chain.iNode + 100, chain.blocks.first()));

        // The read below uses the same variable, so the update has to leave the id as it was. The
        // new payload is longer than the old one, 7 bytes for 5.
        qint64 block = chain.blocks.first();
        QVERIFY(h.container->updateFileChainInternal(payload(7, 'z'), block));
        QCOMPARE(h.container->readFileChainInternal(block).data, payload(7, 'z'));
    }

    void removingAChainKeepsOtherInodes()
    {
        FileSystemHarness h;
        const Chain first = appendChain(*h.container, {payload(5, 'a'), payload(5, 'b')});
        const Chain second = appendChain(*h.container, {payload(5, 'c')});
        // The length is in bytes, not blocks: 5 + 5 gives 10. An inode without rows gives 0, as
        // checked after the removal.
        QCOMPARE(h.container->chainLengthInternal(first.iNode), 10);

        QVERIFY(h.container->removeFileChainInternal(first.iNode));

        QCOMPARE(h.scalar(QStringLiteral("SELECT COUNT(*) FROM fileChains WHERE iNode = ?"), {first.iNode}), 0);
        QCOMPARE(h.container->chainLengthInternal(first.iNode), 0);
        qint64 block = second.blocks.first();
        QCOMPARE(h.container->readFileChainInternal(block).data, payload(5, 'c'));
    }
};

ZORBEL_TEST(TstContainerChains)
#include "tst_container_chains.moc"
