// formkit under the storm: frames, menus, dialogs, lists, editors, tab
// dialogs, popups and batches, described and driven by hostile records,
// the host naming an 8 KiB block until a hostile code -4 says otherwise.
// Modal waits end: every request finds Escape, Enter and 775 events in the
// host's supply, popup menus are answered with Escape and message boxes with
// Cancel; no request is left out.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "descbuilder.h"
#include "freedtrap.h"
#include "host.h"
#include "menudriver.h"
#include "menuitems.h"
#include "modfaults.h"
#include "msgbox.h"
#include "storm.h"

namespace storm {
namespace {

th::Host &H() { return th::Host::get(); }

// A request that keeps the terminal's window this long is a freeze (qemu
// runs the i686 build several times slower).
constexpr unsigned kRequestLimitMs = sizeof(void *) == 8 ? 5000 : 20000;

// What ends any wait for input: Escape, Enter (a popup whose Escape is
// off) or 775, three times over.
std::deque<std::function<void()>> endKeys() {
    std::deque<std::function<void()>> steps;
    for (int i = 0; i < 9; ++i) {
        int32_t key = i % 3 == 0 ? 27 : i % 3 == 1 ? 13 : 775;
        steps.push_back([key] { H().queue.push_back(PxEvent{key, 0, 0, 0, 0, 0}); });
    }
    return steps;
}

// Objects the stream opens, updates and closes: the same few handles, so
// that requests find them often.
const std::vector<int32_t> kDialogs = {41, 42, 43}, kLists = {51, 52}, kEditors = {61}, kTabs = {71},
                           kMenus = {0x4D01, 0x4D02};

struct FormkitStream {
    Rng &r;
    int32_t aim = 0;  // the object a wait is on: nested requests go for it

    int32_t handle(const std::vector<int32_t> &kind) {
        if (aim && r.chance(40)) return aim;
        if (r.chance(15)) return n32(r, 0);
        if (r.chance(15)) {
            const std::vector<int32_t> *all[] = {&kDialogs, &kLists, &kEditors, &kTabs, &kMenus};
            return r.pick(*all[r.below(5)]);
        }
        return r.pick(kind);
    }
    int32_t anyHandle() {
        const std::vector<int32_t> *all[] = {&kDialogs, &kLists, &kEditors, &kTabs, &kMenus};
        return handle(*all[r.below(5)]);
    }
    // Texts inside descriptions stay short most of the time, so that the
    // windows they make come quickly.
    std::string shortText() {
        std::string s = text(r);
        if (s.size() > 200 && r.chance(90)) s.resize(r.below(200));
        return s;
    }

    Desc desc(int32_t owner) {
        Desc d;
        d.owner1 = owner;
        d.owner2 = n32(r, 3);
        d.id = static_cast<uint16_t>(n16(r, 0x0102));
        d.left = n8(r, 2), d.top = n8(r, 3), d.right = n8(r, 40), d.bottom = n8(r, 12);
        d.options = r.chance(70) ? 0 : static_cast<uint32_t>(r.next());
        d.ownerByte = static_cast<uint8_t>(n8(r, 0));
        d.help = n16(r, 55);
        d.caption = shortText();
        d.caption2 = r.chance(80) ? "" : shortText();
        for (uint32_t i = r.below(3); i > 0; --i) d.boxes.push_back({n8(r, 1), n8(r, 1), n8(r, 30), n8(r, 6)});
        for (uint32_t i = r.below(4); i > 0; --i) d.texts.push_back({{n8(r, 2), n8(r, 2)}, shortText()});
        for (uint32_t i = r.below(5); i > 0; --i) {
            DescField f;
            f.kind = static_cast<uint8_t>(n8(r, 1));
            f.number = static_cast<uint16_t>(n16(r, 1));
            f.type = static_cast<uint8_t>(r.chance(40) ? 7 : r.below(26) | (r.chance(10) ? 128 : 0));
            f.length = n16(r, 10);
            f.column = n8(r, 8), f.row = n8(r, 2), f.width = n8(r, 12), f.height = n8(r, 1);
            f.help = n16(r, 0);
            f.options = r.chance(60) ? 0 : static_cast<uint32_t>(r.next());
            f.header = r.chance(50) ? "" : shortText();
            f.format = r.chance(60) ? "" : r.chance(50) ? r.pick(std::vector<std::string>{"999.99", "dd.mm.yyyy", "XXXX",
                                                                                          "###,###.##", "hh:mm"})
                                                          : shortText();
            if (f.type == 7) f.value = textValue(shortText());
            else f.value = std::vector<unsigned char>(r.pick(std::vector<size_t>{0, 1, 2, 4, 8, 10, 16}), 0x5A);
            d.fields.push_back(f);
        }
        for (uint32_t i = r.below(3); i > 0; --i)
            d.panes.push_back({n8(r, 5), n8(r, 10), n8(r, 1), static_cast<uint8_t>(n8(r, 0)), shortText()});
        if (r.chance(10)) d.boxCount = static_cast<uint8_t>(n8(r, 2));
        if (r.chance(10)) d.textCount = static_cast<uint8_t>(n8(r, 2));
        if (r.chance(10)) d.fieldCount = static_cast<uint8_t>(n8(r, 2));
        if (r.chance(10)) d.paneCount = static_cast<uint8_t>(n8(r, 2));
        return d;
    }
    Record withDesc(Record head, int32_t owner) {
        ::Bytes b = desc(owner).encode();
        return head.raw(b.b.data(), b.b.size());
    }
    // A field update record: the flags say which parts follow.
    void update(Record &b) {
        uint8_t flags = static_cast<uint8_t>(r.next());
        b.u8(flags);
        if (flags & 0x01) b.u8(n8(r, 1)).i16(n16(r, 1));
        if (flags & 0x02) b.u8(static_cast<uint8_t>(r.below(26))).i16(n16(r, 10));
        if (flags & 0x04) b.u8(n8(r, 10));
        if (flags & 0x08) b.i32(n32(r, 0));
        if (flags & 0x10) {
            if (r.chance(50)) b.text(shortText());
            else b.u64(r.next());
        }
        if (flags & 0x20) b.text(r.chance(50) ? "999.99" : shortText());
        if (flags & 0x40) b.text(shortText());
        if (flags & 0x80) {
            uint8_t type = static_cast<uint8_t>(r.pick(std::vector<int>{7, 8, 18, 255, 0, 3}));
            b.u8(type);
            if (type == 7 || type == 8 || type == 18) b.text(shortText());
        }
    }
    th::MenuPack items() {
        th::MenuPack p;
        for (uint32_t i = r.below(5); i > 0; --i) {
            th::MenuItem m(n16(r, 100), n32(r, static_cast<int32_t>(100 + i)), static_cast<uint8_t>(r.below(3)),
                           r.chance(80) ? shortText() : "-", static_cast<uint8_t>(n8(r, 0)),
                           static_cast<uint8_t>(n8(r, 255)), n16(r, 0), r.chance(50) ? "" : shortText(), n16(r, 0));
            p.add(m);
        }
        return p;
    }
    Record menu(Record head, bool create) {
        th::MenuPack p = items();
        if (create) head.u16(static_cast<uint16_t>(n16(r, p.total))).i32(n32(r, p.textBytes)).i32(r.chance(90) ? 0 : n32(r, 1));
        else head.u16(static_cast<uint16_t>(n16(r, p.total))).i32(n32(r, p.textBytes));
        return head.raw(p.bytes);
    }

    Record record(int code, int depth = 0) {
        switch (code) {
        case 1: return Record().i16(n16(r, 0)).i16(n16(r, 0)).i32(r.chance(70) ? 313130 : n32(r, 313130));
        case 2: return Record().i16(0).i32(n32(r, 1));
        case 3: return Record().i16(n16(r, 0)).text(shortText()).text(shortText()).text(shortText()).text(shortText());
        case 4: case 5: return Record().i16(n16(r, 0));
        case 6: return Record().i16(n16(r, 13)).u8(n8(r, 0)).u8(n8(r, 0)).i16(n16(r, 0)).i16(n16(r, 0)).u8(n8(r, 0));
        case 7: return Record().i16(n16(r, 80)).i16(n16(r, 25)).text(shortText());
        case 11: return Record().i32(r.chance(30) ? 0 : anyHandle()).text(text(r));
        case 12: return Record().i32(r.chance(30) ? 0 : anyHandle()).i16(n16(r, 20));
        case 13: return Record().i16(n16(r, 1 + static_cast<int32_t>(r.below(3)))).i16(n16(r, 0)).i32(n32(r, 1))
                     .text(shortText()).text(shortText()).text(shortText());
        case 14: return Record().i16(n16(r, 1)).i16(n16(r, 0)).i32(handle(kDialogs)).i32(n32(r, 1)).i16(n16(r, 0))
                     .text(shortText()).text(shortText()).text(shortText());
        case 15: return Record().i16(n16(r, 1)).i16(n16(r, 2)).i32(n32(r, 1)).i16(n16(r, 0)).i16(n16(r, 0))
                     .text(shortText()).text(shortText()).text(shortText());
        case 16: return menu(Record().i32(handle(kMenus)).i32(n32(r, 7)).u8(n8(r, 2)).u8(n8(r, 3)).u8(n8(r, 1)).u8(n8(r, 2)), true);
        case 17: return menu(Record().i32(handle(kMenus)).u8(n8(r, 1)), false);
        case 18: return Record().i32(handle(kMenus));
        case 19: return Record().i32(handle(kMenus)).i32(n32(r, 101)).u8(n8(r, 0));
        case 20: return Record().i32(handle(kMenus)).i32(n32(r, 101));
        case 21: return menu(Record().i32(handle(kMenus)).i32(n32(r, -1)).i32(n32(r, 0)).u8(n8(r, 0)).u8(n8(r, 1)), false);
        case 22: return Record().i32(handle(kMenus)).u8(n8(r, 0));
        case 23: return withDesc(Record(), handle(kDialogs));
        case 24: {
            Record b = Record().i32(handle(kDialogs)).i16(n16(r, 0));
            for (uint32_t i = r.below(4); i > 0; --i) update(b);
            return b;
        }
        case 25: {
            Record b = Record().i32(handle(kDialogs));
            for (uint32_t i = r.below(4); i > 0; --i) b.u16(static_cast<uint16_t>(n16(r, 200))).u8(n8(r, 2)).u8(n8(r, 2)).text(shortText());
            return b;
        }
        case 26: {
            Record b = Record().i32(handle(kDialogs)).i16(n16(r, 0)).i16(n16(r, -1)).i16(n16(r, -1));
            update(b);
            return b;
        }
        case 27: {
            Record b = Record().i32(handle(kDialogs)).i16(n16(r, 0));
            update(b);
            return b;
        }
        case 28: return Record().i32(handle(kLists)).i32(n32(r, 1));
        case 29: return Record().i32(anyHandle());
        case 30: return Record().i32(anyHandle());
        case 31: return Record().i16(n16(r, 50)).u8(n8(r, 0)).u8(n8(r, 0)).i16(n16(r, 5)).i16(n16(r, 0)).text(shortText());
        case 32: return Record().i32(handle(kDialogs)).i16(n16(r, 0));
        case 33: return Record().i32(handle(kDialogs)).i16(n16(r, 0x100F)).i32(n32(r, 0)).i32(n32(r, 100)).i32(n32(r, 5)).i16(n16(r, 10));
        case 34: return withDesc(Record().u8(n8(r, 0)).u8(n8(r, 1)).u8(n8(r, 0)).u8(n8(r, 1)).i16(n16(r, 20)), handle(kLists))
                     .i32(n32(r, 0));
        case 35: {
            Record b = withDesc(Record().u8(n8(r, 0)).u8(n8(r, 1)).u8(n8(r, 0)).u8(n8(r, 1)).i16(n16(r, 20)), handle(kLists));
            uint32_t n = r.below(40);
            b.i32(n32(r, static_cast<int32_t>(n)));
            for (uint32_t i = 0; i < n; ++i) b.u8(static_cast<uint8_t>(r.next()));
            return b;
        }
        case 36: return Record().i32(handle(kLists)).i16(n16(r, 0)).i16(n16(r, 5)).i16(n16(r, 1));
        case 37: case 38: return Record().i32(handle(kLists)).i16(n16(r, 1));
        case 39: return Record().i32(handle(kLists)).i16(n16(r, 1)).i16(n16(r, 1));
        case 40: case 45: case 69: return Record().i32(handle(kLists));
        case 41: return Record().i32(handle(kLists)).u8(n8(r, 1)).i8(n8(r, 5));
        case 42: return Record().i32(handle(kLists)).text(shortText()).text(shortText());
        case 43: return Record().i32(handle(kLists)).i16(n16(r, 1)).i32(n32(r, 1)).u8(n8(r, 1));
        case 44: return Record().i32(handle(kLists)).i16(n16(r, 20));
        case 46: return withDesc(Record().u8(n8(r, 0)).u8(n8(r, 0)).u8(n8(r, 40)).u8(n8(r, 10)), handle(kEditors));
        case 47: return Record().i32(handle(kEditors)).i16(n16(r, 1)).i16(n16(r, 1)).i16(n16(r, 262));
        case 48: {
            std::string t = shortText();
            Record b = Record().i32(handle(kEditors)).i16(n16(r, 0)).i16(n16(r, 10)).i16(n16(r, 0)).i16(n16(r, 0)).text(t);
            for (size_t i = 0; i < t.size() && i < 300; ++i) b.u8(static_cast<uint8_t>(r.next()));
            return b;
        }
        case 49: return Record().i32(handle(kEditors));
        case 50: return Record().i16(n16(r, 1));
        case 51: return withDesc(Record().u8(n8(r, 2)).u8(n8(r, 2)).u8(n8(r, 30)).u8(n8(r, 8)), handle(kTabs))
                     .text(r.chance(50) ? "One\nTwo" : shortText());
        case 52: return Record().i32(handle(kTabs)).i16(n16(r, 1));
        case 53: return Record().i16(n16(r, 0)).text(text(r));
        case 54: case 55: return Record().i32(n32(r, 901));
        case 56: return Record().i16(n16(r, 5)).i16(n16(r, 40)).i16(n16(r, -1));
        case 57: return Record().i16(n16(r, 5));
        case 58: case 59: return Record().i16(n16(r, 5)).i32(n32(r, 2)).text(shortText()).text(shortText());
        case 60: case 61: return Record().i16(n16(r, -1)).i32(n32(r, 902));
        case 62: return Record().i32(r.chance(30) ? 0 : anyHandle()).i16(n16(r, 2)).text(shortText());
        case 63: return Record().i32(r.chance(30) ? 0 : anyHandle()).i16(n16(r, 1)).i16(n16(r, 4)).text(shortText());
        case 64: return Record().i32(r.chance(30) ? 0 : anyHandle()).i16(n16(r, 1));
        case 65: return Record().i16(0).i32(n32(r, 1)).text(shortText());
        case 67: return Record().i32(n32(r, 5)).i32(n32(r, 77));
        case 99: {
            uint32_t count = r.below(5);
            Record b = Record().i16(n16(r, static_cast<int32_t>(count)));
            for (uint32_t i = 0; i < count; ++i) {
                int inner = depth < 2 && r.chance(10) ? 99 : static_cast<int>(3 + r.below(67));
                Record payload = record(inner, depth + 1);
                b.i16(static_cast<int16_t>(inner)).i16(n16(r, static_cast<int32_t>(payload.size()))).raw(payload);
            }
            return b;
        }
        case kMsgHostVersion: return Record().zeros(18).u16(static_cast<uint16_t>(r.chance(70) ? 114 : n16(r, 88)));
        default: return r.chance(50) ? Record() : junk(r);
        }
    }
};

TEST(Storm, Formkit) {
    // The format library, loaded by name as the module does.
    SetDllDirectoryA((th::distDir() + "..\\tests\\qvformat\\full").c_str());
    H().reset();
    H().enableExtAll();
    H().maxBlockSize = kBlock;
    Session run("formkit", "Formkit", 0xF0F0);
    run.limitEachRequest(kRequestLimitMs);
    th::MenuDriver menus({});
    th::MessageBoxCatcher boxes(IDCANCEL);
    // The reply area holds the largest reply, as a host that names no block
    // promises.
    th::Module m("formkit.dll", 65536);
    FormkitStream st{run.rng()};
    VersionTracker told;

    auto send = [&](int code, const Record &record) {
        // Every wait for input finds in the host's supply what ends it.
        H().script = endKeys();
        int fired = H().watchdogFired;
        told.flip(run.rng());
        run.send(m, code, record, told.blockNamed(code));
        told.sent(code, record, run.lastInBlock());
        if (H().watchdogFired != fired) run.fail("a wait for input did not end on Escape, Enter or 775");
        H().script.clear();
        H().queue.clear();
    };
    // The module started, a client connected and a frame open.
    auto open = [&] {
        m.start(114);
        told.version = 114;
        send(1, Record().i16(0).i16(0).i32(313130));
        send(7, Record().i16(80).i16(25).text("Storm"));
    };
    std::vector<int> all;
    for (int code = 1; code <= 69; ++code) all.push_back(code);
    for (int code : {23, 24, 26, 27, 34, 36, 48, 16, 17, 99, 99}) all.push_back(code);
    for (int code : std::vector<int>{kMsgHostVersion, kMsgLoad, kMsgUnload, -3, -5, 0, 70, 98, 100, 0x7FFFFFFF}) all.push_back(code);
    auto stream = [&](long n) {
        for (long i = 0; i < n; ++i) {
            int code = run.rng().pick(all);
            send(code, mutate(run.rng(), st.record(code)));
            // A session the stream ended is opened again, and now and then a
            // client and a frame.
            if (code == kMsgUnload) {
                open();
            } else if (run.rng().chance(2)) {
                send(1, Record().i16(0).i16(0).i32(313130));
                send(7, Record().i16(80).i16(25).text("Storm"));
            }
        }
    };
    auto end = [&] {
        send(kMsgUnload, Record());
        forgetHostRecords();
    };

    // The storm is its own warm-up (Wine's controls keep images and pens
    // of what they drew once): counted the second time.
    long count = run.scaled(400);
    open();
    stream(count);
    end();
    Usage before = usage();
    run.rewind();
    open();
    stream(count);
    end();
    run.expectNoGrowth(before, usage(), 8 << 20);
    SetDllDirectoryA(nullptr);
}

// The storm nested: during every wait of formkit for the host (getEvent,
// transactMessage, and so every modal loop's pump) the host, now and then,
// sends requests that close, replace or restructure what is waited on or
// its parents, the last request 2 and -2 among them, with formkit's freed
// memory unreadable and every fault inside formkit.dll counted (a window
// procedure's fault is swallowed otherwise). Runs also end with the last
// close and with -2 while frames, dialogs, lists and menus are open, and
// every window left is repainted and its timers pumped.
// Calls its function from the thread's modal loops, never from inside
// itself: from their message filter (dialog boxes, scroll bars) and, for a
// menu loop (whose filter Wine does not call), when it tells its owner it
// is idle.
class ModalNest {
public:
    explicit ModalNest(std::function<void(int)> f) : f_(std::move(f)) {
        self_ = this;
        filter_ = SetWindowsHookExA(WH_MSGFILTER, filter, nullptr, GetCurrentThreadId());
        idle_ = SetWindowsHookExA(WH_CALLWNDPROC, idle, nullptr, GetCurrentThreadId());
    }
    ~ModalNest() {
        if (filter_) UnhookWindowsHookEx(filter_);
        if (idle_) UnhookWindowsHookEx(idle_);
        self_ = nullptr;
    }
    ModalNest(const ModalNest &) = delete;
    ModalNest &operator=(const ModalNest &) = delete;
    // Calls by the loop's kind: dialog boxes, menus, others.
    static std::string calls() {
        char line[96];
        std::snprintf(line, sizeof line, "%u from dialog boxes, %u from menus, %u from other loops", calls_[0],
                      calls_[1], calls_[2]);
        return line;
    }

private:
    static void call(int code) {
        if (!self_ || self_->busy_) return;
        ++calls_[code == MSGF_DIALOGBOX ? 0 : code == MSGF_MENU ? 1 : 2];
        self_->busy_ = true;
        self_->f_(code);
        if (self_) self_->busy_ = false;
    }
    static LRESULT CALLBACK filter(int code, WPARAM wParam, LPARAM lParam) {
        if (code >= 0 && code != MSGF_MENU) call(code);
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static LRESULT CALLBACK idle(int code, WPARAM wParam, LPARAM lParam) {
        const CWPSTRUCT *c = reinterpret_cast<const CWPSTRUCT *>(lParam);
        if (code == HC_ACTION && c->message == WM_ENTERIDLE && c->wParam == MSGF_MENU) call(MSGF_MENU);
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static inline ModalNest *self_ = nullptr;
    static inline unsigned calls_[3] = {};
    std::function<void(int)> f_;
    HHOOK filter_ = nullptr, idle_ = nullptr;
    bool busy_ = false;
};

TEST(Storm, FormkitNested) {
    SetDllDirectoryA((th::distDir() + "..\\tests\\qvformat\\full").c_str());
    H().reset();
    H().enableExtAll();
    H().maxBlockSize = kBlock;
    Session run("formkit", "FormkitNested", 0xF0F1);
    run.limitEachRequest(kRequestLimitMs);
    th::MenuDriver menus({});
    th::MessageBoxCatcher boxes(IDCANCEL);
    th::Module m("formkit.dll", 65536);
    // Requests sent during a wait have a reply area of their own.
    th::Module inner("formkit.dll", 65536);
    FreedMemoryTrap trap(m.handle());
    ASSERT_TRUE(trap.redirected());
    ModuleFaults faults(m.handle());
    FormkitStream st{run.rng()};
    VersionTracker told;
    int depth = 0, faultsSeen = 0;
    bool restart = false;

    auto checkFaults = [&](const char *when) {
        if (faults.count() == faultsSeen) return;
        faultsSeen = faults.count();
        char at[64];
        std::snprintf(at, sizeof at, " (the last at formkit.dll+0x%llx)",
                      static_cast<unsigned long long>(faults.lastOffset()));
        run.fail(std::string("a fault inside formkit.dll ") + when + at);
    };
    auto sendTo = [&](th::Module &to, int code, const Record &record) {
        told.flip(run.rng());
        run.send(to, code, record, told.blockNamed(code));
        told.sent(code, record, run.lastInBlock());
        if (code == kMsgUnload) restart = true;
    };
    // A request that arrives while another one waits: it finds its own
    // keys to end any wait of its own, and leaves the outer ones as they were.
    auto nestedSend = [&](int code, const Record &record) {
        auto steps = std::move(H().script);
        auto queued = std::move(H().queue);
        H().script = endKeys();
        H().queue.clear();
        ++depth;
        sendTo(inner, code, record);
        --depth;
        H().script = std::move(steps);
        H().queue = std::move(queued);
        checkFaults("in a request sent during a wait");
    };
    auto lastClose = [&](auto sendOne) {
        for (int32_t i = 0; i < 32; ++i) sendOne(2, Record().i16(0).i32(i));
        restart = true;
    };
    for (int code : {105, 106, 107})
        H().respond("PXTBL#3", code, [](const th::Upcall &) { return std::optional<th::ByteVec>(th::ByteVec(4, 0)); });
    const std::vector<int> hostile = {29, 29, 29, 27, 27, 24, 24, 18, 20, 21, 8, 8, 10, 9, 45, 69, 1, 2, kMsgUnload,
                                      23, 34, 16, 22, 26, 13, 7, 65, 67};
    auto nestHostile = [&] {
        for (uint32_t n = 1 + run.rng().below(3); n > 0; --n) {
            int code = run.rng().pick(hostile);
            if (code == 2 && run.rng().chance(50)) {
                lastClose(nestedSend);
                continue;
            }
            Record record = st.record(code);
            nestedSend(code, run.rng().chance(20) ? mutate(run.rng(), record) : record);
        }
    };
    H().duringWait = [&] {
        if (depth < 2 && run.rng().chance(30)) nestHostile();
    };
    // Windows' own modal loops (a message box, a popup menu, the bar's menu
    // loop) let requests in too: their message filter sends some, once in
    // a while, while formkit's box or menu is up.
    ModalNest modal([&](int kind) {
        // A popup menu is rare and asks once; a box's loop asks at every message.
        if (depth < 2 && run.rng().chance(kind == MSGF_MENU ? 70 : 15)) nestHostile();
    });

    auto send = [&](int code, const Record &record) {
        std::deque<std::function<void()>> first = std::move(H().script);
        H().script = endKeys();
        for (auto it = first.rbegin(); it != first.rend(); ++it) H().script.push_front(*it);
        int fired = H().watchdogFired;
        sendTo(m, code, record);
        if (H().watchdogFired != fired) run.fail("a wait for input did not end on Escape, Enter or 775");
        H().script.clear();
        H().queue.clear();
        checkFaults("in the request or one sent during its waits");
    };
    auto open = [&] {
        for (int round = 0; round < 3 && (restart || round == 0); ++round) {
            restart = false;
            m.start(114);
            told.version = 114;
            send(1, Record().i16(0).i16(0).i32(313130));
            send(7, Record().i16(80).i16(25).text("Storm"));
        }
    };
    // Every window left painted, and its timers run.
    auto repaintAndPump = [&] {
        EnumThreadWindows(GetCurrentThreadId(), [](HWND w, LPARAM) CALLBACK -> BOOL {
            RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
            return TRUE;
        }, 0);
        ULONGLONG until = GetTickCount64() + 150;
        MSG msg;
        while (GetTickCount64() < until) {
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            Sleep(5);
        }
        checkFaults("painting or on a timer after the module closed");
    };
    // What the scenes open: valid objects, so that their waits run.
    auto openAll = [&] {
        Desc d;
        d.owner1 = kDialogs[0];
        d.owner2 = 3;
        d.left = 2, d.top = 2, d.right = 40, d.bottom = 10;
        d.caption = "Open";
        DescField f;
        f.kind = 1, f.type = 1, f.length = 0, f.column = 3, f.row = 2, f.width = 12;
        f.format = "Name:FMT_NUMBER[10.2]";
        f.value = std::vector<unsigned char>(4, 0x11);
        DescField t = f;
        t.type = 7, t.length = 20, t.row = 4, t.format.clear();
        t.value = textValue("text");
        d.fields = {f, t};
        ::Bytes dialog = d.encode();
        send(23, Record().raw(dialog.b.data(), dialog.b.size()));
        Desc l = d;
        l.owner1 = kLists[0];
        l.options = 0x40000;
        l.fields[0].format.clear();
        l.fields[0].row = l.fields[1].row = 1;
        l.fields[1].column = 20;
        ::Bytes list = l.encode();
        send(34, Record().u8(0).u8(1).u8(0).u8(1).i16(30).raw(list.b.data(), list.b.size()).i32(0));
        th::MenuPack items;
        items.add({1, 10, 0, "File", 1}).add({11, 11, 2, "Open"});
        send(16, Record().i32(kMenus[0]).i32(3).u8(2).u8(3).u8(0).u8(1).u16(static_cast<uint16_t>(items.total))
                     .i32(items.textBytes).i32(0).raw(items.bytes));
        Desc e = d;
        e.owner1 = kEditors[0];
        e.fields.clear();
        ::Bytes editor = e.encode();
        send(46, Record().u8(0).u8(0).u8(30).u8(6).raw(editor.b.data(), editor.b.size()));
        Desc tab = d;
        tab.owner1 = kTabs[0];
        ::Bytes tabbed = tab.encode();
        send(51, Record().u8(2).u8(2).u8(30).u8(8).raw(tabbed.b.data(), tabbed.b.size()).text("One\nTwo"));
        send(10, Record());
        Desc top = d;
        top.owner1 = kDialogs[1];
        ::Bytes frameless = top.encode();
        send(23, Record().raw(frameless.b.data(), frameless.b.size()));
        send(67, Record().i32(5).i32(77));
    };
    // The user presses the blocking dialog's button: the server is called
    // back (upcall 108).
    auto pressLockButton = [] {
        HWND button = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), [](HWND w, LPARAM p) CALLBACK -> BOOL {
            HWND b = GetDlgItem(w, 1002);
            if (b) *reinterpret_cast<HWND *>(p) = b;
            return b ? FALSE : TRUE;
        }, reinterpret_cast<LPARAM>(&button));
        if (button) SendMessageA(button, BM_CLICK, 0, 0);
    };
    // The user drops a header item and narrows a column to nothing: the
    // list asks the server (upcalls 107, 105, 106).
    auto dragHeader = [] {
        HWND list = FindWindowA("pxScrollWnd", nullptr);
        if (!list) EnumThreadWindows(GetCurrentThreadId(), [](HWND w, LPARAM p) CALLBACK -> BOOL {
            HWND *out = reinterpret_cast<HWND *>(p);
            EnumChildWindows(w, [](HWND c, LPARAM q) CALLBACK -> BOOL {
                char cls[32] = {};
                GetClassNameA(c, cls, sizeof cls);
                if (!lstrcmpA(cls, "pxScrollWnd")) *reinterpret_cast<HWND *>(q) = c;
                return TRUE;
            }, p);
            return *out ? FALSE : TRUE;
        }, reinterpret_cast<LPARAM>(&list));
        HWND header = list ? FindWindowExA(list, nullptr, "SysHeader32", nullptr) : nullptr;
        if (!header) return;
        HDITEMA item = {};
        NMHEADERA nm = {};
        nm.hdr.hwndFrom = header;
        nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(header));
        nm.pitem = &item;
        nm.hdr.code = HDN_ENDDRAG;
        nm.iItem = 1;
        item.mask = HDI_ORDER;
        SendMessageA(list, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
        if (!IsWindow(list)) return;
        nm.hdr.code = HDN_BEGINTRACKA;
        nm.iItem = 0;
        SendMessageA(list, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
        if (!IsWindow(list)) return;
        nm.hdr.code = HDN_ENDTRACKA;
        item.mask = HDI_WIDTH;
        item.cxy = 0;
        SendMessageA(list, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
    };
    // A scene: the objects open, then waits on each of them, each a chance
    // for the requests that arrive meanwhile.
    auto scene = [&] {
        openAll();
        struct Wait {
            int code;
            int32_t aim;
            Record record;
        } waits[] = {
            {26, kDialogs[0], Record().i32(kDialogs[0]).i16(-1).i16(0).i16(-1).u8(0)},
            {26, kDialogs[0], Record().i32(kDialogs[0]).i16(-1).i16(-1).i16(-1).u8(0)},
            {14, kDialogs[0], Record().i16(1).i16(0).i32(kDialogs[0]).i32(3).i16(1).text("Tip").text("").text("")},
            {26, kLists[0], Record().i32(kLists[0]).i16(-1).i16(0).i16(1).u8(0)},
            {26, kEditors[0], Record().i32(kEditors[0]).i16(-1).i16(-1).i16(-1).u8(0)},
            {26, kTabs[0], Record().i32(kTabs[0]).i16(-1).i16(0).i16(-1).u8(0)},
            {22, kMenus[0], Record().i32(kMenus[0]).u8(0)},
            {13, 0, Record().i16(1).i16(0).i32(3).text("Popup").text("").text("")},
            {15, 0, Record().i16(1).i16(1).i32(3).i16(1).i16(0).text("Choose").text("Yes\0No\0").text("")},
            {26, kDialogs[1], Record().i32(kDialogs[1]).i16(-1).i16(1).i16(-1).u8(0)},
        };
        for (const Wait &w : waits) {
            if (!run.rng().chance(70)) continue;
            st.aim = w.aim;
            if (w.code == 26 && w.aim == kLists[0]) H().script.push_front(dragHeader);
            if (w.code == 26 && w.aim == kDialogs[1]) H().script.push_front(pressLockButton);
            send(w.code, w.record);
            st.aim = 0;
            if (restart) return open();
        }
    };
    // The scene's objects open, then the last close or -2; every window
    // left is painted and its timers run.
    auto endWithAllOpen = [&](bool unload) {
        openAll();
        send(65, Record().i16(0).i32(1).text("Wait"));
        auto close = [&](auto sendOne) {
            if (unload) sendOne(kMsgUnload, Record());
            else lastClose(sendOne);
        };
        // Now and then from inside a popup's wait, so that a popup is open too.
        if (run.rng().chance(50)) {
            H().script.push_front([&] { close(nestedSend); });
            send(13, Record().i16(1).i16(0).i32(3).text("Last").text("").text(""));
        } else {
            close(send);
        }
        repaintAndPump();
        open();
    };

    std::vector<int> all;
    for (int code = 1; code <= 69; ++code) all.push_back(code);
    for (int code : {23, 23, 24, 26, 26, 26, 26, 27, 34, 16, 17, 22, 22, 13, 14, 15, 46, 51, 99})
        all.push_back(code);
    for (int code : std::vector<int>{kMsgHostVersion, kMsgUnload, 0, 100}) all.push_back(code);
    // Requests whose first field is the handle of what they work on.
    auto aimOf = [](int code, const Record &record) -> int32_t {
        static const std::vector<int> first = {14, 18, 22, 24, 25, 26, 27, 28, 29, 30, 32, 36, 45, 47, 49};
        if (record.size() < 4 || std::find(first.begin(), first.end(), code) == first.end()) return 0;
        int32_t h;
        std::memcpy(&h, record.data() + (code == 14 ? 4 : 0), 4);
        return h;
    };

    long count = run.scaled(500);
    open();
    for (long i = 0; i < count; ++i) {
        int code = run.rng().pick(all);
        Record record = mutate(run.rng(), st.record(code));
        st.aim = aimOf(code, record);
        send(code, record);
        st.aim = 0;
        if (restart) open();
        else if (run.rng().chance(2)) send(1, Record().i16(0).i16(0).i32(313130));
        if (i % 25 == 24) scene();
        if (i % 50 == 49) endWithAllOpen(run.rng().chance(50));
    }
    endWithAllOpen(false);
    endWithAllOpen(true);
    H().duringWait = nullptr;
    std::printf("[ storm    ] modal loops' message filter: %s; %zu popup menus\n", ModalNest::calls().c_str(), menus.popups.size());
    send(kMsgUnload, Record());
    repaintAndPump();
    forgetHostRecords();
    SetDllDirectoryA(nullptr);
}

}  // namespace
}  // namespace storm
