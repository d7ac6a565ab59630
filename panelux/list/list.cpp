// The list record of a list dialog, its visible rows and their cells, and
// the requests that move, reset and count the rows.
#include "list.h"

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "dialog.h"
#include "listparts.h"
#include "registry.h"

using namespace pxlist;

namespace pxlist {

// Linear search over the columns for the one that shows the given field index; returns its display
// position k, or -1 when the field has no column (for example a field created with width 0 or
// less).
int columnOfField(const PxScrollList *l, int fieldIndex) {
    for (int k = 0; k < columnCount(l); ++k)
        if (l->columns[k].fieldIndex == fieldIndex) return k;
    return -1;
}

// Gives an all-zero rectangle while the list has no window, so every geometry helper below yields
// empty areas instead of failing.
RECT clientRect(const PxScrollList *l) {
    RECT r{};
    if (l->wnd) GetClientRect(l->wnd, &r);
    return r;
}

// Cells are stored row by row, with columns.size() cells per visible row: with 4 columns, row 2
// and column 1 is cells[9]. Out-of-range input returns null, including a current row or column of
// -1, and callers use that as their bounds check.
PxListCell *cellAt(PxScrollList *l, int row, int k) {
    if (row < 0 || row >= l->visibleRows || k < 0 || k >= columnCount(l)) return nullptr;
    return &l->cells[static_cast<size_t>(row) * l->columns.size() + static_cast<size_t>(k)];
}

// Rows start right under the header and span the full client width: with headerHeight 20 and
// 16-pixel rows, row 3 covers pixels 68 to 83.
RECT rowRect(const PxScrollList *l, int row) {
    RECT c = clientRect(l);
    int top = l->headerHeight + row * rowPixels(l);
    return RECT{0, top, c.right, top + rowPixels(l)};
}

// The column's right edge is inclusive, so one is added for the exclusive RECT bound.
RECT cellRect(const PxScrollList *l, int row, int k) {
    RECT r = rowRect(l, row);
    r.left = columnLeft(l, k);
    r.right = l->columns[k].right + 1;
    return r;
}

// Rows outside the visible range, such as -1 for no current row, are ignored.
void invalidateRow(PxScrollList *l, int row) {
    if (!l->wnd || row < 0 || row >= l->visibleRows) return;
    RECT r = rowRect(l, row);
    InvalidateRect(l->wnd, &r, FALSE);
}

// The extra two pixels on each side set below also repaint the current cell's frame, which lies on
// the cell's edge.
void invalidateCell(PxScrollList *l, int row, int k) {
    if (!l->wnd || !cellAt(l, row, k)) return;
    RECT r = cellRect(l, row, k);
    InflateRect(&r, 2, 2);  // the frame of the current cell lies on its edge
    InvalidateRect(l->wnd, &r, FALSE);
}

// Visible rows: full rows below the header, and one partly shown row when
// more than 3 pixels remain. A tiny client area gives none, never fewer.
void computeRows(PxScrollList *l, int *rows, bool *partial) {
    RECT c = clientRect(l);
    int height = c.bottom - l->headerHeight, rp = rowPixels(l);
    *rows = 0;
    *partial = false;
    if (height <= 0) return;
    // With 16-pixel rows, a height of 50 gives 3 full rows and 2 pixels left over, so 3 rows and
    // no partial row; a height of 56 leaves 8 pixels, so 4 rows with the last one partial.
    int full = height / rp, rest = height - full * rp;
    *rows = full;
    // With exactly one full row and less than 3 pixels missing from the second one, the extra row
    // is not counted as partial: a height of 30 with 16-pixel rows gives 2 rows, partial false.
    if (rest > 3) {
        ++*rows;
        *partial = !(full == 1 && rp - rest < 3);
    }
}

// Returns at once when both the row count and the cell count already match. If allocation fails,
// false is returned and visibleRows keeps its old value. Since every row holds the same number of
// cells, existing rows keep their cells by index and new rows start as default cells.
bool resizeRows(PxScrollList *l, int rows) {
    size_t n = l->columns.size();
    if (rows == l->visibleRows && l->cells.size() == static_cast<size_t>(rows) * n) return true;
    try {
        l->cells.resize(static_cast<size_t>(rows) * n);
    } catch (const std::bad_alloc &) {
        return false;
    }
    l->visibleRows = rows;
    return true;
}

// True only while the list's own dialog is the one reported as current; header clicks are turned
// into events only then.
bool dialogRunning(const PxScrollList *l) { return px_currentDialog() == l->dialog; }

}  // namespace pxlist

// Builds one column for each panel field with a positive width, in field order. The row height is
// kept at least 1, and the returned record is owned by the caller and released with
// px_freeScrollList.
PxScrollList *px_makeScrollList(PxPanel *panel, uint8_t a, uint8_t b, uint8_t c, uint8_t d, int16_t rows,
                                const unsigned char *layout, size_t layoutSize) {
    std::unique_ptr<PxScrollList> l(new PxScrollList);
    l->panel = panel;
    l->ownerValue = a;
    l->gridRow = b;
    l->visibleColumns = c;
    l->rowHeight = std::max<int>(1, d);  // a height of 0 would divide by zero
    l->dataRows = rows;
    for (int i = 0; i < panel->fieldCount; ++i) {
        PxField &f = panel->fields[i];
        if (f.width <= 0) continue;
        PxListColumn col;
        col.field = &f;
        col.options = f.options;
        col.fieldIndex = i;
        col.align = px_fieldAlign(&f);
        l->columns.push_back(col);
    }
    // The unique_ptr frees the half-built record when no field gave a column.
    if (l->columns.empty()) return nullptr;
    // The list's flags depend on bits of the panel options; kPxListTextMargins is added afterwards
    // when the application has no OEM list font.
    if (panel->options & 0x40000) {
        l->flags = (panel->options & 0x30000) == 0x30000 ? 0x15 : 5;
    } else {
        l->flags = kPxListDotted;
    }
    if (PxApp *ap = px_app())
        if (!ap->oemFont[kPxListFont]) l->flags |= kPxListTextMargins;
    // The layout bytes are copied, so the caller's buffer need not outlive the call.
    if (layout && layoutSize) l->layout.assign(layout, layout + layoutSize);
    return l.release();
}

void px_freeScrollList(PxScrollList *list) { delete list; }

// The list is reached through the panel's dialog; null when the panel has no dialog or the dialog
// has no list.
PxScrollList *px_listOfPanel(const PxPanel *panel) {
    PxDialog *d = px_dialogOfPanel(panel);
    return d ? d->list : nullptr;
}

// A row at or beyond the visible rows leaves no row current (-1). A negative row is ignored. Both
// the old and the new current row are repainted.
void px_setListRow(PxPanel *panel, int row) {
    PxScrollList *l = px_listOfPanel(panel);
    if (!l || row < 0) return;
    invalidateRow(l, l->curRow);
    l->curRow = row < l->visibleRows ? row : -1;
    invalidateRow(l, l->curRow);
}

void px_shiftListRows(PxPanel *panel, int first, int count, int delta) {
    PxScrollList *l = px_listOfPanel(panel);
    if (!l || !l->wnd || delta == 0 || count <= 0) return;
    int rows = l->visibleRows;
    // A band starting above row 0 is cut at the top: first -2 with count 5 becomes first 0 with
    // count 3. Count is then cut at the last visible row.
    if (first < 0) count += first, first = 0;
    count = std::min(count, rows - first);
    // A shift by the full visible height or more moves nothing into view, so the band is only
    // cleared and the whole window repainted.
    if (count <= 0 || delta <= -rows || delta >= rows) {
        if (count > 0) {
            for (int r = first; r < first + count; ++r)
                for (int k = 0; k < columnCount(l); ++k) *cellAt(l, r, k) = PxListCell{};
            InvalidateRect(l->wnd, nullptr, FALSE);
        }
        return;
    }
    size_t n = l->columns.size();
    // The band's cells are moved out first and their rows cleared, so rows the band leaves stay
    // empty. Rows that would land outside the visible range are dropped.
    std::vector<PxListCell> band(std::make_move_iterator(l->cells.begin() + static_cast<ptrdiff_t>(first * n)),
                                 std::make_move_iterator(l->cells.begin() + static_cast<ptrdiff_t>((first + count) * n)));
    for (int r = first; r < first + count; ++r)
        for (int k = 0; k < columnCount(l); ++k) *cellAt(l, r, k) = PxListCell{};
    for (int i = 0; i < count; ++i) {
        int to = first + i + delta;
        if (to < 0 || to >= rows) continue;
        std::move(band.begin() + static_cast<ptrdiff_t>(i * n), band.begin() + static_cast<ptrdiff_t>((i + 1) * n),
                  l->cells.begin() + static_cast<ptrdiff_t>(to * n));
    }
    RECT c = clientRect(l);
    int rp = rowPixels(l);
    // The scrolled strip covers both the band's old and new rows: first 2, count 3 and delta -1
    // give rows 1 up to 5. ScrollWindowEx moves those pixels and invalidates the part it uncovers.
    int top = std::max(0, std::min(first, first + delta)), bottom = std::min(rows, std::max(first + count, first + count + delta));
    RECT band2{0, l->headerHeight + top * rp, c.right, l->headerHeight + bottom * rp};
    ScrollWindowEx(l->wnd, 0, delta * rp, &band2, &band2, nullptr, nullptr, SW_INVALIDATE);
    // curRow itself does not move, so the row it names and the row its content went to are both
    // repainted.
    if (l->curRow >= first && l->curRow < first + count) {
        invalidateRow(l, l->curRow);
        invalidateRow(l, l->curRow + delta);
    }
}

// Clears every cell of the row. The repaint runs from the row's top down to the client bottom, and
// it is skipped when no cell held text or an attribute.
void px_resetListRow(PxPanel *panel, int row) {
    PxScrollList *l = px_listOfPanel(panel);
    if (!l || !l->wnd || row < 0 || row >= l->visibleRows) return;
    bool held = false;
    for (int k = 0; k < columnCount(l); ++k) {
        PxListCell *cell = cellAt(l, row, k);
        held = held || !cell->text.empty() || !cell->attr.empty();
        *cell = PxListCell{};
    }
    if (!held) return;
    RECT c = clientRect(l), r = rowRect(l, row);
    r.bottom = c.bottom;
    InvalidateRect(l->wnd, &r, FALSE);
}

// Places the list window, then recounts the rows and resizes the cells. Returns -1 when the cells
// cannot be allocated; in that case partialRow and curRow are left as they were. A current row
// that no longer fits is dropped, and the in-place edit is put back over its cell.
int px_relayoutList(PxPanel *panel) {
    PxDialog *d = px_dialogOfPanel(panel);
    PxScrollList *l = d ? d->list : nullptr;
    if (!l || !l->wnd) return 0;
    RECT r = listPlace(d, l);
    SetWindowPos(l->wnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    int rows;
    bool partial;
    computeRows(l, &rows, &partial);
    if (!resizeRows(l, rows)) return -1;
    l->partialRow = partial;
    if (l->curRow >= rows) l->curRow = -1;
    placeEdit(l);
    InvalidateRect(l->wnd, nullptr, FALSE);
    return 0;
}

// Replays a stored click on the vertical scroll bar as a system command. The command runs only
// once per stored click, because hasScrollClick is cleared before the call.
void px_listSysCommand(PxPanel *panel) {
    PxScrollList *l = px_listOfPanel(panel);
    PxTopWnd *top = px_firstTopWnd();
    if (!l || !l->wnd || !l->hasScrollClick || !top) return;
    POINT pt = l->scrollClick;
    l->hasScrollClick = false;
    bool mode = top->eventMode;
    void *running = top->runningDlg;
    uint32_t level = top->serial;
    // The scroll bar's own loop lets requests in: the dialog's record stays
    // until it ends, and the level is asked for by its serial afterwards.
    PxDialogHold hold(l->dialog);
    top->eventMode = true;
    top->runningDlg = l->dialog;
    // DefWindowProcA returns only when the scroll bar's own tracking ends.
    DefWindowProcA(l->wnd, WM_SYSCOMMAND, SC_VSCROLL | HTVSCROLL, MAKELPARAM(pt.x, pt.y));
    top = px_firstTopWnd();
    // The saved mode and dialog are restored only if the first top window still has the same
    // serial; otherwise the state belongs to another level and is left alone.
    if (top && top->serial == level) {
        top->runningDlg = running;
        top->eventMode = mode;
    }
}
