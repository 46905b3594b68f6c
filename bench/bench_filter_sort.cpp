// SPDX-License-Identifier: Apache-2.0
// Keystrokes and sort changes in a 100,000-entry folder, measured the way a user meets them: the
// first keystroke and the first change to each sort on a listing that has just arrived, when
// nothing the index makes on first use is there yet, as well as the warm repeats. The baseline
// filters name by name and sorts with std::stable_sort over FileNameOrder::compare, the
// case-insensitive collator with the case-sensitive one as its tie-break, in the same run.
#include "browser/FileFilter.h"
#include "browser/FilteredFilesModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace quorvel;
using namespace Qt::StringLiterals;

namespace {

constexpr int kEntries = 100000;
constexpr int kFolders = 3000;

// Names of the kind a shared drive collects: camera files, dated documents in several
// languages, copies and versions, some written with decomposed accents.
QList<FileInfo> listing() {
    QRandomGenerator random(42);
    const QStringList words = {
        u"Budget"_s,  u"client"_s,   u"Projet"_s,       u"Garçon"_s,       u"Noël"_s,
        u"Zürich"_s,  u"München"_s,  u"Kraków"_s,       u"São Paulo"_s,    u"naïve"_s,
        u"Café"_s,    u"Ärger"_s,    u"Øresund"_s,      u"crème brûlée"_s, u"Hôtel"_s,
        u"Straße"_s,  u"İstanbul"_s, u"Çalışma"_s,      u"Ελλάδα"_s,       u"東京"_s,
        u"invoice"_s, u"Meeting"_s,  u"Team offsite"_s, u"summary"_s,      u"Contract"_s,
        u"photos"_s,  u"Backup"_s,   u"draft"_s,        u"FINAL"_s,        u"notes"_s,
    };
    auto word = [&] { return words[random.bounded(int(words.size()))]; };
    auto number = [&](int below) { return QString::number(random.bounded(below)); };
    auto padded = [&](int below, int width) {
        return u"%1"_s.arg(random.bounded(below), width, 10, QChar(u'0'));
    };
    auto fileName = [&]() -> QString {
        switch (random.bounded(12)) {
        case 0:
            return u"IMG_"_s + padded(10000, 4) + (random.bounded(3) ? u".JPG"_s : u".heic"_s);
        case 1:
            return u"DSC"_s + padded(100000, 5) + u".jpg"_s;
        case 2:
            return u"Report "_s + number(40) + u" – Q"_s + number(5) + u' ' + padded(30, 2) +
                   u".docx"_s;
        case 3:
            return u"rapport annuel "_s + number(3000) + u".pdf"_s;
        case 4:
            return u"Résumé "_s + word() + u".pdf"_s;
        case 5:
            return u"Präsentation "_s + word() + u' ' + number(500) + u".pptx"_s;
        case 6:
            return u"Screenshot 2023-"_s + padded(13, 2) + u'-' + padded(29, 2) + u" at "_s +
                   padded(24, 2) + u'.' + padded(60, 2) + u".png"_s;
        case 7:
            return word() + u" notes ("_s + word() + u").txt"_s;
        case 8:
            return u"budget_"_s + number(3000) + u"_v"_s + number(9) + u".xlsx"_s;
        case 9:
            return u"Copy of "_s + word() + u' ' + number(1000) + u".docx"_s;
        case 10:
            return u"Facture n° "_s + number(90000) + u".pdf"_s;
        default:
            return word() + u' ' + word() + u' ' + number(10000) + u".odt"_s;
        }
    };
    auto folderName = [&]() -> QString {
        switch (random.bounded(4)) {
        case 0:
            return u"Projects "_s + number(2000);
        case 1:
            return u"Archiv "_s + number(2000);
        case 2:
            return u"Clients – "_s + word() + u' ' + number(100);
        default:
            return word() + u' ' + number(2000);
        }
    };

    QList<FileInfo> files;
    files.reserve(kEntries);
    QSet<QString> taken;
    while (files.size() < kEntries) {
        const bool isFolder = random.bounded(kEntries) < kFolders;
        QString name = isFolder ? folderName() : fileName();
        if (random.bounded(20) == 0)
            name = name.normalized(QString::NormalizationForm_D);
        if (taken.contains(name))
            continue;
        taken.insert(name);
        FileInfo info;
        info.filename = name;
        info.isfolder = isFolder;
        info.filesize = isFolder ? 4096 : random.bounded(50000000);
        info.modified = 1600000000 + random.bounded(100000000);
        info.shared = random.bounded(7) == 0;
        files.append(std::move(info));
    }
    return files;
}

// The straightforward way: test each name, then sort with the collator's own comparison.
QList<FileInfo> naive(const QList<FileInfo> &files, const QString &search, SortOption option,
                      SortOrder order, const QLocale &locale) {
    QList<FileInfo> kept;
    for (const FileInfo &info : files) {
        if (localizedCaseInsensitiveContains(info.filename, search, locale))
            kept.append(info);
    }
    const FileNameOrder names(locale);
    auto key = [&](const FileInfo &a, const FileInfo &b) -> int {
        switch (option) {
        case SortOption::name:
            return names.compare(a.filename, b.filename);
        case SortOption::size:
            return a.filesize < b.filesize ? -1 : a.filesize > b.filesize;
        case SortOption::date:
            return a.modified < b.modified ? -1 : a.modified > b.modified;
        }
        return 0;
    };
    // Descending as opposite keys with ties in reverse filtered order.
    std::vector<std::pair<const FileInfo *, qsizetype>> entries;
    for (qsizetype i = 0; i < kept.size(); ++i)
        entries.emplace_back(&kept[i], i);
    std::stable_sort(entries.begin(), entries.end(), [&](const auto &a, const auto &b) {
        if (a.first->isfolder != b.first->isfolder)
            return a.first->isfolder;
        if (order == SortOrder::ascending)
            return key(*a.first, *b.first) < 0;
        const int c = key(*a.first, *b.first);
        return c != 0 ? c > 0 : a.second > b.second;
    });
    QList<FileInfo> sorted;
    sorted.reserve(kept.size());
    for (const auto &entry : entries)
        sorted.append(*entry.first);
    return sorted;
}

QList<FileInfo> modelRows(const FilteredFilesModel &model) {
    QList<FileInfo> rows;
    rows.reserve(model.count());
    for (int row = 0; row < model.count(); ++row)
        rows.append(model.at(row));
    return rows;
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The nearest-rank 95th percentile: of 21 rounds, the second slowest.
double percentile95(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const size_t rank = (times.size() * 95 + 99) / 100;
    return times[rank - 1];
}

template <typename F> double medianMs(int rounds, F &&run) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i)
        times.push_back(run());
    return median(std::move(times));
}

template <typename F> double timeMs(F &&run) {
    QElapsedTimer timer;
    timer.start();
    run();
    return double(timer.nsecsElapsed()) / 1e6;
}

void require(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "bench_filter_sort: the result differs from the baseline's: %s\n",
                     what);
        std::exit(1);
    }
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QLocale locale(u"en_US"_s);
    const QList<FileInfo> files = listing();
    const QString after = u"a"_s;

    // Everything the index makes for one listing: the three orders and the folded names.
    const double build = medianMs(5, [&] {
        return timeMs([&] {
            const FileFilterIndex index(files, locale);
            for (SortOption option : allSortOptions())
                index.select(after, option, SortOrder::ascending);
        });
    });

    FilteredFilesModel model;
    model.setLocale(locale);
    // A listing as it arrives: a new index with nothing made yet, shown by name without a search.
    auto arrive = [&] {
        model.setFiles({});
        model.setSearchText({});
        model.setSortOption(SortOption::name);
        model.setSortOrder(SortOrder::ascending);
        model.setFiles(files);
    };

    // The first letter typed into the empty search field of a fresh listing.
    std::vector<double> firstKeys;
    for (int listing = 0; listing < 21; ++listing) {
        arrive();
        firstKeys.push_back(timeMs([&] { model.setSearchText(after); }));
    }
    // The first change to size and the first to date, each on a fresh listing; the worse counts.
    std::vector<double> firstSorts;
    std::vector<double> firstSizes;
    std::vector<double> firstDates;
    for (int listing = 0; listing < 11; ++listing) {
        arrive();
        const double size = timeMs([&] { model.setSortOption(SortOption::size); });
        arrive();
        const double date = timeMs([&] { model.setSortOption(SortOption::date); });
        firstSizes.push_back(size);
        firstDates.push_back(date);
        firstSorts.push_back(std::max(size, date));
    }

    // The same keystroke again on a listing whose folded names are already made.
    arrive();
    model.setSearchText(after);
    const double keystroke = medianMs(31, [&] {
        model.setSearchText({});
        return timeMs([&] { model.setSearchText(after); });
    });
    const QList<FileInfo> fast = modelRows(model);

    QList<FileInfo> slow;
    const double naiveMs = medianMs(3, [&] {
        return timeMs(
            [&] { slow = naive(files, after, SortOption::name, SortOrder::ascending, locale); });
    });
    require(fast == slow, "keystroke result");

    const double sortChange = medianMs(11, [&] {
        model.setSortOption(SortOption::name);
        return timeMs([&] { model.setSortOption(SortOption::size); });
    });

    // Every other sort choice must agree with the straightforward way too.
    for (SortOption option : allSortOptions()) {
        for (SortOrder order : {SortOrder::ascending, SortOrder::descending}) {
            model.setSortOption(option);
            model.setSortOrder(order);
            require(modelRows(model) == naive(files, after, option, order, locale),
                    qPrintable(textValue(option)));
        }
    }

    std::printf("entries %d, folders %lld, kept by \"%s\": %lld\n", kEntries,
                qlonglong(std::count_if(files.begin(), files.end(),
                                        [](const FileInfo &f) { return f.isfolder; })),
                qPrintable(after), qlonglong(fast.size()));
    std::printf("first keystroke over %zu fresh listings: median %.2f ms, max %.2f ms\n",
                firstKeys.size(), median(firstKeys),
                *std::max_element(firstKeys.begin(), firstKeys.end()));
    std::printf("first sort change over %zu fresh listings: size median %.2f ms, date median "
                "%.2f ms, worst %.2f ms\n",
                firstSorts.size(), median(firstSizes), median(firstDates),
                *std::max_element(firstSorts.begin(), firstSorts.end()));
    std::printf("BENCH filter_first_key_100k_ms %.2f ms\n", percentile95(firstKeys));
    std::printf("BENCH sort_first_change_100k_ms %.2f ms\n", median(firstSorts));
    std::printf("BENCH filter_sort_100k_ms %.2f ms\n", keystroke);
    std::printf("BENCH filter_sort_naive_100k_ms %.2f ms\n", naiveMs);
    std::printf("BENCH filter_sort_vs_naive %.1f x\n", naiveMs / keystroke);
    std::printf("BENCH filter_sort_change_100k_ms %.2f ms\n", sortChange);
    std::printf("BENCH filter_index_build_100k_ms %.2f ms\n", build);
    std::printf("goals: filter_first_key_100k_ms <= 8, sort_first_change_100k_ms <= 8\n");
    return 0;
}
