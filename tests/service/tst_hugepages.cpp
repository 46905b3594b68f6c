// SPDX-License-Identifier: Apache-2.0
// The huge-page advice covers exactly the whole 2 MB pages inside a large buffer: nothing of
// the memory around it, and nothing at all for a buffer the heap would reuse.
#include "service/HugePages.h"
#include "service/ReplyPipeline.h"
#include "servicewire/ScrambledReply.h"

#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <sys/mman.h>

#include <cstdint>
#include <optional>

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

} // namespace

class HugePagesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!QFile::exists(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled")))
            QSKIP("this kernel has no transparent huge pages");
    }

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

    // The reason for the advice: a listing this long fills over 32 MB of entries, in pages
    // mapped for it. Without the advice the figure would quietly go back to a fault per 4 KB.
    void largeListingEntriesGetHugePages() {
        constexpr int kCount = 300000;
        QByteArray json = "{\"status\":true,\"data\":{\"files\":[";
        for (int i = 0; i < kCount; ++i) {
            json += i ? ",{\"filename\":\"f" : "{\"filename\":\"f";
            json += QByteArray::number(i);
            json += "\",\"filesize\":1,\"modified\":2,\"shared\":false,\"isfolder\":false}";
        }
        json += "]}}";
        const QByteArray body = scrambleReply(json, 3, 76);
        const auto reply = decodeReply<ViewAllData>(body, 3);
        QVERIFY(reply && reply->data && reply->data->files);
        const QList<FileInfo> &files = *reply->data->files;
        QCOMPARE(files.size(), kCount);
        QCOMPARE(files.last().filename, QStringLiteral("f299999"));
        QVERIFY(size_t(files.capacity()) * sizeof(FileInfo) >= kFreshlyMappedFrom);
        const auto middle = reinterpret_cast<uintptr_t>(files.constData() + files.size() / 2);
        QCOMPARE(markedHuge(middle), std::optional<bool>(true));
    }
};

QTEST_GUILESS_MAIN(HugePagesTest)
#include "tst_hugepages.moc"
