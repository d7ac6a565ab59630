/*
 * Creates and runs the module's top-level frame windows; each frame holds a rebar, a status bar
 * and a scrolling client window whose children are the server's child windows. px_createFrame
 * builds the PxFrame, and WM_CREATE stores its pointer in the window's user data, where frameProc
 * finds it again through px_frameOf. frameProc routes messages to the on* handlers, which lay out
 * bars and client, forward help, menu and system commands, and post grid-size events. Scrolling
 * moves the client's children directly and shifts the pixels already drawn when those children
 * make up the whole picture, caching that check for one scroll action. Two thread hooks keep a
 * stack of windows running a system modal loop, which px_modalLoopWindow reads.
 */
#include "frame.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <new>
#include <vector>

#include "app.h"
#include "errbox.h"
#include "dialog.h"
#include "events.h"
#include "hostsinks.h"
#include "menubar.h"
#include "menus.h"
#include "registry.h"
#include "status.h"
#include "tabs.h"
#include "upcalls.h"
#include "wndutil.h"

// px_frameOf compares a window's class with kPxFrameClass before it reads that window's user data
// as a PxFrame.
const char kPxFrameClass[] = "pxFrameWnd";
const char kPxClientClass[] = "pxClientWnd";

namespace {

LRESULT CALLBACK frameProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK clientProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Each class is registered only if it is missing, so later frames reuse the classes of the first.
// A nonzero result from px_regWndClassEx makes frame creation fail. The client class paints the
// application-workspace colour behind its children.
bool registerClasses() {
    if (!px_isClassRegistered(kPxFrameClass)) {
        WNDCLASSEXA wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = frameProc;
        wc.hIcon = px_app()->largeIcon;
        wc.hIconSm = px_app()->smallIcon;
        wc.lpszClassName = kPxFrameClass;
        if (px_regWndClassEx(&wc) != 0) return false;
    }
    if (!px_isClassRegistered(kPxClientClass)) {
        WNDCLASSEXA wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = clientProc;
        wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
        wc.lpszClassName = kPxClientClass;
        if (px_regWndClassEx(&wc) != 0) return false;
    }
    return true;
}

PxTopWnd *entryOfFrame(const PxFrame *f) { return px_topWndByObject(f); }

// Reads the style bit rather than calling IsWindowVisible, so a bar counts as visible even while
// the frame itself is still hidden.
bool visible(HWND w) { return w && (GetWindowLongA(w, GWL_STYLE) & WS_VISIBLE); }

// Gives the frame's client rectangle minus the rebar's height at the top and the status bar's
// height at the bottom. When the bars take more than the frame has, the height is clamped to zero
// instead of going negative.
RECT clientArea(const PxFrame *f) {
    RECT r;
    GetClientRect(f->wnd, &r);
    if (visible(f->rebar)) {
        RECT b;
        GetWindowRect(f->rebar, &b);
        r.top += b.bottom - b.top;
    }
    if (visible(f->status)) {
        RECT s;
        GetWindowRect(f->status, &s);
        r.bottom -= s.bottom - s.top;
    }
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

HWND createClient(PxFrame *f) {
    RECT r = clientArea(f);
    // The frame pointer is passed as creation data; the client lives under id kPxClientId and
    // scrolls with its own bars.
    HWND c = CreateWindowExA(WS_EX_CLIENTEDGE, kPxClientClass, "",
                             WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_HSCROLL | WS_VSCROLL,
                             r.left, r.top, r.right - r.left, r.bottom - r.top, f->wnd,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPxClientId)), px_app()->instance, f);
    if (!c) px_sysErrorBox(GetLastError(), "px_createClientWnd: CreateWindowEx() failed!");
    return c;
}

// resizeBars false: the bars changed their own size and keep it.
void layout(PxFrame *f, bool resizeBars = true) {
    // The order matters: the bars first resize themselves to the frame, then clientArea measures
    // them to place the client, and then the scroll bars and the grid size follow the client's new
    // size. The grid size is taken only once the frame has been shown.
    px_retrackActiveTip(entryOfFrame(f));
    if (resizeBars && f->rebar) SendMessageA(f->rebar, WM_SIZE, 0, 0);
    if (resizeBars && f->status) {
        SendMessageA(f->status, WM_SIZE, 0, 0);
        px_layoutStatusBar(f->status);
    }
    if (f->client) {
        RECT r = clientArea(f);
        MoveWindow(f->client, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    }
    px_updateScrollBars(f);
    if (f->shown) px_updateGridSize(f);
}

int onCreate(HWND wnd, LPARAM lParam) {
    // WM_CREATE carries the PxFrame given to CreateWindowExA; storing it in the user data lets
    // px_frameOf find it for every later message.
    PxFrame *f = static_cast<PxFrame *>(reinterpret_cast<CREATESTRUCTA *>(lParam)->lpCreateParams);
    f->wnd = wnd;
    SetWindowLongPtrA(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(f));
    // The bars are created before the client because clientArea subtracts their heights. Returning
    // -1 makes CreateWindowExA fail, and px_createFrame then cleans up.
    if (!px_createRebarWnd(f)) return -1;
    f->status = px_createStatusBar(wnd, true, true, nullptr, 0);
    if (!f->status) return -1;
    f->client = createClient(f);
    return f->client ? 0 : -1;
}

// Runs only while the frame is still in the user data; px_destroyFrame clears that before
// DestroyWindow and does the same work itself.
void onDestroy(PxFrame *f) {
    px_menuBarDropMenu(f);
    if (f->status) px_destroyStatusBar(f->status);
    f->status = nullptr;
}


void onSetFocus(PxFrame *f) {
    PxTopWnd *e = entryOfFrame(f);
    // Focus given to the frame passes on to its active child window.
    if (e && e->active && e->active->wnd) SetFocus(e->active->wnd);
}

// The help context of the active dialog's current field when its control
// asks, else 0.
int32_t fieldHelpContext(PxFrame *f, HWND control) {
    PxTopWnd *e = entryOfFrame(f);
    PxPanel *panel = static_cast<PxPanel *>(px_activeChildObj(e, kPxChildDialog));
    PxDialog *d = panel ? px_dialogOfPanel(panel) : nullptr;
    // Answers 0 unless the asking control belongs to the dialog's current field, so help asked on
    // any other control of the dialog gets no field context.
    if (!d || !panel->currentField || !control) return 0;
    for (const PxFieldCtl &ctl : d->fields)
        if (ctl.field == panel->currentField && ctl.hwnd == control) return ctl.field->helpContext;
    return 0;
}

LRESULT onHelp(PxFrame *f, LPARAM lParam) {
    // With Shift or Control held, the help request is swallowed without an upcall. Returning 1 in
    // every case keeps the request from travelling further.
    if (GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0) return 1;
    const HELPINFO *hi = reinterpret_cast<const HELPINFO *>(lParam);
    int32_t context = 0;
    // A menu item's context comes from the menu module; anything else is looked up as a field
    // control.
    if (hi && hi->iContextType == HELPINFO_MENUITEM)
        context = px_menuHelpContext(static_cast<HMENU>(hi->hItemHandle), static_cast<UINT>(hi->iCtrlId));
    else if (hi)
        context = fieldHelpContext(f, static_cast<HWND>(hi->hItemHandle));
    px_upcallHelp(context);
    return 1;
}

void onActivate(PxFrame *f, WPARAM wParam) {
    if (LOWORD(wParam) != WA_INACTIVE) px_hostFrameActivated(f);
}

// A settings change: the menu bar takes the new menu font and its band the
// new height before the frame lays itself out.
void onSettingChange(PxFrame *f, WPARAM wParam, LPARAM lParam) {
    if (f->menuBar) {
        SendMessageA(f->menuBar, WM_WININICHANGE, wParam, lParam);
        px_menuBarFitBand(f->menuBar);
    }
    layout(f);
}

LRESULT onSysCommand(PxFrame *f, HWND wnd, WPARAM wParam, LPARAM lParam) {
    // The system uses the low four bits of a system command, so they are masked off before
    // comparing.
    UINT cmd = static_cast<UINT>(wParam & 0xFFF0);
    switch (cmd) {
    case SC_MINIMIZE:
        // A frame with an owner does not minimise or restore by itself: the command is posted to
        // the owner, and for minimise any capture or menu tracking is cancelled first. A disabled
        // frame without an owner is minimised or restored directly with ShowWindow.
        if (f->owner) {
            SendMessageA(wnd, WM_CANCELMODE, 0, 0);
            PostMessageA(f->owner, WM_SYSCOMMAND, wParam, lParam);
            return 0;
        }
        if (!IsWindowEnabled(wnd)) return ShowWindow(wnd, SW_MINIMIZE), 0;
        break;
    case SC_RESTORE:
        if (f->owner) {
            PostMessageA(f->owner, WM_SYSCOMMAND, wParam, lParam);
            return 0;
        }
        if (!IsWindowEnabled(wnd)) return ShowWindow(wnd, SW_RESTORE), 0;
        break;
    case SC_KEYMENU: {
        // Only Alt+Space, which opens the system menu, reaches the default handling; every other
        // keyboard menu request is dropped here.
        bool alt = GetKeyState(VK_MENU) < 0;
        if (lParam == ' ' && alt) break;
        // The server's menu bar takes the keyboard menu once it exists.
        return 0;
    }
    case SC_MOUSEMENU:
        // A mouse menu request gets the default handling only over the system menu icon.
        if (SendMessageA(wnd, WM_NCHITTEST, 0, lParam) == HTSYSMENU) break;
        return 0;
    default: break;
    }
    return DefWindowProcA(wnd, WM_SYSCOMMAND, wParam, lParam);
}

void onInitMenuPopup(PxFrame *f, HMENU menu, LPARAM lParam) {
    // A nonzero high word marks the window menu. While the frame is minimised by request, Maximize
    // and Restore are greyed, matching WM_QUERYOPEN refusing to open the frame.
    if (HIWORD(lParam) && f->minimizedByRequest) {
        EnableMenuItem(menu, SC_MAXIMIZE, MF_BYCOMMAND | MF_GRAYED);
        EnableMenuItem(menu, SC_RESTORE, MF_BYCOMMAND | MF_GRAYED);
    }
}

// The menu bar's keyboard mode holds the popups it opens: the text saved
// is the one from before the outermost loop, not a help line of the bar.
void onEnterMenuLoop(PxFrame *f) {
    // Nested menu loops are counted. Only the first loop saves pane 1's text, and only the last
    // exit, when the count drops back to zero, puts it back.
    if (f->menuLoops++ == 0) f->savedStatus = px_statusPaneText(f->status, 1);
    px_menuLoopEntered(f);
}

void onExitMenuLoop(PxFrame *f) {
    if (f->menuLoops > 0 && --f->menuLoops == 0) px_setStatusPaneText(f->status, 1, f->savedStatus.c_str());
    px_menuLoopExited(f);
}

void onEnterSizeMove(PxFrame *f) {
    // Only a shown frame marks the application as sizing or moving; while that mark is set,
    // px_updateGridSize just records a pending resize.
    if (f->shown) px_app()->sizeMoving = 1;
}

void onExitSizeMove(PxFrame *f) {
    px_app()->sizeMoving = 0;
    // One event 500 with the final columns and rows is posted when sizing ends, instead of one
    // event for each intermediate size.
    if (f->resizePending) {
        f->resizePending = false;
        px_postEvent3(500, 0, 0, f->columns, f->rows, kPxModeQueue);
    }
}

LRESULT onNcLButtonDown(PxFrame *f, HWND wnd, WPARAM wParam, LPARAM lParam) {
    // A click on the menu bar is kept from the system's menu tracking: two mouse events are posted
    // for the server, the click point is kept, and returning 0 skips DefWindowProcA.
    if (wParam == HTMENU) {
        px_postMouseEvent(513, 0, 0, 0, 0, px_keyEventMode());
        px_postMouseEvent(515, 0, 0, 0, 0, px_keyEventMode());
        // The server's menu loop opens the item under this click.
        px_setPendingClick(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    }
    return DefWindowProcA(wnd, WM_NCLBUTTONDOWN, wParam, lParam);
}

LRESULT onNotify(PxFrame *f, NMHDR *hdr) {
    // The rebar grew or shrank with its band: the client window follows.
    if (hdr && hdr->hwndFrom == f->rebar && hdr->code == static_cast<UINT>(RBN_HEIGHTCHANGE)) {
        // Lays out without resizeBars, since the rebar has already taken its new height.
        layout(f, false);
        return 0;
    }
    return px_tabNotify(hdr);
}

LRESULT onNcActivate(PxFrame *f, HWND wnd, WPARAM wParam, LPARAM lParam) {
    PxTopWnd *e = entryOfFrame(f);
    // The frame's active or inactive caption state is copied to its active child window, unless
    // that child is attached.
    if (e && e->active && e->active->wnd && !e->active->attached) px_activateWnd(e->active->wnd, wParam != 0);
    return DefWindowProcA(wnd, WM_NCACTIVATE, wParam, lParam);
}

LRESULT frameMessage(PxFrame *f, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT barResult;
    // The menu bar sees every message first and can consume it with its own result.
    if (px_menuBarFrameMsg(f, msg, wParam, lParam, &barResult)) return barResult;
    switch (msg) {
    case WM_DESTROY: onDestroy(f); return 0;
    case WM_MOVE:
        // Skipped while minimised, when the field the tip follows is not on screen.
        if (!IsIconic(wnd)) px_retrackActiveTip(entryOfFrame(f));
        return 0;
    case WM_ACTIVATE:
        onActivate(f, wParam);
        return DefWindowProcA(wnd, msg, wParam, lParam);
    case WM_SIZE:
        // Minimising leaves the layout and the grid size as they were. Restoring therefore posts
        // no size event unless the size really changed.
        if (wParam != SIZE_MINIMIZED) layout(f);
        return 1;
    case WM_SETFOCUS: onSetFocus(f); return 0;
    // Closing never destroys the frame directly; px_askToStopSession asks the user and may stop
    // the session.
    case WM_CLOSE: px_askToStopSession(); return 0;
    // Returning 0 keeps a frame minimised by request from being opened by the user.
    case WM_QUERYOPEN: return f->minimizedByRequest ? 0 : 1;
    case WM_WININICHANGE: onSettingChange(f, wParam, lParam); return 0;
    case WM_NOTIFY: return onNotify(f, reinterpret_cast<NMHDR *>(lParam));
    case WM_HELP: return onHelp(f, lParam);
    case WM_NCLBUTTONDOWN: return onNcLButtonDown(f, wnd, wParam, lParam);
    case WM_NCACTIVATE: return onNcActivate(f, wnd, wParam, lParam);
    case WM_COMMAND:
        // Only menu commands reach px_frameMenuCommand: an accelerator has high word 1, and a
        // control notification has a nonzero lParam.
        if (lParam == 0 && HIWORD(wParam) == 0) px_frameMenuCommand(f, LOWORD(wParam));
        return 0;
    case WM_SYSCOMMAND: return onSysCommand(f, wnd, wParam, lParam);
    case WM_INITMENUPOPUP:
        px_menuInitPopup(reinterpret_cast<HMENU>(wParam));
        onInitMenuPopup(f, reinterpret_cast<HMENU>(wParam), lParam);
        return 0;
    case WM_MENUSELECT:
        px_menuSelect(f, reinterpret_cast<HMENU>(lParam), LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_ENTERMENULOOP: onEnterMenuLoop(f); return 0;
    case WM_EXITMENULOOP: onExitMenuLoop(f); return 0;
    case WM_ENTERSIZEMOVE: onEnterSizeMove(f); return 0;
    case WM_EXITSIZEMOVE: onExitSizeMove(f); return 0;
    case WM_PALETTECHANGED:
        // A palette change is handled for the frame first and is then passed to every child window
        // of its entry.
        px_onPaletteChanged(wnd, reinterpret_cast<HWND>(wParam));
        px_broadcast(entryOfFrame(f), msg, wParam, lParam);
        return 0;
    case WM_QUERYNEWPALETTE: return px_onQueryNewPalette(wnd);
    default: return DefWindowProcA(wnd, msg, wParam, lParam);
    }
}

LRESULT CALLBACK frameProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    try {
        // WM_CREATE is handled before px_frameOf because the user data is set only inside
        // onCreate. Messages that come before it, or after px_destroyFrame cleared the data, go to
        // DefWindowProcA.
        if (msg == WM_CREATE) return onCreate(wnd, lParam);
        PxFrame *f = px_frameOf(wnd);
        if (!f || !px_app()) return DefWindowProcA(wnd, msg, wParam, lParam);
        return frameMessage(f, wnd, msg, wParam, lParam);
    } catch (...) {
        return 0;
    }
}

// A line step is one field character wide horizontally and one field line high vertically.
int lineStep(bool horizontal) {
    PxApp *app = px_app();
    return horizontal ? app->fieldCharW : app->fieldLineH;
}

void onScroll(HWND client, int bar, WPARAM wParam) {
    PxFrame *f = px_frameOf(GetParent(client));
    if (!f || !px_app()) return;
    SCROLLINFO si = {};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    GetScrollInfo(client, bar, &si);
    // Example: at position 40, SB_LINEDOWN with a line height of 16 asks for 56. SetScrollPos
    // clamps that to the range, and the children move by the clamped difference read back with
    // GetScrollPos, so at the end of the range they stop.
    int pos = si.nPos;
    switch (LOWORD(wParam)) {
    case SB_LINEUP: pos -= lineStep(bar == SB_HORZ); break;
    case SB_LINEDOWN: pos += lineStep(bar == SB_HORZ); break;
    case SB_PAGEUP: pos -= static_cast<int>(si.nPage); break;
    case SB_PAGEDOWN: pos += static_cast<int>(si.nPage); break;
    case SB_THUMBTRACK: pos = si.nTrackPos; break;
    case SB_TOP: pos = si.nMin; break;
    case SB_BOTTOM: pos = si.nMax; break;
    case SB_ENDSCROLL:
        // The end of the action turns bar updates back on, drops the cached picture check and
        // recomputes both bars once.
        px_app()->scrollUpdateOff = 0;
        f->pictureKnown = false;
        px_updateScrollBars(f);
        return;
    default: return;
    }
    // Drawing the bar at every step costs more than moving the children;
    // the end of the scroll action recomputes and draws both bars.
    SetScrollPos(client, bar, pos, FALSE);
    int now = GetScrollPos(client, bar);
    // While this flag is set, px_updateScrollBars does nothing and px_scrollChildren may reuse its
    // cached picture check.
    px_app()->scrollUpdateOff = 1;
    if (bar == SB_HORZ) px_scrollChildren(f, now - si.nPos, 0);
    else px_scrollChildren(f, 0, now - si.nPos);
}

LRESULT CALLBACK clientProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    try {
        switch (msg) {
        case WM_HSCROLL: onScroll(wnd, SB_HORZ, wParam); return 0;
        case WM_VSCROLL: onScroll(wnd, SB_VERT, wParam); return 0;
        case WM_PARENTNOTIFY:
            // A child created or destroyed changes what the client shows, so the cached picture
            // check is dropped.
            if (LOWORD(wParam) == WM_CREATE || LOWORD(wParam) == WM_DESTROY)
                if (PxFrame *f = px_frameOf(GetParent(wnd))) f->pictureKnown = false;
            return DefWindowProcA(wnd, msg, wParam, lParam);
        case WM_NOTIFY: return px_tabNotify(reinterpret_cast<NMHDR *>(lParam));
        default: return DefWindowProcA(wnd, msg, wParam, lParam);
        }
    } catch (...) {
        return 0;
    }
}

// The hooks: a system modal loop (sizing, moving, scroll-bar or menu
// tracking) must not leave the server's wait for an event stuck.
std::vector<HWND> g_modalLoops;

// True for WM_ENTERSIZEMOVE and for the system commands that run a tracking loop inside
// DefWindowProc: size, move, scroll and the mouse and keyboard menus.
bool entersModalLoop(UINT msg, WPARAM wParam) {
    if (msg == WM_ENTERSIZEMOVE) return true;
    if (msg != WM_SYSCOMMAND) return false;
    switch (wParam & 0xFFF0) {
    case SC_SIZE: case SC_MOVE: case SC_VSCROLL: case SC_HSCROLL: case SC_MOUSEMENU: case SC_KEYMENU:
        return true;
    default: return false;
    }
}

bool leavesModalLoop(UINT msg, WPARAM wParam) {
    // The loop of such a system command ends when its WM_SYSCOMMAND call returns, so the same test
    // marks the end in the return hook.
    return msg == WM_EXITSIZEMOVE || (msg == WM_SYSCOMMAND && entersModalLoop(msg, wParam));
}

LRESULT CALLBACK callHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const CWPSTRUCT *c = reinterpret_cast<const CWPSTRUCT *>(lParam);
        // A window is pushed only when it is not already on top, so a WM_ENTERSIZEMOVE sent inside
        // the same window's SC_SIZE or SC_MOVE adds no second entry.
        if (entersModalLoop(c->message, c->wParam) && (g_modalLoops.empty() || g_modalLoops.back() != c->hwnd))
            g_modalLoops.push_back(c->hwnd);
    }
    PxApp *app = px_app();
    return CallNextHookEx(app ? app->hookCallWnd : nullptr, code, wParam, lParam);
}

LRESULT CALLBACK returnHook(int code, WPARAM wParam, LPARAM lParam) {
    const CWPRETSTRUCT *c = reinterpret_cast<const CWPRETSTRUCT *>(lParam);
    if (code == HC_ACTION) {
        // Pops only when the returning window is the one on top; a return for any other window
        // leaves the stack as it is.
        if (leavesModalLoop(c->message, c->wParam) && !g_modalLoops.empty() && g_modalLoops.back() == c->hwnd)
            g_modalLoops.pop_back();
    }
    PxApp *app = px_app();
    // With oldWindows set, a returned message that names a window is answered here, and the rest
    // of the hook chain is skipped.
    if (app && app->oldWindows && code == HC_ACTION && c->hwnd) return 1;
    return CallNextHookEx(app ? app->hookCallWndRet : nullptr, code, wParam, lParam);
}

}  // namespace

PxFrame *px_frameOf(HWND wnd) {
    if (!wnd) return nullptr;
    char cls[32];
    // The class is checked first, so a window of another class is never read as a PxFrame. The
    // buffer holds 32 characters, and a longer class name cannot match.
    if (!GetClassNameA(wnd, cls, sizeof cls) || lstrcmpA(cls, kPxFrameClass) != 0) return nullptr;
    return reinterpret_cast<PxFrame *>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
}

PxFrame *px_createFrame(const char *captionOem, int x, int y, int width, int height, HWND owner) {
    if (!px_app() || !registerClasses()) return nullptr;
    // nothrow lets a failed allocation return null like every other failure here.
    PxFrame *f = new (std::nothrow) PxFrame;
    if (!f) return nullptr;
    f->serial = px_newSerial();
    f->owner = owner;
    // An enabled owner stays disabled for as long as the frame lives. ownerDisabled records this,
    // so only this frame re-enables it, in px_destroyFrame or on the failure path below.
    if (owner && IsWindowEnabled(owner)) {
        EnableWindow(owner, FALSE);
        f->ownerDisabled = true;
    }
    // The caption arrives in the OEM code page, and the window takes ANSI text.
    std::string caption = px_oemToAnsi(captionOem);
    HWND w = CreateWindowExA(0, kPxFrameClass, caption.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS, x, y, width,
                             height, owner, nullptr, px_app()->instance, f);
    if (!w) {
        // A piece that failed in WM_CREATE has shown its own box.
        if (!f->wnd) px_sysErrorBox(GetLastError(), "px_createFrame: CreateWindowEx() failed!");
        if (f->ownerDisabled) EnableWindow(owner, TRUE);
        delete f;
        return nullptr;
    }
    // Only a frame whose window exists is registered with the host.
    px_hostRegisterWindow(&f->hostObject, true, false);
    return f;
}

void px_destroyFrame(PxFrame *frame) {
    // A null frame is ignored. The host gives the main window back, and the frame's menus are
    // dropped, before the window goes.
    if (!frame) return;
    px_hostGiveBackMainWindow(frame);
    px_dropFrameMenus(frame);
    if (frame->wnd && IsWindow(frame->wnd)) {
        // A menu loop over the frame (a request came while it ran) ends with
        // it; left running, it would wait on a window that is gone.
        GUITHREADINFO gui = {};
        gui.cbSize = sizeof gui;
        if (GetGUIThreadInfo(GetCurrentThreadId(), &gui) && (gui.flags & GUI_INMENUMODE) &&
            gui.hwndMenuOwner == frame->wnd)
            EndMenu();
        // Clearing the user data first sends every destruction message to DefWindowProcA, so
        // onDestroy does not run; the status bar and the menu-bar menu are therefore released
        // here, before DestroyWindow.
        SetWindowLongPtrA(frame->wnd, GWLP_USERDATA, 0);
        if (frame->status) px_destroyStatusBar(frame->status);
        frame->status = nullptr;
        px_menuBarDropMenu(frame);
        DestroyWindow(frame->wnd);
    }
    if (frame->baseMenu) DestroyMenu(frame->baseMenu);
    if (frame->ownerDisabled && frame->owner) EnableWindow(frame->owner, TRUE);
    px_hostUnregisterWindow(&frame->hostObject, false);
    delete frame;
}

void px_showFrame(PxFrame *frame, int showCmd) {
    // shown is set before ShowWindow, so the WM_SIZE it sends already updates the grid size; the
    // call afterwards covers a show that changes no size.
    frame->shown = true;
    ShowWindow(frame->wnd, showCmd);
    UpdateWindow(frame->wnd);
    px_updateGridSize(frame);
}

void px_minimizeFrame(PxFrame *frame) {
    frame->minimizedByRequest = true;
    frame->wasForeground = GetForegroundWindow() == frame->wnd;
    // Whether the frame was maximised is kept, so that px_restoreFrame can show it maximised
    // again. Cancel mode ends any capture or menu tracking before the frame is minimised.
    frame->wasMaximized = IsZoomed(frame->wnd) != 0;
    SendMessageA(frame->wnd, WM_CANCELMODE, 0, 0);
    ShowWindow(frame->wnd, SW_MINIMIZE);
}

void px_restoreFrame(PxFrame *frame) {
    frame->minimizedByRequest = false;
    ShowWindow(frame->wnd, frame->wasMaximized ? SW_SHOWMAXIMIZED : SW_RESTORE);
}

SIZE px_frameSizeForGrid(int columns, int rows) {
    // Starts from the grid's window size and adds a menu row, the client's edge on both sides and
    // the status bar's height.
    SIZE s = px_gridToWindowSize(columns, rows);
    // The menu bar's row, as an overlapped window with a menu has it.
    RECT plain = {0, 0, 0, 0}, menu = {0, 0, 0, 0};
    // The difference between two AdjustWindowRectEx calls, one with a menu and one without, is the
    // height of one menu row.
    AdjustWindowRectEx(&plain, WS_OVERLAPPEDWINDOW, FALSE, 0);
    AdjustWindowRectEx(&menu, WS_OVERLAPPEDWINDOW, TRUE, 0);
    s.cy += (menu.bottom - menu.top) - (plain.bottom - plain.top);
    // One edge on each side for the client window's WS_EX_CLIENTEDGE.
    s.cx += 2 * GetSystemMetrics(SM_CXEDGE);
    s.cy += 2 * GetSystemMetrics(SM_CYEDGE);
    // The status bar is measured in a window of the client class, which the
    // first frame of the process registers: asked before it, it is now.
    HWND temp = registerClasses() ? CreateWindowExA(0, kPxClientClass, "", WS_POPUP, 0, 0, 100, 100, nullptr,
                                                    nullptr, px_app()->instance, nullptr)
                                  : nullptr;
    if (temp) {
        HWND bar = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | SBARS_SIZEGRIP, 0, 0, 0, 0, temp,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPxMeasureStatusId)),
                                   px_app()->instance, nullptr);
        if (bar) {
            // A bar sizes itself only when told its parent's size.
            SendMessageA(bar, WM_SIZE, 0, 0);
            RECT r;
            GetWindowRect(bar, &r);
            s.cy += r.bottom - r.top;
            DestroyWindow(bar);
        }
        DestroyWindow(temp);
    }
    return s;
}

void px_fitFrameToGrid(PxFrame *frame, int columns, int rows) {
    PxApp *app = px_app();
    if (!frame || !frame->client || !app) return;
    // Twice: the first resize may show or hide the client's scroll bars.
    for (int pass = 0; pass < 2; ++pass) {
        px_updateScrollBars(frame);
        RECT c, w;
        GetClientRect(frame->client, &c);
        GetWindowRect(frame->wnd, &w);
        int dx = (columns - 2) * app->stepX - c.right, dy = (rows - 4) * app->stepY - c.bottom;
        if (!dx && !dy) return;
        SetWindowPos(frame->wnd, nullptr, 0, 0, w.right - w.left + dx, w.bottom - w.top + dy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void px_setupFrameStatus(PxFrame *frame) {
    if (!frame || !frame->status) return;
    // Pane 1 carries the general text, which onEnterMenuLoop saves and onExitMenuLoop restores.
    // Each indicator pane is as wide as its label in the status bar's own font.
    px_addStatusPane(frame->status, 1, -1, -1);
    static const struct {
        int id;
        const char *text;
    } kIndicators[] = {{33, "OVR"}, {30, "NUM"}, {31, "CAPS"}, {32, "SCRL"}};
    HDC dc = GetDC(frame->status);
    // The bar's font is selected into its DC so the measured widths match what the bar draws; the
    // old object is put back before the DC is released.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(frame->status, WM_GETFONT, 0, 0)));
    for (const auto &k : kIndicators) {
        SIZE s = {};
        GetTextExtentPoint32A(dc, k.text, lstrlenA(k.text), &s);
        px_addStatusPane(frame->status, k.id, s.cx, -1);
    }
    SelectObject(dc, old);
    ReleaseDC(frame->status, dc);
    px_updateIndicators(frame->status);
}

namespace {

// True when every visible child of the client is one of the moved windows
// and every moved window sits in the client: the client's picture then
// moves as a whole and its pixels can follow the children.
bool picturesMoveWhole(HWND client, std::vector<HWND> moved) {
    // The vector is a copy, sorted so that each child of the client can be looked up with
    // binary_search.
    std::sort(moved.begin(), moved.end());
    for (HWND w : moved)
        if (GetParent(w) != client) return false;
    // Hidden children are not part of the picture, so they need not be among the moved windows.
    for (HWND w = GetWindow(client, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        if ((GetWindowLongA(w, GWL_STYLE) & WS_VISIBLE) && !std::binary_search(moved.begin(), moved.end(), w))
            return false;
    return true;
}

// Shifts the client's pixels, children included, by (-dx, -dy) and repaints
// only what that leaves uncovered (and what was still waiting to be painted),
// instead of repainting every child at its new place.
void shiftPicture(HWND client, int dx, int dy) {
    RECT area;
    GetClientRect(client, &area);
    HRGN uncovered = CreateRectRgn(0, 0, 0, 0), pending = CreateRectRgn(0, 0, 0, 0);
    bool shifted = false;
    if (uncovered && pending) {
        // Areas still waiting to be painted move with the pixels, so they are offset too and
        // repainted at their new place.
        if (GetUpdateRgn(client, pending, FALSE) > NULLREGION) OffsetRgn(pending, -dx, -dy);
        // Not clipped to the client's own background: the children's pixels move too.
        if (HDC dc = GetDCEx(client, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS)) {
            // ScrollDC fills uncovered with the area the shift exposed.
            shifted = ScrollDC(dc, -dx, -dy, &area, &area, uncovered, nullptr) != FALSE;
            ReleaseDC(client, dc);
        }
        CombineRgn(uncovered, uncovered, pending, RGN_OR);
    }
    // When the shift failed, or the regions could not be made, the whole client and its children
    // are repainted instead.
    RedrawWindow(client, nullptr, shifted ? uncovered : nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    if (uncovered) DeleteObject(uncovered);
    if (pending) DeleteObject(pending);
}

}  // namespace

void px_scrollChildren(PxFrame *frame, int dx, int dy) {
    PxTopWnd *e = entryOfFrame(frame);
    // dx and dy are scroll amounts: positive values move the children left or up by that many
    // pixels, and scrolledX and scrolledY add up the total.
    if (!e || (dx == 0 && dy == 0)) return;
    frame->scrolledX += dx;
    frame->scrolledY += dy;
    std::vector<HWND> moved;
    px_forEachChild(e, [&](PxChildWnd *c) {
        if (c->wnd) moved.push_back(c->wnd);
    });
    // Asking the system for every child of the client costs more than moving
    // them: within one scroll action the answer is kept.
    PxApp *app = px_app();
    bool whole;
    // The cached answer is used only inside one scroll action and only for the same children in
    // the same order. Outside a scroll action it is computed but not marked as known.
    if (frame->pictureKnown && app && app->scrollUpdateOff && moved == frame->pictureWnds) {
        whole = frame->pictureWhole;
    } else {
        whole = frame->client && picturesMoveWhole(frame->client, moved);
        frame->pictureKnown = app && app->scrollUpdateOff;
        frame->pictureWhole = whole;
        frame->pictureWnds = moved;
    }
    // All children move in one batch without painting; the client is then
    // repainted once instead of once per child.
    const UINT flags = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOCOPYBITS;
    // When the batch cannot begin, or a DeferWindowPos fails, the remaining windows move one at a
    // time with SetWindowPos.
    HDWP batch = BeginDeferWindowPos(static_cast<int>(moved.size()));
    for (HWND w : moved) {
        RECT r;
        if (!GetWindowRect(w, &r)) continue;
        // Window rectangles are in screen coordinates; mapping both corners gives positions in the
        // client, where the move is made.
        MapWindowPoints(nullptr, frame->client, reinterpret_cast<POINT *>(&r), 2);
        if (batch) batch = DeferWindowPos(batch, w, nullptr, r.left - dx, r.top - dy, 0, 0, flags);
        else SetWindowPos(w, nullptr, r.left - dx, r.top - dy, 0, 0, flags);
    }
    if (batch) EndDeferWindowPos(batch);
    // Either path paints only after every child has moved.
    if (whole) shiftPicture(frame->client, dx, dy);
    else RedrawWindow(frame->client, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void px_updateScrollBars(PxFrame *frame) {
    PxApp *app = px_app();
    // Skipped while a scroll action runs; SB_ENDSCROLL calls it again at the end.
    if (!frame || !frame->client || !app || app->scrollUpdateOff) return;
    // UnionRect ignores the empty start, so box ends as the children's bounding box in client
    // coordinates, and it stays empty when there are no children.
    RECT box = {0, 0, 0, 0};
    PxTopWnd *e = entryOfFrame(frame);
    if (e) {
        px_forEachChild(e, [&](PxChildWnd *c) {
            RECT r;
            if (!c->wnd || !GetWindowRect(c->wnd, &r)) return;
            MapWindowPoints(nullptr, frame->client, reinterpret_cast<POINT *>(&r), 2);
            UnionRect(&box, &box, &r);
        });
    }
    RECT client;
    GetClientRect(frame->client, &client);
    int w = client.right, h = client.bottom;
    DWORD style = static_cast<DWORD>(GetWindowLongA(frame->client, GWL_STYLE));
    bool hasV = style & WS_VSCROLL, hasH = style & WS_HSCROLL;
    int vw = GetSystemMetrics(SM_CXVSCROLL), hh = GetSystemMetrics(SM_CYHSCROLL);
    int boxW = box.right - (box.left < 0 ? box.left : 0), boxH = box.bottom - (box.top < 0 ? box.top : 0);
    // When both bars are shown but the content would fit in the area they take, both bars go.
    // Otherwise a missing bar is added when the content is too tall or too wide, and adding one
    // can make the other needed. Example: a 400 x 300 client without bars and children 500 wide
    // and 280 high takes a horizontal bar, h becomes 300 - hh, and a vertical bar follows only if
    // 280 exceeds that.
    if (hasV && hasH && boxW <= w + vw && boxH <= h + hh) {
        w += vw;
        h += hh;
    } else {
        if (!hasV && boxH > h) {
            w -= vw;
            if (!hasH && boxW > w) h -= hh;
        }
        if (!hasH && boxW > w) {
            h -= hh;
            if (!hasV && boxH > h) w -= vw;
        }
    }
    SCROLLINFO si = {};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    // The range starts at a negative left edge, so children scrolled left of 0 can be scrolled
    // back. It ends at the farther of the children's right edge and the visible width, so content
    // narrower than the view makes the whole range one page.
    si.nMin = box.left < 0 ? box.left : 0;
    si.nMax = (box.right > w ? box.right : w) - 1;
    si.nPage = static_cast<UINT>(w > 0 ? w : 0);
    SetScrollInfo(frame->client, SB_HORZ, &si, TRUE);
    si.nMin = box.top < 0 ? box.top : 0;
    si.nMax = (box.bottom > h ? box.bottom : h) - 1;
    si.nPage = static_cast<UINT>(h > 0 ? h : 0);
    SetScrollInfo(frame->client, SB_VERT, &si, TRUE);
}

void px_scrollIntoView(PxFrame *frame, RECT rect, UINT flags) {
    if (!frame || !frame->client) return;
    // rect is in screen coordinates, and nothing scrolls when it lies strictly inside the client.
    MapWindowPoints(nullptr, frame->client, reinterpret_cast<POINT *>(&rect), 2);
    RECT c;
    GetClientRect(frame->client, &c);
    if (rect.left > c.left && rect.top > c.top && rect.right < c.right && rect.bottom < c.bottom) return;
    // A rectangle that fits is moved just far enough to come inside: left -30 and right 50 in a
    // 400-wide client give -30, so the children move 30 pixels to the right. A larger rectangle
    // aligns its near edge, or its far edge when the flag bit asks.
    auto amount = [](int lo, int hi, int size, bool alignFar) {
        if (hi - lo <= size) {
            if (lo < 0) return lo;
            if (hi > size) return hi - size;
            return 0;
        }
        return alignFar ? hi - size : lo;
    };
    // Bit 0x1 of flags picks the far edge horizontally, and bit 0x100 picks it vertically.
    int dx = amount(rect.left, rect.right, c.right, flags & 1);
    int dy = amount(rect.top, rect.bottom, c.bottom, flags & 0x100);
    if (!dx && !dy) return;
    px_scrollChildren(frame, dx, dy);
    // The bars follow, so a later scroll action starts from where the view is.
    px_updateScrollBars(frame);
}

void px_updateGridSize(PxFrame *frame) {
    PxApp *app = px_app();
    if (!frame || !frame->client || !app) return;
    RECT r;
    GetClientRect(frame->client, &r);
    SIZE g = px_clientToGridSize(r.right, r.bottom);
    // Only a change of columns or rows posts event 500; during a size or move the event is left
    // pending for onExitSizeMove.
    if (g.cx == frame->columns && g.cy == frame->rows) return;
    frame->columns = g.cx;
    frame->rows = g.cy;
    if (app->sizeMoving) frame->resizePending = true;
    else px_postEvent3(500, 0, 0, g.cx, g.cy, kPxModeQueue);
}

void px_frameMenuCommand(PxFrame *frame, int id) { px_menuCommand(frame, static_cast<UINT>(id)); }

void px_installHooks() {
    PxApp *app = px_app();
    // The hooks are installed only once per application, and only on the current thread;
    // px_modalLoopWindow stays null until then.
    if (!app || app->hookCallWnd) return;
    DWORD thread = GetCurrentThreadId();
    app->hookCallWnd = SetWindowsHookExA(WH_CALLWNDPROC, callHook, app->instance, thread);
    app->hookCallWndRet = SetWindowsHookExA(WH_CALLWNDPROCRET, returnHook, app->instance, thread);
}

void px_removeHooks() {
    PxApp *app = px_app();
    if (!app) return;
    if (app->hookCallWnd) UnhookWindowsHookEx(app->hookCallWnd);
    if (app->hookCallWndRet) UnhookWindowsHookEx(app->hookCallWndRet);
    app->hookCallWnd = app->hookCallWndRet = nullptr;
    // Once the hooks are gone, no recorded loop can be popped any more, so the stack is emptied
    // with them.
    g_modalLoops.clear();
}

// The innermost window running a system modal loop, or null when none is recorded.
HWND px_modalLoopWindow() { return g_modalLoops.empty() ? nullptr : g_modalLoops.back(); }

void px_askToStopSession() {
    // A yes/no confirmation comes first, then the host may refuse. Only after both is the host
    // closed and the application object's stopSession called.
    if (px_messageBoxW(L"Вы действительно хотите закрыть приложение?", L"Принудительное завершение",
                       MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
        return;
    if (!px_hostMayClose()) return;
    px_hostClose();
    PxApp *app = px_app();
    if (app && app->appObj) app->appObj->fn->stopSession(app->appObj, 1);
}
