/*
 * Implements TStrings, whose generic operations (move, exchange, name=value access, line and
 * delimited text, streaming) rest only on per-item calls such as Get, Insert, Delete, GetObject
 * and PutObject, and TStringList, which keeps text/object pairs in a vector and adds sorting,
 * duplicate rules and change events. Multi-step operations bracket their work with BeginUpdate and
 * EndUpdate, ended by a scope guard so the counter drops back even when a step throws. While the
 * counter is above zero TStringList suppresses its per-item OnChanging and OnChange and fires one
 * pair for the whole batch. DefineProperties publishes the lines to a filer as a list of strings.
 */
#include "platform/core/StringList.h"

#include <algorithm>

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Filer.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Streams.h"
#include "platform/core/Strings.h"

namespace core {

// ---------------------------------------------------------------------------
// TStrings

void TStrings::IndexError(int index) {
    // The message carries the index, e.g. "List index out of bounds (5)".
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

// Replaces a line by deleting and reinserting at the same index, carrying its object across.
void TStrings::Put(int index, const std::string& text) {
    TObject* object = GetObject(index);
    Delete(index);
    InsertObject(index, text, object);
}

// Without object storage GetObject yields null and PutObject drops the pointer, so AddObject and
// InsertObject still work on such lists.
TObject* TStrings::GetObject(int) const { return nullptr; }
void TStrings::PutObject(int, TObject*) {}

void TStrings::InsertObject(int index, const std::string& text, TObject* object) {
    Insert(index, text);
    PutObject(index, object);
}

int TStrings::Add(const std::string& text) {
    // Appends at Count(), so the returned index is the new line's position.
    const int index = Count();
    Insert(index, text);
    return index;
}

int TStrings::AddObject(const std::string& text, TObject* object) {
    const int index = Add(text);
    PutObject(index, object);
    return index;
}

void TStrings::AddStrings(const TStrings& strings) {
    BeginUpdate();
    // The guard ends the batch even when an Add throws, for example dupError in a sorted
    // TStringList, so the update counter never stays raised.
    const core::ScopeExit endBatch([&] { EndUpdate(); });
    // Object pointers are passed along, so both lists then refer to the same objects.
    for (int i = 0; i < strings.Count(); ++i) AddObject(strings.Get(i), strings.GetObject(i));
}

void TStrings::Move(int curIndex, int newIndex) {
    // Equal indices do nothing; otherwise newIndex counts in the list after removal, so Move(0, 2)
    // on [a, b, c] gives [b, c, a].
    if (curIndex == newIndex) return;
    BeginUpdate();
    const core::ScopeExit endBatch([&] { EndUpdate(); });
    const std::string text = Get(curIndex);
    TObject* object = GetObject(curIndex);
    Delete(curIndex);
    InsertObject(newIndex, text, object);
}

void TStrings::Exchange(int index1, int index2) {
    BeginUpdate();
    const core::ScopeExit endBatch([&] { EndUpdate(); });
    // Line and object at index1 are saved before they are overwritten; Put carries the old object
    // across, so PutObject then sets the one that belongs there.
    const std::string text1 = Get(index1);
    TObject* object1 = GetObject(index1);
    Put(index1, Get(index2));
    PutObject(index1, GetObject(index2));
    Put(index2, text1);
    PutObject(index2, object1);
}

// TStringList overrides this so a list can switch to a case-sensitive byte comparison.
int TStrings::CompareStrings(std::string_view a, std::string_view b) const { return AnsiCompareText(a, b); }

// Linear scan returning the first match under CompareStrings, or -1.
int TStrings::IndexOf(std::string_view text) const {
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(Get(i), text) == 0) return i;
    return -1;
}

// Matches by pointer identity; looking up null finds the first line without an object.
int TStrings::IndexOfObject(const TObject* object) const {
    for (int i = 0; i < Count(); ++i)
        if (GetObject(i) == object) return i;
    return -1;
}

// Text is compared byte for byte with !=, ignoring objects and CompareStrings' case rule.
bool TStrings::Equals(const TStrings& other) const {
    if (Count() != other.Count()) return false;
    for (int i = 0; i < Count(); ++i)
        if (Get(i) != other.Get(i)) return false;
    return true;
}

// Splits at the first separator: with '=' as separator, "a=b=c" has name "a" and value "b=c"; a
// line without a separator has an empty name and value.
std::string TStrings::Names(int index) const {
    const std::string line = Get(index);
    const auto pos = line.find(nameValueSeparator_);
    return pos == std::string::npos ? std::string() : line.substr(0, pos);
}

std::string TStrings::ValueFromIndex(int index) const {
    const std::string line = Get(index);
    const auto pos = line.find(nameValueSeparator_);
    return pos == std::string::npos ? std::string() : line.substr(pos + 1);
}

void TStrings::SetValueFromIndex(int index, const std::string& value) {
    // An empty value deletes the whole line, as SetValue does.
    if (value.empty()) {
        Delete(index);
        return;
    }
    // The name part is kept; a line that had no separator gets an empty name, so it becomes just
    // separator and value.
    Put(index, Names(index) + nameValueSeparator_ + value);
}

int TStrings::IndexOfName(std::string_view name) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string line = Get(i);
        const auto pos = line.find(nameValueSeparator_);
        // Names are compared with CompareStrings, so case sensitivity follows the list; lines
        // without a separator never match.
        if (pos != std::string::npos && CompareStrings(std::string_view(line).substr(0, pos), name) == 0) return i;
    }
    return -1;
}

std::string TStrings::Values(std::string_view name) const {
    const int index = IndexOfName(name);
    // A missing name and an empty value both give "".
    return index < 0 ? std::string() : ValueFromIndex(index);
}

void TStrings::SetValue(std::string_view name, const std::string& value) {
    const int index = IndexOfName(name);
    // An empty value removes the entry if present instead of storing "name="; otherwise an
    // existing line is replaced or a new one appended.
    if (value.empty()) {
        if (index >= 0) Delete(index);
        return;
    }
    std::string line(name);
    line += nameValueSeparator_;
    line += value;
    if (index < 0)
        Add(line);
    else
        Put(index, line);
}

// Every line ends with CR LF, the last included, so an empty list gives "" and [a] gives "a\r\n".
std::string TStrings::Text() const {
    std::string result;
    for (int i = 0; i < Count(); ++i) {
        result += Get(i);
        result += "\r\n";
    }
    return result;
}

void TStrings::SetText(std::string_view text) {
    BeginUpdate();
    const core::ScopeExit endBatch([&] { EndUpdate(); });
    Clear();
    std::size_t pos = 0;
    while (pos < text.size()) {
        // CR, LF and CR LF each end one line: "a\r\nb\nc" gives a, b, c; "a\n\nb" keeps the empty
        // middle line; a final break adds no empty line.
        const auto end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            Add(std::string(text.substr(pos)));
            break;
        }
        Add(std::string(text.substr(pos, end - pos)));
        pos = end + 1;
        if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    }
}

std::string TStrings::JoinQuoted(char delimiter, char quoteChar) const {
    std::string result;
    for (int i = 0; i < Count(); ++i) {
        const std::string line = Get(i);
        // Quotes a line that is empty or holds a control character, space, the delimiter or the
        // quote char, doubling inner quotes: with ',' and '"', [a, b c, x"y] becomes a,"b
        // c","x""y".
        const bool quote = line.empty() || std::any_of(line.begin(), line.end(), [&](char c) {
                               return static_cast<unsigned char>(c) <= ' ' || c == delimiter || c == quoteChar;
                           });
        if (i > 0) result += delimiter;
        if (!quote) {
            result += line;
            continue;
        }
        result += quoteChar;
        for (char c : line) {
            if (c == quoteChar) result += quoteChar;
            result += c;
        }
        result += quoteChar;
    }
    return result;
}

void TStrings::SplitQuoted(std::string_view text, char delimiter, char quoteChar) {
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    BeginUpdate();
    const core::ScopeExit endBatch([&] { EndUpdate(); });
    Clear();
    std::size_t pos = 0;
    auto skipBlanks = [&] {
        while (pos < text.size() && blank(text[pos])) ++pos;
    };
    skipBlanks();
    while (pos < text.size()) {
        std::string item;
        // Doubled quote chars become one; the item ends at the next single quote char or at the
        // end of the text, with no error if the closing quote is missing.
        if (text[pos] == quoteChar) {
            ++pos;
            while (pos < text.size()) {
                if (text[pos] == quoteChar) {
                    if (pos + 1 < text.size() && text[pos + 1] == quoteChar) {
                        item += quoteChar;
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                item += text[pos++];
            }
        } else {
            while (pos < text.size() && !blank(text[pos]) && text[pos] != delimiter) item += text[pos++];
        }
        Add(item);
        skipBlanks();
        // The delimiter is consumed with the blanks after it; "a,,b" yields an empty item between
        // a and b.
        if (pos < text.size() && text[pos] == delimiter) {
            ++pos;
            skipBlanks();
            // A trailing delimiter still separates one more (empty) item.
            if (pos >= text.size()) Add(std::string());
        }
    }
}

// Delimited text uses the list's delimiter_ and quoteChar_; comma text always uses ',' and '"'.
std::string TStrings::DelimitedText() const { return JoinQuoted(delimiter_, quoteChar_); }
void TStrings::SetDelimitedText(std::string_view text) { SplitQuoted(text, delimiter_, quoteChar_); }
std::string TStrings::CommaText() const { return JoinQuoted(',', '"'); }
void TStrings::SetCommaText(std::string_view text) { SplitQuoted(text, ',', '"'); }

void TStrings::LoadFromStream(TStream& stream) {
    // Reads from the current position to the end, not from the start; the text is cut to what Read
    // returned, so a short read loads those bytes without raising.
    const std::int64_t remaining = stream.Size() - stream.Position();
    std::string content(static_cast<std::size_t>(std::max<std::int64_t>(remaining, 0)), '\0');
    // Nothing remaining leaves content empty, and SetText then just clears the list.
    if (!content.empty()) content.resize(static_cast<std::size_t>(stream.Read(content.data(), remaining)));
    SetText(content);
}

void TStrings::SaveToStream(TStream& stream) const {
    const std::string content = Text();
    // WriteBuffer raises EWriteError on a short write.
    stream.WriteBuffer(content.data(), static_cast<std::int64_t>(content.size()));
}

void TStrings::LoadFromFile(const std::string& fileName) {
    // The file is closed when stream leaves scope, also when parsing throws.
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TStrings::SaveToFile(const std::string& fileName) const {
    TFileStream stream(fileName, fmCreate);
    SaveToStream(stream);
}

void TStrings::BeginUpdate() {
    // Only the 0 to 1 step calls SetUpdateState(true) and only 1 to 0 calls SetUpdateState(false),
    // so nested batches give one notification pair.
    if (updateCount_++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
    // An EndUpdate at zero is ignored, so the counter never goes below zero.
    if (updateCount_ == 0) return;
    if (--updateCount_ == 0) SetUpdateState(false);
}

// Sources that are not TStrings go to TPersistent::Assign.
void TStrings::Assign(const TPersistent* source) {
    const auto* strings = dynamic_cast<const TStrings*>(source);
    if (strings == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    // Self-assignment returns early; Clear would otherwise empty the source before it is copied.
    if (strings == this) return;
    BeginUpdate();
    const core::ScopeExit endBatch([&] { EndUpdate(); });
    Clear();
    // Separator, delimiter and quote char are copied along with the lines and object pointers.
    nameValueSeparator_ = strings->nameValueSeparator_;
    delimiter_ = strings->delimiter_;
    quoteChar_ = strings->quoteChar_;
    AddStrings(*strings);
}

// ---------------------------------------------------------------------------
// TStringList

TStringList::~TStringList() {
    // With ownsObjects_ the list deletes every object it still holds.
    if (ownsObjects_)
        for (Item& item : items_) delete item.object;
}

void TStringList::CheckIndex(int index) const {
    // Valid indices are 0..Count()-1; others raise through IndexError.
    if (index < 0 || index >= Count()) IndexError(index);
}

void TStringList::Changing() {
    // Inside a batch per-item events are suppressed; SetUpdateState fires the batch's own pair.
    if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::Changed() {
    if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::SetUpdateState(bool updating) {
    // Outside the counter's guard: the batch itself is one change.
    if (updating) {
        if (OnChanging) OnChanging(this);
    } else {
        if (OnChange) OnChange(this);
    }
}

std::string TStringList::Get(int index) const {
    CheckIndex(index);
    return items_[static_cast<std::size_t>(index)].text;
}

void TStringList::Put(int index, const std::string& text) {
    // Assigning text in place could break the order Find depends on, so a sorted list rejects it.
    if (sorted_) throw EStringListError("Operation not allowed on sorted list");
    CheckIndex(index);
    Changing();
    items_[static_cast<std::size_t>(index)].text = text;
    Changed();
}

TObject* TStringList::GetObject(int index) const {
    CheckIndex(index);
    return items_[static_cast<std::size_t>(index)].object;
}

void TStringList::PutObject(int index, TObject* object) {
    CheckIndex(index);
    Changing();
    TObject*& slot = items_[static_cast<std::size_t>(index)].object;
    // An owning list deletes the replaced object; putting the same pointer again skips the delete
    // so a still-stored object survives.
    if (ownsObjects_ && slot != object) delete slot;
    slot = object;
    Changed();
}

void TStringList::Clear() {
    if (items_.empty()) return;
    Changing();
    // Items are swapped out first, so the list is already empty when owned objects are deleted.
    std::vector<Item> old;
    old.swap(items_);
    if (ownsObjects_)
        for (Item& item : old) delete item.object;
    Changed();
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    Changing();
    TObject* object = items_[static_cast<std::size_t>(index)].object;
    // The item is erased before its owned object is deleted, so the list no longer holds the
    // pointer at that point.
    items_.erase(items_.begin() + index);
    if (ownsObjects_) delete object;
    Changed();
}

void TStringList::InsertItem(int index, const std::string& text, TObject* object) {
    Changing();
    // No index or sort checks here; InsertObject and AddObject validate first.
    items_.insert(items_.begin() + index, Item{text, object});
    Changed();
}

void TStringList::Insert(int index, const std::string& text) { InsertObject(index, text, nullptr); }

void TStringList::InsertObject(int index, const std::string& text, TObject* object) {
    if (sorted_) throw EStringListError("Operation not allowed on sorted list");
    // Unlike CheckIndex, index == Count() is allowed and appends.
    if (index < 0 || index > Count()) IndexError(index);
    InsertItem(index, text, object);
}

int TStringList::Add(const std::string& text) { return AddObject(text, nullptr); }

int TStringList::AddObject(const std::string& text, TObject* object) {
    int index = Count();
    // In a sorted list Find supplies the insertion point that keeps order; dupIgnore returns the
    // first equal line's index without storing text or object, and dupAccept inserts before that
    // line.
    if (sorted_ && Find(text, index)) {
        switch (duplicates_) {
        case dupIgnore:
            return index;
        case dupError:
            throw EStringListError("String list does not allow duplicates");
        case dupAccept:
            break;
        }
    }
    InsertItem(index, text, object);
    return index;
}

void TStringList::Exchange(int index1, int index2) {
    CheckIndex(index1);
    CheckIndex(index2);
    Changing();
    // Whole items are swapped, so objects move with their text.
    std::swap(items_[static_cast<std::size_t>(index1)], items_[static_cast<std::size_t>(index2)]);
    Changed();
}

int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
    // Case-sensitive comparison is by bytes, reduced to -1, 0 or 1.
    if (!caseSensitive_) return AnsiCompareText(a, b);
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool TStringList::Find(std::string_view text, int& index) const {
    // Lower bound, so that with duplicates the first equal line is found.
    int lo = 0, hi = Count() - 1;
    bool found = false;
    // For [a, b, b, c], searching "b" ends with lo 1 and found; "bb" ends with lo 3, the slot that
    // keeps the order.
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int c = CompareStrings(items_[static_cast<std::size_t>(mid)].text, text);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) found = true;
        }
    }
    index = lo;
    return found;
}

int TStringList::IndexOf(std::string_view text) const {
    // Sorted lists use binary search and return the first equal line; others scan linearly.
    if (!sorted_) return TStrings::IndexOf(text);
    int index = 0;
    return Find(text, index) ? index : -1;
}

void TStringList::SortItems(const std::function<bool(const Item&, const Item&)>& less) {
    Changing();
    // stable_sort keeps lines that compare equal in their present order.
    std::stable_sort(items_.begin(), items_.end(), less);
    Changed();
}

void TStringList::Sort() {
    // Sorts even when sorted_ is false and does not set it.
    SortItems([this](const Item& a, const Item& b) { return CompareStrings(a.text, b.text) < 0; });
}

void TStringList::CustomSort(const TStringListSortCompare& compare) {
    // The comparison sees indices into the list, so sort a permutation first.
    std::vector<int> order(items_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    // compare sees indices into the untouched items_, so items move only once the permutation is
    // final; order [2, 0, 1] puts old item 2 first.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
    Changing();
    std::vector<Item> sorted;
    sorted.reserve(items_.size());
    for (int i : order) sorted.push_back(std::move(items_[static_cast<std::size_t>(i)]));
    items_ = std::move(sorted);
    Changed();
}

void TStringList::SetSorted(bool sorted) {
    if (sorted == sorted_) return;
    // Turning sorting on sorts first; turning it off keeps the current order.
    if (sorted) Sort();
    sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool caseSensitive) {
    if (caseSensitive == caseSensitive_) return;
    caseSensitive_ = caseSensitive;
    // A sorted list is re-sorted so its order matches the new comparison.
    if (sorted_) Sort();
}

}  // namespace core

namespace core {

void TStrings::DefineProperties(TFiler& filer) {
    const auto* ancestor = dynamic_cast<const TStrings*>(filer.Ancestor());
    // Against an ancestor the lines are written only when they differ from it; without one only
    // when there are any.
    const bool hasData = ancestor != nullptr ? !Equals(*ancestor) : Count() > 0;
    filer.DefineProperty(
        "Strings",
        [this](TReader& reader) {
            reader.ReadListBegin();
            BeginUpdate();
            // Ends the batch when the reader lambda leaves, also when a read throws.
            struct EndUpdateOnExit {
                TStrings& s;
                ~EndUpdateOnExit() { s.EndUpdate(); }
            } guard{*this};
            // Stored lines replace the current ones; reading stops at the end-of-list marker,
            // which ReadListEnd consumes.
            Clear();
            while (!reader.EndOfList()) Add(reader.ReadString());
            reader.ReadListEnd();
        },
        [this](TWriter& writer) {
            writer.WriteListBegin();
            // Only text is written; objects are not stored.
            for (int i = 0; i < Count(); ++i) writer.WriteString(Get(i));
            writer.WriteListEnd();
        },
        hasData);
}

}  // namespace core
