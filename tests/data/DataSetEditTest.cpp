// Editing through the framework: event order of edit/insert/append/post/
// cancel/delete, the error events' choices, required and read-only fields,
// calculated and lookup fields.
#include <gtest/gtest.h>

#include <memory>

#include "MemoryDataSet.h"
#include "platform/core/Exceptions.h"

using namespace datatest;

namespace {

using Log = std::vector<std::string>;

// People builds three rows: Ann/Oslo, Bob/Rome and Cid with a Null city. Given a log, every
// handler appends "Event:NAME" for the current record, or "-" when the dataset is empty. A blank
// new record logs as "Event:" because its Null NAME reads as an empty string.
std::unique_ptr<MemoryDataSet> People(Log* log = nullptr) {
    auto ds = std::make_unique<MemoryDataSet>();
    ds->SetName("dsPeople");
    ds->SetColumns({{"ID", data::ftInteger}, {"NAME", data::ftString, 10}, {"CITY", data::ftString, 10}});
    ds->AddRow({core::Variant(1), core::Variant("Ann"), core::Variant("Oslo")});
    ds->AddRow({core::Variant(2), core::Variant("Bob"), core::Variant("Rome")});
    ds->AddRow({core::Variant(3), core::Variant("Cid"), core::Null()});
    if (log != nullptr) {
        // on builds one handler per event name. It captures the log pointer and the literal's
        // pointer, and both outlive the dataset in every test.
        auto on = [log](const char* name) {
            return [log, name](data::TDataSet* d) {
                std::string current = d->IsEmpty() ? "-" : d->FieldByName("NAME")->AsString();
                log->push_back(std::string(name) + ":" + current);
            };
        };
        ds->BeforeInsert = on("BeforeInsert");
        ds->AfterInsert = on("AfterInsert");
        ds->BeforeEdit = on("BeforeEdit");
        ds->AfterEdit = on("AfterEdit");
        ds->BeforePost = on("BeforePost");
        ds->AfterPost = on("AfterPost");
        ds->BeforeCancel = on("BeforeCancel");
        ds->AfterCancel = on("AfterCancel");
        ds->BeforeDelete = on("BeforeDelete");
        ds->AfterDelete = on("AfterDelete");
        ds->BeforeScroll = on("BeforeScroll");
        ds->AfterScroll = on("AfterScroll");
        ds->OnNewRecord = on("OnNewRecord");
    }
    return ds;
}

std::vector<std::string> Names(MemoryDataSet& ds) {
    std::vector<std::string> names;
    // Names reads the stored rows through Stored and not through the record buffers, so it shows
    // only what was actually posted.
    for (std::size_t i = 0; i < ds.Rows().size(); ++i) names.push_back(core::VarToStr(ds.Stored(i, "NAME")));
    return names;
}

}  // namespace

TEST(DataSetEditing, SequencesRunTheirEventsInOrder) {
    struct Case {
        const char* name;
        std::function<void(MemoryDataSet&)> act;
        Log events;
        std::vector<std::string> stored;
        std::string current;
    };
    // Each case gives a name, an action, the expected event log, the stored names after the action
    // and the current NAME. The log is cleared after Open, so open events never appear.
    const Case cases[] = {
        {"edit and post",
         [](MemoryDataSet& d) {
             d.Next();
             d.Edit();
             d.FieldByName("NAME")->SetAsString("Bea");
             d.Post();
         },
         {"BeforeScroll:Ann", "AfterScroll:Bob", "BeforeEdit:Bob", "AfterEdit:Bob", "BeforePost:Bea", "AfterPost:Bea"},
         {"Ann", "Bea", "Cid"},
         "Bea"},
        {"edit and cancel",
         [](MemoryDataSet& d) {
             d.Edit();
             d.FieldByName("NAME")->SetAsString("Zed");
             d.Cancel();
         },
         {"BeforeEdit:Ann", "AfterEdit:Ann", "BeforeCancel:Zed", "AfterCancel:Ann"},
         {"Ann", "Bob", "Cid"},
         "Ann"},
        {"insert before the current record",
         [](MemoryDataSet& d) {
             d.Next();
             // Insert fires BeforeInsert and BeforeScroll while Bob is current, then moves to a
             // blank record placed before Bob. OnNewRecord, AfterInsert and AfterScroll therefore
             // see an empty NAME, and Post stores "New" at index 1.
             d.Insert();
             d.FieldByName("NAME")->SetAsString("New");
             d.Post();
         },
         {"BeforeScroll:Ann", "AfterScroll:Bob", "BeforeInsert:Bob", "BeforeScroll:Bob",
          "OnNewRecord:", "AfterInsert:", "AfterScroll:", "BeforePost:New", "AfterPost:New"},
         {"Ann", "New", "Bob", "Cid"},
         "New"},
        {"append at the end",
         [](MemoryDataSet& d) {
             // Append runs the same event sequence as Insert, but the new row is stored after Cid.
             d.Append();
             d.FieldByName("NAME")->SetAsString("Dan");
             d.Post();
         },
         {"BeforeInsert:Ann", "BeforeScroll:Ann", "OnNewRecord:", "AfterInsert:", "AfterScroll:", "BeforePost:Dan",
          "AfterPost:Dan"},
         {"Ann", "Bob", "Cid", "Dan"},
         "Dan"},
        {"insert and cancel",
         [](MemoryDataSet& d) {
             d.Next();
             d.Insert();
             // Cancelling an insert logs an empty NAME in BeforeCancel and returns to Bob in
             // AfterCancel, and nothing is stored.
             d.Cancel();
         },
         {"BeforeScroll:Ann", "AfterScroll:Bob", "BeforeInsert:Bob", "BeforeScroll:Bob",
          "OnNewRecord:", "AfterInsert:", "AfterScroll:", "BeforeCancel:", "AfterCancel:Bob"},
         {"Ann", "Bob", "Cid"},
         "Bob"},
        {"delete moves to the next record",
         [](MemoryDataSet& d) {
             d.Next();
             // BeforeDelete and BeforeScroll still see Bob. After removal Cid is current for
             // AfterDelete and AfterScroll.
             d.Delete();
         },
         {"BeforeScroll:Ann", "AfterScroll:Bob", "BeforeDelete:Bob", "BeforeScroll:Bob", "AfterDelete:Cid",
          "AfterScroll:Cid"},
         {"Ann", "Cid"},
         "Cid"},
        {"delete while inserting cancels the insert",
         [](MemoryDataSet& d) {
             d.Insert();
             // Delete in insert state becomes a cancel. Only the cancel events fire, and the
             // stored rows are unchanged.
             d.Delete();
         },
         {"BeforeInsert:Ann", "BeforeScroll:Ann",
          "OnNewRecord:", "AfterInsert:", "AfterScroll:", "BeforeCancel:", "AfterCancel:Ann"},
         {"Ann", "Bob", "Cid"},
         "Ann"},
        {"scrolling posts a modified edit",
         [](MemoryDataSet& d) {
             d.Edit();
             d.FieldByName("NAME")->SetAsString("Amy");
             // Scrolling off a modified edit posts it first, so the post events come before the
             // scroll events.
             d.Next();
         },
         {"BeforeEdit:Ann", "AfterEdit:Ann", "BeforePost:Amy", "AfterPost:Amy", "BeforeScroll:Amy", "AfterScroll:Bob"},
         {"Amy", "Bob", "Cid"},
         "Bob"},
        {"scrolling cancels an unmodified edit",
         [](MemoryDataSet& d) {
             d.Edit();
             // Scrolling off an edit with no field written cancels it first.
             d.Next();
         },
         {"BeforeEdit:Ann", "AfterEdit:Ann", "BeforeCancel:Ann", "AfterCancel:Ann", "BeforeScroll:Ann",
          "AfterScroll:Bob"},
         {"Ann", "Bob", "Cid"},
         "Bob"},
    };
    for (const Case& c : cases) {
        Log log;
        auto ds = People(&log);
        ds->Open();
        log.clear();
        c.act(*ds);
        EXPECT_EQ(log, c.events) << c.name;
        EXPECT_EQ(Names(*ds), c.stored) << c.name;
        // Every sequence ends back in browse state.
        EXPECT_EQ(ds->State(), data::dsBrowse) << c.name;
        EXPECT_EQ(ds->FieldByName("NAME")->AsString(), c.current) << c.name;
    }
}

TEST(DataSetEditing, EditOnAnEmptyDataSetInserts) {
    auto ds = People();
    ds->Rows().clear();
    ds->Open();
    // Edit on an empty dataset switches to insert state, and Post stores the single new row.
    ds->Edit();
    EXPECT_EQ(ds->State(), data::dsInsert);
    ds->FieldByName("ID")->SetAsInteger(9);
    ds->FieldByName("NAME")->SetAsString("Solo");
    ds->Post();
    EXPECT_EQ(Names(*ds), (std::vector<std::string>{"Solo"}));
    EXPECT_FALSE(ds->IsEmpty());
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 9);
}

TEST(DataSetEditing, ErrorEventsChooseFailAbortOrRetry) {
    struct Case {
        const char* name;
        data::TDataAction action;
        int failures;
        bool raisesDatabaseError;
        bool raisesAbort;
        int handlerCalls;
        data::TDataSetState stateAfter;
    };
    // Each case gives the action the handler picks, how many times the dataset refuses Post, the
    // expected exception, the handler call count and the state afterwards. daFail rethrows the
    // database error and daAbort raises EAbort, and both keep the edit. daRetry calls Post again,
    // so two refusals mean two handler calls and a third try that stores "Eve".
    const Case cases[] = {
        {"fail", data::daFail, 1, true, false, 1, data::dsEdit},
        {"abort", data::daAbort, 1, false, true, 1, data::dsEdit},
        {"retry twice then succeed", data::daRetry, 2, false, false, 2, data::dsBrowse},
    };
    for (const Case& c : cases) {
        auto ds = People();
        ds->Open();
        ds->Edit();
        ds->FieldByName("NAME")->SetAsString("Eve");
        // postFailures sets how many Post attempts in a row the test dataset refuses with "post
        // refused".
        ds->postFailures = c.failures;
        int calls = 0;
        std::string message;
        ds->OnPostError = [&](data::TDataSet*, data::EDatabaseError& e, data::TDataAction& action) {
            ++calls;
            message = e.what();
            action = c.action;
        };
        bool dbError = false, abort = false;
        try {
            ds->Post();
        } catch (const core::EAbort&) {
            abort = true;
        } catch (const data::EDatabaseError&) {
            dbError = true;
        }
        EXPECT_EQ(dbError, c.raisesDatabaseError) << c.name;
        EXPECT_EQ(abort, c.raisesAbort) << c.name;
        EXPECT_EQ(calls, c.handlerCalls) << c.name;
        EXPECT_EQ(message, "dsPeople: post refused") << c.name;
        EXPECT_EQ(ds->State(), c.stateAfter) << c.name;
        // Stored row 0 changes only when the post went through.
        EXPECT_EQ(core::VarToStr(ds->Stored(0, "NAME")), c.stateAfter == data::dsBrowse ? "Eve" : "Ann") << c.name;
        if (ds->State() == data::dsEdit) {
            EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "Eve") << c.name << ": the edit is kept";
            ds->Cancel();
        }
    }
}

TEST(DataSetEditing, EditAndDeleteErrorsGoToTheirOwnEvents) {
    auto ds = People();
    ds->Open();
    // The edit error is retried once and then Edit succeeds. The delete handler retries while
    // heard holds fewer than 3 messages. The edit message plus two delete messages reach 3, so the
    // second delete refusal returns daFail and Delete throws with all rows kept.
    ds->editFailures = 1;
    ds->deleteFailures = 3;
    std::vector<std::string> heard;
    ds->OnEditError = [&](data::TDataSet*, data::EDatabaseError& e, data::TDataAction& action) {
        heard.push_back(std::string("edit: ") + e.what());
        action = data::daRetry;
    };
    ds->OnDeleteError = [&](data::TDataSet*, data::EDatabaseError& e, data::TDataAction& action) {
        heard.push_back(std::string("delete: ") + e.what());
        action = heard.size() < 3 ? data::daRetry : data::daFail;
    };
    ds->Edit();
    EXPECT_EQ(ds->State(), data::dsEdit);
    ds->Cancel();
    EXPECT_THROW(ds->Delete(), data::EDatabaseError);
    EXPECT_EQ(heard,
              (std::vector<std::string>{"edit: dsPeople: edit refused", "delete: dsPeople: delete refused",
                                        "delete: dsPeople: delete refused"}));
    EXPECT_EQ(ds->Rows().size(), 3u);
}

TEST(DataSetEditing, RefusalsUseThePlatformMessages) {
    struct Case {
        const char* name;
        std::function<void(MemoryDataSet&)> act;
        const char* message;
    };
    // Each action must raise EDatabaseError with this exact text. Dataset-level messages carry the
    // "dsPeople: " prefix, and field-level ones do not.
    const Case cases[] = {
        {"post while browsing", [](MemoryDataSet& d) { d.Post(); }, "dsPeople: Dataset not in edit or insert mode"},
        {"write while browsing", [](MemoryDataSet& d) { d.FieldByName("NAME")->SetAsString("x"); },
         "dsPeople: Dataset not in edit or insert mode"},
        {"delete on empty",
         [](MemoryDataSet& d) {
             d.Rows().clear();
             // Refresh makes the open dataset see its cleared rows before Delete.
             d.Refresh();
             d.Delete();
         },
         "dsPeople: Cannot perform this operation on an empty dataset"},
        {"edit a read-only dataset",
         [](MemoryDataSet& d) {
             d.readOnlyData = true;
             d.Edit();
         },
         "dsPeople: Cannot modify a read-only dataset"},
        {"write a read-only field",
         [](MemoryDataSet& d) {
             d.FieldByName("CITY")->SetReadOnly(true);
             d.Edit();
             d.FieldByName("CITY")->SetAsString("x");
         },
         "Field 'CITY' cannot be modified"},
        {"required field left empty",
         [](MemoryDataSet& d) {
             d.FieldByName("NAME")->SetRequired(true);
             d.Append();
             d.Post();
         },
         "Field 'NAME' must have a value"},
        {"unknown field", [](MemoryDataSet& d) { d.FieldByName("NOPE"); }, "dsPeople: Field 'NOPE' not found"},
        {"field list with an unknown field",
         [](MemoryDataSet& d) {
             std::vector<data::TField*> l;
             // The list is split on ';', and the unknown second name raises even though ID exists.
             d.GetFieldList(l, "ID;NOPE");
         },
         "dsPeople: Field 'NOPE' not found"},
        {"field moved while open", [](MemoryDataSet& d) { d.FieldByName("ID")->SetDataSet(nullptr); },
         "dsPeople: Cannot perform this operation on an open dataset"},
        {"closed dataset",
         [](MemoryDataSet& d) {
             d.Close();
             d.First();
         },
         "dsPeople: Cannot perform this operation on a closed dataset"},
        {"read a number as a date", [](MemoryDataSet& d) { d.FieldByName("ID")->AsDateTime(); },
         "Cannot access field 'ID' as type DateTime"},
    };
    for (const Case& c : cases) {
        auto ds = People();
        ds->Open();
        try {
            c.act(*ds);
            // This is reached only when the action raised nothing.
            ADD_FAILURE() << c.name << ": nothing raised";
        } catch (const data::EDatabaseError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
}

TEST(DataSetEditing, OldValueAndModifiedFollowTheEdit) {
    auto ds = People();
    ds->Open();
    data::TField* name = ds->FieldByName("NAME");
    ds->Edit();
    // Modified stays false until a field is written. During the edit, OldValue and CurValue give
    // the stored "Ann" while NewValue gives "Ada". After Post, OldValue is the posted "Ada". In an
    // appended record OldValue is Null.
    EXPECT_FALSE(ds->Modified());
    name->SetAsString("Ada");
    EXPECT_TRUE(ds->Modified());
    EXPECT_EQ(core::VarToStr(name->OldValue()), "Ann");
    EXPECT_EQ(core::VarToStr(name->NewValue()), "Ada");
    EXPECT_EQ(core::VarToStr(name->CurValue()), "Ann");
    ds->Post();
    EXPECT_EQ(core::VarToStr(name->OldValue()), "Ada");
    ds->Append();
    EXPECT_TRUE(name->OldValue().IsNull());
    ds->Cancel();
}

TEST(DataSetEditing, ValidateAndChangeEventsSeeTheNewValue) {
    auto ds = People();
    ds->Open();
    data::TField* name = ds->FieldByName("NAME");
    std::vector<std::string> seen;
    // OnValidate sees the incoming value and can veto it by raising. When "bad" is rejected, the
    // field keeps "Ana" and OnChange is not called for it.
    name->OnValidate = [&](data::TField* f) {
        seen.push_back("validate " + f->AsString());
        if (f->AsString() == "bad") data::DatabaseError("rejected");
    };
    name->OnChange = [&](data::TField* f) { seen.push_back("change " + f->AsString()); };
    ds->Edit();
    name->SetAsString("Ana");
    EXPECT_THROW(name->SetAsString("bad"), data::EDatabaseError);
    EXPECT_EQ(name->AsString(), "Ana");
    EXPECT_EQ(seen, (std::vector<std::string>{"validate Ana", "change Ana", "validate bad"}));
    ds->Cancel();
}

TEST(DataSetCalcFields, CalculatedFieldsFollowRecordsAndEdits) {
    auto ds = People();
    // Persistent fields created before Open replace the default fields, so only ID, NAME and LABEL
    // exist and CITY gets none. LABEL is calculated, so it has no field number.
    auto* id = new data::TIntegerField(ds.get());
    id->SetFieldName("ID");
    id->SetDataSet(ds.get());
    auto* name = new data::TStringField(ds.get());
    name->SetFieldName("NAME");
    name->SetSize(10);
    name->SetDataSet(ds.get());
    auto* label = new data::TStringField(ds.get());
    label->SetFieldName("LABEL");
    label->SetSize(20);
    label->SetFieldKind(data::fkCalculated);
    label->SetDataSet(ds.get());
    int calcs = 0;
    // OnCalcFields runs in dsCalcFields state, the only state in which LABEL may be written. It
    // runs as records are read and, while AutoCalcFields is on, after each field write in an edit.
    ds->OnCalcFields = [&](data::TDataSet* d) {
        ++calcs;
        EXPECT_EQ(d->State(), data::dsCalcFields);
        d->FieldByName("LABEL")->SetAsString(d->FieldByName("ID")->AsString() + "-" +
                                             d->FieldByName("NAME")->AsString());
    };
    ds->Open();
    EXPECT_FALSE(ds->DefaultFields());
    EXPECT_EQ(ds->FieldCount(), 3) << "persistent fields only: CITY has none";
    EXPECT_EQ(ds->CalcFieldsSize(), 22);
    EXPECT_EQ(label->FieldNo(), -1);
    EXPECT_EQ(label->AsString(), "1-Ann");
    ds->Last();
    EXPECT_EQ(label->AsString(), "3-Cid");

    ds->Edit();
    int before = calcs;
    name->SetAsString("Cy");
    EXPECT_EQ(label->AsString(), "3-Cy");
    EXPECT_GT(calcs, before);
    // With AutoCalcFields off, a field write no longer recalculates. Post re-reads the record, so
    // LABEL then catches up to "3-Cyd".
    ds->SetAutoCalcFields(false);
    name->SetAsString("Cyd");
    EXPECT_EQ(label->AsString(), "3-Cy") << "without AutoCalcFields edits do not recalculate";
    ds->Post();
    EXPECT_EQ(label->AsString(), "3-Cyd") << "the posted record is read again";
    EXPECT_TRUE(label->IsNull() == false);
    EXPECT_THROW(label->SetAsString("x"), data::EDatabaseError)
        << "calculated fields are written only while calculating";
}

TEST(DataSetCalcFields, ACalculatedFieldShowsTheStartOfALongerValue) {
    // A calculated field is only shown, never written back, so a long
    // result is cut to its size instead of failing every move.
    auto ds = People();
    for (const char* n : {"NAME", "CITY"}) {
        auto* f = new data::TStringField(ds.get());
        f->SetFieldName(n);
        f->SetSize(10);
        f->SetDataSet(ds.get());
    }
    auto* label = new data::TStringField(ds.get());
    label->SetFieldName("LABEL");
    label->SetSize(4);
    label->SetFieldKind(data::fkCalculated);
    label->SetDataSet(ds.get());
    ds->OnCalcFields = [](data::TDataSet* d) {
        d->FieldByName("LABEL")->SetAsString(d->FieldByName("NAME")->AsString() + " of " +
                                             d->FieldByName("CITY")->AsString());
    };
    ds->Open();
    // LABEL is only 4 long, so "Ann of Oslo" shows as "Ann ".
    EXPECT_EQ(label->AsString(), "Ann ");
    ds->Next();
    EXPECT_EQ(label->AsString(), "Bob ");
}

TEST(DataSetCalcFields, LookupFieldsTakeTheirValueFromAnotherDataSet) {
    MemoryDataSet cities;
    cities.SetName("dsCities");
    cities.SetColumns({{"CODE", data::ftString, 10}, {"COUNTRY", data::ftString, 20}});
    cities.AddRow({core::Variant("Oslo"), core::Variant("Norway")});
    cities.AddRow({core::Variant("Rome"), core::Variant("Italy")});
    cities.Open();
    cities.Last();

    auto ds = People();
    // NAME and CITY become persistent string fields. For ID the string field is deleted and an
    // integer field is made in its place.
    for (const char* n : {"ID", "NAME", "CITY"}) {
        auto* f = new data::TStringField(ds.get());
        f->SetFieldName(n);
        f->SetSize(10);
        if (std::string(n) == "ID") {
            delete f;
            auto* i = new data::TIntegerField(ds.get());
            i->SetFieldName(n);
            i->SetDataSet(ds.get());
            continue;
        }
        f->SetDataSet(ds.get());
    }
    auto* country = new data::TStringField(ds.get());
    country->SetFieldName("COUNTRY");
    country->SetSize(20);
    country->SetFieldKind(data::fkLookup);
    country->SetDataSet(ds.get());

    // Incomplete lookup information is refused at open.
    try {
        ds->Open();
        ADD_FAILURE() << "opened with an incomplete lookup";
    } catch (const data::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "dsPeople: Lookup information for field 'COUNTRY' is incomplete");
    }
    // A refused Open leaves the dataset inactive.
    EXPECT_FALSE(ds->Active());

    // The lookup needs all four parts: the lookup dataset, this dataset's key field, the lookup
    // dataset's key field and the result field. Each CITY is matched against CODE, and Cid's Null
    // city finds no match, which reads as "".
    country->SetLookupDataSet(&cities);
    country->SetKeyFields("CITY");
    country->SetLookupKeyFields("CODE");
    country->SetLookupResultField("COUNTRY");
    ds->Open();
    std::vector<std::string> countries;
    for (ds->First(); !ds->Eof(); ds->Next()) countries.push_back(country->AsString());
    EXPECT_EQ(countries, (std::vector<std::string>{"Norway", "Italy", ""}));
    // cities was left on Rome by Last, and the lookups do not move it.
    EXPECT_EQ(cities.FieldByName("CODE")->AsString(), "Rome") << "the lookup dataset keeps its position";

    ds->First();
    ds->Edit();
    // Changing the key in an edit updates the lookup value at once, and Cancel brings back the old
    // one.
    ds->FieldByName("CITY")->SetAsString("Rome");
    EXPECT_EQ(country->AsString(), "Italy");
    ds->Cancel();
    EXPECT_EQ(country->AsString(), "Norway");

    // With loCaseInsensitive and loPartialKey, "ital" matches the start of "Italy". A failed
    // Locate keeps the position, and Lookup of a missing key gives Null.
    EXPECT_TRUE(cities.Locate("COUNTRY", core::Variant("ital"), {data::loCaseInsensitive, data::loPartialKey}));
    EXPECT_EQ(cities.FieldByName("CODE")->AsString(), "Rome");
    EXPECT_FALSE(cities.Locate("COUNTRY", core::Variant("Spain"), {}));
    EXPECT_EQ(cities.FieldByName("CODE")->AsString(), "Rome");
    EXPECT_TRUE(cities.Lookup("CODE", core::Variant("Lima"), "COUNTRY").IsNull());
}

TEST(DataSetFields, FieldValuesReadAndWriteSeveralFields) {
    auto ds = People();
    ds->Open();
    ds->Next();
    // Several names return a Variant array in list order, and a single name matched
    // case-insensitively returns a plain value. SetFieldValues takes an array in the same order.
    core::Variant both = ds->FieldValues("ID;NAME");
    ASSERT_TRUE(both.IsArray());
    EXPECT_EQ(core::VarArrayGet(both, {0}).AsInteger(), 2);
    EXPECT_EQ(core::VarToStr(core::VarArrayGet(both, {1})), "Bob");
    EXPECT_EQ(core::VarToStr(ds->FieldValues("name")), "Bob");
    ds->Edit();
    ds->SetFieldValues("ID;CITY", core::VarArrayOf({core::Variant(20), core::Null()}));
    ds->Post();
    EXPECT_EQ(ds->Stored(1, "ID").AsInteger(), 20);
    EXPECT_TRUE(ds->Stored(1, "CITY").IsNull());

    std::vector<data::TField*> list;
    // Spaces after ';' are ignored and the listed order is kept. FieldByNumber counts from 1 (2
    // gives NAME) while Index counts from 0 (CITY is 2).
    ds->GetFieldList(list, "CITY; ID");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->FieldName(), "CITY");
    EXPECT_EQ(list[1]->FieldName(), "ID");
    EXPECT_EQ(ds->FindField("nope"), nullptr);
    EXPECT_EQ(ds->FieldByNumber(2)->FieldName(), "NAME");
    EXPECT_EQ(ds->FieldByName("city")->Index(), 2);
}

TEST(DataSetEditing, RecordHelpersFillAndPost) {
    auto ds = People();
    ds->Open();
    // AppendRecord adds and posts at the end. InsertRecord inserts before the current record, Ann
    // after First, and values it is not given stay Null.
    ds->AppendRecord({core::Variant(4), core::Variant("Dee"), core::Variant("Lima")});
    ds->First();
    ds->InsertRecord({core::Variant(0), core::Variant("Abe")});
    EXPECT_EQ(Names(*ds), (std::vector<std::string>{"Abe", "Ann", "Bob", "Cid", "Dee"}));
    EXPECT_TRUE(ds->Stored(0, "CITY").IsNull()) << "missing values stay Null";
    EXPECT_EQ(ds->Stored(4, "CITY").AsString(), "Lima");

    ds->Edit();
    // An Empty Variant skips its field while later values are still written. ClearFields then sets
    // the fields Null, and Cancel restores "Abe".
    ds->SetFields({core::Variant(), core::Variant("Abi")});
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 0) << "an Empty value leaves the field alone";
    ds->ClearFields();
    EXPECT_TRUE(ds->FieldByName("NAME")->IsNull());
    ds->Cancel();
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "Abe");

    // Assign copies a field's value, Null included.
    ds->Next();
    ds->Edit();
    // After Next the current record is Ann, so CITY takes "Ann".
    ds->FieldByName("CITY")->Assign(ds->FieldByName("NAME"));
    EXPECT_EQ(ds->FieldByName("CITY")->AsString(), "Ann");
    ds->FieldByName("NAME")->Assign(ds->FieldByName("ID"));
    // Assigning from the integer field gives NAME the text of ID 1.
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "1");
    ds->Post();
    ds->Prior();
    ds->Edit();
    ds->FieldByName("CITY")->SetAsString("x");
    ds->FieldByName("CITY")->Assign(nullptr);
    EXPECT_TRUE(ds->FieldByName("CITY")->IsNull());
    ds->Cancel();
}

TEST(DataSetFields, TextGoesThroughTheTextEvents) {
    auto ds = People();
    ds->Open();
    data::TField* name = ds->FieldByName("NAME");
    // The display label changes only DisplayName. FieldName stays "NAME".
    name->SetDisplayLabel("姓名");
    EXPECT_EQ(name->DisplayName(), "姓名");
    EXPECT_EQ(name->FieldName(), "NAME");
    // The display flag tells Text (false) from DisplayText (true). OnSetText takes over SetText,
    // here storing the text with "!" appended.
    name->OnGetText = [](data::TField* f, std::string& text, bool display) {
        text = (display ? "[" : "") + f->AsString() + (display ? "]" : "");
    };
    name->OnSetText = [](data::TField* f, const std::string& text) { f->SetAsString(text + "!"); };
    EXPECT_EQ(name->Text(), "Ann");
    EXPECT_EQ(name->DisplayText(), "[Ann]");
    ds->Edit();
    name->SetText("Al");
    EXPECT_EQ(name->AsString(), "Al!");
    ds->Cancel();
}

// The generic find walks the records OnFilterRecord accepts and leaves the
// dataset where it was when none is left in that direction.
TEST(DataSetFind, FindOperationsWalkTheRecordsTheHandlerAccepts) {
    MemoryDataSet ds;
    ds.SetColumns({{"N", data::ftInteger, 0}});
    for (int n = 1; n <= 6; ++n) ds.AddRow({core::Variant(n)});
    // The handler accepts even N, so the finds visit 2, 4 and 6. A FindNext past 6 returns false,
    // clears Found and stays on 6.
    ds.OnFilterRecord = [](data::TDataSet* d, bool& accept) { accept = d->FieldByName("N")->AsInteger() % 2 == 0; };
    ds.Open();
    auto current = [&] { return ds.FieldByName("N")->AsInteger(); };

    EXPECT_TRUE(ds.FindFirst());
    EXPECT_EQ(current(), 2);
    EXPECT_TRUE(ds.FindNext());
    EXPECT_EQ(current(), 4);
    EXPECT_TRUE(ds.FindNext());
    EXPECT_EQ(current(), 6);
    EXPECT_FALSE(ds.FindNext());
    EXPECT_FALSE(ds.Found());
    EXPECT_EQ(current(), 6);
    EXPECT_TRUE(ds.FindPrior());
    EXPECT_EQ(current(), 4);
    EXPECT_TRUE(ds.Found());
    EXPECT_TRUE(ds.FindLast());
    EXPECT_EQ(current(), 6);

    ds.First();  // on 1, which the handler refuses
    // Nothing is accepted before 1, so FindPrior fails and the dataset stays on the refused
    // record.
    EXPECT_FALSE(ds.FindPrior());
    EXPECT_EQ(current(), 1);

    // With every record refused, FindFirst finds nothing and the dataset stays on 6, where Last
    // put it.
    ds.OnFilterRecord = [](data::TDataSet*, bool& accept) { accept = false; };
    ds.Last();
    EXPECT_FALSE(ds.FindFirst());
    EXPECT_EQ(current(), 6) << "nothing found: the dataset stays on its record";
}
