// The field procedure on every field control: typed filter, clipboard
// messages and keys, mouse buttons as grid events, the running bar and
// the formatted edit's painting.
#include <windows.h>
#include <windowsx.h>

#include <cstring>

#include "app.h"
#include "dialog.h"
#include "events.h"
#include "fieldparts.h"
#include "fmtedit.h"
#include "formats.h"
#include "inputfilter.h"

using namespace pxfield;

namespace {

struct ClipKey {
    int controlKind, shift, vk;
    UINT message;
};

const ClipKey kClipKeys[17] = {
    {0x200, kPxShiftCtrl, 'C', WM_COPY},        {0x200, kPxShiftCtrl, VK_INSERT, WM_COPY},
    {0x300, kPxShiftCtrl, 'X', WM_CUT},         {0x300, kPxShiftCtrl, 'C', WM_COPY},
    {0x300, kPxShiftCtrl, 'V', WM_PASTE},       {0x300, kPxShiftAlt, VK_BACK, WM_UNDO},
    {0x300, kPxShiftShift, VK_DELETE, WM_CUT},  {0x300, kPxShiftCtrl, VK_INSERT, WM_COPY},
    {0x300, kPxShiftShift, VK_INSERT, WM_PASTE}, {0x300, 7, 'C', WM_COPY},
    {0x300, 7, VK_INSERT, WM_COPY},             {0x1001, kPxShiftCtrl, 'C', WM_COPY},
    {0x1001, kPxShiftCtrl, VK_INSERT, WM_COPY}, {0x1005, kPxShiftCtrl, 'C', WM_COPY},
    {0x1005, kPxShiftCtrl, VK_INSERT, WM_COPY}, {0x700, kPxShiftCtrl, 'C', WM_COPY},
    {0x700, kPxShiftCtrl, VK_INSERT, WM_COPY},
};

// Any window may be asked about: only a field control has the property.
PxFieldCtl *ctlOf(HWND wnd) { return reinterpret_cast<PxFieldCtl *>(GetPropA(wnd, "pxField")); }

// The field procedure runs on its own controls only, and on every message
// they get: it finds the record in the control's user data, a read in the
// process where a property is a trip to the window server.
PxFieldCtl *subclassedCtl(HWND wnd) { return reinterpret_cast<PxFieldCtl *>(GetWindowLongPtrA(wnd, GWLP_USERDATA)); }

// The typed filter works on the module's one insert/overwrite toggle.
bool filterMsg(PxFieldCtl &c, UINT msg, WPARAM wParam) {
    uint8_t ov = app().overwrite;
    int used = px_inputFilterMsg(c.filter, c.hwnd, msg, wParam, ov);
    app().overwrite = ov;
    return used != 0;
}

bool copyAllowed(const PxFieldCtl &c) { return !(c.options & kPxPassword); }

void copySelection(PxFieldCtl &c) {
    if (!copyAllowed(c)) return;
    std::string text = px_windowText(c.hwnd);
    if (c.kind != 2 && c.kind != 3 && c.kind != 6 && c.kind != 7) {
        DWORD from = 0, to = 0;
        SendMessageA(c.hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        if (to > from && to <= text.size()) text = text.substr(from, to - from);
    }
    px_copyText(c.hwnd, text.data(), text.size(), c.oemFont);
}

// Clipboard messages, and the keys that would change a read-only field.
bool clipboardMessage(PxFieldCtl &c, UINT msg, LRESULT *result) {
    *result = 0;
    switch (msg) {
    case WM_COPY: copySelection(c); return true;
    case WM_CUT:
        if (!isInputKind(c.kind)) return true;
        copySelection(c);
        if (!copyAllowed(c)) return true;
        CallWindowProcA(c.oldProc, c.hwnd, WM_CLEAR, 0, 0);
        return true;
    case WM_PASTE:
        if (!isInputKind(c.kind)) return true;
        if (c.filter) {
            filterMsg(c, msg, 0);
            return true;
        }
        return false;
    case WM_CLEAR: return !isInputKind(c.kind);
    }
    return false;
}

// One channel moved from its caption value towards white by steps of its
// distance to white spread over the bar's cells.
BYTE towardsWhite(BYTE channel, int steps, int cells) {
    return static_cast<BYTE>(channel + (255 - channel) * steps / cells);
}

// A band of the caption colour runs over the bar: while the phase is in
// the first half its cell is the caption colour and the others fade to
// white with distance; in the second half the band is white and the others
// darken back towards the caption colour.
void paintRunningBar(const PxFieldCtl &c, HWND wnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(wnd, &ps);
    if (!dc) return;
    RECT rc;
    GetClientRect(wnd, &rc);
    COLORREF caption = GetSysColor(COLOR_ACTIVECAPTION);
    int cells = c.width > 0 ? c.width : 1;
    int stepX = app().stepX > 0 ? app().stepX : 1;
    if (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) {
        FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        int span = rc.right - rc.left > 0 ? rc.right - rc.left : 1;
        RECT block = rc;
        block.left = rc.left + c.phase % span;
        block.right = block.left + cells;
        HBRUSH b = CreateSolidBrush(caption);
        FillRect(dc, &block, b);
        DeleteObject(b);
        EndPaint(wnd, &ps);
        return;
    }
    int p = c.phase % (2 * cells);
    bool darkening = p >= cells;
    int band = darkening ? p - cells : p;
    for (int k = 0; k * stepX < rc.right || k < cells; ++k) {
        int dist = k > band ? k - band : band - k;
        if (dist > cells) dist = cells;
        int toWhite = darkening ? cells - dist : dist;
        COLORREF colour = RGB(towardsWhite(GetRValue(caption), toWhite, cells),
                              towardsWhite(GetGValue(caption), toWhite, cells),
                              towardsWhite(GetBValue(caption), toWhite, cells));
        RECT cell = {rc.left + k * stepX, rc.top, rc.left + (k + 1) * stepX, rc.bottom};
        HBRUSH b = CreateSolidBrush(colour);
        FillRect(dc, &cell, b);
        DeleteObject(b);
        if (cell.right >= rc.right) break;
    }
    EndPaint(wnd, &ps);
}

bool isStaticForm(const PxFieldCtl &c) { return c.kind == 0 || c.kind == 6 || c.kind >= 9; }

int floorDiv(int v, int step) { return v >= 0 ? v / step : -((-v + step - 1) / step); }

int g_lastPress;  // packed screen position of the last press on a field

// Mouse buttons on a field become events at the panel's grid cells; what
// the control would do with them is left to the server (a press is replayed
// when input starts there). Moves stay with the control.
bool fieldMouse(PxFieldCtl &c, HWND wnd, UINT msg, LPARAM lParam) {
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    int code = 0;
    switch (msg) {
    case WM_LBUTTONDOWN: SetCapture(wnd); code = 513; break;
    case WM_LBUTTONUP: {
        if (GetCapture() == wnd) ReleaseCapture();
        RECT r;
        GetClientRect(wnd, &r);
        if (!PtInRect(&r, pt)) return true;
        code = 515;
        break;
    }
    case WM_LBUTTONDBLCLK: code = 520; break;
    case WM_RBUTTONDOWN: SetCapture(wnd); code = 517; break;
    case WM_RBUTTONUP:
        if (GetCapture() == wnd) ReleaseCapture();
        code = 518;
        break;
    case WM_MBUTTONDOWN: code = 508; break;
    case WM_MBUTTONUP: code = 509; break;
    default: return false;
    }
    POINT screen = pt;
    ClientToScreen(wnd, &screen);
    MapWindowPoints(wnd, c.dialog->hwnd, &pt, 1);
    const PxPanel *p = c.dialog->panel;
    int b = (c.dialog->flags & kPxDlgNoBorder) ? 0 : 1;
    int column = p->left + b + floorDiv(pt.x, app().stepX), row = p->top + b + floorDiv(pt.y, app().stepY);
    if (code == 513) g_lastPress = static_cast<int>(MAKELONG(screen.x, screen.y));
    px_postMouseEvent(code, px_shiftState(), column, row, 0, kPxModeDirect);
    // The release belongs to the same click: the press stays to be replayed.
    if (code == 513 || code == 515) px_setPendingClick(g_lastPress);
    return true;
}

// The engine draws the field in the colours its dialog gives an edit control.
void paintFormatted(const PxFieldCtl &c, HWND wnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(wnd, &ps);
    if (!dc) return;
    HBRUSH brush = reinterpret_cast<HBRUSH>(
        SendMessageA(GetParent(wnd), isInputKind(c.kind) ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC,
                     reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(wnd)));
    px_fmtEditPaint(c.fmtEdit, dc, brush);
    EndPaint(wnd, &ps);
}

LRESULT CALLBACK fieldProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    PxFieldCtl *c = subclassedCtl(wnd);
    if (!c) return DefWindowProcA(wnd, msg, wParam, lParam);
    WNDPROC old = c->oldProc;
    try {
        LRESULT result = 0;
        // The press that started the input, replayed: the control (or the
        // formatted edit) takes it, whoever consumes it.
        bool replayed = c->replay > 0 && (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP);
        if (replayed) --c->replay;
        if (msg == WM_CHAR && wParam == ',' && ((lParam >> 16) & 0xFF) == 0x53) wParam = '.';
        // Buttons and lists post their characters as events, formatted or not.
        bool posts = msg == WM_CHAR && (c->kind == 2 || c->kind == 3 || c->kind == 7);
        if (c->fmtEdit && !posts) {
            if (msg == WM_SETFOCUS || msg == WM_KILLFOCUS) c->focused = msg == WM_SETFOCUS;
            if (msg == WM_PAINT) {
                paintFormatted(*c, wnd);
                return 0;
            }
            if (px_fmtEditFilterMsg(c->fmtEdit, msg, wParam, lParam)) return 0;
        }
        if (isRunningBar(*c)) {
            switch (msg) {
            case WM_TIMER:
                if (wParam != kRunningBarTimer) break;
                ++c->phase;
                InvalidateRect(wnd, nullptr, FALSE);
                return 0;
            case WM_PAINT:
                paintRunningBar(*c, wnd);
                return 0;
            case WM_ERASEBKGND:
                return 1;
            case WM_SETCURSOR:
                SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
                return TRUE;
            case WM_NCDESTROY:
                KillTimer(wnd, kRunningBarTimer);
                break;
            }
        }
        switch (msg) {
        case WM_CHAR:
            if (posts) {
                px_postCharEvent(static_cast<int>(wParam), px_keyEventMode());
                return 0;
            }
            if (isReadOnlyKind(c->kind)) return 0;
            if (c->filter && filterMsg(*c, msg, wParam)) return 0;
            break;
        case WM_KEYDOWN:
            if (isReadOnlyKind(c->kind) && (wParam == VK_DELETE || wParam == VK_BACK)) return 0;
            if (c->filter && filterMsg(*c, msg, wParam)) return 0;
            break;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            c->focused = !c->focused;
            if (c->kind == 2) InvalidateRect(wnd, nullptr, TRUE);
            if (isMark(*c) && c->label.empty() && c->dialog) {
                // The dialog draws the focus mark of a button without label.
                RECT r;
                GetWindowRect(wnd, &r);
                MapWindowPoints(nullptr, c->dialog->hwnd, reinterpret_cast<POINT *>(&r), 2);
                InflateRect(&r, 3, 3);
                InvalidateRect(c->dialog->hwnd, &r, TRUE);
            }
            break;
        case WM_ENABLE:
            if (isStaticForm(*c)) return 0;
            if (!app().edgeDisable) setEdge(wnd, wParam ? edgeStyle(*c) : 0);
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
            if (!replayed && c->dialog && fieldMouse(*c, wnd, msg, lParam)) return 0;
            break;
        case WM_CUT:
        case WM_COPY:
        case WM_PASTE:
        case WM_CLEAR:
            if (clipboardMessage(*c, msg, &result)) return result;
            break;
        case WM_SETTEXT:
            break;
        case WM_GETDLGCODE: {
            LRESULT r = CallWindowProcA(old, wnd, msg, wParam, lParam);
            const MSG *m = reinterpret_cast<const MSG *>(lParam);
            if (m && m->message == WM_CHAR) r |= DLGC_WANTALLKEYS;
            return r;
        }
        case BM_SETCHECK:
            if (c->readOnlyMark && wParam) wParam = BST_CHECKED;
            break;
        case WM_SETCURSOR:
            if (c->kind == 2) {
                SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
                return TRUE;
            }
            break;
        case WM_NCDESTROY:
            if (c->filter) px_freeInputFilter(c->filter);
            c->filter = nullptr;
            if (c->fmtEdit) px_fmtEditDetach(c->fmtEdit);
            c->fmtEdit = nullptr;
            // The user data goes with the window (setting it is a trip to the window server).
            RemovePropA(wnd, "pxField");
            SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
            c->hwnd = nullptr;
            break;
        }
    } catch (...) {
        return 0;
    }
    return CallWindowProcA(old, wnd, msg, wParam, lParam);
}

}  // namespace

void px_subclassField(PxFieldCtl *ctl) {
    SetPropA(ctl->hwnd, "pxField", ctl);
    SetWindowLongPtrA(ctl->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(ctl));
    ctl->oldProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(ctl->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(fieldProc)));
    if (isInputKind(ctl->kind) && !px_fieldFormatter(ctl->field)) ctl->filter = px_makeFieldFilter(ctl->field, ctl->oemFont);
}

bool px_copyText(HWND hwnd, const char *text, size_t length, bool oem) {
    if (!OpenClipboard(hwnd)) return false;
    EmptyClipboard();
    bool ok = false;
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, length + 1);
    if (mem) {
        char *p = static_cast<char *>(GlobalLock(mem));
        std::memcpy(p, text, length);
        p[length] = '\0';
        GlobalUnlock(mem);
        ok = SetClipboardData(oem ? CF_OEMTEXT : CF_TEXT, mem) != nullptr;
        if (!ok) GlobalFree(mem);
        HGLOBAL loc = GlobalAlloc(GMEM_MOVEABLE, sizeof(LCID));
        if (loc) {
            *static_cast<LCID *>(GlobalLock(loc)) = GetUserDefaultLCID();
            GlobalUnlock(loc);
            if (!SetClipboardData(CF_LOCALE, loc)) GlobalFree(loc);
        }
    }
    CloseClipboard();
    return ok;
}

UINT px_clipKeyMessage(int controlKind, int vk, int shift) {
    for (const ClipKey &k : kClipKeys)
        if (k.controlKind == controlKind && k.shift == shift && k.vk == vk) return k.message;
    return 0;
}

int px_translateClipKey(HWND hwnd, int controlKind, int vk, int shift) {
    UINT message = px_clipKeyMessage(controlKind, vk, shift);
    if (!message) return 0;
    SendMessageA(hwnd, message, 0, 0);
    return 1;
}

bool px_fieldClipKey(HWND hwnd, int vk, int shift) {
    PxFieldCtl *c = ctlOf(hwnd);
    if (!c) return false;
    return px_translateClipKey(hwnd, 0x300, vk, shift) != 0;
}

bool px_fieldEditsKey(HWND hwnd, int code) {
    PxFieldCtl *c = ctlOf(hwnd);
    if (!c || !(isInputKind(c->kind) || isReadOnlyKind(c->kind))) return false;
    switch (code) {
    case 8: case 32: case 327: case 331: case 333: case 335: case 338: case 339: return true;
    case 10: case 328: case 336: case 371: case 372: return c->field->height >= 2;
    }
    return false;
}
