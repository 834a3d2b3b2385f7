/*
 * Small stateless conversions used by the ADO wrapper components: an object factory that shields
 * the caller's floating-point settings, helpers that turn parameter values into byte arrays and
 * sizes, a cursor over ';'-separated lists, and a fingerprint of a dataset's field objects.
 */
#include "db/AdoHelpers.h"

#include <cfenv>
#include <cstring>

#include "platform/ado/AdoObjects.h"
#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"

namespace db {

std::shared_ptr<core::IInterface> CreateADOObject(const ado::Guid& classId) {
    std::fenv_t saved;
    std::fegetenv(&saved);
    // The guard's destructor runs after the new object has been returned, and also while an
    // exception from the factory unwinds, so the saved environment comes back either way; pending
    // exception flags are cleared first.
    struct Restore {
        std::fenv_t& env;
        ~Restore() {
            std::feclearexcept(FE_ALL_EXCEPT);
            std::fesetenv(&env);
        }
    } restore{saved};
    return ado::CreateADOObject(classId);
}

core::Variant StringToByteArray(std::string_view text) {
    core::Variant result = core::VarArrayCreate({0, static_cast<std::int32_t>(text.size()) - 1}, core::varByte);
    void* data = core::VarArrayLock(result);
    // An empty string gives an array with bounds 0..-1, and nothing is copied into it.
    if (!text.empty()) std::memcpy(data, text.data(), text.size());
    core::VarArrayUnlock(result);
    return result;
}

int VariantDataSize(const core::Variant& value) {
    if (value.IsNull()) return -1;
    if (value.IsArray()) return core::VarArrayHighBound(value, 1) + 1;
    if (value.VType() == core::varOleStr) {
        const auto& text = value.WideRef();
        if (text.empty()) return 1;
        return static_cast<int>(text.size() * 2);
    }
    return 16;
}

core::WideString NextListItem(std::u16string_view list, int& pos) {
    // A pos of 0 or below reads from the start. With "a;;b", pos 1 gives "a" and moves to 3, then
    // "" and 4, then "b" and 5; pos 5 lies past the end and gives an empty item.
    const std::size_t start = pos > 0 ? static_cast<std::size_t>(pos - 1) : 0;
    if (start >= list.size()) {
        pos = static_cast<int>(list.size()) + 1;
        return {};
    }
    const std::size_t end = list.find(u';', start);
    if (end == std::u16string_view::npos) {
        pos = static_cast<int>(list.size()) + 1;
        return core::WideString(list.substr(start));
    }
    pos = static_cast<int>(end) + 2;  // 1-based position just after the ';'
    return core::WideString(list.substr(start, end - start));
}

std::int32_t ComputeFieldListSignature(const data::TDataSet& dataSet) {
    std::uint32_t sum = 0;
    const data::TFields& fields = dataSet.Fields();
    for (int i = 0; i < fields.Count(); ++i) {
        // Only the low 32 bits of each address count, and the shift repeats every 16 fields, so
        // index 17 shifts by 1, like index 1.
        const auto address = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(fields.Fields(i)));
        sum += address >> (static_cast<unsigned>(i) % 16);
    }
    return static_cast<std::int32_t>(sum);
}

}  // namespace db
