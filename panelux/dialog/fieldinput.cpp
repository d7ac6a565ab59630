// The input loops on a dialog and its fields: the plain wait, the input
// on an edit with its check of the typed value, the formatted input, and
// the value taken back from the control.
#include <windows.h>
#include <windowsx.h>

#include <cstring>
#include <string>

#include "app.h"
#include "dialog.h"
#include "events.h"
#include "fieldparts.h"
#include "fieldtext.h"
#include "formats.h"
#include "registry.h"

using namespace pxfield;

namespace {

constexpr int kPxMouseClick = 515;

PxMaskedInputFn g_maskedHook;

std::string readControl(HWND wnd) { return px_windowText(wnd); }

// A text value as the buffer holds it, never past its capacity.
std::string valueText(const PxField *f) {
    if (!f->value || f->capacity <= 0) return std::string();
    return std::string(f->value, strnlen(f->value, static_cast<size_t>(f->capacity)));
}

// The dialog an input loop goes back to: not one closed meanwhile (its
// own loop, which holds it, still has to end).
void *runnable(void *dialog) {
    return dialog && static_cast<PxDialog *>(dialog)->closed ? nullptr : dialog;
}

// The press that started the input lands the caret where it was made.
bool replayClick(PxFieldCtl *ctl, HWND hwnd) {
    int packed = px_pendingClick();
    px_setPendingClick(0);
    if (!packed) return false;
    POINT pt = {GET_X_LPARAM(packed), GET_Y_LPARAM(packed)};
    ScreenToClient(hwnd, &pt);
    RECT r;
    GetClientRect(hwnd, &r);
    if (!PtInRect(&r, pt)) return false;
    ctl->replay = 2;
    PostMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    PostMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    return true;
}

// The input through the formatted-edit engine: the formatter holds the
// text, so it says whether anything changed and gives the value.
int formattedLoop(PxEvent *ev, PxFieldCtl *ctl, PxFormatter *fmt, const PxLoopServices &svc) {
    px_fmtSetValue(fmt, ctl->field);
    px_fmtSetInsert(fmt, app().overwrite != 0);
    px_fmtStartEdit(fmt, true);
    replayClick(ctl, ctl->hwnd);
    InvalidateRect(ctl->hwnd, nullptr, TRUE);
    px_replayTypeAhead(ctl->hwnd);
    for (;;) {
        svc.wait(ev);
        // Closed meanwhile: the formatter went with the panel.
        if (ctl->dialog->closed) return -1;
        if (!isInputKind(ctl->kind) || !px_fmtIsChanged(fmt)) return ev->code;
        if (px_fmtGetValue(fmt, ctl->field)) return ev->code;
        if (ev->code == kPxEvMenuCancelled) {
            px_fmtSetValue(fmt, ctl->field);
            InvalidateRect(ctl->hwnd, nullptr, TRUE);
            return ev->code;
        }
        if (ev->code == 27) {
            px_fmtSetValue(fmt, ctl->field);
            px_fmtStartEdit(fmt, true);
            InvalidateRect(ctl->hwnd, nullptr, TRUE);
        }
        MessageBeep(MB_ICONHAND);
        px_flushTypeAhead();
    }
}

}  // namespace

bool px_takeFieldValue(HWND hwnd, PxFieldCtl *ctl, bool check) {
    PxField *f = ctl->field;
    std::string text = readControl(hwnd);
    int base = f->type & ~kPxVariant;
    bool convert = !(f->options & kPxAnsiText) && !ctl->oemFont;
    if (base == PXV_STRING) {
        if (f->height > 1) {
            std::string lf;
            for (char ch : text)
                if (ch != '\r') lf += ch;
            text = lf;
        }
        size_t room = f->length > 0 ? static_cast<size_t>(f->length) - 1 : 0;
        if (text.size() > room) text.resize(room);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (convert) text = px_ansiToOem(text.c_str());
        return px_storeFieldText(text.c_str(), f);
    }
    if (check && px_checkFieldText(text.c_str(), f) != 0) return false;
    if ((base == PXV_MASKSTR || base == PXV_CHAR) && convert) text = px_ansiToOem(text.c_str());
    return px_storeFieldText(text.c_str(), f);
}

int px_runInputLoop(PxEvent *ev, PxDialog *dialog, PxFieldCtl *ctl, HWND hwnd) {
    PxTopWnd *top = px_firstTopWnd();
    if (!top) return -1;
    PxDialogHold hold(dialog);
    // A frameless top-level dialog is its own level: closing it drops the level.
    bool ownLevel = dialog->topEntry == top;
    // The level is still current after the wait only if it has the same
    // serial: a new one may sit at a dropped one's address.
    uint32_t level = top->serial;
    auto stillCurrent = [&] {
        PxTopWnd *first = px_firstTopWnd();
        return first && first->serial == level ? first : nullptr;
    };
    void *prevDialog = top->runningDlg;
    HWND prevInput = dialog->inputWnd;
    HWND hadFocus = GetFocus();
    top->runningDlg = dialog;
    dialog->inputWnd = hwnd;
    SetFocus(hwnd);
    const PxLoopServices &svc = px_loopServices();
    PxFormatter *fmt = ctl ? px_fieldFormatter(ctl->field) : nullptr;
    PxFormatterHold fmtHold(fmt);
    // An old formatter library is reported once and leaves a plain edit.
    if (fmt && !ctl->fmtEdit && isEditKind(*ctl)) ctl->fmtEdit = px_fmtEditAttach(hwnd, fmt);
    bool masked = ctl && g_maskedHook && (ctl->field->type & ~kPxVariant) == PXV_MASKSTR;
    std::string oldText = masked ? valueText(ctl->field) : std::string();
    int code;
    if (ctl && ctl->fmtEdit) {
        code = formattedLoop(ev, ctl, fmt, svc);
    } else if (!ctl) {
        px_replayTypeAhead(hwnd);
        svc.wait(ev);
        code = ev->code;
    } else {
        bool input = isInputKind(ctl->kind);
        // A check mark or progress keeps its label; others show the value
        // whole for the input.
        std::string shown = shownText(*ctl, true);
        if (showsValueAsText(*ctl)) SetWindowTextA(hwnd, shown.c_str());
        ctl->shortened = false;
        SendMessageA(hwnd, EM_SETMODIFY, FALSE, 0);
        auto selectStart = [&] {
            if ((ctl->field->type & ~kPxVariant) == PXV_CHAR) SendMessageA(hwnd, EM_SETSEL, 0, 0);
            else SendMessageA(hwnd, EM_SETSEL, 0, -1);
        };
        if (input && !replayClick(ctl, hwnd)) selectStart();
        px_replayTypeAhead(hwnd);
        for (;;) {
            svc.wait(ev);
            code = ev->code;
            if (hold.closed() || !input || !IsWindow(hwnd) || !SendMessageA(hwnd, EM_GETMODIFY, 0, 0)) break;
            if (px_takeFieldValue(hwnd, ctl, true)) break;
            // A system loop cancelled under a field that refuses its text:
            // the input ends and the edited text is not taken.
            if (code == kPxEvMenuCancelled) {
                SetWindowTextA(hwnd, shown.c_str());
                SendMessageA(hwnd, EM_SETMODIFY, FALSE, 0);
                break;
            }
            if (code == 27) {
                SetWindowTextA(hwnd, shown.c_str());
                SendMessageA(hwnd, EM_SETMODIFY, FALSE, 0);
                selectStart();
            }
            MessageBeep(MB_ICONHAND);
            px_flushTypeAhead();
        }
    }
    // Closed by a request that came during the wait: nothing of the dialog
    // but its record is left, and the level it was the running dialog of
    // may be gone with it.
    if (hold.closed()) {
        PxTopWnd *now = ownLevel ? nullptr : stillCurrent();
        if (now && !now->runningDlg) now->runningDlg = runnable(prevDialog);
        return -1;
    }
    if (ctl && ctl->fmtEdit) {
        px_fmtEditDetach(ctl->fmtEdit);
        ctl->fmtEdit = nullptr;
    }
    if (masked) {
        std::string newText = valueText(ctl->field);
        code = g_maskedHook(oldText.c_str(), newText.c_str(), static_cast<int>(oldText.size()), code, dialog->panel);
    }
    if (IsWindow(dialog->hwnd)) dialog->inputWnd = prevInput;
    if (PxTopWnd *now = stillCurrent()) now->runningDlg = runnable(prevDialog);
    if (hadFocus != GetFocus() && IsWindow(dialog->hwnd) && GetFocus() == hwnd) SetFocus(dialog->hwnd);
    return code;
}

int px_editCurrentField(PxEvent *ev, PxDialog *dialog) {
    PxField *cur = dialog->panel->currentField;
    if (!cur) return px_runInputLoop(ev, dialog, nullptr, dialog->hwnd);
    long index = cur - dialog->panel->fields;
    if (index < 0 || index >= static_cast<long>(dialog->fields.size())) return -1;
    PxFieldCtl &c = dialog->fields[static_cast<size_t>(index)];
    if (!c.hwnd) return -1;
    px_showFieldValues(dialog, static_cast<int>(index), static_cast<int>(index) + 1);
    int code = px_runInputLoop(ev, dialog, &c, c.hwnd);
    if (dialog->closed) return -1;
    // A click on a check box or radio button toggles it like the space bar.
    if (c.kind == 7 && (c.options & (kPxCheckBox | kPxRadio)) && code == kPxMouseClick &&
        px_fieldAtCell(dialog->panel, c.field, ev->p1, ev->p2))
        code = ' ';
    // The value as it is shown outside input (an input kind's new value; a
    // shortened text of kinds 2 and 5).
    if (showsValueAsText(c)) px_showFieldValues(dialog, static_cast<int>(index), static_cast<int>(index) + 1);
    return code;
}

PxMaskedInputFn px_setMaskedInputHook(PxMaskedInputFn hook) {
    PxMaskedInputFn previous = g_maskedHook;
    g_maskedHook = hook;
    return previous;
}
