// TARVO_ASSERT(cond, "why"): a check on our own invariants, never on what a
// user or a data source may do (those raise exceptions). Live in debug builds
// and under the address sanitizer, compiled out of release builds, where the
// condition is not even evaluated: keep it free of side effects.
//
// A failure prints the file, line, condition and reason to stderr and
// aborts, so a broken precondition stops at the caller that broke it instead
// of reading past an array later.
#pragma once

#ifndef TARVO_ASSERTIONS
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
#define TARVO_ASSERTIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVO_ASSERTIONS 1
#endif
#endif
#endif

namespace core {

//! Reports a failed assertion and aborts.
[[noreturn]] void AssertionFailed(const char* file, int line, const char* condition, const char* why) noexcept;

}  // namespace core

#if defined(TARVO_ASSERTIONS) && TARVO_ASSERTIONS
#define TARVO_ASSERT(cond, why) \
    ((cond) ? static_cast<void>(0) : ::core::AssertionFailed(__FILE__, __LINE__, #cond, why))
#else
// sizeof keeps the expression compiled (names checked, no unused warnings) but never evaluated.
#define TARVO_ASSERT(cond, why) static_cast<void>(sizeof(static_cast<bool>(cond)))
#endif
