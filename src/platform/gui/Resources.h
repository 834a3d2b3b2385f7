// Named resources compiled into the program: bitmaps, icons and raw data,
// found by type and name, names compared without regard to (ASCII) case.
//
// Resources get into a program with the CMake function
//   tarvo_embed_resources(<target> BITMAP <name> <file> ICON <name> <file> ...)
// (src/platform/gui/Resources.cmake), which compiles the files into a
// generated source of that target. Its registration runs at static
// initialisation, so add resources to the executable (or an object library
// it links), not to a static library the linker may leave out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gui {

inline constexpr unsigned RT_BITMAP = 2;
inline constexpr unsigned RT_ICON = 3;
inline constexpr unsigned RT_RCDATA = 10;
inline constexpr unsigned RT_GROUP_ICON = 14;

struct ResourceBytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

//! Adds a resource; the bytes must outlive the program (static data).
//! A second resource of the same type and name replaces the first.
void RegisterResource(std::string_view name, unsigned type, const std::uint8_t* data, std::size_t size);
//! The resource's bytes, or nullptr.
const ResourceBytes* FindResource(std::string_view name, unsigned type);
//! The resource's bytes; EResNotFound "Resource %s not found" when there is none.
ResourceBytes LoadResource(std::string_view name, unsigned type);

}  // namespace gui
