/*
 * Turns a component's parameter list into ADO connection input. PrepareConnectionParams writes a
 * normalized copy, BuildConnectionString reads values from such a copy, and ConnectModeFromParam
 * maps one "Mode" value. The builder does no trimming or unbracketing of its own, so it is meant
 * to receive the copy the first function produced.
 */
#include "db/DatabaseParams.h"

#include "platform/ado/ConnectionString.h"
#include "platform/core/StringList.h"
#include "platform/core/Strings.h"

namespace db {

void PrepareConnectionParams(const core::TStrings& params, core::TStrings& copy) {
    copy.SetText(params.Text());
    for (int i = 0; i < copy.Count(); ++i) {
        // The name is the text before the first '='. With no '=', substr takes the whole line, so
        // the second test keeps a bare "PASSWORD" line from counting as the password. Example: "
        // Password=ab  " becomes "Password=ab  ", while "User Name=sa  " becomes "User Name=sa".
        const std::string line = core::TrimLeft(copy.Get(i));
        const bool password = core::SameText(std::string_view(line).substr(0, line.find('=')), "PASSWORD") &&
            line.find('=') != std::string::npos;
        copy.Put(i, password ? line : core::TrimRight(line));
    }

    const std::string catalog = copy.Values("DATABASE NAME");
    // Example: "[Sales]" becomes "Sales". "[" alone, which has size 1, and "[Sales" are left as
    // they are.
    if (catalog.size() >= 2 && catalog.front() == '[' && catalog.back() == ']')
        copy.SetValue("DATABASE NAME", catalog.substr(1, catalog.size() - 2));

    const int blobSize = copy.IndexOfName("BLOB SIZE");
    if (blobSize >= 0) copy.Delete(blobSize);
}

std::string BuildConnectionString(const core::TStrings& prepared) {
    const std::string fileName = prepared.Values("FILE NAME");
    // A file name wins outright, and no provider, server or credential piece is added.
    if (!fileName.empty()) return "FILE NAME=" + ado::QuoteConnectionValue(fileName);

    const bool access = core::UpperCase(core::Trim(prepared.Values("DRIVER NAME"))) == "ACCESS";
    std::string server = prepared.Values("SERVER NAME");
    if (server.empty()) server = "127.0.0.1";
    const std::string port = prepared.Values("SERVER PORT");
    // Example: server "db1" with port "1500" gives "db1,1500". Port "1433", an empty port or the
    // Access driver leaves "db1".
    if (!access && !port.empty() && port != "1433") server += "," + port;

    std::string result = access ? "Provider=Microsoft.Jet.OLEDB.4.0;" : "Provider=SQLOLEDB.1;";
    const auto piece = [&result](const char* key, const std::string& value) {
        result += key;
        result += '=';
        result += ado::QuoteConnectionValue(value);
        result += ';';
    };
    piece("Data Source", server);
    piece("Initial Catalog", prepared.Values("DATABASE NAME"));
    piece("User ID", prepared.Values("USER NAME"));
    piece("Password", prepared.Values("PASSWORD"));

    if (access)
        result += "Persist Security Info=False;";
    else if (core::UpperCase(prepared.Values("SSPI")) == "TRUE")
        result += "Persist Security Info=False;Integrated Security=SSPI;";
    else
        result += "Persist Security Info=True;";
    // Every branch of the security step ends the string with ';', so pop_back removes exactly that
    // one character.
    result.pop_back();  // the last piece's semicolon
    return result;
}

std::optional<TConnectMode> ConnectModeFromParam(std::string_view value) {
    struct Entry {
        const char* text;
        TConnectMode mode;
    };
    static constexpr Entry kModes[] = {
        {"", cmUnknown},
        {"DEFAULT", cmUnknown},
        {"READ", cmRead},
        {"WRITE", cmWrite},
        {"READWRITE", cmReadWrite},
        {"SHAREDENYREAD", cmShareDenyRead},
        {"SHAREDENYWRITE", cmShareDenyWrite},
        {"SHAREEXCLUSIVE", cmShareExclusive},
        {"SHAREDENYNONE", cmShareDenyNone},
    };
    // The table's texts are upper case, so upper-casing the input makes the match ignore letter
    // case. The empty entry maps "" to cmUnknown.
    const std::string upper = core::UpperCase(value);
    for (const auto& entry : kModes) {
        if (upper == entry.text) return entry.mode;
    }
    return std::nullopt;
}

}  // namespace db
