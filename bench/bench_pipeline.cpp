// Reply pipeline on a 100,000-entry listing: our one-pass decoder and strict reader against the
// obvious stack of Qt calls, measured in the same run.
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

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quorvel;

namespace {

constexpr int kOffset = 3;
constexpr int kEntries = 100000;

QByteArray listingJson() {
    QByteArray json;
    json.reserve(kEntries * 160);
    json += "{\"status\":true,\"data\":{\"files\":[";
    for (int i = 0; i < kEntries; ++i) {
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

qsizetype fastDecode(const QByteArray &body) {
    const auto reply = decodeReply<ViewAllData>(body, kOffset);
    if (!reply || !reply->data || !reply->data->files)
        return -1;
    return reply->data->files->size();
}

template <typename F> double medianMs(F &&run, int rounds) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (run() != kEntries) {
            std::fprintf(stderr, "decoding failed\n");
            std::exit(1);
        }
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

qint64 statusKb(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Peak resident memory while decoding once, including the body itself, as a multiple of it.
double peakMemoryRatio(const QByteArray &body) {
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return -1;
    clear.close();
    const qint64 before = statusKb("VmRSS:");
    fastDecode(body);
    const qint64 peak = statusKb("VmHWM:");
    return (double(peak - before) * 1024 + double(body.size())) / double(body.size());
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QByteArray body = scrambleReply(listingJson(), kOffset, 76);
    std::printf("reply body: %.1f MB\n", double(body.size()) / 1e6);

    const double memory = peakMemoryRatio(body);
    const double fast = medianMs([&] { return fastDecode(body); }, 15);
    const double naive = medianMs([&] { return naiveDecode(body); }, 3);

    std::printf("BENCH pipeline_100k_ms %.2f ms\n", fast);
    std::printf("BENCH pipeline_naive_100k_ms %.2f ms\n", naive);
    std::printf("BENCH pipeline_vs_naive %.1f x\n", naive / fast);
    std::printf("BENCH pipeline_peak_memory %.2f x_body\n", memory);
    return 0;
}
