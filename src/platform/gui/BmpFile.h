// The .bmp format: device-independent bitmaps as files (with the "BM" file
// header) or as bitmap resources (the info header first). Decoding checks
// every size and offset against the bytes it was given, so a corrupt or
// truncated file is reported, never read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gui::bmp {

struct Image {
    int width = 0;
    int height = 0;
    //! Bits per pixel as stored: 1, 4, 8, 16, 24 or 32.
    int bitCount = 24;
    //! Top-down rows of 0x00RRGGBB.
    std::vector<std::uint32_t> pixels;
    //! The colour table of a 1-, 4- or 8-bit image (0x00RRGGBB).
    std::vector<std::uint32_t> palette;
};

//! Decodes data; on failure returns false with the reason in problem.
bool Decode(const std::uint8_t* data, std::size_t size, Image& out, std::string& problem);

//! Encodes a file with the "BM" header at image.bitCount (1, 4, 8, 24 or
//! 32). For indexed depths the palette is image.palette when given, else
//! the distinct colours of the pixels; a pixel missing from the palette or
//! more colours than the depth holds raise std::invalid_argument.
std::vector<std::uint8_t> Encode(const Image& image);

}  // namespace gui::bmp
