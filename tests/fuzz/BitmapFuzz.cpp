// Bitmap files come from disk and resources. A corrupt or truncated one must
// be refused with a reason, never read past its end; one that decodes must
// encode and decode again to the same pixels.
#include "platform/gui/BmpFile.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gui::bmp::Image image;
    std::string problem;
    if (!gui::bmp::Decode(data, size, image, problem)) {
        if (problem.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    if (image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
        std::abort();
    if (image.bitCount == 16 || image.pixels.size() > (1u << 20)) return 0;  // stored as 24 bits; keep it quick
    std::vector<std::uint8_t> encoded;
    try {
        encoded = gui::bmp::Encode(image);
    } catch (const std::invalid_argument&) {
        return 0;  // a palette that does not hold every pixel: refused, as documented
    }
    gui::bmp::Image again;
    if (!gui::bmp::Decode(encoded.data(), encoded.size(), again, problem)) std::abort();
    if (again.width != image.width || again.height != image.height || again.pixels != image.pixels) std::abort();
    return 0;
}
