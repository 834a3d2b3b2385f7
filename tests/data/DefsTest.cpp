// Field and index definitions: adding, finding, refusing duplicates, the
// fields a definition creates, and the dataset's update hooks.
#include <gtest/gtest.h>

#include "MemoryDataSet.h"
#include "platform/data/IndexDefs.h"

using namespace datatest;

namespace {
// Lifts the protected CreateFields and DestroyFields of the dataset base into public view, so the
// test can build and drop fields without opening the dataset.
struct FieldMaker : MemoryDataSet {
    using TDataSet::CreateFields;
    using TDataSet::DestroyFields;
};
}  // namespace

TEST(FieldDefs, AddFindAndCreateFields) {
    MemoryDataSet ds;
    ds.SetName("dsDefs");
    data::TFieldDefs& defs = ds.FieldDefs();
    // Each Add appends one definition and numbers it from 1 in order, so ID gets 1 and RowId, the
    // fourth added, gets 4.
    data::TFieldDef* id = defs.Add("ID", data::ftAutoInc);
    data::TFieldDef* code = defs.Add("Code", data::ftString, 8, true);
    data::TFieldDef* guid = defs.Add("Key", data::ftGuid);
    data::TFieldDef* hidden = defs.Add("RowId", data::ftInteger);
    // A hidden, read-only column; later checks show that these attributes carry over to the field
    // it creates.
    hidden->SetAttributes({data::faHiddenCol, data::faReadonly});
    EXPECT_EQ(id->FieldNo(), 1);
    EXPECT_EQ(hidden->FieldNo(), 4);
    // The GUID definition is given size 38 even though no size was passed to Add.
    EXPECT_EQ(guid->Size(), 38);
    EXPECT_TRUE(code->Required());
    // IndexOf ignores case and counts from 0, so "code" finds Code, the second definition, at 1,
    // while FieldNo counts the same list from 1.
    EXPECT_EQ(defs.IndexOf("code"), 1);
    EXPECT_EQ(defs.Find("KEY"), guid);
    EXPECT_EQ(defs.FindDef("nope"), nullptr);

    struct Case {
        std::function<void()> act;
        const char* message;
    };
    // Each refusal is an EDatabaseError whose text starts with the dataset name; Find raises for a
    // missing name, while FindDef returns nullptr.
    const Case cases[] = {
        {[&] { defs.Add("CODE", data::ftInteger); }, "dsDefs: Duplicate field name 'CODE'"},
        {[&] { defs.Find("Missing"); }, "dsDefs: Field 'Missing' not found"},
        {[&] { defs.Add("", data::ftInteger); }, "dsDefs: Field name missing"},
    };
    for (const Case& c : cases) {
        try {
            c.act();
            ADD_FAILURE() << c.message;
        } catch (const data::EDatabaseError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }

    // CreateField picks the field class from the definition's type and copies its size and
    // required flag into the new field.
    data::TField* codeField = code->CreateField(&ds);
    EXPECT_NE(dynamic_cast<data::TStringField*>(codeField), nullptr);
    EXPECT_EQ(codeField->Size(), 8);
    EXPECT_TRUE(codeField->Required());
    EXPECT_EQ(codeField->DataSet(), &ds);
    data::TField* rowId = hidden->CreateField(&ds);
    EXPECT_TRUE(rowId->ReadOnly());
    EXPECT_FALSE(rowId->Visible());
    // The duplicate check now runs on the dataset's fields, and the message quotes the name as the
    // existing definition spells it.
    try {
        code->CreateField(&ds);
        ADD_FAILURE() << "a second field of one name";
    } catch (const data::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "dsDefs: Duplicate field name 'Code'");
    }
    // The failed third CreateField added nothing, so only Code and RowId remain.
    EXPECT_EQ(ds.FieldCount(), 2);
}

TEST(FieldDefs, DefaultFieldsSkipHiddenColumnsAndVanishOnClose) {
    FieldMaker ds;
    ds.SetColumns({{"A", data::ftInteger}, {"B", data::ftString, 4}});
    // With no persistent fields, Open builds default fields from the columns and marks the
    // definitions as updated.
    ds.Open();
    EXPECT_TRUE(ds.DefaultFields());
    EXPECT_TRUE(ds.FieldDefs().Updated());
    EXPECT_EQ(ds.FieldCount(), 2);
    EXPECT_EQ(ds.FieldByName("B")->FieldNo(), 2);
    ds.Close();
    // Closing destroys the default fields, so a later Open builds them again from scratch.
    EXPECT_EQ(ds.FieldCount(), 0) << "default fields belong to one open period";

    ds.FieldDefs().Clear();
    ds.FieldDefs().Add("A", data::ftInteger);
    ds.FieldDefs().Add("H", data::ftInteger)->SetAttributes({data::faHiddenCol});
    // By default, CreateFields skips definitions marked faHiddenCol, so only A gets a field.
    ds.CreateFields();
    EXPECT_EQ(ds.FieldCount(), 1);
    ds.DestroyFields();
    // With SetHiddenFields(true), hidden columns also get fields, giving 2.
    ds.FieldDefs().SetHiddenFields(true);
    ds.CreateFields();
    EXPECT_EQ(ds.FieldCount(), 2);
    ds.DestroyFields();
}

TEST(FieldDefs, PersistentFieldsMustMatchTheirColumns) {
    struct Case {
        data::TFieldType type;
        int size;
        const char* message;
    };
    // Open checks each persistent field against the column of the same name; "expecting" gives the
    // field's type or size and "actual" gives the column's.
    const Case cases[] = {
        {data::ftInteger, 0, "dsCheck: Type mismatch for field 'NAME', expecting: Integer actual: String"},
        {data::ftString, 3, "dsCheck: Size mismatch for field 'NAME', expecting: 3 actual: 6"},
    };
    for (const Case& c : cases) {
        MemoryDataSet ds;
        ds.SetName("dsCheck");
        ds.SetColumns({{"NAME", data::ftString, 6}});
        // FieldClassOf returns a factory for the type; the created field is tied to the dataset
        // only by SetDataSet below.
        data::TField* field = data::FieldClassOf(c.type)(&ds);
        field->SetFieldName("NAME");
        if (c.size != 0) field->SetSize(c.size);
        field->SetDataSet(&ds);
        try {
            ds.Open();
            ADD_FAILURE() << c.message;
        } catch (const data::EDatabaseError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // A failed check leaves the dataset closed, not half open.
        EXPECT_FALSE(ds.Active());
    }
}

namespace {

// Counts how often the definitions are rebuilt and fills them with one primary key index and one
// case-insensitive two-field index.
class IndexedDataSet : public MemoryDataSet {
public:
    int updates = 0;

protected:
    void UpdateIndexDefs() override {
        ++updates;
        IndexDefs().Clear();
        IndexDefs().Add("PK", "ID", {data::ixPrimary, data::ixUnique});
        IndexDefs().Add("ByName", "LAST;FIRST", {data::ixCaseInsensitive});
    }
};

}  // namespace

TEST(IndexDefs, UpdateFindAndMatchFields) {
    IndexedDataSet ds;
    ds.SetName("dsIdx");
    data::TIndexDefs& defs = ds.IndexDefs();
    defs.Update();
    // The second Update does not call UpdateIndexDefs, because the list is already marked as
    // updated.
    defs.Update();
    EXPECT_EQ(ds.updates, 1) << "up to date after the first update";
    ASSERT_EQ(defs.Count(), 2);
    EXPECT_TRUE(defs.Find("pk")->Options().Contains(data::ixPrimary));
    EXPECT_EQ(defs.GetIndexForFields("ID", false), defs.Items(0));
    // The flag asks for a case-insensitive index, and a prefix of an index's field list counts as
    // a match, so "last" matches LAST;FIRST.
    EXPECT_EQ(defs.GetIndexForFields("last", true), defs.Items(1)) << "leading fields of an index";
    EXPECT_EQ(defs.GetIndexForFields("LAST;FIRST", false), nullptr) << "case-sensitive asked, insensitive held";
    // FindIndexForFields matches the fields whatever the index's case option is, but it raises
    // when nothing matches, unlike GetIndexForFields.
    EXPECT_EQ(defs.FindIndexForFields("LAST;FIRST"), defs.Items(1));
    defs.Items(1)->SetFields("LAST");
    EXPECT_FALSE(defs.Updated()) << "a change makes the list stale";

    struct Case {
        std::function<void()> act;
        const char* message;
    };
    const Case cases[] = {
        {[&] { defs.Find("Nope"); }, "dsIdx: Index 'Nope' not found"},
        {[&] { defs.Add("PK", "X", {}); }, "dsIdx: Duplicate index name 'PK'"},
        {[&] { defs.FindIndexForFields("CITY"); }, "dsIdx: No index for fields 'CITY'"},
    };
    for (const Case& c : cases) {
        try {
            c.act();
            ADD_FAILURE() << c.message;
        } catch (const data::EDatabaseError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(DataSetLifetime, FreeingAnOpenDataSetClosesItAndReleasesItsFields) {
    std::vector<std::string> log;
    core::TComponent owner(nullptr);
    // The owner holds the dataset, so freeing the dataset must also remove it from the owner's
    // list.
    auto* ds = new MemoryDataSet(&owner);
    ds->SetColumns({{"A", data::ftInteger}});
    ds->AddRow({core::Variant(1)});
    auto* field = new data::TIntegerField(ds);
    field->SetFieldName("A");
    field->SetDataSet(ds);
    ds->AfterClose = [&](data::TDataSet*) { log.push_back("AfterClose"); };
    data::TDataSource source(nullptr);
    source.SetDataSet(ds);
    RecordingLink link;
    link.SetDataSource(&source);
    ds->Open();
    EXPECT_TRUE(link.Active());
    // Freeing an open dataset unhooks its data source and deactivates the link, but fires no
    // AfterClose handler.
    core::TComponent::Free(ds);
    EXPECT_EQ(source.DataSet(), nullptr);
    EXPECT_FALSE(link.Active());
    EXPECT_TRUE(log.empty()) << "no close events while destroying";
    EXPECT_EQ(owner.ComponentCount(), 0);

    // An owner going away takes its open dataset along the same way.
    auto* owned = new MemoryDataSet(&owner);
    owned->SetColumns({{"A", data::ftInteger}});
    owned->Open();
    source.SetDataSet(owned);
    EXPECT_TRUE(link.Active());
    // DestroyComponents frees the owned open dataset, which detaches it from the source just as a
    // direct Free does.
    owner.DestroyComponents();
    EXPECT_EQ(source.DataSet(), nullptr);
    EXPECT_FALSE(link.Active());
}
