// The debugger's sources: the interpreter's or the server's text of a
// module, a fresh local copy of a remote session's source, and the cache
// copy a remote source is written to while it is read.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "dbgbridge.h"
#include "oemtext.h"
#include "winfile.h"

// The source record the debugger holds: a source of the interpreter or the
// server (by id), or, with id 0, a local file that is read.
struct DbgSourceRecord {
    int32_t handle;
    std::FILE *file;     // id 0: the file read
    int32_t serverTime;
};
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(DbgSourceRecord) == 12 && offsetof(DbgSourceRecord, file) == 4 &&
                  offsetof(DbgSourceRecord, serverTime) == 8,
              "source record on i686");
#endif
// A server's text is copied into a cache file while it is read; the copy
// stays beside the cache under a name of its own and becomes the cache only
// once the whole text was read and written.
struct DbgSource : DbgSourceRecord {
    std::string cachePath;
    winutil::unique_handle cache;
    std::wstring cacheTemp;
    int64_t written = 0;
    int64_t size = -1;   // as the server reported it; -1 not asked
    bool atEnd = false;  // a read came back short of what it asked
    DbgSource() : DbgSourceRecord{} {}
    // A source given up before its close keeps no file open and leaves no
    // part of a copy behind.
    ~DbgSource() {
        if (file) std::fclose(file);
        cache.reset();
        if (!cacheTemp.empty()) file_delete(cacheTemp);
    }
    DbgSource(const DbgSource &) = delete;
    DbgSource &operator=(const DbgSource &) = delete;
};

namespace {

size_t namePart(const std::string &path) {
    size_t slash = path.find_last_of("\\/:");
    return slash == std::string::npos ? 0 : slash + 1;
}

// The path with its extension replaced (or added).
std::string withExtension(const std::string &path, const char *ext) {
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < namePart(path)) dot = path.size();
    return path.substr(0, dot) + ext;
}

bool hasText(const char *text) { return text && *text; }

std::string joinPath(const std::string &dir, const std::string &name) {
    if (dir.empty()) return name;
    char last = dir.back();
    return last == '\\' || last == '/' ? dir + name : dir + "\\" + name;
}

// A copy not older than the server's text: the source folder's ".mac" first,
// then the cache's ".ma~". Names are the server's, in the OEM code page.
std::FILE *openFreshCopy(const DbgTarget *t, const std::string &path, int32_t serverTime) {
    std::string candidates[2];
    if (hasText(t->sourceDir)) candidates[0] = joinPath(t->sourceDir, withExtension(path, ".mac"));
    if (hasText(t->cacheDir)) candidates[1] = joinPath(t->cacheDir, withExtension(path.substr(namePart(path)), ".ma~"));
    for (const std::string &c : candidates) {
        FileInfo info;
        if (c.empty() || !file_infoByPath(c, info) || info.directory || info.modification < serverTime) continue;
        if (std::FILE *f = _wfopen(oem_toWide(c).c_str(), L"rb")) return f;
    }
    return nullptr;
}

void dropCache(DbgSource *src) {
    src->cache.reset();
    file_delete(src->cacheTemp);
    src->cacheTemp.clear();
}

// A text of which a part was lost, or whose end was never seen, is not kept:
// it must reach the size the server gave, or, without one, a short read.
void finishCache(DbgSource *src) {
    if (!src->cache) return;
    bool whole = src->size >= 0 ? src->written == src->size : src->atEnd;
    bool ok = whole && file_setTimes(src->cache.get(), src->serverTime, src->serverTime) &&
              file_commit(src->cache, src->cacheTemp, src->cachePath);
    if (ok) src->cacheTemp.clear();
    dropCache(src);
}

// The interpreter's text of a source (a remote target's from a fresh local
// copy when there is one), or a local file the fallback names.
}  // namespace

DbgSource *DBGCB dbg_fetchSource(DbgTarget *t, int32_t value, DbgSourceFallback fallback, void *datum) {
    if (!t->active) return nullptr;
    std::unique_ptr<DbgSource> src(new (std::nothrow) DbgSource);
    if (!src) return nullptr;
    std::string path;
    if (t->remote) {
        DbgRequest q(t);
        q.w.i32(value);
        q.w.i32(kHostPathMax);
        unsigned char reply[4 + kHostPathMax];
        size_t n = dbg_call(t, kOpSourceInfo, q, reply, sizeof reply);
        if (n >= 4) {
            WireReader r(reply, n);
            src->serverTime = r.i32();
            size_t len = strnlen(reinterpret_cast<const char *>(r.here()), r.left());
            path.assign(reinterpret_cast<const char *>(r.here()), len < kHostPathMax ? len : kHostPathMax - 1);
            if (!path.empty() && (src->file = openFreshCopy(t, path, src->serverTime)) != nullptr) return src.release();
        }
    }
    DbgRequest q(t);
    q.w.i32(value);
    unsigned char reply[8];
    if (dbg_call(t, kOpSource, q, reply, sizeof reply) >= 8) {
        WireReader r(reply, sizeof reply);
        src->handle = r.i32();
        if (src->handle) {
            if (t->remote && hasText(t->cacheDir) && !path.empty()) {
                src->cachePath = joinPath(t->cacheDir, withExtension(path.substr(namePart(path)), ".ma~"));
                src->cache = file_createBeside(src->cachePath, src->cacheTemp);
            }
            return src.release();
        }
    }
    char local[kHostPathMax] = "";
    if (fallback && fallback(datum, local)) {
        local[sizeof local - 1] = '\0';
        src->file = std::fopen(local, "rb");
        if (src->file) return src.release();
    }
    return nullptr;
}

namespace {

// A server source's bytes as they pass, into the cache.
void toCache(DbgSource *src, const unsigned char *data, int32_t n) {
    if (!src->cache) return;
    if (!file_writeAll(src->cache.get(), data, static_cast<size_t>(n))) {
        dropCache(src);
        return;
    }
    src->written += n;
}

}  // namespace

int32_t DBGCB dbg_readSource(DbgTarget *t, DbgSource *src, void *buffer, int32_t size) {
    if (!src || !buffer || size <= 0) return 0;
    if (!src->handle)
        return src->file ? static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(size), src->file)) : 0;
    int32_t total = 0;
    // Had before the first request: a read that fails part-way would leave
    // the cache without the bytes already passed on.
    std::vector<unsigned char> reply(4 + static_cast<size_t>(size < kSourceBlock ? size : kSourceBlock));
    while (total < size) {
        int32_t want = size - total < kSourceBlock ? size - total : kSourceBlock;
        DbgRequest q(t);
        q.w.i32(src->handle);
        q.w.i32(want);
        size_t n = dbg_call(t, kOpSourceRead, q, reply.data(), 4 + static_cast<size_t>(want));
        int32_t got = n >= 4 ? WireReader(reply.data(), 4).i32() : -1;
        if (got < 0 || static_cast<size_t>(got) > n - 4) {
            // No answer, or one that does not hold what it claims: the
            // cache would miss these bytes.
            dropCache(src);
            break;
        }
        std::memcpy(static_cast<unsigned char *>(buffer) + total, reply.data() + 4, static_cast<size_t>(got));
        toCache(src, reply.data() + 4, got);
        total += got;
        if (got < want) {
            src->atEnd = true;
            break;
        }
    }
    return total;
}

int32_t DBGCB dbg_sourceSize(DbgTarget *t, DbgSource *src) {
    if (!src) return 0;
    if (!src->handle) {
        if (!src->file) return 0;
        long at = std::ftell(src->file);
        if (at < 0 || std::fseek(src->file, 0, SEEK_END) != 0) return 0;
        long end = std::ftell(src->file);
        std::fseek(src->file, at, SEEK_SET);
        return end < 0 ? 0 : static_cast<int32_t>(end);
    }
    DbgRequest q(t);
    q.w.i32(src->handle);
    unsigned char reply[8];
    if (dbg_call(t, kOpSourceSize, q, reply, sizeof reply) < 8) return 0;
    int32_t size = WireReader(reply, 4).i32();
    src->size = size;
    return size;
}

void DBGCB dbg_closeSource(DbgTarget *t, DbgSource *src) {
    if (!src) return;
    if (src->handle) {
        DbgRequest q(t);
        q.w.i32(src->handle);
        dbg_post(t, kOpSourceClose, q);
    }
    // Stamped with the server's time, the copy counts as fresh next time.
    finishCache(src);
    delete src;
}
