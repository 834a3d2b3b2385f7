// Data sources and links: state tracking, AutoEdit, Enabled, refusal of
// circular chains, the master link's field list and notifications, nested
// dataset fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "MemoryDataSet.h"
#include "platform/data/DataLinks.h"

using namespace datatest;

namespace {

// Three rows, two sharing CustNo 1234, with regions N, S and S; the filter test relies on this.
std::unique_ptr<MemoryDataSet> Orders(const std::string& name) {
    auto ds = std::make_unique<MemoryDataSet>();
    ds->SetName(name);
    ds->SetColumns({{"CustNo", data::ftInteger}, {"Name", data::ftString, 10}, {"Region", data::ftString, 4}});
    ds->AddRow({core::Variant(1234), core::Variant("Acme"), core::Variant("N")});
    ds->AddRow({core::Variant(1234), core::Variant("Acme2"), core::Variant("S")});
    ds->AddRow({core::Variant(77), core::Variant("Zeta"), core::Variant("S")});
    return ds;
}

// A detail dataset as a descendant builds one: its DataSource is its master
// link's source.
class DetailDataSet : public MemoryDataSet {
public:
    // The master link is bound to this detail; its handlers record "change" and "disable" for the
    // tests to check.
    DetailDataSet() : link(this) {
        link.OnMasterChange = [this](core::TObject*) { heard.push_back("change"); };
        link.OnMasterDisable = [this](core::TObject*) { heard.push_back("disable"); };
    }
    // A still-open detail calls Destroying and closes here.
    ~DetailDataSet() override {
        if (State() != data::dsInactive) {
            Destroying();
            Close();
        }
    }
    void SetMasterSource(data::TDataSource* source) {
        // The loop check runs before the link is changed, so on a throw the old source stays.
        if (source != nullptr && IsLinkedTo(source)) data::DatabaseError("Circular datalinks are not allowed", this);
        link.SetDataSource(source);
    }
    data::TMasterDataLink link;
    std::vector<std::string> heard;

protected:
    // The detail reports its master link's source as its DataSource, which is what the loop checks
    // follow.
    data::TDataSource* GetDataSource() const override { return link.DataSource(); }
};

}  // namespace

TEST(DataSource, FollowsTheDataSetStateAndEditsOnDemand) {
    auto ds = Orders("dsOrders");
    data::TDataSource source(nullptr);
    source.SetName("srcOrders");
    std::vector<data::TDataSetState> states;
    // The source's state is recorded on each change it reports.
    source.OnStateChange = [&](core::TObject*) { states.push_back(source.State()); };
    RecordingLink link;
    link.SetDataSource(&source);
    source.SetDataSet(ds.get());
    EXPECT_EQ(source.State(), data::dsInactive);
    EXPECT_FALSE(link.Active());

    ds->Open();
    EXPECT_TRUE(link.Active());
    // With AutoEdit on, the link's Edit puts the dataset into dsEdit.
    EXPECT_TRUE(link.Edit() == false || link.Editing());
    EXPECT_EQ(ds->State(), data::dsEdit) << "AutoEdit lets the link start an edit";
    ds->Cancel();
    // With AutoEdit off, Edit refuses and the dataset stays in browse.
    source.SetAutoEdit(false);
    EXPECT_FALSE(link.Edit());
    EXPECT_EQ(ds->State(), data::dsBrowse);

    // Disabling makes the source and link report inactive while the dataset stays open; states
    // hold browse, edit, browse, inactive, then browse on re-enable and inactive on close.
    source.SetEnabled(false);
    EXPECT_FALSE(link.Active());
    EXPECT_EQ(source.State(), data::dsInactive);
    source.SetEnabled(true);
    ds->Close();
    EXPECT_EQ(states,
              (std::vector<data::TDataSetState>{data::dsBrowse, data::dsEdit, data::dsBrowse, data::dsInactive,
                                                data::dsBrowse, data::dsInactive}));
    EXPECT_EQ(link.events,
              (std::vector<std::string>{"active", "check", "editing", "record", "check", "not editing", "changed",
                                        "inactive", "active", "inactive"}));
}

TEST(DataSource, LinksHearFieldChangesAndStoreTheirValuesBeforePosting) {
    auto ds = Orders("dsOrders");
    data::TDataSource source(nullptr);
    source.SetDataSet(ds.get());
    RecordingLink link;
    link.SetDataSource(&source);
    std::vector<std::string> dataChanges;
    source.OnDataChange = [&](core::TObject*, data::TField* f) { dataChanges.push_back(f ? f->FieldName() : "-"); };
    int updates = 0;
    source.OnUpdateData = [&](core::TObject*) { ++updates; };
    ds->Open();
    // The events from opening are dropped so only the edit and post remain.
    link.events.clear();
    dataChanges.clear();
    ds->Edit();
    ds->FieldByName("Name")->SetAsString("Ace");
    ds->Post();
    EXPECT_EQ(link.events,
              (std::vector<std::string>{"check", "editing", "record", "record Name", "update", "check", "not editing",
                                        "changed"}));
    // A record-level change reports no field and shows as "-"; the field edit reports Name;
    // OnUpdateData runs once, at post.
    EXPECT_EQ(dataChanges, (std::vector<std::string>{"-", "Name", "-"}));
    EXPECT_EQ(updates, 1);
}

TEST(DataSource, MovingAFieldOfAnOpenDataSetIsALayoutChange) {
    auto ds = Orders("dsOrders");
    data::TDataSource source(nullptr);
    source.SetDataSet(ds.get());
    RecordingLink link;
    link.SetDataSource(&source);
    ds->Open();
    link.events.clear();
    // Moving Region to position 0 of an open dataset gives one "layout" event; the second call
    // does not move it and gives none.
    ds->FieldByName("Region")->SetIndex(0);
    ds->FieldByName("Region")->SetIndex(0);  // no move, no event
    ASSERT_FALSE(link.events.empty());
    EXPECT_EQ(link.events.back(), "layout");
    EXPECT_EQ(std::count(link.events.begin(), link.events.end(), "layout"), 1);
    std::vector<std::string> names;
    ds->GetFieldNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Region", "CustNo", "Name"}));
    // Field 0 is now Region, read from the first record.
    EXPECT_EQ(ds->Fields()[0]->AsString(), "N");
}

TEST(DataSource, CircularChainsAreRefused) {
    auto master = Orders("dsMaster");
    DetailDataSet detail;
    detail.SetName("dsDetail");
    detail.SetColumns({{"CustNo", data::ftInteger}});
    data::TDataSource masterSource(nullptr);
    masterSource.SetName("srcMaster");
    masterSource.SetDataSet(master.get());
    detail.SetMasterSource(&masterSource);

    // Pointing the master's own source at its detail closes a loop.
    try {
        // The detail already follows masterSource, so feeding it the detail would close a loop;
        // the error carries the source's name and the dataset is unchanged.
        masterSource.SetDataSet(&detail);
        ADD_FAILURE() << "a source fed its own master";
    } catch (const data::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "srcMaster: Circular datalinks are not allowed");
    }
    EXPECT_EQ(masterSource.DataSet(), master.get());

    // A detail may not follow a source of its own chain.
    data::TDataSource detailSource(nullptr);
    detailSource.SetDataSet(&detail);
    try {
        // detailSource reads the detail itself, so both ways of following it are refused with the
        // detail's name.
        detail.SetMasterSource(&detailSource);
        ADD_FAILURE() << "a dataset followed itself";
    } catch (const data::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "dsDetail: Circular datalinks are not allowed");
    }
    try {
        detail.link.SetDataSource(&detailSource);
        ADD_FAILURE() << "the master link followed its own dataset";
    } catch (const data::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "dsDetail: Circular datalinks are not allowed");
    }
    // The master link reaches the master but not its own detail; each loop the detail could form
    // is reported by IsLinkedTo, while following masterSource is not one.
    EXPECT_TRUE(detail.link.IsLinkedTo(master.get()));
    EXPECT_FALSE(detail.link.IsLinkedTo(&detail));
    EXPECT_TRUE(masterSource.IsLinkedTo(&detail));
    EXPECT_TRUE(detail.IsLinkedTo(&detailSource));
    EXPECT_TRUE(master->IsLinkedTo(&detailSource)) << "the master following its detail would close a loop";
    EXPECT_FALSE(detail.IsLinkedTo(&masterSource));
}

TEST(MasterDataLink, FieldListAndNotifications) {
    auto master = Orders("dsMaster");
    DetailDataSet detail;
    detail.SetName("dsDetail");
    detail.SetColumns({{"CustNo", data::ftInteger}});
    data::TDataSource source(nullptr);
    source.SetDataSet(master.get());
    detail.SetMasterSource(&source);
    // Names are separated by semicolons and resolved only while the master is open.
    detail.link.SetFieldNames("CustNo;Name");
    detail.Open();
    EXPECT_TRUE(detail.link.Fields().empty()) << "no fields while the master is closed";
    master->Open();
    ASSERT_EQ(detail.link.Fields().size(), 2u);
    EXPECT_EQ(detail.link.Fields()[0], master->FieldByName("CustNo"));
    EXPECT_EQ(detail.link.Fields()[1], master->FieldByName("Name"));
    // Opening the master resolves both fields and gives one change.
    EXPECT_EQ(detail.heard, (std::vector<std::string>{"change"}));

    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> heard;
    };
    // Scrolling, editing, changing a linked field and posting each give one change; an unlinked
    // field gives nothing; scrolling with controls disabled gives nothing until enabling brings
    // one change; closing gives disable.
    const Step steps[] = {
        {"scroll", [&] { master->Next(); }, {"change"}},
        {"start editing", [&] { master->Edit(); }, {"change"}},
        {"edit a linked field", [&] { master->FieldByName("Name")->SetAsString("B"); }, {"change"}},
        {"edit an unlinked field", [&] { master->FieldByName("Region")->SetAsString("W"); }, {}},
        {"post", [&] { master->Post(); }, {"change"}},
        {"controls disabled",
         [&] {
             master->DisableControls();
             master->Next();
         },
         {}},
        {"controls enabled", [&] { master->EnableControls(); }, {"change"}},
        {"close", [&] { master->Close(); }, {"disable"}},
    };
    for (const Step& s : steps) {
        detail.heard.clear();
        s.act();
        EXPECT_EQ(detail.heard, s.heard) << s.what;
    }
    EXPECT_TRUE(detail.link.Fields().empty());

    master->Open();
    detail.heard.clear();
    try {
        // An unknown name throws with the master's name in front.
        detail.link.SetFieldNames("CustNo;Missing");
        ADD_FAILURE() << "an unknown master field was accepted";
    } catch (const data::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "dsMaster: Field 'Missing' not found");
    }
    // An empty list releases the detail with a disable.
    detail.link.SetFieldNames("");
    EXPECT_EQ(detail.heard, (std::vector<std::string>{"disable"})) << "no master fields: the detail is let go";
}

TEST(NestedDataSets, TheNestedClassMakesTheDataSetOfADataSetField) {
    MemoryDataSet parent;
    parent.SetName("dsParent");
    parent.SetColumns({{"ID", data::ftInteger}, {"Lines", data::ftDataSet}});
    parent.AddRow({core::Variant(1), core::Null()});
    parent.AddRow({core::Variant(2), core::Null()});
    std::vector<std::string> told;
    struct Child : MemoryDataSet {
        explicit Child(core::TComponent* owner, std::vector<std::string>& told) : MemoryDataSet(owner), told_(told) {
            SetColumns({{"X", data::ftInteger}});
        }
        void DataEvent(data::TDataEvent event, std::intptr_t info) override {
            if (event == data::deParentScroll) told_.push_back("parent scrolled");
            MemoryDataSet::DataEvent(event, info);
        }
        std::vector<std::string>& told_;
    };
    // The parent calls this factory, with itself as owner, to make the dataset behind a dataset
    // field, only once per field.
    parent.SetNestedDataSetClass([&](core::TComponent* owner) -> data::TDataSet* { return new Child(owner, told); });
    parent.Open();
    auto* lines = dynamic_cast<data::TDataSetField*>(parent.FieldByName("Lines"));
    ASSERT_NE(lines, nullptr);
    // The field's value is Null for this row.
    EXPECT_TRUE(lines->Value().IsNull());
    data::TDataSet* nested = lines->NestedDataSet();
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->DataSetField(), lines);
    EXPECT_EQ(nested->Owner(), &parent);
    ASSERT_EQ(parent.NestedDataSets().size(), 1u);
    EXPECT_EQ(lines->NestedDataSet(), nested) << "made once";
    nested->Open();
    // A scroll of the parent reaches the open nested dataset as deParentScroll.
    parent.Next();
    EXPECT_EQ(told, (std::vector<std::string>{"parent scrolled"}));
    parent.Close();
    nested->Close();
}

TEST(Filtering, OnFilterRecordHidesRecordsWhileFiltered) {
    auto ds = Orders("dsOrders");
    // The handler runs in dsFilter and keeps only region S, leaving Acme2 and Zeta.
    ds->OnFilterRecord = [](data::TDataSet* d, bool& accept) {
        EXPECT_EQ(d->State(), data::dsFilter);
        accept = d->FieldByName("Region")->AsString() == "S";
    };
    ds->SetFiltered(true);
    ds->Open();
    std::vector<std::string> names;
    for (ds->First(); !ds->Eof(); ds->Next()) names.push_back(ds->FieldByName("Name")->AsString());
    EXPECT_EQ(names, (std::vector<std::string>{"Acme2", "Zeta"}));
    // After the loop the dataset is back in browse.
    EXPECT_EQ(ds->State(), data::dsBrowse);
}
