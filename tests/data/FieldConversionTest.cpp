// Field value conversions across every field class the engine maps, and the
// native-format conversions of DataConvert.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "MemoryDataSet.h"
#include "platform/core/Exceptions.h"

using namespace datatest;
using data::TField;

namespace {

// Builds one dataset with a column of each mapped type and a single all-null row, then opens it
// and puts it in edit mode so that fields accept values. The 20 nulls match the 20 columns.
std::unique_ptr<MemoryDataSet> AllTypes() {
    auto ds = std::make_unique<MemoryDataSet>();
    ds->SetName("dsTypes");
    ds->SetColumns({{"I", data::ftInteger},     {"S", data::ftSmallint},
                    {"W", data::ftWord},        {"L", data::ftLargeint},
                    {"A", data::ftAutoInc},     {"F", data::ftFloat},
                    {"C", data::ftCurrency},    {"B", data::ftBCD, 2},
                    {"BO", data::ftBoolean},    {"D", data::ftDate},
                    {"T", data::ftTime},        {"DT", data::ftDateTime},
                    {"STR", data::ftString, 5}, {"WS", data::ftWideString, 5},
                    {"BY", data::ftBytes, 4},   {"VB", data::ftVarBytes, 4},
                    {"BL", data::ftBlob},       {"M", data::ftMemo},
                    {"V", data::ftVariant},     {"G", data::ftGuid}});
    std::vector<core::Variant> nulls(20, core::Null());
    ds->AddRow(nulls);
    ds->Open();
    ds->Edit();
    return ds;
}

}  // namespace

TEST(FieldClasses, DefaultFieldsHaveTheClassOfTheirType) {
    auto ds = AllTypes();
    struct Case {
        const char* name;
        bool ok;
        int dataSize;
    };
    // DataSize is the width of the native buffer, not the declared size. A string of size 5 takes
    // 6 bytes, a wide string of 5 characters takes 12, var bytes of 4 take 6 (the lengths below
    // show a 2-byte count first), a GUID of size 38 takes 39, and blob and memo take 0.
    const Case cases[] = {
        {"I", dynamic_cast<data::TIntegerField*>(ds->FieldByName("I")) != nullptr, 4},
        {"S", dynamic_cast<data::TSmallintField*>(ds->FieldByName("S")) != nullptr, 2},
        {"W", dynamic_cast<data::TWordField*>(ds->FieldByName("W")) != nullptr, 2},
        {"L", dynamic_cast<data::TLargeintField*>(ds->FieldByName("L")) != nullptr, 8},
        {"A", dynamic_cast<data::TAutoIncField*>(ds->FieldByName("A")) != nullptr, 4},
        {"F", dynamic_cast<data::TFloatField*>(ds->FieldByName("F")) != nullptr, 8},
        {"C", dynamic_cast<data::TCurrencyField*>(ds->FieldByName("C")) != nullptr, 8},
        {"B", dynamic_cast<data::TBCDField*>(ds->FieldByName("B")) != nullptr, 34},
        {"BO", dynamic_cast<data::TBooleanField*>(ds->FieldByName("BO")) != nullptr, 2},
        {"D", dynamic_cast<data::TDateField*>(ds->FieldByName("D")) != nullptr, 4},
        {"T", dynamic_cast<data::TTimeField*>(ds->FieldByName("T")) != nullptr, 4},
        {"DT", dynamic_cast<data::TDateTimeField*>(ds->FieldByName("DT")) != nullptr, 8},
        {"STR", dynamic_cast<data::TStringField*>(ds->FieldByName("STR")) != nullptr, 6},
        {"WS", dynamic_cast<data::TWideStringField*>(ds->FieldByName("WS")) != nullptr, 12},
        {"BY", dynamic_cast<data::TBytesField*>(ds->FieldByName("BY")) != nullptr, 4},
        {"VB", dynamic_cast<data::TVarBytesField*>(ds->FieldByName("VB")) != nullptr, 6},
        {"BL", dynamic_cast<data::TBlobField*>(ds->FieldByName("BL")) != nullptr, 0},
        {"M", dynamic_cast<data::TMemoField*>(ds->FieldByName("M")) != nullptr, 0},
        {"V", dynamic_cast<data::TVariantField*>(ds->FieldByName("V")) != nullptr, 16},
        {"G", dynamic_cast<data::TGuidField*>(ds->FieldByName("G")) != nullptr, 39},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.ok) << c.name;
        EXPECT_EQ(ds->FieldByName(c.name)->DataSize(), c.dataSize) << c.name;
        EXPECT_TRUE(ds->FieldByName(c.name)->IsNull()) << c.name;
    }
    EXPECT_EQ(ds->FieldByName("G")->Size(), 38);
    // For BCD the declared size is the number of decimal places (2 here), while DataSize is fixed
    // at 34.
    EXPECT_EQ(ds->FieldByName("B")->Size(), 2);
}

TEST(FieldConversions, SettersAndGettersAcrossTypes) {
    struct Case {
        const char* field;
        std::function<void(TField*)> set;
        std::string asString;
        core::TVarType valueType;
    };
    // Each case sets one value and checks its text and variant type before and after Post. Floats
    // stored in integers round half to even, so 2.5 gives 2 and 3.5 gives 4. Currency scales by
    // 10000, so FromScaled(12345) is 1.2345. BCD with 2 places turns 12.345 into 12.35. Fixed
    // bytes pad "ab" with zeros to 4, and var bytes cut "abcdef" to 4.
    const Case cases[] = {
        {"I", [](TField* f) { f->SetAsString(" 42 "); }, "42", core::varInteger},
        {"I", [](TField* f) { f->SetAsFloat(2.5); }, "2", core::varInteger},
        {"I", [](TField* f) { f->SetAsFloat(3.5); }, "4", core::varInteger},
        {"I", [](TField* f) { f->SetValue(core::Variant("17")); }, "17", core::varInteger},
        {"S", [](TField* f) { f->SetAsInteger(-32768); }, "-32768", core::varInteger},
        {"W", [](TField* f) { f->SetAsInteger(65535); }, "65535", core::varInteger},
        {"L", [](TField* f) { f->SetAsString("9223372036854775807"); }, "9223372036854775807", core::varInt64},
        {"A", [](TField* f) { f->SetAsInteger(7); }, "7", core::varInteger},
        {"F", [](TField* f) { f->SetAsString("1.5"); }, "1.5", core::varDouble},
        {"F", [](TField* f) { f->SetAsCurrency(core::Currency::FromScaled(12345)); }, "1.2345", core::varDouble},
        {"C", [](TField* f) { f->SetAsFloat(0.1); }, "0.1", core::varDouble},
        {"B", [](TField* f) { f->SetAsFloat(12.345); }, "12.35", core::varCurrency},
        {"B", [](TField* f) { f->SetAsCurrency(core::Currency::FromScaled(-5000)); }, "-0.5", core::varCurrency},
        {"B", [](TField* f) { f->SetAsString("7"); }, "7", core::varCurrency},
        {"BO", [](TField* f) { f->SetAsString("t"); }, "True", core::varBoolean},
        {"BO", [](TField* f) { f->SetAsInteger(0); }, "False", core::varBoolean},
        {"BO", [](TField* f) { f->SetValue(core::Variant(true)); }, "True", core::varBoolean},
        {"STR", [](TField* f) { f->SetAsString("abcde"); }, "abcde", core::varString},
        {"STR", [](TField* f) { f->SetAsInteger(-12); }, "-12", core::varString},
        {"WS", [](TField* f) { f->SetAsWideString(u"\u6c49\u5b57abc"); }, "\u6c49\u5b57abc", core::varOleStr},
        {"VB", [](TField* f) { f->SetAsString("abcdef"); }, "abcd",
         static_cast<core::TVarType>(core::varArray | core::varByte)},
        {"BY", [](TField* f) { f->SetAsString("ab"); }, std::string("ab\0\0", 4),
         static_cast<core::TVarType>(core::varArray | core::varByte)},
        {"BL", [](TField* f) { f->SetAsString(std::string("x\0y", 3)); }, std::string("x\0y", 3),
         static_cast<core::TVarType>(core::varArray | core::varByte)},
        {"M", [](TField* f) { f->SetAsString("memo text"); }, "memo text", core::varString},
        {"V", [](TField* f) { f->SetValue(core::Variant(core::Currency::FromScaled(25000))); }, "2.5",
         core::varCurrency},
        {"G", [](TField* f) { f->SetAsString("{00000535-0000-0010-8000-00AA006D2EA4}"); },
         "{00000535-0000-0010-8000-00AA006D2EA4}", core::varString},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh dataset, so values from earlier cases cannot leak into the row.
        auto ds = AllTypes();
        TField* field = ds->FieldByName(c.field);
        c.set(field);
        EXPECT_FALSE(field->IsNull()) << c.field << " = " << c.asString;
        EXPECT_EQ(field->AsString(), c.asString) << c.field;
        EXPECT_EQ(field->Value().VType(), c.valueType) << c.field << " = " << c.asString;
        // Post writes the value through the native buffer, so the check after it proves that the
        // round trip kept the value.
        ds->Post();
        EXPECT_EQ(field->AsString(), c.asString) << c.field << " after posting";
    }
}

TEST(FieldConversions, NumericGettersConvert) {
    auto ds = AllTypes();
    ds->FieldByName("I")->SetAsInteger(42);
    ds->FieldByName("F")->SetAsFloat(2.75);
    ds->FieldByName("B")->SetAsString("-3.25");
    ds->FieldByName("BO")->SetAsBoolean(true);
    ds->FieldByName("STR")->SetAsString("12.5");
    EXPECT_DOUBLE_EQ(ds->FieldByName("I")->AsFloat(), 42.0);
    EXPECT_EQ(ds->FieldByName("I")->AsCurrency(), core::Currency::FromInt64(42));
    EXPECT_EQ(ds->FieldByName("I")->AsLargeInt(), 42);
    // 2.75 read as an integer rounds to 3, and read as currency it is 27500 in units of 1/10000.
    EXPECT_EQ(ds->FieldByName("F")->AsInteger(), 3);
    EXPECT_EQ(ds->FieldByName("F")->AsCurrency(), core::Currency::FromScaled(27500));
    EXPECT_EQ(ds->FieldByName("B")->AsCurrency(), core::Currency::FromScaled(-32500));
    EXPECT_DOUBLE_EQ(ds->FieldByName("B")->AsFloat(), -3.25);
    EXPECT_EQ(ds->FieldByName("BO")->AsInteger(), 1);
    EXPECT_DOUBLE_EQ(ds->FieldByName("STR")->AsFloat(), 12.5);
    // Text is parsed for numeric reads: "12.5" becomes currency 125000 scaled.
    EXPECT_EQ(ds->FieldByName("STR")->AsCurrency(), core::Currency::FromScaled(125000));
}

TEST(FieldConversions, DatesKeepWhatTheirTypeHolds) {
    auto ds = AllTypes();
    core::TDateTime day = core::EncodeDate(2024, 2, 29);
    core::TDateTime moment = day + core::EncodeTime(18, 30, 15, 250);
    // One date-and-time value goes to all three fields, and each keeps only what its type holds:
    // the date field drops the time of day, and the time field drops the day.
    ds->FieldByName("D")->SetAsDateTime(moment);
    ds->FieldByName("T")->SetAsDateTime(moment);
    ds->FieldByName("DT")->SetAsDateTime(moment);
    ds->Post();
    EXPECT_DOUBLE_EQ(ds->FieldByName("D")->AsDateTime(), day);
    EXPECT_NEAR(ds->FieldByName("T")->AsDateTime(), core::EncodeTime(18, 30, 15, 250), 1e-9);
    EXPECT_NEAR(ds->FieldByName("DT")->AsDateTime(), moment, 1e-9);
    EXPECT_EQ(ds->FieldByName("DT")->Value().VType(), core::varDate);
    // Stored reads the posted row's storage directly, which shows that only the whole day reached
    // it.
    EXPECT_DOUBLE_EQ(ds->Stored(0, "D").AsDateTime(), day) << "the native day number went to storage";
}

TEST(FieldConversions, NullReadsAsEmptyValues) {
    auto ds = AllTypes();
    ds->FieldByName("I")->SetAsInteger(5);
    ds->FieldByName("STR")->SetAsString("x");
    // Clearing any field makes it null, and its text reads back as empty, whatever the type.
    for (TField* field : ds->Fields().List()) {
        field->Clear();
        EXPECT_TRUE(field->IsNull()) << field->FieldName();
        EXPECT_TRUE(field->Value().IsNull()) << field->FieldName();
        EXPECT_EQ(field->AsString(), "") << field->FieldName();
    }
    // Numeric and boolean getters on a null field give zero or false rather than raising.
    EXPECT_EQ(ds->FieldByName("I")->AsInteger(), 0);
    EXPECT_DOUBLE_EQ(ds->FieldByName("F")->AsFloat(), 0.0);
    EXPECT_FALSE(ds->FieldByName("BO")->AsBoolean());
    // For a number, empty text means null, not a parse error.
    ds->FieldByName("I")->SetAsString("");
    EXPECT_TRUE(ds->FieldByName("I")->IsNull()) << "empty text clears a number";
    ds->FieldByName("I")->SetValue(core::Null());
    EXPECT_TRUE(ds->FieldByName("I")->IsNull());
}

TEST(FieldConversions, BadValuesAreRefusedWithTheirMessages) {
    struct Case {
        const char* field;
        std::function<void(TField*)> set;
        const char* message;
        bool convertError;
    };
    // Parse failures raise EConvertError, while range, access and length failures raise
    // EDatabaseError; the flag records which one each case expects. Integer fields default to the
    // full 32-bit range, smallint to 16-bit signed, and word to 16-bit unsigned.
    const Case cases[] = {
        {"I", [](TField* f) { f->SetAsString("4x"); }, "'4x' is not a valid integer value for field 'I'", true},
        {"F", [](TField* f) { f->SetAsString("abc"); }, "'abc' is not a valid floating point value for field 'F'",
         true},
        {"BO", [](TField* f) { f->SetAsString("maybe"); }, "'maybe' is not a valid boolean value for field 'BO'", true},
        {"S", [](TField* f) { f->SetAsInteger(40000); },
         "40000 is not a valid value for field 'S'. The allowed range is -32768 to 32767", false},
        {"W", [](TField* f) { f->SetAsInteger(-1); },
         "-1 is not a valid value for field 'W'. The allowed range is 0 to 65535", false},
        {"I", [](TField* f) { f->SetAsLargeInt(3000000000LL); },
         "3000000000 is not a valid value for field 'I'. The allowed range is -2147483648 to 2147483647", false},
        {"I",
         [](TField* f) {
             // MinValue and MaxValue narrow the allowed range, and the message shows the narrowed
             // bounds.
             static_cast<data::TIntegerField*>(f)->SetMinValue(1);
             static_cast<data::TIntegerField*>(f)->SetMaxValue(10);
             f->SetAsInteger(11);
         },
         "11 is not a valid value for field 'I'. The allowed range is 1 to 10", false},
        {"BO", [](TField* f) { f->AsDateTime(); }, "Cannot access field 'BO' as type DateTime", false},
        {"D", [](TField* f) { f->AsBoolean(); }, "Cannot access field 'D' as type Boolean", false},
        {"I", [](TField* f) { f->SetAsDateTime(1.0); }, "Cannot access field 'I' as type DateTime", false},
        {"L",
         [](TField* f) {
             // INT64_MAX is stored without error; only reading it back as a 32-bit integer fails.
             f->SetAsLargeInt(INT64_MAX);
             f->AsInteger();
         },
         "Cannot access field 'L' as type Integer", false},
        // Text that does not fit a data field is refused, never cut.
        {"STR", [](TField* f) { f->SetAsString("abcdef"); }, "Value of field 'STR' is too long: at most 5 bytes",
         false},
        {"STR", [](TField* f) { f->SetAsInteger(-12345); }, "Value of field 'STR' is too long: at most 5 bytes", false},
        {"STR", [](TField* f) { f->SetValue(core::Variant(u"abcdef")); },
         "Value of field 'STR' is too long: at most 5 bytes", false},
        {"WS", [](TField* f) { f->SetAsWideString(u"\u6c49\u5b57abcd"); },
         "Value of field 'WS' is too long: at most 5 characters", false},
        {"WS", [](TField* f) { f->SetAsString("abcdef"); }, "Value of field 'WS' is too long: at most 5 characters",
         false},
    };
    for (const Case& c : cases) {
        auto ds = AllTypes();
        TField* field = ds->FieldByName(c.field);
        try {
            c.set(field);
            ADD_FAILURE() << c.message << ": nothing raised";
        } catch (const core::EConvertError& e) {
            EXPECT_TRUE(c.convertError) << c.message;
            EXPECT_STREQ(e.what(), c.message);
        } catch (const data::EDatabaseError& e) {
            EXPECT_FALSE(c.convertError) << c.message;
            EXPECT_STREQ(e.what(), c.message);
        }
        // In the L case the value was stored before AsInteger raised, so that field is not null;
        // every other case must have left the field untouched.
        if (std::string(c.field) != "L") {
            EXPECT_TRUE(field->IsNull()) << c.message << ": nothing was stored";
        }
    }
}

TEST(FieldConversions, BlobFieldsWorkThroughStreams) {
    auto ds = AllTypes();
    auto* blob = static_cast<data::TBlobField*>(ds->FieldByName("BL"));
    core::TMemoryStream in;
    const std::uint8_t bytes[] = {0, 1, 2, 255, 254};
    in.Write(bytes, 5);
    in.Seek(0, core::soBeginning);
    blob->LoadFromStream(in);
    EXPECT_EQ(blob->BlobSize(), 5);
    {
        // The stream lives in its own scope, so it is destroyed before the field is read again. In
        // read-write mode it starts with the current 5 bytes, so the byte written after seeking to
        // the end appends to them.
        std::unique_ptr<core::TStream> stream = ds->CreateBlobStream(blob, data::bmReadWrite);
        stream->Seek(0, core::soEnd);
        const std::uint8_t more[] = {7};
        stream->Write(more, 1);
    }
    EXPECT_EQ(blob->AsBytes(), (std::vector<std::uint8_t>{0, 1, 2, 255, 254, 7}));
    {
        // Write mode starts with an empty blob, so just opening the stream gives the field size 0.
        std::unique_ptr<core::TStream> stream = ds->CreateBlobStream(blob, data::bmWrite);
        EXPECT_EQ(stream->Size(), 0);
    }
    EXPECT_EQ(blob->BlobSize(), 0);
    ds->Post();
    try {
        // After Post the dataset is browsing, and opening a blob stream for writing is refused.
        ds->CreateBlobStream(blob, data::bmWrite);
        ADD_FAILURE() << "wrote a blob while browsing";
    } catch (const data::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "dsTypes: Dataset not in edit or insert mode");
    }
    core::TMemoryStream out;
    blob->SaveToStream(out);
    EXPECT_EQ(out.Size(), 0);
}

TEST(DataConvert, BcdRoundTripsCurrency) {
    struct Case {
        std::int64_t scaled;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {10000, "1"},
        {-10000, "-1"},
        {123456, "12.3456"},
        {1, "0.0001"},
        {INT64_MAX, "922337203685477.5807"},
        {INT64_MIN, "-922337203685477.5808"},
        {-5000, "-0.5"},
    };
    // Each currency value goes to BCD and back, and its text parses back to the same value,
    // including both ends of the 64-bit scaled range.
    for (const Case& c : cases) {
        core::Currency value = core::Currency::FromScaled(c.scaled);
        data::TBcd bcd = data::CurrToBCD(value);
        EXPECT_EQ(data::BcdToStr(bcd), c.text);
        EXPECT_EQ(data::BCDToCurr(bcd), value) << c.text;
        EXPECT_EQ(data::BCDToCurr(data::StrToBcd(c.text)), value) << c.text;
    }
    // Fewer places round half away from zero; too many digits are refused.
    EXPECT_EQ(data::BcdToStr(data::CurrToBCD(core::Currency::FromScaled(123450), 32, 2)), "12.35");
    EXPECT_EQ(data::BcdToStr(data::CurrToBCD(core::Currency::FromScaled(-123450), 32, 2)), "-12.35");
    // 12345.00 needs 7 digits, more than the precision of 4 allows.
    EXPECT_THROW(data::CurrToBCD(core::Currency::FromScaled(1234500), 4, 2), core::EConvertError);
    EXPECT_THROW(data::StrToBcd("1.2.3"), core::EConvertError);
    // 1000000000000000 is above the largest currency value, 922337203685477.5807, so the
    // conversion to currency raises.
    EXPECT_THROW(data::BCDToCurr(data::StrToBcd("1000000000000000")), core::EConvertError);
    // BcdCompare ignores trailing zeros and returns -1, 0 or 1 by numeric order, including for
    // negative values.
    EXPECT_EQ(data::BcdCompare(data::StrToBcd("1.50"), data::StrToBcd("1.5")), 0);
    EXPECT_EQ(data::BcdCompare(data::StrToBcd("-2"), data::StrToBcd("1")), -1);
    EXPECT_EQ(data::BcdCompare(data::StrToBcd("10"), data::StrToBcd("9.99")), 1);
    EXPECT_EQ(data::BcdCompare(data::StrToBcd("-10"), data::StrToBcd("-9.99")), -1);
    EXPECT_DOUBLE_EQ(data::BcdToDouble(data::DoubleToBcd(-0.125)), -0.125);
}

TEST(DataConvert, DatesAndTimesRoundTripThroughTheNativeForms) {
    struct Case {
        core::TDateTime value;
        std::int32_t date;
        std::int32_t time;
    };
    // The date part is the whole-day count plus 693594, and the time part is milliseconds taken
    // from the fraction's size. For -1.25 the day is -1, giving 693593, and 0.25 of 86400000 gives
    // 21600000. For 36526.75 the values are 693594 + 36526 = 730120 and 0.75 of a day is 64800000.
    const Case cases[] = {
        {0.0, 693594, 0},
        {1.5, 693595, 43200000},
        {-1.25, 693593, 21600000},
        {36526.75, 730120, 64800000},
    };
    for (const Case& c : cases) {
        data::TTimeStamp ts = data::DateTimeToTimeStamp(c.value);
        EXPECT_EQ(ts.Date, c.date) << c.value;
        EXPECT_EQ(ts.Time, c.time) << c.value;
        EXPECT_DOUBLE_EQ(data::TimeStampToDateTime(ts), c.value);
        EXPECT_DOUBLE_EQ(data::TimeStampToDateTime(data::MSecsToTimeStamp(data::TimeStampToMSecs(ts))), c.value);
    }
    try {
        // A timestamp with a zero date cannot be turned back into a date-time and raises
        // EConvertError.
        data::TimeStampToDateTime(data::TTimeStamp{0, 0});
        ADD_FAILURE() << "a zero date was accepted";
    } catch (const core::EConvertError& e) {
        EXPECT_STREQ(e.what(), "'0.0' is not a valid timestamp");
    }

    MemoryDataSet ds;
    data::TDateField date(nullptr);
    data::TTimeField time(nullptr);
    data::TDateTimeField stamp(nullptr);
    core::TDateTime moment = 45351.75;
    data::TDateTimeRec rec{};
    // The last argument chooses the direction: true writes the native form from the value, and
    // false reads it back. The date field stores only the offset day number.
    ds.DataConvert(&date, &moment, &rec, true);
    EXPECT_EQ(rec.Date, 45351 + 693594);
    core::TDateTime back = 0;
    ds.DataConvert(&date, &rec, &back, false);
    EXPECT_DOUBLE_EQ(back, 45351.0);
    ds.DataConvert(&time, &moment, &rec, true);
    // 0.75 of a day is 18 hours, stored as 18 * 3600 * 1000 milliseconds.
    EXPECT_EQ(rec.Time, 18 * 3600 * 1000);
    ds.DataConvert(&time, &rec, &back, false);
    EXPECT_DOUBLE_EQ(back, 0.75);
    ds.DataConvert(&stamp, &moment, &rec, true);
    // The full stamp is a single count of milliseconds: the offset day number times milliseconds
    // per day, plus the time of day.
    EXPECT_DOUBLE_EQ(rec.DateTime, (45351.0 + 693594) * core::MSecsPerDay + 18 * 3600 * 1000);
    ds.DataConvert(&stamp, &rec, &back, false);
    EXPECT_DOUBLE_EQ(back, moment);
}

TEST(DataConvert, BytesKeepTheirLengthRules) {
    MemoryDataSet ds;
    data::TBytesField fixed(nullptr);
    fixed.SetSize(4);
    data::TVarBytesField var(nullptr);
    var.SetSize(4);
    const std::uint8_t six[] = {1, 2, 3, 4, 5, 6};
    const std::uint8_t two[] = {9, 8};
    struct Case {
        data::TField* field;
        const std::uint8_t* data;
        std::size_t size;
        std::vector<std::uint8_t> native;
        std::vector<std::uint8_t> back;
    };
    // Fixed bytes pad with zeros or cut to 4. Var bytes write a 2-byte length, low byte first,
    // then the data, cut to 4, and read back only that many bytes.
    const Case cases[] = {
        {&fixed, two, 2, {9, 8, 0, 0}, {9, 8, 0, 0}},
        {&fixed, six, 6, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {&var, two, 2, {2, 0, 9, 8}, {9, 8}},
        {&var, six, 6, {4, 0, 1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        core::Variant in = data::BytesToVariant(c.data, c.size);
        // The buffer starts filled with 0xEE, so the zeros after 9, 8 in the fixed case show that
        // the padding was written, not left over.
        std::vector<std::uint8_t> native(static_cast<std::size_t>(c.field->DataSize()), 0xEE);
        ds.DataConvert(c.field, &in, native.data(), true);
        // Only the prefix that the case describes is compared; the var-bytes buffer is 6 bytes
        // long but the two-byte case fills 4 of them.
        native.resize(c.native.size());
        EXPECT_EQ(native, c.native);
        core::Variant out;
        std::vector<std::uint8_t> full(static_cast<std::size_t>(c.field->DataSize()), 0);
        std::copy(c.native.begin(), c.native.end(), full.begin());
        ds.DataConvert(c.field, full.data(), &out, false);
        EXPECT_EQ(data::VariantToBytes(out), c.back);
    }
}

TEST(FieldConversions, BooleanDisplayValuesAreItsText) {
    auto ds = AllTypes();
    auto* flag = static_cast<data::TBooleanField*>(ds->FieldByName("BO"));
    // The text before the semicolon is the true text and the text after it is the false text; both
    // are used for parsing and for display.
    flag->SetDisplayValues("是;否");
    flag->SetAsString("否");
    EXPECT_FALSE(flag->AsBoolean());
    EXPECT_EQ(flag->AsString(), "否");
    flag->SetAsString("是");
    EXPECT_TRUE(flag->AsBoolean());
    EXPECT_EQ(flag->DisplayText(), "是");
    // Once custom texts are set, the default word "True" no longer parses.
    EXPECT_THROW(flag->SetAsString("True"), core::EConvertError);
}

TEST(FieldConversions, InterfaceAndVariantFieldsHoldTheirValues) {
    MemoryDataSet ds;
    ds.SetColumns({{"IF", data::ftInterface}, {"V", data::ftVariant}});
    ds.AddRow({core::Null(), core::Null()});
    ds.Open();
    ds.Edit();
    struct Thing : core::IInterface {};
    auto thing = std::make_shared<Thing>();
    auto* intf = static_cast<data::TInterfaceField*>(ds.FieldByName("IF"));
    intf->SetAsInterface(thing);
    EXPECT_EQ(intf->AsInterface(), thing);
    // An interface value shows as varUnknown, and the same shared object is returned from
    // AsInterface.
    EXPECT_EQ(intf->Value().VType(), core::varUnknown);
    data::TField* variant = ds.FieldByName("V");
    variant->SetAsDateTime(2.5);
    EXPECT_EQ(variant->Value().VType(), core::varDate);
    EXPECT_DOUBLE_EQ(variant->AsFloat(), 2.5);
    ds.Post();
    EXPECT_EQ(intf->AsInterface(), thing) << "the reference survives posting";
    ds.Edit();
    intf->Clear();
    EXPECT_EQ(intf->AsInterface(), nullptr);
    ds.Cancel();
    ds.Close();
}

TEST(FieldConversions, NewValueIsWrittenInItsOwnState) {
    auto ds = AllTypes();
    data::TField* field = ds->FieldByName("I");
    // SetNewValue writes in a temporary state and then returns to dsEdit. The old value stays null
    // because the row was null before the edit.
    field->SetNewValue(core::Variant(11));
    EXPECT_EQ(field->AsInteger(), 11);
    EXPECT_EQ(field->NewValue().AsInteger(), 11);
    EXPECT_EQ(ds->State(), data::dsEdit) << "the temporary state is left again";
    EXPECT_TRUE(field->OldValue().IsNull());
}
