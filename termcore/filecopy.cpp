#include "filecopy.h"

#include <memory>
#include <new>

#include "winfile.h"

namespace {

// A quarter of the time per byte of 64 KiB chunks goes to the calls
// themselves; chunks of 1 MiB and more were measured slower again.
constexpr size_t kChunk = 256 * 1024;

// Every chunk read is written whole; false on any short read or write.
bool copyData(HANDLE from, HANDLE to, unsigned char *buf, int64_t &copied) {
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(from, buf, kChunk, &got, nullptr)) return false;
        if (got == 0) return true;
        if (!file_writeAll(to, buf, got)) return false;
        copied += got;
    }
}

}  // namespace

int64_t file_copy(const std::string &source, const std::string &destination) {
    std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[kChunk]);
    if (!buf || destination.empty()) return -1;
    winutil::unique_handle from = file_openRead(source);
    if (!from || file_same(from.get(), destination)) return -1;
    std::wstring temp;
    winutil::unique_handle to = file_createBeside(destination, temp);
    if (!to) return -1;
    int64_t copied = 0;
    FileInfo info;
    bool ok = copyData(from.get(), to.get(), buf.get(), copied) && file_info(from.get(), info);
    if (ok) file_setTimes(to.get(), info.access, info.modification);
    ok = ok && file_commit(to, temp, destination);
    if (!ok) {
        to.reset();
        file_delete(temp);
        return -1;
    }
    return copied;
}
