/*
 * Backs TRegistry with an in-memory RegHive read from one ".reg" file. Reads go through Hive(),
 * which reloads the file whenever its stamp changes. Writes go through Modify, which checks that
 * the hive can be written, reloads it, applies a change to the fresh copy, saves it and keeps that
 * copy with a new stamp. Key names from callers are converted from the system code page to UTF-8
 * and resolved against the open key, kept as rootKey_, currentPath_ and keyOpen_. A process-wide
 * flag set by UseEmptyRegistry replaces the file with an empty hive and makes every write fail.
 */
#include "platform/core/Registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/RegHive.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/StringList.h"

namespace core {

namespace {

// An access mask with any of these bits needs a writable hive. KEY_READ (0x20019) has none of
// them, while KEY_WRITE and KEY_ALL_ACCESS both include KEY_SET_VALUE.
constexpr std::uint32_t kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | KEY_DELETE |
    0x00040000 /* WRITE_DAC */ | 0x00080000 /* WRITE_OWNER */;

std::string AnsiToUtf8(std::string_view text) { return WideToUtf8(AnsiToWide(text)); }
std::string Utf8ToAnsi(std::string_view text) { return WideToAnsi(Utf8ToWide(text)); }

// Joins the non-empty components of a '\'-separated path.
std::string NormalizePath(std::string_view path) {
    std::string out;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        auto end = path.find('\\', pos);
        if (end == std::string_view::npos) end = path.size();
        if (end > pos) {
            if (!out.empty()) out += '\\';
            out += path.substr(pos, end - pos);
        }
        pos = end + 1;
    }
    return out;
}

// Names the text form cannot hold on one line are refused.
bool StorableName(std::string_view name) {
    // The view is built with length 3 so the zero byte is searched for as well; a plain literal
    // would end at it.
    return name.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Size, modification time to the nanosecond and inode together. A file replaced by rename usually
// has a new inode, so a rewrite of equal size within one clock tick is still noticed. "missing"
// differs from any stamp of an existing file.
std::string FileStamp(const std::string& fileName) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0) return "missing";
    return std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
        std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(st.st_ino);
}

// Only four types map to a kind. REG_NONE, REG_MULTI_SZ, REG_QWORD and others give rdUnknown,
// which ReadBinaryData accepts.
TRegDataType DataTypeOf(std::uint32_t type) {
    switch (type) {
    case REG_SZ:
        return rdString;
    case REG_EXPAND_SZ:
        return rdExpandString;
    case REG_DWORD:
        return rdInteger;
    case REG_BINARY:
        return rdBinary;
    default:
        return rdUnknown;
    }
}

[[noreturn]] void ReadError(const std::string& name) {
    throw ERegistryException("Invalid data type for '" + name + "'");
}

[[noreturn]] void GetDataError(const std::string& name) {
    throw ERegistryException("Failed to get data for '" + name + "'");
}

}  // namespace

// An environment variable that is set but empty counts as unset. With neither XDG_CONFIG_HOME nor
// HOME, the path is relative to the working directory.
std::string RegistryHivePath() {
    if (const char* explicitPath = std::getenv("TARVO_REGISTRY"); explicitPath != nullptr && *explicitPath)
        return explicitPath;
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home != nullptr && *home)
        base = std::filesystem::path(home) / ".config";
    else
        base = ".config";
    return (base / "tarvo" / "registry.reg").string();
}

namespace {
// Shared by every TRegistry in the process and read by CheckRegistryHive, CanWriteHive and Hive.
// It is never cleared again.
std::atomic<bool> emptyRegistry{false};
}  // namespace

void CheckRegistryHive() {
    // The loaded hive is discarded; the call is made only so that a broken file raises its
    // exception here.
    if (!emptyRegistry) RegHive::Load(RegistryHivePath());
}

void UseEmptyRegistry() { emptyRegistry = true; }

TRegistry::TRegistry() : TRegistry(KEY_ALL_ACCESS) {}

TRegistry::TRegistry(std::uint32_t access) : access_(access), fileName_(RegistryHivePath()) {}

TRegistry::~TRegistry() = default;

// The open path is relative to the root, so switching roots must close the key. Setting the same
// root keeps it open.
void TRegistry::SetRootKey(HKEY root) {
    if (root == rootKey_) return;
    CloseKey();
    rootKey_ = root;
}

std::string TRegistry::CurrentPath() const { return Utf8ToAnsi(currentPath_); }

void TRegistry::CloseKey() {
    keyOpen_ = false;
    currentPath_.clear();
}

// A key not starting with '\', including "", is relative. With "Software\App" open, "Sub" resolves
// to "Software\App\Sub" and "" to "Software\App" itself. "\Other" resolves to "Other" whether or
// not a key is open.
std::string TRegistry::Resolve(const std::string& key) const {
    const std::string utf8 = AnsiToUtf8(key);
    const bool relative = utf8.empty() || utf8.front() != '\\';
    if (relative && keyOpen_) return NormalizePath(currentPath_ + "\\" + utf8);
    return NormalizePath(utf8);
}

bool TRegistry::WantsWrite() const { return (access_ & kWriteRights) != 0; }

// Save writes a temporary file and renames it, possibly creating directories. So after the file
// check, the nearest existing ancestor directory must be writable. The walk fails if it reaches a
// path with no parent without finding one.
bool TRegistry::CanWriteHive() const {
    if (emptyRegistry) return false;
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path file(fileName_);
    if (fs::exists(file, ec)) {
        // A file without write bits counts as read-only even for a privileged user.
        struct stat st {};
        if (::stat(fileName_.c_str(), &st) != 0) return false;
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
        if (::access(fileName_.c_str(), W_OK) != 0) return false;
    }
    // The hive is replaced by renaming, so its directory must be writable (or creatable).
    fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
    while (!fs::exists(dir, ec)) {
        if (!dir.has_parent_path() || dir.parent_path() == dir) return false;
        dir = dir.parent_path();
    }
    return ::access(dir.c_str(), W_OK) == 0;
}

// In empty mode a hive that came from the file (non-empty stamp) is replaced by a blank one, and
// the cleared stamp marks the blank one as current. Otherwise a changed stamp reloads the file,
// and a parse error in Load propagates to every reader.
RegHive& TRegistry::Hive() {
    if (emptyRegistry) {
        if (!hive_ || !hiveStamp_.empty()) hive_ = std::make_unique<RegHive>();
        hiveStamp_.clear();
        return *hive_;
    }
    const std::string stamp = FileStamp(fileName_);
    if (!hive_ || stamp != hiveStamp_) {
        hive_ = std::make_unique<RegHive>(RegHive::Load(fileName_));
        hiveStamp_ = stamp;
    }
    return *hive_;
}

template <typename Change>
bool TRegistry::Modify(Change&& change) {
    if (!CanWriteHive()) return false;
    auto fresh = std::make_unique<RegHive>(RegHive::Load(fileName_));
    if (!change(*fresh)) return false;
    fresh->Save(fileName_);
    hive_ = std::move(fresh);
    hiveStamp_ = FileStamp(fileName_);
    return true;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    const std::string path = Resolve(key);
    // Write rights on a read-only hive fail even for an existing key, the way the platform denies
    // access. Creation also needs canCreate and a name without line breaks or zeros.
    if (WantsWrite() && !CanWriteHive()) return false;
    if (Hive().FindKey(rootKey_, path) == nullptr) {
        if (!canCreate || !WantsWrite() || !StorableName(path)) return false;
        const HKEY root = rootKey_;
        if (!Modify([&](RegHive& h) { return h.CreateKey(root, path) != nullptr; })) return false;
    }
    currentPath_ = path;
    keyOpen_ = true;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
    // Access is lowered before the call so that WantsWrite is false. It is restored only on
    // failure, so a successful open leaves KEY_READ in place.
    const std::uint32_t saved = access_;
    access_ = KEY_READ;
    if (OpenKey(key, false)) return true;
    access_ = saved;
    return false;
}

// No access bits are checked here, unlike QueryValue.
bool TRegistry::KeyExists(const std::string& key) { return Hive().FindKey(rootKey_, Resolve(key)) != nullptr; }

bool TRegistry::CreateKey(const std::string& key) {
    const std::string path = Resolve(key);
    const HKEY root = rootKey_;
    // The root itself (an empty path) cannot be created and raises the exception. The new key is
    // not opened.
    const bool created = StorableName(path) && NormalizePath(path).size() > 0 &&
        Modify([&](RegHive& h) { return h.CreateKey(root, path) != nullptr; });
    if (!created) throw ERegistryException("Failed to create key " + key);
    return true;
}

bool TRegistry::DeleteKey(const std::string& key) {
    const std::string path = Resolve(key);
    const HKEY root = rootKey_;
    // A missing key returns false before the file is reloaded and rewritten. Deleting the open key
    // leaves keyOpen_ set, so later queries report ERROR_INVALID_HANDLE.
    if (Hive().FindKey(root, path) == nullptr) return false;
    return Modify([&](RegHive& h) { return h.DeleteKey(root, path); });
}

// The checks run in order: open key, KEY_QUERY_VALUE, key still present, value present. String
// types are stored as UTF-16LE with their zero, which is converted along with the text.
long TRegistry::QueryValue(const std::string& name, std::uint32_t* type, std::string* data) {
    if (!keyOpen_) return ERROR_INVALID_HANDLE;
    if ((access_ & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
    const RegKey* key = Hive().FindKey(rootKey_, currentPath_);
    if (key == nullptr) return ERROR_INVALID_HANDLE;  // deleted since it was opened
    const RegValue* value = key->FindValue(AnsiToUtf8(name));
    if (value == nullptr) return ERROR_FILE_NOT_FOUND;
    if (type != nullptr) *type = value->type;
    if (data != nullptr) {
        if (value->type == REG_SZ || value->type == REG_EXPAND_SZ || value->type == REG_MULTI_SZ)
            *data = WideToAnsi(LittleEndianBytesToWide(value->data));
        else
            *data = value->data;
    }
    return ERROR_SUCCESS;
}

bool TRegistry::GetDataInfo(const std::string& name, TRegDataInfo& info) {
    std::uint32_t type = 0;
    std::string data;
    info = TRegDataInfo{};
    if (QueryValue(name, &type, &data) != ERROR_SUCCESS) return false;
    info.RegData = DataTypeOf(type);
    // The size is that of the converted data, so strings count code-page bytes, not stored UTF-16
    // bytes.
    info.DataSize = static_cast<int>(data.size());
    return true;
}

bool TRegistry::ValueExists(const std::string& name) { return QueryValue(name, nullptr, nullptr) == ERROR_SUCCESS; }

TRegDataType TRegistry::GetDataType(const std::string& name) {
    TRegDataInfo info;
    return GetDataInfo(name, info) ? info.RegData : rdUnknown;
}

int TRegistry::GetDataSize(const std::string& name) {
    TRegDataInfo info;
    return GetDataInfo(name, info) ? info.DataSize : -1;
}

// Name lengths are counted in UTF-16 code units. MaxDataLen counts stored bytes, so it can differ
// from GetDataSize for strings.
bool TRegistry::GetKeyInfo(TRegKeyInfo& info) {
    info = TRegKeyInfo{};
    if (!keyOpen_) return false;
    const RegKey* key = Hive().FindKey(rootKey_, currentPath_);
    if (key == nullptr) return false;
    info.NumSubKeys = static_cast<int>(key->subkeys.size());
    info.NumValues = static_cast<int>(key->values.size());
    for (const auto& k : key->subkeys)
        info.MaxSubKeyLen = std::max(info.MaxSubKeyLen, static_cast<int>(Utf8ToWide(k->name).size()));
    for (const RegValue& v : key->values) {
        info.MaxValueLen = std::max(info.MaxValueLen, static_cast<int>(Utf8ToWide(v.name).size()));
        info.MaxDataLen = std::max(info.MaxDataLen, static_cast<int>(v.data.size()));
    }
    return true;
}

bool TRegistry::HasSubKeys() {
    TRegKeyInfo info;
    return GetKeyInfo(info) && info.NumSubKeys > 0;
}

void TRegistry::GetKeyNames(TStrings& strings) {
    strings.BeginUpdate();
    // EndUpdate runs even when Clear, Add or a hive reload throws, keeping BeginUpdate and
    // EndUpdate paired.
    const core::ScopeExit endBatch([&] { strings.EndUpdate(); });
    strings.Clear();
    // With no open key or no KEY_ENUMERATE_SUB_KEYS, the list is left empty rather than raising an
    // error.
    const RegKey* key =
        keyOpen_ && (access_ & KEY_ENUMERATE_SUB_KEYS) ? Hive().FindKey(rootKey_, currentPath_) : nullptr;
    if (key != nullptr)
        for (const auto& k : key->subkeys) strings.Add(Utf8ToAnsi(k->name));
}

void TRegistry::GetValueNames(TStrings& strings) {
    strings.BeginUpdate();
    const core::ScopeExit endBatch([&] { strings.EndUpdate(); });
    strings.Clear();
    const RegKey* key = keyOpen_ && (access_ & KEY_QUERY_VALUE) ? Hive().FindKey(rootKey_, currentPath_) : nullptr;
    if (key != nullptr)
        for (const RegValue& v : key->values) strings.Add(Utf8ToAnsi(v.name));
}

std::string TRegistry::ReadString(const std::string& name) {
    std::uint32_t type = 0;
    std::string data;
    // Empty data returns "" before the type check, so an empty value of any type reads as "".
    if (QueryValue(name, &type, &data) != ERROR_SUCCESS || data.empty()) return std::string();
    if (type != REG_SZ && type != REG_EXPAND_SZ) ReadError(name);
    // The text ends at its terminating zero.
    const auto end = data.find('\0');
    if (end != std::string::npos) data.resize(end);
    return data;
}

std::int32_t TRegistry::ReadInteger(const std::string& name) {
    std::uint32_t type = 0;
    std::string data;
    if (QueryValue(name, &type, &data) != ERROR_SUCCESS) GetDataError(name);
    if (type != REG_DWORD) ReadError(name);
    if (data.size() != 4) GetDataError(name);
    std::uint32_t n = 0;
    // Bytes are combined little-endian: 78 56 34 12 gives 0x12345678.
    for (int b = 3; b >= 0; --b) n = (n << 8) | static_cast<unsigned char>(data[static_cast<std::size_t>(b)]);
    return static_cast<std::int32_t>(n);
}

int TRegistry::ReadBinaryData(const std::string& name, void* buffer, int bufSize) {
    std::uint32_t type = 0;
    std::string data;
    if (QueryValue(name, &type, &data) != ERROR_SUCCESS) return 0;
    const TRegDataType kind = DataTypeOf(type);
    // The size check comes after the type check and raises the same error. Empty data copies
    // nothing, so buffer is not touched.
    if ((kind != rdBinary && kind != rdUnknown) || static_cast<int>(data.size()) > bufSize) ReadError(name);
    if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
    return static_cast<int>(data.size());
}

void TRegistry::SetData(const std::string& name, std::uint32_t type, const std::string& data) {
    const std::string valueName = AnsiToUtf8(name);
    const HKEY root = rootKey_;
    const std::string path = currentPath_;
    // The name and path are copied first so the change works on the fresh hive. A key deleted by
    // another writer since the open makes the change return false, and the exception is raised.
    const bool ok = keyOpen_ && (access_ & KEY_SET_VALUE) != 0 && StorableName(valueName) && Modify([&](RegHive& h) {
                        RegKey* key = h.FindKey(root, path);
                        if (key == nullptr) return false;
                        key->SetValue(valueName, type, data);
                        return true;
                    });
    if (!ok) throw ERegistryException("Failed to set data for '" + name + "'");
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    std::string data = WideToLittleEndianBytes(AnsiToWide(value));
    // Two zero bytes form one UTF-16 terminator, the stored form that QueryValue and ReadString
    // expect.
    data.append(2, '\0');
    SetData(name, REG_SZ, data);
}

void TRegistry::WriteExpandString(const std::string& name, const std::string& value) {
    std::string data = WideToLittleEndianBytes(AnsiToWide(value));
    data.append(2, '\0');
    SetData(name, REG_EXPAND_SZ, data);
}

void TRegistry::WriteInteger(const std::string& name, std::int32_t value) {
    const auto n = static_cast<std::uint32_t>(value);
    std::string data;
    // Least significant byte first, the reverse of ReadInteger's loop.
    for (int b = 0; b < 4; ++b) data.push_back(static_cast<char>((n >> (8 * b)) & 0xFF));
    SetData(name, REG_DWORD, data);
}

void TRegistry::WriteBinaryData(const std::string& name, const void* buffer, int bufSize) {
    SetData(name, REG_BINARY, std::string(static_cast<const char*>(buffer), static_cast<std::size_t>(bufSize)));
}

void TRegistry::WriteRawValue(const std::string& name, std::uint32_t type, const std::string& data) {
    SetData(name, type, data);
}

bool TRegistry::DeleteValue(const std::string& name) {
    if (!keyOpen_ || (access_ & KEY_SET_VALUE) == 0) return false;
    const std::string valueName = AnsiToUtf8(name);
    const HKEY root = rootKey_;
    const std::string path = currentPath_;
    // Existence is checked on the current view first, so a missing value does not rewrite the
    // file. This check also needs KEY_QUERY_VALUE, so without that right the call returns false.
    if (QueryValue(name, nullptr, nullptr) != ERROR_SUCCESS) return false;
    return Modify([&](RegHive& h) {
        RegKey* key = h.FindKey(root, path);
        return key != nullptr && key->DeleteValue(valueName);
    });
}

}  // namespace core
