// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

#include <utility>

namespace quorvel {

// A text of the client's own for the user, in the two forms it is read in: `source` as written
// (English), for the log on standard output and for the command-line tool, which loads no
// catalogue; `shown` in the user's language, as the application's catalogue gives it (the same
// text where no catalogue is installed). A text from elsewhere (the platform's, the service's)
// has one form only.
struct MarkedText {
    QString source;
    QString shown;

    MarkedText() = default;
    // A text from elsewhere: shown as it comes.
    MarkedText(const QString &text) // NOLINT(google-explicit-constructor): reads as a QString
        : source(text)
        , shown(text) {}
    MarkedText(QString sourceText, QString shownText)
        : source(std::move(sourceText))
        , shown(std::move(shownText)) {}

    // Fills the lowest-numbered place markers of both forms with `args` (texts, or marked texts
    // in the matching form), at once, so a marker inside an argument (a file named "%2") is
    // left alone.
    template <typename... Args> MarkedText arg(const Args &...args) const {
        return {source.arg(sourceOf(args)...), shown.arg(shownOf(args)...)};
    }

    friend bool operator==(const MarkedText &, const MarkedText &) = default;

private:
    template <typename T> static const T &sourceOf(const T &plain) { return plain; }
    static const QString &sourceOf(const MarkedText &text) { return text.source; }
    template <typename T> static const T &shownOf(const T &plain) { return plain; }
    static const QString &shownOf(const MarkedText &text) { return text.shown; }
};

// `text` under `context` in the catalogue. scripts/update-translations has lupdate read this
// function as QCoreApplication::translate, so the text is found where it is written.
MarkedText markedText(const char *context, const char *text);

} // namespace quorvel
