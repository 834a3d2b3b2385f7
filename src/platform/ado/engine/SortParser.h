// The text of a Recordset's Sort property, parsed.
//
//   sort := key { ',' key }      key := field [ASC | DESC]
//   field := name | '[' name ']' ("]]" inside brackets stands for "]")
// An unbracketed name runs to the comma or to a trailing ASC/DESC and may
// hold spaces. Empty text (or only spaces) means no sort. Malformed text
// raises EOleException adErrInvalidArgument naming the offending text and
// its position. A pure function: names are bound to columns by the engine.
#pragma once

#include "platform/core/Strings.h"

#include <cstddef>
#include <vector>

namespace ado::sort {

struct Key {
    core::WideString field;
    bool descending = false;
    std::size_t offset = 0;  //!< where the key starts in the text
};

std::vector<Key> ParseSort(const core::WideString& text);

//! The canonical text of keys: "[a] ASC, [b] DESC".
core::WideString SortText(const std::vector<Key>& keys);

}  // namespace ado::sort
