// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "browser/ContentView.h"
#include "service/APIService.h"
#include "session/AuthManager.h"
#include "transfers/DownloadManager.h"
#include "transfers/DownloadSaveDialog.h"
#include "transfers/UploadManager.h"

#include "TestServer.h"

#include <QByteArray>
#include <QQuickItem>
#include <QQuickView>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace quorvel::testing {

constexpr int kOffset = 3;
using Fields = QMap<QString, QString>;
constexpr auto kShareRoot = "https://drive.test/s/";

// One listed entry, written as the service sends it.
struct Entry {
    QString filename;
    bool isfolder = false;
    bool shared = false;
    std::optional<QString> token = std::nullopt;
    qint64 filesize = 1200;
    qint64 modified = 1766300000;
};

// A successful listing envelope holding `entries`.
QByteArray listingJson(const QList<Entry> &entries);

// Answers every save dialog with "cancelled", remembering the names it was offered.
class ScriptedSaveDialog : public SaveDialog {
public:
    void chooseSaveLocation(const QString &suggestedName, Answer answer) override {
        offered.append(suggestedName);
        answer(std::nullopt);
    }
    QStringList offered;
};

// The file pane in a real window: FileListView over a real controller that talks to a loopback
// server, signed in with a token kept in a temporary file store.
class PaneFixture {
public:
    explicit PaneFixture(const QList<Entry> &entries = {}, bool signedIn = true);
    // The pane against another service (a quorvel-devserver process), signed in with `token`.
    // The tag keeps a brace list of two entries from reading as this constructor's arguments.
    struct OtherService {};
    PaneFixture(OtherService, const ServiceConfig &config, const QString &token);
    ~PaneFixture();

    // Loads the pane, shows the window and waits for the first listing; false on any failure.
    [[nodiscard]] bool show(QSize size = {1100, 750});
    // Waits until no listing or change is in flight.
    [[nodiscard]] bool settle();

    QQuickItem *root() const;
    // The first item or object below the pane with that objectName, popups included.
    QQuickItem *item(const QString &objectName) const;
    QObject *object(const QString &objectName) const;
    // Items with objectNames beginning with `prefix`, in scene order top to bottom, left to right.
    QList<QQuickItem *> items(const QString &prefix) const;

    void click(QQuickItem *item, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void doubleClick(QQuickItem *item);
    // Types `text` into whatever has the keyboard focus, one key at a time.
    void type(const QString &text);

    QList<RecordedRequest> requestsTo(const QByteArray &endpoint) const;
    void setListing(const QList<Entry> &entries);

    // Opens the entry's context menu with a right click on its row (or grid cell) and waits
    // until its items are laid out; null when it does not open.
    QObject *openContextMenu(const QString &filename, bool grid = false);
    // Waits until `menu` is open with its items laid out, ready to be clicked.
    static bool waitForMenu(QObject *menu);

    QTemporaryDir dir;
    TestServer server;
    APIService service;
    AuthManager auth;
    UploadManager uploads;
    ScriptedSaveDialog saves;
    std::unique_ptr<ContentView> controller;
    QQuickView view;
};

// True when `item` and every ancestor are visible and enabled, so a user could reach it.
bool isReachable(const QQuickItem *item);

} // namespace quorvel::testing

Q_DECLARE_METATYPE(quorvel::testing::Entry)
