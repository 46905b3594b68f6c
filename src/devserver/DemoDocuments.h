// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <random>

namespace quorvel::devserver {

using DemoRandom = std::mt19937;

// Readable filler: paragraphs of plain sentences.
QByteArray demoText(DemoRandom &random, int paragraphs);
QByteArray demoMarkdown(const QString &title, DemoRandom &random);
// A table of dated expenses with a header row.
QByteArray demoCsv(DemoRandom &random, int rows);
QByteArray demoLog(DemoRandom &random, int lines);
QByteArray demoSource(const QString &name, DemoRandom &random);
// A small but valid PDF of one page showing `lines`.
QByteArray demoPdf(const QString &title, const QList<QString> &lines);
// A valid ZIP archive that stores the given files uncompressed.
QByteArray demoZip(const QList<QPair<QString, QByteArray>> &files);
QByteArray demoBinary(DemoRandom &random, qsizetype size);

} // namespace quorvel::devserver
