/*
 * Keeps each message's text in a table indexed by its DbMessage value, and checks at compile time
 * that the table matches the enumeration. Plain lookup, placeholder formatting and the raising
 * helpers are built on that table. Database errors go through data::DatabaseError, while the
 * interface and cast errors throw core exceptions directly.
 */
#include "db/DbMessages.h"

#include <cstddef>
#include <iterator>

#include "platform/ado/AdoConsts.h"
#include "platform/core/Exceptions.h"
#include "platform/data/DatabaseError.h"

namespace db {

namespace {

// Carries the message beside its text so that the order check can compare each entry's tag with
// its position.
struct Entry {
    DbMessage message;
    const char* text;
};

// In the enumeration's order: the message is its index.
constexpr Entry kMessages[] = {
    {DbMessage::DisconnectFirst, "请先断开数据库连接"},
    {DbMessage::DuplicateDatabaseName, "存在相同的DatabaseName"},
    {DbMessage::NoDatabaseName, "没有指定DatabaseName属性"},
    {DbMessage::UpdateObjectElsewhere, "更新对象属于另一个数据集，不能移动"},
    {DbMessage::NoConnectionForUpdates, "数据集没有连接，不能提交缓存的更新"},
    {DbMessage::UpdateParamWithoutField, "更新语句的参数 %s 没有对应的字段"},
    {DbMessage::NoUpdateStatement, "更新对象没有%s语句"},
    {DbMessage::NoUpdateTable, "DataUpdate 没有 TableName，不能生成更新语句"},
    {DbMessage::NoUpdateKeys, "DataUpdate 没有 KeyFields，不能生成更新语句"},
    {DbMessage::RowToUpdateGone, "数据源中找不到要更新的记录，提交数据失败（它可能已被其他用户修改或删除）"},
    {DbMessage::AsyncNeedsConnection, "A connection component is required for async ExecuteOptions"},
    {DbMessage::NoResultSet, "CommandText 没有返回一个结果集"},
    {DbMessage::ConnectionChanged, "不能执行一个请求在链接被改变后"},
    {DbMessage::BookmarksForManyRows, "数据集在请求多条记录控制时，不支持书签"},
    {DbMessage::FilterOptionsUnsupported, "不被支持的 FilterOptions"},
    {DbMessage::FilterOnDetail, "Filter 属性不能用在从表中"},
    {DbMessage::ConnectionLost, "链接信息丢失"},
    {DbMessage::MissingProperty, "缺少 %s 属性"},
    {DbMessage::FieldTypeUnsupported, "不被支持的字段类型 (%s) 在字段 %s 中"},
    {DbMessage::NoEventsOnTableDirect, "Events are not supported with server side TableDirect cursors"},
    {DbMessage::NoCommandInterface, "The object does not support the Command interface."},
    {DbMessage::NoConnectionInterface, "The object does not support the Connection interface."},
    {DbMessage::NoConnectionPoints, "The Connection has no connection points."},
    {DbMessage::NoDataInitialize, "The object does not support IDataInitialize."},
    {DbMessage::NoRecordsetInterface, "The object does not support _Recordset."},
    {DbMessage::NoConnectionPointContainer, "The object does not support IConnectionPointContainer."},
    {DbMessage::InterfaceNotSupported, "Interface not supported"},
    {DbMessage::InvalidCast, "Invalid class typecast"},
    {DbMessage::FieldPrefixed, "字段：%s：%s"},
    {DbMessage::FieldNeedsValue, "字段：%s不能为空，提交数据失败！"},
};

// Returns false when any entry is out of place, or when the count is not FieldNeedsValue + 1.
// FieldNeedsValue is the last enumerator, so the count test catches a message added to the
// enumeration but not to the table. Example: with entry 3 missing, the entry at index 3 holds
// message 4, and the check fails.
constexpr bool InOrder() {
    for (std::size_t i = 0; i < std::size(kMessages); ++i)
        if (static_cast<std::size_t>(kMessages[i].message) != i) return false;
    return std::size(kMessages) == static_cast<std::size_t>(DbMessage::FieldNeedsValue) + 1;
}
// Because the check runs at compile time, MessageText can index the table directly instead of
// searching it.
static_assert(InOrder(), "one entry per message, in the enumeration's order");

}  // namespace

// Direct indexing. Each enumerator has its entry at its own index, as the static_assert
// guarantees.
const char* MessageText(DbMessage message) { return kMessages[static_cast<std::size_t>(message)].text; }

std::string MessageText(DbMessage message, std::initializer_list<core::FormatArg> args) {
    // The arguments fill the %s placeholders in order. FieldPrefixed and FieldTypeUnsupported have
    // two placeholders each, so they need two arguments.
    return core::Format(MessageText(message), args);
}

void RaiseDbError(DbMessage message, const core::TComponent* component) {
    data::DatabaseError(MessageText(message), component);
}

void RaiseDbError(DbMessage message, std::initializer_list<core::FormatArg> args, const core::TComponent* component) {
    data::DatabaseError(MessageText(message, args), component);
}

// The exception carries E_NOINTERFACE as its error code along with the message text.
void RaiseNoInterface(DbMessage message) { throw core::EOleSysError(MessageText(message), ado::E_NOINTERFACE); }

void RaiseInvalidCast() { throw core::EInvalidCast(MessageText(DbMessage::InvalidCast)); }

}  // namespace db
