// SPDX-License-Identifier: Apache-2.0
// A tree of 2,000 files (4 KiB to 1 MiB, about 1 GiB in all) up to and back from a
// quorvel-devserver over HTTPS through the core's folder transfers, against curl making the same
// requests four at a time with xargs -P4 in the same run, and our peak resident memory.
//
// curl's figure is its own: the sum of each request's time_total over four, the span four
// perfectly packed workers would need, so process start-up is not counted against it.
#include "BenchSupport.h"
#include "service/APIService.h"
#include "transfers/DownloadManager.h"
#include "transfers/FolderDownload.h"
#include "transfers/FolderUpload.h"
#include "transfers/UploadManager.h"
#include "transfers/UploadPlanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "DevServer.h"
#include "DriveClient.h"

using namespace quorvel;
using namespace Qt::StringLiterals;

namespace {

// File i goes to folder i % kFolders, so each of the 20 folders gets 100 files. Every round checks
// the drive and both downloads against this count.
constexpr int kFiles = 2000;
// Keep this a multiple of 5, because folderOf() and allFolders() divide by a literal 5. With 22,
// folder 20 would lie in g4, while allFolders() would list only g0 to g3 as groups.
constexpr int kFolders = 20; // two levels: 4 groups of 5
// An odd count gives the sorted ratios a true middle at index kRounds / 2, here 1 of 0 to 2.
constexpr int kRounds = 3;
// Used both as the -P of xargs and as the divisor of the summed curl times, so the two cannot
// drift apart.
constexpr int kParallel = 4;

// DownloadManager wants a SaveDialog, but nobody is there to answer one. This replies at once with
// no location; the folder download is given its local target as an argument instead.
class NoDialog : public SaveDialog {
public:
    void chooseSaveLocation(const QString &, Answer answer) override { answer(std::nullopt); }
};

// Relative folder of file i: "gN/fM".
QString folderOf(int i) {
    // Folder numbers run on across the groups: file 27 gives folder 7, and 7 / 5 is 1, so it lies
    // in "g1/f7".
    const int folder = i % kFolders;
    return u"g%1/f%2"_s.arg(folder / 5).arg(folder);
}

// Gives 24 paths, the 4 groups and then the 20 folders inside them. Only the inner ones contain a
// slash, which main() uses to tell the two levels apart.
QStringList allFolders() {
    QStringList folders;
    for (int g = 0; g < kFolders / 5; ++g)
        folders.append(u"g%1"_s.arg(g));
    for (int f = 0; f < kFolders; ++f)
        folders.append(u"g%1/f%2"_s.arg(f / 5).arg(f));
    return folders;
}

// Writes the source tree and returns its size in bytes, or -1 as soon as a file cannot be opened
// or written in full. The fixed seed gives the same sizes and contents on every run.
qint64 makeTree(const QString &root) {
    QRandomGenerator random(20261221);
    // One random buffer of 1 MiB serves all files, each a slice of it, which is far cheaper than
    // drawing every byte of about 1 GiB.
    std::vector<char> bytes(1 << 20);
    for (char &c : bytes)
        c = char(random.bounded(256));
    qint64 total = 0;
    for (int i = 0; i < kFiles; ++i) {
        const QString dir = root + u'/' + folderOf(i);
        QDir().mkpath(dir);
        // bounded() excludes its upper limit, so the + 1 makes exactly 1 MiB possible.
        const qint64 size = 4096 + random.bounded((1 << 20) - 4096 + 1);
        QFile file(dir + u"/file%1.bin"_s.arg(i));
        // The slice must end inside the buffer. A file of the full 1 MiB leaves bounded(1), which
        // can only be offset 0.
        const qint64 offset = random.bounded(int(bytes.size() - size + 1));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data() + offset, size) != size)
            return -1;
        total += size;
    }
    return total;
}

// (files, bytes) below a folder.
QPair<int, qint64> measure(const QString &root) {
    int files = 0;
    qint64 bytes = 0;
    // Without QDir::Hidden, hidden files are not counted. A root that does not exist gives {0, 0},
    // which main() then sees as a mismatch.
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++files;
        bytes += it.fileInfo().size();
    }
    return {files, bytes};
}

// Sends the local folder into driveDir and blocks in an event loop of its own until the batch is
// over. Returns the seconds from before the planning to the end, or -1 if any upload task did not
// complete.
double ourUpload(UploadManager &uploads, APIService &service, const QString &local,
                 const QString &token, const QString &driveDir) {
    QEventLoop loop;
    int failed = 0;
    QElapsedTimer timer;
    timer.start();
    auto batch = TransferBatch::make([&] { loop.quit(); });
    // The loop is the context object, so the connection dies with it. The manager outlives this
    // call, and the lambda refers to locals that would be gone by the next round. No active
    // uploads is not enough to stop: the batch must be done as well.
    QObject::connect(&uploads, &UploadManager::activeCountChanged, &loop, [&] {
        if (uploads.activeCount() == 0 && batch->isDone())
            loop.quit();
    });
    // Through the check for taken names, as the application sends a folder: the target is listed
    // once, and nothing in a folder the upload makes needs a listing.
    UploadPlanner planner(&uploads);
    planner.submit(UploadPlanner::entriesInto({local}, driveDir), token, {}, {},
                   [&](const QList<ResolvedUpload> &resolved) {
                       FolderUpload::start(&uploads, &service, token, resolved, batch);
                   });
    loop.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    // This sees only files that became tasks. One that never did shows up later, when main()
    // counts the files on the drive.
    for (const UploadTask &task : uploads.uploads())
        failed += !task.status.is(UploadPhase::completed);
    // The manager is shared by all rounds, so the finished tasks must go, or the next round would
    // check them again.
    uploads.clearUploads();
    return failed == 0 ? seconds : -1;
}

// Fetches the drive folder `name` under driveParent into localParent, timed and checked in the
// same way as ourUpload().
double ourDownload(DownloadManager &downloads, APIService &service, const QString &driveParent,
                   const QString &name, const QString &token, const QString &localParent) {
    QEventLoop loop;
    QElapsedTimer timer;
    timer.start();
    auto batch = TransferBatch::make([&] { loop.quit(); });
    FolderDownload::start(&downloads, &service, driveParent, name, token, localParent, batch);
    loop.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    int failed = 0;
    for (const DownloadTask &task : downloads.downloads())
        failed += !task.status.is(DownloadPhase::completed);
    downloads.clearDownloads();
    return failed == 0 ? seconds : -1;
}

// Runs one curl per line of `lines` through xargs -P4; the sum of their time_total, or -1.
double curlAll(const QString &listPath, const QStringList &lines) {
    // Opening for writing truncates the file, so one path serves every step in turn.
    QFile list(listPath);
    if (!list.open(QIODevice::WriteOnly))
        return -1;
    // With -L 1 each line becomes one curl run. A line must not end in a blank, since xargs would
    // then join the next line to it.
    list.write(lines.join(u'\n').toUtf8() + '\n');
    list.close();
    QProcess xargs;
    xargs.start(u"xargs"_s, {u"-a"_s, listPath, u"-P"_s, QString::number(kParallel), u"-L"_s,
                             u"1"_s, u"curl"_s});
    // The event loop runs meanwhile: the devserver's log is drained only then, and a full pipe
    // would stall it.
    QEventLoop loop;
    QObject::connect(&xargs, &QProcess::finished, &loop, &QEventLoop::quit);
    // A process that fails to start emits errorOccurred but not finished, so both have to end the
    // wait.
    QObject::connect(&xargs, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    // If the start has already failed, its signal came before the connections above, and the loop
    // would never quit.
    if (xargs.state() != QProcess::NotRunning)
        loop.exec();
    // xargs exits with a non-zero code when any curl does, and --fail makes curl do so for HTTP
    // errors.
    if (xargs.state() != QProcess::NotRunning || xargs.exitCode() != 0) {
        std::printf("# curl failed: %s\n", xargs.readAllStandardError().left(300).constData());
        return -1;
    }
    double sum = 0;
    int count = 0;
    for (const QByteArray &line : xargs.readAllStandardOutput().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        sum += line.trimmed().toDouble();
        ++count;
    }
    // A missing time would make the sum too small and curl look faster than it was. An xargs that
    // never ran prints no times and cannot pass here either.
    if (count != lines.size()) {
        std::printf("# curl reported %d of %lld requests\n", count, qint64(lines.size()));
        return -1;
    }
    return sum;
}

QString common(const QString &ca) {
    // xargs strips the single quotes but keeps the backslash inside them, and curl itself turns \n
    // into a line break, giving one time per line.
    return u"-s -S --fail -w '%{time_total}\\n' --cacert "_s + ca;
}

QString formArg(const QString &name, const QString &value) {
    // curl encodes only the value, and this option makes the request a POST. Nothing is quoted for
    // xargs, so a blank in the value would split the argument.
    return u"--data-urlencode "_s + name + u'=' + value;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (QStandardPaths::findExecutable(u"curl"_s).isEmpty() ||
        QStandardPaths::findExecutable(u"xargs"_s).isEmpty()) {
        std::printf("# curl or xargs is not installed (scripts/install-deps)\n");
        return 1;
    }
    // The local trees live in memory when they can: the figure is about the transfers.
    const QString scratchRoot = QDir(u"/dev/shm"_s).exists() ? u"/dev/shm"_s : QDir::tempPath();
    // Removed with its contents when main() returns. By the end of a round it holds three trees of
    // about 1 GiB: the source, our download and curl's.
    QTemporaryDir scratch(scratchRoot + u"/quorvel-bench-XXXXXX"_s);
    const QString source = scratch.filePath(u"tree"_s);
    const qint64 treeBytes = makeTree(source);
    if (treeBytes < 0) {
        std::printf("# cannot write the local tree\n");
        return 1;
    }
    std::printf("# %d files, %lld bytes\n", kFiles, treeBytes);

    DevServer server;
    if (!server.addUser(u"bench"_s, u"bench password"_s) ||
        !server.start({u"--quota"_s, u"100000000000"_s})) {
        std::printf("# the devserver does not start: %s\n", qPrintable(server.lastError()));
        return 1;
    }
    DriveClient client(server.apiRoot(), server.certificatePath());
    const QString token = client.login(u"bench"_s, u"bench password"_s);
    ServiceConfig config;
    config.apiRoot = server.apiRoot().toString();
    config.scrambleOffset = 3;
    QFile ca(server.certificatePath());
    if (token.isEmpty() || !ca.open(QIODevice::ReadOnly)) {
        std::printf("# cannot sign in to the devserver\n");
        return 1;
    }
    config.extraCaCertificates = QSslCertificate::fromData(ca.readAll());
    APIService service(config);
    UploadManager uploads(&service);
    // Declared before the manager that takes its address, so that it is destroyed after it.
    NoDialog dialog;
    DownloadManager downloads(&service, &dialog);
    const QString drive = server.rootPath() + u"/bench"_s;
    const QString api = server.apiRoot().toString();
    const QString base = common(server.certificatePath());

    std::vector<double> upRatios;
    std::vector<double> downRatios;
    double peak = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Clears both targets straight on the server's disk and locally, outside the timed parts,
        // so that every round starts from empty folders.
        QDir(drive + u"/ours"_s).removeRecursively();
        QDir(drive + u"/theirs"_s).removeRecursively();
        QDir(scratch.filePath(u"ours"_s)).removeRecursively();
        QDir(scratch.filePath(u"theirs"_s)).removeRecursively();
        client.call(u"newDir.php"_s, {{u"token"_s, token}, {u"dir"_s, u"ours"_s}});
        client.call(u"newDir.php"_s, {{u"token"_s, token}, {u"dir"_s, u"theirs"_s}});

        // Up: the folder operation for each folder, then every file into its place.
        if (!bench::resetPeakRss())
            std::printf("# cannot reset the peak RSS; VmHWM covers the whole run\n");
        const double ourUp = ourUpload(uploads, service, source, token, u"ours"_s);
        // Read before the request lists for curl are built, so that their strings do not count
        // towards our peak.
        peak = std::max(peak, bench::peakRssMb());
        QStringList level1, level2, files;
        // The curls of one step run in no fixed order, so a group such as g0 has to be made in an
        // earlier step than g0/f0.
        for (const QString &folder : allFolders()) {
            const QString line = base + u" -o /dev/null "_s + formArg(u"token"_s, token) + u' ' +
                                 formArg(u"dir"_s, u"theirs/tree/"_s + folder) + u' ' + api +
                                 u"newDir.php"_s;
            (folder.contains(u'/') ? level2 : level1).append(line);
        }
        for (int i = 0; i < kFiles; ++i) {
            files.append(base + u" -o /dev/null -F token="_s + token + u" -F dir=theirs/tree/"_s +
                         folderOf(i) + u" -F file=@"_s + source + u'/' + folderOf(i) +
                         u"/file%1.bin "_s.arg(i) + api + u"upload.php"_s);
        }
        const QString top = base + u" -o /dev/null "_s + formArg(u"token"_s, token) + u' ' +
                            formArg(u"dir"_s, u"theirs/tree"_s) + u' ' + api + u"newDir.php"_s;
        const QString listPath = scratch.filePath(u"requests.txt"_s);
        double theirUp = 0;
        // curlAll() returns only when its step is finished, which keeps parents ahead of children
        // and folders ahead of files: 1 + 4 + 20 + 2000 requests.
        for (const QStringList &step : {QStringList{top}, level1, level2, files}) {
            const double t = curlAll(listPath, step);
            if (t < 0)
                return 1;
            theirUp += t;
        }
        // For example, requests that took 40 s added together count as 10 s over four workers.
        theirUp /= kParallel;

        // Down: a listing of each folder, then every file.
        QDir().mkpath(scratch.filePath(u"ours"_s));
        if (!bench::resetPeakRss())
            std::printf("# cannot reset the peak RSS; VmHWM covers the whole run\n");
        // Downloads the tree that our own upload has just put on the drive, so it must follow
        // ourUpload().
        const double ourDown = ourDownload(downloads, service, u"ours"_s, u"tree"_s, token,
                                           scratch.filePath(u"ours"_s));
        peak = std::max(peak, bench::peakRssMb());
        QStringList listings{base + u" -o /dev/null "_s + formArg(u"token"_s, token) + u' ' +
                             formArg(u"dir"_s, u"theirs/tree"_s) + u' ' + api + u"viewAll.php"_s};
        for (const QString &folder : allFolders()) {
            listings.append(base + u" -o /dev/null "_s + formArg(u"token"_s, token) + u' ' +
                            formArg(u"dir"_s, u"theirs/tree/"_s + folder) + u' ' + api +
                            u"viewAll.php"_s);
        }
        QStringList fetches;
        for (int i = 0; i < kFiles; ++i) {
            // curl's files go directly below "theirs", with no "tree" level, which is why the
            // check below measures that folder itself.
            const QString dir = scratch.filePath(u"theirs/"_s + folderOf(i));
            // curl -o does not create missing folders, so they are made here, outside curl's time.
            QDir().mkpath(dir);
            fetches.append(
                base + u" -o "_s + dir + u"/file%1.bin "_s.arg(i) + formArg(u"token"_s, token) +
                u' ' + formArg(u"dir"_s, u"theirs/tree/"_s + folderOf(i)) + u' ' +
                formArg(u"filename"_s, u"file%1.bin"_s.arg(i)) + u' ' + api + u"download.php"_s);
        }
        double theirDown = 0;
        for (const QStringList &step : {listings, fetches}) {
            const double t = curlAll(listPath, step);
            if (t < 0)
                return 1;
            theirDown += t;
        }
        theirDown /= kParallel;

        const auto onService = measure(drive + u"/ours/tree"_s);
        const auto fetched = measure(scratch.filePath(u"ours/tree"_s));
        const auto theirs = measure(scratch.filePath(u"theirs"_s));
        // Compares file counts and total bytes, not contents. curl's upload is checked through its
        // download, which reads the files that upload left on the drive. A -1 from our transfers
        // also ends the run here.
        if (ourUp < 0 || ourDown < 0 || onService != qMakePair(kFiles, treeBytes) ||
            fetched != onService || theirs != onService) {
            std::printf("# round %d failed: up %.3f s, down %.3f s; service %d files %lld bytes, "
                        "ours %d/%lld, curl %d/%lld\n",
                        round, ourUp, ourDown, onService.first, onService.second, fetched.first,
                        fetched.second, theirs.first, theirs.second);
            return 1;
        }
        std::printf("# round %d: up ours %.3f s curl %.3f s; down ours %.3f s curl %.3f s\n", round,
                    ourUp, theirUp, ourDown, theirDown);
        // Below 1 means ours was faster: 6 s against 8 s gives 0.75. Dividing within a round
        // compares times taken close together on the same machine.
        upRatios.push_back(ourUp / theirUp);
        downRatios.push_back(ourDown / theirDown);
    }
    // Each direction is sorted by itself, so the two medians may come from different rounds.
    std::sort(upRatios.begin(), upRatios.end());
    std::sort(downRatios.begin(), downRatios.end());
    std::printf("BENCH folder_upload_2000_ratio_vs_curl %.3f\n", upRatios[kRounds / 2]);
    std::printf("BENCH folder_download_2000_ratio_vs_curl %.3f\n", downRatios[kRounds / 2]);
    std::printf("BENCH folder_transfer_peak_rss_mb %.1f MB\n", peak);
    return 0;
}
