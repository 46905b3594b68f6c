// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "DevServer.h"
#include "DriveClient.h"

#include <QObject>
#include <QStringList>

#include <memory>

// A running service with alice signed in, and the few steps the end-to-end suites repeat.
class DriveFixture : public QObject {
    Q_OBJECT

protected:
    static const QString alicePassword;

    bool setUp(const QStringList &extra);
    void tearDown();

    // Calls an envelope endpoint with alice's token first.
    ReplyEnvelope call(const QString &endpoint, Fields fields);
    QString aliceDrive(const QString &path = {}) const;
    void makeFolder(const QString &path);
    // Creates the folder below alice's root unless it is there already.
    void ensureFolder(const QString &path);
    void uploadFile(const QString &dir, const QString &name, const QByteArray &bytes);
    // Shares the file and returns its share token from the listing.
    QString shareToken(const QString &dir, const QString &name);

    DevServer m_server;
    std::unique_ptr<DriveClient> m_client;
    QString m_token;
    // Every secret handed out or given, so a suite can check that none reaches the log.
    QStringList m_secrets;
};
