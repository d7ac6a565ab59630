// filexfer, sysmix and nicinfo, loaded as the host loads them (ZamSetCallBacks,
// _ZamExtMessageProc), none of them told a block: every record is bounded
// only by the memory that holds it, and every reply by the module's largest
// reply, with the bytes after it watched. Each storm counts what succeeded
// per request family: hostile records alone would pass a module that
// refuses everything.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "host.h"
#include "storm.h"
#include "wire.h"

namespace storm {
namespace {

// The host's buffer reaches this far past the module's largest reply: a
// reply written past it lands on bytes the storm checks.
constexpr size_t kWatchedTail = 4096;

// A small message module with the host's services it uses.
struct Small {
    th::TempDir scratch;
    std::unique_ptr<th::Module> m;
    size_t largestReply;
    Depth depth;

    Small(const char *file, std::initializer_list<int> services, size_t largest) : largestReply(largest) {
        th::Host &h = th::Host::get();
        h.reset();
        h.enableExt(services);
        h.maxBlockSize = kBlock;
        h.iniDir = scratch.path();
        m = std::make_unique<th::Module>(file, largest + kWatchedTail);
        m->setCallBacksName = "ZamSetCallBacks";
        m->messageProcName = "_ZamExtMessageProc";
        EXPECT_EQ(304, m->setCallBacks(h.ext()));
    }
    // The storm as its own warm-up, the module's end, the usage; the same
    // storm again, the end again: what the process holds may not have grown.
    // memoryBound: committed memory, for what the heaps do not show.
    template <class Stream> void run(Session &run, long count, size_t memoryBound, Stream stream) {
        run.setReplyArea(largestReply);
        stream(count);
        m->message(kMsgUnload);
        forgetHostRecords();
        Usage before = usage();
        run.rewind();
        stream(count);
        m->message(kMsgUnload);
        forgetHostRecords();
        Usage after = usage();
        run.expectNoGrowth(before, after, memoryBound);
        run.expectHeapWithin(before, after, kLeakBlocks, kLeakBytes);
        depth.check(run);
    }
    // Replies of status 0 in their first int32.
    void statusZero(int code, int n) {
        depth.succeeded("request " + std::to_string(code), n >= 4 && WireReader(m->reply(), 4).i32() == 0);
    }
    void expect(std::initializer_list<int> codes) {
        for (int code : codes) depth.expect("request " + std::to_string(code));
    }
};

const std::vector<int> kLifeCycle = {kMsgHostVersion, kMsgLoad, kMsgUnload, -3, -5, 0, 0x7FFFFFFF, INT32_MIN};

std::vector<int> codes(std::vector<int> served, int weight, std::vector<int> neighbours) {
    std::vector<int> all;
    for (int i = 0; i < weight; ++i) all.insert(all.end(), served.begin(), served.end());
    all.insert(all.end(), neighbours.begin(), neighbours.end());
    all.insert(all.end(), kLifeCycle.begin(), kLifeCycle.end());
    return all;
}

// Code -4 with a hostile build at byte 18, or cut short.
Record hostVersion(Rng &r) { return Record().zeros(18).u16(static_cast<uint16_t>(n16(r, 114))); }

// Requests 1 and 5 name files in the scratch folder only: 5 deletes them.
Record filexferRecord(Rng &r, int code, const std::string &dir) {
    switch (code) {
    case 1: case 5: return Record().i32(n32(r, 0)).text(dir + "\\" + scratchName(r));
    case 3: {
        std::string data = r.chance(30) ? text(r) : std::string(r.below(3000), 'd');
        return Record().i32(n32(r, static_cast<int32_t>(data.size()))).raw(data.data(), data.size());
    }
    case 4: {
        std::string key = r.chance(50) ? r.pick(std::vector<std::string>{"Name", "name", "Empty", "Long"}) : text(r);
        std::string file = r.chance(70) ? dir + "\\app.ini" : text(r);
        return Record().i32(n32(r, 1)).text(key).text(file);
    }
    case 9: return Record().i32(n32(r, 0)).i32(n32(r, r.pick(std::vector<int32_t>{2, 0x0E, 0x1F, 0x1004, 4})));
    case kMsgHostVersion: return hostVersion(r);
    default: return junk(r);
    }
}

// The modules' largest replies, as their handler tables give them.
constexpr size_t kFilexferLargest = 2048, kSysmixLargest = 65536, kNicinfoLargest = 10;

TEST(Storm, Filexfer) {
    Small s("filexfer.dll", {1, 14}, kFilexferLargest);
    s.expect({1, 2, 3, 4, 5, 6, 7, 8, 9});
    s.scratch.write("app.ini", "[Main]\r\nName = value\r\nEmpty=\r\nLong=" + std::string(2000, 'l') + "\r\n");
    Session run("filexfer", "Filexfer", 0xF11E);
    const std::vector<int> all = codes({1, 2, 3, 3, 3, 4, 5, 6, 7, 8, 9}, 3, {10, 11, 100, 99});
    std::string dir = s.scratch.path();
    s.run(run, run.scaled(1600), 1 << 20, [&](long n) {
        for (long i = 0; i < n; ++i) {
            int code = run.rng().pick(all);
            s.statusZero(code, run.send(*s.m, code, mutate(run.rng(), filexferRecord(run.rng(), code, dir))));
        }
    });
}

// Tagged call arguments: every type code, references, hostile payloads; or
// (plausible) a value a script would pass.
void sysmixValue(Rng &r, Record &b, const std::vector<uint32_t> &held, bool plausible) {
    static const std::vector<int> kTypes = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 19, 23, 8, 11, 24, 63};
    static const std::vector<int> kPlausible = {1, 3, 6, 7};
    int type = r.pick(plausible ? kPlausible : kTypes);
    b.u8(static_cast<uint8_t>(type | (!plausible && r.chance(20) ? 0x40 : 0)));
    switch (type) {
    case 0: break;
    case 1: b.i32(n32(r, 7)); break;
    case 2: case 3: case 4: case 5: b.u64(r.next()); break;
    case 6: b.text(text(r)); break;
    case 7: b.u8(static_cast<uint8_t>(n8(r, 1))); break;
    case 9: case 10: b.u8(n8(r, 12)).u8(n8(r, 5)).i16(n16(r, 2024)); break;
    case 23: b.u8(n8(r, 12)).u8(n8(r, 5)).i16(n16(r, 2024)).u32(static_cast<uint32_t>(r.next())); break;
    case 19: b.u32(held.empty() || r.chance(30) ? static_cast<uint32_t>(n32(r, 1)) : r.pick(held)); break;
    default: b.u32(static_cast<uint32_t>(r.next())); break;
    }
}

struct SysmixStream {
    Rng &r;
    std::vector<uint32_t> held;  // objects the server was handed

    uint32_t object() { return held.empty() || r.chance(15) ? static_cast<uint32_t>(n32(r, 1)) : r.pick(held); }

    // A dictionary member with the flags and the arguments it takes: half
    // the calls ask as a script would, so that some reach the object.
    struct Member {
        const char *name;
        int32_t flags, count;
    };

    Record record(int code) {
        switch (code) {
        case 2: {
            // The server lets go of what it released.
            uint32_t field = object();
            for (auto it = held.begin(); it != held.end(); ++it)
                if (*it == field) {
                    held.erase(it);
                    break;
                }
            return Record().u32(field);
        }
        case 22: return Record().u32(object());
        case 3: {
            static const std::vector<Member> kMembers = {
                {"Item", 2, 1},   {"Add", 1, 2},       {"Count", 2, 0},       {"Exists", 1, 1}, {"Keys", 1, 0},
                {"Items", 1, 0},  {"Remove", 1, 1},    {"RemoveAll", 1, 0},   {"CompareMode", 2, 0},
                {"Key", 4, 2}};
            const Member &mb = r.pick(kMembers);
            bool plausible = r.chance(50);
            int32_t flags = plausible ? mb.flags : r.pick(std::vector<int32_t>{1, 2, 4, 8, 3});
            Record b = Record().u32(object()).i16(n16(r, flags));
            b.text(r.chance(80) ? mb.name : text(r));
            int32_t count = plausible ? mb.count : static_cast<int32_t>(r.below(5));
            int32_t byRef = plausible ? 0 : static_cast<int32_t>(r.below(count + 1));
            b.i32(plausible ? count : n32(r, count)).i32(plausible ? byRef : n32(r, byRef));
            for (int32_t i = 0; i < count; ++i) sysmixValue(r, b, held, plausible);
            return b;
        }
        // Only harmless classes and names that are none: a hostile server
        // could create anything, and call it.
        case 10: case 11:
            return Record().text(r.chance(60) ? "Scripting.Dictionary" : r.chance(50) ? "{garbage" : text(r));
        case 14: case 15: case 16: return Record().u8(static_cast<uint8_t>(n8(r, 1)));
        case 20: return Record().i32(n32(r, static_cast<int32_t>(r.below(4))));
        case kMsgHostVersion: return hostVersion(r);
        default: return r.chance(50) ? Record() : junk(r);
        }
    }
    // Keeps the objects the server now holds: reply '1' and a field.
    void keep(int code, const th::Module &m, int n) {
        if ((code == 10 || code == 11) && n == 5 && m.reply()[0] == '1' && held.size() < 16)
            held.push_back(WireReader(m.reply() + 1, 4).u32());
        if (code == kMsgUnload) held.clear();
    }
};

// An object made or found (10, 11), a call that reached Invoke and came
// back (3), a mode set (12 to 16), the user's name (19). The console and
// network requests answer alike whatever happened, or depend on the
// machine: not counted.
bool sysmixSucceeded(int code, const unsigned char *reply, int n) {
    switch (code) {
    case 10: case 11: return n == 5 && reply[0] == '1';
    case 3: return n >= 1 && (reply[0] == '1' || reply[0] == '2');
    case 12: case 13: case 14: case 15: case 16: return n == 1 && reply[0] == '1';
    case 19: return n >= 2 && reply[0] == 0;
    default: return false;
    }
}

TEST(Storm, Sysmix) {
    Small s("sysmix.dll", {}, kSysmixLargest);
    s.expect({3, 10, 11, 12, 13, 14, 15, 16, 19});
    Session run("sysmix", "Sysmix", 0x5A5);
    // 17 to 19 ask the network and the system for names: fewer of them.
    const std::vector<int> all = codes({1, 2, 3, 3, 3, 3, 10, 11, 12, 13, 14, 15, 16, 20, 21, 22}, 3,
                                       {17, 18, 19, 4, 5, 9, 23, 99});
    SysmixStream st{run.rng(), {}};
    s.run(run, run.scaled(1200), 1 << 20, [&](long n) {
        st.held.clear();
        for (long i = 0; i < n; ++i) {
            int code = run.rng().pick(all);
            int got = run.send(*s.m, code, mutate(run.rng(), st.record(code)));
            st.keep(code, *s.m, got);
            s.depth.succeeded("request " + std::to_string(code), sysmixSucceeded(code, s.m->reply(), got));
        }
    });
}

TEST(Storm, Nicinfo) {
    Small s("nicinfo.dll", {14}, kNicinfoLargest);
    s.expect({1});
    s.scratch.write("term.ini", "PROTOCOL=8\r\n");
    Session run("nicinfo", "Nicinfo", 0x41C);
    const std::vector<int> all = codes({1}, 8, {2, 3, 100});
    // The IP helper can grow a 32-bit Wine process by up to 150 MiB over its
    // first few hundred calls, then by about 0.5 KiB a call (a fact of Wine
    // under emulation, not of the module): the warm-up takes the first, the
    // bound leaves room for the tail. The heaps show no part of it.
    size_t bound = sizeof(void *) == 4 ? 4 << 20 : 1 << 20;
    s.run(run, run.scaled(600), bound, [&](long n) {
        for (long i = 0; i < n; ++i) {
            int code = run.rng().pick(all);
            Record record = code == kMsgHostVersion ? hostVersion(run.rng()) : junk(run.rng());
            s.statusZero(code, run.send(*s.m, code, mutate(run.rng(), record)));
        }
    });
}

}  // namespace
}  // namespace storm
