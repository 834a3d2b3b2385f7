/*
 * Checks the tables that translate between the db enumerations and ADO's numbers. AdoValueOf and
 * AdoValueTo must round-trip every member, and AdoValueToOrdinal must answer one past the table
 * for a value it does not know. AdoStateToSet must split state bit masks into sets, and the
 * execute options must convert both ways. AdoTypeToFieldType must map ADO data types to field
 * types, with a flag that changes how some numeric types map.
 */
#include "db/AdoValues.h"

#include <gtest/gtest.h>

namespace {

using namespace db;

TEST(AdoValueTables, RoundTripEveryMemberAndAnswerOnePastForUnknownValues) {
    // Each ordinal below the table's size is cast to an enumerator, taken to its ADO value and
    // back; any member the table puts in the wrong place breaks the round trip.
    for (std::size_t i = 0; i < ConnectModeValues.size(); ++i) {
        const auto mode = static_cast<TConnectMode>(i);
        EXPECT_EQ(AdoValueTo<TConnectMode>(ConnectModeValues, AdoValueOf(ConnectModeValues, mode)), mode);
    }
    EXPECT_EQ(AdoValueOf(CursorLocationValues, clUseClient), 3);
    EXPECT_EQ(AdoValueOf(CommandTypeValues, cmdUnknown), 8);
    EXPECT_EQ(AdoValueTo<TCursorType>(CursorTypeValues, -1), ctUnspecified);
    EXPECT_EQ(AdoValueTo<TEventStatus>(EventStatusValues, 4), esCancel);
    // An unknown value maps one past the table, never to a member.
    EXPECT_EQ(AdoValueToOrdinal(ConnectModeValues, 7, 0x20), 8);
    EXPECT_EQ(AdoValueToOrdinal(LockTypeValues, 4, 99), 5);
}

TEST(AdoValueTables, ObjectStateSets) {
    struct Case {
        int ado;
        TObjectStates expected;
    };
    // The state is a bit mask: 3 is 1|2, giving open and connecting; 12 is 4|8, giving executing
    // and fetching. Zero and a mask with no known bit, such as 16, both give the closed set.
    const Case cases[] = {
        {0, {stClosed}},
        {1, {stOpen}},
        {3, {stOpen, stConnecting}},
        {2, {stConnecting}},
        {12, {stExecuting, stFetching}},
        {16, {stClosed}},  // no known bit
    };
    for (const auto& c : cases) EXPECT_EQ(AdoStateToSet(c.ado), c.expected) << c.ado;
}

TEST(AdoValueTables, ExecuteOptions) {
    // Async execute and execute-no-records together give the mask 0x90.
    EXPECT_EQ(ExecuteOptionsToAdo({eoAsyncExecute, eoExecuteNoRecords}), 0x90);
    EXPECT_EQ(ExecuteOptionsToAdo({}), 0);
    EXPECT_EQ(ExecuteOptionsFromAdo(0), TExecuteOptions{});
    // The 0x01 bit adds no option: reading 0x91 gives the same two options that 0x90 gives.
    EXPECT_EQ(ExecuteOptionsFromAdo(0x90 | 0x01), (TExecuteOptions{eoAsyncExecute, eoExecuteNoRecords}));
    EXPECT_EQ(ExecuteOptionsFromAdo(0xF0),
              (TExecuteOptions{eoAsyncExecute, eoAsyncFetch, eoAsyncFetchNonBlocking, eoExecuteNoRecords}));
}

TEST(AdoValueTables, AdoTypeToFieldType) {
    using namespace data;
    struct Case {
        int ado;
        bool bcd;
        TFieldType expected;
    };
    // The flag only changes 131 and 14 here: 131 is BCD with it and Float without it, and 14 with
    // it is BCD. 6 is BCD even without the flag, and 132 and 0 give ftUnknown.
    const Case cases[] = {
        {2, false, ftSmallint},     {16, false, ftSmallint},    {3, false, ftInteger},    {19, false, ftInteger},
        {5, false, ftFloat},        {6, false, ftBCD},          {135, false, ftDateTime}, {7, false, ftDateTime},
        {202, false, ftWideString}, {130, false, ftWideString}, {11, false, ftBoolean},   {131, true, ftBCD},
        {131, false, ftFloat},      {14, true, ftBCD},          {139, false, ftFloat},    {17, false, ftWord},
        {20, false, ftLargeint},    {21, false, ftLargeint},    {72, false, ftGuid},      {128, false, ftBytes},
        {129, false, ftFixedChar},  {133, false, ftDate},       {134, false, ftTime},     {136, false, ftDataSet},
        {200, false, ftString},     {201, false, ftMemo},       {203, false, ftMemo},     {204, false, ftVarBytes},
        {205, false, ftBlob},       {12, false, ftVariant},     {13, false, ftInterface}, {9, false, ftIDispatch},
        {132, false, ftUnknown},    {0, true, ftUnknown},
    };
    for (const auto& c : cases) EXPECT_EQ(AdoTypeToFieldType(c.ado, c.bcd), c.expected) << c.ado << " bcd=" << c.bcd;
}

}  // namespace
