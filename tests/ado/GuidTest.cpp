/*
 * Checks the Guid type and the class registry behind CreateADOObject. A GUID in its text form,
 * with or without braces, parses into fields and prints back upper case with braces, and malformed
 * text is refused. Registered ids make a new object on every call. An unknown id raises a general
 * core::Exception with a fixed message, and RegisterADOClass adds ids at run time.
 */
#include "platform/ado/AdoObjects.h"
#include "platform/ado/Connection.h"
#include "platform/ado/DataLinks.h"
#include "platform/ado/Guid.h"

#include <gtest/gtest.h>

namespace {

using namespace ado;

TEST(Guid, ParsesAndFormatsTheRegistryForm) {
    const auto g = Guid::Parse("{00000514-0000-0010-8000-00aa006d2ea4}");
    // data1 holds the first group as a number, and data4 holds the last eight bytes in text order.
    EXPECT_EQ(g.data1, 0x514u);
    EXPECT_EQ(g.data3, 0x10u);
    EXPECT_EQ(g.data4[0], 0x80);
    EXPECT_EQ(g.data4[7], 0xA4);
    EXPECT_EQ(g.ToString(), "{00000514-0000-0010-8000-00AA006D2EA4}");
    EXPECT_EQ(Guid::Parse("2206CDB2-19C1-11D1-89E0-00C04FD7A829"), CLSID_DataLinks);  // braces optional
}

TEST(Guid, RejectsMalformedText) {
    // The refused forms are: empty, empty braces, unbalanced braces, a wrong separator, a non-hex
    // digit and trailing text.
    for (const char* bad : {"", "{}", "{00000514-0000-0010-8000-00AA006D2EA4", "00000514-0000-0010-8000-00AA006D2EA4}",
                            "{00000514-0000-0010-8000_00AA006D2EA4}", "{0000051G-0000-0010-8000-00AA006D2EA4}",
                            "{00000514-0000-0010-8000-00AA006D2EA4}x"}) {
        EXPECT_FALSE(Guid::TryParse(bad).has_value()) << bad;
    }
    EXPECT_THROW(Guid::Parse("nonsense"), core::EConvertError);
}

TEST(CreateADOObject, MakesTheRegisteredClasses) {
    EXPECT_NE(std::dynamic_pointer_cast<Connection>(CreateADOObject(CLSID_Connection)), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<DataLinks>(CreateADOObject(CLSID_DataLinks)), nullptr);
    // Two creations are two objects.
    EXPECT_NE(CreateADOObject(CLSID_Connection), CreateADOObject(CLSID_Connection));
}

TEST(CreateADOObject, UnknownClassRaisesTheMissingComponentsMessage) {
    const Guid unknown = Guid::Parse("{12345678-1234-1234-1234-123456789ABC}");
    try {
        CreateADOObject(unknown);
        FAIL() << "no exception";
    } catch (const core::EOleSysError&) {
        // Catch clauses are tried in order, so an EOleSysError is caught here first and fails the
        // test instead of passing as a general exception.
        FAIL() << "must be the general exception, not an OLE error";
    } catch (const core::Exception& e) {
        EXPECT_EQ(e.Message(), "创建对象错误。请检验 Microsoft Data Access Components 2.1 或更高版本是否已经安装");
    }
}

TEST(CreateADOObject, LaterCodeRegistersItsClasses) {
    struct Probe : core::IInterface {};
    const Guid id = Guid::Parse("{0F0F0F0F-0000-0000-0000-000000000001}");
    EXPECT_THROW(CreateADOObject(id), core::Exception);
    // Before registration the id throws. Afterwards the factory lambda supplies a Probe.
    RegisterADOClass(id, [] { return std::make_shared<Probe>(); });
    EXPECT_NE(std::dynamic_pointer_cast<Probe>(CreateADOObject(id)), nullptr);
}

}  // namespace
