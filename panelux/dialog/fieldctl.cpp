// Field controls: each field's control made, shaped, styled and kept
// showing its value, with the texts fitted to their controls.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "app.h"
#include "dialog.h"
#include "errbox.h"
#include "fieldparts.h"
#include "fieldtext.h"
#include "formats.h"
#include "inputfilter.h"
#include "labels.h"
#include "wndutil.h"

using namespace pxfield;

namespace pxfield {

// The text a control shows for its field, in the Windows code page unless
// the font is OEM or the field is marked as Windows text.
std::string shownText(const PxFieldCtl &c, bool forEdit) {
    const PxField *f = c.field;
    if (!f->value) return std::string();
    int size = 0;
    PxTextPtr t(px_fieldText(f, &size, forEdit));
    if (!t) return std::string();
    std::string s(t.get());
    int base = f->type & ~kPxVariant;
    if (base == PXV_STRING || base == PXV_MASKSTR || base == PXV_CHAR) {
        if (c.kind == 3) {
            px_makeLabel(&s[0]);
            s.resize(std::strlen(s.c_str()));
        } else if (c.kind == 2) {
            std::string out;
            for (char ch : s)
                if (ch != '~') out += ch == '\n' ? ' ' : ch;
            s = out;
        } else if (f->height > 1) {
            std::string out;
            for (char ch : s) {
                if (ch == '\n') out += '\r';
                out += ch;
            }
            s = out;
        } else {
            for (char &ch : s)
                if (ch == '\n') ch = ' ';
        }
        if (!(f->options & kPxAnsiText) && !c.oemFont) s = px_oemToAnsi(s.c_str());
    }
    return s;
}

// Without EDGEDISABLE a disabled field loses its edge and gets it back when
// enabled; the client area stays where it was.
void setEdge(HWND wnd, DWORD edge) {
    RECT client;
    GetClientRect(wnd, &client);
    HWND parent = GetParent(wnd);
    MapWindowPoints(wnd, parent, reinterpret_cast<POINT *>(&client), 2);
    DWORD ex = static_cast<DWORD>(GetWindowLongA(wnd, GWL_EXSTYLE));
    DWORD edges = WS_EX_WINDOWEDGE | WS_EX_STATICEDGE | WS_EX_CLIENTEDGE;
    DWORD next = (ex & ~edges) | edge;
    if (next == ex) return;
    SetWindowLongA(wnd, GWL_EXSTYLE, static_cast<LONG>(next));
    RECT outer = client;
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongA(wnd, GWL_STYLE)), FALSE, next);
    SetWindowPos(wnd, nullptr, outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

DWORD edgeStyle(const PxFieldCtl &c) {
    if (c.options & (kPxPlainText | kPxNoEdge)) return 0;
    if (c.kind == 7) return (c.options & (kPxProgress | kPxEditForm)) ? WS_EX_STATICEDGE : 0;
    bool edged = c.kind == 1 || c.kind == 2 || c.kind == 4 || c.kind == 8 || (c.kind == 5 && app().edgeReadOnly);
    if (!edged) return 0;
    switch (app().edgeType) {
    case 0: return WS_EX_WINDOWEDGE;
    case 1: return WS_EX_STATICEDGE;
    case 2: return WS_EX_CLIENTEDGE;
    default: return 0;
    }
}

}  // namespace pxfield

namespace {

// One device context measures the texts of a run of fields (getting one is
// a trip to the window server); each field's font is selected as it comes.
class TextMeasure {
public:
    explicit TextMeasure(HWND wnd) : wnd_(wnd) {}
    TextMeasure(const TextMeasure &) = delete;
    TextMeasure &operator=(const TextMeasure &) = delete;
    ~TextMeasure() {
        if (!dc_) return;
        SelectObject(dc_, initial_);
        ReleaseDC(wnd_, dc_);
    }
    // Null when there is no context; a null font measures in the context's own.
    HDC with(HFONT font) {
        if (!dc_) {
            if (failed_ || !(dc_ = GetDC(wnd_))) {
                failed_ = true;
                return nullptr;
            }
            initial_ = GetCurrentObject(dc_, OBJ_FONT);
            font_ = static_cast<HFONT>(initial_);
        }
        HFONT want = font ? font : static_cast<HFONT>(initial_);
        if (want != font_) {
            SelectObject(dc_, want);
            font_ = want;
        }
        return dc_;
    }

private:
    HWND wnd_;
    HDC dc_ = nullptr;
    HGDIOBJ initial_ = nullptr;
    HFONT font_ = nullptr;
    bool failed_ = false;
};

bool mayShorten(const PxFieldCtl &c, const std::string &text) {
    return (c.buttonStyle & kPxShortenText) && !c.oemFont && !text.empty();
}

// The width a control leaves its text: its client area less the margins.
int textRoom(HWND wnd) {
    RECT r;
    GetClientRect(wnd, &r);
    DWORD margins = static_cast<DWORD>(SendMessageA(wnd, EM_GETMARGINS, 0, 0));
    return r.right - r.left - LOWORD(margins) - HIWORD(margins);
}

// Texts too wide for a control end in an ellipsis while they are only shown.
std::string fitted(PxFieldCtl &c, const std::string &text, TextMeasure &measure, HFONT font, int room) {
    c.shortened = false;
    if (!mayShorten(c, text)) return text;
    HDC dc = measure.with(font);
    if (!dc) return text;
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    px_fitText(dc, buf.data(), room, nullptr, nullptr);
    std::string out(buf.data());
    c.shortened = out != text;
    return out;
}

bool isProgress(const PxFieldCtl &c) { return c.kind == 7 && (c.options & kPxProgress); }

}  // namespace

namespace pxfield {

// Check marks and progress show their value through messages, every
// other control as its text.
bool showsValueAsText(const PxFieldCtl &c) { return !isMark(c) && !isProgress(c); }

}  // namespace pxfield

namespace {

// A new control is unchecked already.
void showValue(PxFieldCtl &c, TextMeasure &measure, bool fresh = false) {
    const PxField *f = c.field;
    if (isMark(c)) {
        bool on = f->value && f->capacity > 0 && f->value[0] != 0 && f->value[0] != ' ';
        if (on || !fresh) SendMessageA(c.hwnd, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
        if (c.readOnlyMark && c.enabled) SendMessageA(c.hwnd, BM_SETSTATE, TRUE, 0);
    } else if (isProgress(c)) {
        // An empty value is position 0; the text never runs past the buffer.
        size_t len = f->value ? strnlen(f->value, static_cast<size_t>(f->capacity)) : 0, filled = 0;
        while (filled < len && f->value[filled] != ' ') ++filled;
        SendMessageA(c.hwnd, PBM_SETPOS, len ? static_cast<WPARAM>(100 * filled / len) : 0, 0);
    } else {
        std::string text = shownText(c, false);
        HFONT font = nullptr;
        int room = 0;
        if (mayShorten(c, text)) {
            font = reinterpret_cast<HFONT>(SendMessageA(c.hwnd, WM_GETFONT, 0, 0));
            room = textRoom(c.hwnd);
        }
        SetWindowTextA(c.hwnd, fitted(c, text, measure, font, room).c_str());
    }
}

struct ControlShape {
    const char *cls = "Edit";
    DWORD style = 0, exStyle = 0;
    bool textFont = false;
};

ControlShape shapeOf(const PxFieldCtl &c, bool rightAlign) {
    ControlShape s;
    const PxField *f = c.field;
    if (c.options & kPxPlainText) {
        s.cls = "Static";
        s.style = SS_NOPREFIX | (rightAlign ? SS_RIGHT : 0);
        s.textFont = true;
        return s;
    }
    switch (c.kind) {
    case 1:
    case 4:
    case 5:
    case 8:
        s.style = (f->type == PXV_STRING && f->height > 1) ? ES_MULTILINE | ES_AUTOVSCROLL : ES_AUTOHSCROLL;
        if (isReadOnlyKind(c.kind)) s.style |= ES_READONLY;
        break;
    case 2: break;
    case 3:
        s.cls = "Button";
        s.style = BS_PUSHBUTTON | ((c.options & kPxFlat) ? BS_FLAT : 0);
        s.textFont = true;
        break;
    case 7:
        s.textFont = true;
        if (c.options & (kPxCheckBox | kPxRadio)) {
            s.cls = "Button";
            s.style = ((c.options & kPxCheckBox) ? BS_CHECKBOX : BS_RADIOBUTTON) | ((c.options & kPxFlat) ? BS_FLAT : 0) |
                      ((c.buttonStyle & 4) ? BS_LEFTTEXT : 0);
            int a = static_cast<int>(c.buttonStyle & 3);
            s.style |= a == 1 ? BS_RIGHT : a == 2 ? BS_CENTER : BS_LEFT;
        } else if (c.options & kPxProgress) {
            s.cls = PROGRESS_CLASSA;
            s.style = PBS_SMOOTH;
        }
        break;
    default:
        s.cls = "Static";
        s.style = SS_NOPREFIX;
        s.textFont = true;
        break;
    }
    if (c.options & kPxPassword) s.style |= ES_PASSWORD;
    if (c.kind == 1 || c.kind == 2 || c.kind == 4 || c.kind == 5 || c.kind == 8) {
        int a = px_fieldAlign(f);
        s.style |= a == 1 ? ES_RIGHT : a == 2 ? ES_CENTER : 0;
    }
    s.exStyle = edgeStyle(c);
    return s;
}

void fieldRect(const PxDialog *d, PxFieldCtl &c) {
    int sx = app().stepX, sy = app().stepY, b = (d->flags & kPxDlgNoBorder) ? 0 : 1;
    const PxField *f = c.field;
    c.x = (f->column - b) * sx;
    c.y = (f->row - b) * sy;
    c.cx = f->width * sx;
    c.cy = (f->height > 0 ? f->height : 1) * sy;
    if (c.kind == 3) {
        c.cx = f->width * sx + sx / 2;
        c.cy = sy + sy / 2;
        c.x -= sx / 4;
        c.y -= sy / 4;
    } else if (c.kind == 7 && (c.options & (kPxCheckBox | kPxRadio))) {
        // The mark is the system's menu-check size, centred in the brackets.
        int check = GetSystemMetrics(SM_CXMENUCHECK), len = static_cast<int>(c.label.size());
        c.cy = sy;
        if (c.label.empty()) {
            c.x += (sx - check) / 2;
            c.cx = check;
        } else if (c.buttonStyle & 4) {
            c.x -= (len + 1) * sx + 2;
            c.cx = (len + 3) * sx - (2 * sx - (sx + check) / 2) + 4;
        } else {
            int shift = (3 * sx - check) / 2;
            c.x += shift;
            c.cx = (len + 3) * sx - shift;
        }
    } else if (c.kind == 7 && (c.options & kPxEditForm)) {
        c.cy = sy / 2;
        c.y += sy / 4;
    } else if (std::strcmp(shapeOf(c, false).cls, "Static") == 0) {
        px_centreInCells(&c.x, &c.y, &c.cx, &c.cy);
    } else if (c.kind != 7) {
        c.x -= 2;
        c.cx += 4;
        if (app().fieldLineH < sy) {
            c.y += (sy - app().fieldLineH) / 2;
            c.cy -= sy - app().fieldLineH;
        }
    }
    DWORD ex = edgeStyle(c);
    if (ex & WS_EX_CLIENTEDGE) c.y -= 2, c.cy += 4;
    else if (ex & WS_EX_STATICEDGE) c.y -= 1, c.cy += 2;
}

int editMargin() { return app().edgeType == 2 ? 0 : 1; }

// An edit control takes the new font's own margins with it: ours follow.
void setFont(HWND wnd, HFONT font, bool edit) {
    SendMessageA(wnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (edit) SendMessageA(wnd, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(editMargin(), editMargin()));
}

// Whether the font a control gets has the OEM character set: its texts
// are then shown as the server sends them.
uint8_t oemFontOf(const PxFieldCtl &c, const ControlShape &s) {
    int font = s.textFont ? kPxTextFont : c.enabled ? kPxFieldFont : kPxDisableFont;
    return app().oemFont[font] != 0;
}

// The control is made with the text of its field's value, as the platform
// takes it at creation; check marks and progress are set once it exists.
bool createField(PxDialog *d, size_t index, TextMeasure &measure) {
    PxFieldCtl &c = d->fields[index];
    ControlShape s = shapeOf(c, (d->panel->options & kPxPanelRightAlign) != 0);
    c.oemFont = oemFontOf(c, s);
    fieldRect(d, c);
    DWORD style = WS_CHILD | WS_VISIBLE | s.style;
    HFONT font = s.textFont ? d->textFont : c.enabled ? d->fieldFont : d->disableFont;
    bool edit = std::strcmp(s.cls, "Edit") == 0;
    int margins = edit ? editMargin() : 0;
    std::string value, text;
    int room = 0;
    if (isMark(c)) {
        text = c.label;
    } else if (showsValueAsText(c)) {
        value = shownText(c, false);
        if (mayShorten(c, value)) {
            // The room the control will have: its size less its frame and margins.
            RECT frame = {0, 0, 0, 0};
            AdjustWindowRectEx(&frame, style, FALSE, s.exStyle);
            room = std::max(0, c.cx - static_cast<int>(frame.right - frame.left)) - 2 * margins;
        }
        text = fitted(c, value, measure, font, room);
    }
    c.hwnd = CreateWindowExA(s.exStyle, s.cls, text.c_str(), style, c.x, c.y, c.cx, c.cy, d->hwnd,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPxFieldIdBase + index)), app().instance,
                             nullptr);
    if (!c.hwnd) return false;
    setFont(c.hwnd, font, edit);
    // Where the platform frames the control otherwise, the text is fitted
    // again (the margins are ours: asking the control costs a message).
    if (mayShorten(c, value)) {
        RECT r;
        GetClientRect(c.hwnd, &r);
        int actual = static_cast<int>(r.right - r.left) - 2 * margins;
        if (actual != room) SetWindowTextA(c.hwnd, fitted(c, value, measure, font, actual).c_str());
    }
    if (!(c.options & kPxPlainText)) {
        px_subclassField(&c);
        if (!c.enabled) EnableWindow(c.hwnd, FALSE);
        if (isRunningBar(c)) SetTimer(c.hwnd, kRunningBarTimer, 100, nullptr);
    }
    if (!showsValueAsText(c)) showValue(c, measure, true);
    return true;
}

bool sameClass(HWND wnd, const ControlShape &s) {
    char cls[32] = {};
    GetClassNameA(wnd, cls, sizeof cls);
    if (lstrcmpiA(cls, s.cls) != 0) return false;
    // An edit control cannot change between one and several lines.
    DWORD style = static_cast<DWORD>(GetWindowLongA(wnd, GWL_STYLE));
    return lstrcmpiA(cls, "Edit") != 0 || (style & ES_MULTILINE) == (s.style & ES_MULTILINE);
}

// A control of another class is made anew in the same place of the grid.
void recreateField(PxDialog *d, size_t index) {
    PxFieldCtl &c = d->fields[index];
    HWND old = c.hwnd;
    DestroyWindow(old);
    if (c.filter) px_freeInputFilter(c.filter);
    c.filter = nullptr;
    c.hwnd = nullptr;
    c.oldProc = nullptr;
    c.shortened = false;
    TextMeasure measure(d->hwnd);
    if (!createField(d, index, measure))
        px_sysErrorBox(GetLastError(), "px_createFields(%d): CreateWindowEx() failed!", static_cast<int>(index));
}

// Styles that can change on a living control: read-only, password,
// alignment, flat look and the edge.
void restyle(PxFieldCtl &c, const ControlShape &s) {
    DWORD style = static_cast<DWORD>(GetWindowLongA(c.hwnd, GWL_STYLE)), next = style;
    if (lstrcmpiA(s.cls, "Edit") == 0) {
        SendMessageA(c.hwnd, EM_SETREADONLY, (s.style & ES_READONLY) != 0, 0);
        if ((style ^ s.style) & ES_PASSWORD) SendMessageA(c.hwnd, EM_SETPASSWORDCHAR, (s.style & ES_PASSWORD) ? '*' : 0, 0);
        style = static_cast<DWORD>(GetWindowLongA(c.hwnd, GWL_STYLE));
        next = (style & ~static_cast<DWORD>(ES_RIGHT | ES_CENTER)) | (s.style & (ES_RIGHT | ES_CENTER));
    } else if (lstrcmpiA(s.cls, "Button") == 0) {
        DWORD mask = BS_TYPEMASK | BS_FLAT | BS_LEFTTEXT | BS_CENTER;
        next = (style & ~mask) | (s.style & mask);
    } else if (lstrcmpiA(s.cls, "Static") == 0) {
        next = (style & ~static_cast<DWORD>(SS_TYPEMASK)) | (s.style & SS_TYPEMASK);
    }
    if (next != style) SetWindowLongA(c.hwnd, GWL_STYLE, static_cast<LONG>(next));
    setEdge(c.hwnd, c.enabled || app().edgeDisable ? s.exStyle : 0);
}

}  // namespace

std::string px_windowText(HWND wnd) {
    int n = GetWindowTextLengthA(wnd);
    if (n <= 0) return std::string();
    std::string s(static_cast<size_t>(n) + 1, '\0');
    int got = GetWindowTextA(wnd, &s[0], n + 1);
    s.resize(static_cast<size_t>(got < 0 ? 0 : got));
    return s;
}

int px_fieldAlign(const PxField *field) {
    if (PxFormatter *f = px_fieldFormatter(field)) {
        int a = px_fmtGetAlign(f);
        if (a >= 0) return a;
    }
    switch (field->kind & kPxKindMask) {
    case 0: case 6: case 7: case 9: case 10: case 11: case 12: case 13: case 14: case 15: return 0;
    case 3: return 2;
    }
    switch (field->type & ~kPxVariant) {
    case PXV_STRING: case PXV_MASKSTR: return field->width == 1 ? 2 : 0;
    case PXV_DATE: case PXV_TIME: case PXV_SHORTTIME: return 0;
    case PXV_CHAR: return 2;
    default: return 1;
    }
}

bool px_createFields(PxDialog *dialog) {
    TextMeasure measure(dialog->hwnd);
    for (size_t i = 0; i < dialog->fields.size(); ++i) {
        if (!createField(dialog, i, measure)) {
            px_sysErrorBox(GetLastError(), "px_createFields(%d): CreateWindowEx() failed!", static_cast<int>(i));
            return false;
        }
    }
    return true;
}

void px_updateFieldCtls(PxDialog *dialog) {
    bool right = (dialog->panel->options & kPxPanelRightAlign) != 0;
    for (size_t i = 0; i < dialog->fields.size(); ++i) {
        PxFieldCtl &c = dialog->fields[i];
        if (!c.hwnd) continue;
        // Options come again from the field; a mark made from brackets stays one.
        bool mark = isMark(c);
        c.kindByte = c.field->kind;
        c.options = c.field->options | (mark ? c.options & (kPxCheckBox | kPxRadio) : 0);
        c.kind = mark ? 7 : c.field->kind & kPxKindMask;
        c.type = c.field->type;
        c.enabled = !(c.kindByte & (kPxKindSkip | kPxKindHidden)) && !(c.options & kPxPlainText);
        ControlShape s = shapeOf(c, right);
        if (!sameClass(c.hwnd, s) && c.hwnd != dialog->inputWnd) {
            recreateField(dialog, i);
            continue;
        }
        if (c.filter) px_freeInputFilter(c.filter);
        c.oemFont = oemFontOf(c, s);
        // The value type or format may have changed with the update.
        c.filter = isInputKind(c.kind) && c.oldProc && !px_fieldFormatter(c.field) ? px_makeFieldFilter(c.field, c.oemFont) : nullptr;
        restyle(c, s);
        // A field shown as plain text keeps its text colour.
        if (!(c.options & kPxPlainText)) EnableWindow(c.hwnd, c.enabled);
        HFONT font = s.textFont ? dialog->textFont : c.enabled ? dialog->fieldFont : dialog->disableFont;
        setFont(c.hwnd, font, std::strcmp(s.cls, "Edit") == 0);
        InvalidateRect(c.hwnd, nullptr, TRUE);
    }
}

void px_showFieldValues(PxDialog *dialog, int from, int to) {
    if (from < 0) from = 0;
    if (to > static_cast<int>(dialog->fields.size())) to = static_cast<int>(dialog->fields.size());
    TextMeasure measure(dialog->hwnd);
    for (int i = from; i < to; ++i) {
        PxFieldCtl &c = dialog->fields[static_cast<size_t>(i)];
        if (c.hwnd) showValue(c, measure);
    }
}

bool px_focusMarkRect(const PxDialog *dialog, RECT *out) {
    const PxField *cur = dialog && dialog->panel ? dialog->panel->currentField : nullptr;
    if (!cur) return false;
    long index = cur - dialog->panel->fields;
    if (index < 0 || index >= static_cast<long>(dialog->fields.size())) return false;
    const PxFieldCtl &c = dialog->fields[static_cast<size_t>(index)];
    if (!c.hwnd || !isMark(c) || !c.label.empty()) return false;
    GetWindowRect(c.hwnd, out);
    MapWindowPoints(nullptr, dialog->hwnd, reinterpret_cast<POINT *>(out), 2);
    InflateRect(out, 2, 2);
    return true;
}

std::string px_fieldShownText(const PxFieldCtl &ctl) { return shownText(ctl, false); }
