// SPDX-License-Identifier: Apache-2.0
#include "service/ServiceConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <memory>
#include <vector>

namespace quorvel {

namespace {

// The three spellings of one setting, which lookUp() tries in the order option, environmentName,
// fileKey. The part of fileKey before the slash is the INI group, so "service/apiRoot" is the key
// apiRoot under [service].
struct Setting {
    const char *fileKey;
    const char *environmentName;
    const char *option;
};

constexpr Setting kApiRoot{"service/apiRoot", "QUORVEL_API_ROOT", "--api-root"};
constexpr Setting kOffset{"service/scrambleOffset", "QUORVEL_SCRAMBLE_OFFSET", "--scramble-offset"};
constexpr Setting kShareLinkRoot{"service/shareLinkRoot", "QUORVEL_SHARE_LINK_ROOT",
                                 "--share-link-root"};
constexpr Setting kCaFile{"service/caCertificates", "QUORVEL_CA_CERTIFICATES", "--ca-certificates"};
constexpr Setting kProxyUser{"service/proxyUser", "QUORVEL_PROXY_USER", "--proxy-user"};
constexpr Setting kMaxReply{"service/maxReplyMegabytes", "QUORVEL_MAX_REPLY_MB", "--max-reply-mb"};

// Scans the whole list instead of stopping at the first match, so the last occurrence wins:
// "--api-root a --api-root=b" gives b.
std::optional<QString> optionValue(const QStringList &arguments, const char *option) {
    const QString name = QString::fromLatin1(option);
    std::optional<QString> found;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // The argument after the name is taken as its value whatever it looks like, and skipped so
        // that it is not read as an option itself. A bare name at the very end has no value and is
        // ignored.
        if (argument == name && i + 1 < arguments.size())
            found = arguments.at(++i);
        else if (argument.startsWith(name + u'='))
            found = argument.mid(name.size() + 1);
    }
    return found;
}

using SettingsFiles = std::vector<std::unique_ptr<QSettings>>;

// The value of one setting, by precedence: command line, environment, then the config files in
// their order (the user's before the system's).
std::optional<QString> lookUp(const Setting &setting, const QStringList &arguments,
                              const QProcessEnvironment &environment, const SettingsFiles &files) {
    if (auto value = optionValue(arguments, setting.option))
        return value;
    const QString variable = QString::fromLatin1(setting.environmentName);
    // Presence decides, not content: a variable set to the empty text still hides the config
    // files. An empty QUORVEL_CA_CERTIFICATES thus turns off a certificate file named there.
    if (environment.contains(variable))
        return environment.value(variable);
    const QString key = QString::fromLatin1(setting.fileKey);
    for (const auto &file : files) {
        if (file->contains(key))
            return file->value(key).toString();
    }
    return std::nullopt;
}

// The installation's own settings file, beside the program: <prefix>/etc/xdg/quorvel/quorvel.conf
// for a program in <prefix>/bin. The XDG folders name /etc/xdg only, so an install under
// /usr/local or /opt would otherwise never read the file its install put there.
QString installationConfigFile() {
    // The canonical path follows symbolic links, so a program started through a link still finds
    // the prefix it is really installed under.
    const QFileInfo program(QStringLiteral("/proc/self/exe"));
    const QString bin = QFileInfo(program.canonicalFilePath()).absolutePath();
    if (bin.isEmpty() || bin == u"/usr/bin" || bin == u"/bin")
        return {};
    // Folding the ".." turns /opt/quorvel/bin/../etc into /opt/quorvel/etc, which lets load()
    // recognise a path it already has by comparing text.
    return QDir::cleanPath(bin + QStringLiteral("/../etc/xdg/quorvel/quorvel.conf"));
}

} // namespace

bool isAllowedServiceUrl(const QUrl &url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        return true;
    if (scheme != u"http")
        return false;
    const QString host = url.host().toLower();
    if (host == u"localhost")
        return true;
    // This parses literal addresses only and looks nothing up. Any host name other than localhost
    // gives a null address and is refused for http, even if it would resolve to this machine.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Names the first existing file in the order of the config locations. When there is none, the
// result is the path in the user's own folder, where no file exists yet.
QString ServiceConfig::defaultConfigFile() {
    const QString found = QStandardPaths::locate(QStandardPaths::GenericConfigLocation,
                                                 QStringLiteral("quorvel/quorvel.conf"));
    if (!found.isEmpty())
        return found;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/quorvel/quorvel.conf");
}

Expected<ServiceConfig, QString> ServiceConfig::load(const QStringList &arguments,
                                                     const QProcessEnvironment &environment,
                                                     const QString &configFile) {
    // Without a file named, every quorvel/quorvel.conf of the XDG config folders counts, key by
    // key: the user's ~/.config one before the installation's /etc/xdg one.
    QStringList paths = configFile.isEmpty()
                            ? QStandardPaths::locateAll(QStandardPaths::GenericConfigLocation,
                                                        QStringLiteral("quorvel/quorvel.conf"))
                            : QStringList{configFile};
    // Appended last, the installation's file has the lowest precedence, since lookUp() stops at
    // the first file holding the key. A config file named by the caller is read alone.
    if (configFile.isEmpty()) {
        const QString beside = installationConfigFile();
        if (!beside.isEmpty() && !paths.contains(beside))
            paths.append(beside);
    }
    SettingsFiles files;
    for (const QString &path : paths) {
        // A path without a file is passed over, even one the caller named; the other sources and
        // the defaults then apply.
        if (QFile::exists(path))
            files.push_back(std::make_unique<QSettings>(path, QSettings::IniFormat));
    }

    // Starts from the defaults in the struct, so a setting found in no source keeps its default.
    ServiceConfig config;
    if (auto value = lookUp(kApiRoot, arguments, environment, files))
        config.apiRoot = *value;
    if (auto value = lookUp(kShareLinkRoot, arguments, environment, files))
        config.shareLinkRoot = *value;
    if (auto value = lookUp(kOffset, arguments, environment, files)) {
        bool ok = false;
        config.scrambleOffset = value->toInt(&ok);
        // toInt() gives 0 for text it cannot read, which would pass as a valid offset, so the flag
        // has to be checked as well.
        if (!ok || config.scrambleOffset < 0)
            return QStringLiteral(
                       "The scrambling offset \"%1\" is not a non-negative whole number.")
                .arg(*value);
    }
    if (auto value = lookUp(kMaxReply, arguments, environment, files)) {
        bool ok = false;
        const qint64 megabytes = value->toLongLong(&ok);
        // The upper bound also keeps the conversion to bytes far from overflow: 65536 megabytes
        // are 2^36 bytes.
        if (!ok || megabytes < 1 || megabytes > 64 * 1024)
            return QStringLiteral("The largest reply \"%1\" is not a number of megabytes from 1 "
                                  "to 65536.")
                .arg(*value);
        config.maxReplySize = megabytes * 1024 * 1024;
    }
    if (auto value = lookUp(kProxyUser, arguments, environment, files))
        config.proxyUser = *value;
    if (auto value = lookUp(kCaFile, arguments, environment, files))
        config.extraCaCertificatesFile = *value;

    // A named certificate file that cannot be opened, or that yields no certificate, fails the
    // whole load instead of leaving the connection to fail later.
    if (!config.extraCaCertificatesFile.isEmpty()) {
        QFile pem(config.extraCaCertificatesFile);
        if (!pem.open(QIODevice::ReadOnly))
            return QStringLiteral("The CA certificate file \"%1\" cannot be read: %2")
                .arg(config.extraCaCertificatesFile, pem.errorString());
        config.extraCaCertificates = QSslCertificate::fromData(pem.readAll(), QSsl::Pem);
        if (config.extraCaCertificates.isEmpty())
            return QStringLiteral("The file \"%1\" holds no PEM certificate.")
                .arg(config.extraCaCertificatesFile);
    }

    // Checked once all sources are merged, so the defaults are held to the same rules as values
    // that were set.
    if (const QString problem = config.problem(); !problem.isEmpty())
        return problem;
    return config;
}

QString ServiceConfig::problem() const {
    // Strict parsing makes a malformed address invalid, where the tolerant default would quietly
    // repair it.
    const QUrl api(apiRoot, QUrl::StrictMode);
    // The query and any user name and password are removed before the address goes into the
    // message.
    if (!isAllowedServiceUrl(api))
        return QStringLiteral("The service address \"%1\" must be https, or http to this machine.")
            .arg(api.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo).toString());
    const QUrl share(shareLinkRoot, QUrl::StrictMode);
    // Only a host is required here, not a particular scheme: "/s/" alone is refused.
    if (!share.isValid() || share.host().isEmpty())
        return QStringLiteral("The share link root \"%1\" is not an absolute address.")
            .arg(shareLinkRoot);
    return {};
}

} // namespace quorvel
