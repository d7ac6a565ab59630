// What the parts of the debugger bridge share: the local session record, the
// operation numbers of the requests, and a request with its routing.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dbglocal.h"
#include "dbgtarget.h"
#include "wire.h"
#include "zamdbg.h"

// The session record the interpreter holds as its debugger (ZamSetDbg) and
// hands back to its debug interface: packed, as the interpreter reads it.
#pragma pack(push, 1)
struct DbgSessionRecord {
    uint8_t unused0;
    DbgTarget *target;
    const ZamDbgInterface *dbg;
    void *instance;
    int32_t result;              // 3: not started
    volatile uint8_t stop;
    uint8_t unused1[4];
    DbgHandler handler;
    HANDLE go;                   // both auto-reset
    HANDLE done;
    int32_t op;                  // the request in flight
    const unsigned char *request;
    void *reply;
};
#pragma pack(pop)
static_assert(offsetof(DbgSessionRecord, target) == 1 && offsetof(DbgSessionRecord, result) == 1 + 3 * kDbgPtr &&
                  offsetof(DbgSessionRecord, stop) == 5 + 3 * kDbgPtr &&
                  offsetof(DbgSessionRecord, handler) == 10 + 3 * kDbgPtr &&
                  offsetof(DbgSessionRecord, op) == 10 + 6 * kDbgPtr &&
                  sizeof(DbgSessionRecord) == 14 + 8 * kDbgPtr,
              "session layout");
#if defined(_WIN32) && !defined(_WIN64)
static_assert(offsetof(DbgSessionRecord, dbg) == 5 && offsetof(DbgSessionRecord, instance) == 9 &&
                  offsetof(DbgSessionRecord, result) == 13 && offsetof(DbgSessionRecord, stop) == 17 &&
                  offsetof(DbgSessionRecord, handler) == 22 && offsetof(DbgSessionRecord, go) == 26 &&
                  offsetof(DbgSessionRecord, done) == 30 && offsetof(DbgSessionRecord, op) == 34 &&
                  offsetof(DbgSessionRecord, request) == 38 && offsetof(DbgSessionRecord, reply) == 42 &&
                  sizeof(DbgSessionRecord) == 46,
              "session record on i686");
#endif

// What only we read follows the record.
struct DbgSession : DbgSessionRecord {
    int32_t id = 0;              // the owner word of its requests
    size_t length = 0;           // of the request in flight
    size_t replySize = 0;
    size_t replyLength = 0;
    // Taken by a thread handing a request over and by the interpreter's thread
    // when it stops serving (a failed start, a detach), so that no request
    // waits on a thread that no longer serves.
    CRITICAL_SECTION handing;
    bool handingReady = false;
    bool serving = false;        // the interpreter's thread takes requests
    // A close that comes while foreign code runs for the session on its own
    // thread (a detach the interpreter sends from inside a request) waits
    // until the last of those calls has returned.
    DWORD home = 0;
    int holds = 0;
    bool closing = false;
    DbgSession() : DbgSessionRecord{} {}
};

// The open local session of an id (its requests' owner word), or null.
DbgSession *dbg_sessionOf(int32_t id);
inline DbgSession *dbg_sessionOfTarget(const DbgTarget *t) { return reinterpret_cast<DbgSession *>(t->owner); }

enum : int { kOpState = 0, kOpName = 1, kOpItems = 5, kOpPostItems = 6, kOpFind = 7, kOpTexts2 = 9, kOpTexts3 = 10,
             kOpTexts3Last = 13, kOpCheck14 = 14, kOpCheck26 = 26 };
enum : int { kOpValues = 2, kOpPost3 = 3, kOpPost4 = 4, kOpPost8 = 8, kOpPost15 = 15, kOpSource = 16,
             kOpSourceRead = 17, kOpSourceSize = 18, kOpSourceClose = 19, kOpNone = 20, kOpDetach = 21,
             kOpQuery = 23, kOpLevel = 24, kOpSourceInfo = 25 };

// The largest block one source read asks for.
constexpr int32_t kSourceBlock = 8192;
// Texts the interpreter writes are cut to this, and so are the sizes asked.
constexpr size_t kTextMax = 4096;

inline size_t textLimit(int32_t size) {
    return size <= 0 ? 0 : static_cast<size_t>(size) < kTextMax ? static_cast<size_t>(size) : kTextMax;
}

// The receiving side: a request run against the interpreter of its session,
// on the interpreter's thread; 0 when it cannot be answered.
size_t dbg_dispatchPlain(int op, const unsigned char *request, size_t length, void *reply, size_t size) noexcept;
size_t dbg_dispatchAlloc(int op, const unsigned char *request, size_t length, void *reply, size_t size) noexcept;

// A request: the owner word, then the entry's values. Those of a few words
// need no memory of their own, so that a detach always reaches the
// interpreter's thread.
struct DbgRequest {
    unsigned char small[64];
    std::vector<unsigned char> large;
    WireWriter w;
    explicit DbgRequest(DbgTarget *t, size_t size = sizeof small)
        : large(size > sizeof small ? size : 0), w(size > sizeof small ? large.data() : small, size) {
        w.i32(t->remote ? static_cast<int32_t>(t->owner) : dbg_sessionOfTarget(t)->id);
    }
    const unsigned char *data() const { return large.empty() ? small : large.data(); }
};

// A request to the target: served by the interpreter's thread of a local
// session or by the server on the host's channel. The reply's length, 0
// when nothing came or the target is inactive.
size_t dbg_call(DbgTarget *t, int op, const DbgRequest &req, unsigned char *reply, size_t size);
// Without a reply; 0 when the target is inactive, else 1.
QvWord dbg_post(DbgTarget *t, int op, const DbgRequest &req);
// The detach, to a target already marked inactive.
void dbg_postDetach(DbgTarget *t, const DbgRequest &req);
const DbgChannelHost &dbg_channel();

// The source entries of the target table.
DbgSource *DBGCB dbg_fetchSource(DbgTarget *t, int32_t value, DbgSourceFallback fallback, void *datum);
int32_t DBGCB dbg_readSource(DbgTarget *t, DbgSource *src, void *buffer, int32_t size);
int32_t DBGCB dbg_sourceSize(DbgTarget *t, DbgSource *src);
void DBGCB dbg_closeSource(DbgTarget *t, DbgSource *src);
