// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "devserver/Checked.h"

#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace quorvel::devserver {

// Takes the parts of a multipart upload as httplib parses them: the small text fields stay in
// memory, the file goes straight to a fresh file in the staging folder. The staged file is removed
// again unless the caller takes it. Excess (a file over the limit, unknown or repeated parts) is
// noted and the rest of the body drained, so the reply can still say what went wrong.
class UploadReceiver {
public:
    UploadReceiver(std::filesystem::path stagingDir, std::int64_t maxFileBytes);
    ~UploadReceiver();
    UploadReceiver(const UploadReceiver &) = delete;
    UploadReceiver &operator=(const UploadReceiver &) = delete;

    bool beginPart(const httplib::MultipartFormData &part);
    bool append(const char *data, std::size_t size);

    // After the whole body: the upload as received, or why it is refused.
    Outcome finish();

    std::string field(const std::string &name) const;
    const std::string &fileName() const { return m_fileName; }
    std::int64_t fileSize() const { return m_fileSize; }
    const std::filesystem::path &stagedFile() const { return m_staged; }
    // The caller has moved the staged file away; do not remove it.
    void release() { m_staged.clear(); }

private:
    enum class Target { None, Field, File, Discard };

    void closeFile();

    const std::filesystem::path m_stagingDir;
    const std::int64_t m_maxFileBytes;
    std::map<std::string, std::string> m_fields;
    std::string m_currentField;
    Target m_target = Target::None;
    int m_parts = 0;
    int m_fd = -1;
    std::filesystem::path m_staged;
    std::string m_fileName;
    std::int64_t m_fileSize = 0;
    bool m_sawFile = false;
    QString m_problem;
};

} // namespace quorvel::devserver
