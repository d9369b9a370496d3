/*
 * Tests how operator new and delete serve large blocks from large pages and how freed memory is
 * kept for reuse. One group of slots allocates real memory and watches the counters
 * largeBlocksInUse and largeBlocksKept; the other drives KeptPieces with plain numbers as
 * addresses that are not dereferenced. The counters belong to the whole process, so the slots
 * compare the use with a value read beforehand and free what they took.
 */
#include "platform/kept_pieces.h"
#include "platform/large_pages.h"

#include <QFile>
#include <QtTest>

#include <sys/resource.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <thread>
#include <vector>

// Blocks of at least 256 KiB taken from memory in large pages, and the pieces of it kept for the
// next ones.
namespace {

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;

long faults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

bool granuleAligned(const void *p)
{
    return (reinterpret_cast<std::uintptr_t>(p) & (64 * KiB - 1)) == 0;
}

// Writes the first byte of every page of the block and its last byte, each with a value of its
// own, and checks them back.
bool fillAndCheck(unsigned char *p, std::size_t bytes, unsigned char seed)
{
    // The value grows by one per 4 KiB and wraps after 256 steps, so it repeats every 1 MiB while
    // neighbouring pages differ. When the last byte is also the first of a page, both writes
    // agree.
    const auto value = [seed](std::size_t i) {
        return static_cast<unsigned char>(seed + i / 4096);
    };
    for (std::size_t i = 0; i < bytes; i += 4096)
        p[i] = value(i);
    p[bytes - 1] = value(bytes - 1);
    // Checked in a second pass: if a page shared its memory with a later one of another value, it
    // has been overwritten by now and shows.
    for (std::size_t i = 0; i < bytes; i += 4096) {
        if (p[i] != value(i))
            return false;
    }
    return p[bytes - 1] == value(bytes - 1);
}

// The flags of the mapping that holds p, as /proc/self/smaps names them.
QByteArray mappingFlags(const void *p)
{
    QFile smaps("/proc/self/smaps");
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    const auto at = reinterpret_cast<quintptr>(p);
    bool inside = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const int dash = line.indexOf('-');
        const int space = line.indexOf(' ');
        const int colon = line.indexOf(':');
        // A mapping's first line reads like "7f00-7f80 rw-p 00000000 fd:01": the dash comes before
        // the first space and a colon, if there is one, after it. In lines such as "VmFlags: rd
        // wr" the colon comes first, so they fall to the other branch.
        if (dash > 0 && space > dash && (colon < 0 || colon > space)) {
            const quintptr start = line.left(dash).toULongLong(nullptr, 16);
            const quintptr end = line.mid(dash + 1, space - dash - 1).toULongLong(nullptr, 16);
            inside = start <= at && at < end;
        } else if (inside && line.startsWith("VmFlags:")) {
            return line.mid(8).trimmed();
        }
    }
    return {};
}

using Piece = KeptPieces::Piece;

} // namespace

class TstLargePages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // First, while no piece of this size is kept: the memory of a block freed serves the next
    // block of its size without a fault, as malloc's heap would.
    void freedMemoryServesTheNext()
    {
        if (largePageSize() == 0)
            QSKIP("no blocks from large pages here (none offered, or under a sanitizer)");
        constexpr std::size_t bytes = 12 * MiB + 64 * KiB;
        auto *first = static_cast<unsigned char *>(::operator new(bytes));
        QVERIFY(fillAndCheck(first, bytes, 1));
        // Kept as a number, because a pointer's value may not be relied on after its block is
        // freed.
        const auto firstAt = reinterpret_cast<std::uintptr_t>(first);
        ::operator delete(first);
        QVERIFY(largeBlocksKept() >= bytes);
        const long before = faults();
        auto *second = static_cast<unsigned char *>(::operator new(bytes));
        QVERIFY(fillAndCheck(second, bytes, 2));
        const long touched = faults() - before;
        const auto secondAt = reinterpret_cast<std::uintptr_t>(second);
        ::operator delete(second);
        QCOMPARE(secondAt, firstAt);
        // The block spans 3088 pages of 4 KiB, so fresh memory in small pages would fault about
        // that often; the limit of 16 leaves room for stray faults.
        QVERIFY2(touched < 16, qPrintable(QString::number(touched)));
    }

    void blocks_data()
    {
        QTest::addColumn<qulonglong>("size");
        QTest::addColumn<qulonglong>("taken"); // from large pages; 0: from malloc
        QTest::newRow("below the smallest") << qulonglong(256 * KiB - 1) << qulonglong(0);
        QTest::newRow("the smallest") << qulonglong(256 * KiB) << qulonglong(256 * KiB);
        QTest::newRow("a granule more") << qulonglong(256 * KiB + 1) << qulonglong(320 * KiB);
        QTest::newRow("a large page") << qulonglong(2 * MiB) << qulonglong(2 * MiB);
        QTest::newRow("over four pages")
            << qulonglong(8 * MiB + 1) << qulonglong(8 * MiB + 64 * KiB);
        // Served from large pages, yet longer than the 64 MiB that may be kept, so freeing it must
        // not add it to the kept memory.
        QTest::newRow("over the kept limit") << qulonglong(80 * MiB) << qulonglong(80 * MiB);
    }
    // Blocks from 256 KiB on come from large pages in whole granules of 64 KiB and are counted
    // while held; every byte of them is the caller's.
    void blocks()
    {
        QFETCH(qulonglong, size);
        QFETCH(qulonglong, taken);
        if (largePageSize() == 0)
            QSKIP("no blocks from large pages here (none offered, or under a sanitizer)");
        const std::size_t before = largeBlocksInUse();
        auto *block = static_cast<unsigned char *>(::operator new(size));
        QCOMPARE(qulonglong(largeBlocksInUse() - before), taken);
        if (taken != 0) {
            // "hg" is the kernel's mark for a mapping advised to use huge pages; splitting into
            // words keeps it from matching inside another flag.
            QVERIFY(granuleAligned(block));
            QVERIFY(mappingFlags(block).split(' ').contains("hg"));
        }
        QVERIFY(fillAndCheck(block, size, 7));
        ::operator delete(block);
        QCOMPARE(largeBlocksInUse(), before);
        QVERIFY(largeBlocksKept() <= 64 * MiB);

        void *array = ::operator new[](size);
        QCOMPARE(qulonglong(largeBlocksInUse() - before), taken);
        ::operator delete[](array);
        QCOMPARE(largeBlocksInUse(), before);
    }

    // More blocks than the record holds: the rest come from malloc, and all go back.
    void moreBlocksThanRecorded()
    {
        if (largePageSize() == 0)
            QSKIP("no blocks from large pages here (none offered, or under a sanitizer)");
        const std::size_t before = largeBlocksInUse();
        std::vector<void *> blocks;
        // The record holds 4096 blocks, so at least 104 of the 4200 come from malloc. Most blocks
        // are not written to, so the 1050 MiB are mainly address space.
        for (int i = 0; i < 4200; ++i)
            blocks.push_back(::operator new(256 * KiB));
        QVERIFY(largeBlocksInUse() - before <= 4096 * 256 * KiB);
        // malloc puts its own header ahead of a large block, so a block it serves here is not
        // expected to start on a granule.
        QVERIFY(!granuleAligned(blocks.back()));
        auto *last = static_cast<unsigned char *>(blocks.back());
        QVERIFY(fillAndCheck(last, 256 * KiB, 3));
        for (void *block : blocks)
            ::operator delete(block);
        QCOMPARE(largeBlocksInUse(), before);
        QVERIFY(largeBlocksKept() <= 64 * MiB);
    }

    // Threads taking and freeing blocks of every size at once each keep their own bytes.
    void threads()
    {
        const std::size_t before = largeBlocksInUse();
        std::atomic<int> damaged{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([t, &damaged] {
                std::mt19937 random(unsigned(t + 1));
                std::vector<std::pair<unsigned char *, std::size_t>> held;
                for (int i = 0; i < 400; ++i) {
                    // From 100 KiB to just under 3172 KiB, so blocks fall on both sides of the 256
                    // KiB threshold.
                    const std::size_t bytes = 100 * KiB + random() % (3 * MiB);
                    auto *p = static_cast<unsigned char *>(::operator new(bytes));
                    // Fills with 1 to 4, a value per thread; zero is left out, so memory that was
                    // wiped to zero counts as damage as well.
                    std::memset(p, t + 1, bytes);
                    held.emplace_back(p, bytes);
                    if (held.size() > 6 || random() % 3 == 0) {
                        // A copy of the pair, not a reference, so q and n stay usable when erase
                        // removes the entry below.
                        const auto [q, n] = held[random() % held.size()];
                        for (std::size_t k = 0; k < n; k += 512) {
                            if (q[k] != t + 1) {
                                ++damaged;
                                break;
                            }
                        }
                        ::operator delete(q);
                        std::erase(held, std::pair(q, n));
                    }
                }
                for (const auto &[q, n] : held)
                    ::operator delete(q);
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        // Damage is counted in an atomic and compared here after the joins, because a failing
        // QCOMPARE returns from the function it is in, which inside a thread would be just the
        // lambda.
        QCOMPARE(damaged.load(), 0);
        QCOMPARE(largeBlocksInUse(), before);
    }

    // Asked for more than the system can give: the failure of every allocation function (under
    // AddressSanitizer, with its allocator_may_return_null as scripts/test-asan sets it).
    void tooLarge()
    {
        // 2 to the power 50 bytes is 1 PiB, more than the 128 TiB of addresses that a process
        // usually has on 64-bit x86.
        const std::size_t huge = std::size_t(1) << 50;
        QVERIFY_THROWS_EXCEPTION(std::bad_alloc, (void)::operator new(huge));
        QCOMPARE(::operator new(huge, std::nothrow), nullptr);
        QCOMPARE(::operator new[](huge, std::nothrow), nullptr);
    }

    // The kept pieces, at made-up addresses.
    void keptPieces_data()
    {
        QTest::addColumn<QString>("steps");   // "k AT BYTES" keeps, "t BYTES" takes
        QTest::addColumn<QString>("results"); // what each take gives, in order
        QTest::addColumn<QString>("given");   // what went back, in order
        QTest::addColumn<QString>("left");    // the pieces kept at the end
        QTest::newRow("nothing kept") << "t 64"
                                      << "0"
                                      << ""
                                      << "";
        // 300 bytes at 1000 give 100 from 1000 and 200 from 1100; nothing is left for the last
        // take, and 0 means none.
        QTest::newRow("fronts taken in turn") << "k 1000 300 t 100 t 200 t 1"
                                              << "1000 1100 0"
                                              << ""
                                              << "";
        // 120 fits into 400 and 150; the shorter is used, and its rest of 30 stays kept at 5120.
        QTest::newRow("the smallest long enough") << "k 1000 400 k 5000 150 k 9000 100 t 120"
                                                  << "5000"
                                                  << ""
                                                  << "1000:400 5120:30 9000:100";
        QTest::newRow("neighbours become one") << "k 2000 100 k 2200 100 k 2100 100 t 300"
                                               << "2000"
                                               << ""
                                               << "";
        QTest::newRow("joined before and after") << "k 3000 50 k 2950 50 k 3050 25"
                                                 << ""
                                                 << ""
                                                 << "2950:125";
        // 600, 300 and 200 make 1100, over the limit of 1000; without the oldest, 500 remain.
        QTest::newRow("the oldest goes back over the limit") << "k 1000 600 k 5000 300 k 9000 200"
                                                             << ""
                                                             << "1000:600"
                                                             << "5000:300 9000:200";
        // 1001 is over the limit on its own, so it goes back without pushing out the piece already
        // kept.
        QTest::newRow("a piece over the limit goes back at once") << "k 1000 100 k 5000 1001"
                                                                  << ""
                                                                  << "5000:1001"
                                                                  << "1000:100";
        // Joining counts before the limit does: the two touch at 1600 and go back as one piece of
        // 1100.
        QTest::newRow("joined over the limit goes back whole") << "k 1000 600 k 1600 500"
                                                               << ""
                                                               << "1000:1100"
                                                               << "";
    }
    void keptPieces()
    {
        QFETCH(QString, steps);
        QFETCH(QString, results);
        QFETCH(QString, given);
        QFETCH(QString, left);
        KeptPieces pieces(1000);
        QStringList taken;
        QStringList back;
        const QStringList words = steps.split(' ', Qt::SkipEmptyParts);
        for (int i = 0; i < words.size();) {
            if (words[i] == "k") {
                pieces.keep({words[i + 1].toULongLong(), words[i + 2].toULongLong()},
                            [&](std::uintptr_t at, std::size_t bytes) {
                                back << QString("%1:%2").arg(at).arg(bytes);
                            });
                i += 3;
            } else {
                taken << QString::number(pieces.take(words[i + 1].toULongLong()));
                i += 2;
            }
        }
        QCOMPARE(taken.join(' '), results);
        QCOMPARE(back.join(' '), given);
        QStringList rest;
        std::size_t total = 0;
        for (const Piece &piece : pieces) {
            rest << QString("%1:%2").arg(piece.at).arg(piece.bytes);
            total += piece.bytes;
        }
        QCOMPARE(pieces.total(), total);
        // Both lists are sorted as text, since the order in which pieces are stored is not under
        // test.
        rest.sort();
        QStringList expected = left.split(' ', Qt::SkipEmptyParts);
        expected.sort();
        QCOMPARE(rest, expected);
    }

    // A lower limit sends the oldest pieces back until the rest fit; the program's own limit
    // does the same to the memory it keeps.
    void keptPiecesLimit()
    {
        KeptPieces pieces(1000);
        std::vector<std::uintptr_t> back;
        const auto giveBack = [&](std::uintptr_t at, std::size_t) { back.push_back(at); };
        for (std::uintptr_t at : {1000, 3000, 5000})
            pieces.keep({at, 300}, giveBack);
        // 900 bytes are kept. Dropping the piece at 1000 leaves 600, still over 500; dropping the
        // one at 3000 leaves 300.
        pieces.setLimit(500, giveBack);
        QCOMPARE(back, (std::vector<std::uintptr_t>{1000, 3000}));
        QCOMPARE(pieces.total(), std::size_t(300));
        QCOMPARE(pieces.limit(), std::size_t(500));

        void *block = ::operator new(4 * MiB);
        ::operator delete(block);
        // The setter returns the limit it replaces. That limit is put back, checking that 0 was in
        // force, before its value of 64 MiB is compared.
        const std::size_t limit = setLargeBlocksKeptLimit(0);
        QCOMPARE(largeBlocksKept(), std::size_t(0));
        QCOMPARE(setLargeBlocksKeptLimit(limit), std::size_t(0));
        QCOMPARE(limit, 64 * MiB);
    }

    // Room for as many pieces as it has: one more sends the oldest back.
    void keptPiecesCount()
    {
        // 1 TiB, far above what the pieces add up to, so that their number and not their bytes
        // decides.
        KeptPieces pieces(std::size_t(1) << 40);
        std::vector<std::uintptr_t> back;
        const auto giveBack = [&](std::uintptr_t at, std::size_t) { back.push_back(at); };
        // Runs one past the capacity. Pieces of 0x800 bytes stand 0x1000 apart, so the gaps keep
        // them from being joined.
        for (std::size_t i = 0; i <= KeptPieces::kMaxPieces; ++i)
            pieces.keep({0x100000 + i * 0x1000, 0x800}, giveBack);
        QCOMPARE(pieces.count(), KeptPieces::kMaxPieces);
        QCOMPARE(back, std::vector<std::uintptr_t>{0x100000});
        QCOMPARE(pieces.total(), KeptPieces::kMaxPieces * 0x800);
    }
};

QTEST_GUILESS_MAIN(TstLargePages)
#include "tst_large_pages.moc"
