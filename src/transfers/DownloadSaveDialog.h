// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace quorvel {

// Asks the user where a download goes. The application answers with the platform's dialogs
// (any file type allowed, the suggested name in the name field); tests answer from a script.
class SaveDialog {
public:
    // The chosen local file path, or nothing when the user cancelled.
    using Answer = std::function<void(std::optional<QString> path)>;
    using Confirmation = std::function<void(bool yes)>;

    virtual ~SaveDialog() = default;

    // Calls `answer` exactly once, now or later (a non-blocking dialog answers when it closes).
    virtual void chooseSaveLocation(const QString &suggestedName, Answer answer) = 0;
    // A local folder that several downloads go into; nothing when the user cancelled.
    // The answers are taken by value, as a dialog that answers later keeps them.
    // NOLINTNEXTLINE(performance-unnecessary-value-param)
    virtual void chooseFolder(Answer answer) { answer(std::nullopt); }
    // Whether the existing file at `path` may be replaced; exactly once, now or later.
    // NOLINTNEXTLINE(performance-unnecessary-value-param)
    virtual void askReplace(const QString &path, Confirmation answer) {
        Q_UNUSED(path);
        answer(false);
    }
};

} // namespace quorvel
