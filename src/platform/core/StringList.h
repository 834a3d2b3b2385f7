// TStrings, the abstract list of 8-bit strings with attached objects, and
// TStringList, its concrete, optionally sorted implementation.
//
// Name/value access treats a line as "name=value", split at the first
// NameValueSeparator. Lines and names match without regard to case, ASCII
// letters only and stepping over double-byte characters of the system code
// page (AnsiCompareText); "NAME =x" does not match "NAME".
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Classes.h"

namespace core {

class TStream;

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStrings : public TPersistent {
public:
    ~TStrings() override = default;

    // --- the storage every descendant provides --------------------------
    virtual int Count() const = 0;
    //! The line at index; EStringListError "List index out of bounds (%d)".
    virtual std::string Get(int index) const = 0;
    virtual void Put(int index, const std::string& text);
    virtual TObject* GetObject(int index) const;
    virtual void PutObject(int index, TObject* object);
    virtual void Clear() = 0;
    virtual void Delete(int index) = 0;
    virtual void Insert(int index, const std::string& text) = 0;
    virtual void InsertObject(int index, const std::string& text, TObject* object);

    // --- list operations -------------------------------------------------
    std::string Strings(int index) const { return Get(index); }
    void SetStrings(int index, const std::string& text) { Put(index, text); }
    TObject* Objects(int index) const { return GetObject(index); }
    void SetObjects(int index, TObject* object) { PutObject(index, object); }

    virtual int Add(const std::string& text);
    virtual int AddObject(const std::string& text, TObject* object);
    void Append(const std::string& text) { Add(text); }
    //! Appends every line (with its object) of strings.
    virtual void AddStrings(const TStrings& strings);
    virtual void Move(int curIndex, int newIndex);
    virtual void Exchange(int index1, int index2);

    //! First line equal to text (CompareStrings), or -1.
    virtual int IndexOf(std::string_view text) const;
    int IndexOfObject(const TObject* object) const;
    bool Equals(const TStrings& other) const;

    // --- name/value view ---------------------------------------------------
    char NameValueSeparator() const { return nameValueSeparator_; }
    void SetNameValueSeparator(char separator) { nameValueSeparator_ = separator; }
    //! The part of line index before the first separator; "" for a line without one.
    std::string Names(int index) const;
    //! The part of line index after the first separator; "" for a line without one.
    std::string ValueFromIndex(int index) const;
    void SetValueFromIndex(int index, const std::string& value);
    //! First line whose name equals name (ignoring case), or -1.
    virtual int IndexOfName(std::string_view name) const;
    //! The value of the first line named name; "" when there is none.
    std::string Values(std::string_view name) const;
    //! Replaces the first line named name by "name=value", appends it when
    //! missing, and deletes it when value is empty.
    void SetValue(std::string_view name, const std::string& value);

    // --- whole-text views ----------------------------------------------------
    //! Every line followed by CR LF.
    virtual std::string Text() const;
    //! Replaces the lines by text split at CR LF, CR or LF; a final line
    //! break does not add an empty line.
    virtual void SetText(std::string_view text);
    char Delimiter() const { return delimiter_; }
    void SetDelimiter(char delimiter) { delimiter_ = delimiter; }
    char QuoteChar() const { return quoteChar_; }
    void SetQuoteChar(char quote) { quoteChar_ = quote; }
    //! Lines joined by Delimiter; a line that is empty or holds a space,
    //! control character, delimiter or quote is quoted (quotes doubled).
    std::string DelimitedText() const;
    //! Splits at Delimiter and at spaces/control characters outside quotes.
    void SetDelimitedText(std::string_view text);
    //! DelimitedText with ',' and '"', whatever Delimiter and QuoteChar say.
    std::string CommaText() const;
    void SetCommaText(std::string_view text);

    //! Replaces the lines by the text from the stream's position to its end.
    virtual void LoadFromStream(TStream& stream);
    //! Writes Text (each line ended by CR LF) at the stream's position.
    virtual void SaveToStream(TStream& stream) const;
    //! The same through a file; EFOpenError / EFCreateError when it cannot be opened.
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;

    // --- change batching -------------------------------------------------
    //! Batches changes: OnChanging fires at the first BeginUpdate and
    //! OnChange at the matching final EndUpdate, none in between.
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }

    //! Copies lines and objects from another TStrings.
    void Assign(const TPersistent* source) override;
    //! Streams the lines as the list property "Strings" when there are any
    //! (or, in an inherited form, when they differ from the ancestor's).
    void DefineProperties(TFiler& filer) override;
    using TPersistent::Assign;

    //! 0 when equal; the base ignores case (AnsiCompareText).
    virtual int CompareStrings(std::string_view a, std::string_view b) const;

protected:
    //! Called when updating starts (true) and ends (false).
    virtual void SetUpdateState(bool updating) {}
    //! Raises EStringListError "List index out of bounds (%d)".
    [[noreturn]] static void IndexError(int index);

private:
    std::string JoinQuoted(char delimiter, char quoteChar) const;
    void SplitQuoted(std::string_view text, char delimiter, char quoteChar);

    char nameValueSeparator_ = '=';
    char delimiter_ = ',';
    char quoteChar_ = '"';
    int updateCount_ = 0;
};

//! The concrete string list: a vector of (text, object) pairs.
class TStringList : public TStrings {
public:
    TStringList() = default;
    explicit TStringList(bool ownsObjects) : ownsObjects_(ownsObjects) {}
    ~TStringList() override;

    int Count() const override { return static_cast<int>(items_.size()); }
    std::string Get(int index) const override;
    void Put(int index, const std::string& text) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    void Clear() override;
    void Delete(int index) override;
    void Insert(int index, const std::string& text) override;
    void InsertObject(int index, const std::string& text, TObject* object) override;
    int Add(const std::string& text) override;
    int AddObject(const std::string& text, TObject* object) override;
    void Exchange(int index1, int index2) override;
    int IndexOf(std::string_view text) const override;

    //! Binary search of a sorted list: true when found; index is the match
    //! or the insertion point.
    virtual bool Find(std::string_view text, int& index) const;
    virtual void Sort();
    using TStringListSortCompare = std::function<int(const TStringList& list, int index1, int index2)>;
    virtual void CustomSort(const TStringListSortCompare& compare);

    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted);
    TDuplicates Duplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates duplicates) { duplicates_ = duplicates; }
    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool caseSensitive);
    //! When true the list deletes the objects of lines it removes or replaces.
    bool OwnsObjects() const { return ownsObjects_; }
    void SetOwnsObjects(bool owns) { ownsObjects_ = owns; }

    int CompareStrings(std::string_view a, std::string_view b) const override;

    //! Fired before and after each change, and around a BeginUpdate/EndUpdate batch.
    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    void SetUpdateState(bool updating) override;
    virtual void Changed();
    virtual void Changing();

private:
    struct Item {
        std::string text;
        TObject* object = nullptr;
    };
    void CheckIndex(int index) const;
    void InsertItem(int index, const std::string& text, TObject* object);
    void SortItems(const std::function<bool(const Item&, const Item&)>& less);

    std::vector<Item> items_;
    TDuplicates duplicates_ = dupIgnore;
    bool sorted_ = false;
    bool caseSensitive_ = false;
    bool ownsObjects_ = false;
};

}  // namespace core
