// Counts the faults raised inside one loaded module. An access violation in
// a window procedure (painting, a sent message) is swallowed by the system
// and never reaches the crash filter; a vectored handler sees it first.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>

// Counts faults whose address lies inside one loaded module's image, using a process-wide vectored
// exception handler. The constructor works out the image's address range, stores itself in a
// function-local static pointer that the static handler reads, then registers the handler; the
// destructor removes the handler and clears the pointer. The handler only observes: it keeps the
// first and latest fault offsets, prints one line to standard error for the first, and lets every
// exception continue its normal search.
class ModuleFaults {
public:
    explicit ModuleFaults(HMODULE module) {
        Range info = moduleRange(module);
        begin_ = info.begin, end_ = info.end;
        self() = this;
        // A first argument of 1 asks for this handler to be called before the vectored handlers
        // already registered.
        handler_ = AddVectoredExceptionHandler(1, onException);
    }
    ~ModuleFaults() {
        if (handler_) RemoveVectoredExceptionHandler(handler_);
        self() = nullptr;
    }
    ModuleFaults(const ModuleFaults &) = delete;
    ModuleFaults &operator=(const ModuleFaults &) = delete;

    int count() const { return count_.load(); }
    // Offsets in the module of the first and the last fault, for addr2line.
    uintptr_t firstOffset() const { return first_.load(); }
    uintptr_t lastOffset() const { return last_.load(); }

private:
    struct Range {
        uintptr_t begin = 0, end = 0;
    };
    // With the module at 0x10000000 and a SizeOfImage of 0x5000, the range is [0x10000000,
    // 0x10005000); a null module leaves 0..0, so no address ever matches.
    static Range moduleRange(HMODULE module) {
        Range r;
        if (!module) return r;
        auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(module);
        auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(reinterpret_cast<const char *>(module) + dos->e_lfanew);
        r.begin = reinterpret_cast<uintptr_t>(module);
        r.end = r.begin + nt->OptionalHeader.SizeOfImage;
        return r;
    }
    static ModuleFaults *&self() {
        static ModuleFaults *s = nullptr;
        return s;
    }
    static LONG CALLBACK onException(EXCEPTION_POINTERS *e) {
        ModuleFaults *s = self();
        const EXCEPTION_RECORD *x = e ? e->ExceptionRecord : nullptr;
        if (!s || !x) return EXCEPTION_CONTINUE_SEARCH;
        DWORD code = x->ExceptionCode;
        bool fault = code == EXCEPTION_ACCESS_VIOLATION || code == EXCEPTION_ILLEGAL_INSTRUCTION ||
                     code == EXCEPTION_INT_DIVIDE_BY_ZERO || code == EXCEPTION_STACK_OVERFLOW ||
                     code == EXCEPTION_ARRAY_BOUNDS_EXCEEDED || code == EXCEPTION_PRIV_INSTRUCTION;
        auto at = reinterpret_cast<uintptr_t>(x->ExceptionAddress);
        if (fault && at >= s->begin_ && at < s->end_) {
            s->last_ = at - s->begin_;
            // The post-increment yields the old count, so only the fault that takes it from 0 to 1
            // sets the first offset and prints.
            if (s->count_++ == 0) {
                s->first_ = at - s->begin_;
                char line[96];
                std::snprintf(line, sizeof line, "fault 0x%lx in the module at +0x%llx\n", code,
                              static_cast<unsigned long long>(at - s->begin_));
                DWORD n;
                WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(strlen(line)), &n, nullptr);
            }
        }
        return EXCEPTION_CONTINUE_SEARCH;
    }

    uintptr_t begin_ = 0, end_ = 0;
    std::atomic<int> count_{0};
    std::atomic<uintptr_t> first_{0}, last_{0};
    void *handler_ = nullptr;
};
