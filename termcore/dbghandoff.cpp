// The routing of the debugger's requests: to the server on the host's
// "ZamDebug" channel for a remote session, and for a local one to the
// interpreter's thread, which a request from the debugger's own thread waits
// for.
#include "dbgbridge.h"

namespace {

const char kChannel[] = "ZamDebug";
DbgChannelHost g_channel;

// A remote request is the server's to answer. The length the host reports
// decides, whatever the call returns: 0 is no answer, and a reply longer
// than the room given counts as no more than that room.
size_t remoteCall(int op, const DbgRequest &req, unsigned char *reply, size_t size) {
    ZamExtCallBacks *ext = g_channel.ext;
    if (!ext || !ext->TransactChannel) return 0;
    unsigned got = 0;
    int room = size < 0x7fffffff ? static_cast<int>(size) : 0x7fffffff;
    ext->TransactChannel(req.data(), static_cast<int>(req.w.size()), kChannel, op, reply, room, &got, -1);
    return got < size ? got : size;
}

void remotePost(int op, const DbgRequest &req) {
    ZamExtCallBacks *ext = g_channel.ext;
    if (ext && ext->SendChannel) ext->SendChannel(req.data(), static_cast<int>(req.w.size()), kChannel, op);
}

// From the debugger's thread a request waits until the interpreter's thread
// has served it; one made while that thread serves none (a start that
// failed, a session that ended) is answered with nothing. A detach goes to a
// target already marked inactive.
size_t handOff(DbgTarget *t, int op, const DbgRequest &req, unsigned char *reply, size_t size, bool detach = false) {
    if (t->remote) {
        if (reply) return remoteCall(op, req, reply, size);
        remotePost(op, req);
        return 0;
    }
    DbgSession *s = dbg_sessionOfTarget(t);
    if (GetCurrentThreadId() == t->thread) return dbg_dispatchPlain(op, req.data(), req.w.size(), reply, size);
    EnterCriticalSection(&s->handing);
    if (!s->serving || (!detach && !t->active)) {
        LeaveCriticalSection(&s->handing);
        return 0;
    }
    s->op = op;
    s->request = req.data();
    s->length = req.w.size();
    s->reply = reply;
    s->replySize = size;
    s->replyLength = size;
    SetEvent(s->go);
    LeaveCriticalSection(&s->handing);
    WaitForSingleObject(s->done, INFINITE);
    return s->replyLength;
}

}  // namespace

size_t dbg_call(DbgTarget *t, int op, const DbgRequest &req, unsigned char *reply, size_t size) {
    return t->active ? handOff(t, op, req, reply, size) : 0;
}

QvWord dbg_post(DbgTarget *t, int op, const DbgRequest &req) {
    if (!t->active) return 0;
    handOff(t, op, req, nullptr, 0);
    return 1;
}

void dbg_postDetach(DbgTarget *t, const DbgRequest &req) { handOff(t, kOpDetach, req, nullptr, 0, true); }

void dbg_setChannelHost(const DbgChannelHost &host) { g_channel = host; }
const DbgChannelHost &dbg_channel() { return g_channel; }
