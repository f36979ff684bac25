#include "core/rtaudio/frame_number_watcher.h"
#include "test_registry.h"

#include <QtTest>

#include <vector>

namespace {

// The numbers first..last on the wire, low bits only.
std::vector<unsigned> run(unsigned first, unsigned last)
{
    std::vector<unsigned> out;
    for (unsigned n = first; n <= last; ++n)
        out.push_back(n);
    return out;
}

std::vector<unsigned> join(std::initializer_list<std::vector<unsigned>> parts)
{
    std::vector<unsigned> out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace

class TstFrameNumberWatcher : public QObject
{
    Q_OBJECT

private slots:
    // A lead-in of sender numbers (fed as their low 15 bits), then the numbers under test with the
    // long numbers they must come back as: the sender's packet numbers.
    void extends15Bit_data()
    {
        QTest::addColumn<std::vector<unsigned>>("leadIn");
        QTest::addColumn<std::vector<unsigned>>("wire");
        QTest::addColumn<std::vector<unsigned>>("expected");
        QTest::newRow("in order across the wrap") << run(32001, 32765) << std::vector<unsigned> {32766, 32767, 0, 1}
                                                  << std::vector<unsigned> {32766, 32767, 32768, 32769};
        QTest::newRow("reordered across the wrap") << run(32001, 32764) << std::vector<unsigned> {32765, 0, 32766, 1}
                                                   << std::vector<unsigned> {32765, 32768, 32766, 32769};
        QTest::newRow("a late frame after the wrap keeps the old count")
            << run(32001, 32767) << std::vector<unsigned> {0, 1, 2, 32700, 3, 32767, 4}
            << std::vector<unsigned> {32768, 32769, 32770, 32700, 32771, 32767, 32772};
        QTest::newRow("out of the zone after the low band")
            << join({run(32001, 32767), run(32768, 32768 + 600)}) << std::vector<unsigned> {601, 602}
            << std::vector<unsigned> {32768 + 601, 32768 + 602};
        // A loss from 32600 straight to 300: the third small number confirms the wrap.
        QTest::newRow("a loss over the wrap is recognised")
            << run(32001, 32600) << std::vector<unsigned> {300, 301, 302, 303, 305}
            << std::vector<unsigned> {300, 301, 32768 + 302, 32768 + 303, 32768 + 305};
        QTest::newRow("a long outage before the zone")
            << run(30000, 31000) << std::vector<unsigned> {600, 601, 602, 603}
            << std::vector<unsigned> {600, 601, 32768 + 602, 32768 + 603};
        QTest::newRow("a stray small number changes nothing")
            << run(32001, 32600) << std::vector<unsigned> {7, 32601, 8, 32602}
            << std::vector<unsigned> {7, 32601, 8, 32602};
        QTest::newRow("a stray number far ahead changes nothing")
            << run(0, 100) << std::vector<unsigned> {30000, 101, 102, 103, 104}
            << std::vector<unsigned> {30000, 101, 102, 103, 104};
        QTest::newRow("second wrap") << run(0, 65535) << std::vector<unsigned> {0, 1}
                                     << std::vector<unsigned> {65536, 65537};
        QTest::newRow("no zone before the high band was seen 11 times")
            << run(32740, 32749) << std::vector<unsigned> {32767, 0} << std::vector<unsigned> {32767, 0};
        QTest::newRow("the 11th high-band number opens the zone")
            << run(32739, 32749) << std::vector<unsigned> {32767, 0} << std::vector<unsigned> {32767, 32768};
    }
    void extends15Bit()
    {
        QFETCH(std::vector<unsigned>, leadIn);
        QFETCH(std::vector<unsigned>, wire);
        QFETCH(std::vector<unsigned>, expected);
        CrossZoneFrameNumberWatcher watcher;
        for (unsigned n : leadIn)
            QCOMPARE(watcher.computeFrameNumber32(static_cast<unsigned short>(n & 0x7FFF)), n);
        for (size_t i = 0; i < wire.size(); ++i)
            QCOMPARE(watcher.computeFrameNumber32(static_cast<unsigned short>(wire[i])), expected[i]);
        watcher.reset();
        QCOMPARE(watcher.computeFrameNumber32(5), 5u);
    }

    void extends16Bit()
    {
        CrossZoneFrameNumberWatcher16bit watcher;
        for (unsigned n = 64990; n <= 65535; ++n)
            QCOMPARE(watcher.computeFrameNumber32(static_cast<unsigned short>(n)), n);
        QCOMPARE(watcher.computeFrameNumber32(0), 65536u);
        QCOMPARE(watcher.computeFrameNumber32(65534), 65534u);
        QCOMPARE(watcher.computeFrameNumber32(1), 65537u);
    }
};

ZORBEL_TEST(TstFrameNumberWatcher)
#include "tst_frame_number_watcher.moc"
