// SPDX-License-Identifier: Apache-2.0
// The huge-page advice covers exactly the whole 2 MB pages inside a large buffer: nothing of
// the memory around it, and nothing at all for a buffer the heap would reuse. Faulting in ahead
// brings in exactly the whole pages inside a buffer and never changes what they hold.
#include "service/FreshPages.h"
#include "service/ReplyPipeline.h"
#include "servicewire/ScrambledReply.h"

#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <vector>

using namespace quorvel;

namespace {

constexpr uintptr_t kHuge = uintptr_t(2) << 20;
constexpr uintptr_t kPage = 4096;

// Whether the kernel marks the mapping that holds `address` for huge pages ("hg" among the
// VmFlags of /proc/self/smaps); nothing when it cannot be told.
std::optional<bool> markedHuge(uintptr_t address) {
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    // Files under /proc have no size: read them to the end rather than asking for it.
    const QList<QByteArray> lines = smaps.readAll().split('\n');
    bool inside = false;
    for (const QByteArray &line : lines) {
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        if (dash > 0 && space > dash && !line.startsWith("VmFlags:")) {
            bool ok = false;
            const auto from = uintptr_t(line.left(dash).toULongLong(&ok, 16));
            bool okTo = false;
            const auto to = uintptr_t(line.mid(dash + 1, space - dash - 1).toULongLong(&okTo, 16));
            if (ok && okTo)
                inside = address >= from && address < to;
        } else if (inside && line.startsWith("VmFlags:")) {
            return line.simplified().split(' ').contains("hg");
        }
    }
    return std::nullopt;
}

bool hasHugePages() {
    return QFile::exists(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
}

// Whether this kernel faults pages in on request (Linux 5.14 on).
bool canFaultInAhead() {
    void *page = mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
        return false;
    const bool can = madvise(page, kPage, MADV_POPULATE_WRITE) == 0;
    munmap(page, kPage);
    return can;
}

// Which of the pages that hold [from, to) are in memory; `from` starts a page.
std::vector<bool> resident(uintptr_t from, uintptr_t to) {
    std::vector<unsigned char> pages((to - from + kPage - 1) / kPage);
    if (mincore(reinterpret_cast<void *>(from), to - from, pages.data()) != 0)
        return {};
    std::vector<bool> in;
    for (unsigned char page : pages)
        in.push_back((page & 1) != 0);
    return in;
}

// A mapping of its own for a test, unmapped at the end of the scope.
struct Mapping {
    explicit Mapping(size_t size)
        : size(size)
        , map(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) {}
    ~Mapping() {
        if (map != MAP_FAILED)
            munmap(map, size);
    }
    Mapping(const Mapping &) = delete;
    Mapping &operator=(const Mapping &) = delete;
    uintptr_t at(uintptr_t offset) const { return reinterpret_cast<uintptr_t>(map) + offset; }

    size_t size;
    void *map;
};

} // namespace

class FreshPagesTest : public QObject {
    Q_OBJECT

private slots:

    // Offsets and sizes are taken from a 2 MB boundary inside a mapping of our own.
    void advisesTheWholeHugePagesInside_data() {
        QTest::addColumn<qulonglong>("start");
        QTest::addColumn<qulonglong>("size");
        QTest::addColumn<bool>("advised");
        const qulonglong large = kFreshlyMappedFrom;
        QTest::addRow("aligned") << 0ULL << large << true;
        QTest::addRow("unaligned ends") << qulonglong(3 * kPage) << large + 5 * kPage << true;
        QTest::addRow("below the size the heap reuses") << 0ULL << large - kPage << false;
        QTest::addRow("small") << qulonglong(kPage) << qulonglong(4 * kHuge) << false;
    }

    void advisesTheWholeHugePagesInside() {
        if (!hasHugePages())
            QSKIP("this kernel has no transparent huge pages");
        QFETCH(qulonglong, start);
        QFETCH(qulonglong, size);
        QFETCH(bool, advised);
        // Room for the buffer and a huge page either side, placed on a 2 MB boundary.
        const size_t mapped = size_t(size + start) + 4 * kHuge;
        void *map =
            mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        QVERIFY(map != MAP_FAILED);
        const auto unmap = qScopeGuard([&] { munmap(map, mapped); });
        const uintptr_t base = (reinterpret_cast<uintptr_t>(map) + 2 * kHuge - 1) & ~(kHuge - 1);
        const uintptr_t data = base + start;
        const uintptr_t end = data + size;

        adviseHugePages(reinterpret_cast<void *>(data), size_t(size));

        const uintptr_t firstWhole = (data + kHuge - 1) & ~(kHuge - 1);
        const uintptr_t lastWhole = end & ~(kHuge - 1);
        const auto inFirst = markedHuge(firstWhole);
        const auto inLast = markedHuge(lastWhole - kPage);
        QVERIFY2(inFirst && inLast, "the mapping is not in /proc/self/smaps");
        QCOMPARE(*inFirst, advised);
        QCOMPARE(*inLast, advised);
        // Whatever lies around the whole huge pages, inside the buffer or not, is left as it was.
        QCOMPARE(markedHuge(data - kPage), std::optional<bool>(false));
        QCOMPARE(markedHuge(end), std::optional<bool>(false));
        if (firstWhole != data)
            QCOMPARE(markedHuge(data), std::optional<bool>(false));
        if (lastWhole != end)
            QCOMPARE(markedHuge(end - 1), std::optional<bool>(false));
    }

    void nullIsLeftAlone() { adviseHugePages(nullptr, size_t(kFreshlyMappedFrom) * 2); }

    // The reason for both: a listing this long fills over 32 MB of entries, in pages mapped
    // for it. One whose last entry does not read fails late, with the pages being faulted in
    // meanwhile, and reads as it does whole: without `data`. The listing read after it must not
    // be the worse for it.
    void largeListingAfterOneThatFailsLate() {
        constexpr int kCount = 240000;
        const auto listing = [](const QByteArray &lastShared) {
            QByteArray json = "{\"status\":true,\"data\":{\"files\":[";
            for (int i = 0; i < kCount; ++i) {
                json += i ? ",{\"filename\":\"f" : "{\"filename\":\"f";
                json += QByteArray::number(i);
                json += "\",\"filesize\":" + QByteArray::number(i);
                json += ",\"modified\":2,\"isfolder\":false";
                json += i + 1 < kCount ? QByteArray(",\"shared\":false") : lastShared;
                json += '}';
            }
            return scrambleReply(json + "]}}", 3, 76);
        };
        const auto failed = decodeReply<ViewAllData>(listing(",\"shared\":1"), 3);
        QVERIFY(failed);
        QVERIFY(failed->isSuccess());
        QVERIFY(!failed->data);

        const auto reply = decodeReply<ViewAllData>(listing(",\"shared\":true"), 3);
        QVERIFY(reply && reply->data && reply->data->files);
        const QList<FileInfo> &files = *reply->data->files;
        QCOMPARE(files.size(), kCount);
        for (int i : {0, kCount / 2, kCount - 1}) {
            QCOMPARE(files[i].filename, QStringLiteral("f") + QString::number(i));
            QCOMPARE(files[i].filesize, i);
            QCOMPARE(files[i].shared, i == kCount - 1);
        }
        QVERIFY(size_t(files.capacity()) * sizeof(FileInfo) >= kFreshlyMappedFrom);
        if (hasHugePages()) {
            const auto middle = reinterpret_cast<uintptr_t>(files.constData() + kCount / 2);
            QCOMPARE(markedHuge(middle), std::optional<bool>(true));
        }
    }

    // Offsets from the start of a mapping, in bytes; the bytes around the range are someone
    // else's and must stay out of memory.
    void faultsInTheWholePagesInside_data() {
        QTest::addColumn<qulonglong>("start");
        QTest::addColumn<qulonglong>("size");
        QTest::addRow("whole pages") << qulonglong(kPage) << qulonglong(64 * kPage);
        QTest::addRow("unaligned ends") << qulonglong(kPage + 100) << qulonglong(64 * kPage);
        QTest::addRow("more than one step")
            << qulonglong(3 * kPage + 8) << qulonglong(3 * kHuge * 2 + 5 * kPage);
        QTest::addRow("inside one page") << qulonglong(kPage + 8) << qulonglong(kPage - 16);
    }

    void faultsInTheWholePagesInside() {
        if (!canFaultInAhead())
            QSKIP("this kernel cannot fault pages in ahead");
        QFETCH(qulonglong, start);
        QFETCH(qulonglong, size);
        const Mapping mapping(size_t(start + size) + 2 * kPage);
        QVERIFY(mapping.map != MAP_FAILED);
        const uintptr_t data = mapping.at(start);
        const uintptr_t end = data + size;
        const uintptr_t firstWhole = (data + kPage - 1) & ~(kPage - 1);
        const uintptr_t lastWhole = end & ~(kPage - 1);

        PagesFaultedAhead ahead;
        ahead.start(reinterpret_cast<void *>(data), size_t(size));
        if (lastWhole > firstWhole) {
            QTRY_VERIFY(resident(firstWhole, lastWhole) ==
                        std::vector<bool>((lastWhole - firstWhole) / kPage, true));
        }
        ahead.stop();
        const uintptr_t mappingEnd = mapping.at(mapping.size);
        const auto before = resident(mapping.at(0), firstWhole);
        const auto after = resident(qMax(lastWhole, firstWhole), mappingEnd);
        QCOMPARE(before, std::vector<bool>(before.size(), false));
        QCOMPARE(after, std::vector<bool>(after.size(), false));
    }

    // What the caller wrote, before the start or while the pages come in, stays as written.
    void keepsWhatThePagesHold() {
        if (!canFaultInAhead())
            QSKIP("this kernel cannot fault pages in ahead");
        constexpr size_t kSize = size_t(16) << 20;
        const Mapping mapping(kSize);
        QVERIFY(mapping.map != MAP_FAILED);
        auto *bytes = static_cast<unsigned char *>(mapping.map);
        for (size_t at = 0; at < kSize; at += 3 * kPage + 1)
            bytes[at] = 0xA5;
        PagesFaultedAhead ahead;
        ahead.start(bytes, kSize);
        for (size_t at = 7; at < kSize; at += 5 * kPage + 3)
            bytes[at] = 0x5A;
        QTRY_VERIFY(resident(mapping.at(0), mapping.at(kSize)) ==
                    std::vector<bool>(kSize / kPage, true));
        ahead.stop();
        for (size_t at = 0; at < kSize; at += 3 * kPage + 1)
            QCOMPARE(bytes[at], 0xA5);
        for (size_t at = 7; at < kSize; at += 5 * kPage + 3)
            QCOMPARE(bytes[at], 0x5A);
        QCOMPARE(bytes[1], 0);
    }

    // Stopping does not wait for the whole range: a decode that fails early frees its buffer
    // without paying to fault in the rest of it.
    void stopsBeforeTheEnd() {
        if (!canFaultInAhead())
            QSKIP("this kernel cannot fault pages in ahead");
        constexpr size_t kSize = size_t(256) << 20;
        const Mapping mapping(kSize);
        QVERIFY(mapping.map != MAP_FAILED);
        PagesFaultedAhead ahead;
        ahead.start(mapping.map, kSize);
        ahead.stop();
        const auto pages = resident(mapping.at(0), mapping.at(kSize));
        QVERIFY(!pages.empty());
        QVERIFY(!pages.back());
    }
};

QTEST_GUILESS_MAIN(FreshPagesTest)
#include "tst_freshpages.moc"
