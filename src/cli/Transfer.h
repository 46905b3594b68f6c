#pragma once

#include "service/FormEncoding.h"

#include <QString>

#include <functional>

namespace quorvel::cli {

class CliContext;

// How a transfer ended: an exit status, with the reason already on standard error.
using TransferDone = std::function<void(int status)>;

// Streams an endpoint's body into `destination` through a temporary file that replaces it only
// once the whole body is in. An HTTP error status is the service refusing: its envelope's
// errMsg is reported and nothing is written, where the application would keep the error page
// as the file's bytes. `get` sends the parameters as the query, otherwise as a form.
void downloadToFile(CliContext &context, const QString &endpoint, bool get, const Params &params,
                    const QString &destination, const QString &label, TransferDone done);

// Sends one local file into the drive folder `dir`, in the application's multipart form.
void uploadFile(CliContext &context, const QString &filePath, const QString &token,
                const QString &dir, TransferDone done);

} // namespace quorvel::cli
