// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "browser/ContentView.h"
#include "browser/FilteredFilesModel.h"
#include "browser/FolderTreeModel.h"
#include "session/AuthManager.h"
#include "session/LoginController.h"
#include "transfers/DownloadManager.h"
#include "transfers/TransferList.h"
#include "transfers/UploadManager.h"
#include "transfers/UploadPlanner.h"

#include <QtQml/qqml.h>

// The core's observable types as QML sees them. They are made by C++ (the application entry
// and the window sessions), so QML may read and call them but never create one.
namespace quorvel::app {

// Registers core classes with QML from outside, so that their own headers need no QML macros. Each
// struct is an empty gadget that only carries the registration: the foreign class, the name QML
// knows it by, and the message shown when QML tries to create one. No code makes instances of
// these structs. QML_FOREIGN needs the complete class, so a further entry also needs its header
// included above.
struct ForeignAuthManager {
    Q_GADGET
    QML_FOREIGN(quorvel::AuthManager)
    QML_NAMED_ELEMENT(AuthManager)
    QML_UNCREATABLE("The application's session store is made by the application")
};

// Gives QML the type behind the `controller` property of LoginSession.
struct ForeignLoginController {
    Q_GADGET
    QML_FOREIGN(quorvel::LoginController)
    QML_NAMED_ELEMENT(LoginController)
    QML_UNCREATABLE("Made by LoginSession")
};

// The type behind the `controller` property of WindowSession.
struct ForeignContentView {
    Q_GADGET
    QML_FOREIGN(quorvel::ContentView)
    QML_NAMED_ELEMENT(ContentView)
    QML_UNCREATABLE("Made by WindowSession")
};

struct ForeignFolderTreeModel {
    Q_GADGET
    QML_FOREIGN(quorvel::FolderTreeModel)
    QML_NAMED_ELEMENT(FolderTreeModel)
    QML_UNCREATABLE("Owned by ContentView")
};

struct ForeignFilteredFilesModel {
    Q_GADGET
    QML_FOREIGN(quorvel::FilteredFilesModel)
    QML_NAMED_ELEMENT(FilteredFilesModel)
    QML_UNCREATABLE("Owned by ContentView")
};

struct ForeignTransferList {
    Q_GADGET
    QML_FOREIGN(quorvel::TransferList)
    QML_NAMED_ELEMENT(TransferList)
    QML_UNCREATABLE("A download or upload manager")
};

// The type behind WindowSession's `downloadManager` property; each session builds its own.
struct ForeignDownloadManager {
    Q_GADGET
    QML_FOREIGN(quorvel::DownloadManager)
    QML_NAMED_ELEMENT(DownloadManager)
    QML_UNCREATABLE("Owned by a window's session")
};

// WindowSession takes this manager from the application context and passes it to its ContentView
// instead of building one.
struct ForeignUploadManager {
    Q_GADGET
    QML_FOREIGN(quorvel::UploadManager)
    QML_NAMED_ELEMENT(UploadManager)
    QML_UNCREATABLE("One for the whole run")
};

struct ForeignUploadPlanner {
    Q_GADGET
    QML_FOREIGN(quorvel::UploadPlanner)
    QML_NAMED_ELEMENT(UploadPlanner)
    QML_UNCREATABLE("Owned by a window's controller or the tray panel")
};

} // namespace quorvel::app
