// ADO's Parameter object and the Parameters collection of a Command.
//
// A Parameter is plain state until its command executes: the binder
// (ParameterBinding.h) reads Type, Direction, Size, Precision, NumericScale
// and Value then, and writes the values of output parameters back when the
// statement's batch has ended. Refresh asks the driver to describe the
// command's statement (Command::DescribeParameters) and replaces the items.
#pragma once

#include "platform/ado/AdoConsts.h"
#include "platform/core/IInterface.h"
#include "platform/core/Strings.h"
#include "platform/core/Variant.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ado {

class Command;

class Parameter : public core::IInterface {
public:
    Parameter() = default;

    core::WideString Name() const { return name_; }
    void SetName(const core::WideString& value) { name_ = value; }
    //! DataTypeEnum; a value ADO does not define raises adErrInvalidArgument.
    int Type() const { return type_; }
    void SetType(int value);
    //! ParameterDirectionEnum (adParamUnknown .. adParamReturnValue).
    int Direction() const { return direction_; }
    void SetDirection(int value);
    //! Characters for text, bytes for binary; -1 means "no limit given".
    std::int64_t Size() const { return size_; }
    void SetSize(std::int64_t value);
    int Precision() const { return precision_; }
    void SetPrecision(int value);
    int NumericScale() const { return numericScale_; }
    void SetNumericScale(int value);
    //! ParameterAttributesEnum bits: adParamSigned, adParamNullable, adParamLong.
    int Attributes() const { return attributes_; }
    void SetAttributes(int value);
    //! Stored as given, with 8-bit text turned into UTF-16 (ADO keeps OLE
    //! variants); converted to the parameter's type when the command runs.
    const core::Variant& Value() const { return value_; }
    void SetValue(const core::Variant& value);

private:
    core::WideString name_;
    int type_ = adEmpty;
    int direction_ = adParamInput;
    std::int64_t size_ = 0;
    int precision_ = 0;
    int numericScale_ = 0;
    int attributes_ = 0;
    core::Variant value_;
};

class Parameters : public core::IInterface {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    //! By position (0-based); raises adErrItemNotFound outside 0..Count-1.
    std::shared_ptr<Parameter> Item(int index) const;
    //! By name, ASCII letters compared without case; raises adErrItemNotFound.
    std::shared_ptr<Parameter> Item(const core::WideString& name) const;
    std::shared_ptr<Parameter> Item(const char16_t* name) const { return Item(core::WideString(name)); }
    //! ADO's Item(Index): a number is a position, text a name.
    std::shared_ptr<Parameter> Item(const core::Variant& index) const;

    //! Adds at the end. Raises adErrInvalidArgument for no object and
    //! adErrObjectInCollection when the object is already there.
    void Append(std::shared_ptr<Parameter> parameter);
    void Delete(int index);
    void Delete(const core::WideString& name);
    void Delete(const char16_t* name) { Delete(core::WideString(name)); }
    void Delete(const core::Variant& index);
    //! Replaces the items with the provider's description of the command's
    //! parameters: for text, what the driver says of the prepared statement
    //! (unnamed parameters are named "Param1", "Param2", ...); for a stored
    //! procedure, the procedure's declared parameters; a table has none.
    //! Raises adErrInvalidConnection without an open connection, and
    //! DB_E_PARAMUNAVAILABLE when the driver cannot describe parameters.
    void Refresh();

    const std::vector<std::shared_ptr<Parameter>>& Items() const { return items_; }

private:
    friend class Command;
    int IndexOf(const core::WideString& name) const;

    Command* command_ = nullptr;  //!< the owning command; cleared when it goes
    std::vector<std::shared_ptr<Parameter>> items_;
};

}  // namespace ado
