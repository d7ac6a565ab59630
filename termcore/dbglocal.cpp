// Local debugger sessions: the debugger library ZAMDBG.DLL works on an
// interpreter of this process. The debugger asks through the target table;
// a request made on the interpreter's thread runs at once, one made on the
// debugger's own thread is handed to the interpreter's thread, which serves
// requests in DbgLocalLoop until the debugger detaches.
#include "dbglocal.h"

#include <new>
#include <vector>

#include "dbgbridge.h"

namespace {

std::vector<DbgSession *> g_sessions;  // by id - 1; null once closed

}  // namespace

DbgSession *dbg_sessionOf(int32_t id) {
    return id > 0 && static_cast<size_t>(id) <= g_sessions.size() ? g_sessions[id - 1] : nullptr;
}

namespace {

// The session takes the next id; false when the list cannot grow.
bool listSession(DbgSession *s) {
    try {
        g_sessions.push_back(s);
    } catch (...) {
        return false;
    }
    s->id = static_cast<int32_t>(g_sessions.size());
    return true;
}

void freeSession(DbgSession *s) {
    if (s->go) CloseHandle(s->go);
    if (s->done) CloseHandle(s->done);
    if (s->handingReady) DeleteCriticalSection(&s->handing);
    if (s->id) g_sessions[s->id - 1] = nullptr;
    delete s->target;
    delete s;
}

// The interpreter's thread takes requests from now on, or no longer: a
// request handed over before that is answered with nothing, and its signal
// does not wait for the next run.
void setServing(DbgSession *s, bool on) {
    EnterCriticalSection(&s->handing);
    s->serving = on;
    if (!on) s->target->active = 0;
    LeaveCriticalSection(&s->handing);
    if (!on && WaitForSingleObject(s->go, 0) == WAIT_OBJECT_0) {
        s->replyLength = 0;
        SetEvent(s->done);
    }
}

bool attach(DbgSession *s, void *data) {
    DbgTarget *t = s->target;
    t->thread = GetCurrentThreadId();
    setServing(s, true);
    t->active = 1;
    if (dbg_ui()->start(t, t->handle, reinterpret_cast<QvWord>(data))) return true;
    setServing(s, false);
    return false;
}

// Serves the debugger's requests until it detaches; one that detached while
// starting, on this thread, needs no wait.
int loop(DbgSession *s) {
    while (!s->stop) {
        WaitForSingleObject(s->go, INFINITE);
        s->replyLength = s->handler(s->op, s->request, s->length, s->reply, s->replySize);
        SetEvent(s->done);
    }
    setServing(s, false);
    zdb_call(s->dbg, kZdbLoopEnd, static_cast<DbgSessionRecord *>(s), s->instance, 0);
    return s->result;
}

void closeNow(DbgSession *s) {
    dbg_ui()->destroy(s->target->handle);
    freeSession(s);
    dbg_releaseLibrary();
}

// Held for the length of a call into the debugger library or the
// interpreter on the session's own thread.
struct Hold {
    DbgTarget *t;
    bool held;
    explicit Hold(DbgSession *s) : t(s->target), held(dbg_holdLocal(t)) {}
    ~Hold() {
        if (held) dbg_releaseLocal(t);
    }
};

}  // namespace

bool dbg_holdLocal(DbgTarget *t) {
    DbgSession *s = dbg_sessionOfTarget(t);
    if (GetCurrentThreadId() != s->home) return false;
    ++s->holds;
    return true;
}

void dbg_releaseLocal(DbgTarget *t) {
    DbgSession *s = dbg_sessionOfTarget(t);
    if (--s->holds == 0 && s->closing) closeNow(s);
}

DbgSession *DbgLocalOpen(void *instance, void *dbgInterface) {
    if (!dbg_loadLibrary()) return nullptr;
    DbgSession *s = new (std::nothrow) DbgSession;
    DbgTarget *t = s ? new (std::nothrow) DbgTarget() : nullptr;
    if (s) {
        s->target = t;
        s->result = 3;
        s->handler = dbg_dispatchPlain;
        s->home = GetCurrentThreadId();
        s->handingReady = InitializeCriticalSectionAndSpinCount(&s->handing, 0) != 0;
    }
    if (t && s->handingReady) {
        s->dbg = static_cast<const ZamDbgInterface *>(dbgInterface);
        s->instance = instance;
        s->go = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        s->done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        t->owner = reinterpret_cast<QvWord>(s);
        if (s->go && s->done && s->dbg && listSession(s)) t->handle = dbg_ui()->create(t, dbg_targetTable());
    }
    if (!t || !t->handle) {
        if (s) freeSession(s);
        dbg_releaseLibrary();
        return nullptr;
    }
    return s;
}

// A session still in use on its thread stops serving after the request in
// hand and goes when that use ends.
void DbgLocalClose(DbgSession *s) {
    if (!s || s->closing) return;
    if (s->holds) {
        s->closing = true;
        s->stop = 1;
        return;
    }
    closeNow(s);
}

void DbgLocalSetMode(DbgSession *s, int value) {
    if (!s || s->closing) return;
    Hold hold(s);
    if (dbg_ui()->query(s->target->handle) > 1) dbg_ui()->setMode(s->target->handle, value);
}

int DbgLocalRun(DbgSession *s, void *data) {
    if (!s || s->closing) return 3;
    Hold hold(s);
    s->stop = 0;
    if (!attach(s, data)) return 3;
    return loop(s);
}

void DbgLocalSend(DbgSession *s, void *data) {
    if (!s || s->closing) return;
    Hold hold(s);
    dbg_ui()->send(s->target, s->target->handle, data);
}

void DbgLocalSetFlag(DbgSession *s, void *data, bool set) {
    if (!s || s->closing) return;
    Hold hold(s);
    (set ? dbg_ui()->setFlag : dbg_ui()->clearFlag)(s->target->handle, data);
}
