// What the requests do on an open dialog: refresh its fields and texts,
// read a field's text, wait or edit on it, bring the input place into view,
// set its scroll bars.
#include "dialog.h"

#include <windows.h>

#include "app.h"
#include "celledit.h"
#include "dialogparts.h"
#include "events.h"
#include "frame.h"
#include "list.h"
#include "registry.h"

using namespace pxdlg;

void px_refreshFields(PxPanel *panel) {
    PxDialog *d = px_dialogOfPanel(panel);
    if (!d) return;
    // A list counts its shown rows again before showing every field's cells; a plain dialog first
    // brings each field's control up to date, then shows all values from index 0 to the field
    // count.
    if (d->list) {
        // The rows shown are counted again before the row's cells are.
        px_relayoutList(panel);
        return px_listShowFields(d, 0, static_cast<int>(d->fields.size()));
    }
    px_updateFieldCtls(d);
    px_showFieldValues(d, 0, static_cast<int>(d->fields.size()));
}

void px_refreshField(PxPanel *panel, int index) {
    PxDialog *d = px_dialogOfPanel(panel);
    // An index outside the dialog's fields, or a panel without a dialog, is ignored.
    if (!d || index < 0 || index >= static_cast<int>(d->fields.size())) return;
    // A list shows just this field's cells, without the control update the plain dialog does
    // first.
    if (d->list) return px_listShowFields(d, index, index + 1);
    px_updateFieldCtls(d);
    px_showFieldValues(d, index, index + 1);
}

void px_setDialogTexts(PxPanel *panel) {
    PxDialog *d = px_dialogOfPanel(panel);
    if (!d) return;
    // Each dialog text is matched to the panel text at the same column and row; boxes and texts
    // without a string are skipped, and when several panel texts share a place the last one wins.
    for (size_t i = 0; i < d->texts.size(); ++i) {
        for (int k = 0; k < panel->textCount; ++k) {
            const PxText &t = panel->texts[k];
            if (t.isBox() || !t.text || t.column != d->texts[i].item.column || t.row != d->texts[i].item.row) continue;
            // Text controls carry the id kPxTextIdBase plus their index in d->texts.
            HWND c = GetDlgItem(d->hwnd, kPxTextIdBase + static_cast<int>(i));
            if (c) SetWindowTextA(c, display(t.text, kPxTextFont).c_str());
        }
    }
}

bool px_getFieldText(PxPanel *panel, int index, std::string *out) {
    PxDialog *d = px_dialogOfPanel(panel);
    // False when the panel has no dialog, the index is out of range or the field has no control.
    if (!d || index < 0 || index >= static_cast<int>(d->fields.size()) || !d->fields[static_cast<size_t>(index)].hwnd)
        return false;
    const PxFieldCtl &c = d->fields[static_cast<size_t>(index)];
    // A shortened control still answers with the whole text.
    std::string text = c.shortened ? px_fieldShownText(c) : px_windowText(c.hwnd);
    *out = (c.options & kPxAnsiText) || c.oemFont ? text : px_ansiToOem(text.c_str());
    return true;
}

int px_waitDialog(PxEvent *ev, PxPanel *panel) {
    PxDialog *d = px_dialogOfPanel(panel);
    if (!d || !d->hwnd) return -1;
    // The hold keeps the record alive if a request closes the dialog while the loop waits.
    PxDialogHold hold(d);
    // No field control is passed; input runs on the list's input window, or else on the dialog
    // window itself.
    return px_runInputLoop(ev, d, nullptr, d->list ? px_listInputWnd(d) : d->hwnd);
}

int px_editField(PxEvent *ev, PxPanel *panel) {
    PxDialog *d = px_dialogOfPanel(panel);
    // Without a terminal no event can end the input.
    if (!d || !d->hwnd || !px_hasTerminal()) return -1;
    PxDialogHold hold(d);
    // The input place is scrolled into the frame's view before the list cell or current field is
    // edited.
    px_showInputPlace(d);
    if (d->list) return px_editListCell(ev, d);
    return px_editCurrentField(ev, d);
}

void px_showInputPlace(PxDialog *dialog) {
    PxTopWnd *top = px_firstTopWnd();
    if (!dialog || !top || !top->frame) return;
    HWND place = nullptr;
    RECT r;
    if (dialog->list) {
        if (px_listInputRect(dialog, &r)) px_scrollIntoView(top->frame, r, 0);
        return;
    }
    if (const PxField *cur = dialog->panel->currentField) {
        // The current field's index is its distance from the start of the panel's field array; a
        // pointer outside the dialog's fields leaves no place.
        long index = cur - dialog->panel->fields;
        if (index >= 0 && index < static_cast<long>(dialog->fields.size()))
            place = dialog->fields[static_cast<size_t>(index)].hwnd;
    }
    if (!place || !IsWindow(place)) return;
    // Screen co-ordinates of the control, as the list branch also hands over.
    GetWindowRect(place, &r);
    px_scrollIntoView(top->frame, r, 0);
}

void px_setScrollInfo(PxPanel *panel, int bar, int minimum, int maximum, int page, int position) {
    PxDialog *d = px_dialogOfPanel(panel);
    if (!d) return;
    if (d->list) return px_listScrollInfo(d, bar, minimum, maximum, page, position);
    // Editors bring their own bars; a plain dialog has none.
    HWND target = d->editor ? d->editor->wnd : nullptr;
    if (!target) return;
    SCROLLINFO si = {};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = minimum;
    si.nMax = maximum;
    // A negative page is set as 0.
    si.nPage = static_cast<UINT>(page > 0 ? page : 0);
    si.nPos = position;
    // 'H' or 'h' sets the horizontal bar, 'V' or 'v' the vertical one, and any other letter the
    // window as a scroll-bar control.
    int which = (bar == 'H' || bar == 'h') ? SB_HORZ : (bar == 'V' || bar == 'v') ? SB_VERT : SB_CTL;
    SetScrollInfo(target, which, &si, TRUE);
}

void *px_panelWindow(PxPanel *panel) {
    PxDialog *d = px_dialogOfPanel(panel);
    return d ? static_cast<void *>(d) : static_cast<void *>(panel);
}
