// Component streaming: TFiler, TReader and TWriter over the binary form
// format, and the conversion between that format and form text.
//
// The binary format starts with the signature "TPF0". A component is an
// optional flags byte (0xF0 | ffInherited / ffChildPos / ffInline, then the
// child position when ffChildPos), its class name and name as short strings,
// its properties (name as a short string, then a tagged value) up to a
// vaNull, its nested components, and a closing vaNull. Values are tagged by
// TValueType; integers take the smallest of 8, 16, 32 or 64 bits, strings
// without characters above 127 are 8-bit, others UTF-16.
//
// Reading follows the platform's order: every component read is marked
// csLoading/csReading before its properties are set and nested in its
// parent; component references are resolved once the whole tree is read;
// then csReading is cleared on all of them and Loaded is called on each in
// the order they were read (the root first).
//
// Errors are EReadError (or a descendant: EClassNotFound, EMethodNotFound,
// EInvalidImage) naming the source, the line of form text when the stream
// came from text, and the property. A truncated or hostile stream raises
// one of them; it never reads out of bounds or allocates by a size it has
// not checked against what is left of the stream.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/core/Variant.h"

namespace core {

class TCollection;
class TReader;
class TWriter;
struct TPropInfo;

TARVO_DECLARE_EXCEPTION(EFilerError, EReadError);
TARVO_DECLARE_EXCEPTION(EClassNotFound, EFilerError);
TARVO_DECLARE_EXCEPTION(EMethodNotFound, EFilerError);
TARVO_DECLARE_EXCEPTION(EInvalidImage, EFilerError);
//! A syntax error in form text, with its line.
TARVO_DECLARE_EXCEPTION(EParserError, EConvertError);

enum TValueType : std::uint8_t {
    vaNull = 0,
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,
    vaSet = 11,
    vaLString = 12,
    vaNil = 13,
    vaCollection = 14,
    vaSingle = 15,
    vaCurrency = 16,
    vaDate = 17,
    vaWString = 18,
    vaInt64 = 19,
    vaUTF8String = 20,
    vaDouble = 21,
};

enum TFilerFlag { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

inline constexpr char kFilerSignature[4] = {'T', 'P', 'F', '0'};

//! Maps offsets of a binary form to the lines of the form text it came
//! from, so that reading errors can name the line.
using TLineMap = std::vector<std::pair<std::int64_t, int>>;

class TFiler {
public:
    explicit TFiler(TStream& stream) : stream_(stream) {}
    virtual ~TFiler() = default;
    TFiler(const TFiler&) = delete;
    TFiler& operator=(const TFiler&) = delete;

    TStream& Stream() const { return stream_; }
    TComponent* Root() const { return root_; }
    //! While writing a descendant form: the ancestor's counterpart of the
    //! object being written; nullptr otherwise.
    TPersistent* Ancestor() const { return ancestor_; }
    void SetAncestor(TPersistent* ancestor) { ancestor_ = ancestor; }

    //! Data of the object that is not a published property: read by
    //! readData, written by writeData when hasData.
    virtual void DefineProperty(std::string_view name, const std::function<void(TReader&)>& readData,
                                const std::function<void(TWriter&)>& writeData, bool hasData) = 0;
    //! The same for raw bytes, stored as a binary value ({ hex } in text).
    virtual void DefineBinaryProperty(std::string_view name, const std::function<void(TStream&)>& readData,
                                      const std::function<void(TStream&)>& writeData, bool hasData) = 0;

protected:
    TStream& stream_;
    TComponent* root_ = nullptr;
    TPersistent* ancestor_ = nullptr;
};

class TWriter : public TFiler {
public:
    using TFiler::TFiler;

    void WriteSignature();
    //! The signature and root with everything it stores.
    void WriteRootComponent(TComponent& root);
    //! As WriteRootComponent, leaving out what equals ancestor (an
    //! inherited form); components the ancestor has are written "inherited".
    void WriteDescendent(TComponent& root, TComponent* ancestor);
    void WriteComponent(TComponent& component);
    //! The stored properties of instance, with the current property prefix.
    void WriteProperties(TPersistent& instance);

    void WriteValue(TValueType value);
    void WriteListBegin() { WriteValue(vaList); }
    void WriteListEnd() { WriteValue(vaNull); }
    void WriteInteger(std::int64_t value);
    void WriteBoolean(bool value) { WriteValue(value ? vaTrue : vaFalse); }
    void WriteFloat(double value);
    void WriteSingle(float value);
    void WriteCurrency(std::int64_t scaled);
    void WriteDate(double oleDate);
    //! Text in the system code page.
    void WriteString(std::string_view value);
    void WriteWideString(std::u16string_view value);
    void WriteIdent(std::string_view ident);
    void WriteBinary(const void* data, std::int64_t size);
    void WriteSet(const std::vector<std::string>& members);
    void WriteCollection(const TCollection& collection);
    //! Empty as vaNil, Null as vaNull, then by type; EWriteError for a
    //! variant the format cannot hold (arrays, interfaces).
    void WriteVariant(const Variant& value);
    //! A short string (names): at most 255 bytes.
    void WriteStr(std::string_view value);
    void WritePropName(std::string_view name);

    void DefineProperty(std::string_view name, const std::function<void(TReader&)>& readData,
                        const std::function<void(TWriter&)>& writeData, bool hasData) override;
    void DefineBinaryProperty(std::string_view name, const std::function<void(TStream&)>& readData,
                              const std::function<void(TStream&)>& writeData, bool hasData) override;

private:
    void WriteComponentBody(TComponent& component, TComponent* ancestor, int flags);
    void WriteProperty(TPersistent& instance, const TPropInfo& prop, TPersistent* ancestor);
    void WriteBytes(const void* data, std::int64_t size) { stream_.WriteBuffer(data, size); }
    template <typename T>
    void WriteLE(T value);

    std::string propPath_;
    TComponent* rootAncestor_ = nullptr;
};

class TReader : public TFiler {
public:
    using TFiler::TFiler;

    //! Names the source in errors (a file or resource name) and, for a
    //! stream converted from text, maps offsets to lines of that text.
    void SetSource(std::string name, TLineMap lines = {});

    //! EInvalidImage unless the stream starts with the signature.
    void ReadSignature();
    //! Reads the signature and the stored form into root (which becomes
    //! the owner of the components read); returns root.
    TComponent* ReadRootComponent(TComponent& root);

    TValueType ReadValue();
    TValueType NextValue();
    //! Whether the next byte ends a list. Only that byte is looked at: what
    //! follows may be a name's length or a component's flags byte.
    bool EndOfList();
    void ReadListBegin();
    void ReadListEnd();
    std::int64_t ReadInteger();
    bool ReadBoolean();
    double ReadFloat();
    //! A currency value as the amount times 10,000.
    std::int64_t ReadCurrency();
    //! Text in the system code page.
    std::string ReadString();
    std::u16string ReadWideString();
    std::string ReadIdent();
    std::string ReadStr();
    void ReadBinary(TStream& into);
    void ReadCollection(TCollection& collection);
    Variant ReadVariant();
    //! The flags byte before a component, when there is one.
    int ReadPrefix(std::int64_t& childPos);
    //! The offset of the current position, for the text converter.
    std::int64_t Position() const { return stream_.Position(); }

    void DefineProperty(std::string_view name, const std::function<void(TReader&)>& readData,
                        const std::function<void(TWriter&)>& writeData, bool hasData) override;
    void DefineBinaryProperty(std::string_view name, const std::function<void(TStream&)>& readData,
                              const std::function<void(TStream&)>& writeData, bool hasData) override;

    //! Raises EReadError naming the source, line and property path.
    [[noreturn]] void Error(const std::string& message) const;
    template <typename E>
    [[noreturn]] void ErrorOf(const std::string& message) const {
        throw E(Located(message));
    }

private:
    struct Fixup {
        TPersistent* instance;
        const TPropInfo* prop;
        std::string reference;
        std::int64_t offset;
    };

    TComponent* ReadComponentInto(TComponent* parent);
    void ReadProperties(TPersistent& instance);
    void ReadProperty(TPersistent& instance);
    void ReadPropValue(TPersistent& instance, const TPropInfo& prop);
    std::string ReadStringOf(TValueType type);
    void ReadBytes(void* data, std::int64_t size);
    template <typename T>
    T ReadLE();
    //! Raises EReadError when a size read from the stream is more than is left.
    void CheckSize(std::int64_t size);
    std::string Located(const std::string& message) const;
    int LineAt(std::int64_t offset) const;

    std::string source_;
    TLineMap lines_;
    std::string propName_;  //!< the property being read, for errors
    std::int64_t propOffset_ = -1;
    const std::string* definedName_ = nullptr;
    bool defined_ = false;
    std::vector<TComponent*> loaded_;
    std::vector<Fixup> fixups_;
    int depth_ = 0;
};

//! Converts between form text and the binary form format. Text errors are
//! EParserError naming the line; binary errors EReadError. lines, when
//! given, receives the text line of each property of the binary result.
//! sourceName names the text in errors.
void ObjectTextToBinary(TStream& input, TStream& output);
void ObjectBinaryToText(TStream& input, TStream& output);
std::string ObjectBinaryToText(std::string_view binary);
std::string ObjectTextToBinary(std::string_view text, TLineMap* lines = nullptr,
                               const std::string& sourceName = "form text");

//! Writes component as form text / reads form text into root. sourceName
//! names the text in errors (a file or resource name).
std::string ComponentToText(TComponent& component, TComponent* ancestor = nullptr);
void ReadComponentFromText(TComponent& root, std::string_view text, const std::string& sourceName);
std::string ComponentToBinary(TComponent& component, TComponent* ancestor = nullptr);
void ReadComponentFromBinary(TComponent& root, std::string_view binary, const std::string& sourceName);

}  // namespace core
