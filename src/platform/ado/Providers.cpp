/*
 * Turns a set of OLE DB connection attributes into an ODBC connection. ProviderKindOf and
 * ProviderName classify the Provider keyword, looking through MSDataShape to its Data Provider.
 * MapToOdbc then reads the time-out and Mode and hands the attributes to one of three mappers: SQL
 * Server, Jet or ODBC pass-through. Each mapper fills an OdbcBuilder, which keeps keywords unique
 * and formats the ODBC string; a FreeTDS driver gets its own value quoting, which
 * SqlServerPasswordProblem checks ahead of time. ReadBackConnectionString rebuilds the string a
 * caller sees, and ProviderSettings::FromEnvironment supplies the driver names, ports and host
 * name that every mapping reads.
 */
#include "platform/ado/Providers.h"

#include "platform/ado/AdoConsts.h"
#include "platform/ado/AdoErrors.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"

#include <charconv>
#include <cstdlib>
#include <initializer_list>

#include <unistd.h>

namespace ado {

namespace {

// Source name placed on every error raised from this file.
constexpr const char* kSource = "ADODB.Connection";

// Raises AdoError::InvalidArgument with one diagnostic record (SQLSTATE HY024) carrying the
// detail. Because it never returns, callers use it as a guard and dereference the checked value
// right after it.
[[noreturn]] void InvalidArgument(const std::string& detail) {
    core::DiagnosticRecord record;
    record.sqlState = "HY024";
    record.message = detail;
    RaiseAdoError(AdoError::InvalidArgument, kSource, {record});
}

// The first attribute present among a keyword and its synonyms.
const std::string* FindAny(const ConnectionAttributes& a, std::initializer_list<std::string_view> keys) {
    // The order of `keys` is the priority, not the order in the string. With both "Server" and
    // "Data Source" present, kServerKeys yields the Data Source value.
    for (auto key : keys)
        if (const std::string* v = a.Find(key)) return v;
    return nullptr;
}

// MapToOdbc reads the login time-out through these synonyms, and MapPassThrough drops them so they
// never reach the driver.
const std::initializer_list<std::string_view> kTimeoutKeys = {"Connect Timeout", "Connection Timeout",
                                                              "ConnectionTimeout", "Timeout"};
const std::initializer_list<std::string_view> kUserKeys = {"User ID", "UID", "User"};
const std::initializer_list<std::string_view> kPasswordKeys = {"Password", "PWD"};
const std::initializer_list<std::string_view> kCatalogKeys = {"Initial Catalog", "Database"};
const std::initializer_list<std::string_view> kServerKeys = {"Data Source", "Server", "Address", "Addr",
                                                             "Network Address"};

// Case-insensitive membership test via core::SameText.
bool IsOneOf(std::string_view key, std::initializer_list<std::string_view> keys) {
    for (auto k : keys)
        if (core::SameText(key, k)) return true;
    return false;
}

// Only these four characters count as outer blanks when FreeTdsNeedsBraces decides on bracing.
bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Trims the text, then requires all of what remains to be a decimal long. " 1433 " gives 1433,
// while "", "12x", "+5" and values past the range of long give nullopt. A leading '-' is accepted,
// so callers check ranges themselves.
std::optional<long> ParseNumber(std::string_view text) {
    const std::string t = core::Trim(text);
    long value = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return value;
}

// Accepts 1 to 65535 only; "0", "65536" and "http" all raise. `context` names where the text came
// from in the error message. InvalidArgument does not return, so *n is read only for a valid
// number.
std::uint16_t ParsePort(std::string_view text, const std::string& context) {
    const auto n = ParseNumber(text);
    if (!n || *n < 1 || *n > 65535) InvalidArgument("'" + std::string(text) + "' is not a TCP port (" + context + ")");
    return static_cast<std::uint16_t>(*n);
}

// Declared ahead so OdbcBuilder::BuildForFreeTds can use it; it is defined after the FreeTDS
// helpers.
std::string QuoteFreeTdsValue(const std::string& key, const std::string& value);

// ODBC attributes in order, later values for a keyword replacing earlier ones.
class OdbcBuilder {
public:
    // Matches keys case-insensitively and overwrites in place, so a keyword keeps its first
    // position and first spelling. Set("uid","a") then Set("UID","b") leaves one pair, uid=b.
    void Set(std::string_view key, std::string_view value) {
        for (auto& a : items_) {
            if (core::SameText(a.key, key)) {
                a.value = std::string(value);
                return;
            }
        }
        items_.push_back({std::string(key), std::string(value)});
    }
    // Erases every case-insensitive match of the key.
    void Remove(std::string_view key) {
        std::erase_if(items_, [&](const OdbcAttribute& a) { return core::SameText(a.key, key); });
    }
    // Driver and DSN first: they say who reads the rest.
    std::string Build() {
        // The partition happens in place and is stable: Driver/DSN pairs move to the front in
        // their own order, and the rest keep theirs.
        std::stable_partition(items_.begin(), items_.end(), [](const OdbcAttribute& a) {
            return core::SameText(a.key, "Driver") || core::SameText(a.key, "DSN");
        });
        return FormatOdbcConnectionString(items_);
    }
    // Writes the pairs in insertion order without the Driver/DSN partition that Build does.
    // MapSqlServer sets Driver first, so it still leads. Keys are written raw and values go
    // through QuoteFreeTdsValue, which may raise.
    std::string BuildForFreeTds() {
        std::string out;
        for (const auto& a : items_) {
            out += a.key;
            out += '=';
            out += QuoteFreeTdsValue(a.key, a.value);
            out += ';';
        }
        return out;
    }

private:
    // One entry per keyword, compared case-insensitively, in first-set order.
    std::vector<OdbcAttribute> items_;
};

// NOTE: FreeTDS 1.3 ends a braced value at the first "};" and keeps what
// lies between the braces as it stands ("}}" stays two braces); a braced
// value that ends the string keeps its closing brace. So a value is braced
// only when it must be (';', a leading '{', outer blanks), written unchanged
// and always followed by ';'. That carries every value except one holding
// "};" where braces are needed, which no encoding brings through.
const char* FreeTdsValueProblem(std::string_view value) {
    // Returns a fixed message, or nullptr when the value can be carried. The NUL test comes first,
    // so a value with both problems reports the NUL.
    if (value.find('\0') != std::string_view::npos) return "holds a NUL character, which ends an ODBC string";
    if (value.find("};") != std::string_view::npos)
        return "holds a closing brace directly followed by a semicolon, which the FreeTDS driver takes for the "
               "end of a value";
    return nullptr;
}

// "a;b", "{x" and " pw" need braces, while "p}w" and "" do not and are written as they stand.
bool FreeTdsNeedsBraces(std::string_view value) {
    return value.find(';') != std::string_view::npos || (!value.empty() && value.front() == '{') ||
        (!value.empty() && (IsBlankChar(value.front()) || IsBlankChar(value.back())));
}

// A value needing no braces and holding no NUL goes out unchanged. Every other value is checked
// first: "x;y" becomes "{x;y}", while "a};b" or anything with a NUL raises. Any value containing
// "};" also contains ';', so it always reaches this check.
std::string QuoteFreeTdsValue(const std::string& key, const std::string& value) {
    if (!FreeTdsNeedsBraces(value) && value.find('\0') == std::string::npos) return value;
    if (const char* problem = FreeTdsValueProblem(value))
        InvalidArgument("the " + key + " value " + problem + "; it cannot be passed to the driver unchanged");
    return "{" + value + "}";
}

// Case-insensitive substring test on the configured driver name, so any name containing "freetds"
// selects the FreeTDS keyword set.
bool IsFreeTds(const ProviderSettings& settings) {
    return core::UpperCase(settings.sqlServerDriver).find("FREETDS") != std::string::npos;
}

// An empty host counts as local, so a Data Source that is missing or starts with ',' connects to
// 127.0.0.1. The localHostName test is skipped when gethostname gave nothing.
bool IsLocalHost(const std::string& host, const ProviderSettings& settings) {
    return host.empty() || host == "." || core::SameText(host, "(local)") || core::SameText(host, "localhost") ||
        (!settings.localHostName.empty() && core::SameText(host, settings.localHostName));
}

std::string MapSqlServer(const ConnectionAttributes& a, const ProviderSettings& settings, int loginTimeout,
                         const InstanceResolver& resolveInstance) {
    std::string source = core::Trim(FindAny(a, kServerKeys) ? *FindAny(a, kServerKeys) : std::string());
    // The text as written, kept only for the error message of a bad port.
    const std::string given = source;
    // Drops a leading "tcp:" or "lpc:" in any case; the rest of the parse never sees it.
    for (std::string_view prefix : {"tcp:", "lpc:"}) {
        if (source.size() >= prefix.size() && core::SameText(source.substr(0, prefix.size()), prefix))
            source.erase(0, prefix.size());
    }

    std::string hostPart = source, portPart;
    // The first comma ends the host part; everything after it is the port text.
    if (const auto comma = source.find(','); comma != std::string::npos) {
        hostPart = core::Trim(source.substr(0, comma));
        portPart = core::Trim(source.substr(comma + 1));
    }
    std::string host = hostPart, instance;
    // A backslash splits the instance from the host, inside the part before any comma.
    if (const auto slash = hostPart.find('\\'); slash != std::string::npos) {
        host = core::Trim(hostPart.substr(0, slash));
        instance = core::Trim(hostPart.substr(slash + 1));
    }
    // The local rewrite comes after the split, so "(local)\SQLEXPRESS" keeps its instance and
    // queries the browser on 127.0.0.1.
    if (IsLocalHost(host, settings)) host = "127.0.0.1";

    // The default port stays when there is no port text and either no instance or the instance
    // MSSQLSERVER.
    std::uint16_t port = settings.sqlServerPort;
    if (!portPart.empty()) {
        port = ParsePort(portPart, "Data Source '" + given + "'");  // an explicit port beats the instance
    } else if (!instance.empty() && !core::SameText(instance, "MSSQLSERVER")) {
        // The driver would ask the browser itself but wait far longer than
        // the connection time-out; asking here keeps the open within it.
        const auto budget = std::chrono::seconds(loginTimeout > 0 ? loginTimeout : 15);
        // A loginTimeout of 0 (no limit) still gives the look-up 15 seconds. The seconds convert
        // to the resolver's milliseconds, and whatever the resolver raises passes up to
        // MapToOdbc's caller.
        port = resolveInstance(host, instance, settings.sqlBrowserPort, budget);
    }

    const bool freeTds = IsFreeTds(settings);
    OdbcBuilder odbc;
    odbc.Set("Driver", settings.sqlServerDriver);
    if (freeTds) {
        // FreeTDS takes host and port as two keywords; the other branch joins them as
        // "tcp:host,port".
        odbc.Set("Server", host);
        odbc.Set("Port", std::to_string(port));
        // NOTE: FreeTDS negotiates nothing newer than it is told, and would
        // try TLS when asked to "request" it; the local server speaks 7.4 in
        // the clear.
        odbc.Set("TDS_Version", "7.4");
        odbc.Set("Encryption", "off");
        odbc.Set("ClientCharset", "UTF-8");
    } else {
        odbc.Set("Server", "tcp:" + host + "," + std::to_string(port));
        odbc.Set("Encrypt", "no");
    }
    // The first of Initial Catalog or Database becomes the ODBC Database keyword.
    if (const std::string* catalog = FindAny(a, kCatalogKeys)) odbc.Set("Database", *catalog);

    // When integrated security is true ("SSPI", "yes", "-1"...), UID and PWD are never set, even
    // if the string names a user.
    const std::string* integrated = FindAny(a, {"Integrated Security", "Trusted_Connection"});
    if (integrated && IsTrueValue(*integrated)) {
        odbc.Set("Trusted_Connection", "Yes");
    } else {
        if (const std::string* user = FindAny(a, kUserKeys)) odbc.Set("UID", *user);
        if (const std::string* password = FindAny(a, kPasswordKeys)) odbc.Set("PWD", *password);
    }
    // Application Name and Workstation ID pass through under their ODBC names only when present.
    if (const std::string* app = a.Find("Application Name")) odbc.Set("APP", *app);
    if (const std::string* wsid = a.Find("Workstation ID")) odbc.Set("WSID", *wsid);
    return freeTds ? odbc.BuildForFreeTds() : odbc.Build();
}

// Only Data Source is carried over, as DBQ. User, password and the other attributes do not reach
// the Jet driver.
std::string MapJet(const ConnectionAttributes& a, const ProviderSettings& settings) {
    OdbcBuilder odbc;
    odbc.Set("Driver", settings.jetDriver);
    odbc.Set("DBQ", a.Get("Data Source"));
    return odbc.Build();
}

// Extended Properties is parsed first and the outer attributes are applied over it. With Extended
// Properties "DSN=a;UID=x" and User ID=y, the result holds DSN=a and UID=y.
std::string MapPassThrough(const ConnectionAttributes& a) {
    OdbcBuilder odbc;
    if (const std::string* extended = a.Find("Extended Properties")) {
        for (const auto& attr : ParseOdbcConnectionString(*extended)) odbc.Set(attr.key, attr.value);
    }
    for (const auto& attr : a.Items()) {
        const std::string& key = attr.key;
        // OLE DB-only keywords and the time-out synonyms are dropped; MapToOdbc has already read
        // the time-out into loginTimeout.
        if (IsOneOf(key, {"Provider", "Persist Security Info", "Extended Properties", "Mode"}) ||
            IsOneOf(key, kTimeoutKeys))
            continue;
        // Only these four OLE DB names are renamed (exact names, not their synonyms); every other
        // key passes through as spelled.
        if (core::SameText(key, "Data Source"))
            odbc.Set("DSN", attr.value);
        else if (core::SameText(key, "User ID"))
            odbc.Set("UID", attr.value);
        else if (core::SameText(key, "Password"))
            odbc.Set("PWD", attr.value);
        else if (core::SameText(key, "Initial Catalog"))
            odbc.Set("DATABASE", attr.value);
        else
            odbc.Set(key, attr.value);
    }
    return odbc.Build();
}

}  // namespace

// A NUL is refused for any driver. The FreeTDS rule applies only to values that would be braced,
// mirroring QuoteFreeTdsValue, so a password that passes here cannot make the later open raise.
// Returns "" when there is no problem.
std::string SqlServerPasswordProblem(std::string_view password, const ProviderSettings& settings) {
    if (password.find('\0') != std::string_view::npos)
        return "the password holds a NUL character, which ends an ODBC string";
    if (!IsFreeTds(settings) || !FreeTdsNeedsBraces(password)) return {};
    const char* problem = FreeTdsValueProblem(password);
    return problem ? std::string("the password ") + problem : std::string();
}

// Trims, then accepts "true", "yes" and "sspi" in any case, plus "1" and "-1". Anything else, "on"
// included, is false.
bool IsTrueValue(std::string_view value) {
    const std::string v = core::Trim(value);
    return core::SameText(v, "true") || core::SameText(v, "yes") || v == "1" || v == "-1" || core::SameText(v, "sspi");
}

// An unset or empty variable keeps the default from ProviderSettings. A port variable that is not
// 1 to 65535 raises through ParsePort.
ProviderSettings ProviderSettings::FromEnvironment() {
    ProviderSettings s;
    auto env = [](const char* name) -> std::string {
        const char* v = std::getenv(name);
        return v ? std::string(v) : std::string();
    };
    if (auto v = env("TARVO_SQLSERVER_DRIVER"); !v.empty()) s.sqlServerDriver = v;
    if (auto v = env("TARVO_JET_DRIVER"); !v.empty()) s.jetDriver = v;
    if (auto v = env("TARVO_SQLSERVER_PORT"); !v.empty()) s.sqlServerPort = ParsePort(v, "TARVO_SQLSERVER_PORT");
    if (auto v = env("TARVO_SQLBROWSER_PORT"); !v.empty()) s.sqlBrowserPort = ParsePort(v, "TARVO_SQLBROWSER_PORT");
    // The buffer starts zeroed and gethostname gets one byte less than its size, so the last byte
    // stays NUL even for a truncated name. On failure localHostName stays empty and only the fixed
    // local names count.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0) s.localHostName = host;
    return s;
}

namespace {

// Both spellings are matched case-insensitively after trimming.
bool IsDataShape(const ConnectionAttributes& attributes) {
    const std::string provider = core::Trim(attributes.Get("Provider"));
    return core::SameText(provider, "MSDataShape") || core::SameText(provider, "MSDataShape.1");
}

//! What the shaping provider connects through: the attributes with Data
//! Provider as the Provider (none named: ODBC pass-through).
ConnectionAttributes InnerAttributes(const ConnectionAttributes& attributes) {
    // Works on a copy, so the caller's attributes keep their MSDataShape provider. A blank Data
    // Provider leaves the copy without a Provider, which ProviderKindOf reads as ODBC.
    ConnectionAttributes inner = attributes;
    const std::string dataProvider = core::Trim(attributes.Get("Data Provider"));
    inner.Remove("Data Provider");
    inner.Remove("Provider");
    if (!dataProvider.empty()) inner.Set("Provider", dataProvider);
    // Refusing a shaping provider inside itself keeps ProviderKindOf, ProviderName and MapToOdbc
    // from recursing more than once.
    if (IsDataShape(inner)) {
        core::DiagnosticRecord record;
        record.sqlState = "IM002";
        record.message = "The data-shaping provider cannot be its own Data Provider";
        RaiseAdoError(AdoError::ProviderNotFound, kSource, {record});
    }
    return inner;
}

}  // namespace

// Provider names are trimmed and compared case-insensitively, and an absent Provider means ODBC.
// Anything unrecognised raises ProviderNotFound with SQLSTATE IM002 and never reaches the end of
// the function.
ProviderKind ProviderKindOf(const ConnectionAttributes& attributes) {
    if (IsDataShape(attributes)) return ProviderKindOf(InnerAttributes(attributes));
    const std::string provider = core::Trim(attributes.Get("Provider"));
    if (provider.empty() || core::SameText(provider, "MSDASQL") || core::SameText(provider, "MSDASQL.1"))
        return ProviderKind::Odbc;
    if (core::SameText(provider, "SQLOLEDB") || core::SameText(provider, "SQLOLEDB.1")) return ProviderKind::SqlServer;
    if (core::SameText(provider, "Microsoft.Jet.OLEDB.4.0")) return ProviderKind::Jet;
    core::DiagnosticRecord record;
    record.sqlState = "IM002";
    record.message = "Unknown provider '" + provider + "'";
    RaiseAdoError(AdoError::ProviderNotFound, kSource, {record});
}

// For a shaping string the returned name is MSDataShape.1, but ProviderKindOf still runs so that
// an unknown inner provider raises here too.
std::string ProviderName(const ConnectionAttributes& attributes) {
    if (IsDataShape(attributes)) {
        ProviderKindOf(attributes);  // the inner provider must be known too
        return "MSDataShape.1";
    }
    switch (ProviderKindOf(attributes)) {
    case ProviderKind::SqlServer:
        return "SQLOLEDB.1";
    case ProviderKind::Jet:
        return "Microsoft.Jet.OLEDB.4.0";
    case ProviderKind::Odbc:
        break;
    }
    return "MSDASQL.1";
}

// Splits at '|' and removes spaces and tabs from each part, so "Share Deny None" matches
// ShareDenyNone. Each part is a name (any case) or a non-negative number, and all are OR'ed
// together. "Read | ShareDenyNone" gives adModeRead|adModeShareDenyNone, while "" or "Read|" raise
// because an empty part is neither a name nor a number.
int ParseConnectMode(std::string_view text) {
    int mode = 0;
    std::size_t pos = 0;
    const std::string_view all = text;
    // Using `<=` lets the empty part after a trailing '|' be examined, so it raises instead of
    // being skipped.
    while (pos <= text.size()) {
        const std::size_t bar = text.find('|', pos);
        const std::string_view part =
            text.substr(pos, bar == std::string_view::npos ? std::string_view::npos : bar - pos);
        std::string name;
        for (char c : part)
            if (c != ' ' && c != '\t') name += c;
        static const std::pair<const char*, int> kNames[] = {
            {"Unknown", adModeUnknown},
            {"Read", adModeRead},
            {"Write", adModeWrite},
            {"ReadWrite", adModeReadWrite},
            {"ShareDenyRead", adModeShareDenyRead},
            {"ShareDenyWrite", adModeShareDenyWrite},
            {"ShareExclusive", adModeShareExclusive},
            {"ShareDenyNone", adModeShareDenyNone},
            {"Recursive", adModeRecursive},
        };
        bool known = false;
        for (const auto& [n, v] : kNames) {
            if (core::SameText(name, n)) {
                mode |= v;
                known = true;
            }
        }
        if (!known) {
            const auto number = ParseNumber(name);
            // The message quotes the whole Mode text, not just the part that failed.
            if (!number || *number < 0) InvalidArgument("'" + std::string(all) + "' is not a connection mode");
            mode |= static_cast<int>(*number);
        }
        if (bar == std::string_view::npos) break;
        pos = bar + 1;
    }
    return mode;
}

// A shaping string is mapped through its inner attributes and only providerName is replaced.
// Otherwise the string's time-out (0 to 86400 seconds, anything else raises) and Mode override the
// MappingInput values before the provider's mapper runs.
OdbcTarget MapToOdbc(const ConnectionAttributes& attributes, const MappingInput& input,
                     const ProviderSettings& settings, const InstanceResolver& resolveInstance) {
    if (IsDataShape(attributes)) {
        // The shaping provider runs its statements through the inner one.
        OdbcTarget target = MapToOdbc(InnerAttributes(attributes), input, settings, resolveInstance);
        target.providerName = ProviderName(attributes);
        return target;
    }
    OdbcTarget target;
    target.kind = ProviderKindOf(attributes);
    target.providerName = ProviderName(attributes);

    target.loginTimeout = input.connectionTimeout;
    if (const std::string* t = FindAny(attributes, kTimeoutKeys)) {
        const auto n = ParseNumber(*t);
        if (!n || *n < 0 || *n > 86400) InvalidArgument("'" + *t + "' is not a connection time-out in seconds");
        target.loginTimeout = static_cast<int>(*n);
    }
    int mode = input.mode;
    if (const std::string* m = attributes.Find("Mode")) mode = ParseConnectMode(*m);
    // Read-only only when the read/write bits are exactly adModeRead. "Read" is read-only, while
    // "ReadWrite", "Write" and 0 (Unknown) are not.
    target.readOnly = (mode & adModeReadWrite) == adModeRead;

    switch (target.kind) {
    case ProviderKind::SqlServer:
        // The mapper gets the final time-out, so the instance look-up's budget follows the
        // string's Connect Timeout.
        target.odbcConnectionString = MapSqlServer(attributes, settings, target.loginTimeout, resolveInstance);
        break;
    case ProviderKind::Jet:
        target.odbcConnectionString = MapJet(attributes, settings);
        break;
    case ProviderKind::Odbc:
        target.odbcConnectionString = MapPassThrough(attributes);
        break;
    }
    return target;
}

// The canonical Provider goes first and the given Provider is skipped. Without Persist Security
// Info, Password/PWD are dropped and PWD is removed from inside Extended Properties. ProviderName
// raises here for an unknown provider.
std::string ReadBackConnectionString(const ConnectionAttributes& attributes) {
    ConnectionAttributes shown;
    shown.Set("Provider", ProviderName(attributes));
    const bool persist = IsTrueValue(attributes.Get("Persist Security Info"));
    for (const auto& attr : attributes.Items()) {
        if (core::SameText(attr.key, "Provider")) continue;
        if (!persist && IsOneOf(attr.key, kPasswordKeys)) continue;
        if (!persist && core::SameText(attr.key, "Extended Properties")) {
            std::vector<OdbcAttribute> kept;
            for (auto& odbcAttr : ParseOdbcConnectionString(attr.value))
                if (!core::SameText(odbcAttr.key, "PWD")) kept.push_back(std::move(odbcAttr));
            // Without persistence Extended Properties is always reformatted, even when it held no
            // PWD.
            shown.Set(attr.key, FormatOdbcConnectionString(kept));
            continue;
        }
        shown.Set(attr.key, attr.value);
    }
    return shown.ToString();
}

}  // namespace ado
