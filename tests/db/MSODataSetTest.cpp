// Nested datasets over shaped data, blob streams over memo and binary
// values, a row deleted in the Recordset read without a fetch, and the
// unit's start-up counter. Every body runs on SQLite and on PostgreSQL.
#include "DataSetFixture.h"

#include "platform/ado/AdoConsts.h"
#include "platform/core/AppServices.h"
#include "platform/core/Exceptions.h"
#include "platform/data/DatabaseError.h"

namespace {

using dbtest::Backend;
using dbtest::CountingDataSet;
using dbtest::DataSetTest;
using dbtest::MessageOf;

using Bytes = std::vector<std::uint8_t>;

//! Everything a stream holds, read from its start.
Bytes Contents(core::TStream& stream) {
    // The buffer is sized from Size() first. An empty stream skips ReadBuffer, so no read is made
    // through the data pointer of an empty vector.
    Bytes bytes(static_cast<std::size_t>(stream.Size()));
    // The position is reset because a stream that was just written may sit at its end.
    stream.SetPosition(0);
    if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return bytes;
}

// The bytes are the std::string's chars as they are, so UTF-8 text yields its UTF-8 bytes.
Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

class NestedDataSetTest : public DataSetTest {
protected:
    void SetUp() override {
        DataSetTest::SetUp();
        // When the backend is skipped or the base setup failed there is nothing to build on, so
        // the rest of the setup is bypassed.
        if (IsSkipped() || HasFatalFailure()) return;
        shaped_ = std::make_unique<db::TMSConnection>(nullptr);
        shaped_->SetLoginPrompt(false);
        // MSDataShape is layered over MSDASQL (the OLE DB provider for ODBC) with the backend's
        // connection string, so SHAPE commands can be run on either backend.
        shaped_->SetConnectionString(
            core::Utf8ToWide("Provider=MSDataShape;Data Provider=MSDASQL;" + BackendConnectionString()));
        shaped_->Open();

        parents_ = Table("nd_parent");
        kids_ = Table("nd_kid");
        // Parent 1 gets children 10–12, parent 2 gets child 20, and parent 3 gets none; the scroll
        // test depends on these counts.
        Exec("create table " + parents_ + " (id integer primary key, name varchar(20))");
        Exec("create table " + kids_ + " (id integer primary key, parent_id integer, label varchar(20))");
        for (const char* row : {"1, 'a'", "2, 'b'", "3, 'c'"})
            Exec("insert into " + parents_ + " values (" + row + ")");
        for (const char* row : {"10, 1, 'x1'", "11, 1, 'x2'", "12, 1, 'x3'", "20, 2, 'y1'"})
            Exec("insert into " + kids_ + " values (" + row + ")");
    }

    void TearDown() override {
        // Datasets are freed before the shaping connection, so none outlives the connection it
        // uses.
        dataSets_.clear();
        shaped_.reset();
        DataSetTest::TearDown();
    }

    //! A closed parent dataset on the shaping connection; `where` limits the parent rows.
    db::TCustomMSDataSet* Parent(const std::string& where = "") {
        // SHAPE relates the kid rows to their parent id and appends them as a chapter column
        // "kids", which becomes a dataset field. `where` is spliced before "order by", so it must
        // start with a space.
        auto* parent = NewDataSet("SHAPE {select id, name from " + parents_ + where +
                                      " order by id} APPEND ({select id, parent_id, label from " + kids_ +
                                      " order by id} RELATE id TO parent_id) AS kids",
                                  "Parent");
        // The dataset uses the shaping connection, not the fixture's plain one.
        parent->SetConnection(shaped_.get());
        return parent;
    }

    std::unique_ptr<db::TMSConnection> shaped_;
    std::string parents_, kids_;
};

INSTANTIATE_TEST_SUITE_P(Databases, NestedDataSetTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         dbtest::BackendName);

TEST_P(NestedDataSetTest, OpensWithItsParentAndFollowsItsScrolls) {
    db::TCustomMSDataSet* parent = Parent();
    // Persistent fields, so that the dataset field exists before the open.
    auto* name = new data::TStringField(parent);
    name->SetFieldName("name");
    name->SetSize(20);
    name->SetDataSet(parent);
    auto* kidsField = new data::TDataSetField(parent);
    kidsField->SetFieldName("kids");
    kidsField->SetDataSet(parent);
    auto nestedOwner = std::make_unique<db::TMSODataSet>(nullptr);
    db::TMSODataSet* nested = nestedOwner.get();
    // Binding to the dataset field makes the nested dataset follow the parent: it opens, scrolls
    // and closes with it.
    nested->SetDataSetField(kidsField);
    // The fixture takes ownership, so TearDown frees the nested dataset along with the others
    // before the connection.
    dataSets_.push_back(std::move(nestedOwner));

    parent->Open();
    ASSERT_TRUE(nested->Active());
    EXPECT_EQ(nested->NestingParent(), parent);
    EXPECT_EQ(Column(*nested, "label"), (std::vector<std::string>{"x1", "x2", "x3"}));

    nested->First();
    nested->Next();
    ASSERT_EQ(nested->FieldByName("label")->AsString(), "x2");
    // Resync on the same parent row leaves the nested dataset on x2 instead of rewinding it.
    parent->Resync({});  // the same parent row: the nested dataset keeps its place
    EXPECT_EQ(nested->FieldByName("label")->AsString(), "x2");

    struct Step {
        const char* label;
        std::function<void()> move;
        std::vector<std::string> rows;  //!< the nested rows, the first one current
    } steps[] = {
        {"next parent", [&] { parent->Next(); }, {"y1"}},
        {"parent without children", [&] { parent->Next(); }, {}},
        {"back to the first parent", [&] { parent->First(); }, {"x1", "x2", "x3"}},
    };
    for (const Step& step : steps) {
        step.move();
        // After every parent scroll, ParentRecordNumber follows the parent's RecNo.
        EXPECT_EQ(nested->ParentRecordNumber(), parent->RecNo()) << step.label;
        if (step.rows.empty()) {
            EXPECT_TRUE(nested->IsEmpty()) << step.label;
        } else {
            EXPECT_EQ(nested->FieldByName("label")->AsString(), step.rows.front()) << step.label;
        }
        // Back on parent 1 the nested dataset starts again at x1, not at x2 where it was left.
        EXPECT_EQ(Column(*nested, "label"), step.rows) << step.label;
    }

    parent->Close();
    EXPECT_FALSE(nested->Active());
}

TEST_P(NestedDataSetTest, EmptyParentOpensAnEmptyNestedDataSetAndStaysEmpty) {
    db::TCustomMSDataSet* parent = Parent(" where id < 0");
    parent->Open();
    ASSERT_TRUE(parent->IsEmpty());
    auto* kidsField = dynamic_cast<data::TDataSetField*>(parent->FieldByName("kids"));
    ASSERT_NE(kidsField, nullptr);
    auto* nested = dynamic_cast<db::TMSODataSet*>(kidsField->NestedDataSet());
    // No persistent fields exist here, so the open itself created the kids field and its nested
    // dataset.
    ASSERT_NE(nested, nullptr) << "the engine makes TMSODataSet for dataset fields";

    // With no parent row the nested dataset still opens with its fields, whose values read as
    // Null.
    nested->Open();
    EXPECT_TRUE(nested->IsEmpty());
    EXPECT_NE(nested->FindField("label"), nullptr);
    EXPECT_TRUE(nested->FieldByName("label")->IsNull());
    // The temporary row lent for the chapter is gone again.
    EXPECT_TRUE(parent->IsEmpty());
    // A RecordCount of 0 and an EditMode of adEditNone show that no parent row remains or is
    // pending after the nested open.
    EXPECT_EQ(parent->Recordset()->RecordCount(), 0);
    EXPECT_EQ(parent->Recordset()->EditMode(), ado::adEditNone);
    parent->Resync({});  // tells the nested dataset its parent scrolled
    EXPECT_TRUE(parent->IsEmpty());
    EXPECT_TRUE(nested->IsEmpty());
    EXPECT_EQ(parent->Recordset()->RecordCount(), 0);
}

TEST_P(NestedDataSetTest, BindingToAFieldDetachesFromEveryOtherSource) {
    db::TCustomMSDataSet* parent = Parent();
    parent->Open();
    auto* kidsField = dynamic_cast<data::TDataSetField*>(parent->FieldByName("kids"));
    ASSERT_NE(kidsField, nullptr);
    auto nested = std::make_unique<db::TMSODataSet>(nullptr);
    // These settings are made before binding, to show that SetDataSetField clears the command
    // text, connection string and connection, and forces client cursors.
    nested->SetConnection(connection.get());
    nested->SetCommandText(u"select 1");
    nested->SetCursorLocation(db::clUseServer);
    nested->SetDataSetField(kidsField);
    EXPECT_TRUE(nested->CommandText().empty());
    EXPECT_TRUE(nested->ConnectionString().empty());
    EXPECT_EQ(nested->Connection(), nullptr);
    EXPECT_EQ(nested->CursorLocation(), db::clUseClient);
    // The nested dataset opens from the parent's chapter, so it lists parent 1's kids, not the
    // result of "select 1".
    nested->Open();
    EXPECT_EQ(Column(*nested, "label"), (std::vector<std::string>{"x1", "x2", "x3"}));
}

// ---- blob streams ---------------------------------------------------------------------

class BlobStreamTest : public DataSetTest {
protected:
    //! id 1: text and five bytes; id 2: Nulls.
    db::TCustomMSDataSet* Blobs(const std::string& where = "") {
        // The table is created once per test. Later calls only open another dataset on it, such as
        // the empty one with a where clause.
        if (table_.empty()) {
            table_ = Table("bs_blobs");
            // NOTE: the SQLite driver reports a "blob" column as a bounded
            // varbinary; the long binary type is spelt out for it.
            Exec("create table " + table_ + " (id integer primary key, memo text, data " +
                 std::string(IsPostgres() ? "bytea" : "longvarbinary") + ")");
            // Both literal forms give the same five bytes as kBytes, including a zero and 255.
            Exec("insert into " + table_ + " values (1, '" + std::string(kText) + "', " +
                 (IsPostgres() ? "decode('01020300ff', 'hex')" : "X'01020300ff'") + ")");
            Exec("insert into " + table_ + " values (2, NULL, NULL)");
        }
        auto* ds = NewDataSet("select id, memo, data from " + table_ + where + " order by id", "Blobs");
        ds->Open();
        return ds;
    }

    // Its non-ASCII characters make the memo's size in bytes differ from its length in characters.
    static constexpr const char* kText = "blob 文本";
    const Bytes kBytes{1, 2, 3, 0, 255};
    std::string table_;
};

INSTANTIATE_TEST_SUITE_P(Databases, BlobStreamTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         dbtest::BackendName);

TEST_P(BlobStreamTest, FieldsMapToBlobTypes) {
    auto* ds = Blobs();
    // On both backends, text maps to ftMemo and binary maps to ftBlob.
    EXPECT_EQ(ds->FieldByName("memo")->DataType(), data::ftMemo);
    EXPECT_EQ(ds->FieldByName("data")->DataType(), data::ftBlob);
}

TEST_P(BlobStreamTest, ReadsGiveTheValueAsBytes) {
    auto* ds = Blobs();
    struct Case {
        const char* field;
        int row;
        Bytes expected;
    } cases[] = {
        // Memo text in the system code page (UTF-8 here), sized in bytes.
        {"memo", 1, BytesOf(core::WideToAnsi(core::Utf8ToWide(kText)))},
        {"data", 1, kBytes},
        {"memo", 2, {}},
        {"data", 2, {}},
    };
    for (const Case& c : cases) {
        ds->First();
        // MoveBy(row - 1) from the first row reaches row 1 or row 2.
        ds->MoveBy(c.row - 1);
        // Each value is read twice: once plainly and once in edit mode. Opening for read-write
        // must neither change the content nor mark the blob modified.
        for (auto mode : {data::bmRead, data::bmReadWrite}) {
            if (mode == data::bmReadWrite) ds->Edit();
            auto stream = ds->CreateBlobStream(ds->FieldByName(c.field), mode);
            EXPECT_EQ(stream->Size(), static_cast<std::int64_t>(c.expected.size())) << c.field << c.row;
            EXPECT_EQ(Contents(*stream), c.expected) << c.field << c.row;
            auto* blob = dynamic_cast<db::TMSBlobStream*>(stream.get());
            ASSERT_NE(blob, nullptr);
            EXPECT_FALSE(blob->BlobModified());
            stream.reset();
            if (mode == data::bmReadWrite) ds->Cancel();
        }
    }
    // The last case leaves row 2 current, and a Null memo reads as an empty string.
    EXPECT_EQ(ds->FieldByName("memo")->AsString(), "");  // row 2 is current, its memo Null

    auto* empty = Blobs(" where id < 0");
    ASSERT_TRUE(empty->IsEmpty());
    for (const char* field : {"memo", "data"}) {
        // A read stream on an empty dataset is allowed and has size 0.
        auto stream = empty->CreateBlobStream(empty->FieldByName(field), data::bmRead);
        EXPECT_EQ(stream->Size(), 0) << field;
    }
}

TEST_P(BlobStreamTest, WritesBecomeTheFieldValue) {
    auto* ds = Blobs();
    struct Case {
        const char* label;
        const char* field;
        data::TBlobStreamMode mode;
        std::int64_t at;  //!< where the write starts; -1 at the end
        Bytes written;
        Bytes expected;  //!< empty: the field is Null afterwards
    } cases[] = {
        {"memo replaced", "memo", data::bmWrite, 0, BytesOf("new"), BytesOf("new")},
        {"memo truncated by opening for writing", "memo", data::bmWrite, 0, {}, {}},
        {"memo grown", "memo", data::bmReadWrite, -1, BytesOf("!"), BytesOf(std::string(kText) + "!")},
        {"bytes replaced", "data", data::bmWrite, 0, {7, 8}, {7, 8}},
        {"bytes truncated by opening for writing", "data", data::bmWrite, 0, {}, {}},
        {"bytes grown at the end", "data", data::bmReadWrite, -1, {9, 9}, {1, 2, 3, 0, 255, 9, 9}},
        {"bytes grown past the end", "data", data::bmReadWrite, 7, {9}, {1, 2, 3, 0, 255, 0, 0, 9}},
        {"bytes overwritten inside", "data", data::bmReadWrite, 1, {7}, {1, 7, 3, 0, 255}},
    };
    // Each case starts from row 1. For example, "bytes grown past the end" writes 9 at position 7
    // of five bytes, so positions 5 and 6 become zeros: {1,2,3,0,255,0,0,9}.
    for (const Case& c : cases) {
        ds->First();
        ds->Edit();
        data::TField* field = ds->FieldByName(c.field);
        {
            // The block ends the stream's life, which stores its value into the field before the
            // checks below. An empty write with bmWrite leaves the field Null.
            auto stream = ds->CreateBlobStream(field, c.mode);
            if (c.at < 0)
                stream->Seek(0, core::soEnd);
            else
                stream->SetPosition(c.at);
            if (!c.written.empty()) stream->WriteBuffer(c.written.data(), static_cast<std::int64_t>(c.written.size()));
        }
        EXPECT_TRUE(field->Modified()) << c.label;
        if (c.expected.empty()) {
            EXPECT_TRUE(field->IsNull()) << c.label;
        } else {
            auto stream = ds->CreateBlobStream(field, data::bmRead);
            EXPECT_EQ(Contents(*stream), c.expected) << c.label;
        }
        // Cancel restores row 1 before the next case; the final check confirms that nothing was
        // stored.
        ds->Cancel();
    }
    EXPECT_EQ(ds->FieldByName("memo")->AsString(), core::WideToAnsi(core::Utf8ToWide(kText))) << "cancelled";
}

TEST_P(BlobStreamTest, WritingIsRefusedOutsideEditingAndOnReadOnlyFields) {
    auto* ds = Blobs();
    data::TField* memo = ds->FieldByName("memo");
    // Both write modes need edit or insert state, and the message is prefixed with the dataset
    // name.
    EXPECT_EQ(MessageOf<data::EDatabaseError>([&] { ds->CreateBlobStream(memo, data::bmWrite); }),
              "Blobs: Dataset not in edit or insert mode");
    EXPECT_EQ(MessageOf<data::EDatabaseError>([&] { ds->CreateBlobStream(memo, data::bmReadWrite); }),
              "Blobs: Dataset not in edit or insert mode");
    ds->Edit();
    memo->SetReadOnly(true);
    EXPECT_EQ(MessageOf<data::EDatabaseError>([&] { ds->CreateBlobStream(memo, data::bmWrite); }),
              "Blobs: Field 'memo' cannot be modified");
    // A read-only field can still be read while editing.
    auto reading = ds->CreateBlobStream(memo, data::bmRead);
    EXPECT_GT(reading->Size(), 0);
    memo->SetReadOnly(false);
    ds->Cancel();
    // id is an integer field, not a blob, so asking for its stream is an invalid cast.
    EXPECT_THROW(ds->CreateBlobStream(ds->FieldByName("id"), data::bmRead), core::EInvalidCast);

    // A stream whose value can no longer be stored reports to the
    // application and is destroyed all the same.
    core::ScriptedAppServices services;
    core::ScopedAppServices scope(services);
    ds->Edit();
    auto stream = ds->CreateBlobStream(memo, data::bmWrite);
    stream->WriteBuffer("lost", 4);
    // Cancelling before the stream is destroyed makes its closing store meet a dataset that is no
    // longer editing.
    ds->Cancel();
    EXPECT_NO_THROW(stream.reset());
    // The store error goes to the application services installed by the scope instead of escaping
    // the destructor.
    EXPECT_EQ(services.handledExceptions, (std::vector<std::string>{"Blobs: Dataset not in edit or insert mode"}));
    EXPECT_EQ(memo->AsString(), core::WideToAnsi(core::Utf8ToWide(kText)));
}

// ---- a row deleted in the Recordset ---------------------------------------------------

TEST_P(BlobStreamTest, DeletedRowReadsNullWithoutAFetch) {
    // In this table, the second row by id is Jones and the third is Brown.
    const std::string t = People();
    auto owner = std::make_unique<CountingDataSet>(nullptr);
    CountingDataSet* ds = owner.get();
    dataSets_.push_back(std::move(owner));
    ds->SetConnection(connection.get());
    ds->SetCommandText(core::Utf8ToWide("select id, name, city from " + t + " order by id"));
    // Under batch-optimistic locking, a Recordset delete stays pending, so the row remains visible
    // with a deleted status.
    ds->SetLockType(db::ltBatchOptimistic);
    ds->Open();
    ds->Next();
    ASSERT_EQ(ds->FieldByName("name")->AsString(), "Jones");

    // UpdateCursorPos places the Recordset on the dataset's current row (Jones), so the delete
    // hits that row.
    ds->UpdateCursorPos();
    ds->Recordset()->Delete(ado::adAffectCurrent);
    ds->Resync({});
    const int before = ds->fetches;
    for (const char* name : {"id", "name", "city"}) EXPECT_TRUE(ds->FieldByName(name)->IsNull()) << name;
    // The unchanged fetch count shows that the Null values came from the deleted status, not from
    // reading the row.
    EXPECT_EQ(ds->fetches, before) << "nothing read from the Recordset";
    EXPECT_EQ(ds->UpdateStatus(), data::usDeleted);
    EXPECT_TRUE(ds->RowStatus().Contains(db::rsDeleted));

    ds->Next();
    EXPECT_EQ(ds->FieldByName("name")->AsString(), "Brown");
    // Moving to the next row fetches again.
    EXPECT_GT(ds->fetches, before);
}

// ---- the unit ---------------------------------------------------------------------------

TEST(MSDBUnit, StartUpCountsAndTheLastShutDownUndoesIt) {
    // The unit's own start-up already counts once.
    ASSERT_TRUE(db::MSDBInitialized()) << "started by the unit's own initialisation";
    EXPECT_EQ(db::IsAutoIncrementPropertyName(), u"ISAUTOINCREMENT");
    // Start-up then shut-down takes the count from 1 to 2 and back to 1, so the unit stays
    // initialised.
    db::InitializeMSDB();
    db::FinalizeMSDB();
    EXPECT_TRUE(db::MSDBInitialized());
    EXPECT_EQ(db::IsAutoIncrementPropertyName(), u"ISAUTOINCREMENT");
    // The count falls to 0, which undoes start-up and empties the property name.
    db::FinalizeMSDB();
    EXPECT_FALSE(db::MSDBInitialized());
    EXPECT_TRUE(db::IsAutoIncrementPropertyName().empty());
    // An extra shut-down at 0 does not go below it, so one start-up initialises again; the unit is
    // left started for other tests.
    db::FinalizeMSDB();  // one too many: nothing to undo
    db::InitializeMSDB();
    EXPECT_TRUE(db::MSDBInitialized());
    EXPECT_EQ(db::IsAutoIncrementPropertyName(), u"ISAUTOINCREMENT");
}

}  // namespace
