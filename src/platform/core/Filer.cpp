/*
 * Converts component trees to the binary form stream and back. TWriter writes the signature and
 * then, for each component, its class name, its name, its stored properties and its children,
 * closing each list with the end marker that the reader checks as vaNull. TReader walks the same
 * layout: it creates or finds each component and sets properties through the TPropInfo setters. It
 * records component references as fixups and resolves them once the whole tree exists. Both keep
 * per-walk state in members: the root, ancestor and property path for the writer, and the depth,
 * loaded components, fixups and current property for the reader; the free functions at the end
 * wrap them around memory streams and the text form.
 */
#include "platform/core/Filer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/core/CodePage.h"
#include "platform/core/Collection.h"
#include "platform/core/Currency.h"
#include "platform/core/Strings.h"
#include "platform/core/TypInfo.h"

namespace core {

namespace {

// Nesting of components and sub-objects a form may have; deeper input is
// refused instead of exhausting the stack.
constexpr int kMaxDepth = 200;

// Shared messages of the reader's format checks. Both go through Error, so they come out prefixed
// with the source, the line and the property.
const char* const kInvalidPropertyValue = "Invalid property value";
const char* const kInvalidStream = "Invalid stream format";

// Counts nesting for the scope of a read call and undoes the count on any exit, including a thrown
// error. Callers check depth_ after constructing it, so the current level is included: the 201st
// nested level is refused.
struct DepthGuard {
    explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    int& depth_;
};

// Puts value into slot for one scope and puts the old value back on exit, even on an exception.
// The reader and writer use it so that nested property paths, ancestors and error locations never
// outlive the sub-object they belong to.
template <typename T>
struct Restore {
    Restore(T& slot, T value) : slot_(slot), saved_(slot) { slot_ = std::move(value); }
    ~Restore() { slot_ = std::move(saved_); }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;
    T& slot_;
    T saved_;
};

// Pairs BeginUpdate with EndUpdate, so a collection whose read throws halfway is still taken out
// of update mode.
struct CollectionUpdate {
    explicit CollectionUpdate(TCollection& c) : c_(c) { c_.BeginUpdate(); }
    ~CollectionUpdate() { c_.EndUpdate(); }
    CollectionUpdate(const CollectionUpdate&) = delete;
    CollectionUpdate& operator=(const CollectionUpdate&) = delete;
    TCollection& c_;
};

// True when every byte is below 0x80. WriteString uses it to decide between the narrow and the
// wide encoding.
bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// 80-bit extended precision, as older writers store floats.
double DecodeExtended(const std::uint8_t (&bytes)[10]) {
    // Bytes 0..7 are the little-endian 64-bit mantissa with an explicit integer bit, and bytes
    // 8..9 hold the sign and a 15-bit exponent biased by 16383. For 1.0 the mantissa is
    // 0x8000000000000000 and the exponent 16383, so ldexp(2^63, 16383-16383-63) gives 1. The shift
    // left by one drops the integer bit, so exponent 0x7FFF with no other mantissa bits is
    // infinity and anything else there is NaN. The conversion to double rounds the 64-bit mantissa
    // to 53 bits, and ldexp takes exponents outside double's range to zero or infinity.
    std::uint64_t mantissa = 0;
    for (int i = 7; i >= 0; --i) mantissa = (mantissa << 8) | bytes[i];
    const unsigned signExp = bytes[8] | (static_cast<unsigned>(bytes[9]) << 8);
    const bool negative = (signExp & 0x8000) != 0;
    const int exponent = static_cast<int>(signExp & 0x7FFF);
    double value;
    if (exponent == 0 && mantissa == 0)
        value = 0;
    else if (exponent == 0x7FFF)
        value = (mantissa << 1) == 0 ? HUGE_VAL : std::nan("");
    else
        value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    return negative ? -value : value;
}

// A reference is the name of a component of the root, or "Owner.Name".
TComponent* ResolveReference(TComponent& root, std::string_view reference) {
    // An empty root name never matches, so an empty reference cannot resolve to the root. Without
    // a dot, substr(0, npos) is the whole reference and the lookup is a single FindComponent on
    // root. With a dot, "Frame1.Button1" looks up Frame1 among root's components and then Button1
    // among Frame1's.
    if (SameText(reference, root.Name()) && !root.Name().empty()) return &root;
    const auto dot = reference.find('.');
    TComponent* first = root.FindComponent(reference.substr(0, dot));
    if (dot == std::string_view::npos || first == nullptr) return first;
    return first->FindComponent(reference.substr(dot + 1));
}

// The inverse of ResolveReference. A component owned by the root, or by nothing, is written by its
// bare name. One owned by another component is written as "Owner.Name". An empty result means the
// component cannot be named, and WriteProperty then leaves the property out.
std::string ReferenceName(const TComponent* root, const TComponent& c) {
    if (c.Name().empty()) return std::string();
    if (&c == root || c.Owner() == root || c.Owner() == nullptr) return c.Name();
    if (c.Owner()->Name().empty()) return std::string();
    return c.Owner()->Name() + "." + c.Name();
}

}  // namespace

// ---------------------------------------------------------------------------
// TWriter

template <typename T>
void TWriter::WriteLE(T value) {
    // Stores the low byte first: an int16 of 0x1234 becomes the bytes 34 12. bit_cast to the
    // unsigned type keeps the shifts well defined for negative values.
    std::uint8_t bytes[sizeof(T)];
    auto bits = std::bit_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    WriteBytes(bytes, sizeof(T));
}

void TWriter::WriteSignature() { WriteBytes(kFilerSignature, sizeof kFilerSignature); }

void TWriter::WriteValue(TValueType value) { WriteLE<std::uint8_t>(value); }

// The raw string of names and identifiers carries no value tag, only a length byte. That caps it
// at 255 bytes, and longer input throws rather than being cut short.
void TWriter::WriteStr(std::string_view value) {
    if (value.size() > 255) throw EWriteError("Name too long for a form: " + std::string(value.substr(0, 64)));
    WriteLE<std::uint8_t>(static_cast<std::uint8_t>(value.size()));
    WriteBytes(value.data(), static_cast<std::int64_t>(value.size()));
}

// propPath_ holds the dotted path of the sub-object being written, so the Name property of a Font
// sub-object is written as "Font.Name". ReadProperty splits that path again.
void TWriter::WritePropName(std::string_view name) { WriteStr(propPath_ + std::string(name)); }

// Picks the narrowest tag that holds the value. 100 becomes vaInt8 with one byte, while 200 is
// above INT8_MAX and becomes vaInt16 with the bytes C8 00. The reader sign-extends each width back
// to 64 bits.
void TWriter::WriteInteger(std::int64_t value) {
    if (value >= INT8_MIN && value <= INT8_MAX) {
        WriteValue(vaInt8);
        WriteLE<std::int8_t>(static_cast<std::int8_t>(value));
    } else if (value >= INT16_MIN && value <= INT16_MAX) {
        WriteValue(vaInt16);
        WriteLE<std::int16_t>(static_cast<std::int16_t>(value));
    } else if (value >= INT32_MIN && value <= INT32_MAX) {
        WriteValue(vaInt32);
        WriteLE<std::int32_t>(static_cast<std::int32_t>(value));
    } else {
        WriteValue(vaInt64);
        WriteLE<std::int64_t>(value);
    }
}

// The double is stored as its raw IEEE bits. ReadFloat turns them back with the same bit_cast.
void TWriter::WriteFloat(double value) {
    WriteValue(vaDouble);
    WriteLE<std::int64_t>(std::bit_cast<std::int64_t>(value));
}

void TWriter::WriteSingle(float value) {
    WriteValue(vaSingle);
    WriteLE<std::int32_t>(std::bit_cast<std::int32_t>(value));
}

// scaled is the Currency value already multiplied by Currency::kScale. ReadFloat divides by that
// scale when a currency value meets a float property.
void TWriter::WriteCurrency(std::int64_t scaled) {
    WriteValue(vaCurrency);
    WriteLE<std::int64_t>(scaled);
}

// A date is stored like a double but under its own tag, so ReadVariant can give back a date
// variant.
void TWriter::WriteDate(double oleDate) {
    WriteValue(vaDate);
    WriteLE<std::int64_t>(std::bit_cast<std::int64_t>(oleDate));
}

// Any byte of 0x80 or more sends the text through AnsiToWide and the wide encoding. ASCII text of
// up to 255 bytes uses vaString with a one-byte length, and longer text uses vaLString with a
// 32-bit length.
void TWriter::WriteString(std::string_view value) {
    if (!IsAscii(value)) {
        WriteWideString(AnsiToWide(value));
        return;
    }
    if (value.size() <= 255) {
        WriteValue(vaString);
        WriteLE<std::uint8_t>(static_cast<std::uint8_t>(value.size()));
    } else {
        WriteValue(vaLString);
        WriteLE<std::int32_t>(static_cast<std::int32_t>(value.size()));
    }
    WriteBytes(value.data(), static_cast<std::int64_t>(value.size()));
}

// The length is a count of UTF-16 units, not of bytes, and each unit is written little-endian.
void TWriter::WriteWideString(std::u16string_view value) {
    WriteValue(vaWString);
    WriteLE<std::int32_t>(static_cast<std::int32_t>(value.size()));
    for (char16_t unit : value) WriteLE<std::uint16_t>(unit);
}

// The four reserved words are matched without regard to case and stored as bare tags. ReadIdent
// always returns them in the spellings shown here, so "true" comes back as "True".
void TWriter::WriteIdent(std::string_view ident) {
    if (SameText(ident, "False"))
        WriteValue(vaFalse);
    else if (SameText(ident, "True"))
        WriteValue(vaTrue);
    else if (SameText(ident, "nil"))
        WriteValue(vaNil);
    else if (SameText(ident, "Null"))
        WriteValue(vaNull);
    else {
        WriteValue(vaIdent);
        WriteStr(ident);
    }
}

// The 32-bit size precedes the bytes. The reader checks that size against the bytes left in the
// stream before copying.
void TWriter::WriteBinary(const void* data, std::int64_t size) {
    WriteValue(vaBinary);
    WriteLE<std::int32_t>(static_cast<std::int32_t>(size));
    WriteBytes(data, size);
}

// Each member name is written as a raw string, and an empty name ends the set. The reader stops at
// the first empty name, so a member cannot have an empty name.
void TWriter::WriteSet(const std::vector<std::string>& members) {
    WriteValue(vaSet);
    for (const std::string& m : members) WriteStr(m);
    WriteStr("");
}

// Items are written with an empty property path and no ancestor. Their properties are therefore
// named relative to the item and compared only with their defaults. Each item is its own list, and
// a final list end closes the collection.
void TWriter::WriteCollection(const TCollection& collection) {
    WriteValue(vaCollection);
    Restore path(propPath_, std::string());
    Restore ancestor(ancestor_, static_cast<TPersistent*>(nullptr));
    for (int i = 0; i < collection.Count(); ++i) {
        WriteListBegin();
        WriteProperties(*collection.Items(i));
        WriteListEnd();
    }
    WriteListEnd();
}

// The small integer types go through WriteInteger and are compressed. varLongWord is read as int64
// because its values can exceed int32. varInt64 always gets the full vaInt64 tag, so ReadVariant
// returns a 64-bit variant for it rather than an int32 one.
void TWriter::WriteVariant(const Variant& value) {
    switch (value.VType()) {
    case varEmpty:
        WriteValue(vaNil);
        return;
    case varNull:
        WriteValue(vaNull);
        return;
    case varShortInt:
    case varSmallint:
    case varInteger:
    case varByte:
    case varWord:
        WriteInteger(value.AsInteger());
        return;
    case varLongWord:
        WriteInteger(value.AsInt64());
        return;
    case varInt64:
        WriteValue(vaInt64);
        WriteLE<std::int64_t>(value.AsInt64());
        return;
    case varSingle:
        WriteSingle(static_cast<float>(value.AsDouble()));
        return;
    case varDouble:
        WriteFloat(value.AsDouble());
        return;
    case varCurrency:
        WriteCurrency(value.AsCurrency().value);
        return;
    case varDate:
        WriteDate(value.AsDateTime());
        return;
    case varBoolean:
        WriteBoolean(value.AsBoolean());
        return;
    case varString:
        WriteString(value.AnsiRef());
        return;
    case varOleStr:
        WriteWideString(value.WideRef());
        return;
    default:
        break;
    }
    throw EWriteError("A variant of this type cannot be stored in a form");
}

// Only the write callback is used here. A property with no data, or no writer callback, is left
// out of the stream entirely.
void TWriter::DefineProperty(std::string_view name, const std::function<void(TReader&)>&,
                             const std::function<void(TWriter&)>& writeData, bool hasData) {
    if (!hasData || !writeData) return;
    WritePropName(name);
    writeData(*this);
}

void TWriter::DefineBinaryProperty(std::string_view name, const std::function<void(TStream&)>&,
                                   const std::function<void(TStream&)>& writeData, bool hasData) {
    // The data goes to a memory stream first, because WriteBinary needs the size before the bytes.
    if (!hasData || !writeData) return;
    WritePropName(name);
    TMemoryStream data;
    writeData(data);
    WriteBinary(data.Memory(), data.Size());
}

void TWriter::WriteRootComponent(TComponent& root) { WriteDescendent(root, nullptr); }

// The root is written with no prefix byte. rootAncestor_ stays set for the whole walk, so
// WriteComponent can look up each child's counterpart in it.
void TWriter::WriteDescendent(TComponent& root, TComponent* ancestor) {
    root_ = &root;
    rootAncestor_ = ancestor;
    WriteSignature();
    WriteComponentBody(root, ancestor, 0);
}

// The counterpart is looked up by name among the ancestor root's components. A match marks the
// child as inherited and makes its properties compare against that counterpart.
void TWriter::WriteComponent(TComponent& component) {
    TComponent* ancestor = nullptr;
    if (rootAncestor_ != nullptr && !component.Name().empty())
        ancestor = rootAncestor_->FindComponent(component.Name());
    WriteComponentBody(component, ancestor, ancestor != nullptr ? ffInherited : 0);
}

void TWriter::WriteComponentBody(TComponent& component, TComponent* ancestor, int flags) {
    const TClassInfo* cls = ClassInfoOf(component);
    if (cls == nullptr) throw EWriteError("Class " + component.ClassName() + " is not registered for streaming");
    // The prefix byte is written only when there are flags. Its high nibble is all ones, which is
    // how ReadPrefix tells it from the length byte of the class name.
    if (flags != 0) WriteLE<std::uint8_t>(static_cast<std::uint8_t>(0xF0 | flags));
    // The root keeps its own class name (a form class is read into an
    // existing instance); any other component is created by registered name.
    WriteStr(&component == root_ ? component.ClassName() : cls->name);
    // The component's name follows its class name as a raw string.
    WriteStr(component.Name());
    {
        // A counterpart of another class cannot be compared property by property, so the
        // properties are then written against the defaults. The Restore limits the ancestor to
        // this component's own properties; its children find their ancestors through
        // rootAncestor_.
        if (ancestor != nullptr && ClassInfoOf(*ancestor) != cls) ancestor = nullptr;
        Restore keep(ancestor_, static_cast<TPersistent*>(ancestor));
        WriteProperties(component);
    }
    // The first list end closes the properties. Each child reported by GetChildren is then written
    // recursively, and the second list end closes the children.
    WriteListEnd();
    component.GetChildren([this](TComponent* child) { WriteComponent(*child); }, root_);
    WriteListEnd();
}

// An unregistered class writes no published properties, but DefineProperties still runs, so custom
// data is stored for every instance. A property whose stored predicate returns false is skipped.
void TWriter::WriteProperties(TPersistent& instance) {
    if (const TClassInfo* cls = ClassInfoOf(instance)) {
        TPersistent* ancestor = ancestor_;
        if (ancestor != nullptr && ClassInfoOf(*ancestor) != cls) ancestor = nullptr;
        for (const TPropInfo* prop : GetPropList(*cls)) {
            if (prop->stored && !prop->stored(instance)) continue;
            WriteProperty(instance, *prop, ancestor);
        }
    }
    instance.DefineProperties(*this);
}

namespace {

// Two collections are equal for the writer when they store the same bytes.
std::string CollectionImage(const TCollection& collection) {
    // A separate writer serializes the collection, and two collections count as equal when their
    // serialized bytes match.
    TMemoryStream stream;
    TWriter writer(stream);
    writer.WriteCollection(collection);
    return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
}

}  // namespace

// Class-typed properties are handled before the default check. A collection is written as one
// value unless it equals the ancestor's collection or, with no ancestor, is empty. Any other
// sub-object has its properties written inline under a "Name." path prefix, compared against the
// ancestor's matching sub-object. A null sub-object writes nothing.
void TWriter::WriteProperty(TPersistent& instance, const TPropInfo& prop, TPersistent* ancestor) {
    if (prop.kind == TTypeKind::tkClass) {
        TPersistent* object = prop.getObj(instance);
        if (object == nullptr) return;
        TPersistent* ancestorObject = ancestor != nullptr ? prop.getObj(*ancestor) : nullptr;
        if (auto* collection = dynamic_cast<TCollection*>(object)) {
            auto* ancestorCollection = dynamic_cast<TCollection*>(ancestorObject);
            if (ancestorCollection != nullptr ? CollectionImage(*collection) == CollectionImage(*ancestorCollection)
                                              : collection->Count() == 0)
                return;
            WritePropName(prop.name);
            WriteCollection(*collection);
            return;
        }
        Restore path(propPath_, propPath_ + prop.name + ".");
        Restore keep(ancestor_, ancestorObject);
        WriteProperties(*object);
        return;
    }
    // Properties that IsDefaultPropValue reports as unchanged from the default or the ancestor are
    // left out, so reading them leaves the value the object already has.
    if (IsDefaultPropValue(instance, prop, ancestor)) return;
    switch (prop.kind) {
    case TTypeKind::tkBool:
        WritePropName(prop.name);
        WriteBoolean(prop.getOrd(instance) != 0);
        return;
    case TTypeKind::tkInteger: {
        const std::int64_t value = prop.getOrd(instance);
        std::string ident;
        WritePropName(prop.name);
        // toIdent may map the value to a symbolic name. ReadPropValue maps it back with fromIdent.
        if (prop.toIdent && prop.toIdent(value, ident))
            WriteIdent(ident);
        else
            WriteInteger(value);
        return;
    }
    case TTypeKind::tkEnumeration: {
        const std::string ident = prop.enumInfo().Name(prop.getOrd(instance));
        // An ordinal without a name throws before the property name is written, so the stream is
        // never left with a name and no value.
        if (ident.empty()) throw EWriteError("Property " + prop.name + ": value out of its enumeration");
        WritePropName(prop.name);
        WriteIdent(ident);
        return;
    }
    case TTypeKind::tkSet: {
        const TEnumInfo& info = prop.enumInfo();
        // Bit i of the ordinal stands for the i-th enumeration name. Only the first 64 names can
        // be represented.
        const auto bits = static_cast<std::uint64_t>(prop.getOrd(instance));
        std::vector<std::string> members;
        for (std::size_t i = 0; i < info.names.size() && i < 64; ++i)
            if ((bits >> i) & 1U) members.push_back(info.names[i]);
        WritePropName(prop.name);
        WriteSet(members);
        return;
    }
    case TTypeKind::tkFloat:
        WritePropName(prop.name);
        WriteFloat(prop.getFloat(instance));
        return;
    case TTypeKind::tkString:
        WritePropName(prop.name);
        WriteString(prop.getStr(instance));
        return;
    case TTypeKind::tkWString:
        WritePropName(prop.name);
        WriteWideString(prop.getWStr(instance));
        return;
    case TTypeKind::tkVariant:
        WritePropName(prop.name);
        WriteVariant(prop.getVar(instance));
        return;
    case TTypeKind::tkComponent: {
        auto* target = dynamic_cast<TComponent*>(prop.getObj(instance));
        // A null target is written as "nil". A target that ReferenceName cannot name leaves the
        // property out.
        const std::string reference = target != nullptr ? ReferenceName(root_, *target) : "nil";
        if (reference.empty()) return;  // an unnamed component cannot be referred to
        WritePropName(prop.name);
        WriteIdent(reference);
        return;
    }
    case TTypeKind::tkMethod: {
        // The stored value is the name of the handler method recorded on the component.
        // ReadPropValue sets that name with SetEventMethodName, and this call reads it back. An
        // unassigned event, or an instance that is not a component, writes "nil".
        auto* component = dynamic_cast<TComponent*>(&instance);
        const std::string method = component != nullptr && prop.eventAssigned(instance)
            ? component->EventMethodName(prop.name)
            : std::string();
        WritePropName(prop.name);
        WriteIdent(method.empty() ? "nil" : method);
        return;
    }
    // Class properties are handled before the switch. This case only makes the switch cover every
    // kind.
    case TTypeKind::tkClass:
        return;
    }
}

// ---------------------------------------------------------------------------
// TReader

void TReader::SetSource(std::string name, TLineMap lines) {
    // The source name and line map are used only for error messages.
    source_ = std::move(name);
    lines_ = std::move(lines);
}

int TReader::LineAt(std::int64_t offset) const {
    int line = 0;
    for (const auto& [start, l] : lines_) {
        if (start > offset) break;
        line = l;
    }
    return line;
}

// The offset of the property being read is preferred over the stream position, so an error found
// partway through a value points at the line where the property starts. The message looks like
// "Form1.txt(12): Invalid property value (property Caption)".
std::string TReader::Located(const std::string& message) const {
    std::string where = source_.empty() ? std::string("form") : source_;
    if (const int line = LineAt(propOffset_ >= 0 ? propOffset_ : stream_.Position()); line > 0)
        where += "(" + std::to_string(line) + ")";
    if (!propName_.empty()) return where + ": " + message + " (property " + propName_ + ")";
    return where + ": " + message;
}

// Every read check ends here, so all of them throw EReadError with the location attached and never
// return.
void TReader::Error(const std::string& message) const { throw EReadError(Located(message)); }

void TReader::ReadBytes(void* data, std::int64_t size) {
    if (stream_.Read(data, size) != size) Error("Unexpected end of the form");
}

// ReadLE is the inverse of WriteLE. Walking from the last byte down puts bytes[sizeof(T)-1] in the
// highest position, so 34 12 reads as 0x1234. A short read throws through ReadBytes.
template <typename T>
T TReader::ReadLE() {
    std::uint8_t bytes[sizeof(T)];
    ReadBytes(bytes, sizeof(T));
    std::make_unsigned_t<T> bits = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) bits = static_cast<std::make_unsigned_t<T>>((bits << 8) | bytes[i]);
    return std::bit_cast<T>(bits);
}

// Refuses negative lengths and lengths longer than the bytes left. A corrupt 32-bit length
// therefore fails before a buffer of that size is allocated.
void TReader::CheckSize(std::int64_t size) {
    if (size < 0 || size > stream_.Size() - stream_.Position()) Error("Unexpected end of the form");
}

void TReader::ReadSignature() {
    char signature[sizeof kFilerSignature];
    if (stream_.Read(signature, sizeof signature) != sizeof signature ||
        std::memcmp(signature, kFilerSignature, sizeof signature) != 0)
        ErrorOf<EInvalidImage>(kInvalidStream);
}

// Any tag above vaDouble is refused here. Every switch over the value that ReadValue returns
// therefore sees only known tags.
TValueType TReader::ReadValue() {
    const auto value = ReadLE<std::uint8_t>();
    if (value > vaDouble) Error(kInvalidStream);
    return static_cast<TValueType>(value);
}

// Peeks at the next tag by reading it and stepping back one byte.
TValueType TReader::NextValue() {
    const TValueType value = ReadValue();
    stream_.Seek(-1, soCurrent);
    return value;
}

void TReader::ReadListBegin() {
    if (ReadValue() != vaList) Error(kInvalidPropertyValue);
}

void TReader::ReadListEnd() {
    if (ReadValue() != vaNull) Error(kInvalidPropertyValue);
}

std::int64_t TReader::ReadInteger() {
    switch (ReadValue()) {
    case vaInt8:
        return ReadLE<std::int8_t>();
    case vaInt16:
        return ReadLE<std::int16_t>();
    case vaInt32:
        return ReadLE<std::int32_t>();
    case vaInt64:
        return ReadLE<std::int64_t>();
    default:
        Error(kInvalidPropertyValue);
    }
}

bool TReader::ReadBoolean() {
    switch (ReadValue()) {
    case vaTrue:
        return true;
    case vaFalse:
        return false;
    default:
        Error(kInvalidPropertyValue);
    }
}

// The tag is peeked first because ReadInteger reads the tag itself. Integers are accepted for
// float properties and widened to double.
double TReader::ReadFloat() {
    switch (NextValue()) {
    case vaInt8:
    case vaInt16:
    case vaInt32:
    case vaInt64:
        return static_cast<double>(ReadInteger());
    default:
        break;
    }
    switch (ReadValue()) {
    case vaExtended: {
        std::uint8_t bytes[10];
        ReadBytes(bytes, sizeof bytes);
        return DecodeExtended(bytes);
    }
    case vaDouble:
    case vaDate:
        return std::bit_cast<double>(ReadLE<std::int64_t>());
    case vaSingle:
        // A single is widened from float to double on return.
        return std::bit_cast<float>(ReadLE<std::int32_t>());
    case vaCurrency:
        return static_cast<double>(ReadLE<std::int64_t>()) / Currency::kScale;
    default:
        Error(kInvalidPropertyValue);
    }
}

std::int64_t TReader::ReadCurrency() {
    if (ReadValue() != vaCurrency) Error(kInvalidPropertyValue);
    return ReadLE<std::int64_t>();
}

// The length is at most 255 and is not checked against the stream, so a short stream is caught by
// ReadBytes.
std::string TReader::ReadStr() {
    const auto length = ReadLE<std::uint8_t>();
    std::string text(length, '\0');
    ReadBytes(text.data(), length);
    return text;
}

std::u16string TReader::ReadWideString() {
    const TValueType type = ReadValue();
    if (type == vaWString) {
        const auto count = ReadLE<std::int32_t>();
        // The multiplication is done in 64 bits, so a count near INT32_MAX cannot overflow before
        // the check. A negative count fails the check.
        CheckSize(static_cast<std::int64_t>(count) * 2);
        std::u16string text(static_cast<std::size_t>(count), u'\0');
        for (char16_t& unit : text) unit = static_cast<char16_t>(ReadLE<std::uint16_t>());
        return text;
    }
    const std::string bytes = ReadStringOf(type);
    // The narrow encodings are converted too: UTF-8 through Utf8ToWide, everything else as ANSI.
    return type == vaUTF8String ? Utf8ToWide(bytes) : AnsiToWide(bytes);
}

// The caller has already consumed the tag and passes it in. vaString has a one-byte length, while
// vaLString and vaUTF8String have a 32-bit length.
std::string TReader::ReadStringOf(TValueType type) {
    std::int64_t length;
    switch (type) {
    case vaString:
        length = ReadLE<std::uint8_t>();
        break;
    case vaLString:
    case vaUTF8String:
        length = ReadLE<std::int32_t>();
        break;
    default:
        Error(kInvalidPropertyValue);
    }
    CheckSize(length);
    std::string text(static_cast<std::size_t>(length), '\0');
    ReadBytes(text.data(), length);
    return text;
}

// Every string encoding ends up as ANSI text. Wide strings are narrowed with WideToAnsi, and UTF-8
// goes through UTF-16 to ANSI.
std::string TReader::ReadString() {
    const TValueType type = NextValue();
    if (type == vaWString) return WideToAnsi(ReadWideString());
    ReadValue();
    std::string text = ReadStringOf(type);
    return type == vaUTF8String ? WideToAnsi(Utf8ToWide(text)) : text;
}

std::string TReader::ReadIdent() {
    switch (ReadValue()) {
    case vaIdent:
        return ReadStr();
    case vaFalse:
        return "False";
    case vaTrue:
        return "True";
    case vaNil:
        return "nil";
    case vaNull:
        return "Null";
    default:
        Error(kInvalidPropertyValue);
    }
}

void TReader::ReadBinary(TStream& into) {
    if (ReadValue() != vaBinary) Error(kInvalidPropertyValue);
    const auto size = ReadLE<std::int32_t>();
    CheckSize(size);
    into.CopyFrom(stream_, size);
}

// Existing items are cleared and one item is added per stored list. Item properties go through
// ReadProperty directly, so a collection adds one level to the depth count.
void TReader::ReadCollection(TCollection& collection) {
    if (ReadValue() != vaCollection) Error(kInvalidPropertyValue);
    DepthGuard depth(depth_);
    if (depth_ > kMaxDepth) Error("Form nested too deeply");
    CollectionUpdate update(collection);
    collection.Clear();
    while (!EndOfList()) {
        // An item may be preceded by its order, which only ancestors use.
        switch (NextValue()) {
        case vaInt8:
        case vaInt16:
        case vaInt32:
            ReadInteger();
            break;
        default:
            break;
        }
        TCollectionItem* item = collection.Add();
        ReadListBegin();
        while (!EndOfList()) ReadProperty(*item);
        ReadListEnd();
    }
    ReadListEnd();
}

// Tags of up to 32 bits give an int32 variant and vaInt64 gives an int64 one, matching how
// WriteVariant stores them. A single is narrowed back to float, and a date keeps its date type.
Variant TReader::ReadVariant() {
    switch (NextValue()) {
    case vaNil:
        ReadValue();
        return Variant();
    case vaNull:
        ReadValue();
        return Variant::Null();
    case vaInt8:
    case vaInt16:
    case vaInt32:
        return Variant(static_cast<std::int32_t>(ReadInteger()));
    case vaInt64:
        return Variant(ReadInteger());
    case vaExtended:
    case vaDouble:
        return Variant(ReadFloat());
    case vaSingle:
        return Variant(static_cast<float>(ReadFloat()));
    case vaCurrency:
        return Variant(Currency::FromScaled(ReadCurrency()));
    case vaDate:
        return Variant::FromDateTime(ReadFloat());
    case vaFalse:
    case vaTrue:
        return Variant(ReadBoolean());
    case vaString:
    case vaLString:
        return Variant(ReadString());
    case vaWString:
    case vaUTF8String:
        return Variant(ReadWideString());
    default:
        Error(kInvalidPropertyValue);
    }
}

// Peeks the raw byte without validating it. A vaNull byte ends the current list.
bool TReader::EndOfList() {
    const auto byte = ReadLE<std::uint8_t>();
    stream_.Seek(-1, soCurrent);
    return byte == vaNull;
}

// A prefix byte has all four high bits set, and its low four bits are the flags. With ffChildPos
// an integer follows, and it is returned through childPos. Any other byte is put back and the
// result is 0.
int TReader::ReadPrefix(std::int64_t& childPos) {
    childPos = -1;
    std::uint8_t byte = 0;
    if (stream_.Read(&byte, 1) != 1) Error("Unexpected end of the form");
    if ((byte & 0xF0) != 0xF0) {
        stream_.Seek(-1, soCurrent);
        return 0;
    }
    const int flags = byte & 0x0F;
    if ((flags & ffChildPos) != 0) childPos = ReadInteger();
    return flags;
}

void TReader::DefineProperty(std::string_view name, const std::function<void(TReader&)>& readData,
                             const std::function<void(TWriter&)>&, bool) {
    // Only the first definer whose name matches the property being read consumes its value.
    // defined_ tells ReadProperty that the value was taken.
    if (defined_ || definedName_ == nullptr || !readData || !SameText(name, *definedName_)) return;
    readData(*this);
    defined_ = true;
}

void TReader::DefineBinaryProperty(std::string_view name, const std::function<void(TStream&)>& readData,
                                   const std::function<void(TStream&)>&, bool) {
    // The data is copied into a memory stream and rewound, so the callback reads it from the
    // start.
    if (defined_ || definedName_ == nullptr || !readData || !SameText(name, *definedName_)) return;
    TMemoryStream data;
    ReadBinary(data);
    data.SetPosition(0);
    readData(data);
    defined_ = true;
}

// The stored class must be the root's own class or one it inherits from. Component references are
// resolved only after the whole tree has been read, so a reference can point forward to a
// component that appears later in the stream.
TComponent* TReader::ReadRootComponent(TComponent& root) {
    root_ = &root;
    loaded_.clear();
    fixups_.clear();
    try {
        ReadSignature();
        std::int64_t childPos;
        ReadPrefix(childPos);
        const std::string className = ReadStr();
        const std::string name = ReadStr();
        const TClassInfo* stored = FindClassInfo(className);
        const TClassInfo* actual = ClassInfoOf(root);
        // The class names are compared by text first. Registered class info is only needed when
        // the names differ.
        if (!SameText(className, root.ClassName()) &&
            (stored == nullptr || actual == nullptr || !actual->InheritsFrom(*stored)))
            ErrorOf<EClassNotFound>("The form is of class " + className + ", not " + root.ClassName());
        root.SetReading(true);
        loaded_.push_back(&root);
        if (!name.empty() && !SameText(name, root.Name())) root.SetName(name);
        ReadProperties(root);
        while (!EndOfList()) ReadComponentInto(&root);
        ReadListEnd();
        for (const Fixup& fixup : fixups_) {
            // The property name and offset are set to where the reference was read, so an
            // unresolved name is reported at that line.
            propName_ = fixup.prop->name;
            propOffset_ = fixup.offset;
            TComponent* target = ResolveReference(root, fixup.reference);
            // accepts rejects a component of the wrong class for the property.
            if (target == nullptr || !fixup.prop->accepts(target))
                Error("No component named " + fixup.reference + " to refer to");
            fixup.prop->setObj(*fixup.instance, target);
        }
        propName_.clear();
        propOffset_ = -1;
    } catch (...) {
        // What was read stays owned by root; none of it is left half-loaded.
        // Success takes a different way out (SetReading and Loaded), so this
        // stays a handler of the failure rather than a guard.
        for (TComponent* c : loaded_) c->state_ -= TComponentState{csLoading, csReading};
        loaded_.clear();
        throw;
    }
    // Every component leaves the reading state before any Loaded runs, and Loaded then runs in
    // reading order, root first.
    const std::vector<TComponent*> loaded = std::move(loaded_);
    for (TComponent* c : loaded) c->SetReading(false);
    for (TComponent* c : loaded) c->Loaded();
    return &root;
}

// propName_ is cleared and the offset is set to the component's start, so errors here are not
// blamed on the parent's last property. An inherited component already exists in the root and is
// found by name. Any other component is created from its registered class with the root as owner.
TComponent* TReader::ReadComponentInto(TComponent* parent) {
    DepthGuard depth(depth_);
    if (depth_ > kMaxDepth) Error("Form nested too deeply");
    propName_.clear();
    propOffset_ = stream_.Position();
    std::int64_t childPos;
    const int flags = ReadPrefix(childPos);
    const std::string className = ReadStr();
    const std::string name = ReadStr();
    TComponent* component = nullptr;
    if ((flags & ffInherited) != 0) {
        component = root_->FindComponent(name);
        if (component == nullptr) Error("Ancestor for '" + name + "' not found");
        component->SetReading(true);
        loaded_.push_back(component);
    } else {
        const TClassInfo* cls = FindClassInfo(className);
        if (cls == nullptr || !cls->create) ErrorOf<EClassNotFound>("Class " + className + " not found");
        // created owns the new component until its name is accepted. release() then hands it over,
        // and it is recorded in loaded_.
        ComponentPtr<TComponent> created(cls->create(root_));
        created->SetReading(true);
        try {
            created->SetName(name);
        } catch (const Exception& e) {
            // A refused name, such as a duplicate, is reported with the form's location.
            Error(e.Message());
        }
        component = created.release();
        loaded_.push_back(component);
    }
    component->SetParentComponent(parent);
    // The form class's field of that name refers to the component.
    if (const TFieldInfo* field = FindField(*root_, component->Name()); field != nullptr)
        if (!field->set(*root_, component))
            Error("Field " + field->name + " of " + root_->ClassName() + " is not of class " + className);
    ReadProperties(*component);
    while (!EndOfList()) ReadComponentInto(component);
    ReadListEnd();
    return component;
}

// Each nested sub-object counts against kMaxDepth like a component does.
void TReader::ReadProperties(TPersistent& instance) {
    DepthGuard depth(depth_);
    if (depth_ > kMaxDepth) Error("Form nested too deeply");
    while (!EndOfList()) ReadProperty(instance);
    ReadListEnd();
}

void TReader::ReadProperty(TPersistent& instance) {
    // Both Restores run on every exit, so an error raised by a nested read keeps its own location
    // and the outer property's values come back afterwards.
    Restore offset(propOffset_, stream_.Position());
    Restore name(propName_, ReadStr());
    try {
        if (propName_.empty()) Error(kInvalidStream);
        // "Font.Name": walk the sub-objects to the last part.
        TPersistent* object = &instance;
        std::string_view rest = propName_;
        // Each dotted prefix must be a class property of the current object. For "Font.Name",
        // object becomes the Font sub-object and rest becomes "Name". If a prefix is not such a
        // property, the walk stops and the rest, dots included, is looked up as one name.
        for (auto dot = rest.find('.'); dot != std::string_view::npos; dot = rest.find('.')) {
            const TPropInfo* p = GetPropInfo(*object, rest.substr(0, dot));
            if (p == nullptr || p->kind != TTypeKind::tkClass) break;
            object = p->getObj(*object);
            if (object == nullptr) Error(kInvalidPropertyValue);
            rest.remove_prefix(dot + 1);
        }
        if (const TPropInfo* p = GetPropInfo(*object, rest)) {
            ReadPropValue(*object, *p);
            return;
        }
        // A name with no published property goes to DefineProperties, which matches it against
        // definedName_. If no definer takes the value, the property is reported as missing.
        const std::string last(rest);
        Restore definedName(definedName_, &last);
        Restore defined(defined_, false);
        object->DefineProperties(*this);
        if (!defined_) ErrorOf<EFilerError>("Property " + propName_ + " does not exist");
    } catch (const EReadError&) {
        // EReadError already carries its location and is rethrown unchanged.
        throw;
    } catch (Exception& e) {
        // A setter refused the value: the same error, told where it was.
        e.SetMessage(Located(e.Message()));
        throw;
    }
}

void TReader::ReadPropValue(TPersistent& instance, const TPropInfo& prop) {
    // Class and method properties are set through their own hooks, so they skip the setter check.
    // Any other kind needs at least one setter to be writable.
    const bool readOnly = prop.kind == TTypeKind::tkClass ? false
        : prop.kind == TTypeKind::tkMethod
        ? false
        : !(prop.setOrd || prop.setFloat || prop.setStr || prop.setWStr || prop.setVar || prop.setObj);
    if (readOnly) Error("Property " + prop.name + " is read-only");
    switch (prop.kind) {
    case TTypeKind::tkBool:
        prop.setOrd(instance, ReadBoolean() ? 1 : 0);
        return;
    case TTypeKind::tkInteger: {
        if (NextValue() == vaIdent) {
            std::int64_t value = 0;
            if (!prop.fromIdent || !prop.fromIdent(ReadIdent(), value)) Error(kInvalidPropertyValue);
            prop.setOrd(instance, value);
            return;
        }
        prop.setOrd(instance, ReadInteger());
        return;
    }
    case TTypeKind::tkEnumeration: {
        // Value returns a negative number for a name outside the enumeration.
        const int ordinal = prop.enumInfo().Value(ReadIdent());
        if (ordinal < 0) Error(kInvalidPropertyValue);
        prop.setOrd(instance, ordinal);
        return;
    }
    case TTypeKind::tkSet: {
        if (ReadValue() != vaSet) Error(kInvalidPropertyValue);
        const TEnumInfo& info = prop.enumInfo();
        std::uint64_t bits = 0;
        for (std::string member = ReadStr(); !member.empty(); member = ReadStr()) {
            const int ordinal = info.Value(member);
            // Only ordinals 0..63 fit in the 64-bit set value.
            if (ordinal < 0 || ordinal >= 64) Error(kInvalidPropertyValue);
            bits |= std::uint64_t{1} << ordinal;
        }
        prop.setOrd(instance, static_cast<std::int64_t>(bits));
        return;
    }
    case TTypeKind::tkFloat:
        prop.setFloat(instance, ReadFloat());
        return;
    case TTypeKind::tkString:
        prop.setStr(instance, ReadString());
        return;
    case TTypeKind::tkWString:
        prop.setWStr(instance, ReadWideString());
        return;
    case TTypeKind::tkVariant:
        prop.setVar(instance, ReadVariant());
        return;
    case TTypeKind::tkComponent: {
        // The reference is stored as a fixup and resolved after the whole tree is read, together
        // with the offset used in any error about it. "nil" is applied at once.
        const std::int64_t at = propOffset_;
        const std::string reference = ReadIdent();
        if (SameText(reference, "nil"))
            prop.setObj(instance, nullptr);
        else
            fixups_.push_back(Fixup{&instance, &prop, reference, at});
        return;
    }
    case TTypeKind::tkMethod: {
        const std::string method = ReadIdent();
        auto* component = dynamic_cast<TComponent*>(&instance);
        // "nil" clears the handler and the recorded method name.
        if (SameText(method, "nil")) {
            prop.clearEvent(instance);
            if (component != nullptr) component->SetEventMethodName(prop.name, "");
            return;
        }
        // Handlers are looked up on the root and bound to it. setEvent returns false when the
        // method's signature does not fit the event. The recorded name is what WriteProperty
        // writes back.
        const TMethodInfo* found = FindMethod(*root_, method);
        if (found == nullptr) ErrorOf<EMethodNotFound>("Method " + method + " not found");
        if (!prop.setEvent(instance, found->bind(*root_)))
            Error("Method " + method + " does not match the event " + prop.name);
        if (component != nullptr) component->SetEventMethodName(prop.name, method);
        return;
    }
    case TTypeKind::tkClass: {
        // Only collections are read as class values. Other sub-objects arrive as dotted property
        // names through ReadProperty.
        auto* collection = dynamic_cast<TCollection*>(prop.getObj(instance));
        if (collection == nullptr) Error(kInvalidPropertyValue);
        ReadCollection(*collection);
        return;
    }
    }
}

// ---------------------------------------------------------------------------

std::string ComponentToBinary(TComponent& component, TComponent* ancestor) {
    // The stream's bytes are copied into a string, including the signature.
    TMemoryStream stream;
    TWriter writer(stream);
    writer.WriteDescendent(component, ancestor);
    return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
}

std::string ComponentToText(TComponent& component, TComponent* ancestor) {
    // The component is written to binary first, and ObjectBinaryToText turns that into text.
    return ObjectBinaryToText(ComponentToBinary(component, ancestor));
}

namespace {

// The binary is copied into a memory stream and rewound before reading. Without the rewind, the
// reader would start at the end of the data.
void ReadFromBinary(TComponent& root, std::string_view binary, const std::string& sourceName, TLineMap lines) {
    TMemoryStream stream;
    stream.WriteBuffer(binary.data(), static_cast<std::int64_t>(binary.size()));
    stream.SetPosition(0);
    TReader reader(stream);
    reader.SetSource(sourceName, std::move(lines));
    reader.ReadRootComponent(root);
}

}  // namespace

// No line map is given, so errors from binary input name only the source, with no line.
void ReadComponentFromBinary(TComponent& root, std::string_view binary, const std::string& sourceName) {
    ReadFromBinary(root, binary, sourceName, {});
}

void ReadComponentFromText(TComponent& root, std::string_view text, const std::string& sourceName) {
    TLineMap lines;
    std::string binary;
    // ObjectTextToBinary fills lines with the binary offsets of the text lines, so reader errors
    // can name the line in the text.
    binary = ObjectTextToBinary(text, &lines, sourceName);
    ReadFromBinary(root, binary, sourceName, std::move(lines));
}

}  // namespace core
