// SPDX-License-Identifier: Apache-2.0
#include "devserver/DemoDocuments.h"

#include <QStringList>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace quorvel::devserver {

namespace {

// Makes sample file contents in memory: prose, Markdown, CSV, logs, C++ source, PDF, ZIP and raw
// bytes. The text makers build on pick, sentence and paragraph, which draw from the generator the
// caller passes in; a draw advances it, so adding or reordering draws changes the content that
// follows. The PDF and ZIP makers draw nothing and wrap what the caller supplies, recording byte
// offsets as they append, so their parts must be written strictly in order.
const std::array<const char *, 40> words{
    "drive",   "folder",  "river",   "morning", "garden",  "window", "market", "letter",
    "summer",  "project", "meeting", "budget",  "island",  "coffee", "planet", "harbour",
    "quiet",   "bright",  "careful", "gentle",  "rapid",   "simple", "warm",   "distant",
    "builds",  "finds",   "shares",  "writes",  "carries", "opens",  "keeps",  "follows",
    "through", "under",   "beside",  "after",   "before",  "across", "within", "around"};

// Both ends of the distribution are included, hence below - 1; below must be at least 1.
// pick(random, 6) gives 0 to 5, which fits an array of six.
int pick(DemoRandom &random, int below) {
    return std::uniform_int_distribution<int>(0, below - 1)(random);
}

QString sentence(DemoRandom &random) {
    QStringList parts;
    // Six to fifteen words, so the text is never empty when its first letter is raised.
    const int count = 6 + pick(random, 10);
    for (int i = 0; i < count; ++i)
        parts << QString::fromLatin1(words[std::size_t(pick(random, int(words.size())))]);
    QString text = parts.join(u' ') + u'.';
    text[0] = text[0].toUpper();
    return text;
}

QString paragraph(DemoRandom &random) {
    QStringList sentences;
    const int count = 3 + pick(random, 6);
    for (int i = 0; i < count; ++i)
        sentences << sentence(random);
    return sentences.join(u' ');
}

// Table-driven CRC-32 in the reflected form that ZIP uses. The table is built once, on the first
// call. Empty data leaves the register at all ones, and the final inversion turns that into 0.
quint32 crc32(const QByteArray &data) {
    static const auto table = [] {
        std::array<quint32, 256> entries{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            entries[i] = c;
        }
        return entries;
    }();
    quint32 crc = 0xFFFFFFFFU;
    for (const char byte : data)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFU;
}

// ZIP fields are little-endian whatever the host's byte order, so bytes are written one by one,
// lowest first: 0x0800 becomes 00 08. Higher bits are dropped.
void le16(QByteArray &out, quint32 value) {
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

void le32(QByteArray &out, quint32 value) {
    le16(out, value & 0xFFFF);
    le16(out, value >> 16);
}

} // namespace

QByteArray demoText(DemoRandom &random, int paragraphs) {
    QStringList out;
    for (int i = 0; i < paragraphs; ++i)
        out << paragraph(random);
    return (out.join(u"\n\n"_s) + u'\n').toUtf8();
}

QByteArray demoMarkdown(const QString &title, DemoRandom &random) {
    QString text = u"# "_s + title + u"\n\n"_s + paragraph(random) + u"\n\n## Highlights\n\n"_s;
    for (int i = 0; i < 3 + pick(random, 4); ++i)
        text += u"- "_s + sentence(random) + u'\n';
    text += u"\n## Details\n\n"_s + paragraph(random) + u"\n\n> "_s + sentence(random) + u'\n';
    return text.toUtf8();
}

QByteArray demoCsv(DemoRandom &random, int rows) {
    const std::array<const char *, 6> categories{"Rent",   "Groceries", "Travel",
                                                 "Office", "Software",  "Dining"};
    QByteArray csv("date,category,description,amount\n");
    for (int i = 0; i < rows; ++i) {
        // Days stop at 28 so that the date exists in every month. Row 30 gives day 1 + 2 and month
        // 1 + 1, written 2024-02-03; after 336 rows the dates start over.
        const int day = 1 + i % 28;
        const int month = 1 + (i / 28) % 12;
        csv += QStringLiteral("2024-%1-%2,%3,%4,%5.%6\n")
                   .arg(month, 2, 10, QLatin1Char('0'))
                   .arg(day, 2, 10, QLatin1Char('0'))
                   .arg(QString::fromLatin1(categories[std::size_t(pick(random, 6))]),
                        QString::fromLatin1(words[std::size_t(pick(random, 40))]))
                   .arg(5 + pick(random, 1500))
                   .arg(pick(random, 100), 2, 10, QLatin1Char('0'))
                   .toUtf8();
    }
    return csv;
}

QByteArray demoLog(DemoRandom &random, int lines) {
    const std::array<const char *, 4> levels{"INFO", "INFO", "WARN", "DEBUG"};
    QByteArray log;
    for (int i = 0; i < lines; ++i) {
        log += QStringLiteral("2024-05-%1 %2:%3:%4 %5 %6\n")
                   .arg(1 + i / 500 % 28, 2, 10, QLatin1Char('0'))
                   .arg(i / 60 % 24, 2, 10, QLatin1Char('0'))
                   .arg(i % 60, 2, 10, QLatin1Char('0'))
                   .arg(pick(random, 60), 2, 10, QLatin1Char('0'))
                   .arg(QString::fromLatin1(levels[std::size_t(pick(random, 4))]), sentence(random))
                   .toUtf8();
    }
    return log;
}

QByteArray demoSource(const QString &name, DemoRandom &random) {
    QString text = u"// "_s + name + u": "_s + sentence(random) + u"\n\n"_s;
    if (name.endsWith(u".h"_s)) {
        text += u"#pragma once\n\nnamespace demo {\n\nint compute(int value);\n\n}\n"_s;
        return text.toUtf8();
    }
    text += u"namespace demo {\n\nint compute(int value)\n{\n"_s;
    for (int i = 0; i < 3 + pick(random, 12); ++i)
        text += u"    value = value * %1 + %2;\n"_s.arg(2 + pick(random, 7)).arg(pick(random, 99));
    text += u"    return value;\n}\n\n}\n"_s;
    return text.toUtf8();
}

QByteArray demoPdf(const QString &title, const QList<QString> &lines) {
    // PDF strings escape only backslash and parentheses; the demo text is ASCII.
    const auto escaped = [](QString text) {
        // Backslashes go first; otherwise the ones added before parentheses would be doubled. The
        // title a(b) becomes a\(b\).
        return text.replace(u'\\', u"\\\\"_s).replace(u'(', u"\\("_s).replace(u')', u"\\)"_s);
    };
    QByteArray content = "BT /F1 22 Tf 72 740 Td (" + escaped(title).toLatin1() + ") Tj ET\n";
    int y = 700;
    for (const QString &line : lines) {
        content += "BT /F1 11 Tf 72 " + QByteArray::number(y) + " Td (" + escaped(line).toLatin1() +
                   ") Tj ET\n";
        y -= 16;
    }
    // An object's number is its position in this list plus one, and references such as 4 0 R
    // depend on that, so the order is fixed. /Length counts the content exactly, including its
    // last newline.
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
            "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray pdf("%PDF-1.4\n");
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at the object's number.
        // The header line is nine bytes, which makes the first offset 9.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Entry 0 is the head of the free list, which is why the count is one more than the objects.
    // An entry must be exactly 20 bytes, including the space before the newline.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QByteArray demoZip(const QList<QPair<QString, QByteArray>> &files) {
    QByteArray zip;
    QByteArray directory;
    for (const auto &[name, data] : files) {
        const QByteArray utf8Name = name.toUtf8();
        const quint32 crc = crc32(data);
        // Taken before the local header is written, since the directory entry must point at that
        // header. Sizes and offsets are 32-bit and the file count 16-bit, so the archive has to
        // stay within those limits.
        const auto offset = quint32(zip.size());
        const auto size = quint32(data.size());
        // Version 1.0, UTF-8 names (bit 11), stored, a fixed 2024-01-01 timestamp.
        const auto header = [&](QByteArray &out) {
            // These fields stand in the same order in the local header and the directory entry, so
            // one writer serves both. Stored data has equal packed and full sizes, hence size
            // twice. The date packs to 44 << 9 | 1 << 5 | 1, which is 22561.
            le16(out, 10);
            le16(out, 0x0800);
            le16(out, 0);
            le16(out, 0);
            le16(out, ((2024 - 1980) << 9) | (1 << 5) | 1);
            le32(out, crc);
            le32(out, size);
            le32(out, size);
            le16(out, quint32(utf8Name.size()));
            le16(out, 0);
        };
        le32(zip, 0x04034b50);
        header(zip);
        zip += utf8Name + data;

        le32(directory, 0x02014b50);
        le16(directory, 20);
        header(directory);
        le16(directory, 0); // comment length
        le16(directory, 0); // disk number
        le16(directory, 0); // internal attributes
        le32(directory, 0); // external attributes
        le32(directory, offset);
        directory += utf8Name;
    }
    const auto directoryOffset = quint32(zip.size());
    zip += directory;
    // The end record gives two disk numbers, the file count for this disk and for the archive, the
    // directory's size and start, and an empty comment.
    le32(zip, 0x06054b50);
    le16(zip, 0);
    le16(zip, 0);
    le16(zip, quint32(files.size()));
    le16(zip, quint32(files.size()));
    le32(zip, quint32(directory.size()));
    le32(zip, directoryOffset);
    le16(zip, 0);
    return zip;
}

QByteArray demoBinary(DemoRandom &random, qsizetype size) {
    // The buffer can start uninitialized because the loop overwrites each byte.
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(random() & 0xFF);
    return bytes;
}

} // namespace quorvel::devserver
