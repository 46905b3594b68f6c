// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "model/ApiResponse.h"
#include "model/Payloads.h"
#include "service/CallHandle.h"
#include "service/FormEncoding.h"
#include "service/ReplyPipeline.h"
#include "service/ServiceConfig.h"
#include "service/ServiceError.h"
#include "service/SingleSendNetwork.h"

#include <QFuture>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QSslConfiguration>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThread;

namespace quorvel {

class DownloadDestination;
class ProxyCredentials;
class TransferNetworks;
class UploadTransfer;

template <typename T> using ServiceReply = Expected<ApiResponse<T>, ServiceError>;
template <typename T> using ReplyHandler = std::function<void(ServiceReply<T>)>;
using BodyHandler = std::function<void(Expected<QByteArray, ServiceError>)>;
// (fraction of the announced length, bytes received so far); the fraction is not clamped.
using DownloadProgressHandler = std::function<void(double fraction, qint64 bytes)>;
// (fraction done, body bytes the connection has taken, body size). The fraction starts at 0.1
// when sending starts, follows the body at most ten times a second and reaches 1.0 only when
// the reply has arrived.
using UploadProgressHandler = std::function<void(double fraction, qint64 sent, qint64 total)>;
// What a finished download hands back: the body when it was collected in memory (empty when it
// went to a file) and the reply's HTTP status.
struct DownloadResult {
    QByteArray body;
    int httpStatus = 0;
};
// A reply with an HTTP status of 400 or above fails with ServiceError::Kind::HttpStatus and
// writes nothing: an error page is never taken for the file.
using DownloadHandler = std::function<void(Expected<DownloadResult, ServiceError>)>;
using SharedNameHandler = std::function<void(Expected<std::optional<QString>, ServiceError>)>;

// The client's only link to the drive service. It holds the installation settings and one
// network session; calls keep no state between them and may overlap freely.
//
// Every completion runs on the thread of its `context` object and never after the context has
// been destroyed.
class APIService : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kRequestTimeout{60000};
    // File downloads get a network manager each up to this many at once, the number of
    // transfers that run together by default.
    static constexpr int kTransferNetworks = 4;
    // Replies above this size are decoded on a worker thread.
    static constexpr qsizetype kBackgroundDecodeThreshold = 1 << 20;

    explicit APIService(ServiceConfig config, QObject *parent = nullptr);
    ~APIService() override;

    // The process-wide instance. The application installs it at start; without that, the first
    // use builds one from the config file and the environment.
    static APIService *shared();
    static void setShared(APIService *service);

    const QString &apiRoot() const { return m_config.apiRoot; }
    const ServiceConfig &config() const { return m_config; }
    QNetworkAccessManager *network() { return &m_network; }
    // What the proxy is told when it asks who is calling; the front end fills it.
    ProxyCredentials *proxyCredentials() const { return m_proxyCredentials; }

    template <typename T>
    CallHandle request(const QString &endpoint, const Params &params, QObject *context,
                       ReplyHandler<T> completion);

    CallHandle dirList(const QString &token, QObject *context,
                       ReplyHandler<DirectoryStructure> completion);
    CallHandle renewToken(const QString &token, QObject *context, ReplyHandler<QString> completion);
    CallHandle chmod(const QString &token, const QString &dir, const QString &filename, bool share,
                     QObject *context, ReplyHandler<QString> completion);

    // Raw file bodies. With an empty `destinationPath` the body is collected in memory (small
    // files such as previews); otherwise it streams to a temporary file beside the destination
    // that replaces it only once the whole body has arrived, so memory stays bounded and a
    // failed download leaves no partial file. `method` "GET" sends the parameters as the query;
    // anything else posts them as a form.
    CallHandle performDownload(const QString &endpoint, const QString &method, const Params &params,
                               const QString &destinationPath, QObject *context,
                               DownloadProgressHandler progress, DownloadHandler completion);
    CallHandle downloadFile(const Params &params, const QString &destinationPath, QObject *context,
                            DownloadProgressHandler progress, DownloadHandler completion);
    CallHandle downloadSharedFile(const QString &token, const QString &destinationPath,
                                  QObject *context, DownloadProgressHandler progress,
                                  DownloadHandler completion);
    // The same downloads into a destination of the caller's (a terminal's standard output, a
    // file that must not replace another); the engine's checks and refusals stay the same.
    CallHandle performDownloadInto(const QString &endpoint, const QString &method,
                                   const Params &params,
                                   std::shared_ptr<DownloadDestination> destination,
                                   QObject *context, DownloadProgressHandler progress,
                                   DownloadHandler completion);
    CallHandle downloadFileInto(const Params &params,
                                std::shared_ptr<DownloadDestination> destination, QObject *context,
                                DownloadProgressHandler progress, DownloadHandler completion);
    CallHandle downloadSharedFileInto(const QString &token,
                                      std::shared_ptr<DownloadDestination> destination,
                                      QObject *context, DownloadProgressHandler progress,
                                      DownloadHandler completion);
    // The shared file's name from the reply headers alone, as a safe bare file name.
    CallHandle getSharedFileMetadata(const QString &token, QObject *context,
                                     SharedNameHandler completion);

    // Sends one local file into the folder `dir` as a multipart form, streamed from disk.
    // The exchange runs on a thread of the service's own. The file goes up under `remoteName`,
    // or under its own name when that is empty. Cancelling closes the connection at once.
    CallHandle upload(const QString &filePath, const QString &token, const QString &dir,
                      QObject *context, UploadProgressHandler progress,
                      ReplyHandler<QString> completion, const QString &remoteName = {});

    // The upload's exchange, ready to start on the thread it is moved to; fails when the URL
    // cannot be formed or the file cannot be read.
    Expected<std::unique_ptr<UploadTransfer>, ServiceError>
    prepareUpload(const QString &filePath, const QString &token, const QString &dir,
                  const QString &remoteName = {}) const;

    // Building blocks shared by the downloads and the upload.
    Expected<QUrl, ServiceError> endpointUrl(const QString &endpoint) const;
    QNetworkRequest makeRequest(const QUrl &url,
                                std::chrono::milliseconds timeout = kRequestTimeout) const;
    // Posts the form and hands back the whole reply body, whatever its HTTP status.
    CallHandle postForm(const QString &endpoint, const Params &params, QObject *context,
                        BodyHandler completion);
    // Runs the reply pipeline, on a worker thread when the body is large.
    template <typename T>
    void decode(const QByteArray &body, QObject *context, ReplyHandler<T> completion) const;

private:
    QThread *uploadThread();
    // Sets a manager up as every call needs it: proxies, redirects, proxy credentials.
    void configureNetwork(QNetworkAccessManager &network);
    // A PEM file of the certificates every https call trusts, the system's and the extra ones;
    // written once, removed with the service.
    QString caCertificatesFile() const;

    // Qt's TLS back end and the TLS library load when this is first built, which the first
    // request does rather than the start of the program.
    const QSslConfiguration &sslConfiguration() const;

    ServiceConfig m_config;
    mutable std::once_flag m_sslBuilt;
    mutable std::optional<QSslConfiguration> m_ssl; // even an empty one loads the back end
    SingleSendNetwork m_network;
    // File downloads, a thread for each of the few that run at once; gone before m_network,
    // whose cookie jar they share.
    std::unique_ptr<TransferNetworks> m_transferNetworks;
    QThread *m_uploadThread = nullptr; // started with the first upload
    ProxyCredentials *m_proxyCredentials;
    mutable std::unique_ptr<QTemporaryFile> m_caFile;
};

// An error status of an HTTP reply whose body arrived whole; such a body is still the reply.
bool isHttpStatusError(QNetworkReply::NetworkError error);
// Whether a failed reply carries an HTTP error status that really arrived, rather than a Qt error
// that shares a status code's number.
bool isHttpStatusError(const QNetworkReply *reply);

// The error of a finished reply, described without the URL's query.
ServiceError transportError(const QNetworkReply *reply);

template <typename T>
CallHandle APIService::request(const QString &endpoint, const Params &params, QObject *context,
                               ReplyHandler<T> completion) {
    return postForm(endpoint, params, context,
                    [this, context = QPointer<QObject>(context),
                     completion = std::move(completion)](Expected<QByteArray, ServiceError> body) {
                        if (!body) {
                            completion(body.error());
                            return;
                        }
                        if (context)
                            decode<T>(*body, context, completion);
                    });
}

template <typename T>
void APIService::decode(const QByteArray &body, QObject *context,
                        ReplyHandler<T> completion) const {
    const int offset = m_config.scrambleOffset;
    if (body.size() <= kBackgroundDecodeThreshold) {
        completion(decodeReply<T>(body, offset));
        return;
    }
    auto promise = std::make_shared<QPromise<ServiceReply<T>>>();
    QFuture<ServiceReply<T>> future = promise->future();
    future.then(context, [completion = std::move(completion)](ServiceReply<T> reply) {
        completion(std::move(reply));
    });
    QThreadPool::globalInstance()->start([promise, body, offset] {
        promise->start();
        promise->addResult(decodeReply<T>(body, offset));
        promise->finish();
    });
}

} // namespace quorvel
