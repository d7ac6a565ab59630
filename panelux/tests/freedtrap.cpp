/*
 * Redirects a module's imports of malloc, calloc, realloc and free so that, while the region is
 * on, each block sits at the end of its own committed pages inside one reserved address range,
 * with an uncommitted page after it. Live blocks are kept in a map keyed by the pointer handed
 * out. Free decommits a block's pages and queues their base by page count. All bookkeeping runs
 * under the region's critical section. The constructor turns the trap on only after all four
 * imports are redirected, and requests that can't be trapped go to the runtime functions saved
 * from the import slots.
 */
#include "freedtrap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

namespace {

using MallocFn = void *(__cdecl *)(size_t);
using CallocFn = void *(__cdecl *)(size_t, size_t);
using ReallocFn = void *(__cdecl *)(void *, size_t);
using FreeFn = void(__cdecl *)(void *);

// The C runtime's own functions, as the module imported them.
MallocFn g_malloc;
CallocFn g_calloc;
ReallocFn g_realloc;
FreeFn g_free;

// base is the first committed page, pages is how many are committed, and size is the byte count
// asked for, which realloc copies.
struct Block {
    char *base;
    size_t pages, size;
};

// One reserved region for the process, handed out from the front and never
// reused: a freed block's pages stay decommitted.
struct Region {
    char *begin = nullptr, *next = nullptr, *end = nullptr;
    size_t page = 4096;
    // Keyed by the address handed out, not by base, so free and realloc find a block from the
    // caller's pointer.
    std::map<const char *, Block> blocks;
    // Freed spans by page count, oldest first: once the region is used up,
    // a span long freed is handed out again, so that a long run stays
    // trapped. A recent one never is.
    std::map<size_t, std::deque<char *>> spent;
    // Reuse needs more than this many queued spans of one page count, so the newest 2048 frees of
    // each size are never handed out.
    static constexpr size_t kQuarantine = 2048;
    size_t taken = 0, freed = 0;
    bool on = false;
    CRITICAL_SECTION cs;
    Region() {
        InitializeCriticalSection(&cs);
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        page = si.dwPageSize;
        // Reserves 512 MiB on 64-bit and 128 MiB on 32-bit; this takes address space only, and
        // nothing is committed until trapMalloc.
        size_t size = sizeof(void *) == 8 ? (512u << 20) : (128u << 20);
        begin = next = static_cast<char *>(VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS));
        // If the reservation fails, begin stays null, holds answers false, and the constructor
        // leaves the trap off.
        end = begin ? begin + size : nullptr;
    }
    bool holds(const void *p) const { return begin && p >= begin && p < end; }
};

// A function-local static, so the region is built on first use by whichever of the constructor or
// a redirected function runs first.
Region &region() {
    static Region r;
    return r;
}

struct Lock {
    explicit Lock(Region &r) : r_(r) { EnterCriticalSection(&r_.cs); }
    ~Lock() { LeaveCriticalSection(&r_.cs); }
    Region &r_;
};

[[noreturn]] void fatal(const char *what, const void *p) {
    std::fprintf(stderr, "FreedMemoryTrap: %s %p\n", what, p);
    std::fflush(stderr);
    std::abort();
}

// At the end of its pages, 16-byte aligned, with an uncommitted page after.
void *trapMalloc(size_t n) {
    Region &r = region();
    Lock lock(r);
    // Rounding to 16 keeps p 16-aligned: n=20 gives body 32 and one 4096-byte page, with p at
    // base+4064. n=0 still takes 16, and body<n only when the rounding wrapped.
    size_t body = n ? (n + 15) & ~static_cast<size_t>(15) : 16;
    size_t pages = (body + r.page - 1) / r.page;
    if (!r.on || body < n) return g_malloc(n);
    char *base = r.next;
    // Each fresh block skips one extra page that is never committed, so a read or write just past
    // the end faults.
    if (static_cast<size_t>(r.end - r.next) >= (pages + 1) * r.page) {
        r.next += (pages + 1) * r.page;
    } else {
        std::deque<char *> &old = r.spent[pages];
        // Without room or an old enough span the runtime serves the block, and trapFree later
        // hands it back because it lies outside the region.
        if (old.size() <= Region::kQuarantine) return g_malloc(n);
        base = old.front();
        old.pop_front();
    }
    if (!VirtualAlloc(base, pages * r.page, MEM_COMMIT, PAGE_READWRITE)) return nullptr;
    char *p = base + pages * r.page - body;
    r.blocks[p] = Block{base, pages, n};
    ++r.taken;
    return p;
}

void trapFree(void *p) {
    Region &r = region();
    if (!p) return;
    // Pointers outside the region came from the runtime, even while the trap is on, and go back to
    // it.
    if (!r.holds(p)) return g_free(p);
    Lock lock(r);
    auto it = r.blocks.find(static_cast<const char *>(p));
    // A pointer inside the region but absent from blocks was either freed already or never
    // returned by trapMalloc, and either case aborts.
    if (it == r.blocks.end()) fatal("free of a block not handed out, or freed twice:", p);
    VirtualFree(it->second.base, it->second.pages * r.page, MEM_DECOMMIT);
    r.spent[it->second.pages].push_back(it->second.base);
    r.blocks.erase(it);
    ++r.freed;
}

void *trapCalloc(size_t count, size_t size) {
    // Rejects a wrapping product: with size 8, any count above SIZE_MAX/8 gives null.
    if (size && count > static_cast<size_t>(-1) / size) return nullptr;
    void *p = trapMalloc(count * size);
    if (p) std::memset(p, 0, count * size);
    return p;
}

void *trapRealloc(void *p, size_t n) {
    Region &r = region();
    if (!p) return trapMalloc(n);
    if (!r.holds(p)) return g_realloc(p, n);
    size_t old;
    {
        Lock lock(r);
        auto it = r.blocks.find(static_cast<const char *>(p));
        if (it == r.blocks.end()) fatal("realloc of a block not handed out, or freed:", p);
        // This is the requested n, so the copy covers the caller's bytes and not the alignment
        // padding.
        old = it->second.size;
    }
    // A size of 0 frees the block and returns null rather than a fresh 16-byte block.
    if (n == 0) {
        trapFree(p);
        return nullptr;
    }
    void *q = trapMalloc(n);
    if (!q) return nullptr;
    std::memcpy(q, p, old < n ? old : n);
    trapFree(p);
    return q;
}

// Matches a DLL whose name starts with one of these prefixes, in any letter case.
bool isCrt(const char *dll) {
    return _strnicmp(dll, "msvcrt", 6) == 0 || _strnicmp(dll, "api-ms-win-crt-heap", 19) == 0 ||
           _strnicmp(dll, "ucrtbase", 8) == 0;
}

// The address an import of the given name gets instead, or null.
void *replacement(const char *name, void *original) {
    struct Entry {
        const char *name;
        void **real;
        void *trap;
    } const entries[] = {
        {"malloc", reinterpret_cast<void **>(&g_malloc), reinterpret_cast<void *>(&trapMalloc)},
        {"calloc", reinterpret_cast<void **>(&g_calloc), reinterpret_cast<void *>(&trapCalloc)},
        {"realloc", reinterpret_cast<void **>(&g_realloc), reinterpret_cast<void *>(&trapRealloc)},
        {"free", reinterpret_cast<void **>(&g_free), reinterpret_cast<void *>(&trapFree)},
    };
    for (const Entry &e : entries) {
        if (std::strcmp(name, e.name) != 0) continue;
        // Only the first original seen is kept, so a slot that already holds a trap function never
        // replaces the runtime's.
        if (!*e.real) *e.real = original;
        return e.trap;
    }
    return nullptr;
}

// Rewrites the module's import slots of the allocator; the count of them.
int redirect(HMODULE module) {
    auto *base = reinterpret_cast<unsigned char *>(module);
    auto *dos = reinterpret_cast<IMAGE_DOS_HEADER *>(base);
    auto *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress) return 0;
    int count = 0;
    for (auto *imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress); imp->Name; ++imp) {
        // A descriptor without OriginalFirstThunk has no name table to read and is skipped.
        if (!isCrt(reinterpret_cast<const char *>(base + imp->Name)) || !imp->OriginalFirstThunk) continue;
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + imp->OriginalFirstThunk);
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + imp->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // An import by ordinal has no name to match.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto *byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            void *original = reinterpret_cast<void *>(slots->u1.Function);
            void *trap = replacement(reinterpret_cast<const char *>(byName->Name), original);
            if (!trap) continue;
            DWORD old;
            // A slot that already holds the trap, from an earlier FreedMemoryTrap on this module,
            // is counted but not rewritten.
            if (trap != original) {
                // The import table is commonly read-only after loading, so it is opened for the
                // write and its old protection restored.
                if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old)) continue;
                slots->u1.Function = reinterpret_cast<ULONG_PTR>(trap);
                VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
            }
            ++count;
        }
    }
    return count;
}

}  // namespace

FreedMemoryTrap::FreedMemoryTrap(HMODULE module) {
    Region &r = region();
    // All four, or the module would free trapped blocks through the runtime.
    redirected_ = module && r.begin && redirect(module) == 4 && g_malloc && g_calloc && g_realloc && g_free;
    Lock lock(r);
    r.on = redirected_;
    // The counters restart for each trap, while blocks taken under an earlier one stay in blocks
    // and can still be freed.
    r.taken = r.freed = 0;
}

FreedMemoryTrap::~FreedMemoryTrap() {
    Region &r = region();
    Lock lock(r);
    // This only stops new trapped blocks; the redirection stays, and trapFree still handles blocks
    // inside the region.
    r.on = false;
}

size_t FreedMemoryTrap::taken() { return region().taken; }
size_t FreedMemoryTrap::freed() { return region().freed; }
