// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "model/Expected.h"

#include <QList>
#include <QProcessEnvironment>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

namespace quorvel {

// The installation settings shared with the drive service. None is edited by the user; each is
// read from the config file, then overridden by the environment, then by the command line.
struct ServiceConfig {
    QString apiRoot = QStringLiteral("https://drive.example.com/api/");
    int scrambleOffset = 3;
    QString shareLinkRoot = QStringLiteral("https://drive.example.com/s/");
    // A PEM file of certificates trusted in addition to the system's (a private service, or our
    // local development service with its self-signed certificate).
    QString extraCaCertificatesFile;
    QList<QSslCertificate> extraCaCertificates;
    // The largest envelope reply read, in bytes: room for a listing of a million entries.
    qint64 maxReplySize = qint64(256) * 1024 * 1024;
    // "user:password" for a proxy that asks; never written to the config file by the client.
    QString proxyUser;

    // Where the config file is looked for: quorvel/quorvel.conf in the standard config locations.
    static QString defaultConfigFile();

    // Command-line options understood by load(): --api-root, --scramble-offset,
    // --share-link-root, --ca-certificates, --max-reply-mb and --proxy-user, each with a value
    // ("--name value" or "--name=value"). Environment: QUORVEL_API_ROOT, QUORVEL_SCRAMBLE_OFFSET,
    // QUORVEL_SHARE_LINK_ROOT, QUORVEL_CA_CERTIFICATES, QUORVEL_MAX_REPLY_MB,
    // QUORVEL_PROXY_USER. An empty configFile means the default.
    static Expected<ServiceConfig, QString> load(const QStringList &arguments,
                                                 const QProcessEnvironment &environment,
                                                 const QString &configFile = {});

    // Why this configuration must not be used, or the empty text. The API root must be https,
    // or plain http to a loopback address for development.
    QString problem() const;
};

// True for a URL that may carry the session: https, or http to 127.0.0.0/8, ::1 or localhost.
bool isAllowedServiceUrl(const QUrl &url);

} // namespace quorvel
