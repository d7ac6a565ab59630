// What foreign code calls in termcore when memory runs short: the debugger
// library's target table, the editor library's callbacks, the host's filter
// and idle procedures and the edit manager's sink answer as for a failure,
// and nothing unwinds into the caller.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "bytes.h"
#include "dbglocal.h"
#include "dbgtarget.h"
#include "editmgr_server.h"
#include "failnew.h"
#include "handlers.h"
#include "host.h"
#include "module.h"
#include "qvsclient.h"
#include "unique_handle.h"
#include "zamdbg.h"

namespace {

// Counted without allocating: the failure under test would fail a report too.
int g_thrown = 0;
template <class Call> auto caught(Call call) -> decltype(call()) {
    try {
        return call();
    } catch (...) {
        ++g_thrown;
        return decltype(call())();
    }
}

QvWord QVSCB anySlot() { return 0; }
QvWord QVSCB sourceSlot() { return 1; }
QvWord QVSCB sourceNumber() { return 5; }
QvWord QVSCB query() { return 55; }

template <class Fn> Fn entry(int index) { return reinterpret_cast<Fn>(dbg_targetTable()->entry[index]); }

TEST(ForeignCallers, DebuggerEntriesAnswerNothingWhenMemoryRunsShort) {
    th::ZamDbg dbg;
    ZamDbgInterface iface;
    for (void *&slot : iface.slot) slot = reinterpret_cast<void *>(anySlot);
    iface.slot[kZdbSource] = reinterpret_cast<void *>(sourceSlot);
    iface.slot[kZdbSourceNumber] = reinterpret_cast<void *>(sourceNumber);
    iface.slot[kZdbQuery] = reinterpret_cast<void *>(query);
    int instance = 0;
    DbgSession *s = DbgLocalOpen(&instance, &iface);
    ASSERT_NE(nullptr, s);
    // Started on this thread: every request runs here at once.
    DbgTarget *t;
    std::memcpy(&t, reinterpret_cast<unsigned char *>(s) + 1, sizeof t);
    t->thread = GetCurrentThreadId();
    t->active = 1;
    DbgSource *src = entry<DbgEntryFetchFn>(kDbgEntryFetch)(t, 1, nullptr, nullptr);
    ASSERT_NE(nullptr, src);

    int32_t out[5] = {};
    char t1[16], t2[16], t3[16];
    const int32_t pairs[4] = {1, 2, 3, 4};
    DbgItem items[2];
    unsigned char buf[64], reply[64];
    // The session's number: the one the interpreter's side answers for.
    unsigned char state[] = {0, 0, 0, 0, 1, 0, 0, 0, 16, 0, 0, 0};
    while (++state[0] < 100 && DbgGetHandler(kDbgHandlerPlain)(23, state, 4, reply, sizeof reply) != 8) {
    }
    QvWord answers[14] = {};
    int32_t level = 0, levelValue = -1;
    size_t handled = 1;
    g_thrown = 0;
    {
        tst::FailAllocations fail;
        QvWord *a = answers;
        *a++ = caught([&] { return entry<DbgEntryStateFn>(kDbgEntryState)(t, 1, out, t1, 16, t2, 16); });
        *a++ = caught([&] { return entry<DbgEntryNameFn>(kDbgEntryName)(t, 1, out, t1, 16); });
        *a++ = caught([&] { return entry<DbgEntryItemsFn>(kDbgEntryItems)(t, 1, 2, pairs, items); });
        *a++ = caught([&] { return entry<DbgEntryFindFn>(kDbgEntryFind)(t, 1, "name", out); });
        *a++ = caught([&] { return entry<DbgEntryTexts2Fn>(kDbgEntryTexts2)(t, 1, 2, out, t1, 16, t2, 16); });
        *a++ = caught([&] { return entry<DbgEntryCheckFn>(kDbgEntryCheck26)(t, 1, 2, "ok"); });
        *a++ = caught([&] { return entry<DbgEntryCheckFn>(kDbgEntryCheck14)(t, 1, 2, "ok"); });
        for (int i = 0; i < 4; ++i)
            *a++ = caught([&] {
                return entry<DbgEntryTexts3Fn>(kDbgEntryTexts3 + i)(t, 1, out, t1, 16, t2, 16, t3, 16);
            });
        *a++ = reinterpret_cast<QvWord>(caught([&] { return entry<DbgEntryFetchFn>(kDbgEntryFetch)(t, 1, nullptr, nullptr); }));
        *a++ = caught([&] { return entry<DbgEntryReadFn>(kDbgEntryRead)(t, src, buf, sizeof buf); });
        // The interpreter's side of a request.
        handled = caught([&] { return DbgGetHandler(kDbgHandlerPlain)(0, state, sizeof state, reply, sizeof reply); });
        // These need no memory of their own and answer as ever.
        *a++ = caught([&] { return entry<DbgEntryQueryFn>(kDbgEntryQuery)(t, 0); });
        level = caught([&] { return entry<DbgEntryLevelFn>(kDbgEntryLevel)(t, &levelValue); });
        caught([&] { entry<DbgEntryCloseFn>(kDbgEntryClose)(t, src); });
        // A detach reaches the interpreter's thread whatever memory is left.
        caught([&] { return entry<DbgEntryDetachFn>(kDbgEntryDetach)(t, 9); });
    }
    EXPECT_EQ(0, g_thrown);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(0, answers[i]) << "answer " << i;
    EXPECT_EQ(0u, handled);
    EXPECT_EQ(55, answers[13]);
    EXPECT_EQ(1, level);
    EXPECT_EQ(0, levelValue);
    EXPECT_EQ(1, reinterpret_cast<unsigned char *>(s)[5 + 3 * sizeof(void *)]);  // the stop flag
    EXPECT_EQ(0, t->active);
    DbgLocalClose(s);
}

// The folder of this program, which holds the stand-ins' folders.
std::string testsDir() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path, n);
    return p.substr(0, p.find_last_of('\\') + 1);
}

// The stand-in editor library, loaded by its path so that termcore's load by
// name finds it.
struct Quillpad {
    HMODULE h = LoadLibraryA((testsDir() + "quillpad\\Quillpad.dll").c_str());
    ~Quillpad() {
        if (h) FreeLibrary(h);
    }
    template <typename Fn> Fn fn(const char *name) const { return reinterpret_cast<Fn>(GetProcAddress(h, name)); }
};

int request(int (*handler)(const TcRequest &), const th::Bytes &b, unsigned char *reply, size_t size) {
    th::ByteVec record = b.vec();
    ZamRequest req;
    req.data = record.data();
    req.length = record.size();
    req.reply = reply;
    req.replyCapacity = size;
    return handler(req);
}

TEST(ForeignCallers, EditorCallbacksAndHostProceduresSurviveShortMemory) {
    th::Host &host = th::Host::get();
    host.reset();
    zam_host().app = host.app();
    Quillpad qp;
    ASSERT_NE(nullptr, qp.h);
    qp.fn<void (*)()>("QpTestReset")();
    // The run menu from a library file in the current folder.
    char was[MAX_PATH], dir[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, was);
    GetTempPathA(MAX_PATH, dir);
    SetCurrentDirectoryA(dir);
    const char menu[] = "[RUNZAM]\r\n101 Run\r\n103 Compile\r\n201 Next\r\n202 Prev\r\n";
    winutil::unique_handle lbr(CreateFileA("termcore.lbr", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    ASSERT_TRUE(lbr && WriteFile(lbr.get(), menu, sizeof menu - 1, &written, nullptr));
    lbr.reset();
    unsigned char reply[16] = {};
    ASSERT_EQ(8, request(tc_editor, th::Bytes().u8(0).i32(0).i32(0), reply, sizeof reply));
    int32_t handle;
    std::memcpy(&handle, reply + 4, 4);
    ASSERT_EQ(1u, host.filters.size());
    ASSERT_EQ(1u, host.idles.size());
    auto command = qp.fn<int (*)(int, int, int)>("QpTestCommand");
    auto notify = qp.fn<int (*)(int, int, const char *)>("QpTestNotify");
    MSG msg = {};
    int ran = 0, notified = 0, filtered = -1;
    g_thrown = 0;
    {
        tst::FailAllocations fail;
        ran = caught([&] { return command(0, 101, 0); });
        notified = caught([&] { return notify(0, 101, "a name longer than any kept in place.txt"); });
        filtered = caught([&] { return host.filters[0](&msg); });
        caught([&] { host.idles[0](); });
    }
    DeleteFileA("termcore.lbr");
    SetCurrentDirectoryA(was);
    EXPECT_EQ(0, g_thrown);
    EXPECT_EQ(1, ran);
    EXPECT_EQ(-1, notified);
    EXPECT_EQ(0, filtered);
    // The run command could not be sent; the frames it disabled are enabled again.
    auto journal = qp.fn<int (*)(char *, int)>("QpTestJournal");
    std::string j(static_cast<size_t>(journal(nullptr, 0)) + 1, '\0');
    journal(&j[0], static_cast<int>(j.size()));
    size_t disabled = j.find("disable frames");
    ASSERT_NE(std::string::npos, disabled) << j;
    EXPECT_NE(std::string::npos, j.find("enable frames", disabled)) << j;
    EXPECT_EQ(4, request(tc_editor, th::Bytes().u8(1).i32(0).i32(handle), reply, sizeof reply));
    EXPECT_TRUE(host.filters.empty() && host.idles.empty());
    tc_editorsCloseAll();
    zam_host().app = nullptr;
}

TEST(ForeignCallers, EditManagerSinkAndIdleSurviveShortMemory) {
    th::Host &host = th::Host::get();
    host.reset();
    zam_host().app = host.app();
    CoInitialize(nullptr);
    {
        th::EditMgrServer server(true);
        unsigned char reply[8] = {};
        // Connected with version control off, so that nothing waits on a dialog.
        ASSERT_EQ(4, request(tc_editMgr, th::Bytes().u8(1).i32(0x1000).text("mgr"), reply, sizeof reply));
        ASSERT_EQ(1u, host.idles.size());
        IQvEditSink *sink = server.primary();
        ASSERT_NE(nullptr, sink);
        BSTR name = SysAllocString(L"a name longer than any kept in place.txt");
        long taken = -1, opened = -1;
        HRESULT took = E_FAIL;
        g_thrown = 0;
        {
            tst::FailAllocations fail;
            took = caught([&] { return sink->TakeFile(name, &taken); });
        }
        EXPECT_EQ(S_OK, sink->OpenFile(name, 0, &opened));
        EXPECT_EQ(1, opened);
        {
            tst::FailAllocations fail;
            caught([&] { host.idles[0](); });
        }
        // The action that failed is dropped: the next open is taken.
        EXPECT_EQ(S_OK, sink->OpenFile(name, 0, &opened));
        EXPECT_EQ(0, g_thrown);
        EXPECT_EQ(S_OK, took);
        EXPECT_EQ(0, taken);
        EXPECT_EQ(1, opened);
        SysFreeString(name);
        EXPECT_EQ(4, request(tc_editMgr, th::Bytes().u8(2).i32(0).text(""), reply, sizeof reply));
        EXPECT_TRUE(host.idles.empty());
        tc_editMgrDrop();
    }
    CoUninitialize();
    zam_host().app = nullptr;
}

}  // namespace

namespace {

// The host's settings reader, handing termcore a value longer than a text
// keeps in place while memory runs short.
int ZAMCB readLongValue(const char *, ZamIniCallback cb, void *context) {
    tst::FailAllocations fail;
    return caught([&] { return cb("DATAPATH", "C:\\a folder name longer than any kept in place", context); });
}

TEST(ForeignCallers, SettingsCallbackLeavesAValueItCannotHoldEmpty) {
    ZamExtCallBacks ext = {};
    ext.ReadIniFile = readLongValue;
    zam_host().ext = &ext;
    TcModule &m = tc_module();
    m.settingsLoaded = false;
    g_thrown = 0;
    tc_loadSettings();
    EXPECT_EQ(0, g_thrown);
    EXPECT_TRUE(m.settingsLoaded);
    EXPECT_EQ("", tc_setting(kSetDataPath));
    m.settingsLoaded = false;
    zam_host().ext = nullptr;
}

}  // namespace
