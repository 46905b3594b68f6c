// SPDX-License-Identifier: Apache-2.0
// Reply pipeline on a 100,000-entry listing: our one-pass decoder and strict reader against the
// obvious stack of Qt calls and against one memcpy of the body into a fresh buffer, measured in
// the same run; then a 1,000,000-entry listing, whose cost per entry should be the same, and the
// peak memory of decoding it.
#include "BenchSupport.h"
#include "model/Payloads.h"
#include "service/ReplyPipeline.h"
#include "servicewire/ScrambledReply.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace quorvel;

namespace {

constexpr int kOffset = 3;
constexpr int kEntries = 100000;
constexpr int kLargeEntries = 1000000;

QByteArray listingJson(int entries) {
    QByteArray json;
    json.reserve(qsizetype(entries) * 160);
    json += "{\"status\":true,\"data\":{\"files\":[";
    for (int i = 0; i < entries; ++i) {
        if (i)
            json += ',';
        const bool folder = i % 10 == 0;
        json += "{\"filename\":\"Document ";
        json += QByteArray::number(i);
        json += folder ? "\"" : " – quarterly report.pdf\"";
        json += ",\"filesize\":" + QByteArray::number(qint64(i) * 7919 % 50000000);
        json += ",\"modified\":" + QByteArray::number(1600000000 + i * 37);
        json += i % 7 == 0 ? ",\"shared\":true,\"token\":\"Zx8_a-Qv3mP9sT2kLw0yR7uB\""
                           : ",\"shared\":false";
        json += folder ? ",\"isfolder\":true,\"folder_shared\":false"
                       : ",\"isfolder\":false,\"folder_shared\":false";
        json += '}';
    }
    json += "],\"storage\":{\"used\":123456789,\"remaining\":987654321},\"isempty\":false}}";
    return json;
}

// The straightforward way with Qt's own tools, for comparison.
qsizetype naiveDecode(const QByteArray &body) {
    const QString text = QString::fromUtf8(body);
    QString unscrambled;
    unscrambled.reserve(text.size());
    for (char32_t v : text.toUcs4()) {
        if (v >= char32_t(kOffset) && !(v - kOffset >= 0xD800 && v - kOffset <= 0xDFFF))
            v -= kOffset;
        unscrambled.append(QChar::fromUcs4(v));
    }
    static const QRegularExpression notBase64(QStringLiteral("[^A-Za-z0-9+/=]"));
    unscrambled.remove(notBase64);
    const QByteArray bytes = QByteArray::fromBase64(unscrambled.toLatin1());
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    QList<FileInfo> files;
    for (const QJsonValue &value : root.value(u"data").toObject().value(u"files").toArray()) {
        const QJsonObject o = value.toObject();
        FileInfo info;
        info.filename = o.value(u"filename").toString();
        info.filesize = qint64(o.value(u"filesize").toDouble());
        info.modified = qint64(o.value(u"modified").toDouble());
        info.shared = o.value(u"shared").toBool();
        if (o.contains(u"token"))
            info.token = o.value(u"token").toString();
        info.isfolder = o.value(u"isfolder").toBool();
        info.folder_shared = o.value(u"folder_shared").toBool();
        files.append(std::move(info));
    }
    return files.size();
}

// What the decoder is measured against: one copy of the body into memory not touched before.
// The pages are mapped for each copy, outside the time: from the allocator, the buffer was
// whatever the round before had freed, touched or not, so that the yardstick moved with the
// decoder's own way of allocating. Unmapping them is left out of the time as well.
class FreshPages {
public:
    explicit FreshPages(size_t size)
        : m_size(size)
        , m_pages(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) {
        if (m_pages == MAP_FAILED) {
            std::fprintf(stderr,
                         "bench_pipeline: cannot measure: no memory to copy the body into\n");
            std::exit(1);
        }
    }
    ~FreshPages() { munmap(m_pages, m_size); }
    FreshPages(const FreshPages &) = delete;
    FreshPages &operator=(const FreshPages &) = delete;
    char *data() const { return static_cast<char *>(m_pages); }

private:
    size_t m_size;
    void *m_pages;
};

qsizetype copyBody(const QByteArray &body, char *into) {
    std::memcpy(into, body.constData(), size_t(body.size()));
    // Read a byte back so that the copy cannot be left out.
    return into[body.size() - 1] == body.back() ? kEntries : -1;
}

qsizetype fastDecode(const QByteArray &body) {
    const auto reply = decodeReply<ViewAllData>(body, kOffset);
    if (!reply || !reply->data || !reply->data->files)
        return -1;
    return reply->data->files->size();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Page faults of this process so far, all threads; read outside the timed spans.
long pageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

template <typename F> double timeMs(F &&run, qsizetype entries = kEntries, long *faults = nullptr) {
    const long faultsBefore = faults ? pageFaults() : 0;
    QElapsedTimer timer;
    timer.start();
    if (run() != entries) {
        std::fprintf(stderr, "bench_pipeline: cannot measure: the listing did not decode\n");
        std::exit(1);
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (faults)
        *faults = pageFaults() - faultsBefore;
    return ms;
}

template <typename F> double medianMs(F &&run, int rounds) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (run() != kEntries) {
            std::fprintf(stderr, "bench_pipeline: cannot measure: the listing did not decode\n");
            std::exit(1);
        }
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Peak resident memory while decoding once, including the body itself, as a multiple of it.
double peakMemoryRatio(const QByteArray &body, qsizetype entries) {
    malloc_trim(0);
    if (!bench::resetPeakRss())
        return -1;
    const qint64 before = bench::statusKb("VmRSS:");
    if (fastDecode(body) != entries)
        return -1;
    const qint64 peak = bench::statusKb("VmHWM:");
    return (double(peak - before) * 1024 + double(body.size())) / double(body.size());
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QByteArray body = scrambleReply(listingJson(kEntries), kOffset, 76);
    std::printf("reply body: %.1f MB\n", double(body.size()) / 1e6);

    const double memory = peakMemoryRatio(body, kEntries);
    if (memory < 0) {
        std::fprintf(stderr, "bench_pipeline: cannot measure: the peak memory cannot be reset "
                             "through /proc/self/clear_refs\n");
        return 1;
    }
    // Each round copies the body and decodes it back to back, so both see the same load.
    std::vector<double> decodes;
    std::vector<double> copies;
    std::vector<double> overCopy;
    for (int round = 0; round < 15; ++round) {
        const FreshPages pages(size_t(body.size()));
        const double copy = timeMs([&] { return copyBody(body, pages.data()); });
        const double decode = timeMs([&] { return fastDecode(body); });
        copies.push_back(copy);
        decodes.push_back(decode);
        overCopy.push_back(decode / copy);
    }
    const double fast = median(decodes);
    const double naive = medianMs([&] { return naiveDecode(body); }, 3);

    std::printf("BENCH pipeline_100k_ms %.2f ms\n", fast);
    std::printf("BENCH pipeline_naive_100k_ms %.2f ms\n", naive);
    std::printf("BENCH pipeline_vs_naive %.1f x\n", naive / fast);
    std::printf("memcpy of the body into a fresh buffer: median %.2f ms\n", median(copies));
    std::printf("BENCH pipeline_vs_memcpy %.2f x\n", median(overCopy));
    std::printf("BENCH pipeline_peak_memory %.2f x_body\n", memory);

    const QByteArray large = scrambleReply(listingJson(kLargeEntries), kOffset, 76);
    std::printf("large reply body: %.1f MB\n", double(large.size()) / 1e6);
    const double largeMemory = peakMemoryRatio(large, kLargeEntries);
    if (largeMemory < 0) {
        std::fprintf(stderr, "bench_pipeline: cannot measure: the 1,000,000-entry listing did "
                             "not decode\n");
        return 1;
    }
    // Paired with a 100k decode in each round, for the cost per entry under the same load. The
    // two take turns to go first: whichever follows the other also pays for tidying up the
    // memory its predecessor freed.
    std::vector<double> larges;
    std::vector<double> perEntry;
    for (int round = 0; round < 7; ++round) {
        double small = 0;
        double big = 0;
        long smallFaults = 0;
        long bigFaults = 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (round % 2 == 0))
                small = timeMs([&] { return fastDecode(body); }, kEntries, &smallFaults);
            else
                big = timeMs([&] { return fastDecode(large); }, kLargeEntries, &bigFaults);
        }
        larges.push_back(big);
        perEntry.push_back(big / kLargeEntries / (small / kEntries));
        std::printf("round %d: 100k %.1f ms, %ld page faults; 1m %.1f ms, %ld page faults; "
                    "%.2f x_per_entry\n",
                    round, small, smallFaults, big, bigFaults, perEntry.back());
    }
    std::printf("BENCH pipeline_1m_ms %.1f ms\n", median(larges));
    std::printf("BENCH pipeline_1m_vs_100k %.2f x_per_entry\n", median(perEntry));
    std::printf("BENCH pipeline_1m_peak_memory %.2f x_body\n", largeMemory);
    std::printf("goals: pipeline_vs_memcpy <= 4, pipeline_1m_ms <= 10 x pipeline_100k_ms, "
                "pipeline_1m_vs_100k <= 1.1, peak memory <= 2.5 x_body\n");
    return 0;
}
