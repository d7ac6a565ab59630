// This program's allocations fail on demand: its operator new is replaced,
// so that termcore, linked into it, meets the failure where it allocates.
#pragma once

#include <cstddef>

namespace tst {

// While one lives, allocations of at least `from` bytes fail.
class FailAllocations {
public:
    explicit FailAllocations(size_t from = 1);
    ~FailAllocations();
    FailAllocations(const FailAllocations &) = delete;
    FailAllocations &operator=(const FailAllocations &) = delete;

private:
    size_t was_;
};

}  // namespace tst
