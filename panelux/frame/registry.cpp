/*
 * Keeps the application's top-level windows in a ring list owned by the app object, each entry
 * holding its own ring of child windows and a pointer to the active one; the first entry of the
 * top ring counts as current, and the first child of an entry is what becomes active when the
 * active one goes. Lookups walk these rings in order and return the first match. The file also
 * registers window classes, remembering their names so they can all be unregistered at exit. It
 * converts between grid cells and pixel sizes using the app's step sizes and system metrics, and
 * maps grid cells of a box to client-window coordinates.
 */
#include "registry.h"

#include <commctrl.h>

#include <cstddef>
#include <cstdio>
#include <new>

#include "app.h"
#include "errbox.h"
#include "datafile.h"
#include "dialog.h"
#include "frame.h"
#include "hostsinks.h"
#include "popup.h"
#include "tabs.h"
#include "wndutil.h"

namespace {

// Null when no app object exists, and every public function below then returns its empty result.
RingList *topList() {
    PxApp *app = px_app();
    return app ? &app->topWindows : nullptr;
}

PxTopWnd *entryOf(void *item) { return static_cast<PxTopWnd *>(item); }

void activateChild(PxChildWnd *child, bool on) {
    if (child && child->wnd) px_activateWnd(child->wnd, on);
}

// Only children added with px_addChildWnd registered themselves with the host, so only those are
// unregistered; attached children keep the host object they were given. The rings do not free
// their items, so children, the frame and the entry are freed here.
void disposeEntry(PxTopWnd *entry) {
    while (void *c = ring_popFirst(&entry->children)) {
        PxChildWnd *child = static_cast<PxChildWnd *>(c);
        if (!child->attached) px_hostUnregisterWindow(&child->hostObject, child->notifyHost);
        delete child;
    }
    if (entry->frame) px_destroyFrame(entry->frame);
    delete entry;
}

// Deactivates the old front child unless it is the same one, then reinserts the child so that
// ring_first yields it, which is what px_removeChildWnd and px_detachChildWnd rely on to pick the
// next active child.
void makeActive(PxTopWnd *entry, PxChildWnd *child) {
    PxChildWnd *first = static_cast<PxChildWnd *>(ring_first(&entry->children));
    if (first != child) activateChild(first, false);
    if (ring_holds(&entry->children, child)) ring_remove(&entry->children, child);
    ring_insertAfter(&entry->children, child, nullptr);
    entry->active = child;
    if (child->wnd)
        SetWindowPos(child->wnd, HWND_TOP, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
    if (entry->frame) px_updateScrollBars(entry->frame);
}

PxChildWnd *newChild(HWND wnd, void *object, int kind) {
    PxChildWnd *c = new (std::nothrow) PxChildWnd;
    if (!c) return nullptr;
    c->wnd = wnd;
    c->object = object;
    c->kind = kind;
    return c;
}

// Searches every top entry in ring order and writes owner only when a child matches.
template <class Test> PxChildWnd *findChild(Test test, PxTopWnd **owner) {
    RingList *list = topList();
    if (!list) return nullptr;
    for (void *e = ring_first(list); e; e = ring_next(list, e)) {
        PxTopWnd *entry = entryOf(e);
        for (void *c = ring_first(&entry->children); c; c = ring_next(&entry->children, c)) {
            if (test(static_cast<PxChildWnd *>(c))) {
                if (owner) *owner = entry;
                return static_cast<PxChildWnd *>(c);
            }
        }
    }
    return nullptr;
}

// True when no class of that name is registered in this instance, so the name is free to register.
bool unregisterIfPresent(const char *name) {
    WNDCLASSA wc;
    if (!GetClassInfoA(px_app()->instance, name, &wc)) return true;
    return UnregisterClassA(name, px_app()->instance) != 0;
}

// Keeps each class name once, however often it is registered.
void remember(const char *name) {
    auto &list = px_app()->classList;
    for (const std::string &n : list)
        if (n == name) return;
    list.push_back(name);
}

}  // namespace

namespace {
template <class Test> PxTopWnd *findTop(Test test) {
    RingList *list = topList();
    if (!list) return nullptr;
    for (void *e = ring_first(list); e; e = ring_next(list, e))
        if (test(entryOf(e))) return entryOf(e);
    return nullptr;
}
}  // namespace

// Sets up the ring and creates the first entry; false when there is no app object or that entry
// cannot be allocated.
bool px_initTopWnds() {
    RingList *list = topList();
    if (!list) return false;
    ring_init(list, kRingFront | kRingNoDispose, static_cast<int32_t>(offsetof(PxTopWnd, link)));
    return px_newTopWnd() != nullptr;
}

// The new entry goes to the front of the ring and so becomes the current one.
PxTopWnd *px_newTopWnd() {
    RingList *list = topList();
    if (!list) return nullptr;
    PxTopWnd *e = new (std::nothrow) PxTopWnd;
    if (!e) return nullptr;
    ring_init(&e->children, kRingFront | kRingNoDispose, static_cast<int32_t>(offsetof(PxChildWnd, link)));
    e->serial = px_newSerial();
    ring_insertAfter(list, e, nullptr);
    return e;
}

// When the current entry is dropped, the host is told about the new first entry, which is null
// once the ring is empty.
void px_dropTopWnd(PxTopWnd *entry) {
    RingList *list = topList();
    if (!list || !entry || !ring_holds(list, entry)) return;
    bool wasCurrent = ring_first(list) == entry;
    ring_remove(list, entry);
    disposeEntry(entry);
    if (wasCurrent) px_hostLevelCurrent(px_firstTopWnd());
}

// Moving the current entry to the back makes another one current, and the host hears of it; with a
// single entry it stays first and is announced again.
void px_setLastTopWnd(PxTopWnd *entry) {
    RingList *list = topList();
    if (!list || !entry || !ring_holds(list, entry)) return;
    bool wasCurrent = ring_first(list) == entry;
    ring_setLast(list, entry);
    if (wasCurrent) px_hostLevelCurrent(px_firstTopWnd());
}

// Saves the current frame's placement before any entry is disposed.
void px_freeTopWnds() {
    RingList *list = topList();
    if (!list) return;
    // The next run's first frame opens where this one was left.
    PxTopWnd *current = px_firstTopWnd();
    if (current && current->frame && current->frame->wnd && IsWindow(current->frame->wnd))
        px_saveFramePlacement(px_app()->appData, current->frame->wnd);
    while (void *e = ring_popFirst(list)) disposeEntry(entryOf(e));
}

PxTopWnd *px_firstTopWnd() {
    RingList *list = topList();
    return list ? entryOf(ring_first(list)) : nullptr;
}

// Skips entries that have neither a frame nor a dialog.
PxTopWnd *px_curTopWnd() {
    return findTop([](PxTopWnd *e) { return e->frame || e->dialog; });
}

PxTopWnd *px_topWndByObject(const void *object) {
    if (!object) return nullptr;
    return findTop([&](PxTopWnd *e) { return e->frame == object || e->dialog == object; });
}

// Starts at 1 and counts up per call; unsigned, so it wraps after 2^32 serials.
uint32_t px_newSerial() {
    static uint32_t last = 0;
    return ++last;
}

PxTopWnd *px_topWndBySerial(uint32_t serial) {
    return findTop([&](PxTopWnd *e) { return e->serial == serial; });
}

// Matches the frame's own serial, not the entry's serial that px_topWndBySerial compares.
PxFrame *px_frameBySerial(uint32_t serial) {
    PxTopWnd *top = findTop([&](PxTopWnd *e) { return e->frame && e->frame->serial == serial; });
    return top ? top->frame : nullptr;
}

PxTopWnd *px_topWndByMenu(const void *menuNode) {
    if (!menuNode) return nullptr;
    return findTop([&](PxTopWnd *e) { return e->frame && e->frame->menuTop == menuNode; });
}

PxTopWnd *px_topWndByHostObject(const void *hostObject) {
    if (!hostObject) return nullptr;
    return findTop([&](PxTopWnd *e) { return e->frame && e->frame->hostObject == hostObject; });
}

int px_topWndCount() {
    RingList *list = topList();
    return list ? ring_count(list) : 0;
}

// Adds to the current entry, makes the child active, registers it with the host and activates its
// window, in that order.
PxChildWnd *px_addChildWnd(HWND wnd, void *object, int kind, bool notify) {
    PxTopWnd *entry = px_firstTopWnd();
    if (!entry) return nullptr;
    PxChildWnd *c = newChild(wnd, object, kind);
    if (!c) return nullptr;
    c->notifyHost = notify;
    makeActive(entry, c);
    px_hostRegisterWindow(&c->hostObject, false, notify);
    activateChild(c, true);
    return c;
}

// An attached child keeps the caller's host object, is not registered with the host and does not
// become the active child.
PxChildWnd *px_attachChildWnd(HWND wnd, void *object, int kind, void *hostObject) {
    PxTopWnd *entry = px_firstTopWnd();
    if (!entry) return nullptr;
    PxChildWnd *c = newChild(wnd, object, kind);
    if (!c) return nullptr;
    c->hostObject = hostObject;
    c->attached = true;
    ring_insertAfter(&entry->children, c, nullptr);
    return c;
}

PxChildWnd *px_findChildWnd(const void *object, int kind, PxTopWnd **owner) {
    return findChild([&](PxChildWnd *c) { return c->object == object && c->kind == kind; }, owner);
}

PxChildWnd *px_findChildByHost(const void *hostObject, PxTopWnd **owner) {
    if (!hostObject) return nullptr;
    return findChild([&](PxChildWnd *c) { return c->hostObject == hostObject; }, owner);
}

PxTopWnd *px_findTopWndOf(const void *object, int kind) {
    PxTopWnd *owner = nullptr;
    return px_findChildWnd(object, kind, &owner) ? owner : nullptr;
}

// Only a child that was active hands activation on: the new front child is activated and reported
// to the host.
bool px_removeChildWnd(const void *object, int kind) {
    PxTopWnd *entry = nullptr;
    PxChildWnd *c = px_findChildWnd(object, kind, &entry);
    if (!c) return false;
    bool wasActive = entry->active == c;
    if (!c->attached) px_hostUnregisterWindow(&c->hostObject, c->notifyHost);
    ring_remove(&entry->children, c);
    delete c;
    if (!wasActive) return true;
    entry->active = static_cast<PxChildWnd *>(ring_first(&entry->children));
    if (entry->active) {
        activateChild(entry->active, true);
        px_hostActivateChild(entry->active);
        // A dialog takes the focus only when no top entry has a frame or dialog, or when this
        // thread has an active window.
        if (entry->active->kind == kPxChildDialog && entry->active->wnd &&
            (!px_curTopWnd() || GetActiveWindow()))
            px_focusIfForeground(entry->active->wnd);
    }
    return true;
}

// Unlike px_removeChildWnd, no host unregistering and no activation of the next child.
void px_detachChildWnd(PxTopWnd *entry, PxChildWnd *child) {
    if (!entry || !child || !ring_holds(&entry->children, child)) return;
    bool wasActive = entry->active == child;
    ring_remove(&entry->children, child);
    delete child;
    // The window behind it comes to the front again.
    if (wasActive) entry->active = static_cast<PxChildWnd *>(ring_first(&entry->children));
}

void *px_activeChildObj(const PxTopWnd *entry, int kind) {
    return entry && entry->active && entry->active->kind == kind ? entry->active->object : nullptr;
}

void px_makeChildActive(PxTopWnd *entry, PxChildWnd *child) {
    if (!entry || !child || !ring_holds(&entry->children, child)) return;
    makeActive(entry, child);
    activateChild(child, true);
}

// For a dialog child, its sub-dialogs get the message before the child's own window; SendMessageA
// waits for each to be handled.
void px_broadcast(PxTopWnd *entry, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!entry) return;
    px_forEachChild(entry, [&](PxChildWnd *c) {
        if (c->kind == kPxChildDialog)
            if (PxDialog *d = px_dialogOfPanel(static_cast<const PxPanel *>(c->object)))
                for (PxDialog *sub : d->children)
                    if (sub->hwnd) SendMessageA(sub->hwnd, msg, wParam, lParam);
        if (c->wnd) SendMessageA(c->wnd, msg, wParam, lParam);
    });
}

namespace {
struct TipSearch {
    HWND owner, tip;
};

// Enumerates this thread's top-level windows and stops at the first tooltip whose user data is the
// dialog's window.
BOOL CALLBACK findOwnedTip(HWND w, LPARAM p) {
    auto *s = reinterpret_cast<TipSearch *>(p);
    char cls[32] = {};
    GetClassNameA(w, cls, sizeof cls);
    if (lstrcmpiA(cls, TOOLTIPS_CLASSA) != 0 || reinterpret_cast<HWND>(GetWindowLongPtrA(w, GWLP_USERDATA)) != s->owner)
        return TRUE;
    s->tip = w;
    return FALSE;
}
}  // namespace

void px_retrackActiveTip(PxTopWnd *entry) {
    HWND dlg = entry && entry->active && entry->active->kind == kPxChildDialog ? entry->active->wnd : nullptr;
    if (!dlg) return;
    // A field tip over the dialog or one of its child dialogs points at its
    // field again.
    if (PxDialog *d = px_dialogOf(dlg)) {
        px_placeFieldTip(d);
        for (PxDialog *c : d->children) px_placeFieldTip(c);
    }
    // A dialog's tip is the tooltip whose tool is the dialog (a child window
    // cannot own it).
    TipSearch s = {dlg, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), findOwnedTip, reinterpret_cast<LPARAM>(&s));
    if (s.tip) px_trackToolTip(s.tip);
}

namespace {
// Takes the error code first, before building the message can change it. In plain mode the caption
// is formatted here (truncated to 511 characters); otherwise format and name go to px_sysErrorBox.
void failed(const char *format, const char *name, bool plain) {
    DWORD code = GetLastError();
    if (!plain) {
        px_sysErrorBox(code, format, name);
        return;
    }
    char caption[512];
    std::snprintf(caption, sizeof caption, format, name);
    px_plainSysErrorBox(code, caption);
}

// Works for both WNDCLASSA and WNDCLASSEXA, which share lpszClassName and hInstance. Returns 0 on
// success and -1 after showing an error box; an existing class of the same name is unregistered
// first so the new definition replaces it.
template <class Class, class Register>
int registerClass(Class *wc, Register reg, const char *unregisterFailed, const char *registerFailed, bool plain) {
    if (!unregisterIfPresent(wc->lpszClassName)) {
        failed(unregisterFailed, wc->lpszClassName, plain);
        return -1;
    }
    wc->hInstance = px_app()->instance;
    if (!reg(wc)) {
        failed(registerFailed, wc->lpszClassName, plain);
        return -1;
    }
    remember(wc->lpszClassName);
    return 0;
}
}  // namespace

int px_regWndClass(WNDCLASSA *wc) {
    return registerClass(wc, RegisterClassA, "px_regWndClass: UnregisterClass(%s) failed!",
                         "px_regWndClass: RegisterClass(%s) failed!", false);
}

int px_regWndClassCaptioned(WNDCLASSA *wc, const char *unregisterFailed, const char *registerFailed) {
    return registerClass(wc, RegisterClassA, unregisterFailed, registerFailed, true);
}

int px_regWndClassEx(WNDCLASSEXA *wc) {
    return registerClass(wc, RegisterClassExA, "px_regWndClassEx: UnregisterClass(%s) failed!",
                         "px_regWndClassEx: RegisterClassEx(%s) failed!", false);
}

bool px_isClassRegistered(const char *name) {
    PxApp *app = px_app();
    if (!app) return false;
    for (const std::string &n : app->classList)
        if (n == name) return true;
    return false;
}

// Tries every remembered class, returns false if any failed, and forgets the whole list either
// way.
bool px_unregisterClasses() {
    PxApp *app = px_app();
    if (!app) return true;
    bool all = true;
    for (const std::string &n : app->classList)
        if (!UnregisterClassA(n.c_str(), app->instance)) all = false;
    app->classList.clear();
    return all;
}

// Example with stepX 8, stepY 16, frame 4 and caption 23: 80 columns and 25 rows give 78*8+8 = 632
// by 21*16+8+23 = 367 pixels.
SIZE px_gridToWindowSize(int columns, int rows) {
    PxApp *app = px_app();
    int fx = GetSystemMetrics(SM_CXSIZEFRAME), fy = GetSystemMetrics(SM_CYSIZEFRAME);
    return SIZE{(columns - 2) * app->stepX + 2 * fx,
                (rows - 4) * app->stepY + 2 * fy + GetSystemMetrics(SM_CYCAPTION)};
}

// Inverse of px_gridToWindowSize: 632 by 367 with the same metrics gives (632-8)/8+2 = 80 and
// (367-8-23)/16+4 = 25; partial cells are dropped by the integer division.
SIZE px_windowToGridSize(int width, int height) {
    PxApp *app = px_app();
    int fx = GetSystemMetrics(SM_CXSIZEFRAME), fy = GetSystemMetrics(SM_CYSIZEFRAME);
    return SIZE{(width - 2 * fx) / app->stepX + 2,
                (height - 2 * fy - GetSystemMetrics(SM_CYCAPTION)) / app->stepY + 4};
}

// Adds the frame and caption back so the same formula applies, which reduces to width/stepX+2 and
// height/stepY+4.
SIZE px_clientToGridSize(int width, int height) {
    int fx = GetSystemMetrics(SM_CXSIZEFRAME), fy = GetSystemMetrics(SM_CYSIZEFRAME);
    return px_windowToGridSize(width + 2 * fx, height + 2 * fy + GetSystemMetrics(SM_CYCAPTION));
}

// The size of a window with that client area and those styles, counted without a menu bar.
SIZE px_clientToWindowSize(int width, int height, DWORD style, DWORD exStyle) {
    RECT r = {0, 0, width, height};
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

namespace {

// One axis of a box's window in the frame's client coordinates: its cell range, window edges,
// client origin, cell step and scroll offset.
struct Axis {
    int first, last, windowNear, windowFar, clientNear, step, scroll;
};

Axis axisOf(const PxGridBox *b, bool horizontal, HWND client) {
    RECT w;
    GetWindowRect(b->wnd, &w);
    // Converts the window rectangle, as two points, from screen to client coordinates.
    MapWindowPoints(nullptr, client, reinterpret_cast<POINT *>(&w), 2);
    POINT c = {0, 0};
    ClientToScreen(b->wnd, &c);
    ScreenToClient(client, &c);
    PxApp *app = px_app();
    if (horizontal) return Axis{b->firstCol, b->lastCol, w.left, w.right, c.x, app->stepX, b->scrollX};
    return Axis{b->firstRow, b->lastRow, w.top, w.bottom, c.y, app->stepY, b->scrollY};
}

// Uses the nearest box, starting at box and going up its parents, whose first cell is not after
// the asked cell; false when none has a window.
bool placeOnAxis(const PxGridBox *box, int cell, bool horizontal, HWND client, int *out) {
    const PxGridBox *found = box;
    while (found && (horizontal ? found->firstCol : found->firstRow) > cell) found = found->parent;
    if (!found || !found->wnd) return false;
    Axis a = axisOf(found, horizontal, client);
    int v;
    // Example for the inner case: first 10, a border, client origin 5, step 8, cell 12 gives
    // (12-10-1)*8+5 = 13. Cells past last continue from the window's far edge, and the last cell
    // itself has no position.
    if (cell == a.first) v = a.windowNear;
    else if (cell > a.last) v = (cell - a.last - 1) * a.step + a.windowFar;
    else if (cell == a.last) return false;
    else v = (cell - a.first - (found->border ? 1 : 0)) * a.step + a.clientNear;
    // A position taken from an ancestor is shifted by the asked box's near window edge less its
    // scroll.
    if (found != box) {
        Axis asked = axisOf(box, horizontal, client);
        v += asked.windowNear - asked.scroll;
    }
    *out = v < 0 ? 0 : v;
    return true;
}

}  // namespace

// Returns kPxGridX and kPxGridY bits for the axes that were placed; an axis that fails leaves its
// field of out unchanged.
int px_gridToClient(const PxGridBox *box, int column, int row, POINT *out) {
    PxTopWnd *e = px_firstTopWnd();
    if (!box || !out || !e || !e->frame || !e->frame->client || !px_app()) return 0;
    int got = 0, v = 0;
    if (placeOnAxis(box, column, true, e->frame->client, &v)) out->x = v, got |= kPxGridX;
    if (placeOnAxis(box, row, false, e->frame->client, &v)) out->y = v, got |= kPxGridY;
    return got;
}

// Turns a pixel point in the editor into a column and row in place, even when it lies outside;
// returns 1 only when it lay inside the client area.
int px_editorCellAt(HWND editor, int columns, int rows, POINT *pt) {
    PxApp *app = px_app();
    if (!app || !pt) return 0;
    RECT c;
    GetClientRect(editor, &c);
    // Before the area gives -1, at or past its end gives count, else v/step: x 20 with 8-pixel
    // characters is column 2.
    auto cell = [](int v, int size, int step, int count) {
        if (v < 0) return -1;
        if (v >= size) return count;
        return v / step;
    };
    bool inside = pt->x >= 0 && pt->y >= 0 && pt->x < c.right && pt->y < c.bottom;
    pt->x = cell(pt->x, c.right, app->editorCharW, columns);
    pt->y = cell(pt->y, c.bottom, app->editorLineH, rows);
    return inside ? 1 : 0;
}
