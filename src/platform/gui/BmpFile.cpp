/*
 * Reads and writes device-independent bitmaps. Decode walks through the optional 14-byte file
 * header, the info header, any colour masks, the colour table and then the pixel rows, checking
 * each offset against `size` before it reads. It returns top-down 0x00RRGGBB pixels. Encode always
 * writes a "BM" file with a 40-byte info header, no compression and bottom-up rows, and builds an
 * indexed palette from the pixels when none is given. Small helpers read and write little-endian
 * integers, and Channel scales a masked field to 0..255.
 */
#include "platform/gui/BmpFile.h"

#include <algorithm>
#include <bit>
#include <map>
#include <stdexcept>

namespace gui::bmp {

namespace {

constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_RLE8 = 1;
constexpr std::uint32_t BI_RLE4 = 2;
constexpr std::uint32_t BI_BITFIELDS = 3;
// The file header is 14 bytes, and its pixel-data offset is the 32-bit value at byte 10.
constexpr std::size_t kFileHeaderSize = 14;
// Beyond this a "bitmap" is far more likely a corrupt header than a picture.
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 26;

// Little-endian reads with no bounds check, so each caller must first make sure the bytes exist.
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
        (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// A channel given by a bit mask (16- and 32-bit images), scaled to 0..255.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    // The mask gives the shift and width of the field: 0x03E0 gives shift 5 and bits 5. A zero
    // mask leaves bits at 0, so Read returns 0.
    explicit Channel(std::uint32_t m) : mask(m) {
        if (m == 0) return;
        shift = std::countr_zero(m);
        bits = std::popcount(m);
    }
    std::uint32_t Read(std::uint32_t v) const {
        if (bits == 0) return 0;
        const std::uint32_t raw = (v & mask) >> shift;
        const std::uint32_t max = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
        // Rounded scaling of the raw field to 0..255. In a 5-bit field (max 31), raw 31 gives
        // (7905+15)/31 = 255 and raw 16 gives (4080+15)/31 = 132.
        return static_cast<std::uint32_t>((static_cast<std::uint64_t>(raw) * 255 + max / 2) / max);
    }
};

// Records the reason and yields false, so each check can return in one statement.
bool Fail(std::string& problem, const char* why) {
    problem = why;
    return false;
}

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

}  // namespace

// Each check runs before the bytes it guards are read, and each `size - x` is taken only after x
// is known to be at most size, so the unsigned subtraction cannot wrap.
bool Decode(const std::uint8_t* data, std::size_t size, Image& out, std::string& problem) {
    if (data == nullptr || size == 0) return Fail(problem, "empty data");
    std::size_t base = 0;  // where the info header starts
    std::size_t pixelOffset = 0;
    // Without the "BM" signature the data is treated as a resource that starts at the info header,
    // with its pixels right after the colour table.
    const bool file = size >= 2 && data[0] == 'B' && data[1] == 'M';
    if (file) {
        // The extra 4 bytes make the info header's size field readable.
        if (size < kFileHeaderSize + 4) return Fail(problem, "truncated file header");
        pixelOffset = U32(data + 10);
        base = kFileHeaderSize;
    }
    if (size - base < 4) return Fail(problem, "truncated bitmap header");
    const std::uint32_t headerSize = U32(data + base);
    // 12 is the old core header. Anything of 40 bytes or more is read through its first 40-byte
    // fields, and sizes in between are rejected.
    if (headerSize != 12 && headerSize < 40) return Fail(problem, "unknown bitmap header");
    if (headerSize > size - base) return Fail(problem, "truncated bitmap header");
    const std::uint8_t* h = data + base;

    std::int64_t width = 0, height = 0;
    int bitCount = 0;
    std::uint32_t compression = BI_RGB, colorsUsed = 0;
    std::size_t paletteEntrySize = 4;
    if (headerSize == 12) {
        width = U16(h + 4);
        // In the core header the width is an unsigned 16-bit value and the height a signed one.
        height = static_cast<std::int16_t>(U16(h + 6));
        bitCount = U16(h + 10);
        paletteEntrySize = 3;
    } else {
        width = static_cast<std::int32_t>(U32(h + 4));
        height = static_cast<std::int32_t>(U32(h + 8));
        if (U16(h + 12) != 1) return Fail(problem, "more than one colour plane");
        bitCount = U16(h + 14);
        compression = U32(h + 16);
        colorsUsed = U32(h + 32);
    }
    // A negative height marks rows stored top-down.
    const bool topDown = height < 0;
    if (topDown) height = -height;
    if (width <= 0 || height <= 0) return Fail(problem, "no pixels");
    // Each dimension is at most 2^31, so the product cannot overflow int64.
    if (width * height > kMaxPixels) return Fail(problem, "implausible size");
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return Fail(problem, "unsupported bit depth");
    if (compression == BI_RLE8 || compression == BI_RLE4)
        return Fail(problem, "run-length compression is not supported");
    if (compression != BI_RGB && compression != BI_BITFIELDS) return Fail(problem, "unknown compression");
    if (compression == BI_BITFIELDS && bitCount != 16 && bitCount != 32)
        return Fail(problem, "bit fields need 16 or 32 bits per pixel");

    std::size_t cursor = base + headerSize;
    std::uint32_t masks[3] = {0, 0, 0};
    if (compression == BI_BITFIELDS) {
        // Headers of 52 bytes or more hold the three masks at offset 40. A 40-byte header is
        // followed by them as 12 extra bytes.
        if (headerSize >= 52) {
            for (int i = 0; i < 3; ++i) masks[i] = U32(h + 40 + 4 * i);
        } else {
            if (size - cursor < 12) return Fail(problem, "truncated colour masks");
            for (int i = 0; i < 3; ++i) masks[i] = U32(data + cursor + 4 * static_cast<std::size_t>(i));
            cursor += 12;
        }
    } else if (bitCount == 16) {
        // Without BI_BITFIELDS, 16-bit pixels use 5-5-5 red, green and blue.
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    }
    // Each mask must be one run of bits: a scattered one would give channel
    // values beyond 255 (found by fuzzing).
    for (const std::uint32_t m : masks) {
        // A contiguous mask shifted down becomes 2^k-1, so run & (run+1) is 0: 0xF0 gives 0xF, and
        // 0xF & 0x10 = 0. A gapped 0x50 gives 5, and 5 & 6 = 4, so it is rejected. Zero masks
        // pass.
        const std::uint32_t run = m == 0 ? 0 : m >> std::countr_zero(m);
        if ((run & (run + 1)) != 0) return Fail(problem, "colour mask is not one run of bits");
    }

    // `out` is reset here, so a failure past this point leaves it partly filled.
    out = Image{};
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.bitCount = bitCount;
    if (bitCount <= 8) {
        const std::uint32_t maxColors = 1u << bitCount;
        // A count of zero means the full table of 2^bitCount entries.
        std::uint32_t n = colorsUsed == 0 ? maxColors : colorsUsed;
        if (n > maxColors) return Fail(problem, "colour table too large");
        // Dividing instead of multiplying n by the entry size avoids overflow.
        if ((size - cursor) / paletteEntrySize < n) return Fail(problem, "truncated colour table");
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint8_t* e = data + cursor + i * paletteEntrySize;
            // Table entries are stored blue, green, red, followed by a reserved byte except in
            // core tables.
            out.palette.push_back((static_cast<std::uint32_t>(e[2]) << 16) | (static_cast<std::uint32_t>(e[1]) << 8) |
                                  e[0]);
        }
        cursor += n * paletteEntrySize;
    }
    if (!file) pixelOffset = cursor;
    if (pixelOffset > size) return Fail(problem, "pixel data missing");

    // Rows are padded to 4 bytes: 3 pixels at 24 bits are 72 bits, giving (72+31)/32 = 3 words, so
    // 12 bytes.
    const std::size_t stride = ((static_cast<std::size_t>(width) * static_cast<std::size_t>(bitCount) + 31) / 32) * 4;
    // Comparing by division keeps stride * height from overflowing.
    if ((size - pixelOffset) / stride < static_cast<std::size_t>(height)) return Fail(problem, "truncated pixel data");

    const Channel red(masks[0]), green(masks[1]), blue(masks[2]);
    out.pixels.resize(static_cast<std::size_t>(width * height));
    for (int y = 0; y < out.height; ++y) {
        // Bottom-up files store the top output row last, so output row y reads stored row
        // height-1-y.
        const std::uint8_t* row =
            data + pixelOffset + stride * static_cast<std::size_t>(topDown ? y : out.height - 1 - y);
        std::uint32_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width);
        for (int x = 0; x < out.width; ++x) {
            std::uint32_t v = 0;
            switch (bitCount) {
            case 1:
            case 4:
            case 8: {
                // Indexed pixels are packed from the high bit down. At 4 bits, x=1 is bit 4 and
                // shift 8-4-4 = 0, the low nibble.
                const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(bitCount);
                const unsigned shift = 8 - static_cast<unsigned>(bitCount) - static_cast<unsigned>(bit % 8);
                const std::uint32_t index = (row[bit / 8] >> shift) & ((1u << bitCount) - 1);
                // A short colour table (colorsUsed below the maximum) can leave indices with no
                // entry.
                if (index >= out.palette.size()) return Fail(problem, "colour index outside the colour table");
                v = out.palette[index];
                break;
            }
            case 16: {
                const std::uint32_t p = U16(row + 2 * x);
                v = (red.Read(p) << 16) | (green.Read(p) << 8) | blue.Read(p);
                break;
            }
            case 24:
                v = (static_cast<std::uint32_t>(row[3 * x + 2]) << 16) |
                    (static_cast<std::uint32_t>(row[3 * x + 1]) << 8) | row[3 * x];
                break;
            case 32: {
                const std::uint32_t p = U32(row + 4 * x);
                v = compression == BI_BITFIELDS ? (red.Read(p) << 16) | (green.Read(p) << 8) | blue.Read(p)
                                                : p & 0x00FFFFFF;
                break;
            }
            default:
                break;
            }
            dst[x] = v;
        }
    }
    return true;
}

// Validates depth and pixel count, settles the palette, then emits the headers, the palette and
// the padded rows.
std::vector<std::uint8_t> Encode(const Image& image) {
    const int bpp = image.bitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
        throw std::invalid_argument("bmp: unsupported bit depth " + std::to_string(bpp));
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
        throw std::invalid_argument("bmp: pixels do not match the size");

    std::vector<std::uint32_t> palette;
    std::map<std::uint32_t, std::uint32_t> indexOf;
    if (bpp <= 8) {
        if (!image.palette.empty()) {
            palette = image.palette;
        } else {
            // The palette is built from the distinct colours in order of first appearance, found
            // by linear search.
            for (std::uint32_t p : image.pixels)
                if (std::find(palette.begin(), palette.end(), p & 0xFFFFFF) == palette.end())
                    palette.push_back(p & 0xFFFFFF);
        }
        if (palette.size() > (1u << bpp)) throw std::invalid_argument("bmp: too many colours for the bit depth");
        // emplace keeps the first index when the given palette repeats a colour.
        for (std::uint32_t i = 0; i < palette.size(); ++i) indexOf.emplace(palette[i] & 0xFFFFFF, i);
    }
    const std::size_t stride = ((static_cast<std::size_t>(image.width) * static_cast<std::size_t>(bpp) + 31) / 32) * 4;
    const std::size_t paletteBytes = palette.size() * 4;
    // The pixel data starts after the file header, the 40-byte info header and the 4-byte palette
    // entries.
    const std::size_t offset = kFileHeaderSize + 40 + paletteBytes;
    const std::size_t total = offset + stride * static_cast<std::size_t>(image.height);

    std::vector<std::uint8_t> out;
    out.reserve(total);
    out.push_back('B');
    out.push_back('M');
    Put32(out, static_cast<std::uint32_t>(total));
    Put32(out, 0);
    Put32(out, static_cast<std::uint32_t>(offset));
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(image.width));
    // A positive height declares bottom-up rows, matching the loop below.
    Put32(out, static_cast<std::uint32_t>(image.height));
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(bpp));
    Put32(out, BI_RGB);
    Put32(out, static_cast<std::uint32_t>(stride * static_cast<std::size_t>(image.height)));
    Put32(out, 3780);  // 96 dpi
    Put32(out, 3780);
    // The colour count is written explicitly, so Decode reads back exactly this many entries.
    Put32(out, static_cast<std::uint32_t>(palette.size()));
    Put32(out, 0);
    for (std::uint32_t c : palette) Put32(out, c & 0xFFFFFF);
    // Rows are written from the last image row up, as bottom-up storage requires.
    for (int y = image.height - 1; y >= 0; --y) {
        // The row starts zeroed, so padding bytes are zero and indexed bits can be ORed in.
        std::vector<std::uint8_t> row(stride, 0);
        const std::uint32_t* src =
            image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width);
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = src[x] & 0xFFFFFF;
            if (bpp <= 8) {
                const auto it = indexOf.find(p);
                if (it == indexOf.end()) throw std::invalid_argument("bmp: a pixel colour is not in the palette");
                const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(bpp);
                // The index is placed in its high-bit-first slot, the mirror of Decode's
                // unpacking.
                row[bit / 8] =
                    static_cast<std::uint8_t>(row[bit / 8] | (it->second << (8 - bpp - static_cast<int>(bit % 8))));
            } else if (bpp == 24) {
                row[3 * x] = static_cast<std::uint8_t>(p);
                row[3 * x + 1] = static_cast<std::uint8_t>(p >> 8);
                row[3 * x + 2] = static_cast<std::uint8_t>(p >> 16);
            } else {
                // Bytes are written as blue, green, red and a zero top byte.
                for (int b = 0; b < 4; ++b) row[4 * x + b] = static_cast<std::uint8_t>(p >> (8 * b));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

}  // namespace gui::bmp
