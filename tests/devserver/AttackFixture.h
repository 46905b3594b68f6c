// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "DevServer.h"
#include "DriveClient.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

// The ground the attack suites stand on: a service whose root holds, besides alice's drive, a
// canary file next to it, bob's drive with a secret, and a folder outside the root with another
// canary, plus symbolic links planted inside alice's drive that lead to all of them:
//   alice/escape   -> <base>/outside        alice/link.txt -> ../canary.txt
//   alice/Inner/up -> ../..                 alice/bobs     -> ../bob
// After every attack, nothing of that may have changed.
class AttackFixture : public QObject {
    Q_OBJECT

protected:
    // Path -> what can be observed of it: type, link target, size, time and a content digest.
    using Snapshot = QMap<QString, QString>;

    static const QString password;

    // Plants the tree, adds alice, bob and carol, starts the service with `extra` and signs
    // alice in. Call from initTestCase and QVERIFY the result.
    bool setUp(const QStringList &extra);
    // Takes the snapshots the checks compare with; call once the suite's own setup is done.
    void takeBaseline();
    void tearDown();

    QString alice(const QString &path = {}) const;
    // Everything below the base folder but alice's own drive and the service's state.
    Snapshot outside() const;
    Snapshot everything() const;

    void verifyNothingOutsideChanged() const;
    static void verifyRefused(const ReplyEnvelope &reply);
    // Neither the raw body nor its envelope carries anything from outside alice's drive.
    static void verifyLeaksNothing(const QByteArray &body);
    QByteArray sharesFile() const;

    DevServer m_server;
    std::unique_ptr<DriveClient> m_client;
    QString m_token;
    Snapshot m_outsideBefore;
    Snapshot m_everythingBefore;
};
