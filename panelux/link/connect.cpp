/*
 * Accepts and drops the server's client connections and starts and stops the module around them.
 * Each open client holds one bit of a 32-bit mask. The first open runs the start sequence; the
 * last close, or px_endAllClients, runs tearDown. Started records each step that succeeded, so
 * tearDown undoes exactly those, after a failed start as well as at the end.
 */
#include "connect.h"

#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "app.h"
#include "commodule.h"
#include "errbox.h"
#include "events.h"
#include "frame.h"
#include "hostsinks.h"
#include "lockdlg.h"
#include "popup.h"
#include "module.h"
#include "registry.h"
#include "upcalls.h"

namespace {

// One bit per open client index; zero means the module is not started.
uint32_t g_mask;
// Indices 0 to g_indicesInUse−1 have been handed out since the last full close; freed ones below
// this count are reused first.
int g_indicesInUse;
// Read once at the first start and reported to every client that opens afterwards.
int16_t g_menuLoadingMode;

// Through the wide API: the Russian texts read right whatever the
// system's ANSI code page.
void warn(const wchar_t *text) {
    // The caption is the path of this module, found from warn's own address.
    wchar_t path[MAX_PATH] = {};
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&warn), &self);
    GetModuleFileNameW(self, path, MAX_PATH);
    MessageBoxW(nullptr, text, path, MB_ICONWARNING | MB_SETFOREGROUND);
}

TAppObj *hostApp() { return zam_host().app; }

// Undoes a start step by step: also what a failed start leaves.
struct Started {
    bool settings = false, registry = false, com = false, sinks = false, hooks = false, filter = false, idle = false;
};
Started g_started;

// The terminal stops calling in first; the frames go while the host's
// window manager still knows the module.
void tearDown() {
    TAppObj *a = hostApp();
    if (g_started.filter && a) a->fn->remFilterProc(a, px_msgFilter);
    if (g_started.idle && a) a->fn->remIdleProc(a, px_idleProc);
    px_destroyLockDlg();
    px_closeWaitBox();
    if (g_started.hooks) px_removeHooks();
    if (g_started.registry) px_freeTopWnds();
    if (g_started.sinks) px_unregisterHostSinks();
    if (g_started.com) px_comModuleUnlock();
    if (g_started.settings) px_freeSettings();
    g_started = Started{};
}

// Common controls are set up before anything else. If loading settings fails, nothing is marked
// started; each later failure undoes the steps already marked.
bool startModule() {
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES | ICC_TAB_CLASSES | ICC_PROGRESS_CLASS | ICC_COOL_CLASSES};
    InitCommonControlsEx(&icc);
    TAppObj *a = hostApp();
    if (!a || !px_loadSettings(a, px_module().instance)) return false;
    g_started.settings = true;
    if (!px_initTopWnds()) return tearDown(), false;
    g_started.registry = true;
    px_comModuleLock(px_module().instance);
    g_started.com = true;
    px_registerHostSinks();
    g_started.sinks = true;
    px_installHooks();
    g_started.hooks = true;
    // The terminal's answer to these carries nothing: a start never fails here.
    a->fn->addFilterProc(a, px_msgFilter, 0);
    g_started.filter = true;
    a->fn->addIdleProc(a, px_idleProc, 0);
    g_started.idle = true;
    return true;
}

int refuse(const PxRequest &req) { return zam_replyInt(req, -1); }

}  // namespace

uint32_t px_clientMask() { return g_mask; }

int px_onOpenClient(const PxRequest &req) {
    WireReader r = req.reader();
    r.skip(4);
    int32_t version = r.i32();
    if (!r.ok()) return refuse(req);
    // Version 306050 gives major 3 and minor 6: 306050 / 100000 = 3, and 6050 / 1000 = 6.
    int major = version / 100000, minor = (version % 100000) / 1000;
    if (major != 3) {
        std::wstring version(kPxModuleVersionText, kPxModuleVersionText + std::strlen(kPxModuleVersionText));
        wchar_t filled[512];
        std::swprintf(filled, 512, L"Требуется расширение терминала версии %d.%02d\nВерсия загруженного расширения %ls",
                      major, minor, version.c_str());
        warn(filled);
        return refuse(req);
    }
    if (zam_host().version <= kPxOldestRefusedBuild) {
        warn(L"Требуется терминал (или fs-библиотека) версии 5.06.114 или выше");
        return refuse(req);
    }
    if (g_mask == 0xFFFFFFFFu) {
        warn(L"Превышено максимальное число клиентов");
        return refuse(req);
    }
    if (g_mask == 0) {
        if (!startModule()) return refuse(req);
        g_menuLoadingMode = static_cast<int16_t>(px_app()->menuLoadingMode);
    }
    int index = 0;
    while (index < g_indicesInUse && (g_mask & (1u << index))) ++index;
    if (index == g_indicesInUse) ++g_indicesInUse;
    g_mask |= 1u << index;
    WireWriter w = req.writer();
    // Reply: status 0, the client's index, this module's version and the menu loading mode.
    w.i32(0);
    w.i32(index);
    w.i32(kPxModuleVersion);
    w.i16(g_menuLoadingMode);
    return zam_replyLength(w);
}

int px_onCloseClient(const PxRequest &req) {
    WireReader r = req.reader();
    r.skip(2);
    int32_t index = r.i32();
    // Only an index handed out and still open names a connection.
    if (!r.ok() || index < 0 || index >= kPxMaxClients || index >= g_indicesInUse || !(g_mask & (1u << index)))
        return zam_replyInt(req, -1);
    g_mask &= ~(1u << index);
    if (g_mask == 0) {
        // Indices start again from 0 only once every client is gone.
        g_indicesInUse = 0;
        // Nothing may outlive the application record it paints and sizes with.
        px_freeRemoteObjects();
        tearDown();
    }
    return zam_replyInt(req, 0);
}

void px_endAllClients() {
    if (g_mask == 0) return;
    // Closes every client at once with no per-client reply; the current object number is cleared
    // first.
    px_setCurObjNum(-1);
    g_mask = 0;
    g_indicesInUse = 0;
    tearDown();
}
