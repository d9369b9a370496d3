#include "platform/pages.h"

#include <QFile>
#include <QtTest>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

// Pages made present without a change to what they hold: a mapping never written to is
// resident in every whole page of the block afterwards, and a block that holds data holds the
// same bytes.
namespace {

// How many pages of [start, start + bytes) are resident.
std::size_t residentPages(void *start, std::size_t bytes)
{
    const auto page = std::size_t(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> present((bytes + page - 1) / page);
    if (mincore(start, bytes, present.data()) != 0)
        return 0;
    std::size_t count = 0;
    for (unsigned char p : present)
        count += p & 1;
    return count;
}

// kB of the mapping that holds `at` in transparent large pages, -1 when the system has none.
long largePageKb(const void *at)
{
    QFile enabled(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    if (!enabled.open(QIODevice::ReadOnly) || enabled.readAll().contains("[never]"))
        return -1;
    QFile maps(QStringLiteral("/proc/self/smaps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    bool inside = false;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const int dash = line.indexOf('-');
        const int space = line.indexOf(' ');
        // A mapping's line: "from-to perms ..."; its figures follow as "Key: value".
        if (dash > 0 && space > dash && !line.left(space).contains(':')) {
            const auto from = line.left(dash).toULongLong(nullptr, 16);
            const auto to = line.mid(dash + 1, space - dash - 1).toULongLong(nullptr, 16);
            inside = std::uintptr_t(at) >= from && std::uintptr_t(at) < to;
        } else if (inside && line.startsWith("AnonHugePages:")) {
            return line.mid(14).trimmed().split(' ').front().toLong();
        }
    }
    return 0;
}

} // namespace

class TstPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void touchedPagesArePresent_data()
    {
        QTest::addColumn<int>("fromPage"); // the block's first page in the mapping
        QTest::addColumn<int>("pages");    // whole pages the block covers
        QTest::addColumn<int>("ragged");   // bytes of the block in the pages at its ends
        QTest::newRow("one page") << 0 << 1 << 0;
        QTest::newRow("64 pages") << 3 << 64 << 0;
        QTest::newRow("64 pages and parts of the pages at both ends") << 3 << 64 << 100;
    }
    void touchedPagesArePresent()
    {
        QFETCH(int, fromPage);
        QFETCH(int, pages);
        QFETCH(int, ragged);
        const auto page = std::size_t(sysconf(_SC_PAGESIZE));
        const std::size_t mapped = (std::size_t(pages) + 8) * page;
        void *map = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                         -1, 0);
        QVERIFY(map != MAP_FAILED);
        // No large pages here: each 4 KiB page counts on its own.
        madvise(map, mapped, MADV_NOHUGEPAGE);
        auto *base = static_cast<unsigned char *>(map);
        QCOMPARE(residentPages(map, mapped), std::size_t(0));
        unsigned char *start = base + std::size_t(fromPage) * page - std::size_t(ragged);
        const std::size_t bytes = std::size_t(pages) * page + 2 * std::size_t(ragged);

        touchPages(start, bytes);
        // The whole pages of the block, and none of the pages it only shares.
        QCOMPARE(residentPages(map, mapped), std::size_t(pages));
        QCOMPARE(residentPages(base + std::size_t(fromPage) * page, std::size_t(pages) * page),
                 std::size_t(pages));
        for (std::size_t i = 0; i < mapped; ++i) {
            if (base[i] != 0)
                QFAIL("a byte changed");
        }
        munmap(map, mapped);
    }

    void dataStaysAsItWas()
    {
        std::vector<unsigned char> block(1 << 20);
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<unsigned char>(i * 7 + 3);
        const std::vector<unsigned char> before = block;
        touchPages(block.data(), block.size());
        QVERIFY(block == before);
    }

    // A block of its own starts on a large page's edge, is present and zero to its end (whole
    // large pages), is counted while held, and goes back whole.
    void mappedBlockIsPresentAndCounted_data()
    {
        QTest::addColumn<std::size_t>("bytes");
        QTest::newRow("a few bytes") << std::size_t(24);
        QTest::newRow("a large page") << (std::size_t(2) << 20);
        QTest::newRow("a list of 320,000 entries") << std::size_t(320000 * 8);
    }
    void mappedBlockIsPresentAndCounted()
    {
        QFETCH(std::size_t, bytes);
        constexpr std::size_t kLarge = std::size_t(2) << 20;
        const std::size_t held = mappedPageBytes();
        void *block = mapPresentPages(bytes);
        QVERIFY(block);
        QCOMPARE(std::uintptr_t(block) % kLarge, std::uintptr_t(0));
        const std::size_t length = (bytes + kLarge - 1) / kLarge * kLarge;
        const auto page = std::size_t(sysconf(_SC_PAGESIZE));
        QCOMPARE(residentPages(block, length), length / page);
        QCOMPARE(mappedPageBytes(), held + bytes);
        // Nothing mapped past its whole large pages.
        unsigned char one = 0;
        QCOMPARE(mincore(static_cast<unsigned char *>(block) + length, page, &one), -1);
        auto *bytesAt = static_cast<unsigned char *>(block);
        QVERIFY(std::all_of(bytesAt, bytesAt + length, [](unsigned char b) { return b == 0; }));
        std::memset(block, 0xab, bytes);
        unmapPages(block, bytes);
        QCOMPARE(mappedPageBytes(), held);
        std::vector<unsigned char> present(length / page);
        // Unmapped: the kernel knows no page there any more.
        QCOMPARE(mincore(block, length, present.data()), -1);
        QCOMPARE(errno, ENOMEM);
    }

    // In large pages where the system has them: small ones cost several times as much to go
    // over on a virtual machine.
    void mappedBlockIsInLargePages()
    {
        constexpr std::size_t kLarge = std::size_t(2) << 20;
        void *block = mapPresentPages(2 * kLarge + 100);
        QVERIFY(block);
        const long kb = largePageKb(block);
        unmapPages(block, 2 * kLarge + 100);
        if (kb < 0)
            QSKIP("no transparent large pages on this system");
        QCOMPARE(kb, long(3 * kLarge / 1024));
    }

    void nothingAskedIsNothingMapped()
    {
        const std::size_t held = mappedPageBytes();
        QCOMPARE(mapPresentPages(0), nullptr);
        unmapPages(nullptr, 0);
        QCOMPARE(mappedPageBytes(), held);
    }

    // Touching ends at the large page after the stop is set.
    void touchingStops()
    {
        constexpr std::size_t kLarge = std::size_t(2) << 20;
        const std::size_t bytes = 8 * kLarge;
        void *map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        QVERIFY(map != MAP_FAILED);
        madvise(map, bytes, MADV_NOHUGEPAGE);
        const std::atomic<bool> stop{true};
        touchPages(map, bytes, stop);
        QVERIFY(residentPages(map, bytes) * std::size_t(sysconf(_SC_PAGESIZE)) <= kLarge);
        munmap(map, bytes);
    }
};

QTEST_GUILESS_MAIN(TstPages)
#include "tst_pages.moc"
