// Text of a registry hive as the registry editor writes it, for tests that
// give the program a hive of their own.
#pragma once

#include <string>
#include <vector>

namespace reghive {

//! A .reg "hex(7):" data text for ASCII strings (UTF-16LE, each string
//! zero-terminated, one more zero at the end unless finalTerminator is
//! false).
inline std::string MultiSz(const std::vector<std::string>& strings, bool finalTerminator = true) {
    std::string hex;
    auto byte = [&hex](unsigned b) {
        static const char* digits = "0123456789abcdef";
        if (!hex.empty()) hex += ',';
        hex += digits[b >> 4];
        hex += digits[b & 15];
    };
    for (const auto& s : strings) {
        for (unsigned char c : s) {
            byte(c);
            byte(0);
        }
        byte(0);
        byte(0);
    }
    if (finalTerminator) {
        byte(0);
        byte(0);
    }
    return "hex(7):" + hex;
}

//! A whole hive whose HKLM "Software\Microsoft\Microsoft SQL Server" key
//! holds "InstalledInstances" with the names given.
inline std::string InstalledInstancesHive(const std::vector<std::string>& names) {
    return "Windows Registry Editor Version 5.00\r\n\r\n"
           "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Microsoft SQL Server]\r\n"
           "\"InstalledInstances\"=" +
        MultiSz(names) + "\r\n\r\n";
}

}  // namespace reghive
