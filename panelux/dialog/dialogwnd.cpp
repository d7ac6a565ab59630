// The dialog window (pxDialogWnd): its painting, sizing by the user, focus,
// keys and help, its status bar, and the colours of its field controls.
#include "dialog.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "app.h"
#include "celledit.h"
#include "dialogparts.h"
#include "events.h"
#include "hostsinks.h"
#include "list.h"
#include "popup.h"
#include "registry.h"
#include "status.h"
#include "tabdlg.h"
#include "upcalls.h"

using namespace pxdlg;

const char kPxDialogClass[] = "pxDialogWnd";

namespace {

void paintLines(PxDialog *d, HDC dc) {
    // Lines are stored in half cells, counted from the outer edge; b2 takes off the margin in half
    // cells. With stepX 8 and a border, x1 = 6 gives (6 - 2) * 8 / 2 = 16 pixels.
    int sx = app().stepX, sy = app().stepY, b2 = 2 * margin(d);
    auto draw = [&](COLORREF colour, int offset) {
        HPEN pen = CreatePen(PS_SOLID, 1, colour);
        HGDIOBJ old = SelectObject(dc, pen);
        for (const PxLine &l : d->lines) {
            MoveToEx(dc, (l.x1 - b2) * sx / 2 + offset, (l.y1 - b2) * sy / 2 + offset, nullptr);
            LineTo(dc, (l.x2 - b2) * sx / 2 + offset, (l.y2 - b2) * sy / 2 + offset);
        }
        SelectObject(dc, old);
        DeleteObject(pen);
    };
    // A grey pass and a second pass one pixel lower and to the right give each line its etched
    // look.
    draw(GetSysColor(COLOR_GRAYTEXT), 0);
    draw(GetSysColor(COLOR_SCROLLBAR), 1);
}

void paintDialog(PxDialog *d, HDC dc) {
    paintLines(d, dc);
    RECT focus;
    if (px_focusMarkRect(d, &focus)) DrawFocusRect(dc, &focus);
}

LRESULT onPaint(HWND wnd, PxDialog *d) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(wnd, &ps);
    if (d) paintDialog(d, dc);
    EndPaint(wnd, &ps);
    return 0;
}

bool isActiveChild(const PxDialog *d) {
    PxTopWnd *top = px_firstTopWnd();
    return top && top->active && top->active->object == d->panel;
}

// Plain dialogs keep the size their grid gives them; a list with a header
// and an editor that allows it may be resized.
bool canResize(const PxDialog *d) {
    // A list can be resized only when it has a header; an editor only when its kind carries the
    // resizable bit.
    if (d->list) return (d->list->flags & kPxListHeader) != 0;
    return d->editor && (d->editor->kind & kPxEditorResizable);
}

// Only while the list takes input, or the editor's dialog is the one at work.
bool resizable(const PxDialog *d) {
    if (!canResize(d)) return false;
    // A list is resizable only while input runs in its dialog; an editor only while its panel is
    // the active object of the first top window.
    return d->list ? px_currentDialog() == d : isActiveChild(d);
}

LRESULT onMinMax(HWND wnd, const PxDialog *d, MINMAXINFO *mm) {
    RECT r;
    GetWindowRect(wnd, &r);
    // While the module fits the window itself, the default limits stand.
    if (d->fitting) return 0;
    if (!resizable(d)) {
        // A dialog the user may not resize has its maximised size and both tracking limits pinned
        // to its current size.
        mm->ptMaxSize = mm->ptMinTrackSize = mm->ptMaxTrackSize = POINT{r.right - r.left, r.bottom - r.top};
        return 0;
    }
    if (!d->editor || !d->editor->wnd) return 0;
    // Two cells each way, and everything around them.
    RECT c, ew, ec;
    GetClientRect(wnd, &c);
    GetWindowRect(d->editor->wnd, &ew);
    GetClientRect(d->editor->wnd, &ec);
    SIZE cell = px_editorCellSize();
    int status = 0;
    if (d->statusBar) {
        RECT s;
        GetWindowRect(d->statusBar, &s);
        status = s.bottom - s.top;
    }
    // The smallest width is two editor cells plus the editor's frame (window width less client
    // width) plus the dialog's own frame. For example, 8-pixel cells, a 4-pixel editor frame and a
    // 16-pixel dialog frame give 36.
    mm->ptMinTrackSize.x = 2 * cell.cx + (ew.right - ew.left - ec.right) + (r.right - r.left - c.right);
    // The height adds the status bar's height on top of the same sum.
    mm->ptMinTrackSize.y = 2 * cell.cy + (ew.bottom - ew.top - ec.bottom) + (r.bottom - r.top - c.bottom) + status;
    return 0;
}

void beginUserResize(HWND wnd, PxDialog *d) {
    // The start rectangle is kept only when the resize is allowed, so endUserResize does nothing
    // for other dialogs.
    d->userSizing = resizable(d);
    if (d->userSizing) GetWindowRect(wnd, &d->sizeStart);
}

// The list or editor takes the new size and the server hears of it; when
// either refuses, the window goes back to its size before the resize.
void endUserResize(HWND wnd, PxDialog *d) {
    if (!d->userSizing) return;
    d->userSizing = false;
    RECT now, was = d->sizeStart;
    GetWindowRect(wnd, &now);
    int w = was.right - was.left, h = was.bottom - was.top;
    // A move without a change of size neither relayouts nor tells the server.
    if (now.right - now.left == w && now.bottom - now.top == h) return;
    int columns = 0, rows = 0;
    bool partial = false, ok = false;
    if (d->list) {
        ok = px_relayoutList(d->panel) == 0;
        px_listGridSize(d->list, &columns, &rows, &partial);
    } else if (d->editor) {
        px_fitEditor(d);
        // The editor is fitted to the new window first, then its grid is recomputed from that
        // size.
        ok = px_resizeEditorGrid(d->editor, -1);
        columns = d->editor->columns, rows = d->editor->rows, partial = d->editor->partial;
    }
    // With neither list nor editor, ok stays false, so the window is put back as well.
    if (!ok) {
        // Only width and height go back; the position the user left stays.
        SetWindowPos(wnd, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        px_fitEditor(d);
        return;
    }
    const PxPanelOwner *o = d->panel->owner;
    // Counts above 32767 are cut to 32767 so they fit the 16-bit values sent upward.
    if (o)
        px_upcallNotify(o->objectNumber, o->serverHandle, static_cast<int16_t>(std::min(columns, 32767)),
                        static_cast<int16_t>(std::min(rows, 32767)), partial ? 1 : 0);
}

LRESULT onHitTest(HWND wnd, PxDialog *d, WPARAM wParam, LPARAM lParam) {
    LRESULT hit = DefWindowProcA(wnd, WM_NCHITTEST, wParam, lParam);
    // Border hits become HTBORDER on a dialog that may not be resized, so the edges neither drag
    // nor show sizing cursors.
    if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT && !resizable(d)) return HTBORDER;
    // The caption buttons of a dialog that is not the active one act as caption, so a click drags
    // it instead of minimising, maximising, closing or asking help.
    if ((hit == HTMINBUTTON || hit == HTMAXBUTTON || hit == HTCLOSE || hit == HTHELP) && !isActiveChild(d))
        return HTCAPTION;
    return hit;
}

LRESULT onSetCursor(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    LPCSTR cursor = nullptr;
    switch (LOWORD(lParam)) {
    // Sizing cursors are set only for edges; onHitTest has already turned the edges of a
    // non-resizable dialog into HTBORDER.
    case HTLEFT: case HTRIGHT: cursor = IDC_SIZEWE; break;
    case HTTOP: case HTBOTTOM: cursor = IDC_SIZENS; break;
    case HTTOPLEFT: case HTBOTTOMRIGHT: cursor = IDC_SIZENWSE; break;
    case HTTOPRIGHT: case HTBOTTOMLEFT: cursor = IDC_SIZENESW; break;
    default: return DefWindowProcA(wnd, msg, wParam, lParam);
    }
    SetCursor(LoadCursorA(nullptr, cursor));
    return TRUE;
}

void onPosChanging(HWND wnd, PxDialog *d, WINDOWPOS *pos) {
    // A dialog counts as in the frame when it is none of child, top-level or outside.
    bool inFrame = !(d->flags & (kPxDlgChild | kPxDlgTopLevel | kPxDlgOutside));
    // A dialog in the frame that is not the one at work stays where it is
    // in the z-order, and so does one with an outside dialog open.
    if (inFrame && (!isActiveChild(d) || (d->flags & kPxDlgHasOutside))) pos->flags |= SWP_NOZORDER;
    LONG style = GetWindowLongA(wnd, GWL_STYLE);
    // A dialog that may not be resized loses the maximised style; when the frame is being changed,
    // its position and size are held too.
    if (!resizable(d) && (style & WS_MAXIMIZE)) {
        SetWindowLongA(wnd, GWL_STYLE, style & ~WS_MAXIMIZE);
        if (pos->flags & SWP_FRAMECHANGED) pos->flags |= SWP_NOMOVE | SWP_NOSIZE;
    }
}

LRESULT onHelp(PxDialog *d, const HELPINFO *info) {
    // Help for a menu item, or with Shift or Ctrl held, is swallowed without asking for help.
    if (!info || info->iContextType != HELPINFO_WINDOW) return TRUE;
    if (GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0) return TRUE;
    const PxField *f = d->panel->currentField;
    int32_t context = f && f->helpContext ? f->helpContext : d->panel->helpContext;
    // An open field tip's help id wins over the field's and the panel's.
    if (d->tip.balloon) context = d->tip.helpContext;
    px_loopServices().help(context);
    return TRUE;
}

// The panel's panes become the dialog's own status bar.
bool makeStatusBar(HWND wnd, PxDialog *d) {
    RingList *notes = d->panel->runtime ? d->panel->runtime->notes : nullptr;
    // An outside dialog, or a panel without notes, gets no bar, and that is not a failure.
    if ((d->flags & kPxDlgOutside) || !notes || !ring_first(notes)) return true;
    // Panes the panel keeps hidden stay off the bar.
    std::vector<PxPaneSpec> panes;
    for (void *n = ring_first(notes); n; n = ring_next(notes, n)) {
        const PxPanelNote *note = static_cast<const PxPanelNote *>(n);
        if (note->shown) panes.push_back(PxPaneSpec{static_cast<int16_t>(note->id), static_cast<int16_t>(note->width)});
    }
    // The sizing grip is offered only where canResize allows a resize.
    d->statusBar = px_createStatusBar(wnd, true, canResize(d), panes.data(), static_cast<int>(panes.size()));
    // Failing to make the bar fails WM_CREATE, and with it the window's creation.
    if (!d->statusBar) return false;
    for (void *n = ring_first(notes); n; n = ring_next(notes, n)) {
        const PxPanelNote *note = static_cast<const PxPanelNote *>(n);
        if (note->shown && note->text) px_setStatusPane(d->statusBar, note->id, note->text, nullptr, 2);
    }
    return true;
}

void onSize(PxDialog *d, WPARAM wParam, LPARAM lParam) {
    if (d->statusBar) {
        // The bar hears of the new size so it spans the new width before its panes are laid out.
        SendMessageA(d->statusBar, WM_SIZE, wParam, lParam);
        px_layoutStatusBar(d->statusBar);
    }
    if (d->list) px_relayoutList(d->panel);
    // The editor is fitted only while the user drags; endUserResize fits it once more at the end.
    if (d->userSizing) px_fitEditor(d);
}

LRESULT onSetFocus(PxDialog *d) {
    // An open field tip keeps the focus where it is.
    if (d->tip.balloon) return 0;
    // The focus goes to the active editor first, then to the input window, and a child dialog with
    // neither passes it to its parent.
    if (d->editor && d->editor->active && d->editor->wnd) SetFocus(d->editor->wnd);
    else if (d->inputWnd && IsWindow(d->inputWnd)) SetFocus(d->inputWnd);
    else if ((d->flags & kPxDlgChild) && d->parent && d->parent->hwnd) SetFocus(d->parent->hwnd);
    return 0;
}

LRESULT onChar(WPARAM ch, LPARAM lParam) {
    // A comma typed on the key of scan code 0x53 is posted as a period.
    if (ch == ',' && ((lParam >> 16) & 0xFF) == 0x53) ch = '.';
    px_postCharEvent(static_cast<int>(ch), px_keyEventMode());
    return 0;
}

LRESULT onClose(PxDialog *d) {
    PxTopWnd *top = px_firstTopWnd();
    // A close request becomes event 27 only for the active dialog; for any other it is dropped and
    // the window stays.
    if (top && top->active && top->active->object == d->panel) px_postEvent(27, 0, 1, px_keyEventMode());
    return 0;
}

// The host's window manager hears which level is in front: the level the
// dialog (or the dialog it sits in) belongs to, else the current one.
void tellHostActive(const PxDialog *d) {
    while (d->parent) d = d->parent;
    // A frameless top-level dialog has its own top window, found by its record; any other dialog
    // is looked up as a child dialog of its panel.
    PxTopWnd *level = d->topEntry ? px_topWndByObject(d) : px_findTopWndOf(d->panel, kPxChildDialog);
    px_hostLevelActivated(level ? level : px_firstTopWnd());
}


LRESULT CALLBACK dialogProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // No exception may leave the window procedure; any one is answered with 0.
    try {
        PxDialog *d = px_dialogOf(wnd);
        switch (msg) {
        case WM_CREATE: {
            PxDialog *made = static_cast<PxDialog *>(reinterpret_cast<CREATESTRUCTA *>(lParam)->lpCreateParams);
            // The record travels in the creation parameters and is kept in the window's user data.
            SetWindowLongPtrA(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made));
            // Creation fails with no record or when the status bar cannot be made.
            return made && makeStatusBar(wnd, made) ? 0 : -1;
        }
        case WM_DESTROY:
            if (d && d->statusBar) px_destroyStatusBar(d->statusBar);
            if (d) d->statusBar = nullptr;
            // Gone with the window that owned it, not by its close: its level
            // goes now, or the next dialog and popup would take the dead
            // window for their owner.
            if (d && d->hwnd == wnd && (d->topEntry || d->childEntry)) {
                unlinkDialog(d);
                d->hwnd = nullptr;
            }
            break;
        case WM_SIZE:
            if (d) onSize(d, wParam, lParam);
            if (d) px_placeFieldTip(d);
            break;
        case WM_MOVE:
            if (d) px_placeFieldTip(d);
            break;
        case WM_NCHITTEST:
            if (d) return onHitTest(wnd, d, wParam, lParam);
            break;
        case WM_SETCURSOR:
            // Sizing cursors are set only when the cursor is over the dialog itself, not over one
            // of its controls.
            if (reinterpret_cast<HWND>(wParam) == wnd) return onSetCursor(wnd, msg, wParam, lParam);
            break;
        case WM_WINDOWPOSCHANGING:
            if (d) onPosChanging(wnd, d, reinterpret_cast<WINDOWPOS *>(lParam));
            break;
        case WM_SIZING:
        case WM_MOVING:
            // An outside dialog of this one holds it in place.
            if (d && (d->flags & kPxDlgHasOutside)) {
                // The proposed rectangle is replaced by the current one, so a drag neither moves
                // nor sizes the dialog.
                GetWindowRect(wnd, reinterpret_cast<RECT *>(lParam));
                return TRUE;
            }
            break;
        case WM_HELP:
            if (d) return onHelp(d, reinterpret_cast<const HELPINFO *>(lParam));
            break;
        case WM_ACTIVATE:
            if (d && LOWORD(wParam) != WA_INACTIVE) tellHostActive(d);
            break;
        case WM_NCACTIVATE:
            if (d && wParam) tellHostActive(d);
            break;
        // BeginPaint and EndPaint run even without a record, so the window is validated.
        case WM_PAINT: return onPaint(wnd, d);
        case WM_PRINTCLIENT:
            // Pictures of the dialog (PrintWindow) show its lines and marks too.
            if (d) paintDialog(d, reinterpret_cast<HDC>(wParam));
            return 0;
        case WM_SETFOCUS:
            if (d) return onSetFocus(d);
            break;
        case WM_CHAR: return onChar(wParam, lParam);
        case WM_CLOSE:
            if (d) return onClose(d);
            // WM_CLOSE never reaches the default procedure, so the system close never destroys the
            // dialog itself.
            return 0;
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
            if (d) return px_dialogColor(d, msg, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
            break;
        case WM_GETMINMAXINFO:
            // Until the record holds its window handle, the default limits apply.
            if (d && d->hwnd) return onMinMax(wnd, d, reinterpret_cast<MINMAXINFO *>(lParam));
            break;
        case WM_ENTERSIZEMOVE:
            if (d) beginUserResize(wnd, d);
            break;
        case WM_EXITSIZEMOVE:
            if (d) endUserResize(wnd, d);
            break;
        case WM_NOTIFY:
            // Only the notifications of the tab control with id kPxTabId go to the tab area.
            if (d && d->tab && reinterpret_cast<NMHDR *>(lParam)->idFrom == kPxTabId)
                return px_tabNotify(reinterpret_cast<NMHDR *>(lParam));
            break;
        case WM_QUERYNEWPALETTE: return px_onQueryNewPalette(wnd);
        case WM_PALETTECHANGED: return px_onPaletteChanged(wnd, reinterpret_cast<HWND>(wParam));
        }
    } catch (...) {
        return 0;
    }
    return DefWindowProcA(wnd, msg, wParam, lParam);
}

}  // namespace

namespace pxdlg {

bool registerClass() {
    // A class already registered counts as success.
    if (px_isClassRegistered(kPxDialogClass)) return true;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = dialogProc;
    wc.hInstance = app().instance;
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    // A system colour plus one selects that colour's brush, so the dialog background is the 3-D
    // face.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kPxDialogClass;
    return px_regWndClass(&wc) == 0;
}

}  // namespace pxdlg

namespace {

PxFieldCtl *fieldCtlOf(PxDialog *d, HWND control) {
    int id = GetDlgCtrlID(control);
    // Field controls carry kPxFieldIdBase plus their index; text and box ids lie below the base
    // and give no record.
    size_t index = static_cast<size_t>(id - kPxFieldIdBase);
    return d && id >= kPxFieldIdBase && index < d->fields.size() ? &d->fields[index] : nullptr;
}

HBRUSH paint(HDC dc, COLORREF back, COLORREF text, HBRUSH brush) {
    SetBkColor(dc, back);
    SetTextColor(dc, text);
    return brush;
}

HBRUSH systemColours(HDC dc, int back, int text) {
    return paint(dc, GetSysColor(back), GetSysColor(text), GetSysColorBrush(back));
}

// Named colours 1-6 stand on the module's palette when there is one.
HBRUSH namedColour(HDC dc, int colour) {
    // Only colours 1 to kPxColorCount that have a brush are named; 0 and others fall back to the
    // system colours.
    if (colour <= 0 || colour > kPxColorCount || !app().brushes[colour - 1]) return nullptr;
    // With a palette the colour is its palette index, so it maps through the palette selected in
    // the DC.
    COLORREF back = app().palette ? PALETTEINDEX(colour - 1) : app().colors[colour - 1];
    return paint(dc, back, GetSysColor(COLOR_WINDOWTEXT), app().brushes[colour - 1]);
}

// Kinds 1 and 4, and kind 2 away from input: a plain-text field and a field
// out of input on the 3-D face, others on the window colour.
HBRUSH inputColours(HDC dc, const PxFieldCtl &c) {
    if (HBRUSH b = namedColour(dc, c.colour)) return b;
    // A named colour wins; otherwise a plain-text or disabled field is on the 3-D face, any other
    // on the window colour.
    bool face = (c.options & kPxPlainText) || !c.enabled;
    return systemColours(dc, face ? COLOR_3DFACE : COLOR_WINDOW, COLOR_WINDOWTEXT);
}

}  // namespace

HBRUSH px_ctlColor(HWND dialog, HDC dc, HWND control) {
    PxDialog *d = px_dialogOf(dialog);
    PxFieldCtl *c = fieldCtlOf(d, control);
    if (!c) return nullptr;
    switch (c->kind) {
    case 1:
    case 4: return inputColours(dc, *c);
    case 2:
        // The current field shows the highlight colours while its control has the focus, and the
        // inactive caption colours when it does not.
        if (d->panel && d->panel->currentField == c->field)
            return c->focused ? systemColours(dc, COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT)
                              : systemColours(dc, COLOR_INACTIVECAPTION, COLOR_INACTIVECAPTIONTEXT);
        return inputColours(dc, *c);
    case 5:
    case 8:
        if (HBRUSH b = namedColour(dc, c->colour)) return b;
        return systemColours(dc, COLOR_3DFACE, COLOR_WINDOWTEXT);
    // Null leaves the control to the default colours.
    default: return nullptr;
    }
}

HBRUSH px_listCellColor(PxDialog *d, HDC dc, HWND control) {
    PxFieldCtl *c = fieldCtlOf(d, control);
    // Without a matching field record the kind is 0, so the window colours apply.
    int kind = c ? c->field->kind & kPxKindMask : 0;
    if (kind == 1 || kind == 5)
        if (HBRUSH b = namedColour(dc, c->colour)) return b;
    return systemColours(dc, COLOR_WINDOW, COLOR_WINDOWTEXT);
}

LRESULT px_dialogColor(PxDialog *d, UINT msg, HDC dc, HWND control) {
    if (HBRUSH b = px_ctlColor(d->hwnd, dc, control)) return reinterpret_cast<LRESULT>(b);
    // Where the module colours nothing, the default procedure answers the colour message.
    return DefWindowProcA(d->hwnd, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
}
