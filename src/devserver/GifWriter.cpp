// SPDX-License-Identifier: Apache-2.0
#include "devserver/GifWriter.h"

#include <cstdint>
#include <unordered_map>

namespace quorvel::devserver {

namespace {

// Encodes an image as a GIF in memory. writeGif() reduces it to palette indices, writes the
// headers and colour table, and cuts the LZW data into blocks; compress() produces that data, with
// BitPacker joining its codes into bytes. Codes 0 to 255 are palette indices, 256 clears the
// table, 257 ends the data and 258 is the first free entry, so codes start 9 bits wide.
constexpr int minCodeSize = 8;
constexpr int clearCode = 1 << minCodeSize;
constexpr int endCode = clearCode + 1;
// Codes may be at most 12 bits wide, so 4095 is the last entry the table can take.
constexpr int maxCode = 4095;

// GIF packs codes least significant bit first.
class BitPacker {
public:
    // `code` must fit in `size` bits. At most 7 bits wait from before, so 12 more fit easily in
    // 32. Putting 256 in 9 bits writes byte 0x00 and keeps a single 1 bit; then 5 in 9 bits writes
    // 0x0B and keeps two zero bits.
    void put(int code, int size) {
        m_pending |= std::uint32_t(code) << m_bits;
        m_bits += size;
        while (m_bits >= 8) {
            m_bytes.append(char(m_pending & 0xFF));
            m_pending >>= 8;
            m_bits -= 8;
        }
    }
    QByteArray finish() {
        if (m_bits > 0)
            m_bytes.append(char(m_pending & 0xFF));
        m_pending = 0;
        m_bits = 0;
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    std::uint32_t m_pending = 0;
    int m_bits = 0;
};

// `prefix` is the code of the longest known string so far. For pixels 7 7 7, the second pixel
// writes 7 and adds 258 for "7 7", the third turns `prefix` into 258, and the output is 256, 7,
// 258, 257.
QByteArray compress(const QImage &indexed) {
    BitPacker out;
    std::unordered_map<std::uint32_t, int> table;
    table.reserve(maxCode + 1);
    int codeSize = minCodeSize + 1;
    int next = endCode + 1;
    out.put(clearCode, codeSize);

    // -1 means no pixel has been read yet. Strings run on across row ends.
    int prefix = -1;
    for (int y = 0; y < indexed.height(); ++y) {
        const uchar *row = indexed.constScanLine(y);
        for (int x = 0; x < indexed.width(); ++x) {
            const int pixel = row[x];
            if (prefix < 0) {
                prefix = pixel;
                continue;
            }
            const std::uint32_t key = (std::uint32_t(prefix) << 8) | std::uint32_t(pixel);
            if (const auto found = table.find(key); found != table.end()) {
                prefix = found->second;
                continue;
            }
            out.put(prefix, codeSize);
            // Entry 512 is the first that needs 10 bits, so codes after it are written 10 bits
            // wide.
            const int added = next++;
            table.emplace(key, added);
            // The decoder adds each entry one code later than we do, and widens its codes as
            // soon as its next free entry needs another bit: widen ours at the same point.
            if (added >= (1 << codeSize) && codeSize < 12)
                ++codeSize;
            if (added == maxCode) {
                // The clear code still goes out at the old width; only after it does the decoder
                // return to 9 bits.
                out.put(clearCode, codeSize);
                table.clear();
                codeSize = minCodeSize + 1;
                next = endCode + 1;
            }
            prefix = pixel;
        }
    }
    if (prefix >= 0)
        out.put(prefix, codeSize);
    out.put(endCode, codeSize);
    return out.finish();
}

void appendLe16(QByteArray &bytes, int value) {
    bytes.append(char(value & 0xFF));
    bytes.append(char((value >> 8) & 0xFF));
}

} // namespace

QByteArray writeGif(const QImage &image) {
    const QImage indexed =
        image.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither | Qt::ColorOnly);
    QList<QRgb> colours = indexed.colorTable();
    // The header announces 256 entries, so a shorter palette is filled up with black; otherwise
    // the image data would be read as colours.
    colours.resize(256, qRgb(0, 0, 0));

    QByteArray gif("GIF89a");
    appendLe16(gif, indexed.width());
    appendLe16(gif, indexed.height());
    gif.append(char(0xF7)); // global colour table of 256 entries, 8 bits per primary
    gif.append(char(0));    // background colour index
    gif.append(char(0));    // square pixels
    for (const QRgb colour : colours) {
        gif.append(char(qRed(colour)));
        gif.append(char(qGreen(colour)));
        gif.append(char(qBlue(colour)));
    }

    gif.append(char(0x2C)); // image descriptor
    appendLe16(gif, 0);
    appendLe16(gif, 0);
    appendLe16(gif, indexed.width());
    appendLe16(gif, indexed.height());
    gif.append(char(0)); // no local colour table, not interlaced

    gif.append(char(minCodeSize));
    const QByteArray data = compress(indexed);
    // Each block has a length byte, so 600 bytes become blocks of 255, 255 and 90. A length of 0
    // ends the data.
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        gif.append(char(block.size()));
        gif.append(block);
    }
    gif.append(char(0));    // end of image data
    gif.append(char(0x3B)); // trailer
    return gif;
}

} // namespace quorvel::devserver
