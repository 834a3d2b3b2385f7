// The platform's field data types and the small enumerations that fields,
// field definitions and index definitions share.
#pragma once

#include <string>

#include "platform/core/Sets.h"

namespace data {

enum TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd
};

//! The platform's name of a field type ("String", "Integer", "BCD", ...),
//! as error messages show it.
std::string FieldTypeName(TFieldType type);

//! Where a field's value comes from.
enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

//! Properties of a field definition reported by the data source.
enum TFieldAttribute { faHiddenCol, faReadonly, faRequired, faLink, faUnNamed, faFixed };
using TFieldAttributes = core::Set<TFieldAttribute>;

//! Properties of an index definition.
enum TIndexOption { ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression, ixNonMaintained };
using TIndexOptions = core::Set<TIndexOption>;

//! How a provider uses a field when it applies changes.
enum TProviderFlag { pfInUpdate, pfInWhere, pfInKey, pfHidden };
using TProviderFlags = core::Set<TProviderFlag>;

//! The kind of change a provider applies to one row.
enum TUpdateKind { ukModify, ukInsert, ukDelete };

//! How a blob stream opens its field.
enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

}  // namespace data
