// Comparing two objects property by property through the class registry,
// for round-trip tests of every layer: what the writer stores must come
// back equal from the reader.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/core/Collection.h"
#include "platform/core/Filer.h"
#include "platform/core/StringList.h"
#include "platform/core/TypInfo.h"

namespace streaming_test {

//! Adds a failure for every published property of a that differs in b.
inline void ExpectSameProperties(core::TObject& a, core::TObject& b, const std::string& path = "") {
    using core::TTypeKind;
    // ClassInfoOf yields the table of published properties; if it is null, the ASSERT returns from
    // the function at once with the class name, since nothing can be compared.
    const core::TClassInfo* cls = core::ClassInfoOf(a);
    ASSERT_NE(cls, nullptr) << path << a.ClassName();
    // Both objects must share one class info, so every property read on b below uses the same
    // layout as on a.
    ASSERT_EQ(cls, core::ClassInfoOf(b)) << path;
    // Properties are compared by kind; a kind the switch does not list is skipped without a check.
    for (const core::TPropInfo* p : core::GetPropList(*cls)) {
        const std::string where = path + p->name;
        switch (p->kind) {
        case TTypeKind::tkBool:
        case TTypeKind::tkInteger:
        case TTypeKind::tkEnumeration:
        case TTypeKind::tkSet:
            // Booleans, integers, enumerations and sets are all compared through their ordinal
            // value.
            EXPECT_EQ(p->getOrd(a), p->getOrd(b)) << where;
            break;
        case TTypeKind::tkFloat:
            // Floats must match exactly: a round trip has to give back the same value, not a close
            // one.
            EXPECT_EQ(p->getFloat(a), p->getFloat(b)) << where;
            break;
        case TTypeKind::tkString:
            EXPECT_EQ(p->getStr(a), p->getStr(b)) << where;
            break;
        case TTypeKind::tkWString:
            EXPECT_EQ(p->getWStr(a), p->getWStr(b)) << where;
            break;
        case TTypeKind::tkVariant: {
            const core::Variant va = p->getVar(a), vb = p->getVar(b);
            // Empty and null state must agree on both sides before the values count.
            EXPECT_EQ(va.VType() == core::varEmpty, vb.VType() == core::varEmpty) << where;
            EXPECT_EQ(va.IsNull(), vb.IsNull()) << where;
            // The values are compared only when a is neither null nor empty, so two empty or two
            // null variants pass without calling operator==.
            if (!va.IsNull() && !va.IsEmpty()) {
                EXPECT_TRUE(va == vb) << where;
            }
            break;
        }
        case TTypeKind::tkComponent: {
            auto* ca = dynamic_cast<core::TComponent*>(p->getObj(a));
            auto* cb = dynamic_cast<core::TComponent*>(p->getObj(b));
            // A component reference is compared by the Name of the component it points to, never
            // by pointer.
            EXPECT_EQ(ca == nullptr, cb == nullptr) << where;
            if (ca != nullptr && cb != nullptr) {
                EXPECT_EQ(ca->Name(), cb->Name()) << where;
            }
            break;
        }
        case TTypeKind::tkMethod: {
            auto* ca = dynamic_cast<core::TComponent*>(&a);
            auto* cb = dynamic_cast<core::TComponent*>(&b);
            // An event must be assigned on both sides or on neither; when both objects are
            // components, the method name each binds to must match too.
            EXPECT_EQ(p->eventAssigned(a), p->eventAssigned(b)) << where;
            if (ca != nullptr && cb != nullptr) {
                EXPECT_EQ(ca->EventMethodName(p->name), cb->EventMethodName(p->name)) << where;
            }
            break;
        }
        case TTypeKind::tkClass: {
            core::TPersistent* oa = p->getObj(a);
            core::TPersistent* ob = p->getObj(b);
            // ASSERT, not EXPECT: if only one side has the object, the casts and dereferences of
            // ob below must not run.
            ASSERT_EQ(oa == nullptr, ob == nullptr) << where;
            if (oa == nullptr) break;
            if (auto* sa = dynamic_cast<core::TStrings*>(oa)) {
                // ob is cast without a null check: b's property is taken to hold the same kind of
                // object as a's.
                EXPECT_EQ(sa->Text(), dynamic_cast<core::TStrings*>(ob)->Text()) << where;
            } else if (auto* ka = dynamic_cast<core::TCollection*>(oa)) {
                auto* kb = dynamic_cast<core::TCollection*>(ob);
                // The counts must match before items are paired; item i is compared under a path
                // such as "Items[2].".
                ASSERT_EQ(ka->Count(), kb->Count()) << where;
                for (int i = 0; i < ka->Count(); ++i)
                    ExpectSameProperties(*ka->Items(i), *kb->Items(i), where + "[" + std::to_string(i) + "].");
            } else if (core::ClassInfoOf(*oa) != nullptr) {
                // Any other object with class info is compared recursively under "Prop.". Objects
                // without class info are skipped.
                ExpectSameProperties(*oa, *ob, where + ".");
            }
            break;
        }
        }
    }
}

}  // namespace streaming_test
