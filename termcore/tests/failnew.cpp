/*
 * Global operator new and delete are replaced by malloc/free wrappers that fail once a request
 * reaches a shared size threshold. FailAllocations sets that threshold and restores the earlier
 * one when destroyed, so failing scopes can nest.
 */
#include "failnew.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

size_t g_failFrom = SIZE_MAX;

// A zero-byte request gets one byte. It still succeeds under FailAllocations(1), because 0 < 1.
void *allocate(size_t n) { return n >= g_failFrom ? nullptr : std::malloc(n ? n : 1); }

}  // namespace

void *operator new(size_t n) {
    if (void *p = allocate(n)) return p;
    throw std::bad_alloc();
}
void *operator new[](size_t n) { return operator new(n); }
void *operator new(size_t n, const std::nothrow_t &) noexcept { return allocate(n); }
void *operator new[](size_t n, const std::nothrow_t &) noexcept { return allocate(n); }
// free matches the malloc behind every replaced new.
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
void operator delete[](void *p, size_t) noexcept { std::free(p); }

namespace tst {

// was_ saves the prior threshold for the destructor.
FailAllocations::FailAllocations(size_t from) : was_(g_failFrom) { g_failFrom = from; }
FailAllocations::~FailAllocations() { g_failFrom = was_; }

}  // namespace tst
