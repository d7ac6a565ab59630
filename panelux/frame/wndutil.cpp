/*
 * Small window helpers for the library: the current level's frame and active child, the record a
 * window carries, activation and focus that respect the foreground, style, move and size changes,
 * fitting text to a pixel width, and message boxes. The current-window lookups read the first
 * entry of the top-level registry. The message boxes take their owner from that same entry, so a
 * box sits above the popup that level showed last. Error boxes turn a system error code into its
 * text and show it under a formatted caption.
 */
#include "wndutil.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "app.h"
#include "errbox.h"
#include "frame.h"
#include "registry.h"

namespace {

// True only when this thread has an active window and that window is also the foreground one;
// activation painting and focus changes below happen only then.
bool activeIsForeground() { return GetActiveWindow() && GetActiveWindow() == GetForegroundWindow(); }

int textWidth(HDC dc, const char *text, int n) {
    SIZE s = {};
    GetTextExtentPoint32A(dc, text, n, &s);
    return s.cx;
}

const char kEllipsis = static_cast<char>(133);

}  // namespace

HWND px_curFrameWnd() {
    PxTopWnd *e = px_firstTopWnd();
    return e && e->frame ? e->frame->wnd : nullptr;
}

HWND px_curChildWnd() {
    PxTopWnd *e = px_firstTopWnd();
    return e && e->active ? e->active->wnd : nullptr;
}

// A child control whose id lies in 768–1023 (the range events.cpp treats as fields) or in
// 4097–4099 stands for its parent, so the record read from GWLP_USERDATA is the dialog's. Any
// other window gives its own record, and a null window gives null.
void *px_wndRecordOf(HWND wnd) {
    if (!wnd) return nullptr;
    int id = GetDlgCtrlID(wnd);
    if ((GetWindowLongA(wnd, GWL_STYLE) & WS_CHILD) && ((id >= 768 && id <= 1023) || (id >= 4097 && id <= 4099)))
        wnd = GetParent(wnd);
    return wnd ? reinterpret_cast<void *>(GetWindowLongPtrA(wnd, GWLP_USERDATA)) : nullptr;
}

bool px_isActiveChild(const void *object, int kind) {
    PxTopWnd *e = px_firstTopWnd();
    return e && e->active && e->active->object == object && e->active->kind == kind;
}

// SetActiveWindow cannot activate a child window, so a child's caption is only repainted as active
// or inactive with WM_NCACTIVATE. It is painted active only while the application holds the
// foreground. A top-level window is activated when on is set and left alone otherwise.
void px_activateWnd(HWND wnd, bool on) {
    if (!wnd) return;
    if (GetWindowLongA(wnd, GWL_STYLE) & WS_CHILD) {
        if (!on) SendMessageA(wnd, WM_NCACTIVATE, FALSE, 0);
        else if (activeIsForeground()) SendMessageA(wnd, WM_NCACTIVATE, TRUE, 0);
    } else if (on) {
        SetActiveWindow(wnd);
    }
}

// Focus moves only while this application is in the foreground; false tells the caller nothing was
// done.
bool px_focusIfForeground(HWND wnd) {
    if (!activeIsForeground()) return false;
    SetFocus(wnd);
    return true;
}

// Only styles that differ are written, and only then is SWP_FRAMECHANGED sent so Windows
// recomputes the non-client area; when both already match, no message is sent.
void px_setWndStyles(HWND wnd, DWORD style, DWORD exStyle) {
    bool changed = false;
    if (static_cast<DWORD>(GetWindowLongA(wnd, GWL_STYLE)) != style) {
        SetWindowLongA(wnd, GWL_STYLE, static_cast<LONG>(style));
        changed = true;
    }
    if (static_cast<DWORD>(GetWindowLongA(wnd, GWL_EXSTYLE)) != exStyle) {
        SetWindowLongA(wnd, GWL_EXSTYLE, static_cast<LONG>(exStyle));
        changed = true;
    }
    if (changed)
        SetWindowPos(wnd, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// rect holds a wanted client size. For each axis where it differs from the current client size,
// rect becomes an outer size starting at 0, adding the border measured between the window and
// client edges. Example: client 200 wide with borders 4 and 4, rect 0..300 becomes 0..308. With
// bit 1 (SWP_NOSIZE) in flags, rect is only computed; otherwise the window is resized. Returns
// whether any axis changed.
bool px_fitClientArea(HWND wnd, RECT *rect, UINT flags) {
    RECT client, outer;
    GetClientRect(wnd, &client);
    GetWindowRect(wnd, &outer);
    POINT origin = {0, 0};
    ClientToScreen(wnd, &origin);
    int left = origin.x - outer.left, top = origin.y - outer.top;
    int right = outer.right - origin.x - client.right, bottom = outer.bottom - origin.y - client.bottom;
    bool changed = false;
    if (rect->right - rect->left != client.right) {
        rect->right = rect->right - rect->left + left + right;
        rect->left = 0;
        changed = true;
    }
    if (rect->bottom - rect->top != client.bottom) {
        rect->bottom = rect->bottom - rect->top + top + bottom;
        rect->top = 0;
        changed = true;
    }
    if (changed && !(flags & 1))
        SetWindowPos(wnd, nullptr, 0, 0, rect->right - rect->left, rect->bottom - rect->top,
                     flags | SWP_NOMOVE | SWP_NOZORDER);
    return changed;
}

namespace {
// Gives the outer rectangle in the parent's client co-ordinates for a child and in screen
// co-ordinates for a top-level window, which is what SetWindowPos expects in each case.
bool outerRectInParent(HWND wnd, RECT *r) {
    if (!IsWindow(wnd) || !GetWindowRect(wnd, r)) return false;
    HWND parent = (GetWindowLongA(wnd, GWL_STYLE) & WS_CHILD) ? GetParent(wnd) : nullptr;
    if (parent) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(r), 2);
    return true;
}
}  // namespace

// Zero offsets, or a window that no longer exists, return false without calling SetWindowPos.
bool px_moveWndBy(HWND wnd, int dx, int dy, UINT flags) {
    RECT r;
    if ((dx == 0 && dy == 0) || !outerRectInParent(wnd, &r)) return false;
    return SetWindowPos(wnd, nullptr, r.left + dx, r.top + dy, 0, 0, flags | SWP_NOSIZE | SWP_NOZORDER) != 0;
}

bool px_sizeWndBy(HWND wnd, int dx, int dy, UINT flags) {
    RECT r;
    if ((dx == 0 && dy == 0) || !outerRectInParent(wnd, &r)) return false;
    return SetWindowPos(wnd, nullptr, 0, 0, r.right - r.left + dx, r.bottom - r.top + dy,
                        flags | SWP_NOMOVE | SWP_NOZORDER) != 0;
}

// length: in, how many characters to consider (the whole text when null);
// out, how many are kept. saved: receives the character the ellipsis
// replaced. Without both, the text is cut after the kept characters.
char *px_fitText(HDC dc, char *text, int width, int *length, char *saved) {
    // A null text comes back as is. The text is changed in place: first the longest prefix that
    // fits is found, then, if characters were dropped, the ellipsis takes the place of the last
    // character that still fits together with it.
    if (!text) return text;
    int n = length ? *length : static_cast<int>(std::strlen(text));
    int full = static_cast<int>(std::strlen(text));
    if (n > full) n = full;
    if (n < 0) n = 0;
    // Widths grow with the prefix, so halving finds the longest one that
    // fits: a long text costs a few measurements, not one per character.
    auto longest = [](int lo, int hi, auto fits) {
        while (lo < hi) {
            // mid rounds up, so lo moves on every fit and the loop ends when lo reaches hi; lo
            // itself is never measured and is taken to fit.
            int mid = lo + (hi - lo + 1) / 2;
            if (fits(mid)) lo = mid;
            else hi = mid - 1;
        }
        return lo;
    };
    // Trace: for "abcdef" where only 4 characters fit, the whole text is too wide, so the search
    // over 0..5 keeps 4.
    int kept = n == 0 || textWidth(dc, text, n) <= width
                   ? n
                   : longest(0, n - 1, [&](int k) { return textWidth(dc, text, k) <= width; });
    bool dropped = kept < n;
    n = kept;
    char replaced = 0;
    if (dropped && n > 0) {
        // Ellipsis at the last kept place; shortening stops at the empty text.
        auto withEllipsis = [&](int k) {
            char c = text[k - 1];
            text[k - 1] = kEllipsis;
            bool fits = textWidth(dc, text, k) <= width;
            text[k - 1] = c;
            return fits;
        };
        // Continuing the trace, k is the largest count from 1 to 4 whose first k−1 characters plus
        // the ellipsis fit. If the ellipsis alone is too wide, k is 0, the text is left untouched
        // and its first character is reported as replaced.
        int k = withEllipsis(1) ? longest(1, n, withEllipsis) : 0;
        if (k > 0) {
            replaced = text[k - 1];
            text[k - 1] = kEllipsis;
        } else {
            replaced = text[0];
        }
        n = k;
    }
    if (length) *length = n;
    if (saved) *saved = replaced;
    // When length or saved is given the text is not cut, so the caller can put the saved character
    // back at position length−1 and reuse the whole string.
    if (!length && !saved) text[n] = 0;
    return text;
}

// Gives the path of the module holding this code, found from one of its own function addresses
// rather than from the process. It is filled once into a static buffer and returned as is
// afterwards.
const char *px_modulePath() {
    static char path[MAX_PATH];
    if (!path[0]) {
        HMODULE self = nullptr;
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&px_modulePath), &self);
        GetModuleFileNameA(self, path, sizeof path);
    }
    return path;
}

namespace {

// The owner is the current frame, else the current active child, moved on to its last active popup
// so the box comes up above a dialog or popup of that level. It is null when no level exists.
HWND boxOwner() {
    HWND owner = px_curFrameWnd();
    if (!owner) owner = px_curChildWnd();
    return owner ? GetLastActivePopup(owner) : nullptr;
}

}  // namespace

int px_messageBox(const char *text, const char *caption, UINT type) {
    std::string cap;
    PxApp *app = px_app();
    // The caption is the given one; else the application's caption, cut to 511 characters and
    // turned from OEM to ANSI; else the executable's path.
    if (caption && *caption) cap = caption;
    else if (app && !app->caption.empty()) cap = px_oemToAnsi(app->caption.substr(0, 511).c_str());
    else {
        char exe[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, exe, sizeof exe);
        cap = exe;
    }
    HWND owner = boxOwner();
    // The beep matches the icon bits of type.
    MessageBeep(type & MB_ICONMASK);
    return MessageBoxA(owner, text ? text : "", cap.c_str(), type);
}

// The wide variant uses no application caption; a null caption shows as empty.
int px_messageBoxW(const wchar_t *text, const wchar_t *caption, UINT type) {
    HWND owner = boxOwner();
    MessageBeep(type & MB_ICONMASK);
    return MessageBoxW(owner, text ? text : L"", caption ? caption : L"", type);
}

namespace {

// The system's text for code, or empty.
std::string systemText(DWORD code) {
    char *msg = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char *>(&msg), 0,
                   nullptr);
    std::string text = msg ? msg : "";
    if (msg) LocalFree(msg);
    // System texts end with a carriage return and line feed, which the two dropped characters
    // remove.
    if (text.size() > 2) text.resize(text.size() - 2);
    return text;
}

}  // namespace

int px_sysErrorBox(DWORD code, const char *format, ...) {
    char caption[512];
    va_list args;
    va_start(args, format);
    // A caption longer than the 512-byte buffer is cut by vsnprintf.
    std::vsnprintf(caption, sizeof caption, format, args);
    va_end(args);
    return px_messageBox(systemText(code).c_str(), caption, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

// Shown without an owner and without px_messageBox, so it works when no level or application
// record exists.
int px_plainSysErrorBox(DWORD code, const char *caption) {
    return MessageBoxA(nullptr, systemText(code).c_str(), caption, MB_OK | MB_ICONERROR);
}
