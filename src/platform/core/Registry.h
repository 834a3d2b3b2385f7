// TRegistry: the platform's registry class over a hive file in the standard
// ".reg" text format ("Windows Registry Editor Version 5.00").
//
// Where the hive lives: the file named by the environment variable
// TARVO_REGISTRY; without it $XDG_CONFIG_HOME/tarvo/registry.reg, or
// ~/.config/tarvo/registry.reg when XDG_CONFIG_HOME is unset. A missing hive
// is an empty registry. A hive that cannot be parsed raises
// ERegistryException naming the file and the line.
//
// Access follows the platform: a key opened with write rights (KEY_SET_VALUE,
// KEY_CREATE_SUB_KEY, ...) needs a hive file that can be written, otherwise
// the open fails as "access denied" (returns false); read-only callers open
// with KEY_READ. Every write saves the whole hive atomically (a temporary
// file renamed over it) after re-reading it, so concurrent writers in one
// process do not lose each other's changes. Reads see the file as it is on
// disk (it is re-read when it changed).
//
// Names and string data cross this interface as AnsiString in the system code
// page; the hive keeps them as UTF-16 like the platform does. Key and value
// names are matched without regard to case.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Classes.h"

namespace core {

class TStrings;

using HKEY = std::uint32_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;

// Access rights.
inline constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr std::uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr std::uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr std::uint32_t KEY_NOTIFY = 0x0010;
inline constexpr std::uint32_t KEY_CREATE_LINK = 0x0020;
inline constexpr std::uint32_t KEY_DELETE = 0x00010000;  // the standard DELETE right
inline constexpr std::uint32_t KEY_READ = 0x20019;
inline constexpr std::uint32_t KEY_EXECUTE = KEY_READ;
inline constexpr std::uint32_t KEY_WRITE = 0x20006;
inline constexpr std::uint32_t KEY_ALL_ACCESS = 0xF003F;

// Value types.
inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;
inline constexpr std::uint32_t REG_QWORD = 11;

// Result codes of QueryValue, as the platform's registry functions return them.
inline constexpr long ERROR_SUCCESS = 0;
inline constexpr long ERROR_FILE_NOT_FOUND = 2;
inline constexpr long ERROR_ACCESS_DENIED = 5;
inline constexpr long ERROR_INVALID_HANDLE = 6;

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegDataInfo {
    TRegDataType RegData = rdUnknown;
    int DataSize = 0;
};

struct TRegKeyInfo {
    int NumSubKeys = 0;
    int MaxSubKeyLen = 0;
    int NumValues = 0;
    int MaxValueLen = 0;
    int MaxDataLen = 0;
};

//! The hive file this process uses (see the file comment).
std::string RegistryHivePath();
//! Reads the hive this process uses; raises ERegistryException (naming the
//! file, and the line for text it cannot parse) when it cannot be read. A
//! program calls it at start-up to report a broken hive once.
void CheckRegistryHive();
//! From now on this process sees an empty registry and writes no hive: what
//! a program does after reporting a hive it cannot read, so that it goes on
//! with its defaults and never overwrites the file the user may still mend.
void UseEmptyRegistry();

class RegHive;

class TRegistry : public TObject {
public:
    //! Full access (KEY_ALL_ACCESS), root HKEY_CURRENT_USER.
    TRegistry();
    explicit TRegistry(std::uint32_t access);
    ~TRegistry() override;
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY RootKey() const { return rootKey_; }
    //! Closes any open key and switches to another root.
    void SetRootKey(HKEY root);
    std::uint32_t Access() const { return access_; }
    void SetAccess(std::uint32_t access) { access_ = access; }
    //! The open key's path below the root ("" for the root); meaningful while a key is open.
    std::string CurrentPath() const;
    bool HasOpenKey() const { return keyOpen_; }
    //! The hive file this object reads and writes.
    const std::string& FileName() const { return fileName_; }

    //! Opens key: a path starting with '\' is below the root, any other below
    //! the open key (or the root). canCreate creates missing keys (write access
    //! needed). False when the key is missing and not created, or access is denied.
    bool OpenKey(const std::string& key, bool canCreate);
    //! Opens with KEY_READ and, on success, sets Access to KEY_READ.
    bool OpenKeyReadOnly(const std::string& key);
    void CloseKey();
    //! Whether key exists (relative as for OpenKey), whatever the access rights.
    bool KeyExists(const std::string& key);
    //! Creates key; ERegistryException "Failed to create key %s" when it cannot.
    bool CreateKey(const std::string& key);
    //! Deletes key with everything below it; false when it is missing or cannot be written.
    bool DeleteKey(const std::string& key);

    bool ValueExists(const std::string& name);
    //! rdUnknown for a missing value and for types other than the four.
    TRegDataType GetDataType(const std::string& name);
    //! Size of the data as QueryValue returns it; -1 for a missing value.
    int GetDataSize(const std::string& name);
    bool GetDataInfo(const std::string& name, TRegDataInfo& info);
    bool GetKeyInfo(TRegKeyInfo& info);
    bool HasSubKeys();
    //! Replace the list's content by the names below the open key.
    void GetKeyNames(TStrings& strings);
    void GetValueNames(TStrings& strings);

    //! A REG_SZ or REG_EXPAND_SZ value (not expanded); "" when missing or empty.
    //! Another type raises ERegistryException "Invalid data type for '%s'".
    std::string ReadString(const std::string& name);
    //! A REG_DWORD value. Missing: "Failed to get data for '%s'"; another
    //! type: "Invalid data type for '%s'".
    std::int32_t ReadInteger(const std::string& name);
    bool ReadBool(const std::string& name) { return ReadInteger(name) != 0; }
    //! Copies a binary (or unknown-typed) value into buffer; returns its size,
    //! 0 when missing. A value larger than bufSize or of a string or integer
    //! type raises "Invalid data type for '%s'".
    int ReadBinaryData(const std::string& name, void* buffer, int bufSize);

    //! Writes need KEY_SET_VALUE and a writable hive; otherwise
    //! ERegistryException "Failed to set data for '%s'".
    void WriteString(const std::string& name, const std::string& value);
    void WriteExpandString(const std::string& name, const std::string& value);
    void WriteInteger(const std::string& name, std::int32_t value);
    void WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }
    void WriteBinaryData(const std::string& name, const void* buffer, int bufSize);
    //! Stores raw data of any type (data as the platform stores it: strings as UTF-16LE).
    void WriteRawValue(const std::string& name, std::uint32_t type, const std::string& data);
    //! False when the value is missing or cannot be deleted.
    bool DeleteValue(const std::string& name);

    //! The open key's value the way the 8-bit registry query reports it:
    //! type code, and data with strings converted to the system code page
    //! (REG_SZ and REG_EXPAND_SZ with their terminating zero, REG_MULTI_SZ
    //! as zero-terminated strings followed by one more zero); other types
    //! unchanged. Either pointer may be null. Returns ERROR_SUCCESS,
    //! ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED (no KEY_QUERY_VALUE) or
    //! ERROR_INVALID_HANDLE (no key open).
    long QueryValue(const std::string& name, std::uint32_t* type, std::string* data);

private:
    std::string Resolve(const std::string& key) const;
    bool WantsWrite() const;
    bool CanWriteHive() const;
    //! The hive as it is on disk now (re-read when the file changed).
    RegHive& Hive();
    //! Re-reads the hive, applies change to it and saves it; false when the
    //! hive cannot be written or change returns false.
    template <typename Change>
    bool Modify(Change&& change);
    void SetData(const std::string& name, std::uint32_t type, const std::string& data);

    HKEY rootKey_ = HKEY_CURRENT_USER;
    std::uint32_t access_;
    std::string fileName_;
    std::string currentPath_;  //!< UTF-8
    bool keyOpen_ = false;
    std::unique_ptr<RegHive> hive_;
    std::string hiveStamp_;  //!< size and modification time of the file hive_ came from
};

}  // namespace core
