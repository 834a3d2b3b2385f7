/*
 * Keeps one table of registered resources for the whole program and looks entries up by type and
 * by name, ignoring case. Registration normally fills the table during static initialisation.
 * FindResource and LoadResource only read it.
 */
#include "platform/gui/Resources.h"

#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"

namespace gui {

namespace {

struct Entry {
    std::string name;
    unsigned type;
    ResourceBytes bytes;
};

// Function-local so that registrations from static initialisers of other
// translation units always find it constructed.
std::vector<Entry>& Table() {
    static std::vector<Entry> table;
    return table;
}

}  // namespace

// A linear scan. A match keeps the name spelling it was first registered with; only its bytes are
// replaced.
void RegisterResource(std::string_view name, unsigned type, const std::uint8_t* data, std::size_t size) {
    for (Entry& e : Table()) {
        if (e.type == type && core::SameText(e.name, name)) {
            e.bytes = {data, size};
            return;
        }
    }
    Table().push_back({std::string(name), type, {data, size}});
}

const ResourceBytes* FindResource(std::string_view name, unsigned type) {
    for (const Entry& e : Table())
        if (e.type == type && core::SameText(e.name, name)) return &e.bytes;
    return nullptr;
}

// Returns the pointer-and-size pair by value; the bytes themselves stay in static data.
ResourceBytes LoadResource(std::string_view name, unsigned type) {
    if (const ResourceBytes* found = FindResource(name, type)) return *found;
    throw core::EResNotFound("Resource " + std::string(name) + " not found");
}

}  // namespace gui
