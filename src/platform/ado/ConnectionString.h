// OLE DB connection strings ("Key=value; Key2='value'") and the ODBC
// connection strings they become. Pure text functions: no I/O, no globals,
// so they are easy to test and to fuzz. All text is UTF-8.
//
// OLE DB syntax as parsed here:
//   - pairs are separated by ';'; empty pairs and blanks around keys and
//     unquoted values are ignored; keys compare without regard to ASCII case;
//   - '==' inside a key stands for one '=' in the key;
//   - a value may be enclosed in "..." or '...' (the enclosing quote doubled
//     inside stands for itself), which keeps ';', blanks and the other quote;
//   - a value may also be enclosed in {...} ('}}' inside stands for '}'), as
//     ODBC keywords passed through (Driver={SQLite3}) are usually written;
//   - when a key occurs twice the last value counts, except for Provider,
//     where the first one does;
//   - anything after a closing quote other than blanks before ';' is an error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ado {

struct ConnectionAttribute {
    std::string key;  //!< as first written
    std::string value;  //!< unquoted
};

//! An ordered set of keyword/value pairs with case-insensitive keys.
class ConnectionAttributes {
public:
    //! Parses OLE DB syntax; raises core::EOleException with OLE DB's text for
    //! "Format of the initialization string does not conform to the OLE DB
    //! rules." (the record says where) on malformed text.
    static ConnectionAttributes Parse(std::string_view text);

    //! The value of key, or nullptr when absent.
    const std::string* Find(std::string_view key) const;
    std::string Get(std::string_view key, std::string_view fallback = {}) const;
    bool Has(std::string_view key) const { return Find(key) != nullptr; }
    //! Replaces the value (keeping the key's place) or appends the pair.
    void Set(std::string_view key, std::string_view value);
    void Remove(std::string_view key);
    //! Overwrites every key and value (a password among them) and empties the set.
    void Wipe() noexcept;

    const std::vector<ConnectionAttribute>& Items() const { return items_; }
    bool Empty() const { return items_.empty(); }

    //! Back to OLE DB text: "Key=value;Key2=..." with values quoted only
    //! where the parser needs it; Parse(ToString()) gives the same pairs.
    std::string ToString() const;

private:
    std::vector<ConnectionAttribute> items_;
};

//! Quotes a value for an OLE DB connection string: always wrapped in double
//! quotes, inner double quotes doubled. Parsing "Key=" + Quote(v) yields v
//! exactly, whatever v holds (';', quotes, braces, '=', blanks).
std::string QuoteConnectionValue(std::string_view value);

//! A value as the ODBC connection-string grammar needs it: unchanged when it
//! is plain, else enclosed in {...} with '}' doubled, so ';', '=', braces
//! and quotes stay inside the value and can never start another attribute.
std::string QuoteOdbcValue(std::string_view value);

//! One keyword of an ODBC connection string, value with braces removed.
struct OdbcAttribute {
    std::string key;
    std::string value;
};

//! Splits an ODBC connection string ("DRIVER={x};UID=u;") by the ODBC rules
//! (braced values with '}}'); raises core::EOleException on an unclosed brace.
std::vector<OdbcAttribute> ParseOdbcConnectionString(std::string_view text);

//! Joins ODBC attributes, quoting each value; always ends with ';' (some
//! drivers keep the closing brace of a braced value that ends the string).
std::string FormatOdbcConnectionString(const std::vector<OdbcAttribute>& attributes);

}  // namespace ado
