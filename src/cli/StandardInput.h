// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "model/Expected.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace quorvel::cli {

// Standard input copied whole into a private temporary file called `name`, for an upload whose
// form must announce its length before the first byte. Memory stays at one buffer whatever the
// size; the file goes with this object.
class SpooledInput {
public:
    explicit SpooledInput(const QString &name);
    QString path() const { return m_path; }

    // Copies standard input to the end; false with the reason when the copy fails.
    Expected<qint64, QString> fill();

private:
    QTemporaryDir m_folder;
    QString m_path;
};

Expected<std::unique_ptr<SpooledInput>, QString> spoolStandardInput(const QString &name);

} // namespace quorvel::cli
