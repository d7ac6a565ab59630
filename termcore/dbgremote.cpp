// Remote debugger sessions: one debugger per session the server opens, known
// to the server by its id.
#include "dbgremote.h"

#include <windows.h>

#include <memory>
#include <vector>

namespace {

// A remote target with the texts its record points to. A close that comes
// while the debugger library or the host's channel is busy with it on the
// request thread (a nested request 11 while a question waits for the
// server) takes its id at once and frees it when that call returns.
struct RemoteSession {
    DbgTarget target{};
    std::string cacheDir, sourceDir;
    int holds = 0;
    bool closing = false;
};

std::vector<std::unique_ptr<RemoteSession>> g_remote;
int32_t g_lastId = 0;
// The host's request thread, where sessions are opened and closed; the
// debugger's own thread does not touch the list.
DWORD g_home = 0;

RemoteSession *sessionOf(const DbgTarget *t) {
    for (const auto &r : g_remote)
        if (&r->target == t) return r.get();
    return nullptr;
}

DbgTarget *find(int32_t id) {
    for (const auto &r : g_remote)
        if (r->target.id == id && !r->closing) return &r->target;
    return nullptr;
}

void closeNow(RemoteSession *gone) {
    for (auto it = g_remote.begin(); it != g_remote.end(); ++it) {
        if (it->get() != gone) continue;
        std::unique_ptr<RemoteSession> r = std::move(*it);
        g_remote.erase(it);
        dbg_ui()->destroy(r->target.handle);
        r.reset();
        dbg_releaseLibrary();
        return;
    }
}

}  // namespace

bool dbg_holdRemote(DbgTarget *t) {
    if (GetCurrentThreadId() != g_home) return false;
    RemoteSession *r = sessionOf(t);
    if (!r) return false;
    ++r->holds;
    return true;
}

void dbg_releaseRemote(DbgTarget *t) {
    RemoteSession *r = sessionOf(t);
    if (r && --r->holds == 0 && r->closing) closeNow(r);
}

void dbg_remoteForget() {
    if (g_remote.empty()) g_lastId = 0;
}

int32_t DbgRemoteOpen(int32_t serverHandle, const std::string &cacheDir, const std::string &sourceDir,
                      const DbgChannelHost &host) {
    if (!dbg_loadLibrary()) return 0;
    dbg_setChannelHost(host);
    auto r = std::make_unique<RemoteSession>();
    r->cacheDir = cacheDir;
    r->sourceDir = sourceDir;
    g_home = GetCurrentThreadId();
    DbgTarget *t = &r->target;
    t->remote = 1;
    t->owner = serverHandle;
    t->cacheDir = r->cacheDir.c_str();
    t->sourceDir = r->sourceDir.c_str();
    // The id is taken before the debugger is made: a session opened by a
    // request that comes meanwhile gets the next one.
    t->id = ++g_lastId;
    t->handle = dbg_ui()->create(t, dbg_targetTable());
    if (!t->handle) {
        if (g_lastId == t->id) --g_lastId;
        dbg_releaseLibrary();
        return 0;
    }
    g_remote.push_back(std::move(r));
    return t->id;
}

void DbgRemoteClose(int32_t id) {
    DbgTarget *t = find(id);
    if (!t) return;
    RemoteSession *r = sessionOf(t);
    if (r->holds)
        r->closing = true;
    else
        closeNow(r);
}

bool DbgRemoteStart(int32_t id, int32_t datum) {
    DbgTarget *t = find(id);
    if (!t) return false;
    DbgTargetHold hold(t);
    t->active = 1;
    if (dbg_ui()->start(t, t->handle, datum)) return true;
    t->active = 0;
    return false;
}

void DbgRemoteSend(int32_t id, const std::string &data) {
    DbgTarget *t = find(id);
    if (!t) return;
    DbgTargetHold hold(t);
    dbg_ui()->send(t, t->handle, const_cast<char *>(data.c_str()));
}

void DbgRemoteSetFlag(int32_t id, int32_t data, bool set) {
    DbgTarget *t = find(id);
    if (!t) return;
    DbgTargetHold hold(t);
    void *word = reinterpret_cast<void *>(static_cast<intptr_t>(data));
    (set ? dbg_ui()->setFlag : dbg_ui()->clearFlag)(t->handle, word);
}

// Sessions in use go when their use ends.
void DbgRemoteCloseAll() {
    for (size_t i = g_remote.size(); i-- > 0;)
        if (i < g_remote.size() && !g_remote[i]->closing) DbgRemoteClose(g_remote[i]->target.id);
}
