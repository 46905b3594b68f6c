// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "devserver/Drive.h"
#include "devserver/Envelope.h"
#include "devserver/Form.h"
#include "devserver/ServiceState.h"

#include <httplib.h>

#include <string>

namespace quorvel::devserver {

// The endpoints of the drive service under /api/, and the /s/ share links for browsers.
class DriveService {
public:
    explicit DriveService(ServiceState &state)
        : m_state(state) {}

    void install(httplib::Server &server);

private:
    struct SignedIn {
        std::string user;
        Drive drive;
    };

    // Session endpoints (DriveService.cpp).
    Envelope login(const Form &form);
    Envelope renewToken(const Form &form);
    Checked<SignedIn> signedIn(const Form &form) const;
    Checked<SignedIn> signedIn(const std::string &token) const;

    // Folder endpoints (FolderRoutes.cpp).
    Envelope listFolder(const Form &form) const;
    Envelope folderTree(const Form &form) const;
    Envelope newFolder(const Form &form);
    Envelope renameEntry(const Form &form);
    Envelope deleteEntry(const Form &form);
    Envelope changeSharing(const Form &form);

    // Raw transfers (TransferRoutes.cpp).
    void download(const httplib::Request &request, httplib::Response &response) const;
    void sharedFile(const httplib::Request &request, httplib::Response &response,
                    bool forBrowser) const;
    void upload(const httplib::Request &request, httplib::Response &response,
                const httplib::ContentReader &reader);
    Envelope storeUpload(class UploadReceiver &received);

    void reply(httplib::Response &response, const Envelope &envelope, int status = 200) const;

    ServiceState &m_state;
};

// Sends the regular file at `path` as the response body, streamed from disk. False when the file
// cannot be opened as a regular file (it was replaced by something else since it was checked).
bool sendFile(httplib::Response &response, const std::filesystem::path &path,
              const std::string &contentType);

} // namespace quorvel::devserver
