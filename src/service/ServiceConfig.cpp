#include "service/ServiceConfig.h"

#include <QFile>
#include <QHostAddress>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

namespace quorvel {

namespace {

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

std::optional<QString> optionValue(const QStringList &arguments, const char *option) {
    const QString name = QString::fromLatin1(option);
    std::optional<QString> found;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == name && i + 1 < arguments.size())
            found = arguments.at(++i);
        else if (argument.startsWith(name + u'='))
            found = argument.mid(name.size() + 1);
    }
    return found;
}

// The value of one setting, by precedence: command line, environment, config file.
std::optional<QString> lookUp(const Setting &setting, const QStringList &arguments,
                              const QProcessEnvironment &environment, const QSettings *file) {
    if (auto value = optionValue(arguments, setting.option))
        return value;
    const QString variable = QString::fromLatin1(setting.environmentName);
    if (environment.contains(variable))
        return environment.value(variable);
    if (file && file->contains(QString::fromLatin1(setting.fileKey)))
        return file->value(QString::fromLatin1(setting.fileKey)).toString();
    return std::nullopt;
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
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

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
    const QString path = configFile.isEmpty() ? defaultConfigFile() : configFile;
    std::unique_ptr<QSettings> file;
    if (QFile::exists(path))
        file = std::make_unique<QSettings>(path, QSettings::IniFormat);

    ServiceConfig config;
    if (auto value = lookUp(kApiRoot, arguments, environment, file.get()))
        config.apiRoot = *value;
    if (auto value = lookUp(kShareLinkRoot, arguments, environment, file.get()))
        config.shareLinkRoot = *value;
    if (auto value = lookUp(kOffset, arguments, environment, file.get())) {
        bool ok = false;
        config.scrambleOffset = value->toInt(&ok);
        if (!ok || config.scrambleOffset < 0)
            return QStringLiteral(
                       "The scrambling offset \"%1\" is not a non-negative whole number.")
                .arg(*value);
    }
    if (auto value = lookUp(kMaxReply, arguments, environment, file.get())) {
        bool ok = false;
        const qint64 megabytes = value->toLongLong(&ok);
        if (!ok || megabytes < 1 || megabytes > 64 * 1024)
            return QStringLiteral("The largest reply \"%1\" is not a number of megabytes from 1 "
                                  "to 65536.")
                .arg(*value);
        config.maxReplySize = megabytes * 1024 * 1024;
    }
    if (auto value = lookUp(kProxyUser, arguments, environment, file.get()))
        config.proxyUser = *value;
    if (auto value = lookUp(kCaFile, arguments, environment, file.get()))
        config.extraCaCertificatesFile = *value;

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

    if (const QString problem = config.problem(); !problem.isEmpty())
        return problem;
    return config;
}

QString ServiceConfig::problem() const {
    const QUrl api(apiRoot, QUrl::StrictMode);
    if (!isAllowedServiceUrl(api))
        return QStringLiteral("The service address \"%1\" must be https, or http to this machine.")
            .arg(api.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo).toString());
    const QUrl share(shareLinkRoot, QUrl::StrictMode);
    if (!share.isValid() || share.host().isEmpty())
        return QStringLiteral("The share link root \"%1\" is not an absolute address.")
            .arg(shareLinkRoot);
    return {};
}

} // namespace quorvel
