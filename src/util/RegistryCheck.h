// The start-up check of the registry hive. The program reads the hive at
// start-up (the currency symbol, the SQL Server instances); a hive that
// cannot be read must not end the program: it is reported once and the
// program goes on with its defaults (default instance, default currency
// symbol), as with an empty registry, writing nothing to the file.
#pragma once

#include <string>

namespace util {

//! The first line of the report.
inline constexpr const char* kRegistryUnreadable = "注册表文件无法读取，程序按默认设置继续运行。";

//! Reads the hive. When it cannot be read, switches this process to an
//! empty registry and returns the report: kRegistryUnreadable, a line
//! break, and the platform's reason (the file, the line where there is one,
//! what was wrong). "" when the hive is readable (or missing).
std::string CheckRegistryAtStartup();

}  // namespace util
