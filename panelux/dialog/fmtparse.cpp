// Format texts of fields and the formatter calls of the field controls;
// loading the library itself is in fmtload_*.cpp.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats.h"
#include "letters.h"

namespace {

// True when the first strlen(prefix) characters of text compare equal through oem_compareNoCaseN,
// so a name that only begins with the prefix still matches.
bool startsNoCase(const char *text, const char *prefix) {
    return oem_compareNoCaseN(text, prefix, std::strlen(prefix)) == 0;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// kNumber has 10 characters and kDefault 11; the fixed offsets in px_fmtParamPos count from these
// lengths.
const char kNumber[] = "FMT_NUMBER";
const char kDefault[] = "FMT_DEFAULT";

// Money-like types, whose '-' parameter asks for no decimals.
bool takesSignParam(int type) {
    // The kPxVariant bit is masked off first, so a type with that bit set counts as its base type.
    switch (type & ~kPxVariant) {
    case 6: case 14: case 15: case 16: case 19: case 20: case 21: case 22: case 23: case 25: return true;
    default: return false;
    }
}

// Formatters an input holds across its waits; one freed meanwhile goes
// when the last hold lets go.
struct Held {
    PxFormatter *formatter;
    // Number of live PxFormatterHold objects for this formatter; the entry is erased when it drops
    // to zero.
    int holds;
    // Set by release while holds are live; it tells the last hold's destructor to call
    // px_fmtRelease.
    bool released;
};
// Searched linearly by heldOf; push_back and erase invalidate pointers to entries, so a Held
// pointer is used only before the vector next changes.
std::vector<Held> g_held;

Held *heldOf(const PxFormatter *f) {
    for (Held &h : g_held)
        if (h.formatter == f) return &h;
    return nullptr;
}

// With a hold on f only the flag is set, and the formatter lives until the last ~PxFormatterHold;
// without one it is released at once.
void release(PxFormatter *f) {
    if (Held *h = f ? heldOf(f) : nullptr) h->released = true;
    else px_fmtRelease(f);
}

// Both pointers are cleared so px_createPanelFormats and px_releasePanelFormats afterwards see the
// slot as empty.
void freeSlotFormat(PxFormatSlot *slot) {
    release(slot->formatter);
    slot->formatter = nullptr;
    std::free(slot->formatText);
    slot->formatText = nullptr;
}

// Makes the field's formatter and keeps the text it was made from.
void makeSlotFormat(PxField *field) {
    // The field must already have a slot. The slot is written only when both the formatter and the
    // text copy exist, so on any failure it is left as it was.
    PxFormatSlot *slot = field->formatSlot;
    PxFormatter *f = px_fmtCreateForField(field->format, field);
    if (!f) return;
    char *copy = px_strdup(field->format);
    // Without the text copy the new formatter is released, so a slot never holds a formatter
    // without its text.
    if (!copy) {
        px_fmtRelease(f);
        return;
    }
    slot->formatter = f;
    slot->formatText = copy;
}

bool takesFormat(const PxField *field) {
    // Fields of kinds 4 and 8, after masking with kPxKindMask, get no formatter.
    int kind = field->kind & kPxKindMask;
    return kind != 4 && kind != 8;
}

}  // namespace

// Takes the first occurrence of key anywhere in text, up to the next comma. For Name: a comma
// inside the first [...] pair is skipped: in "Type:C, Name:FMT_NUMBER[1,2], Align:r" the first
// comma lies inside the brackets, so the end moves to the comma after ']' and the trimmed value is
// "FMT_NUMBER[1,2]".
char *px_fmtKeyValue(const char *text, const char *key) {
    const char *start = text ? std::strstr(text, key) : nullptr;
    if (!start) return nullptr;
    start += std::strlen(key);
    const char *end = std::strchr(start, ',');
    if (std::strcmp(key, "Name:") == 0 && end) {
        // A bracketed parameter list may hold commas of its own.
        const char *open = std::strchr(start, '[');
        const char *close = open ? std::strchr(open, ']') : nullptr;
        // When no comma follows ']', end becomes null and the value runs to the end of the text.
        if (close && open < end && end < close) end = std::strchr(close, ',');
    }
    if (!end) end = start + std::strlen(start);
    while (start < end && isBlank(*start)) ++start;
    while (end > start && isBlank(end[-1])) --end;
    if (start == end) return nullptr;
    return px_strndup(start, static_cast<size_t>(end - start));
}

// A missing Type: counts as wanted; any Type: other than C, compared without case, yields null.
// Align: is read only when a Name: exists, so on a null return *align stays null.
char *px_fmtParseText(const char *formatText, char **align) {
    if (align) *align = nullptr;
    if (!formatText) return nullptr;
    char *type = px_fmtKeyValue(formatText, "Type:");
    bool wanted = !type || oem_compareNoCase(type, "C") == 0;
    std::free(type);
    if (!wanted) return nullptr;
    char *name = px_fmtKeyValue(formatText, "Name:");
    if (name && align) *align = px_fmtKeyValue(formatText, "Align:");
    return name;
}

bool px_fmtNameFitsType(const char *name, int type) {
    type &= ~kPxVariant;
    auto in = [type](int lo, int hi) { return type >= lo && type <= hi; };
    // Names are tested by prefix in this order; a name matching none of the five prefixes fits no
    // type.
    if (startsNoCase(name, kNumber)) return in(0, 8) || in(13, 23) || type == 25;
    if (startsNoCase(name, "FMT_DATE")) return type == 7 || type == 8 || type == 9 || type == 18;
    if (startsNoCase(name, "FMT_TIME")) return type == 7 || type == 8 || type == 10 || type == 11 || type == 18;
    if (startsNoCase(name, "FMT_USERDEFINED")) return type == 7 || type == 8 || type == 18;
    if (startsNoCase(name, kDefault)) return in(0, 23) || type == 25;
    return false;
}

// For FMT_NUMBER the '.' is searched from index 13 when name[11] is '[', else from 12, and which 1
// returns the index just after it: a '.' at index 14 in a 17-character name gives 14 or 15, and a
// '.' as the last character gives -1 for which 1. FMT_DEFAULT uses fixed indices, 13 for which 0
// and 12 for which 1, each only when inside the name.
int px_fmtParamPos(const char *name, int which) {
    size_t len = std::strlen(name);
    if (startsNoCase(name, kNumber)) {
        if (len <= 11) return -1;
        const char *point = std::strchr(name + (name[11] == '[' ? 13 : 12), '.');
        if (!point) return -1;
        int pos = static_cast<int>(point - name) + (which ? 1 : 0);
        return static_cast<size_t>(pos) < len ? pos : -1;
    }
    if (startsNoCase(name, kDefault)) {
        if (len <= 12) return -1;
        int pos = which ? 12 : 13;
        return static_cast<size_t>(pos) < len ? pos : -1;
    }
    return -1;
}

char *px_fmtFillName(const char *name, const PxField *field) {
    std::string s(name);
    bool number = startsNoCase(name, kNumber), deflt = startsNoCase(name, kDefault);
    // A '*' before the separator, or with no separator, takes the width clamped to 0..99 for
    // FMT_NUMBER or the decimals for FMT_DEFAULT; a '*' after the separator takes the decimals.
    if ((number || deflt) && s.find('*') != std::string::npos) {
        // Clamped, so the name grows by one character at the most.
        int decimals = std::min(std::max(field->length, 0), 9);
        size_t star = s.find('*');
        int split = px_fmtParamPos(s.c_str(), 0);
        if (split < 0 || star < static_cast<size_t>(split)) {
            int n = deflt ? decimals : std::min(std::max<int>(field->width, 0), 99);
            s.replace(star, 1, std::to_string(n));
        }
        // The separator is looked up again because the width may have added a character. Example:
        // '*.*' with width 12 and length 2 becomes '12.2'.
        split = px_fmtParamPos(s.c_str(), 0);
        star = s.find('*');
        if (split >= 0 && star != std::string::npos && star > static_cast<size_t>(split))
            s.replace(star, 1, std::to_string(decimals));
    }
    // For money-like types a '-' at the parameter position becomes '0' and the character after it,
    // if any, is dropped.
    int param = px_fmtParamPos(s.c_str(), 1);
    if (param >= 0 && s[param] == '-' && takesSignParam(field->type)) {
        s[param] = '0';
        if (static_cast<size_t>(param) + 1 < s.size()) s.erase(param + 1, 1);
    }
    return px_strndup(s.c_str(), s.size());
}

PxFormatter *px_fmtCreateForField(const char *formatText, const PxField *field) {
    char *align = nullptr;
    char *name = px_fmtParseText(formatText, &align);
    PxFormatter *f = nullptr;
    // A formatter is made only when the text yields a Name, the name fits the field's type and
    // filling it succeeds; otherwise f stays null.
    char *filled = name && px_fmtNameFitsType(name, field->type) ? px_fmtFillName(name, field) : nullptr;
    if (filled && (f = px_fmtCreate(kQvFmtKindTemplate))) {
        f->fn.setFormat(f, filled);
        // bindType is called only when the library version is above kQvFmtBindTypeAbove.
        if (f->fn.version(f) > kQvFmtBindTypeAbove) f->fn.bindType(f, field->type, -1);
        f->fn.setOption(f, kQvFmtOption);
        f->fn.setCodePage(f, kQvFmtOem);
        // Align values other than r, l or c, compared without case, leave the formatter's default
        // alignment.
        if (align) {
            if (oem_compareNoCase(align, "r") == 0) f->fn.alignment(f, kQvFmtRight);
            else if (oem_compareNoCase(align, "l") == 0) f->fn.alignment(f, kQvFmtLeft);
            else if (oem_compareNoCase(align, "c") == 0) f->fn.alignment(f, kQvFmtCentre);
        }
    }
    // All three strings are freed on every path; free ignores null.
    std::free(filled);
    std::free(name);
    std::free(align);
    return f;
}

bool px_createPanelFormats(PxPanel *panel) {
    if (panel->fieldCount == 0) return true;
    // The first field's slot stands for all: when it exists nothing is allocated. Fields that
    // already have a formatter are skipped, so a repeated call only fills gaps; a formatter that
    // cannot be made still leaves the result true.
    if (!panel->fields[0].formatSlot && !px_allocFormatSlots(panel)) return false;
    for (int i = 0; i < panel->fieldCount; ++i) {
        PxField *field = &panel->fields[i];
        if (takesFormat(field) && !field->formatSlot->formatter) makeSlotFormat(field);
    }
    return true;
}

bool px_recreateFieldFormat(PxPanel *panel, PxField *field) {
    // A formatter held by a PxFormatterHold is only marked, so the field gets its new formatter at
    // once while the input keeps the old one. Kinds without formats return true with the slot
    // untouched.
    if (!field->formatSlot && !px_allocFormatSlots(panel)) return false;
    if (!takesFormat(field)) return true;
    freeSlotFormat(field->formatSlot);
    makeSlotFormat(field);
    return true;
}

// Slots stay allocated; only formatters and texts are freed, held formatters later by their last
// hold.
void px_releasePanelFormats(PxPanel *panel) {
    for (int i = 0; i < panel->fieldCount; ++i) {
        PxFormatSlot *slot = panel->fields[i].formatSlot;
        if (slot && slot->formatter) freeSlotFormat(slot);
    }
}

// The first hold adds an entry with count 1, and later holds raise the count; a null formatter is
// ignored.
PxFormatterHold::PxFormatterHold(PxFormatter *f) : f_(f) {
    if (!f_) return;
    if (Held *h = heldOf(f_)) ++h->holds;
    else g_held.push_back({f_, 1, false});
}

PxFormatterHold::~PxFormatterHold() {
    Held *h = f_ ? heldOf(f_) : nullptr;
    if (!h || --h->holds > 0) return;
    // The flag is copied before erase invalidates h; the formatter is released only if release was
    // asked for meanwhile, otherwise its slot still owns it.
    bool released = h->released;
    g_held.erase(g_held.begin() + (h - g_held.data()));
    if (released) px_fmtRelease(f_);
}

// Maps the library's answer to kQvFmtQuery to 0 left, 1 right or 2 centre, and to -1 for no
// formatter or any other value.
int px_fmtGetAlign(PxFormatter *f) {
    if (!f) return -1;
    switch (f->fn.alignment(f, kQvFmtQuery)) {
    case kQvFmtRight: return 1;
    case kQvFmtLeft: return 0;
    case kQvFmtCentre: return 2;
    default: return -1;
    }
}

// Without a formatter the value counts as changed.
bool px_fmtIsChanged(PxFormatter *f) { return !f || f->fn.isModified(f) != 0; }

bool px_fmtGetValue(PxFormatter *f, PxField *field) {
    // The formatter is normalized before reading; if that fails nothing is written to the field.
    if (!f || !field->value || !f->fn.normalize(f)) return false;
    int type = field->type & ~kPxVariant;
    if (type == PXV_CHAR) {
        char text[2] = {};
        PxFmtValue v{PXV_STRING, text, sizeof text};
        if (!f->fn.getValue(f, &v)) return false;
        field->value[0] = text[0];
        return true;
    }
    if (px_isTextType(type)) {
        // The field's length, never more than its buffer holds.
        int size = std::min(std::max(field->length, 1), field->capacity);
        // The cap keeps the int16_t cast below from wrapping. Example: length 20 and capacity 10
        // give size 10.
        size = std::min(size, 0x7FFF);
        PxFmtValue v{PXV_STRING, field->value, static_cast<int16_t>(size)};
        bool stored = f->fn.getValue(f, &v) != 0;
        // Terminated even when getValue fails, so the field holds at most size-1 characters.
        field->value[size - 1] = '\0';
        return stored;
    }
    // Other types are read in binary with the field's full type, variant bit kept, and only into a
    // buffer of at least px_valueSize bytes.
    if (field->capacity < px_valueSize(type, 0)) return false;
    PxFmtValue v{field->type, field->value, 0};
    return f->fn.getValue(f, &v) != 0;
}

bool px_fmtSetValue(PxFormatter *f, const PxField *field) {
    if (!f) return false;
    int type = field->type & ~kPxVariant;
    if (type == PXV_CHAR) {
        // A char field is passed as a one-character text; a missing value gives an empty one.
        char text[2] = {field->value ? field->value[0] : '\0', '\0'};
        f->fn.setText(f, text);
    } else if (px_isTextType(type)) {
        f->fn.setText(f, field->value ? field->value : "");
    } else {
        // For binary types a missing or too small buffer returns false before the formatter is
        // touched.
        if (!field->value || field->capacity < px_valueSize(type, 0)) return false;
        PxFmtValue v{field->type, field->value, 0};
        f->fn.setValue(f, &v);
    }
    f->fn.normalize(f);
    // Clearing the modified flag where the version allows makes px_fmtIsChanged report only edits
    // made after this call.
    if (f->fn.version(f) > kQvFmtEditAbove) f->fn.setModified(f, 0);
    return true;
}

void px_fmtStartEdit(PxFormatter *f, bool selectAll) {
    if (!f) return;
    // Without selectAll, or at or below kQvFmtSelectAllAbove, the caret goes to the start instead.
    if (selectAll && f->fn.version(f) > kQvFmtSelectAllAbove) f->fn.selectAll(f);
    else f->fn.moveCaret(f, QVFMT_START);
}

void px_fmtSetInsert(PxFormatter *f, bool overwrite) {
    // The library's insert mode is 1 for insert and 0 for overwrite.
    if (f) f->fn.setInsertMode(f, overwrite ? 0 : 1);
}
