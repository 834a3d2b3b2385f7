// A registry hive in memory and its ".reg" text form.
//
// Accepted text: a first line "Windows Registry Editor Version 5.00" (or
// "REGEDIT4"); then key lines "[HKEY_LOCAL_MACHINE\Path]" and "[-Path]"
// (deletes the key and everything below it); value lines "name"=data or
// @=data (the default value) where data is "text" (escapes \\ and \"),
// dword:xxxxxxxx, hex:bb,bb,... (REG_BINARY), hex(t):bb,... (type t in hex:
// 2 REG_EXPAND_SZ, 7 REG_MULTI_SZ and 1 REG_SZ as UTF-16LE bytes, b REG_QWORD,
// ...), or - (deletes the value); blank lines; comment lines starting with
// ';'. A line ending in '\' continues on the next. The file may be UTF-8
// (with or without a byte order mark) or UTF-16LE with its byte order mark.
// Anything else is reported with the file name and line number.
//
// Names are kept as UTF-8 and matched without regard to ASCII case; value
// data are kept as the platform stores them (strings as UTF-16LE with their
// terminating zero).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace core {

struct RegValue {
    std::string name;  //!< UTF-8; "" is the default value
    std::uint32_t type = 0;
    std::string data;  //!< raw bytes
};

struct RegKey {
    std::string name;  //!< UTF-8, as first written
    std::vector<RegValue> values;
    std::vector<std::unique_ptr<RegKey>> subkeys;

    RegKey* FindSubKey(std::string_view keyName) const;
    RegKey& SubKey(std::string_view keyName);  //!< found or created
    const RegValue* FindValue(std::string_view valueName) const;
    void SetValue(std::string_view valueName, std::uint32_t type, std::string data);
    bool DeleteValue(std::string_view valueName);
    bool DeleteSubKey(std::string_view keyName);
};

class RegHive {
public:
    RegHive();

    //! The root key for an HKEY_* handle value; nullptr for an unknown handle.
    RegKey* Root(std::uint32_t rootKey);
    //! path is '\'-separated below the root; empty components are skipped.
    RegKey* FindKey(std::uint32_t rootKey, std::string_view path);
    RegKey* CreateKey(std::uint32_t rootKey, std::string_view path);
    bool DeleteKey(std::uint32_t rootKey, std::string_view path);

    //! Parses hive text; ERegistryException naming fileName and the line on error.
    static RegHive Parse(std::string_view content, const std::string& fileName);
    //! The hive as ".reg" text (UTF-8, CR LF line ends).
    std::string Serialize() const;

    //! The largest hive file read; a hive is a few kilobytes, and a bigger
    //! file is not one.
    static constexpr std::size_t kMaxHiveFileSize = 16u * 1024u * 1024u;
    //! Reads a hive file; a missing file gives an empty hive. A file that
    //! cannot be read (a directory, not a regular file, larger than
    //! kMaxHiveFileSize, unreadable) or parsed raises ERegistryException
    //! naming the file (and the line, for text it cannot parse).
    static RegHive Load(const std::string& fileName);
    //! Writes the file atomically (temporary file, then rename), creating
    //! missing directories. ERegistryException when it cannot.
    void Save(const std::string& fileName) const;

private:
    static constexpr std::size_t kRootCount = 5;
    std::array<RegKey, kRootCount> roots_;
};

//! UTF-16 text as little-endian bytes, and back (an odd last byte is dropped).
std::string WideToLittleEndianBytes(std::u16string_view text);
std::u16string LittleEndianBytesToWide(std::string_view bytes);

}  // namespace core
