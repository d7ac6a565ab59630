// The receiving side of the debugger bridge: on the interpreter's thread, a
// request of the debugger runs against the interpreter's debug interface and
// its reply is written where the sending entry reads it.
#include <cstring>
#include <string>
#include <vector>

#include "dbgbridge.h"

namespace {

// A text of the interpreter, cut to fit limit bytes with its terminator.
void putText(WireWriter &w, const std::vector<char> &text, size_t limit) {
    // Writes at most limit bytes: up to limit - 1 bytes of the text, stopping at its first zero,
    // then a terminator. With limit 5 and the text "abcdefg" it writes "abcd" and a zero. A limit
    // of 0 writes only the terminator.
    size_t n = limit ? strnlen(text.data(), limit - 1) : 0;
    w.bytes(text.data(), n);
    w.u8(0);
}

// Texts the interpreter fills: one buffer per size asked.
std::vector<char> textBuffer(size_t limit) { return std::vector<char>(limit + 1, '\0'); }

// The interpreter's word goes through the given slot, and the result is cut to 32 bits for the
// wire.
int32_t number(const ZamDbgInterface *d, int slot, void *in, QvWord object) {
    return static_cast<int32_t>(zdb_call(d, slot, in, object));
}

// Requests with two values and a text (operations 14 and 26): the answer.
void checkRequest(WireReader &r, const ZamDbgInterface *d, void *in, int op, WireWriter &w) {
    // Reads two values and a text. A request too short to hold them gets nothing written.
    int32_t a = r.i32(), b = r.i32();
    std::string_view text = r.text();
    if (!r.ok()) return;
    // Copied so that the text passed to the interpreter ends in a zero, which the view need not
    // have.
    std::string t(text);
    QvWord object = zdb_call(d, kZdbObject, in, a);
    // Only operation 14 takes the object through one more step before the check.
    if (op == kOpCheck14) object = zdb_call(d, kZdbCheck14Object, in, object);
    w.i32(static_cast<int32_t>(zdb_call(d, op == kOpCheck14 ? kZdbCheck14 : kZdbCheck26, in, object, b, t.c_str())));
    // The reply is 8 bytes: the answer, then a zero word. entryCheck needs all 8 and reads only
    // the first.
    w.i32(0);
}

// Serves the operations dispatch does not know. A request that is short, or whose operation is
// unknown, gets an empty reply (0).
size_t dispatchMore(int op, WireReader &r, const ZamDbgInterface *d, void *in, WireWriter &w) {
    switch (op) {
    case kOpState: {
        int32_t value = r.i32();
        // The first text's size comes from the request; the second uses kTextMax. The reply's
        // fixed part is 24 bytes (the result and five words), the layout entryState reads.
        size_t size1 = textLimit(r.i32());
        if (!r.ok()) return 0;
        QvWord out[5] = {};
        std::vector<char> t1 = textBuffer(size1), t2 = textBuffer(kTextMax);
        QvWord object = zdb_call(d, kZdbObject, in, value);
        // Each buffer holds one byte more than the size given to the interpreter, so a zero ends
        // the text even when the interpreter fills it.
        int32_t result = static_cast<int32_t>(zdb_call(d, kZdbState, in, object, out, t1.data(), size1, t2.data(), kTextMax));
        w.i32(result);
        w.i32(number(d, kZdbNumber28, in, out[0]));
        w.i32(number(d, kZdbNumber34, in, out[1]));
        w.i32(number(d, kZdbNumber30, in, out[2]));
        w.i32(number(d, kZdbNumber, in, out[3]));
        w.i32(static_cast<int32_t>(out[4]));
        putText(w, t1, size1 + 1);
        // The request carries no size for the second text, so it takes whatever room the reply has
        // left.
        putText(w, t2, w.left());
        break;
    }
    case kOpName: {
        int32_t value = r.i32();
        // The size is 16 bits here because entryName sends it with i16.
        size_t size = textLimit(r.i16());
        if (!r.ok()) return 0;
        QvWord out = 0;
        std::vector<char> t = textBuffer(size);
        int32_t result = static_cast<int32_t>(zdb_call(d, kZdbName, in, zdb_call(d, kZdbObject, in, value), &out, t.data(), size));
        w.i32(result);
        w.i32(number(d, kZdbNumber30, in, out));
        putText(w, t, size + 1);
        break;
    }
    case kOpItems:
    case kOpPostItems: {
        int32_t value = r.i32();
        int16_t count = r.i16();
        // Before pairs is allocated, the request must hold count pairs of 8 bytes each. With count
        // 3, 24 bytes must remain, so a large count in a short request allocates nothing.
        if (!r.ok() || count < 0 || !r.canHold(static_cast<size_t>(count), 8)) return 0;
        std::vector<int32_t> pairs(2 * static_cast<size_t>(count));
        for (int32_t &p : pairs) p = r.i32();
        QvWord object = zdb_call(d, kZdbObject, in, value);
        // The post form expects no reply, so it answers with nothing.
        if (op == kOpPostItems) {
            zdb_call(d, kZdbPostItems, in, object, count, pairs.data());
            return 0;
        }
        std::vector<DbgItem> items(static_cast<size_t>(count));
        zdb_call(d, kZdbItems, in, object, count, pairs.data(), items.data());
        // Each item takes 12 bytes (two 32-bit and two 16-bit values), the size entryItems needs
        // for each of count items.
        for (const DbgItem &it : items) {
            w.i32(number(d, kZdbNumber, in, it.first));
            w.i32(it.second);
            w.i16(it.third);
            w.i16(it.fourth);
        }
        break;
    }
    case kOpFind: {
        int32_t value = r.i32();
        std::string name(r.text());
        if (!r.ok()) return 0;
        QvWord out = 0;
        int32_t result = static_cast<int32_t>(zdb_call(d, kZdbFind, in, zdb_call(d, kZdbObject, in, value), name.c_str(), &out));
        // The reply is the result, a zero word and the number: 12 bytes, which entryFind reads
        // whole.
        w.i32(result);
        w.i32(0);
        w.i32(number(d, kZdbNumber36, in, out));
        break;
    }
    case kOpTexts2: {
        int32_t a = r.i32(), b = r.i32();
        size_t size1 = textLimit(r.i32()), size2 = textLimit(r.i32());
        if (!r.ok()) return 0;
        QvWord out = 0;
        std::vector<char> t1 = textBuffer(size1), t2 = textBuffer(size2);
        int32_t result = static_cast<int32_t>(
            zdb_call(d, kZdbTexts2, in, zdb_call(d, kZdbObject, in, a), b, &out, t1.data(), size1, t2.data(), size2));
        w.i32(result);
        w.i32(number(d, kZdbNumber39, in, out));
        putText(w, t1, size1 + 1);
        putText(w, t2, size2 + 1);
        break;
    }
    case kOpCheck14:
    case kOpCheck26:
        checkRequest(r, d, in, op, w);
        break;
    default: {
        // Operations kOpTexts3 through kOpTexts3Last map to slots by offset. kOpTexts3 + 2 calls
        // slot kZdbTexts3 + 2, and the operation is passed on as well. Any other unknown operation
        // gets an empty reply.
        if (op < kOpTexts3 || op > kOpTexts3Last) return 0;
        int32_t value = r.i32();
        size_t size[3];
        for (size_t &n : size) n = textLimit(r.i32());
        if (!r.ok()) return 0;
        QvWord out[2] = {};
        std::vector<char> t[3] = {textBuffer(size[0]), textBuffer(size[1]), textBuffer(size[2])};
        int32_t result = static_cast<int32_t>(zdb_call(d, kZdbTexts3 + (op - kOpTexts3), in, zdb_call(d, kZdbObject, in, value),
                                                       op, out, t[0].data(), size[0], t[1].data(), size[1],
                                                       t[2].data(), size[2]));
        w.i32(result);
        w.i32(number(d, kZdbNumber37, in, out[0]));
        w.i32(number(d, kZdbNumber38, in, out[1]));
        for (int i = 0; i < 3; ++i) putText(w, t[i], size[i] + 1);
        break;
    }
    }
    // A reply that did not fit in the writer is dropped whole, never sent in part.
    return w.ok() ? w.size() : 0;
}

// The first 32-bit value of every request is the session id. A request with an unknown session, or
// too short to hold the id, gets an empty reply. A null reply gives the writer no room.
size_t dispatch(int op, const unsigned char *request, size_t length, unsigned char *reply, size_t size) {
    WireReader r(request, length);
    DbgSession *s = dbg_sessionOf(r.i32());
    if (!s || !r.ok()) return 0;
    const ZamDbgInterface *d = s->dbg;
    void *in = s->instance;
    WireWriter w(reply, reply ? size : 0);
    switch (op) {
    case kOpValues: {
        int32_t a = r.i32(), b = r.i32(), c = r.i32();
        if (!r.ok()) return 0;
        int32_t out[3] = {};
        QvWord object = zdb_call(d, kZdbObject, in, a);
        int32_t result = static_cast<int32_t>(zdb_call(d, kZdbValues, in, object, b, c, out));
        // Only the first of the three output words is converted through kZdbNumber; the other two
        // go out as the interpreter left them.
        out[0] = static_cast<int32_t>(zdb_call(d, kZdbNumber, in, static_cast<QvWord>(out[0])));
        w.i32(result);
        for (int32_t o : out) w.i32(o);
        break;
    }
    case kOpPost3: case kOpPost4: case kOpPost8: case kOpPost15: {
        int32_t a = r.i32();
        // Only kOpPost3 carries a second value, matching entryPost with two words. The others pass
        // 0.
        int32_t b = op == kOpPost3 ? r.i32() : 0;
        if (!r.ok()) return 0;
        QvWord object = zdb_call(d, kZdbObject, in, a);
        int slot = op == kOpPost3 ? kZdbPost3 : op == kOpPost4 ? kZdbPost4 : op == kOpPost8 ? kZdbPost8 : kZdbPost15;
        zdb_call(d, slot, in, object, b);
        return 0;
    }
    case kOpSource: {
        int32_t value = r.i32();
        if (!r.ok()) return 0;
        QvWord source = zdb_call(d, kZdbSource, in, zdb_call(d, kZdbObject, in, value));
        w.i32(source ? static_cast<int32_t>(zdb_call(d, kZdbSourceNumber, in, source)) : 0);
        w.i32(0);
        break;
    }
    case kOpSourceRead: {
        int32_t handle = r.i32(), want = r.i32();
        if (!r.ok() || want < 0) return 0;
        // The reply is a 32-bit count followed by the bytes. The interpreter writes straight past
        // the count's slot, so it gets at most the reply size less 4. With size 4100 and want
        // 8192, n is 4096.
        size_t room = size >= 4 ? size - 4 : 0;
        size_t n = static_cast<size_t>(want) < room ? static_cast<size_t>(want) : room;
        QvWord got = zdb_call(d, kZdbSourceRead, in, handle, w.here() + 4, n);
        // A negative count, or one above n, becomes 0. This keeps the advance within the room the
        // interpreter was given.
        if (got < 0 || static_cast<size_t>(got) > n) got = 0;
        w.i32(static_cast<int32_t>(got));
        w.advance(static_cast<size_t>(got));
        break;
    }
    case kOpSourceSize: {
        int32_t handle = r.i32();
        if (!r.ok()) return 0;
        w.i32(static_cast<int32_t>(zdb_call(d, kZdbSourceSize, in, handle)));
        w.i32(0);
        break;
    }
    case kOpSourceClose: {
        int32_t handle = r.i32();
        if (r.ok()) zdb_call(d, kZdbSourceClose, in, handle);
        return 0;
    }
    case kOpDetach: {
        int32_t value = r.i32();
        // A detach with no value records 0. Setting stop is what ends the session's serving; no
        // reply is written.
        s->result = r.ok() ? value : 0;
        s->stop = 1;
        return 0;
    }
    case kOpQuery:
        w.i32(static_cast<int32_t>(zdb_call(d, kZdbQuery, in)));
        w.i32(0);
        break;
    case kOpLevel:
        // Served locally the level is always 1 with value 0. entryLevel takes any level below 2 as
        // it stands.
        w.i32(1);
        w.i32(0);
        break;
    default:
        return dispatchMore(op, r, d, in, w);
    }
    return w.ok() ? w.size() : 0;
}

}  // namespace

// Both run on the interpreter's thread inside its debug calls: a request
// whose memory cannot be had is answered with nothing.
size_t dbg_dispatchPlain(int op, const unsigned char *request, size_t length, void *reply, size_t size) noexcept {
    // Declared noexcept, so any exception, such as a failed allocation, becomes an empty reply.
    try {
        return dispatch(op, request, length, static_cast<unsigned char *>(reply), size);
    } catch (...) {
        return 0;
    }
}

size_t dbg_dispatchAlloc(int op, const unsigned char *request, size_t length, void *reply, size_t) noexcept {
    try {
        // The reply here is an object that supplies a buffer of kDbgAllocReply bytes; the size
        // argument is ignored.
        unsigned char *buf = reply ? static_cast<DbgReplyObject *>(reply)->buffer(kDbgAllocReply) : nullptr;
        return dispatch(op, request, length, buf, buf ? kDbgAllocReply : 0);
    } catch (...) {
        return 0;
    }
}

// Any mode other than kDbgHandlerAlloc gets the plain handler.
DbgHandler DbgGetHandler(int mode) { return mode == kDbgHandlerAlloc ? dbg_dispatchAlloc : dbg_dispatchPlain; }
