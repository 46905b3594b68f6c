// SPDX-License-Identifier: Apache-2.0
#include "browser/FileFilter.h"
#include "browser/Parallel.h"

#include <QCollator>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <limits>
#include <thread>
#include <vector>

using namespace quorvel;
using namespace Qt::StringLiterals;

namespace {

// Checks how a file listing is searched and sorted, by running small hand-written tables and large
// generated listings through filteredFiles, FileFilterIndex, FileNameOrder and
// localizedCaseInsensitiveContains. The helpers up here build listings and compute expected orders
// by slower, plainer means; the test slots below compare the two. Generated listings come from
// fixed seeds, so a failing row fails again on the next run. Two rules run through the tests:
// folders come before files in both directions, and descending is the exact mirror of ascending
// within each of those two groups. Index tests also check that the result does not depend on
// threads or on which searches came before.
FileInfo file(const QString &name, qint64 size = 0, qint64 modified = 0) {
    FileInfo info;
    info.filename = name;
    info.filesize = size;
    info.modified = modified;
    return info;
}

// The default size of 4096 is larger than the file sizes in the small tables, so a folder ranked
// among the files by size would show up in the wrong place.
FileInfo folder(const QString &name, qint64 size = 4096, qint64 modified = 0) {
    FileInfo info = file(name, size, modified);
    info.isfolder = true;
    return info;
}

// Sizes and dates stay zero, so under those two options all entries tie and come back in listing
// order.
QList<FileInfo> files(const QStringList &names) {
    QList<FileInfo> list;
    for (const QString &name : names)
        list.append(file(name));
    return list;
}

QStringList names(const QList<FileInfo> &list) {
    QStringList out;
    for (const FileInfo &info : list)
        out.append(info.filename);
    return out;
}

// The order stated the other way round: keys compared in the opposite direction for
// descending, ties broken by position in the filtered list.
QList<FileInfo> referenceOrder(const QList<FileInfo> &listing, const QString &search,
                               SortOption option, SortOrder order, const QLocale &locale) {
    // Each kept entry carries its position among the matches, taken before the append, so the
    // first gets 0. No two positions are equal, which gives std::sort a total order although it is
    // not stable.
    QList<std::pair<FileInfo, qsizetype>> kept;
    for (const FileInfo &info : listing) {
        // The matching rule is the tested function itself, so this reference checks order and
        // grouping independently but not the matching. The search rows further down pin that with
        // literal answers.
        if (localizedCaseInsensitiveContains(info.filename, search, locale))
            kept.append({info, kept.size()});
    }
    const FileNameOrder names(locale);
    // Gives a negative, zero or positive result. Numbers are compared rather than subtracted,
    // because the difference of two 64-bit extremes overflows and narrowing it to int could lose
    // the sign.
    auto key = [&](const FileInfo &a, const FileInfo &b) {
        switch (option) {
        case SortOption::name:
            return names.compare(a.filename, b.filename);
        case SortOption::size:
            return a.filesize < b.filesize ? -1 : int(a.filesize > b.filesize);
        case SortOption::date:
            return a.modified < b.modified ? -1 : int(a.modified > b.modified);
        }
        return 0;
    };
    std::sort(kept.begin(), kept.end(), [&](const auto &a, const auto &b) {
        // Decided before the direction is looked at, so folders lead in descending order too.
        if (a.first.isfolder != b.first.isfolder)
            return a.first.isfolder;
        // Swapping the arguments turns the direction round and still leaves ties at zero. With
        // sizes 5 and 10, descending compares 10 against 5, gets 1, and so puts the 5 later.
        const int c = order == SortOrder::ascending ? key(a.first, b.first) : key(b.first, a.first);
        if (c != 0)
            return c < 0;
        // Ties turn round as well: equal entries at positions 0, 1, 2 come out as 2, 1, 0 in
        // descending order.
        return order == SortOrder::ascending ? a.second < b.second : a.second > b.second;
    });
    QList<FileInfo> out;
    for (const auto &entry : kept)
        out.append(entry.first);
    return out;
}

// Folders then files, each by QCollator's case-sensitive numeric keys and then by code units.
// Not quite referenceOrder: ICU's sort keys and its comparison disagree over some mixes of
// digits from different scripts, and the index goes by the keys.
QList<FileInfo> collatorKeyOrder(const QList<FileInfo> &listing, const QLocale &locale) {
    // Qt collates C by code points; file names there follow the root collation.
    QLocale collation = locale.collation();
    if (collation.language() == QLocale::C)
        collation = QLocale(QLocale::English);
    QCollator collator(collation);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseSensitive);
    // The key is made once per name and kept beside its entry, so the sort compares ready keys
    // instead of collating the strings anew at each comparison.
    QList<std::pair<QCollatorSortKey, FileInfo>> keyed;
    for (const FileInfo &info : listing)
        keyed.append({collator.sortKey(info.filename), info});
    // Stable, so entries with the same folder flag and the same name stay in listing order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        if (a.second.isfolder != b.second.isfolder)
            return a.second.isfolder;
        if (const int c = a.first.compare(b.first))
            return c < 0;
        // Equal keys do not mean equal strings: a decomposed é can share its key with the composed
        // one. Code units then put the decomposed form first, since e is 0x65 and é is 0xE9.
        return a.second.filename < b.second.filename;
    });
    QList<FileInfo> out;
    for (const auto &entry : keyed)
        out.append(entry.second);
    return out;
}

// Takes its list by value, so the caller's list keeps its order and the result can be used inside
// a comparison.
QStringList reversed(QStringList list) {
    std::reverse(list.begin(), list.end());
    return list;
}

// Letters, digits and spaces that case, accents, Turkic i and numeric order all treat apart.
const QStringList kMixedPieces = {u"a"_s, u"A"_s, u"b"_s, u"é"_s,  u"e\u0301"_s,
                                  u"ß"_s, u"1"_s, u"2"_s, u"10"_s, u"0"_s,
                                  u" "_s, u"İ"_s, u"ı"_s, u"I"_s,  u"i"_s};

// `count` distinct names of one to six pieces, about one in ten a folder, with sizes and dates
// that repeat often.
QList<FileInfo> randomListing(int count, const QStringList &pieces, quint32 seed) {
    // The same count, pieces and seed give the same listing. Adding or reordering random calls
    // below changes every listing built here.
    QRandomGenerator random(seed);
    QList<FileInfo> listing;
    QSet<QString> taken;
    while (listing.size() < count) {
        QString name;
        // bounded(6) gives 0 to 5, so n starts at 1 to 6 and a name is never empty unless its
        // pieces are.
        for (int n = 1 + random.bounded(6); n > 0; --n)
            name += pieces[random.bounded(int(pieces.size()))];
        // A repeated name is dropped and drawn again, so the loop ends only if the pieces can form
        // enough distinct names. Distinct here means by code units: é composed and é decomposed
        // both stay.
        if (taken.contains(name))
            continue;
        taken.insert(name);
        // Folder sizes are 0 to 2, file sizes 0 to 49 and dates 0 to 19. In a listing of thousands
        // this forces long runs of equal keys, where a wrong tie-break shows.
        FileInfo info = random.bounded(10) == 0 ? folder(name, random.bounded(3))
                                                : file(name, random.bounded(50));
        info.modified = random.bounded(20);
        listing.append(info);
    }
    return listing;
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot named with the ending _data fills
// the table for its partner. The partner then runs once per row and reads the columns by name
// through QFETCH, so column names and types must match on both sides.
class FileFilterTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a listing, a search, an option and a direction, with the names expected in
    // order. The answers are written by hand, so they do not depend on referenceOrder.
    void derivedSequence_data() {
        QTest::addColumn<QList<FileInfo>>("listing");
        QTest::addColumn<QString>("search");
        QTest::addColumn<SortOption>("option");
        QTest::addColumn<SortOrder>("order");
        QTest::addColumn<QStringList>("expected");
        const auto asc = SortOrder::ascending;
        const auto desc = SortOrder::descending;

        const QList<FileInfo> docs = files({u"Report.docx"_s, u"notes.md"_s, u"doc.txt"_s});
        // The search matches inside a name as well as at its start: Report.docx and doc.txt both
        // contain it, notes.md does not.
        QTest::addRow("DOC finds any case") << docs << u"DOC"_s << SortOption::name << asc
                                            << QStringList{u"doc.txt"_s, u"Report.docx"_s};
        QTest::addRow("no match is empty")
            << docs << u"xyz"_s << SortOption::name << asc << QStringList{};
        QTest::addRow("empty listing")
            << QList<FileInfo>{} << QString() << SortOption::name << asc << QStringList{};
        QTest::addRow("empty listing, search")
            << QList<FileInfo>{} << u"a"_s << SortOption::size << desc << QStringList{};

        // The second name holds é as one character and the third as e followed by U+0301. They
        // must be treated as the same letter in the search, and as a different letter from plain
        // e.
        const QList<FileInfo> cafes = files({u"cafe.txt"_s, u"café.txt"_s, u"cafe\u0301 2.txt"_s});
        QTest::addRow("acute e skips plain e") << cafes << u"é"_s << SortOption::name << asc
                                               << QStringList{u"cafe\u0301 2.txt"_s, u"café.txt"_s};
        QTest::addRow("plain e skips both accented forms")
            << cafes << u"cafe"_s << SortOption::name << asc << QStringList{u"cafe.txt"_s};
        QTest::addRow("decomposed search finds both forms")
            << cafes << u"E\u0301"_s << SortOption::name << asc
            << QStringList{u"cafe\u0301 2.txt"_s, u"café.txt"_s};

        // Among these names the tab must not count as a space, and a search of one blank must not
        // turn into an empty search, which would keep all four.
        const QList<FileInfo> spaced = files({u"a b.txt"_s, u"ab.txt"_s, u"x "_s, u"a\tb"_s});
        QTest::addRow("one space is not trimmed")
            << spaced << u" "_s << SortOption::name << asc << QStringList{u"a b.txt"_s, u"x "_s};

        // Ranked with the files, A would come last in ascending order, after 5 and 10. Grouping
        // puts it first both ways, and only B and C change places.
        const QList<FileInfo> sized = {folder(u"A"_s, 4096), file(u"B"_s, 10), file(u"C"_s, 5)};
        QTest::addRow("size ascending")
            << sized << QString() << SortOption::size << asc << QStringList{u"A"_s, u"C"_s, u"B"_s};
        QTest::addRow("size descending, folder still first")
            << sized << QString() << SortOption::size << desc
            << QStringList{u"A"_s, u"B"_s, u"C"_s};

        // Both dates are 100, so the listing position decides. Descending must give Y before X; a
        // stable sort with only the key comparison turned round would leave X first.
        const QList<FileInfo> sameDate = {file(u"X"_s, 1, 100), file(u"Y"_s, 2, 100)};
        QTest::addRow("equal dates keep listing order")
            << sameDate << QString() << SortOption::date << asc << QStringList{u"X"_s, u"Y"_s};
        QTest::addRow("equal dates reversed descending")
            << sameDate << QString() << SortOption::date << desc << QStringList{u"Y"_s, u"X"_s};
        // Read as unsigned, -5 would become a huge number and "old" would come last.
        QTest::addRow("dates are signed")
            << QList<FileInfo>{file(u"new"_s, 0, 5), file(u"old"_s, 0, -5)} << QString()
            << SortOption::date << asc << QStringList{u"old"_s, u"new"_s};

        // Character by character file10 would precede file2, and by code units the capital F would
        // lead. Comparing numbers by value and ignoring case gives 1, 2, 10.
        const QList<FileInfo> numbered = files({u"file10"_s, u"File2"_s, u"file1"_s});
        QTest::addRow("digit runs by value") << numbered << QString() << SortOption::name << asc
                                             << QStringList{u"file1"_s, u"File2"_s, u"file10"_s};
        QTest::addRow("digit runs by value, descending")
            << numbered << QString() << SortOption::name << desc
            << QStringList{u"file10"_s, u"File2"_s, u"file1"_s};

        // The folders stand between the files in the listing, and Zeta would follow both files by
        // name, so a sort that forgets the grouping fails.
        const QList<FileInfo> mixed = {file(u"b.txt"_s), folder(u"Zeta"_s), file(u"A.txt"_s),
                                       folder(u"alpha"_s)};
        QTest::addRow("folders first by name")
            << mixed << QString() << SortOption::name << asc
            << QStringList{u"alpha"_s, u"Zeta"_s, u"A.txt"_s, u"b.txt"_s};
        QTest::addRow("folders first by name, descending")
            << mixed << QString() << SortOption::name << desc
            << QStringList{u"Zeta"_s, u"alpha"_s, u"b.txt"_s, u"A.txt"_s};
        // Zeta and alpha match through a small a, A.txt through its capital, and b.txt drops out.
        // The remaining folders still lead, in descending order among themselves.
        QTest::addRow("filter then folders first")
            << mixed << u"A"_s << SortOption::name << desc
            << QStringList{u"Zeta"_s, u"alpha"_s, u"A.txt"_s};
    }

    void derivedSequence() {
        QFETCH(QList<FileInfo>, listing);
        QFETCH(QString, search);
        QFETCH(SortOption, option);
        QFETCH(SortOrder, order);
        QFETCH(QStringList, expected);
        // Fixed, so the expected names do not depend on the machine's own locale settings.
        const QLocale locale(u"en_US"_s);
        QCOMPARE(names(filteredFiles(listing, search, option, order, locale)), expected);
        // The listing as given is not the listing shown, so a second run sees the same input.
        QCOMPARE(names(filteredFiles(listing, search, option, order, locale)), expected);
    }

    // Each row asks whether the search occurs in the name under a locale. The rows require case to
    // be ignored, accents to count, composed and decomposed spellings to be equal, and a hit not
    // to end just before a mark belonging to its last letter.
    void search_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("found");

        // Full case folding: the sharp s is "ss" in any case, capital or not.
        QTest::addRow("de STRASSE finds Straße")
            << u"de_DE"_s << u"Straße 5.pdf"_s << u"STRASSE"_s << true;
        QTest::addRow("de straße finds STRASSE")
            << u"de_DE"_s << u"STRASSE.txt"_s << u"straße"_s << true;
        QTest::addRow("de capital sharp s") << u"de_DE"_s << u"GROẞ.txt"_s << u"groß"_s << true;
        QTest::addRow("de ss finds ß") << u"de_DE"_s << u"Maße.pdf"_s << u"masse"_s << true;
        QTest::addRow("de Ä finds ä") << u"de_DE"_s << u"Ärger.txt"_s << u"ärg"_s << true;
        QTest::addRow("de a misses ä") << u"de_DE"_s << u"Ärger.txt"_s << u"arg"_s << false;
        QTest::addRow("de ä misses a") << u"de_DE"_s << u"Arger.txt"_s << u"ä"_s << false;
        QTest::addRow("de decomposed umlaut")
            << u"de_DE"_s << u"A\u0308rger.txt"_s << u"är"_s << true;

        QTest::addRow("fr É finds é") << u"fr_FR"_s << u"Été 2019"_s << u"été"_s << true;
        QTest::addRow("fr decomposed name")
            << u"fr_FR"_s << u"E\u0301te\u0301"_s << u"été"_s << true;
        QTest::addRow("fr decomposed search")
            << u"fr_FR"_s << u"Été"_s << u"e\u0301te\u0301"_s << true;
        QTest::addRow("fr ete misses été") << u"fr_FR"_s << u"Été"_s << u"ete"_s << false;
        // A plain scan of the code units would find e before the mark. The letter there is é, so
        // the hit must be refused.
        QTest::addRow("fr ete misses decomposed été")
            << u"fr_FR"_s << u"E\u0301te\u0301"_s << u"ete"_s << false;
        QTest::addRow("fr été misses ete") << u"fr_FR"_s << u"ete.txt"_s << u"été"_s << false;
        QTest::addRow("fr è is not é") << u"fr_FR"_s << u"père"_s << u"é"_s << false;
        QTest::addRow("fr ç in capitals") << u"fr_FR"_s << u"garçon"_s << u"GARÇ"_s << true;
        QTest::addRow("fr c misses decomposed ç")
            << u"fr_FR"_s << u"garc\u0327on"_s << u"garc"_s << false;
        // The first two e carry marks and the last does not. A refusal at a marked letter must not
        // make the whole name fail.
        QTest::addRow("fr later plain e still found")
            << u"fr_FR"_s << u"e\u0301le\u0300ve"_s << u"ve"_s << true;
        // Normalising puts the dot below ahead of the circumflex whichever was typed first, so
        // both strings become the same single letter.
        QTest::addRow("fr marks stay in order")
            << u"fr_FR"_s << u"e\u0323\u0302"_s << u"e\u0302\u0323"_s << true;

        QTest::addRow("tr İ finds i") << u"tr_TR"_s << u"liste.txt"_s << u"LİSTE"_s << true;
        QTest::addRow("tr I finds ı") << u"tr_TR"_s << u"ılık.txt"_s << u"ILIK"_s << true;
        QTest::addRow("tr I misses i") << u"tr_TR"_s << u"liste.txt"_s << u"LISTE"_s << false;
        QTest::addRow("tr i misses I") << u"tr_TR"_s << u"IRMAK"_s << u"irmak"_s << false;
        QTest::addRow("tr decomposed İ finds i")
            << u"tr_TR"_s << u"liste"_s << u"LI\u0307STE"_s << true;
        QTest::addRow("en İ misses i") << u"en_US"_s << u"liste.txt"_s << u"LİSTE"_s << false;
        QTest::addRow("en I misses ı") << u"en_US"_s << u"ılık.txt"_s << u"ILIK"_s << false;
        QTest::addRow("en I finds i") << u"en_US"_s << u"liste.txt"_s << u"LISTE"_s << true;
        // Outside Turkic locales full folding turns İ into i followed by a combining dot. The
        // plain i of the search would then stop in front of a mark, so it misses.
        QTest::addRow("en i misses İ") << u"en_US"_s << u"İzmir"_s << u"izmir"_s << false;
        QTest::addRow("en İ finds İ") << u"en_US"_s << u"İzmir"_s << u"İZMIR"_s << true;

        // The capital sigma and both small forms fold to one letter, so the form used at the end
        // of a word finds the others.
        QTest::addRow("el final sigma") << u"el_GR"_s << u"ΟΔΟΣ.txt"_s << u"ς"_s << true;
        QTest::addRow("el medial sigma") << u"el_GR"_s << u"οδος"_s << u"Σ"_s << true;
        // The capital with diaeresis has no composed form with the acute accent. After folding,
        // the small letter does, so the text must be composed again once folded to meet the name's
        // single character.
        QTest::addRow("el folding then composing")
            << u"el_GR"_s << u"ΐ.txt"_s << u"\u03AA\u0301"_s << true;
        // No single character exists for x with an acute, so composing leaves the mark standing.
        // The match has to look at what follows the x.
        QTest::addRow("mark without a precomposed letter")
            << u"en_US"_s << u"x\u0301.pdf"_s << u"x"_s << false;
        QTest::addRow("lone mark matches no letter")
            << u"en_US"_s << u"x\u0301.txt"_s << u"\u0301"_s << false;
        QTest::addRow("second accent on é") << u"fr_FR"_s << u"e\u0301\u0304"_s << u"é"_s << false;
        // This vowel sign is a mark whose combining class is zero, so a check on the class alone
        // would let the bare consonant match.
        QTest::addRow("vowel sign after consonant")
            << u"hi_IN"_s << u"\u0915\u093F"_s << u"\u0915"_s << false;
        // The mark lies beyond U+FFFF and takes two code units. Looking at one unit after the hit
        // sees just a surrogate, so the whole character has to be read.
        QTest::addRow("astral mark") << u"en_US"_s << u"🙂\U0001D165"_s << u"🙂"_s << false;
        QTest::addRow("astral characters") << u"en_US"_s << u"📁 Photos"_s << u"📁 photo"_s << true;
        QTest::addRow("empty search") << u"en_US"_s << u"x"_s << QString() << true;

        // Names of characters that fold one by one take a quicker way than whole-name folding;
        // characters that composing changes, or that compose with their neighbours, must not.
        QTest::addRow("compatibility singleton composes first")
            << u"en_US"_s << u"\u1FEE.txt"_s << u"\u0385"_s << true;
        // Normalising replaces this ideograph with its unified counterpart even in composed form,
        // so text with no combining marks can still need it.
        QTest::addRow("CJK compatibility ideograph")
            << u"ja_JP"_s << u"\uF900 memo"_s << u"\u8C48"_s << true;
        QTest::addRow("conjoining jamo compose")
            << u"ko_KR"_s << u"\u1100\u1161.txt"_s << u"\uAC00"_s << true;
        // The two points have different combining classes and sort into one fixed order. Without
        // that step the name and the search stay different strings.
        QTest::addRow("points put in canonical order")
            << u"he_IL"_s << u"\u05D0\u0591\u05B0.txt"_s << u"\u05D0\u05B0\u0591"_s << true;
        QTest::addRow("Angstrom sign finds å")
            << u"sv_SE"_s << u"\u212B report"_s << u"å"_s << true;
        // Folding makes the name one character longer, as ß becomes ss, so positions in the folded
        // text do not line up with those in the name.
        QTest::addRow("plain letters beside a sharp s")
            << u"de_DE"_s << u"Grüße aus Köln.txt"_s << u"GRÜSSE AUS K"_s << true;
    }

    void search() {
        QFETCH(QString, locale);
        QFETCH(QString, name);
        QFETCH(QString, search);
        QFETCH(bool, found);
        QCOMPARE(localizedCaseInsensitiveContains(name, search, QLocale(locale)), found);
        // The listing scan must decide exactly as the single-name test does.
        const QList<FileInfo> listing = files({u"before"_s, name, u"after"_s});
        // The name stands between two others, so a hit has to be credited to the right row. The
        // check asks for the name alone because the neighbours may match too: an empty search
        // keeps all three.
        const QStringList kept = names(filteredFiles(listing, search, SortOption::name,
                                                     SortOrder::ascending, QLocale(locale)));
        QCOMPARE(kept.contains(name), found);
    }

    // The listing is scanned as one text; a hit across two names or cut off by a mark that
    // belongs to the name must not count, and a later good hit in the same name must.
    void scanMatchesNameByName_data() {
        QTest::addColumn<QString>("locale");
        QTest::addRow("en") << u"en_US"_s;
        QTest::addRow("tr") << u"tr_TR"_s;
    }

    void scanMatchesNameByName() {
        QFETCH(QString, locale);
        // Neighbours are chosen to tempt a scan across names: "ab" before "cd" forms "bc", which
        // no single name here contains. In the name made of é and then e, a search for e must pass
        // over the first letter and accept the last. The empty name must not shift the rows after
        // it.
        const QStringList listing = {
            u"ab"_s,      u"cd"_s,       u""_s,    u"b"_s, u"c"_s,       u"e\u0301"_s,
            u"e"_s,       u"e\u0301e"_s, u"ée"_s,  u"é"_s, u"Strasse"_s, u"ß"_s,
            u"s"_s,       u"İ"_s,        u"I"_s,   u"ı"_s, u"i"_s,       u"ii"_s,
            u"\u0301x"_s, u"x\u0301"_s,  u"aaa"_s, u"a"_s, u"aa"_s,      u"🙂\U0001D165"_s,
            u"🙂"_s,
        };
        const QStringList searches = {u"bc"_s, u"b"_s, u"e"_s,  u"é"_s,    u"ee"_s,
                                      u"ss"_s, u"S"_s, u"ß"_s,  u"i"_s,    u"I"_s,
                                      u"İ"_s,  u"x"_s, u"aa"_s, u"🙂"_s, u"cde"_s};
        const QLocale loc(locale);
        const FileFilterIndex index(files(listing), loc);
        for (const QString &search : searches) {
            // Judged name by name with the single-name function, which cannot see a neighbour.
            QStringList expected;
            for (const QString &name : listing) {
                if (localizedCaseInsensitiveContains(name, search, loc))
                    expected.append(name);
            }
            QStringList kept;
            // select returns row numbers of the listing. All sizes are zero, so ascending by size
            // leaves the matches in listing order and they can be compared with the expected list
            // directly.
            for (qsizetype row : index.select(search, SortOption::size, SortOrder::ascending))
                kept.append(listing[row]);
            QVERIFY2(kept == expected, qPrintable(search));
        }
    }

    // Each row lists its names already in the ascending order expected. The names in a row must be
    // distinct by code units, or the row could not show a wrong order among them.
    void nameOrder_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("sorted");

        QTest::addRow("en case-insensitive, lower first on ties")
            << u"en_US"_s
            << QStringList{u"a"_s, u"A"_s, u"Abc"_s, u"ＡＢＣ"_s, u"abd"_s, u"b"_s, u"B"_s};
        // img_0009 and IMG_9 both count as nine and come before ten, and version 1.10 follows 1.9.
        QTest::addRow("en numbers")
            << u"en_US"_s << QStringList{u"img_0009"_s, u"IMG_9"_s,    u"IMG_0010"_s,
                                         u"v1.1.txt"_s, u"v1.9.txt"_s, u"v1.10.txt"_s};
        // Leading zeros do not change a number's value, so file001, file01 and file1 tie and code
        // units settle it, 0 being lower than 1. Case is settled earlier: by code units alone
        // File1 would come before file1.
        QTest::addRow("en equal numbers by code units")
            << u"en_US"_s << QStringList{u"file 1"_s, u"file001"_s, u"file01"_s,
                                         u"file1"_s,  u"File1"_s,   u"file1 "_s};
        QTest::addRow("en canonically equal names")
            << u"en_US"_s << QStringList{u"e\u0301"_s, u"é"_s, u"f"_s};
        QTest::addRow("fr accents")
            << u"fr_FR"_s << QStringList{u"ca"_s,   u"Ça va"_s, u"cb"_s,  u"eclair"_s, u"écrire"_s,
                                         u"Eden"_s, u"ete"_s,   u"été"_s, u"Être"_s};
        // coté comes before côte because their accents first differ at the second letter, where
        // plain o precedes ô.
        QTest::addRow("fr last accent decides")
            << u"fr_FR"_s << QStringList{u"cote"_s, u"coté"_s, u"côte"_s, u"côté"_s};
        // Canadian French weighs accents from the end of the word, so côte comes before coté: at
        // the last letter plain e precedes é.
        QTest::addRow("fr-CA first accent decides")
            << u"fr_CA"_s << QStringList{u"cote"_s, u"côte"_s, u"coté"_s, u"côté"_s};
        QTest::addRow("de umlauts with their vowels")
            << u"de_DE"_s
            << QStringList{u"Apfel"_s, u"Äpfel"_s, u"Bär"_s, u"Ofen"_s, u"Öl"_s, u"Zebra"_s};
        // Straße ranks with the ss spellings and ahead of the longer Strassen, so ß counts as two
        // letters and differs from them only in the later tie-breaks.
        QTest::addRow("de sharp s")
            << u"de_DE"_s
            << QStringList{u"Strase"_s, u"Strasse"_s, u"STRASSE"_s, u"Straße"_s, u"Strassen"_s};
        // The same names as in the German row, but Swedish treats Ä and Ö as letters of their own
        // after Z.
        QTest::addRow("sv umlauts after z")
            << u"sv_SE"_s
            << QStringList{u"Apfel"_s, u"Bär"_s, u"Ofen"_s, u"Zebra"_s, u"Äpfel"_s, u"Öl"_s};
        // Plain code point order would put B before a, é after f and File10 before file2. The C
        // locale must give none of these.
        QTest::addRow("C still by value and accent")
            << u"C"_s << QStringList{u"a"_s, u"B"_s, u"é"_s, u"f"_s, u"file2"_s, u"File10"_s};
        QTest::addRow("tr dotless i before i")
            << u"tr_TR"_s
            << QStringList{u"hava"_s, u"ılık"_s, u"Irmak"_s, u"iğne"_s, u"İzmir"_s, u"jeton"_s};
    }

    void nameOrder() {
        QFETCH(QString, locale);
        QFETCH(QStringList, sorted);
        const QLocale loc(locale);
        // Starting from the reverse and moving one name round each time feeds in every rotation,
        // ending with the full reverse. The result must not depend on where a name stood in the
        // listing.
        QStringList input = reversed(sorted);
        for (int shift = 0; shift < sorted.size(); ++shift) {
            std::rotate(input.begin(), input.begin() + 1, input.end());
            const QList<FileInfo> listing = files(input);
            QCOMPARE(names(filteredFiles(listing, {}, SortOption::name, SortOrder::ascending, loc)),
                     sorted);
            // An exact mirror can be asked for because the names are distinct and no listing order
            // tie is left.
            QCOMPARE(
                names(filteredFiles(listing, {}, SortOption::name, SortOrder::descending, loc)),
                reversed(sorted));
        }
    }

    // The index sorts by one case-sensitive key per name; it must agree with the comparison
    // chain everywhere, most of all among names the case-insensitive collation holds equal.
    void orderIsTotal_data() {
        QTest::addColumn<QString>("locale");
        for (const char *name : {"en_US", "fr_CA", "de_DE", "sv_SE", "tr_TR", "ja_JP"})
            QTest::addRow("%s", name) << QString::fromLatin1(name);
    }

    void orderIsTotal() {
        QFETCH(QString, locale);
        const QLocale loc(locale);
        // Nine stems, six numbers and three suffixes give 162 names, many of them alike but for
        // case, width, accent spelling or padding zeros.
        QStringList pool;
        for (const QString &stem :
             {u"a"_s, u"A"_s, u"ａ"_s, u"á"_s, u"a\u0301"_s, u"Á"_s, u"ı"_s, u"İ"_s, u"i"_s})
            for (const QString &number : {u""_s, u"1"_s, u"01"_s, u"001"_s, u" 1"_s, u"-1"_s})
                for (const QString &suffix : {u""_s, u".txt"_s, u".TXT"_s})
                    pool.append(stem + number + suffix);

        const FileNameOrder order(loc);
        for (const QString &a : std::as_const(pool)) {
            for (const QString &b : std::as_const(pool)) {
                const int ab = order.compare(a, b);
                // Zero is allowed only for the same string. If two different names compared equal,
                // their order would fall back on the listing.
                QVERIFY2((ab == 0) == (a == b), qPrintable(a + u" ~ "_s + b));
                // Swapping the arguments must swap the sign, or the sort below would have no
                // consistent order to work with.
                QVERIFY2((ab < 0) == (order.compare(b, a) > 0), qPrintable(a + u" ~ "_s + b));
            }
        }
        QStringList expected = pool;
        std::sort(expected.begin(), expected.end(),
                  [&](const QString &a, const QString &b) { return order.compare(a, b) < 0; });
        // The pool holds no duplicates, so each name must come strictly before the next.
        for (qsizetype i = 1; i < expected.size(); ++i)
            QVERIFY(order.compare(expected[i - 1], expected[i]) < 0);
        QCOMPARE(names(filteredFiles(files(pool), {}, SortOption::name, SortOrder::ascending, loc)),
                 expected);
        // Fed in reverse and sorted descending, so the names meet the sort in another order and
        // must still end as the exact mirror.
        QCOMPARE(names(filteredFiles(files(reversed(pool)), {}, SortOption::name,
                                     SortOrder::descending, loc)),
                 reversed(expected));
    }

    // Sizes and dates as signed 64-bit numbers, across the whole range and differing in any byte.
    void numbersSortSigned_data() {
        QTest::addColumn<QList<qint64>>("numbers");
        const qint64 min = std::numeric_limits<qint64>::min();
        const qint64 max = std::numeric_limits<qint64>::max();
        QTest::addRow("negative and positive") << QList<qint64>{5, -1, 0, -300, 300, 1};
        // The lowest and highest values are where subtracting overflows and where an unsigned
        // reading turns the order round.
        QTest::addRow("extremes") << QList<qint64>{max, 0, min, -1, max - 1, min + 1};
        // The low four bytes are all zero, so a comparison cut down to 32 bits would see four
        // equal numbers.
        QTest::addRow("high bytes only")
            << QList<qint64>{qint64(3) << 56, qint64(1) << 40, qint64(2) << 48, qint64(1) << 56};
        // The first two numbers share their high bytes and differ in the lowest, while 3 has no
        // high bytes at all. The order is 3, 2 shifted by 32, then the two large ones by their
        // last byte.
        QTest::addRow("low and high bytes")
            << QList<qint64>{(qint64(1) << 48) + 2, (qint64(1) << 48) + 1, 3, (qint64(2) << 32)};
        // Entries are named f0 to f3 and f1 is the folder, so ascending gives f1, f0, f2, f3 and
        // descending f1, f3, f2, f0.
        QTest::addRow("all equal") << QList<qint64>{7, 7, 7, 7};
    }

    void numbersSortSigned() {
        QFETCH(QList<qint64>, numbers);
        QList<FileInfo> listing;
        for (qsizetype i = 0; i < numbers.size(); ++i) {
            // A folder among the files still comes first.
            FileInfo info = i == 1 ? folder(u"f%1"_s.arg(i), numbers[i], numbers[i])
                                   : file(u"f%1"_s.arg(i), numbers[i], numbers[i]);
            listing.append(info);
        }
        const QLocale locale(u"en_US"_s);
        for (SortOption option : {SortOption::size, SortOption::date}) {
            for (SortOrder order : {SortOrder::ascending, SortOrder::descending}) {
                // Names follow from the position in the list and are distinct, so comparing names
                // is enough to show where each number went.
                QCOMPARE(names(filteredFiles(listing, {}, option, order, locale)),
                         names(referenceOrder(listing, {}, option, order, locale)));
            }
        }
    }

    void descendingReversesEachGroup_data() {
        QTest::addColumn<SortOption>("option");
        QTest::addRow("name") << SortOption::name;
        QTest::addRow("size") << SortOption::size;
        QTest::addRow("date") << SortOption::date;
    }

    void descendingReversesEachGroup() {
        QFETCH(SortOption, option);
        // Plenty of equal keys in each group, with the names equal only in the collation.
        const QList<FileInfo> listing = {
            file(u"b"_s, 5, 7),      folder(u"D"_s, 0, 1),   file(u"a"_s, 5, 7),
            folder(u"d"_s, 0, 1),    file(u"A"_s, 5, 7),     file(u"c"_s, 1, 3),
            folder(u"ｄ"_s, 0, 1),   file(u"B"_s, 9, 7),     folder(u"e"_s, 8, 2),
            file(u"file01"_s, 5, 7), file(u"file1"_s, 5, 7),
        };
        const QLocale locale(u"en_US"_s);
        const QList<FileInfo> ascending =
            filteredFiles(listing, {}, option, SortOrder::ascending, locale);
        const QList<FileInfo> descending =
            filteredFiles(listing, {}, option, SortOrder::descending, locale);

        const qsizetype folders = std::count_if(listing.begin(), listing.end(),
                                                [](const FileInfo &f) { return f.isfolder; });
        // The expected list is the ascending result with each group turned round by itself.
        // Reversing the whole list would put the files first.
        QList<FileInfo> expected = ascending;
        std::reverse(expected.begin(), expected.begin() + folders);
        std::reverse(expected.begin() + folders, expected.end());
        QCOMPARE(names(descending), names(expected));
        // The mirror check compares two results of the same function, so it would not notice if
        // both mixed folders with files in a matching way. This fixes the boundary.
        for (qsizetype i = 0; i < ascending.size(); ++i)
            QCOMPARE(ascending[i].isfolder, i < folders);

        // Ascending keeps the listing order among equal keys.
        if (option == SortOption::size)
            QCOMPARE(names(ascending).mid(folders), (QStringList{u"c"_s, u"b"_s, u"a"_s, u"A"_s,
                                                                 u"file01"_s, u"file1"_s, u"B"_s}));
        // D, d and the full-width d share date 1, so they keep their places in the listing, and e
        // with date 2 comes last.
        if (option == SortOption::date)
            QCOMPARE(names(ascending).first(folders),
                     (QStringList{u"D"_s, u"d"_s, u"ｄ"_s, u"e"_s}));
    }

    // Large enough for the index to be built in blocks on several threads and merged, up to
    // rounds of merging that leave an odd run over.
    void largeListingMatchesReference_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("count");
        // The count is fixed, so it spans two blocks only while kParallelBlock lies between 2500
        // and 4999. A change to that constant means choosing new counts here.
        QTest::addRow("en, two blocks") << u"en_US"_s << 5000;
        QTest::addRow("tr, two blocks") << u"tr_TR"_s << 5000;
        // Three entries short of five blocks, so the last block is not full. Joining five runs in
        // pairs leaves one over, and so does joining the three that result.
        QTest::addRow("en, five blocks") << u"en_US"_s << 5 * int(kParallelBlock) - 3;
    }

    void largeListingMatchesReference() {
        QFETCH(QString, locale);
        QFETCH(int, count);
        const QLocale loc(locale);
        const QList<FileInfo> listing = randomListing(count, kMixedPieces, 7);
        // One index serves all the searches, options and directions below, so anything it keeps
        // from one request must not spoil the next.
        const FileFilterIndex index(listing, loc);
        // "ss" can match here only through the ß piece, and "I" matches different names in the two
        // locales. The empty search keeps the whole listing.
        for (const QString &search : {QString(), u"a"_s, u"I"_s, u"ss"_s}) {
            for (SortOption option : allSortOptions()) {
                for (SortOrder order : {SortOrder::ascending, SortOrder::descending}) {
                    // Whole entries are compared and not just names, so a name shown with another
                    // row's size or date fails too.
                    QVERIFY2(filteredFiles(listing, index, search, option, order) ==
                                 referenceOrder(listing, search, option, order, loc),
                             qPrintable(search + u' ' + textValue(option)));
                }
            }
        }
    }

    // The index reads ICU's sort keys itself; they must order every name as QCollator's keys
    // do, over names that reach every level of the collation, ignorable and unpaired code units
    // included, in locales with tailorings of every kind.
    void nameOrderAgreesWithCollator_data() {
        QTest::addColumn<QString>("locale");
        for (const char *name : {"en_US", "C", "fr_CA", "de_DE", "sv_SE", "da_DK", "tr_TR", "lt_LT",
                                 "ja_JP", "zh_CN", "ko_KR", "ar_EG", "sr_RS"})
            QTest::addRow("%s", name) << QString::fromLatin1(name);
    }

    void nameOrderAgreesWithCollator() {
        QFETCH(QString, locale);
        const QLocale loc(locale);
        // Letters that several locales place differently, such as aa, ch, ö and y, stand beside
        // digits of three scripts, ignorable characters and marks. The pieces are joined at
        // random, so a mark can land after any letter or at the start of a name. The lone
        // surrogate appended below is built from a QChar because a string literal cannot spell
        // one.
        QStringList pieces = {
            u"a"_s,  u"A"_s,  u"ａ"_s,     u"á"_s,          u"a\u0301"_s, u"Å"_s,  u"aa"_s,
            u"æ"_s,  u"ß"_s,  u"ss"_s,     u"ı"_s,          u"İ"_s,       u"i"_s,  u"I"_s,
            u"ch"_s, u"Ch"_s, u"ö"_s,      u"ø"_s,          u"y"_s,       u"ж"_s,  u"Ж"_s,
            u"1"_s,  u"01"_s, u"9"_s,      u"10"_s,         u"٣"_s,       u"２"_s, u" "_s,
            u"-"_s,  u"_"_s,  u"."_s,      u"\u00AD"_s,     u"東"_s,      u"京"_s, u"가"_s,
            u"ㄱ"_s, u"😀"_s,  u"\u200D"_s, u"\U0001D165"_s,
        };
        // Marks in both orders: only normalising first makes the two spellings collate alike.
        pieces.append({u"\u0323\u0301"_s, u"\u0301\u0323"_s, QString(QChar(0xD800))});
        // A little more than one block, so the result also depends on joining separately handled
        // parts.
        const QList<FileInfo> listing = randomListing(int(kParallelBlock) + 500, pieces, 11);
        QCOMPARE(names(filteredFiles(listing, {}, SortOption::name, SortOrder::ascending, loc)),
                 names(collatorKeyOrder(listing, loc)));
    }

    // Each part of an index is made on first use. Threads asking at once, for the same part or
    // for different ones, must each get what a single thread gets.
    void selectFromSeveralThreads() {
        const QLocale loc(u"en_US"_s);
        const QList<FileInfo> listing = randomListing(3 * int(kParallelBlock), kMixedPieces, 5);
        struct Ask {
            QString search;
            SortOption option;
            SortOrder order;
        };
        QList<Ask> asks;
        for (const QString &search : {QString(), u"a"_s, u"1"_s})
            for (SortOption option : allSortOptions())
                for (SortOrder order : {SortOrder::ascending, SortOrder::descending})
                    asks.append({search, option, order});

        // Answers every request on the test's own thread before others start, and these results
        // are the standard for the rounds below.
        const FileFilterIndex alone(listing, loc);
        QList<QList<qsizetype>> expected;
        for (const Ask &ask : std::as_const(asks))
            expected.append(alone.select(ask.search, ask.option, ask.order));

        for (int round = 0; round < 3; ++round) {
            // A new index for each round, because one that has already answered has its parts made
            // and would leave nothing for the threads to race over.
            const FileFilterIndex shared(listing, loc);
            // Sized before the threads start, so nothing is moved while they run and each thread
            // writes to its own element without a lock.
            std::vector<QList<qsizetype>> got(asks.size());
            {
                // A jthread joins when destroyed, so leaving this block waits for them all. The
                // results may be read only after that.
                std::vector<std::jthread> threads;
                for (qsizetype i = 0; i < asks.size(); ++i) {
                    // The row number is copied because the loop changes it while the thread runs.
                    // The rest is captured by reference and outlives the threads.
                    threads.emplace_back([&, i] {
                        got[i] = shared.select(asks[i].search, asks[i].option, asks[i].order);
                    });
                }
            }
            // Checked on the test's own thread: a failed QVERIFY2 returns from the function around
            // it, which inside a thread would be just the lambda.
            for (qsizetype i = 0; i < asks.size(); ++i)
                QVERIFY2(got[i] == expected[i], qPrintable(QString::number(i)));
        }
    }

    // One index keeps the last search's matches and, when the next search extends it, looks
    // only among them. Every step must still give what a fresh index gives, in both directions
    // and in every order, including where a longer needle ends in a mark that a shorter one
    // would have stopped before.
    void searchAfterSearchMatchesFreshIndex_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("typed");

        QTest::addRow("typing on") << u"en_US"_s << QStringList{u"a"_s, u"a1"_s, u"a1 "_s};
        QTest::addRow("deleting back")
            << u"en_US"_s << QStringList{u"a1 b"_s, u"a1 "_s, u"a1"_s, u"a"_s, QString()};
        // The longer search contains the shorter one at its end and not at its start.
        QTest::addRow("typing in front") << u"en_US"_s << QStringList{u"b"_s, u"ab"_s, u"1ab"_s};
        // "ax" does not contain "ab", so names matching it may be absent from the matches just
        // kept and have to be looked for in the whole listing.
        QTest::addRow("replacing a letter") << u"en_US"_s << QStringList{u"ab"_s, u"ax"_s};
        // A name whose x always carries the mark is refused for "x" but matches the second search.
        // The longer search therefore has matches that the shorter one did not.
        QTest::addRow("mark after the last letter")
            << u"en_US"_s << QStringList{u"x"_s, u"x́"_s, u"x́a"_s};
        // Typing the accent changes the last letter instead of adding one, so names with é need
        // not be among those kept for e.
        QTest::addRow("accent composing with the last letter")
            << u"fr_FR"_s << QStringList{u"e"_s, u"é"_s, u"ée"_s};
        // "SS" and "ß" fold to the same text, so those two steps must give the same names.
        QTest::addRow("capitals and sharp s")
            << u"de_DE"_s << QStringList{u"S"_s, u"SS"_s, u"ß"_s, u"ßa"_s};
        QTest::addRow("tr dotted and dotless i")
            << u"tr_TR"_s << QStringList{u"I"_s, u"IA"_s, u"İ"_s, u"İa"_s, u"ı"_s};
        QTest::addRow("same search twice") << u"en_US"_s << QStringList{u"1"_s, u"1"_s};
    }

    void searchAfterSearchMatchesFreshIndex() {
        QFETCH(QString, locale);
        QFETCH(QStringList, typed);
        const QLocale loc(locale);
        // The extra pieces make the x, marked x and capital S searches find something. Without
        // them those rows would compare little or nothing.
        const QStringList pieces = kMixedPieces + QStringList{u"x"_s, u"x́"_s, u"S"_s};
        // Several blocks, some names matching in every block and some in few, so that both the
        // names one by one and whole blocks are looked at.
        const QList<FileInfo> listing = randomListing(5 * int(kParallelBlock), pieces, 11);
        const FileFilterIndex index(listing, loc);
        // The same index goes on into the second direction, so the first search there follows the
        // last one typed and not a clean start.
        for (SortOrder order : {SortOrder::ascending, SortOrder::descending}) {
            for (const QString &search : typed) {
                // Made anew at each step, so it has no earlier search to build on.
                const FileFilterIndex fresh(listing, loc);
                QVERIFY2(index.select(search, SortOption::name, order) ==
                             fresh.select(search, SortOption::name, order),
                         qPrintable(search));
            }
        }
    }

    void sameNameTwiceKeepsListingOrder() {
        // The service should never list a name twice; if it does, both stay and keep order.
        const QList<FileInfo> listing = {file(u"x"_s, 1), file(u"x"_s, 2), file(u"w"_s, 3)};
        const QList<FileInfo> asc =
            filteredFiles(listing, {}, SortOption::name, SortOrder::ascending, QLocale(u"en_US"_s));
        const QList<FileInfo> desc = filteredFiles(listing, {}, SortOption::name,
                                                   SortOrder::descending, QLocale(u"en_US"_s));
        QCOMPARE(asc, (QList<FileInfo>{listing[2], listing[0], listing[1]}));
        // The pair turns round along with everything else: second x, first x, then w.
        QCOMPARE(desc, (QList<FileInfo>{listing[1], listing[0], listing[2]}));
    }
};

// Runs without a GUI application object, so no display is needed. The moc output is included
// because a class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(FileFilterTest)
#include "tst_filefilter.moc"
