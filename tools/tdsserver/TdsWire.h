#pragma once

// Byte-level pieces of the TDS protocol: UTF-16LE text, little-endian reads
// with bounds checks, and a writer for the server's response tokens.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tdsserver {

using Bytes = std::vector<std::uint8_t>;

//! Malformed client input; the connection that sent it is closed.
class ProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace packet {
constexpr std::uint8_t SqlBatch = 0x01;
constexpr std::uint8_t PreTds7Login = 0x02;
constexpr std::uint8_t Rpc = 0x03;
constexpr std::uint8_t Reply = 0x04;
constexpr std::uint8_t Attention = 0x06;
constexpr std::uint8_t BulkLoad = 0x07;
constexpr std::uint8_t TransactionManager = 0x0E;
constexpr std::uint8_t Login7 = 0x10;
constexpr std::uint8_t Sspi = 0x11;
constexpr std::uint8_t PreLogin = 0x12;

constexpr std::uint8_t StatusEom = 0x01;
constexpr std::uint8_t StatusIgnore = 0x02;
constexpr std::size_t HeaderSize = 8;
}  // namespace packet

namespace tds {
constexpr std::uint32_t V7_0 = 0x70000000;
constexpr std::uint32_t V7_1 = 0x71000001;
constexpr std::uint32_t V7_2 = 0x72090002;
constexpr std::uint32_t V7_3A = 0x730A0003;
constexpr std::uint32_t V7_3B = 0x730B0003;
constexpr std::uint32_t V7_4 = 0x74000004;
}  // namespace tds

namespace done {
constexpr std::uint16_t Final = 0x0000;
constexpr std::uint16_t More = 0x0001;
constexpr std::uint16_t Error = 0x0002;
constexpr std::uint16_t InTransaction = 0x0004;
constexpr std::uint16_t Count = 0x0010;
constexpr std::uint16_t Attention = 0x0020;
}  // namespace done

namespace token {
constexpr std::uint8_t ReturnStatus = 0x79;
constexpr std::uint8_t ColMetadata = 0x81;
constexpr std::uint8_t TabName = 0xA4;
constexpr std::uint8_t ColInfo = 0xA5;
constexpr std::uint8_t ReturnValue = 0xAC;
constexpr std::uint8_t Error = 0xAA;
constexpr std::uint8_t Info = 0xAB;
constexpr std::uint8_t LoginAck = 0xAD;
constexpr std::uint8_t FeatureExtAck = 0xAE;
constexpr std::uint8_t Row = 0xD1;
constexpr std::uint8_t EnvChange = 0xE3;
constexpr std::uint8_t Done = 0xFD;
constexpr std::uint8_t DoneProc = 0xFE;
constexpr std::uint8_t DoneInProc = 0xFF;
}  // namespace token

// UTF-8 <-> UTF-16LE. Invalid sequences become U+FFFD rather than failing:
// the server must survive any client bytes.
std::string Utf16LeToUtf8(const std::uint8_t* data, std::size_t byteCount);
std::u16string Utf8ToUtf16(std::string_view utf8);
void AppendUtf16Le(Bytes& out, std::u16string_view text);

//! Bounds-checked little-endian reader over a received message.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::size_t Position() const { return m_pos; }
    std::size_t Remaining() const { return m_size - m_pos; }
    void Seek(std::size_t pos);
    void Skip(std::size_t count);
    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    std::uint64_t U64();
    std::uint16_t U16BE();
    const std::uint8_t* Take(std::size_t count);

private:
    void Need(std::size_t count) const;
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

//! A cell of a result set: NULL, an integer or text. A DateTime column
//! holds 1/300 seconds since 1900-01-01 as its integer, as the type counts.
using Value = std::variant<std::monostate, std::int64_t, std::string>;

struct Column {
    enum class Type { Int, BigInt, SmallInt, NVarChar, DateTime };
    std::string name;
    Type type = Type::Int;
    std::uint16_t maxChars = 1;  //!< NVarChar only
    bool nullable = true;
    bool writable = false;  //!< a base table column the client may update
    bool identity = false;
};

//! What browse metadata (COLINFO) says about one result column.
struct ColumnOrigin {
    std::uint8_t table = 0;  //!< 1-based index into the TABNAME list; 0: an expression
    bool key = false;
};

//! Builds the token stream of one server reply; knows which fields changed width between TDS versions.
class TokenWriter {
public:
    explicit TokenWriter(std::uint32_t tdsVersion) : m_version(tdsVersion) {}

    Bytes& Data() { return m_out; }
    bool AtLeast72() const { return m_version >= 0x72000000; }
    bool AtLeast71() const { return m_version >= 0x71000000; }

    void EnvChange(std::uint8_t type, std::string_view newValue, std::string_view oldValue);
    void EnvChangeBinary(std::uint8_t type, const Bytes& newValue, const Bytes& oldValue);
    void Message(bool error, std::int32_t number, std::uint8_t state, std::uint8_t severity, std::string_view text,
                 std::string_view server, std::string_view proc, std::int32_t line);
    void LoginAck(std::uint32_t version, std::string_view progName, std::uint32_t progVersion);
    void FeatureExtAckEmpty();
    void Done(std::uint8_t tokenType, std::uint16_t status, std::uint16_t curCmd, std::uint64_t rowCount);
    void ReturnStatus(std::int32_t status);
    void ColMetadata(const std::vector<Column>& columns);
    void Row(const std::vector<Column>& columns, const std::vector<Value>& values);
    //! Browse metadata: the base tables of a result (one-part names) and each column's origin.
    void TabName(const std::vector<std::string>& tables);
    void ColInfo(const std::vector<ColumnOrigin>& columns);
    //! An output parameter of an RPC.
    void ReturnValue(std::uint16_t ordinal, std::string_view name, const Column& column, const Value& value);

    static const Bytes& Collation();  //!< the server's default collation, 5 bytes

private:
    void U8(std::uint8_t v) { m_out.push_back(v); }
    void U16(std::uint16_t v);
    void U32(std::uint32_t v);
    void U64(std::uint64_t v);
    void BVarchar(std::string_view utf8);  //!< 1-byte character count + UTF-16LE
    void UsVarchar(std::string_view utf8);  //!< 2-byte character count + UTF-16LE
    void PatchU16(std::size_t at, std::size_t value);
    void TypeInfo(const Column& column);
    void Cell(const Column& column, const Value& value);

    std::uint32_t m_version;
    Bytes m_out;
};

}  // namespace tdsserver
