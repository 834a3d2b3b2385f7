/*
 * Tests TStringList. It covers name=value lookup and setting, and parsing and formatting of text
 * and comma text. It also covers change events and BeginUpdate/EndUpdate batching, index errors,
 * case sensitivity, sorted lists with duplicate policies, objects carried with lines and freed by
 * an owning list, and file and stream round trips. The NameValue fixture supplies a parameter list
 * with awkward entries. Lines flattens any list into a vector so whole contents compare in one
 * expectation.
 */
#include "platform/core/StringList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

namespace {

using core::TStringList;

// Goes through the TStrings interface by index, so it reads any list kind.
std::vector<std::string> Lines(const core::TStrings& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list.Strings(i));
    return out;
}

// The parameter list of a database component, as a stored form leaves it.
class NameValue : public ::testing::Test {
protected:
    void SetUp() override {
        params.Add("Server Name=.");
        params.Add("Database Name=master");
        params.Add("USER NAME =sa");  // a space before '=' makes it another name
        params.Add("Password=");
        params.Add("plain line");
        // Only the first '=' separates, so the value keeps its own '='.
        params.Add("Comment=a=b");
    }
    TStringList params;
};

TEST_F(NameValue, ReadsTheFirstLineWhoseNameMatchesInAnyCase) {
    EXPECT_EQ(params.Values("SERVER NAME"), ".");
    EXPECT_EQ(params.Values("database name"), "master");
    EXPECT_EQ(params.Values("USER NAME"), "");  // "USER NAME " is not "USER NAME"
    EXPECT_EQ(params.IndexOfName("USER NAME"), -1);
    // Name matching ignores case but not spaces: the stored name keeps its trailing space.
    EXPECT_EQ(params.IndexOfName("user name "), 2);
    EXPECT_EQ(params.Values("Password"), "");
    // An empty value still makes the name present: Values gives "", yet IndexOfName finds the
    // line, unlike "missing".
    EXPECT_EQ(params.IndexOfName("Password"), 3);
    EXPECT_EQ(params.Values("missing"), "");
    EXPECT_EQ(params.Values("plain line"), "");
    EXPECT_EQ(params.Values("Comment"), "a=b");  // split at the first '='

    EXPECT_EQ(params.Names(0), "Server Name");
    EXPECT_EQ(params.Names(4), "");  // no separator, no name
    EXPECT_EQ(params.ValueFromIndex(5), "a=b");
    EXPECT_EQ(params.ValueFromIndex(4), "");
}

TEST_F(NameValue, SettingReplacesAppendsOrDeletes) {
    params.SetValue("server name", "127.0.0.1");  // replaces in place, with the caller's spelling
    EXPECT_EQ(params.Strings(0), "server name=127.0.0.1");
    params.SetValue("SSPI", "TRUE");  // missing: appended
    EXPECT_EQ(params.Strings(params.Count() - 1), "SSPI=TRUE");
    params.SetValue("DATABASE NAME", "");  // empty: the line goes
    EXPECT_EQ(params.IndexOfName("Database Name"), -1);
    params.SetValue("nothing", "");  // deleting a missing name changes nothing
    // Six lines, minus Database Name, plus SSPI, gives 6 again.
    EXPECT_EQ(params.Count(), 6);

    // The separator is a per-list setting; later lookups split at ':'.
    params.SetNameValueSeparator(':');
    params.Add("Port:1433");
    EXPECT_EQ(params.Values("port"), "1433");
}

TEST(StringList, TextRoundTripAndLineBreaks) {
    TStringList list;
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // CR, LF and CRLF each end a line. A trailing break adds no empty last line, and empty text
    // gives no lines at all.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\rc\r\n", {"a", "b", "c"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"a\n\r b", {"a", "", " b"}},  // LF then CR is two breaks
    };
    for (const Case& c : cases) {
        list.SetText(c.text);
        EXPECT_EQ(Lines(list), c.lines) << c.text;
    }
    list.SetText("exec sp_password null, 'x', 'sa'\nsecond");
    // Text joins with CRLF and ends every line with one, so the lone LF comes back as CRLF.
    EXPECT_EQ(list.Text(), "exec sp_password null, 'x', 'sa'\r\nsecond\r\n");
    TStringList copy;
    copy.SetText(list.Text());
    EXPECT_TRUE(copy.Equals(list));
}

TEST(StringList, CommaTextQuotesWhatNeedsIt) {
    TStringList list;
    // Unquoted items split at commas and spaces, quotes group text with spaces, "" inside quotes
    // is one quote, and ",," yields an empty item.
    list.SetCommaText(R"(a, "b c",,"say ""hi""" d)");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "b c", "", "say \"hi\"", "d"}));
    // Only the items with a space, a quote or no text get quoted on output.
    EXPECT_EQ(list.CommaText(), R"(a,"b c","","say ""hi""",d)");
    TStringList back;
    back.SetCommaText(list.CommaText());
    EXPECT_TRUE(back.Equals(list));
}

TEST(StringList, OnChangeFiresOncePerChangeAndOncePerBatch) {
    TStringList list;
    int changing = 0, changed = 0;
    std::vector<int> countsSeen;
    list.OnChanging = [&](core::TObject* sender) {
        EXPECT_EQ(sender, &list);
        ++changing;
    };
    list.OnChange = [&](core::TObject*) {
        ++changed;
        countsSeen.push_back(list.Count());
    };

    list.Add("a");
    list.Add("b");
    list.SetStrings(0, "A");
    list.Delete(1);
    // Add, Add, SetStrings and Delete each fire one changing/changed pair.
    EXPECT_EQ(changing, 4);
    EXPECT_EQ(changed, 4);
    EXPECT_EQ(countsSeen, (std::vector<int>{1, 2, 2, 1}));  // fired after the change

    changing = changed = 0;
    list.BeginUpdate();
    list.BeginUpdate();
    list.Add("x");
    list.Clear();
    // Inside the batch Add, Clear and SetText fire nothing; only the outermost EndUpdate fires,
    // once.
    list.SetText("1\r\n2\r\n3");
    list.EndUpdate();
    EXPECT_EQ(changed, 0);  // inner EndUpdate: still batching
    list.EndUpdate();
    EXPECT_EQ(changing, 1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(list.Count(), 3);

    changed = 0;
    // Outside a batch SetText and Assign each count as one change, not one per line.
    list.SetText("one line");  // a whole-text replacement is one change
    EXPECT_EQ(changed, 1);
    TStringList other;
    other.Add("z");
    list.Assign(other);
    EXPECT_EQ(changed, 2);
}

// A handler raising at the end of a batch reaches the caller, and a batch
// that failed half-way still ends, so the next change is announced again.
TEST(StringList, BatchEndsWhenItsWorkOrItsHandlerFails) {
    TStringList source;
    source.Add("a");
    source.Add("b");
    TStringList list;
    bool refuse = true;
    int changed = 0;
    list.OnChange = [&](core::TObject*) {
        ++changed;
        if (refuse) throw core::Exception("refused");
    };
    // AddStrings batches the lines, so the handler runs once at the end; its exception escapes
    // after the lines are in.
    EXPECT_THROW(list.AddStrings(source), core::Exception);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(changed, 1);

    refuse = false;
    changed = 0;
    // Index 5 is outside the two-line list, so Move throws mid-batch; the batch must still end for
    // OnChange to fire.
    EXPECT_THROW(list.Move(0, 5), core::Exception);  // fails inside the batch
    EXPECT_EQ(changed, 1);  // ... which still ended
    list.Add("c");
    EXPECT_EQ(changed, 2);
}

TEST(StringList, IndexErrorsNameTheIndex) {
    TStringList list;
    list.Add("only");
    // Negative and past-the-end indexes both raise the same message, carrying the bad index.
    for (int bad : {-1, 1, 5}) {
        try {
            (void)list.Strings(bad);
            FAIL() << bad;
        } catch (const core::EStringListError& e) {
            EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(bad) + ")");
        }
    }
    EXPECT_THROW(list.Delete(1), core::EListError);  // the string list error is a list error
    // Insert accepts 0..Count, and here Count is 1.
    EXPECT_THROW(list.Insert(3, "x"), core::EStringListError);
    list.Insert(1, "end");  // inserting at Count appends
    EXPECT_EQ(list.Strings(1), "end");
}

TEST(StringList, IndexOfIgnoresCaseUnlessAskedNot) {
    TStringList list;
    list.Add("MSSQLSERVER");
    list.Add("SqlExpress");
    EXPECT_EQ(list.IndexOf("sqlexpress"), 1);
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("sqlexpress"), -1);
    EXPECT_EQ(list.IndexOf("SqlExpress"), 1);
}

TEST(StringList, SortedListsKeepOrderAndHandleDuplicates) {
    TStringList list;
    list.Add("delta");
    list.Add("Alpha");
    list.Add("charlie");
    // Turning Sorted on reorders the existing lines without regard to case.
    list.SetSorted(true);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"Alpha", "charlie", "delta"}));
    // "Bravo" sorts between "Alpha" and "charlie", so Add returns its index, 1.
    EXPECT_EQ(list.Add("Bravo"), 1);
    EXPECT_EQ(list.Add("bravo"), 1);  // dupIgnore: the existing index, nothing added
    EXPECT_EQ(list.Count(), 4);
    int index = -1;
    EXPECT_FALSE(list.Find("cat", index));
    EXPECT_EQ(index, 2);  // where it would go: before "charlie"
    EXPECT_TRUE(list.Find("DELTA", index));
    EXPECT_EQ(list.IndexOf("CHARLIE"), 2);

    list.SetDuplicates(core::dupError);
    // Under dupError a match that differs only in case still counts as a duplicate.
    EXPECT_THROW(list.Add("ALPHA"), core::EStringListError);
    list.SetDuplicates(core::dupAccept);
    list.Add("alpha");
    EXPECT_EQ(list.Count(), 5);
    // Once sorted, both positional Insert and SetStrings throw.
    EXPECT_THROW(list.Insert(0, "zulu"), core::EStringListError);
    EXPECT_THROW(list.SetStrings(0, "zulu"), core::EStringListError);
}

// Objects travel with their lines; an owning list deletes them.
class Counted : public core::TObject {
public:
    // A shared counter tracks live instances, so the test sees which objects a list freed.
    explicit Counted(int* live) : live_(live) { ++*live_; }
    ~Counted() override { --*live_; }

private:
    int* live_;
};

TEST(StringList, ObjectsTravelWithLinesAndOwningListsFreeThem) {
    int live = 0;
    {
        // true makes this list own its objects.
        TStringList owning(true);
        owning.AddObject("12", new Counted(&live));
        owning.AddObject("-3", new Counted(&live));
        owning.AddObject("7", nullptr);
        EXPECT_EQ(owning.IndexOfObject(owning.Objects(1)), 1);

        TStringList copy;
        copy.Assign(owning);  // copies references, not objects
        EXPECT_EQ(copy.Objects(0), owning.Objects(0));
        // Move carries each object with its line.
        copy.Move(0, 2);
        EXPECT_EQ(copy.Strings(2), "12");
        EXPECT_EQ(copy.Objects(2), owning.Objects(0));

        // Deleting a line of an owning list frees its object, so live drops from 2 to 1.
        owning.Delete(0);
        EXPECT_EQ(live, 1);
        owning.SetObjects(0, new Counted(&live));  // the replaced object goes
        EXPECT_EQ(live, 1);
    }
    // Leaving the block destroys both lists; only the owning one frees objects, bringing live to
    // 0.
    EXPECT_EQ(live, 0);
}

TEST(StringList, AssignFromSomethingElseFails) {
    TStringList list;
    core::TComponent component(nullptr);
    // Assign takes only another string list; a component raises EConvertError.
    EXPECT_THROW(list.Assign(&component), core::EConvertError);
}

TEST(StringList, FileRoundTrip) {
    const std::string path = ::testing::TempDir() + "stringlist_roundtrip.txt";
    TStringList list;
    // The non-ASCII line and the LF break must both survive saving and loading.
    list.SetText("第一行\nsecond");
    list.SaveToFile(path);
    TStringList back;
    back.LoadFromFile(path);
    EXPECT_TRUE(back.Equals(list));
    EXPECT_THROW(back.LoadFromFile(path + ".missing"), core::EFOpenError);

    // A stream is read from its position on.
    core::TMemoryStream stream;
    stream.WriteBuffer("skip|a\r\nb", 9);
    stream.SetPosition(5);
    // Loading begins at position 5, so "skip|" is left out.
    back.LoadFromStream(stream);
    EXPECT_EQ(Lines(back), (std::vector<std::string>{"a", "b"}));
    core::TMemoryStream out;
    back.SaveToStream(out);
    // SaveToStream ends every line with CRLF, the last one included.
    EXPECT_EQ(std::string(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.Size())), "a\r\nb\r\n");
}

}  // namespace
