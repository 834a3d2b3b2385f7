// Filter and Find criteria come from users and stored forms. Parsing must
// never crash, every rejection must be ADO's invalid-argument error, and an
// accepted tree must keep ADO's shape: no OR group directly under an AND,
// clauses with a field name, LIKE only with a quoted pattern.
#include "platform/ado/AdoConsts.h"
#include "platform/ado/engine/FilterParser.h"
#include "platform/core/Exceptions.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void Walk(const ado::filter::Node& node, std::size_t textSize) {
    using Kind = ado::filter::Node::Kind;
    Check(node.offset <= textSize);
    if (node.kind == Kind::Clause) {
        Check(!node.clause.field.empty());
        if (node.clause.op == ado::filter::Op::Like) {
            Check(node.clause.value.kind == ado::filter::Literal::Kind::Text);
            const auto& v = node.clause.value.text;
            (void)ado::filter::LikeMatches(v, v.data(), v.size());
        }
        return;
    }
    Check(node.children.size() >= 2);
    for (const auto& child : node.children) {
        if (node.kind == Kind::And) Check(child.kind != Kind::Or);
        Walk(child, textSize);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Bytes as ASCII-range code units, so the grammar's characters are reached quickly.
    core::WideString text;
    for (std::size_t i = 0; i < size; ++i) text += static_cast<char16_t>(data[i]);
    try {
        Walk(ado::filter::ParseCriteria(text), text.size());
    } catch (const core::EOleException& e) {
        Check(e.ErrorCode() == ado::adErrInvalidArgument);
    }
    return 0;
}
