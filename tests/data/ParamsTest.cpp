// The platform's parameter list: typing by value and by typed setters,
// lookup by name, copying.
#include "platform/data/Params.h"

#include <gtest/gtest.h>

#include "platform/core/Classes.h"
#include "platform/core/Exceptions.h"
#include "platform/data/DatabaseError.h"

namespace {

// A parameter without a declared type takes the type of the value it is given. Wide text also
// becomes ftString, and Null gives ftUnknown yet still counts as bound.
TEST(TParam, UntypedParamTakesTheTypeOfItsValue) {
    const struct {
        const char* what;
        core::Variant value;
        data::TFieldType type;
    } cases[] = {
        {"integer", core::Variant(1), data::ftInteger},
        {"small integer", core::Variant(std::int16_t{1}), data::ftSmallint},
        {"word", core::Variant(std::uint16_t{1}), data::ftWord},
        {"64-bit", core::Variant(std::int64_t{1}), data::ftLargeint},
        {"double", core::Variant(1.5), data::ftFloat},
        {"currency", core::Variant(core::Currency::FromScaled(1)), data::ftBCD},
        {"date", core::Variant::FromDateTime(2.0), data::ftDateTime},
        {"boolean", core::Variant(false), data::ftBoolean},
        {"8-bit text", core::Variant("x"), data::ftString},
        {"wide text", core::Variant(u"x"), data::ftString},
        {"Null", core::Null(), data::ftUnknown},
    };
    data::TParams params;
    for (const auto& c : cases) {
        data::TParam* param = params.Add();
        param->SetValue(c.value);
        EXPECT_EQ(param->DataType(), c.type) << c.what;
        EXPECT_TRUE(param->Bound()) << c.what;
    }
    data::TParam* typed = params.CreateParam(data::ftString, "s", data::ptInput);
    // A parameter created with a type keeps it, even when the value given is an integer.
    typed->SetValue(5);
    EXPECT_EQ(typed->DataType(), data::ftString) << "a typed parameter keeps its type";
}

TEST(TParam, TypedSettersSetTheTypeAndNullReadsAsDefaults) {
    data::TParams params;
    data::TParam* p = params.Add();
    // A fresh parameter reads as empty text, 0 and false, and is unbound until it gets a value.
    EXPECT_EQ(p->AsString(), "");
    EXPECT_EQ(p->AsInteger(), 0);
    EXPECT_FALSE(p->AsBoolean());
    EXPECT_TRUE(p->IsNull());
    EXPECT_FALSE(p->Bound());

    // Each typed setter replaces the type, and the value still converts when read as another type.
    p->SetAsInteger(7);
    EXPECT_EQ(p->DataType(), data::ftInteger);
    EXPECT_EQ(p->AsString(), "7");
    p->SetAsString("12");
    EXPECT_EQ(p->DataType(), data::ftString);
    EXPECT_EQ(p->AsInteger(), 12);
    // The test expects 15000 scaled units to read as 1.5, so the currency scale is 10000.
    p->SetAsCurrency(core::Currency::FromScaled(15000));
    EXPECT_EQ(p->DataType(), data::ftCurrency);
    EXPECT_DOUBLE_EQ(p->AsFloat(), 1.5);
    p->SetAsDate(3.0);
    EXPECT_EQ(p->DataType(), data::ftDate);
    EXPECT_EQ(p->Value().VType(), core::varDate);
    // The blob holds the bytes 0 and 1; it must round-trip with the embedded NUL intact.
    p->SetAsBlob(std::string("\0\1", 2));
    EXPECT_EQ(p->DataType(), data::ftBlob);
    EXPECT_EQ(p->AsString(), std::string("\0\1", 2));
    // Clear both nulls the value and unbinds the parameter.
    p->Clear();
    EXPECT_TRUE(p->IsNull());
    EXPECT_FALSE(p->Bound());

    data::TParam* fixed = params.CreateParam(data::ftFixedChar, "f", data::ptInput);
    // Setting text on a fixed-char parameter keeps ftFixedChar rather than switching to ftString.
    fixed->SetAsString("x");
    EXPECT_EQ(fixed->DataType(), data::ftFixedChar);
}

// Names match regardless of ASCII case, but a leading '@' is not stripped. A failed ParamByName
// raises an error whose message begins with the owner's name.
TEST(TParams, LookupIgnoresAsciiCaseAndNamesTheOwner) {
    core::TComponent owner(nullptr);
    owner.SetName("qryTest");
    data::TParams params(&owner);
    data::TParam* a = params.CreateParam(data::ftInteger, "CustNo", data::ptInput);
    EXPECT_EQ(params.FindParam("custno"), a);
    EXPECT_EQ(params.ParamByName("CUSTNO"), a);
    EXPECT_EQ(params.FindParam("@custno"), nullptr);
    try {
        params.ParamByName("nope");
        FAIL() << "no error";
    } catch (const data::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "qryTest: Parameter 'nope' not found");
    }
    EXPECT_EQ(params.GetOwner(), &owner);
}

// Assign copies every parameter with its type, direction, size, precision, scale, value and bound
// flag. AssignValues copies only values, matching names regardless of case ("a" fills "A"). It
// leaves unmatched targets Null and adds no parameters.
TEST(TParams, AssignCopiesEverythingAndAssignValuesMatchesByName) {
    data::TParams source;
    data::TParam* s = source.CreateParam(data::ftFloat, "a", data::ptOutput);
    s->SetAsFloat(2.5);
    s->SetSize(8);
    s->SetPrecision(10);
    s->SetNumericScale(2);
    source.CreateParam(data::ftString, "other", data::ptInput)->SetAsString("o");

    data::TParams copy;
    copy.Assign(&source);
    ASSERT_EQ(copy.Count(), 2);
    const data::TParam* c = copy.Items(0);
    EXPECT_EQ(c->Name(), "a");
    EXPECT_EQ(c->DataType(), data::ftFloat);
    EXPECT_EQ(c->ParamType(), data::ptOutput);
    EXPECT_EQ(c->Size(), 8);
    EXPECT_EQ(c->Precision(), 10);
    EXPECT_EQ(c->NumericScale(), 2);
    EXPECT_EQ(c->AsFloat(), 2.5);
    EXPECT_TRUE(c->Bound());

    data::TParams target;
    data::TParam* t = target.CreateParam(data::ftUnknown, "A", data::ptInput);
    target.CreateParam(data::ftUnknown, "kept", data::ptInput);
    target.AssignValues(source);
    EXPECT_EQ(target.Count(), 2);
    EXPECT_EQ(t->AsFloat(), 2.5);
    EXPECT_TRUE(target.Items(1)->IsNull());
}

// An unnamed parameter displays its class name.
TEST(TParam, DisplayNameIsTheName) {
    data::TParams params;
    data::TParam* p = params.Add();
    EXPECT_EQ(p->DisplayName(), "TParam");
    p->SetName("id");
    EXPECT_EQ(p->DisplayName(), "id");
}

}  // namespace
