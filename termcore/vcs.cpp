/*
 * Keeps a table of files taken from the version-control server and passes take, return, release,
 * lookup and put requests to it through one upcall. Each taken file is recorded with its absolute
 * local path, its server path, that path's base name and the local file's modification time when
 * taken. Lookups check the table by local path or by base name before asking the server. While
 * switched off, the take, update, release, lookup and put calls answer at once from their own
 * arguments, without the server or the table.
 */
#include "vcs.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "filetime.h"
#include "oemtext.h"
#include "upcall.h"
#include "winfile.h"

namespace {

// Operation codes, sent as the first byte of each request record.
enum : uint8_t { kVcsTake = 0, kVcsReturn = 1, kVcsRelease = 2, kVcsLookup = 3, kVcsPut = 100 };

struct TakenFile {
    std::string local, server, base;
    int32_t time = -1;  // the local file's when it was taken; -1 unknown
};

// Cleared by vcs_switchOff and never set again in this code.
bool g_on = true;
// Entries are unique by base name: VcsTake refuses a base already present and adds one only if it
// is still absent after the reply.
std::vector<TakenFile> g_taken;

std::string baseName(const std::string &path) {
    size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

// Names are the server's, in the OEM code page: compared as the letters
// they spell.
bool sameName(const std::string &a, const std::string &b) {
    return a == b || lstrcmpiW(oem_toWide(a).c_str(), oem_toWide(b).c_str()) == 0;
}

// The local file's modification time in wire form, or -1 when its information cannot be read,
// which is TakenFile::time's value for unknown.
int32_t modified(const std::string &path) {
    FileInfo info;
    return file_infoByPath(path, info) ? time_wire(info.modification) : -1;
}

// Stored locals are absolute, so the argument is made absolute before the comparison.
std::vector<TakenFile>::iterator byLocal(const std::string &local) {
    std::string full = file_absolute(local);
    for (auto it = g_taken.begin(); it != g_taken.end(); ++it)
        if (sameName(it->local, full)) return it;
    return g_taken.end();
}

std::vector<TakenFile>::iterator byBase(const std::string &base) {
    for (auto it = g_taken.begin(); it != g_taken.end(); ++it)
        if (sameName(it->base, base)) return it;
    return g_taken.end();
}

// One request; the reply's data from +4 (both texts) when it succeeds.
std::optional<std::vector<unsigned char>> request(uint8_t op, int32_t value, const std::string &name1,
                                                  const std::string &name2) {
    // Room for the op byte, the four-byte value and each name with one byte beyond it.
    std::vector<unsigned char> rec(7 + name1.size() + name2.size());
    WireWriter w(rec.data(), rec.size());
    w.u8(op);
    w.i32(value);
    w.text(name1);
    w.text(name2);
    auto reply = tc_transact("VCS_ASYNC_TABLE", 203, rec);
    if (!tc_replyOk(reply)) return std::nullopt;
    // The reply's first four bytes are dropped; the rest is what textOf reads.
    return std::vector<unsigned char>(reply->begin() + 4, reply->end());
}

// The n-th NUL-terminated text of a reply's data (a text the reply cuts
// short ends with it).
std::string textOf(const std::vector<unsigned char> &data, int n) {
    size_t at = 0;
    // For data "a\0b\0" and n of 1, the NUL at offset 1 gives at 2 and the result "b"; a missing
    // NUL sets at to the end, so every later text is empty.
    for (; n > 0 && at < data.size(); --n) {
        const void *nul = std::memchr(data.data() + at, 0, data.size() - at);
        at = nul ? static_cast<size_t>(static_cast<const unsigned char *>(nul) - data.data()) + 1 : data.size();
    }
    const char *p = reinterpret_cast<const char *>(data.data()) + at;
    return std::string(p, strnlen(p, data.size() - at));
}

// Forgets a taken file after a request about it: the table is searched
// again, as requests that came while the server answered may have changed it.
void forget(const std::string &local) {
    auto it = byLocal(local);
    if (it != g_taken.end()) g_taken.erase(it);
}

}  // namespace

void vcs_switchOff() { g_on = false; }
bool vcs_isOn() { return g_on; }
void vcs_forgetAll() { g_taken.clear(); }

bool VcsIsTaken(const std::string &local) { return byLocal(local) != g_taken.end(); }

std::optional<std::string> VcsTake(const std::string &local, const std::string &server, int32_t flags) {
    // Switched off, the local name is the answer unless it is empty, and then the server name is.
    if (!g_on) return local.empty() ? server : local;
    // The base name identifies a taken file: the server name's when one is given, else the
    // local's.
    std::string key = baseName(server.empty() ? local : server);
    if (byBase(key) != g_taken.end()) return std::nullopt;
    // Only the low byte of flags is sent; with no server name the base name goes in its place.
    auto data = request(kVcsTake, flags & 0xFF, local, server.empty() ? key : server);
    if (!data) return std::nullopt;
    TakenFile f;
    f.local = file_absolute(textOf(*data, 0));
    f.server = textOf(*data, 1);
    // An empty local path in the reply counts as failure and records nothing.
    if (f.local.empty()) return std::nullopt;
    f.base = baseName(f.server.empty() ? key : f.server);
    f.time = modified(f.local);
    // Taken meanwhile by a request that came while the server answered:
    // recorded once.
    if (byBase(f.base) == g_taken.end()) g_taken.push_back(f);
    // The caller's own spelling is returned when it names the same path as the reply.
    return sameName(f.local, local) ? local : f.local;
}

bool VcsUpdate(const std::string &local, int32_t flags) {
    if (!g_on) return true;
    auto it = byLocal(local);
    if (it == g_taken.end()) return false;
    // Copied, as the requests below can change the table and so invalidate the iterator.
    const TakenFile f = *it;
    // Unchanged since taken: the file is released, or kept taken with no request when bit 0x100 is
    // set. For flags 0x00040200, v is 4 | 2 = 6, sent as 0x60000.
    if (f.time != -1 && f.time == modified(f.local)) {
        if (flags & 0x100) return true;
        int32_t v = ((flags >> 16) & 0xFF) | ((flags & 0x200) ? 2 : 0);
        if (!request(kVcsRelease, static_cast<int32_t>(static_cast<uint32_t>(v) << 16), f.local, f.server))
            return false;
        forget(f.local);
        return true;
    }
    // Changed, or its time unknown: returned with bits 8 to 15 of flags, and bit 0x100 keeps it in
    // the table afterwards.
    if (!request(kVcsReturn, flags & 0xFF00, f.local, f.server)) return false;
    if (!(flags & 0x100)) forget(f.local);
    return true;
}

bool VcsRelease(const std::string &local, int32_t flags) {
    if (!g_on) return true;
    auto it = byLocal(local);
    if (it == g_taken.end()) return false;
    const TakenFile f = *it;
    // Bits 16 to 23 of flags go into the release request where they stand.
    if (!request(kVcsRelease, flags & 0xFF0000, f.local, f.server)) return false;
    forget(f.local);
    return true;
}

std::optional<std::string> VcsServerPath(const std::string &local) {
    if (!g_on) return local;
    auto it = byLocal(local);
    if (it != g_taken.end()) return it->server;
    // Not taken: the server is asked with the local base name as the first name.
    auto data = request(kVcsLookup, 0, baseName(local), "");
    if (!data) return std::nullopt;
    return textOf(*data, 0);
}

std::optional<std::string> VcsLocalPath(const std::string &server) {
    if (!g_on) return server;
    auto it = byBase(baseName(server));
    if (it != g_taken.end()) return it->local;
    // Not taken: the server is asked with the server base name as the second name.
    auto data = request(kVcsLookup, 0, "", baseName(server));
    if (!data) return std::nullopt;
    return textOf(*data, 0);
}

std::optional<std::string> VcsPut(const std::string &local, const std::string &server, int32_t value) {
    // Switched off, a value of 0 answers with the server name and any other value with the local
    // name.
    if (!g_on) return value == 0 ? server : local;
    auto data = request(kVcsPut, value, local, server);
    if (!data) return std::nullopt;
    return textOf(*data, 0);
}
