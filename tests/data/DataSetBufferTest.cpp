// The buffer window and the GetRecord protocol, navigation, Resync and
// bookmarks, driven through the in-memory dataset.
#include <gtest/gtest.h>

#include <memory>

#include "MemoryDataSet.h"
#include "platform/data/DataLinks.h"

using namespace datatest;

namespace {

// Numbers builds an unopened dataset whose rows hold ID 1..count and NAME "n1".."nN". A count of 0
// gives an empty dataset. The name becomes the prefix of its error messages, as in "dsNumbers:
// Record not found".
std::unique_ptr<MemoryDataSet> Numbers(int count, const std::string& name = "dsNumbers") {
    auto ds = std::make_unique<MemoryDataSet>();
    ds->SetName(name);
    ds->SetColumns({{"ID", data::ftInteger}, {"NAME", data::ftString, 10}});
    for (int i = 1; i <= count; ++i) ds->AddRow({core::Variant(i), core::Variant("n" + std::to_string(i))});
    return ds;
}

// The ID shown in each row of a link's window, read the way a grid paints.
std::vector<int> LinkRows(data::TDataLink& link, data::TDataSet& ds) {
    std::vector<int> ids;
    // The active record is saved because SetActiveRecord changes which buffer the fields read
    // from. Restoring it afterwards keeps the caller's later checks on the current record valid.
    int saved = link.ActiveRecord();
    for (int i = 0; i < link.RecordCount(); ++i) {
        link.SetActiveRecord(i);
        ids.push_back(ds.FieldByName("ID")->AsInteger());
    }
    link.SetActiveRecord(saved);
    return ids;
}

}  // namespace

TEST(DataSetWindow, OpenFillsOneBufferAndLinksWidenTheWindow) {
    auto ds = Numbers(10);
    // Logging is turned on before Open so that Open's own fetch is recorded. Open fetches exactly
    // one record ("get:next") into its single buffer, and leaves Bof set and Eof clear.
    ds->logGets = true;
    ds->Open();
    EXPECT_EQ(ds->BufferCount(), 1);
    EXPECT_EQ(ds->log, (std::vector<std::string>{"get:next"}));
    EXPECT_TRUE(ds->Bof());
    EXPECT_FALSE(ds->Eof());

    data::TDataSource source(nullptr);
    source.SetDataSet(ds.get());
    RecordingLink grid;
    grid.SetDataSource(&source);
    // Growing the link to 4 buffers also grows the dataset's window. The window is filled forward
    // from the current record, so it holds IDs 1..4 with the active record at index 0.
    grid.SetBufferCount(4);
    EXPECT_EQ(ds->BufferCount(), 4);
    EXPECT_EQ(grid.RecordCount(), 4);
    EXPECT_EQ(LinkRows(grid, *ds), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(grid.ActiveRecord(), 0);

    // A second, smaller link shares the window; the dataset keeps the larger count.
    RecordingLink single;
    // This link keeps its default count of one. The dataset keeps the grid's 4 buffers, and this
    // link shows only the current record.
    single.SetDataSource(&source);
    EXPECT_EQ(ds->BufferCount(), 4);
    EXPECT_EQ(single.RecordCount(), 1);

    // Scrolling inside the window moves the active record; past its end the window scrolls.
    struct Step {
        int move;
        int id;
        int gridActive;
        std::vector<int> rows;
    };
    // Each step gives the move, the expected ID, the grid's active index and the grid's rows. The
    // trace starts at ID 1, index 0. +2 gives ID 3 at index 2, and +1 gives ID 4 at index 3. The
    // next +1 goes past the end, so the window scrolls to 2..5 and the index stays 3. +3 gives
    // window 5..8. -4 lands on 4, above the top, so 4 becomes the top at index 0.
    const Step steps[] = {
        {2, 3, 2, {1, 2, 3, 4}}, {1, 4, 3, {1, 2, 3, 4}},  {1, 5, 3, {2, 3, 4, 5}},
        {3, 8, 3, {5, 6, 7, 8}}, {-4, 4, 0, {4, 5, 6, 7}},
    };
    for (const Step& s : steps) {
        ds->MoveBy(s.move);
        EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), s.id);
        EXPECT_EQ(grid.ActiveRecord(), s.gridActive) << "after moving to " << s.id;
        EXPECT_EQ(LinkRows(grid, *ds), s.rows) << "after moving to " << s.id;
        // Whatever the grid's window shows, the one-record link holds only the current record, at
        // its index 0.
        EXPECT_EQ(single.ActiveRecord(), 0);
        EXPECT_EQ(LinkRows(single, *ds), (std::vector<int>{s.id}));
    }

    // Shrinking the window keeps the active record.
    grid.SetDataSource(nullptr);
    // Detaching the grid drops the buffer count back to the single link's 1. ID 4 stays current,
    // and Next continues from it.
    EXPECT_EQ(ds->BufferCount(), 1);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 4);
    ds->Next();
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 5);
}

TEST(DataSetWindow, MoveByReportsTheDistanceMovedAndSetsBofEof) {
    struct Case {
        int start;
        int move;
        int moved;
        int id;
        bool bof;
        bool eof;
    };
    // Each case gives the starting ID, the requested move, the distance MoveBy returns, and the
    // resulting ID, Bof and Eof. From 1 by 100 only 9 records lie ahead, so MoveBy returns 9,
    // stops on 10 and sets Eof. From 10 with Eof already set, +1 returns 0.
    const Case cases[] = {
        {1, 3, 3, 4, false, false}, {1, 100, 9, 10, false, true}, {10, -100, -9, 1, true, false},
        {5, 0, 0, 5, false, false}, {10, 1, 0, 10, false, true},  {1, -1, 0, 1, true, false},
    };
    for (const Case& c : cases) {
        auto ds = Numbers(10);
        ds->Open();
        if (c.start == 10)
            ds->Last();  // Eof set: a forward move is refused at once
        else
            ds->MoveBy(c.start - 1);
        if (c.start == 1) ds->First();  // Bof set
        int moved = ds->MoveBy(c.move);
        EXPECT_EQ(moved, c.moved) << c.start << " by " << c.move;
        EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), c.id) << c.start << " by " << c.move;
        EXPECT_EQ(ds->Bof(), c.bof) << c.start << " by " << c.move;
        EXPECT_EQ(ds->Eof(), c.eof) << c.start << " by " << c.move;
    }
}

TEST(DataSetWindow, EmptyDataSetIsAtBothEnds) {
    auto ds = Numbers(0);
    ds->Open();
    EXPECT_TRUE(ds->IsEmpty());
    EXPECT_TRUE(ds->Bof());
    EXPECT_TRUE(ds->Eof());
    // With no rows, both directions move 0. There is no current record, so the field reads Null
    // and the bookmark is empty.
    EXPECT_EQ(ds->MoveBy(1), 0);
    EXPECT_EQ(ds->MoveBy(-1), 0);
    ds->Last();
    EXPECT_TRUE(ds->Bof());
    EXPECT_TRUE(ds->Eof());
    EXPECT_TRUE(ds->FieldByName("ID")->IsNull());
    EXPECT_TRUE(ds->GetBookmark().empty());
}

TEST(DataSetWindow, LastFillsTheWindowBackwards) {
    auto ds = Numbers(10);
    ds->Open();
    data::TDataSource source(nullptr);
    source.SetDataSet(ds.get());
    RecordingLink grid;
    grid.SetDataSource(&source);
    grid.SetBufferCount(3);
    // Logging starts after the grid is attached, so only Last's fetches appear. Last makes three
    // "get:prior" calls, which fill the 3-buffer window backwards from the end to 8, 9, 10 with
    // the active record at index 2.
    ds->logGets = true;
    ds->Last();
    EXPECT_TRUE(ds->Eof());
    EXPECT_FALSE(ds->Bof());
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 10);
    EXPECT_EQ(LinkRows(grid, *ds), (std::vector<int>{8, 9, 10}));
    EXPECT_EQ(grid.ActiveRecord(), 2);
    EXPECT_EQ(ds->log, (std::vector<std::string>{"get:prior", "get:prior", "get:prior"}));
    ds->log.clear();
    // The first two Priors move the active index from 2 to 0 inside the window. The third goes
    // above the top, fetches one record and scrolls the window to 7..9.
    ds->Prior();
    ds->Prior();
    EXPECT_TRUE(ds->log.empty()) << "moving inside the window fetches nothing";
    ds->Prior();
    EXPECT_EQ(ds->log, (std::vector<std::string>{"get:prior"}));
    EXPECT_EQ(LinkRows(grid, *ds), (std::vector<int>{7, 8, 9}));
}

TEST(DataSetWindow, AWindowGrownAtTheEndFillsBackwards) {
    auto ds = Numbers(10);
    ds->Open();
    ds->Last();
    data::TDataSource source(nullptr);
    source.SetDataSet(ds.get());
    RecordingLink grid;
    grid.SetDataSource(&source);
    // The window grows while the dataset sits on the last record, so it is filled backwards. It
    // holds 7..10, the active index is 3 and Eof stays set.
    grid.SetBufferCount(4);
    EXPECT_EQ(LinkRows(grid, *ds), (std::vector<int>{7, 8, 9, 10}));
    EXPECT_EQ(grid.ActiveRecord(), 3);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 10);
    EXPECT_TRUE(ds->Eof());
    ds->Prior();
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 9);
    EXPECT_EQ(grid.ActiveRecord(), 2);
}

TEST(DataSetWindow, ScrollEventsTellLinksHowFarTheWindowMoved) {
    auto ds = Numbers(10);
    ds->Open();
    data::TDataSource source(nullptr);
    source.SetDataSet(ds.get());
    RecordingLink grid;
    grid.SetDataSource(&source);
    grid.SetBufferCount(3);
    // The attach notifications are dropped so that only the four moves below are checked.
    grid.events.clear();
    ds->Next();  // inside the window
    ds->Next();
    ds->Next();  // the window moves one record
    ds->MoveBy(5);  // more than the window: a full change
    // Each move sends "check" and then either "scrolled N", where N is how far the window moved,
    // or "changed". The window starts at 1..3. The first two Nexts stay inside it (scrolled 0).
    // The third reaches 4 and scrolls by one to 2..4. MoveBy(5) jumps to 9, beyond the 3 buffers,
    // so links get a full "changed" and the window becomes 7..9.
    EXPECT_EQ(grid.events,
              (std::vector<std::string>{"check", "scrolled 0", "check", "scrolled 0", "check", "scrolled 1", "check",
                                        "changed"}));
    EXPECT_EQ(LinkRows(grid, *ds), (std::vector<int>{7, 8, 9}));
}

TEST(DataSetResync, ModesPlaceTheCurrentRecordInTheWindow) {
    struct Case {
        data::TResyncMode mode;
        int activeIndex;
        std::vector<int> rows;
    };
    // Each case gives the resync mode, the expected active index and the window after Resync. An
    // empty mode keeps ID 7 at index 4 of window 3..7. rmCenter puts it at the middle index 2 of 5
    // buffers, giving 5..9. Adding rmExact does not change the placement while the record still
    // exists.
    const Case cases[] = {
        {{}, 4, {3, 4, 5, 6, 7}},
        {{data::rmCenter}, 2, {5, 6, 7, 8, 9}},
        {{data::rmExact, data::rmCenter}, 2, {5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        auto ds = Numbers(10);
        ds->Open();
        data::TDataSource source(nullptr);
        source.SetDataSet(ds.get());
        RecordingLink grid;
        grid.SetDataSource(&source);
        grid.SetBufferCount(5);
        ds->MoveBy(6);  // ID 7, last row of the window 3..7
        ASSERT_EQ(grid.ActiveRecord(), 4);
        // UpdateCursorPos runs before Resync so that the cursor sits on the current record, which
        // Resync reads back from.
        ds->UpdateCursorPos();
        ds->Resync(c.mode);
        EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 7);
        EXPECT_EQ(grid.ActiveRecord(), c.activeIndex);
        EXPECT_EQ(LinkRows(grid, *ds), c.rows);
    }
}

TEST(DataSetResync, PlainMovesOnFromAVanishedRecordAndExactRefuses) {
    auto ds = Numbers(5);
    ds->Open();
    ds->MoveBy(2);  // ID 3
    ds->UpdateCursorPos();
    // The row is erased straight from storage, so the buffers still show ID 3. A plain Resync then
    // moves on to the record now at that place, ID 4.
    ds->Rows().erase(ds->Rows().begin() + 2);  // gone behind the dataset's back
    ds->Resync({});
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 4);

    ds->Last();
    ds->Rows().clear();
    try {
        // rmExact refuses a current record that has vanished, raising EDatabaseError prefixed with
        // the dataset's name. A plain Resync over the same empty rows instead leaves an empty
        // dataset at Eof.
        ds->Resync({data::rmExact});
        FAIL() << "expected Record not found";
    } catch (const data::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "dsNumbers: Record not found");
    }
    ds->Resync({});
    EXPECT_TRUE(ds->IsEmpty());
    EXPECT_TRUE(ds->Eof());
}

TEST(DataSetBookmarks, GetGotoCompareAndValidate) {
    auto ds = Numbers(6);
    ds->Open();
    EXPECT_EQ(ds->BookmarkSize(), 4);
    ds->MoveBy(1);
    data::TBookmark second = ds->GetBookmark();
    ds->MoveBy(3);
    data::TBookmark fifth = ds->GetBookmark();
    ASSERT_FALSE(second.empty());

    std::vector<std::string> events;
    // The scroll handlers show that GotoBookmark fires BeforeScroll and AfterScroll once each, and
    // that AfterScroll already sees ID 2.
    ds->BeforeScroll = [&](data::TDataSet*) { events.push_back("before"); };
    ds->AfterScroll = [&](data::TDataSet* d) { events.push_back("after " + d->FieldByName("ID")->AsString()); };
    ds->GotoBookmark(second);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);
    EXPECT_EQ(events, (std::vector<std::string>{"before", "after 2"}));

    data::TBookmark none;
    struct Case {
        const data::TBookmark* a;
        const data::TBookmark* b;
        int expected;
    };
    // An empty bookmark equals another empty one and compares greater than any real bookmark (none
    // against second gives 1). Real bookmarks order by position, so second against fifth gives -1.
    const Case cases[] = {
        {&none, &none, 0},     {&none, &second, 1},  {&second, &none, -1},
        {&second, &fifth, -1}, {&fifth, &second, 1}, {&fifth, &fifth, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ds->CompareBookmarks(*c.a, *c.b), c.expected);

    EXPECT_TRUE(ds->BookmarkValid(fifth));
    // Erasing storage index 4 removes ID 5, which makes fifth invalid. An empty bookmark is not
    // valid either. FreeBookmark empties its argument, and GotoBookmark to an invalid bookmark
    // raises.
    ds->Rows().erase(ds->Rows().begin() + 4);
    EXPECT_FALSE(ds->BookmarkValid(fifth));
    EXPECT_FALSE(ds->BookmarkValid(none));
    ds->FreeBookmark(second);
    EXPECT_TRUE(second.empty());
    EXPECT_THROW(ds->GotoBookmark(fifth), data::EDatabaseError);
}

TEST(DataSetControls, DisabledControlsCollapseEventsIntoOne) {
    auto ds = Numbers(5);
    ds->Open();
    data::TDataSource source(nullptr);
    source.SetDataSet(ds.get());
    int dataChanges = 0, stateChanges = 0;
    source.OnDataChange = [&](core::TObject*, data::TField*) { ++dataChanges; };
    source.OnStateChange = [&](core::TObject*) { ++stateChanges; };
    RecordingLink link;
    link.SetDataSource(&source);
    link.events.clear();

    // DisableControls nests, so two calls need two EnableControls. After the first EnableControls
    // nothing has been delivered. After the second, the moves, the post and the new edit collapse
    // into one data change and one state change, browse to edit. The link hears "editing" and then
    // "changed".
    ds->DisableControls();
    ds->DisableControls();
    EXPECT_TRUE(ds->ControlsDisabled());
    ds->Next();
    ds->Next();
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("x");
    ds->Post();
    ds->Edit();
    ds->EnableControls();
    EXPECT_EQ(dataChanges, 0);
    EXPECT_TRUE(link.events.empty());
    ds->EnableControls();
    EXPECT_FALSE(ds->ControlsDisabled());
    EXPECT_EQ(dataChanges, 1);
    EXPECT_EQ(stateChanges, 1) << "browse -> edit is told once";
    EXPECT_EQ(link.events, (std::vector<std::string>{"editing", "changed"}));
    EXPECT_EQ(source.State(), data::dsEdit);
    // Cancel ends the edit that was left open across EnableControls.
    ds->Cancel();
}
