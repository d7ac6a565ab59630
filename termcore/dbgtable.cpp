// The target table ZAMDBG.DLL asks through: each entry packs its arguments
// into a request, has it served locally or by the server, and unpacks the
// reply. The debugger library is loaded here for local and remote sessions.
#include <cstring>
#include <string>
#include <vector>

#include "dbgbridge.h"

namespace {

// The reply is the result and three words, 16 bytes. A shorter reply returns 0 and leaves out
// untouched.
QvWord DBGCB entryValues(DbgTarget *t, int32_t a, int32_t b, int32_t c, int32_t *out) {
    DbgRequest q(t);
    q.w.i32(a);
    q.w.i32(b);
    q.w.i32(c);
    unsigned char reply[16];
    if (dbg_call(t, kOpValues, q, reply, sizeof reply) < 16) return 0;
    WireReader r(reply, sizeof reply);
    int32_t result = r.i32();
    for (int i = 0; i < 3; ++i) out[i] = r.i32();
    return result;
}

// Words decides whether b is sent: 2 for Post3, 1 for the rest, matching what dispatch reads. A
// post waits for no reply.
template <int Op, int Words>
QvWord DBGCB entryPost(DbgTarget *t, int32_t a, int32_t b) {
    DbgRequest q(t);
    q.w.i32(a);
    if (Words > 1) q.w.i32(b);
    return dbg_post(t, Op, q);
}

// The remote signal is an empty post, which hosts before 82 do not know.
constexpr uint16_t kSignalVersion = 82;

void DBGCB entrySignal(DbgTarget *t) {
    // Remote: an empty channel message is sent only when the host gives a version of 82 or more. A
    // host without a version callback counts as 0 and is sent nothing.
    if (t->remote) {
        const DbgChannelHost &channel = dbg_channel();
        ZamExtCallBacks *ext = channel.ext;
        uint16_t version = channel.version ? channel.version() : 0;
        if (ext && ext->SendChannel && version >= kSignalVersion) ext->SendChannel(nullptr, 0, nullptr, 0);
        return;
    }
    DbgSession *s = dbg_sessionOfTarget(t);
    // Local: the interpreter's signal slot is called with the session record and the instance.
    zdb_call(s->dbg, kZdbSignal, static_cast<DbgSessionRecord *>(s), s->instance);
}

QvWord DBGCB entryDetach(DbgTarget *t, int32_t value) {
    // A second detach finds the target inactive and returns the value unchanged, posting nothing.
    if (!t->active) return value;
    // Later requests find the target inactive; this one still goes.
    t->active = 0;
    DbgRequest q(t);
    q.w.i32(value);
    dbg_postDetach(t, q);
    return 1;
}

// Always answers 0 when given somewhere to put it.
void DBGCB entryLocal(DbgTarget *, int32_t *out) {
    if (out) *out = 0;
}

QvWord DBGCB entryQuery(DbgTarget *t, int32_t value) {
    DbgRequest q(t);
    q.w.i32(value);
    unsigned char reply[8];
    if (dbg_call(t, kOpQuery, q, reply, sizeof reply) < 8) return 0;
    // The answer is the first word of the 8-byte reply; the second is not read.
    return WireReader(reply, 4).i32();
}

// The lowest level the interpreter asks for: a level below 2 wins, at 2 the
// smaller value.
int32_t DBGCB entryLevel(DbgTarget *t, int32_t *value) {
    // Without a usable reply the result is level 2 with value 0. Traced: a reply of 1 and 5 gives
    // level 1, value 5. A reply of 2 and -3 gives 2, -3. A reply of 2 and 4 keeps value 0. Level 3
    // is ignored.
    int32_t level = 2, v = 0;
    DbgRequest q(t);
    q.w.i32(0);
    unsigned char reply[8];
    // Unanswered when nothing came back, whatever the reason.
    size_t n = 0;
    try {
        // An inactive target sends no request, and a call that throws counts the same as no reply.
        n = t->active ? dbg_call(t, kOpLevel, q, reply, sizeof reply) : 0;
    } catch (...) {
        n = 0;
    }
    if (n >= 8) {
        WireReader r(reply, sizeof reply);
        int32_t l = r.i32(), lv = r.i32();
        if (l < 2) {
            level = l;
            v = lv;
        } else if (l == 2 && lv < v) {
            v = lv;
        }
    }
    if (value) *value = v;
    return level;
}

// A text of the reply into the caller's buffer of size bytes; a text the
// reply cuts short ends with the reply.
void copyText(WireReader &r, char *out, int32_t size) {
    // The text runs to its zero or to the reply's end, and the reader skips past the terminator
    // when there is one. With "ab", a zero, then "cd" left, the text is "ab" and 3 bytes are
    // skipped. A size of 2 then copies "a" and a zero.
    const char *at = reinterpret_cast<const char *>(r.here());
    std::string_view text(at, strnlen(at, r.left()));
    r.skip(text.size() < r.left() ? text.size() + 1 : text.size());
    // The reader has already moved past the text, so a null or empty buffer still leaves the next
    // text in place.
    if (!out || size <= 0) return;
    size_t n = text.size() < static_cast<size_t>(size) - 1 ? text.size() : static_cast<size_t>(size) - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// Room for a reply with texts of the sizes the caller gives.
size_t replyRoom(size_t fixed, std::initializer_list<int32_t> sizes) {
    // Each text gets textLimit(n) + 1 bytes, as the server writes it with putText at size + 1.
    // With limits of 10 and 20 after 24 fixed bytes, the room is 24 + 11 + 21 = 56.
    for (int32_t n : sizes) fixed += textLimit(n) + 1;
    return fixed;
}

// A call whose reply carries texts of the given sizes after fixed bytes.
struct TextReply {
    std::vector<unsigned char> buf;
    size_t n = 0;
};
TextReply callForTexts(DbgTarget *t, int op, const DbgRequest &q, size_t fixed, std::initializer_list<int32_t> sizes) {
    TextReply rep;
    rep.buf.resize(replyRoom(fixed, sizes));
    // The reply's length (0 when nothing came) goes back in n, and buf is sized to the room
    // computed above.
    rep.n = dbg_call(t, op, q, rep.buf.data(), rep.buf.size());
    return rep;
}

QvWord DBGCB entryState(DbgTarget *t, int32_t value, int32_t *out, char *t1, int32_t s1, char *t2, int32_t s2) {
    DbgRequest q(t);
    q.w.i32(value);
    q.w.i32(s1);
    TextReply rep = callForTexts(t, kOpState, q, 24, {s1, s2});
    // More than 25 bytes means the 24 fixed bytes and at least both terminators.
    if (rep.n <= 25) return 0;
    WireReader r(rep.buf.data(), rep.n);
    int32_t result = r.i32();
    for (int i = 0; i < 5; ++i) out[i] = r.i32();
    copyText(r, t1, s1);
    copyText(r, t2, s2);
    return result;
}

QvWord DBGCB entryName(DbgTarget *t, int32_t value, int32_t *out, char *text, int16_t size) {
    DbgRequest q(t);
    q.w.i32(value);
    q.w.i16(size);
    TextReply rep = callForTexts(t, kOpName, q, 8, {size});
    // More than 8 bytes means the fixed part and at least the text's terminator.
    if (rep.n <= 8) return 0;
    WireReader r(rep.buf.data(), rep.n);
    int32_t result = r.i32();
    *out = r.i32();
    copyText(r, text, size);
    return result;
}

QvWord DBGCB entryItems(DbgTarget *t, int32_t value, int16_t count, const int32_t *pairs, DbgItem *out) {
    if (count < 0) return 0;
    DbgRequest q(t, 10 + 8 * static_cast<size_t>(count));
    q.w.i32(value);
    q.w.i16(count);
    for (int i = 0; i < 2 * count; ++i) q.w.i32(pairs[i]);
    // One spare byte, so a count of 0 still has a buffer. A reply of at least 12 bytes per item is
    // required, and the return counts the items whose first value is nonzero.
    std::vector<unsigned char> reply(12 * static_cast<size_t>(count) + 1);
    size_t n = dbg_call(t, kOpItems, q, reply.data(), reply.size());
    if (n < 12 * static_cast<size_t>(count)) return 0;
    WireReader r(reply.data(), n);
    QvWord set = 0;
    for (int i = 0; i < count; ++i) {
        out[i].first = r.i32();
        out[i].second = r.i32();
        out[i].third = r.i16();
        out[i].fourth = r.i16();
        if (out[i].first) ++set;
    }
    return set;
}

void DBGCB entryPostItems(DbgTarget *t, int32_t value, int16_t count, const int32_t *pairs) {
    if (count < 0) return;
    DbgRequest q(t, 10 + 8 * static_cast<size_t>(count));
    q.w.i32(value);
    q.w.i16(count);
    for (int i = 0; i < 2 * count; ++i) q.w.i32(pairs[i]);
    dbg_post(t, kOpPostItems, q);
}

QvWord DBGCB entryFind(DbgTarget *t, int32_t value, const char *name, int32_t *out) {
    // A null name is sent as empty, and a longer one is cut to kTextMax bytes.
    std::string_view n = name ? name : "";
    if (n.size() > kTextMax) n = n.substr(0, kTextMax);
    DbgRequest q(t, 9 + n.size());
    q.w.i32(value);
    q.w.text(n);
    unsigned char reply[12];
    // All 12 bytes must come. The middle word is skipped and the third becomes out.
    if (dbg_call(t, kOpFind, q, reply, sizeof reply) <= 11) return 0;
    WireReader r(reply, sizeof reply);
    int32_t result = r.i32();
    r.i32();
    *out = r.i32();
    return result;
}

QvWord DBGCB entryTexts2(DbgTarget *t, int32_t a, int32_t b, int32_t *out, char *t1, int32_t s1, char *t2, int32_t s2) {
    DbgRequest q(t);
    q.w.i32(a);
    q.w.i32(b);
    q.w.i32(s1);
    q.w.i32(s2);
    TextReply rep = callForTexts(t, kOpTexts2, q, 8, {s1, s2});
    if (rep.n <= 7) return 0;
    WireReader r(rep.buf.data(), rep.n);
    int32_t result = r.i32();
    *out = r.i32();
    copyText(r, t1, s1);
    copyText(r, t2, s2);
    return result;
}

template <int Op>
QvWord DBGCB entryCheck(DbgTarget *t, int32_t a, int32_t b, const char *text) {
    std::string_view v = text ? text : "";
    if (v.size() > kTextMax) v = v.substr(0, kTextMax);
    DbgRequest q(t, 13 + v.size());
    q.w.i32(a);
    q.w.i32(b);
    q.w.text(v);
    unsigned char reply[8];
    // Returns 1 only for a full reply whose first word is positive, and 0 otherwise.
    return dbg_call(t, Op, q, reply, sizeof reply) >= 8 && WireReader(reply, 4).i32() > 0;
}

template <int Op>
QvWord DBGCB entryTexts3(DbgTarget *t, int32_t value, int32_t *out, char *t1, int32_t s1, char *t2, int32_t s2, char *t3,
                         int32_t s3) {
    DbgRequest q(t);
    q.w.i32(value);
    q.w.i32(s1);
    q.w.i32(s2);
    q.w.i32(s3);
    TextReply rep = callForTexts(t, Op, q, 12, {s1, s2, s3});
    // Each instance serves one operation and is registered at its own table index, kDbgEntryTexts3
    // + k.
    if (rep.n <= 12) return 0;
    WireReader r(rep.buf.data(), rep.n);
    int32_t result = r.i32();
    out[0] = r.i32();
    out[1] = r.i32();
    copyText(r, t1, s1);
    copyText(r, t2, s2);
    copyText(r, t3, s3);
    return result;
}

// The debugger library calls these from its own frames, which nothing may
// unwind through: an entry whose memory cannot be had answers 0 or null, as
// one that got no reply.
// The target stays while the entry runs, whatever the interpreter or the
// server's nested requests do meanwhile.
template <auto Entry> struct Guarded;
// The specialization takes the return and argument types from the entry's own pointer type. Each
// wrapper thus has the entry's signature, with a DbgTargetHold kept for the whole call.
template <typename R, typename... A, R(DBGCB *Entry)(DbgTarget *, A...)> struct Guarded<Entry> {
    static R DBGCB call(DbgTarget *t, A... a) noexcept {
        DbgTargetHold hold(t);
        try {
            return Entry(t, a...);
        } catch (...) {
            return R();
        }
    }
};
// Each entry is stored as an untyped pointer to its wrapper.
template <auto Entry> void *guarded() { return reinterpret_cast<void *>(&Guarded<Entry>::call); }

DbgTargetTable makeTable() {
    // Value-initialized, so any index not set below stays null.
    DbgTargetTable t{};
    t.version = kDbgTargetTableVersion;
    t.entry[kDbgEntryState] = guarded<entryState>();
    t.entry[kDbgEntryName] = guarded<entryName>();
    t.entry[kDbgEntryItems] = guarded<entryItems>();
    t.entry[kDbgEntryPostItems] = guarded<entryPostItems>();
    t.entry[kDbgEntryFind] = guarded<entryFind>();
    t.entry[kDbgEntryTexts2] = guarded<entryTexts2>();
    t.entry[kDbgEntryCheck26] = guarded<entryCheck<kOpCheck26>>();
    t.entry[kDbgEntryCheck14] = guarded<entryCheck<kOpCheck14>>();
    t.entry[kDbgEntryTexts3] = guarded<entryTexts3<kOpTexts3>>();
    t.entry[kDbgEntryTexts3 + 1] = guarded<entryTexts3<kOpTexts3 + 1>>();
    t.entry[kDbgEntryTexts3 + 2] = guarded<entryTexts3<kOpTexts3 + 2>>();
    t.entry[kDbgEntryTexts3 + 3] = guarded<entryTexts3<kOpTexts3 + 3>>();
    t.entry[kDbgEntryValues] = guarded<entryValues>();
    t.entry[kDbgEntryPost3] = guarded<entryPost<kOpPost3, 2>>();
    t.entry[kDbgEntryPost4] = guarded<entryPost<kOpPost4, 1>>();
    t.entry[kDbgEntryPost8] = guarded<entryPost<kOpPost8, 1>>();
    t.entry[kDbgEntryPost15] = guarded<entryPost<kOpPost15, 1>>();
    t.entry[kDbgEntryFetch] = guarded<dbg_fetchSource>();
    t.entry[kDbgEntryRead] = guarded<dbg_readSource>();
    t.entry[kDbgEntrySize] = guarded<dbg_sourceSize>();
    t.entry[kDbgEntryClose] = guarded<dbg_closeSource>();
    t.entry[kDbgEntrySignal] = guarded<entrySignal>();
    t.entry[kDbgEntryDetach] = guarded<entryDetach>();
    t.entry[kDbgEntryLocal] = guarded<entryLocal>();
    t.entry[kDbgEntryQuery] = guarded<entryQuery>();
    t.entry[kDbgEntryLevel] = guarded<entryLevel>();
    return t;
}
// Built once at static initialization. dbg_targetTable hands out its address to each session.
const DbgTargetTable kTargetTable = makeTable();

HMODULE g_lib = nullptr;
DbgUiInterface *g_ui = nullptr;

}  // namespace

const DbgTargetTable *dbg_targetTable() { return &kTargetTable; }

DbgUiInterface *dbg_ui() { return g_ui; }

bool dbg_loadLibrary() {
    // An already loaded library is returned as is, with no second load or count kept.
    if (g_lib) return true;
    HMODULE lib = LoadLibraryA("ZAMDBG.DLL");
    if (!lib) return false;
    // The decorated stdcall export is tried first, then the plain name. A library giving no
    // interface is freed again.
    auto entry = reinterpret_cast<ZamGetInterfaceFn>(GetProcAddress(lib, "_ZamGetInterface@0"));
    if (!entry) entry = reinterpret_cast<ZamGetInterfaceFn>(GetProcAddress(lib, "ZamGetInterface"));
    DbgUiInterface *ui = entry ? entry() : nullptr;
    if (!ui) {
        FreeLibrary(lib);
        return false;
    }
    g_lib = lib;
    g_ui = ui;
    return true;
}

void dbg_releaseLibrary() {
    // Unloads only when the library reports nothing left. Then dbg_remoteForget may reset the
    // remote id counter, which it does only when no remote session remains.
    if (!g_lib || g_ui->anyLeft() != 0) return;
    FreeLibrary(g_lib);
    g_lib = nullptr;
    g_ui = nullptr;
    dbg_remoteForget();
}
