// SPDX-License-Identifier: Apache-2.0
#include "ShareLinks.h"

#include "browser/FolderPaths.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace quorvel::filepane {

QString ShareLinks::tokenFromLink(const QString &link) {
    return shareTokenFromLink(link);
}

QString ShareLinks::linkFor(const QString &shareLinkRoot, const QString &token) {
    return shareLink(shareLinkRoot, token);
}

void ShareLinks::copyLink(const QString &shareLinkRoot, const QString &token) {
    // A fresh QMimeData drops every format the previous owner offered, not only its text.
    auto *data = new QMimeData;
    data->setText(shareLink(shareLinkRoot, token));
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace quorvel::filepane
