// The dialog record: opening a panel's dialog (its place, window, texts,
// boxes and controls), finding it, holding it over a wait, closing it.
#include "dialog.h"

#include <windows.h>

#include <algorithm>
#include <memory>

#include "app.h"
#include "celledit.h"
#include "dialogparts.h"
#include "errbox.h"
#include "frame.h"
#include "list.h"
#include "openstep.h"
#include "popup.h"
#include "registry.h"
#include "tabdlg.h"
#include "wndutil.h"

using namespace pxdlg;

namespace {

// Whether an item lies on the panel's edge, which takes away the border cell.
bool touchesEdge(const PxPanel *p, const PxItems &items) {
    // w and h are the panel's size in cells, with inclusive bounds. An item touches the edge when
    // it starts at column or row 0, or ends exactly at the last column or row: with w 10, a field
    // at column 6 with width 4 ends at 10 and touches.
    int w = p->right - p->left + 1, h = p->bottom - p->top + 1;
    for (int i = 0; i < p->fieldCount; ++i) {
        const PxField &f = p->fields[i];
        if (f.column == 0 || f.column + f.width == w || f.row == 0 || f.row + f.height == h) return true;
    }
    for (const PxItemBox &b : items.boxes)
        if (b.column == 0 || b.row == 0 || b.column + b.width == w || b.row + b.height - 1 == h - 1) return true;
    for (const PxItemText &t : items.texts)
        if (t.column == 0 || t.column + static_cast<int>(t.text.size()) == w || t.row == 0 || t.row == h - 1)
            return true;
    return false;
}

// Turns each text's and box's cell position into client pixels, shifted by the margin so that cell
// b lands at 0. For example, with stepX 8 and margin 1, a five-character text at column 3 starts
// at x 16 and is 40 wide before centring.
void layoutItems(PxDialog *d) {
    int sx = app().stepX, sy = app().stepY, b = margin(d);
    for (PxDialogText &t : d->texts) {
        int x = (t.item.column - b) * sx, y = (t.item.row - b) * sy;
        int cx = static_cast<int>(t.item.text.size()) * sx, cy = sy;
        px_centreInCells(&x, &y, &cx, &cy);
        t.px = RECT{x, y, x + cx, y + cy};
    }
    for (PxDialogBox &x : d->boxes) {
        // Boxes sit a quarter step in on both sides and stop half a step short at the bottom: with
        // stepX 8, a box of width 5 at base 0 spans x 2 to 38.
        int left = (x.item.column - b) * sx + sx / 4, top = (x.item.row - b) * sy;
        x.px = RECT{left, top, left + x.item.width * sx + sx / 2 - sx, top + x.item.height * sy - sy / 2};
    }
}

void makeFonts(PxDialog *d) {
    d->textFont = px_createFont(&app().fonts[kPxTextFont]);
    d->fieldFont = px_createFont(&app().fonts[kPxFieldFont]);
    d->disableFont = px_createFont(&app().fonts[kPxDisableFont]);
}

void freeFonts(PxDialog *d) {
    // Each handle is nulled after deletion, so the call can run again (on openDialog's failure
    // paths, then in destroyDialog) without deleting a font twice.
    for (HFONT *f : {&d->textFont, &d->fieldFont, &d->disableFont}) {
        if (*f) DeleteObject(*f);
        *f = nullptr;
    }
}

void createTexts(PxDialog *d) {
    bool right = (d->panel->options & kPxPanelRightAlign) != 0;
    for (size_t i = 0; i < d->texts.size(); ++i) {
        const PxDialogText &t = d->texts[i];
        DWORD style = WS_CHILD | WS_VISIBLE | SS_NOPREFIX;
        // An align below 0 follows the panel: right for kPxPanelRightAlign, otherwise left. Align
        // 1 means right, 2 centre, and any other value left.
        int align = t.item.align < 0 ? (right ? 1 : 0) : t.item.align;
        style |= align == 1 ? SS_RIGHT : align == 2 ? SS_CENTER : SS_LEFT;
        // Control ids are kPxTextIdBase plus the text's index.
        HWND c = CreateWindowExA(0, "Static", display(t.item.text, kPxTextFont).c_str(), style, t.px.left, t.px.top,
                                 t.px.right - t.px.left, t.px.bottom - t.px.top, d->hwnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPxTextIdBase + i)), app().instance, nullptr);
        // A text that fails is reported and skipped, and the dialog still opens without it.
        if (!c) {
            px_sysErrorBox(GetLastError(), "px_createTexts(%d): CreateWindowEx() failed!", static_cast<int>(i));
            continue;
        }
        SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(d->textFont), FALSE);
    }
}

void createBoxes(PxDialog *d) {
    for (size_t i = 0; i < d->boxes.size(); ++i) {
        const PxDialogBox &b = d->boxes[i];
        // Box ids are kPxBoxIdBase plus the index; labels are converted with the header font but
        // shown in the text font.
        HWND c = CreateWindowExA(0, "Button", display(b.item.label, kPxHeaderFont).c_str(),
                                 WS_CHILD | WS_VISIBLE | BS_GROUPBOX, b.px.left, b.px.top, b.px.right - b.px.left,
                                 b.px.bottom - b.px.top, d->hwnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPxBoxIdBase + i)), app().instance, nullptr);
        // A box that fails is reported and skipped like a text.
        if (!c) {
            px_sysErrorBox(GetLastError(), "px_createBoxs(%d): CreateWindowEx() failed!", static_cast<int>(i));
            continue;
        }
        SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(d->textFont), FALSE);
    }
}

// The window style, parent, control id and position that place works out for CreateWindowEx.
struct Placement {
    DWORD style = 0, exStyle = 0;
    HWND parent = nullptr;
    HMENU id = nullptr;
    int x = 0, y = 0;
};

// A dialog inside the frame sits on the same grid as the dialogs already
// there: it is moved as far as the frame's contents are scrolled. An empty
// frame starts its grid afresh.
POINT inFrameOrigin(const PxDialog *d, PxTopWnd *top) {
    const PxPanel *p = d->panel;
    // Row 1 of the panel maps to y 0 of the frame's grid.
    POINT at = {p->left * app().stepX, (p->top - 1) * app().stepY};
    PxFrame *frame = top ? top->frame : nullptr;
    if (!frame) return at;
    bool empty = true;
    // The frame counts as empty when no child entry of this level has a live window.
    px_forEachChild(top, [&](PxChildWnd *c) { empty = empty && !(c->wnd && IsWindow(c->wnd)); });
    if (empty) frame->scrolledX = frame->scrolledY = 0;
    at.x -= frame->scrolledX;
    at.y -= frame->scrolledY;
    return at;
}

Placement place(PxDialog *d, PxTopWnd *top) {
    const PxPanel *p = d->panel;
    int sx = app().stepX, sy = app().stepY;
    Placement pl;
    // A child sits in its parent's client area, offset by the parent's position and margin: with
    // parent left 2 and margin 1, a child at left 5 starts 2 steps in. It is a tab stop only when
    // the parent has a tab area.
    if (d->flags & kPxDlgChild) {
        const PxPanel *pp = d->parent->panel;
        int pm = margin(d->parent);
        pl.style = WS_CHILD | WS_CLIPSIBLINGS | (d->parent->tab ? WS_TABSTOP : 0);
        pl.parent = d->parent->hwnd;
        pl.id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPxDialogChildId));
        pl.x = (p->left - pp->left - pm) * sx;
        pl.y = (p->top - pp->top - pm) * sy;
    } else if (d->flags & kPxDlgTopLevel) {
        pl.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
        // A top-level popup is owned by the parent dialog if it has a window, else by the current
        // child window, else by the frame. Only when none exists does it get a minimise box and a
        // taskbar button.
        if (d->parent && d->parent->hwnd) {
            pl.parent = d->parent->hwnd;
            pl.exStyle = WS_EX_DLGMODALFRAME;
        } else if (HWND child = px_curChildWnd()) {
            pl.parent = child;
            pl.exStyle = WS_EX_DLGMODALFRAME;
        } else if (top && top->frame) {
            pl.parent = top->frame->wnd;
        } else {
            pl.style |= WS_MINIMIZEBOX;
            pl.exStyle = WS_EX_APPWINDOW;
        }
        pl.x = p->left * sx;
        pl.y = p->top * sy;
    } else {
        // Neither child nor top level: a captioned child of the frame's client window, placed by
        // inFrameOrigin. With no frame the parent is null, and openDialog gives up.
        pl.style = WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
        pl.parent = top && top->frame ? top->frame->client : nullptr;
        pl.id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPxDialogChildId));
        POINT at = inFrameOrigin(d, top);
        pl.x = at.x;
        pl.y = at.y;
    }
    if (d->flags & kPxDlgOutside) {
        // An outside dialog loses the taskbar and modal-frame extended styles and the masked style
        // bits, and gets a thin border instead.
        pl.exStyle &= ~static_cast<DWORD>(WS_EX_APPWINDOW | WS_EX_DLGMODALFRAME);
        pl.style &= ~static_cast<DWORD>(0x00CE0000);
        pl.style |= WS_BORDER | WS_CLIPSIBLINGS;
    }
    // Applied last, so it also strips the system menu from whatever the branches above chose.
    if (d->flags & kPxDlgNoSysMenu) pl.style &= ~static_cast<DWORD>(WS_SYSMENU);
    return pl;
}

}  // namespace

namespace pxdlg {

// Removes every link between d and the rest: its place in the parent's list, its children's back
// pointers, its child-window entry, its own top level and any top level still naming it as the
// running dialog.
void unlinkDialog(PxDialog *d) {
    if (d->parent) {
        auto &c = d->parent->children;
        c.erase(std::remove(c.begin(), c.end(), d), c.end());
        if (d->flags & kPxDlgOutside) d->parent->flags &= ~kPxDlgHasOutside;
    }
    // Children are only orphaned here, not destroyed.
    for (PxDialog *child : d->children) child->parent = nullptr;
    d->children.clear();
    if (d->childEntry) px_removeChildWnd(d->panel, kPxChildDialog);
    d->childEntry = nullptr;
    // Its own level, looked up again: the levels may have been torn down.
    if (d->topEntry)
        if (PxTopWnd *own = px_topWndByObject(d)) px_dropTopWnd(own);
    d->topEntry = nullptr;
    // Every top level is searched, because d may still be the running dialog of more than one.
    if (PxApp *a = px_app())
        for (void *e = ring_first(&a->topWindows); e; e = ring_next(&a->topWindows, e))
            if (static_cast<PxTopWnd *>(e)->runningDlg == d) static_cast<PxTopWnd *>(e)->runningDlg = nullptr;
}

}  // namespace pxdlg

namespace {

void destroyDialog(PxDialog *d) {
    // d is unlinked before its window and parts are freed. Clearing the panel's dialog node makes
    // px_dialogOfPanel stop finding it.
    unlinkDialog(d);
    px_destroyListWnd(d);
    if (d->hwnd && IsWindow(d->hwnd)) DestroyWindow(d->hwnd);
    d->hwnd = nullptr;
    freeFonts(d);
    px_freeEditor(d->editor);
    px_freeTabArea(d->tab);
    if (d->panel && d->panel->runtime) d->panel->runtime->dialogNode = nullptr;
    // A wait on the dialog still holds it: the record goes when that ends.
    if (d->holds > 0) {
        d->closed = true;
        // The held record keeps no panel, and the last PxDialogHold deletes it.
        d->panel = nullptr;
        return;
    }
    delete d;
}

}  // namespace

PxDialog *px_dialogOf(HWND wnd) {
    if (!wnd) return nullptr;
    // The window's user data is read as the record only after the class name matches
    // kPxDialogClass, compared without case.
    char cls[32] = {};
    GetClassNameA(wnd, cls, sizeof cls);
    if (lstrcmpiA(cls, kPxDialogClass) != 0) return nullptr;
    return reinterpret_cast<PxDialog *>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
}

PxDialog *px_dialogOfPanel(const PxPanel *panel) {
    return panel && panel->runtime ? static_cast<PxDialog *>(panel->runtime->dialogNode) : nullptr;
}

PxDialog *px_currentDialog() {
    PxTopWnd *top = px_firstTopWnd();
    // The current dialog is the running dialog of the first top level, or null when there is no
    // top level.
    return top ? static_cast<PxDialog *>(top->runningDlg) : nullptr;
}

bool px_isTopDialog(const PxDialog *dialog) {
    const PxDialog *cur = px_currentDialog();
    // True for the current dialog and its direct children only, not their children.
    return dialog && cur && (dialog == cur || dialog->parent == cur);
}

namespace {

// A list stands instead of the field controls; an editor or a tab area
// comes beside them.
bool createControls(PxDialog *d) {
    if (d->list) return px_createListWnd(d);
    if (!px_createFields(d)) return false;
    if (d->editor) return px_createEditor(d);
    if (d->tab) return px_createTabArea(d);
    return true;
}

// Each px_openDialog overload sets at most one of these; any() tells whether one is set.
struct DialogExtra {
    PxEditor *editor = nullptr;
    PxTabArea *tab = nullptr;
    PxScrollList *list = nullptr;
    bool any() const { return editor || tab || list; }
};

// Kinds 0, 6 and 9-15 exist only as plain texts; kind 7 only in one of
// its four forms.
bool hasControlClass(const PxFieldCtl &c) {
    if (c.options & kPxPlainText) return true;
    switch (c.kind) {
    case 1: case 2: case 3: case 4: case 5: case 8: return true;
    case 7: return (c.options & (kPxCheckBox | kPxRadio | kPxProgress | kPxEditForm)) != 0;
    default: return false;
    }
}

int openDialog(PxPanel *panel, const DialogExtra &extra) {
    PxApp *a = px_app();
    PxTopWnd *top = px_firstTopWnd();
    // Fails with -1 before creating anything: no app, no top level, no panel runtime, a dialog
    // already open on the panel, or a failed class registration.
    if (!a || !top || !panel || !panel->runtime || px_dialogOfPanel(panel) || !registerClass()) return -1;
    // The record is freed on every early return until d.release() at the end, when the window, the
    // links and the dialog node hold it.
    std::unique_ptr<PxDialog> d(new PxDialog);
    d->panel = panel;
    d->editor = extra.editor;
    d->tab = extra.tab;
    d->list = extra.list;
    PxItems items = px_buildItems(panel);
    // The mode is the second byte of the panel id: id 0xFE05 gives mode 0xFE, which makes an
    // outside dialog.
    int mode = (panel->id >> 8) & 0xFF;
    PxDialog *current = px_currentDialog();
    if (mode == 0xFE) d->flags |= kPxDlgOutside;
    // A nonzero mode, or no current dialog, opens a top-level dialog when the first level has no
    // frame and a dialog inside the frame otherwise. Mode 0 with a current dialog opens a
    // borderless child of it.
    if (mode != 0 || !current) {
        if (!top->frame) d->flags |= kPxDlgTopLevel;
    } else {
        d->flags |= kPxDlgChild | kPxDlgNoBorder;
    }
    // Only a child, and an outside dialog that holds its parent in place,
    // belong to the current dialog: they are closed with it. Any other
    // dialog opened during its input outlives it and keeps no link to it.
    if (d->flags & (kPxDlgChild | kPxDlgOutside)) d->parent = current;
    // Mode 0xFF, or a dialog with no editor, tab area or list whose items touch the panel's edge,
    // loses the border cell.
    if (mode == 0xFF || (!extra.any() && touchesEdge(panel, items))) d->flags |= kPxDlgNoBorder;
    if (panel->options & kPxPanelNoSysMenu) d->flags |= kPxDlgNoSysMenu;
    if (!a->oemFont[kPxFieldFont]) d->flags |= kPxDlgAnsiTexts;

    for (const PxLine &l : items.lines) d->lines.push_back(l);
    for (const PxItemText &t : items.texts) d->texts.push_back({t, RECT{}});
    for (const PxItemBox &b : items.boxes) d->boxes.push_back({b, RECT{}});
    d->fields.resize(panel->fieldCount);
    for (int i = 0; i < panel->fieldCount; ++i) {
        PxFieldCtl &c = d->fields[static_cast<size_t>(i)];
        // fields and items.fields are indexed alike, so px_buildItems must give one item per panel
        // field.
        const PxItemField &it = items.fields[static_cast<size_t>(i)];
        c.field = &panel->fields[i];
        c.kindByte = c.field->kind;
        c.number = c.field->number;
        c.type = c.field->type;
        c.column = c.field->column;
        c.width = c.field->width;
        c.kind = it.kind;
        c.options = c.field->options | it.addOptions;
        c.readOnlyMark = it.readOnlyMark;
        c.label = display(it.label, kPxTextFont);
        // 4 marks a label on the left, and 1 marks a right-aligned panel.
        c.buttonStyle = (it.labelLeft ? 4u : 0u) | ((panel->options & kPxPanelRightAlign) ? 1u : 0u);
        // Skipped or hidden kinds and plain texts are disabled.
        c.enabled = !(c.kindByte & (kPxKindSkip | kPxKindHidden)) && !(c.options & kPxPlainText);
        // With ANSI texts, fields of kind 1, 2 or 5 wider than 2 cells get kPxShortenText.
        if ((d->flags & kPxDlgAnsiTexts) && (c.kind == 1 || c.kind == 2 || c.kind == 5) && c.width > 2 &&
            !(c.options & kPxPlainText))
            c.buttonStyle |= kPxShortenText;
        c.colour = px_fieldColour(panel->id, c.number);
        c.dialog = d.get();
        // A list shows its fields as columns; anywhere else each needs a control.
        if (!d->list && !hasControlClass(c)) return -1;
    }
    // A dialog inside the frame ends the frame's menu or move loop.
    if (!(d->flags & (kPxDlgChild | kPxDlgTopLevel)) && top->frame && IsWindowEnabled(top->frame->wnd))
        PostMessageA(top->frame->wnd, WM_CANCELMODE, 0, 0);
    layoutItems(d.get());

    Placement pl = place(d.get(), top);
    // A dialog in the frame needs the frame's client window; without it, -1 is returned and the
    // record is freed.
    if (!(d->flags & (kPxDlgChild | kPxDlgTopLevel)) && !pl.parent) return -1;
    // The cell count is right minus left, plus 1 without a border or minus 1 with one: columns 0
    // to 20 give 21 cells borderless and 19 bordered.
    int g = (d->flags & kPxDlgNoBorder) ? 1 : -1;
    d->cx = (panel->right - panel->left + g) * a->stepX;
    d->cy = (panel->bottom - panel->top + g) * a->stepY;
    // The client size becomes the outer window size for these styles.
    SIZE ws = px_clientToWindowSize(d->cx, d->cy, pl.style, pl.exStyle);
    // An editor inside the frame takes the frame's whole client area.
    if (d->editor && !(d->flags & (kPxDlgChild | kPxDlgTopLevel))) {
        RECT c;
        GetClientRect(pl.parent, &c);
        pl.x = pl.y = 0;
        ws = SIZE{c.right, c.bottom};
    }
    d->x = pl.x;
    d->y = pl.y;
    px_openStepDone(PxOpenStep::Layout);
    std::string caption = panel->caption ? px_oemToAnsi(panel->caption) : std::string();
    // The record is passed as the creation parameter.
    HWND wnd = CreateWindowExA(pl.exStyle, kPxDialogClass, caption.c_str(), pl.style, pl.x, pl.y, ws.cx, ws.cy,
                               pl.parent, pl.id, a->instance, d.get());
    if (!wnd) {
        px_sysErrorBox(GetLastError(), "px_createDialog: CreateWindowEx() failed!");
        return -1;
    }
    // The status bar goes below the grid rather than over its last row;
    // an editor filling the frame already has its whole client area.
    if (d->statusBar && !(d->editor && !(d->flags & (kPxDlgChild | kPxDlgTopLevel)))) {
        RECT bar, outer;
        GetWindowRect(d->statusBar, &bar);
        GetWindowRect(wnd, &outer);
        // The client height and the window height both grow by the bar's height.
        d->cy += bar.bottom - bar.top;
        SetWindowPos(wnd, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top + (bar.bottom - bar.top),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    d->hwnd = wnd;
    d->owner = pl.parent;
    px_openStepDone(PxOpenStep::Window);
    makeFonts(d.get());
    createBoxes(d.get());
    createTexts(d.get());
    // Set before the controls are created; each later failure path clears it again before the
    // record is freed.
    panel->runtime->dialogNode = d.get();
    // The window and fonts are freed here because destroyDialog never runs for a record that is
    // still owned by unique_ptr.
    if (!createControls(d.get())) {
        panel->runtime->dialogNode = nullptr;
        DestroyWindow(wnd);
        freeFonts(d.get());
        return -1;
    }
    px_openStepDone(PxOpenStep::Controls);

    if (d->flags & kPxDlgChild) {
        // A child becomes a tab page of its parent and is raised above the parent's other
        // controls.
        px_placeTabPage(d->parent, wnd);
        d->parent->children.push_back(d.get());
        SetWindowPos(wnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    } else if (d->flags & kPxDlgOutside) {
        if (d->parent) {
            // An outside dialog with a parent marks it with kPxDlgHasOutside and joins its
            // children, so it closes with it.
            d->parent->flags |= kPxDlgHasOutside;
            d->parent->children.push_back(d.get());
        }
        px_activateWnd(wnd, true);
    } else {
        if (d->flags & kPxDlgTopLevel) {
            // A frameless top-level dialog is a level of its own, so key
            // dispatch and the input loop find it.
            PxTopWnd *own = px_newTopWnd();
            if (!own) {
                panel->runtime->dialogNode = nullptr;
                DestroyWindow(wnd);
                freeFonts(d.get());
                return -1;
            }
            own->dialog = d.get();
            d->topEntry = own;
        }
        // Every dialog other than a child or an outside one gets a child-window entry; if that
        // fails, the top-level entry is dropped too.
        d->childEntry = px_addChildWnd(wnd, panel, kPxChildDialog);
        if (!d->childEntry) {
            if (d->topEntry) px_dropTopWnd(static_cast<PxTopWnd *>(d->topEntry));
            panel->runtime->dialogNode = nullptr;
            DestroyWindow(wnd);
            freeFonts(d.get());
            return -1;
        }
    }
    // Only popups without the modal frame get the application icons.
    if ((pl.style & WS_POPUP) && !(pl.exStyle & WS_EX_DLGMODALFRAME)) {
        SendMessageA(wnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(a->largeIcon));
        SendMessageA(wnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(a->smallIcon));
    }
    // A top-level dialog is centred over its owner.
    if (d->flags & kPxDlgTopLevel) px_centerOver(wnd, pl.parent);
    ShowWindow(wnd, SW_SHOWNORMAL);
    if (!(d->flags & kPxDlgChild)) SetForegroundWindow(wnd);
    UpdateWindow(wnd);
    ReleaseCapture();
    px_openStepDone(PxOpenStep::Show);
    // From here the record is owned through its links and is freed by destroyDialog or by the last
    // hold.
    d.release();
    return 0;
}

}  // namespace

// A text font narrower or lower than the grid leaves its characters
// centred in their cells instead of at their top left.
void px_centreInCells(int *x, int *y, int *cx, int *cy) {
    const PxApp &a = app();
    if (a.textCharW > 0 && a.textCharW < a.stepX) {
        // stepX 10 with a character width of 7 gives an inset of 1: x moves right by 1 and the
        // width shrinks by 2.
        int inset = (a.stepX - a.textCharW) / 2;
        *x += inset;
        *cx -= 2 * inset;
    }
    if (a.textLineH > 0 && a.textLineH < a.stepY) {
        int inset = (a.stepY - a.textLineH) / 2;
        *y += inset;
        *cy -= 2 * inset;
    }
}

int px_openDialog(PxPanel *panel) { return openDialog(panel, {}); }

int px_openDialog(PxPanel *panel, PxEditor *editor) {
    DialogExtra extra;
    extra.editor = editor;
    return openDialog(panel, extra);
}

int px_openDialog(PxPanel *panel, PxTabArea *tab) {
    DialogExtra extra;
    extra.tab = tab;
    return openDialog(panel, extra);
}

int px_openDialog(PxPanel *panel, PxScrollList *list) {
    DialogExtra extra;
    extra.list = list;
    return openDialog(panel, extra);
}

// While a hold lives, destroyDialog only marks the record closed.
PxDialogHold::PxDialogHold(PxDialog *d) : d_(d) { ++d_->holds; }

PxDialogHold::~PxDialogHold() {
    // The last hold deletes a record that was closed meanwhile; a record closed with no holds was
    // already deleted.
    if (--d_->holds == 0 && d_->closed) delete d_;
}

void px_closeDialog(PxPanel *panel) {
    PxDialog *d = px_dialogOfPanel(panel);
    if (!d) return;
    // Children go first: their windows die with this one.
    std::vector<PxDialog *> children = d->children;
    for (PxDialog *c : children) {
        c->parent = nullptr;
        if (c->panel && c->panel->runtime) c->panel->runtime->dialogNode = nullptr;
    }
    d->children.clear();
    destroyDialog(d);
    for (PxDialog *c : children) {
        // Destroying d's window destroyed the child windows; a dead handle is nulled so
        // destroyDialog skips DestroyWindow for it.
        c->hwnd = IsWindow(c->hwnd) ? c->hwnd : nullptr;
        destroyDialog(c);
    }
}
