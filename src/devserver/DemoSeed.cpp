// SPDX-License-Identifier: Apache-2.0
#include "devserver/DemoSeed.h"

#include "devserver/DemoDocuments.h"
#include "devserver/DemoPictures.h"
#include "devserver/Drive.h"
#include "devserver/ServiceState.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;
namespace fs = std::filesystem;

namespace quorvel::devserver {

namespace {

// Prepares the demo account and fills its drive with generated sample files. seedDemo settles the
// password first, then opens the drive, and only an empty drive goes on to writeDemoDrive, after
// which the welcome file is shared. The write functions run in a fixed order through one
// DemoWriter, which holds the random generator, the file count and a failure flag. Adding or
// moving a random draw therefore changes the content generated after it.
constexpr auto welcomeName = "Welcome.md";

// Writes files below one root and remembers whether any write failed, so the callers need not
// check each file. The flag is never cleared, and later files are still attempted after a failure.
class DemoWriter {
public:
    explicit DemoWriter(fs::path root)
        : m_root(std::move(root)) {}

    void write(const QString &path, const QByteArray &bytes) {
        const fs::path target = m_root / path.toStdString();
        std::error_code error;
        // The error is not examined here: if the parent folder is missing, the stream below cannot
        // open, and that sets the failure flag.
        fs::create_directories(target.parent_path(), error);
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(bytes.constData(), std::streamsize(bytes.size()));
        if (!out) {
            m_failed = true;
            return;
        }
        out.close();
        ++m_count;
        // Spread the modification times over the past year, so sorting by date shows something.
        const auto ago = std::uniform_int_distribution<long>(3600, 400L * 24 * 3600)(m_random);
        // The first entry is the access time, the second the modification time. Both lie between
        // one hour and 400 days back. The result is ignored, because a file with the wrong date is
        // still usable.
        const timespec times[2] = {{time(nullptr) - ago, 0}, {time(nullptr) - ago, 0}};
        ::utimensat(AT_FDCWD, target.c_str(), times, 0);
    }

    // Needed only for folders that stay empty, since write creates the parents of its files. It
    // affects neither the count nor the failure flag.
    void folder(const QString &path) {
        std::error_code error;
        fs::create_directories(m_root / path.toStdString(), error);
    }

    DemoRandom &random() { return m_random; }
    int count() const { return m_count; }
    bool failed() const { return m_failed; }

private:
    fs::path m_root;
    // The fixed seed gives every run of the same build the same content; only the file times move,
    // as they are relative to now.
    DemoRandom m_random{20240521};
    int m_count = 0;
    bool m_failed = false;
};

// Both ends are included, and low must not exceed high, as the standard distribution requires.
int between(DemoRandom &random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

void writeDocuments(DemoWriter &out) {
    auto &random = out.random();
    out.write(QString::fromLatin1(welcomeName),
              "# Welcome to Quorvel\n\nThis drive was filled with sample data so that there is "
              "something to explore: folders to open, pictures to preview, files to download, "
              "rename, share and delete.\n\nThis very file is shared: its link works without "
              "signing in.\n");
    // Three years with four PDF reports and one summary each give 15 files.
    for (int year = 2022; year <= 2024; ++year) {
        const QString folder = u"Documents/Reports/%1/"_s.arg(year);
        for (int quarter = 1; quarter <= 4; ++quarter) {
            const QString title = u"Quarterly report Q%1 %2"_s.arg(quarter).arg(year);
            QList<QString> lines;
            for (int i = 0; i < between(random, 8, 30); ++i)
                lines << QString::fromUtf8(demoText(random, 1)).left(90).trimmed();
            out.write(folder + title + u".pdf"_s, demoPdf(title, lines));
        }
        out.write(folder + u"Summary %1.md"_s.arg(year),
                  demoMarkdown(u"Summary of %1"_s.arg(year), random));
    }
    // Every tenth note may reach 60 paragraphs instead of 8, so sizes vary. Padding to three
    // digits makes name order match number order: note-002 comes before note-010.
    for (int i = 1; i <= 80; ++i)
        out.write(u"Documents/Notes/note-%1.txt"_s.arg(i, 3, 10, QLatin1Char('0')),
                  demoText(random, between(random, 1, i % 10 == 0 ? 60 : 8)));
    for (int i = 1; i <= 15; ++i)
        out.write(u"Documents/Letters/Letter %1.txt"_s.arg(i),
                  demoText(random, between(random, 2, 6)));
    // The accented names reach the disk as UTF-8, which is what toStdString produces.
    const QStringList recipes{u"Café au lait"_s, u"Crème brûlée"_s,  u"Pasta e fagioli"_s,
                              u"Smørrebrød"_s,   u"Pão de queijo"_s, u"Tarte Tatin"_s,
                              u"Gazpacho"_s,     u"Pierogi"_s,       u"Shakshuka"_s,
                              u"Paella"_s,       u"Ramen"_s,         u"Bircher müesli"_s};
    for (const QString &recipe : recipes)
        out.write(u"Documents/Recipes/"_s + recipe + u".md"_s, demoMarkdown(recipe, random));
    // Names that travel with characters the form encoding must carry unchanged.
    out.write(u"Documents/100% done.txt"_s, demoText(random, 1));
    out.write(u"Documents/C++ notes & tips.md"_s, demoMarkdown(u"C++ notes & tips"_s, random));
    out.write(u"Documents/Résumé.txt"_s, demoText(random, 3));
}

void writeData(DemoWriter &out) {
    auto &random = out.random();
    // Files 9, 18 and 27 get 30000 rows, the others 10 to 800, so there are a few large tables
    // among many small ones.
    for (int i = 1; i <= 28; ++i)
        out.write(u"Spreadsheets/expenses-%1.csv"_s.arg(i, 2, 10, QLatin1Char('0')),
                  demoCsv(random, i % 9 == 0 ? 30000 : between(random, 10, 800)));
    out.write(u"Spreadsheets/Budget 2024 & Plans.csv"_s, demoCsv(random, 120));
    out.write(u"Spreadsheets/Inventory (old).csv"_s, demoCsv(random, 60));
    // Every eighth log, five of the 40, may grow to 6000 lines; the others stop at 600.
    for (int i = 1; i <= 40; ++i)
        out.write(u"Logs/service-%1.log"_s.arg(i, 2, 10, QLatin1Char('0')),
                  demoLog(random, between(random, 50, i % 8 == 0 ? 6000 : 600)));
    for (int i = 1; i <= 12; ++i) {
        QList<QPair<QString, QByteArray>> files;
        for (int j = 1; j <= between(random, 2, 8); ++j)
            files.append({u"part-%1.txt"_s.arg(j), demoText(random, between(random, 1, 6))});
        out.write(u"Archives/bundle-%1.zip"_s.arg(i, 2, 10, QLatin1Char('0')), demoZip(files));
    }
    for (int i = 1; i <= 10; ++i) {
        // Shifting doubles the size per step, from 1024 bytes at 0 to 4194304 at 12, so small and
        // large files are equally likely.
        const qsizetype size = qsizetype(1024) << between(random, 0, 12);
        out.write(u"Archives/backup-2023-%1.bin"_s.arg(i, 2, 10, QLatin1Char('0')),
                  demoBinary(random, size));
    }
}

void writeProjects(DemoWriter &out) {
    auto &random = out.random();
    const QString project = u"Projects/quorvel-demo/"_s;
    out.write(project + u"README.md"_s, demoMarkdown(u"quorvel-demo"_s, random));
    out.write(project + u"CMakeLists.txt"_s,
              "cmake_minimum_required(VERSION 3.25)\nproject(demo LANGUAGES CXX)\n"
              "file(GLOB sources src/*.cpp)\nadd_executable(demo ${sources})\n");
    for (int i = 1; i <= 15; ++i) {
        const QString stem = u"module%1"_s.arg(i, 2, 10, QLatin1Char('0'));
        out.write(project + u"src/"_s + stem + u".cpp"_s, demoSource(stem + u".cpp"_s, random));
        out.write(project + u"src/"_s + stem + u".h"_s, demoSource(stem + u".h"_s, random));
    }
    for (int i = 1; i <= 10; ++i)
        out.write(project + u"docs/chapter-%1.md"_s.arg(i),
                  demoMarkdown(u"Chapter %1"_s.arg(i), random));
    out.write(u"Projects/website/index.html"_s,
              "<!doctype html>\n<html><head><title>Demo</title>"
              "<link rel=\"stylesheet\" href=\"style.css\"></head>\n"
              "<body><h1>Demo site</h1><script src=\"app.js\"></script></body></html>\n");
    out.write(u"Projects/website/style.css"_s,
              "body { font-family: sans-serif; margin: 3em; }\nh1 { color: #355c7d; }\n");
    out.write(u"Projects/website/app.js"_s, "document.title += ' (ready)';\n");
    out.folder(u"Projects/Empty folder"_s);
}

void writePictures(DemoWriter &out) {
    // The encoder and the file name need separate strings: the format is "jpeg" while the
    // extension is "jpg".
    struct Set {
        QString folder;
        const char *format;
        const char *extension;
        int count;
    };
    const QList<Set> sets{{u"Pictures/Holidays"_s, "jpeg", "jpg", 10},
                          {u"Pictures/Wallpapers"_s, "png", "png", 6},
                          {u"Pictures/Animations"_s, "gif", "gif", 3},
                          {u"Pictures/Web"_s, "webp", "webp", 6}};
    int index = 0;
    for (const Set &set : sets) {
        // The index runs on across the sets, so no folder repeats another's pictures. When all
        // formats work, Holidays takes 0 to 9 and Wallpapers 10 to 15.
        for (int i = 1; i <= set.count; ++i, ++index) {
            const QByteArray bytes = demoPictureFile(index, set.format);
            // Empty bytes mean that the format is unavailable. Only this set is abandoned, and it
            // does not count as a failure, so the seeding still succeeds without, say, WebP.
            if (bytes.isEmpty()) {
                std::fprintf(stderr, "skipping %s pictures: this Qt cannot write them\n",
                             set.format);
                break;
            }
            out.write(u"%1/picture-%2.%3"_s.arg(set.folder)
                          .arg(i, 2, 10, QLatin1Char('0'))
                          .arg(QString::fromLatin1(set.extension)),
                      bytes);
        }
    }
}

} // namespace

Checked<int> writeDemoDrive(const fs::path &driveRoot) {
    DemoWriter out(driveRoot);
    writeDocuments(out);
    writeData(out);
    writeProjects(out);
    writePictures(out);
    // Checked once after all parts, so a single failed file turns the whole result into a refusal,
    // although the other files remain on disk.
    if (out.failed())
        return refuse(u"Some demo files could not be written"_s);
    return out.count();
}

Outcome seedDemo(ServiceState &state) {
    const auto name = checkUserName(state.options.demoUser);
    if (!name)
        return refuse(name.error());

    const auto existing = state.users.hashFor(*name);
    const auto &wanted = state.options.demoPassword;
    // True when a password is configured and the stored hash is missing or does not match, so a
    // changed option takes effect at the next call. With a matching password nothing is rewritten.
    if (wanted && !(existing && verifyPassword(*existing, *wanted))) {
        if (const Outcome set = state.users.setHash(*name, hashPassword(*wanted, state.hashCost));
            !set)
            return set;
    } else if (!existing) {
        // Reached only when there is neither an account nor a configured password. The store
        // receives just the hash, so the message below is the one place where the password can be
        // read; it is printed only after the hash was stored.
        const std::string password = randomToken(12);
        if (const Outcome set = state.users.setHash(*name, hashPassword(password, state.hashCost));
            !set)
            return set;
        std::fprintf(stderr, "demo user \"%s\" created with password: %s\n", name->c_str(),
                     password.c_str());
    }

    // Opening also creates a missing drive folder, so a new user arrives at the next check with an
    // empty one.
    const auto drive = Drive::open(state.root, *name);
    if (!drive)
        return refuse(drive.error());
    std::error_code error;
    // On an error is_empty returns false, so a drive that cannot be read is treated as filled and
    // left untouched.
    if (!fs::is_empty(drive->root(), error)) {
        std::fprintf(stderr, "demo drive of \"%s\" is not empty; left as it is\n", name->c_str());
        return done();
    }
    const auto written = writeDemoDrive(drive->root());
    if (!written)
        return refuse(written.error());
    // Comes after the writing, so the shared file already exists. Both places use welcomeName,
    // which keeps the link and the file in step.
    state.shares.share(*name, DrivePath{{welcomeName}});
    std::fprintf(stderr, "demo drive of \"%s\" filled with %d files\n", name->c_str(), *written);
    return done();
}

} // namespace quorvel::devserver
