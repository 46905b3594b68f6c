#pragma once

#include "browser/ContentView.h"
#include "browser/FilteredFilesModel.h"
#include "session/AuthManager.h"
#include "transfers/DownloadManager.h"

#include <QtQml/qqml.h>

// The core types the pane's QML names in its property declarations. The core library knows
// nothing of QML, so they are made known here, uncreatable: the application hands them in.
namespace quorvel::filepane {

struct ForeignContentView {
    Q_GADGET
    QML_FOREIGN(quorvel::ContentView)
    QML_NAMED_ELEMENT(ContentView)
    QML_UNCREATABLE("The application creates the browser controller.")
};

struct ForeignFilteredFilesModel {
    Q_GADGET
    QML_FOREIGN(quorvel::FilteredFilesModel)
    QML_NAMED_ELEMENT(FilteredFilesModel)
    QML_UNCREATABLE("The browser controller owns the displayed listing.")
};

struct ForeignAuthManager {
    Q_GADGET
    QML_FOREIGN(quorvel::AuthManager)
    QML_NAMED_ELEMENT(AuthManager)
    QML_UNCREATABLE("The application owns the session store.")
};

struct ForeignDownloadManager {
    Q_GADGET
    QML_FOREIGN(quorvel::DownloadManager)
    QML_NAMED_ELEMENT(DownloadManager)
    QML_UNCREATABLE("The browser controller owns its download manager.")
};

} // namespace quorvel::filepane
