// Connection strings come from stored forms, .udl files and users. Parsing
// must never crash, and what the parser accepts must survive a round trip
// through the writer unchanged, for both the OLE DB and the ODBC grammar.
#include "platform/ado/ConnectionString.h"
#include "platform/core/Exceptions.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto parsed = ado::ConnectionAttributes::Parse(text);
        const auto again = ado::ConnectionAttributes::Parse(parsed.ToString());
        Check(again.Items().size() == parsed.Items().size());
        for (std::size_t i = 0; i < parsed.Items().size(); ++i) {
            Check(again.Items()[i].value == parsed.Items()[i].value);
        }
    } catch (const core::Exception&) {}
    // Any value, quoted, reads back as itself and adds no attribute.
    const auto quoted = ado::ConnectionAttributes::Parse("Password=" + ado::QuoteConnectionValue(text) + ";");
    Check(quoted.Items().size() == 1 && quoted.Get("Password") == text);
    try {
        const auto odbc = ado::ParseOdbcConnectionString(text);
        const auto odbcAgain = ado::ParseOdbcConnectionString(ado::FormatOdbcConnectionString(odbc));
        Check(odbcAgain.size() == odbc.size());
        for (std::size_t i = 0; i < odbc.size(); ++i) Check(odbcAgain[i].value == odbc[i].value);
    } catch (const core::Exception&) {}
    return 0;
}
