/*
 * Builds keystroke filters for field inputs and turns each typed character into an edit step:
 * refuse, optionally with a beep, replace a range, set the whole text, or a default step that
 * px_applyStep ignores. px_makeFieldFilter picks the kind from the field type: numeric with digit
 * limit and bounds, string with buffer length, single character, or a check callback.
 * px_filterChar dispatches on the kind; the numeric and checked rules apply their step to a copy
 * of the state and test the result before returning it, and the caller then applies it to its own
 * state.
 */
#include "inputfilter.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "dates.h"
#include "fieldtext.h"
#include "nmstring.h"

namespace {

// Texts already this long refuse every digit and sign, whatever maxDigits says.
constexpr size_t kNumericTextMax = 30;

PxInputFilter *makeFilter(char kind) {
    // Zero-filled, so members a kind does not set stay 0 or null.
    PxInputFilter *f = static_cast<PxInputFilter *>(mem_calloc(sizeof(PxInputFilter)));
    if (f) f->kind = kind;
    return f;
}

// 64 bits: a long text saturates instead of wrapping into the range.
long long valueOf(const std::string &text) {
    errno = 0;
    // A text without digits, such as a lone '-', yields 0, so a sign typed into an empty field is
    // range-checked as 0.
    return std::strtoll(text.c_str(), nullptr, 10);
}

// Adapter for the check callback: user is the field, and a positive result refuses the character.
int checkField(const char *text, void *field) { return px_checkFieldText(text, static_cast<const PxField *>(field)); }

bool isDateOrTime(const PxField *f) {
    int base = f->type & ~kPxVariant;
    return base == PXV_DATE || base == PXV_TIME || base == PXV_SHORTTIME;
}

// A date or time is incomplete until its last character: while it is typed
// only what no further typing can mend (a bad character, a part with too
// many digits) is refused. The whole value is checked when the input ends.
int checkDateTyping(const char *text, void *field) {
    const PxField *f = static_cast<const PxField *>(field);
    bdate d{};
    btime t{};
    switch (f->type & ~kPxVariant) {
    // 1 refuses the character and 0 accepts it; the default branch serves PXV_SHORTTIME, the only
    // other type isDateOrTime admits.
    case PXV_DATE: return date_split(text, d, '.') == kDateBad ? 1 : 0;
    case PXV_TIME: return time_parse(text, t) == kDateBad ? 1 : 0;
    default: return time_parseShort(text, t) == kDateBad ? 1 : 0;
    }
}

// A step replacing the characters from..to, to excluded, with c; px_applyStep puts the caret after
// it.
PxFilterStep replace(int from, int to, char c) {
    PxFilterStep s;
    s.kind = PxFilterStep::Replace;
    s.from = from;
    s.to = to;
    s.text.assign(1, c);
    return s;
}

PxFilterStep setText(std::string text, int caret) {
    PxFilterStep s;
    s.kind = PxFilterStep::SetText;
    s.text = std::move(text);
    s.caret = caret;
    return s;
}

PxFilterStep refuse(bool beep = false) {
    PxFilterStep s;
    s.kind = PxFilterStep::Refuse;
    s.beep = beep;
    return s;
}

bool hasSelection(const PxEditState &st) { return st.selStart != st.selEnd; }

PxFilterStep stringRule(const PxInputFilter &f, const PxEditState &st, char c, bool overwrite) {
    // limit leaves one byte of bufferLength for the terminator. Example: bufferLength 5 allows 4
    // characters, so inserting into "abcd" is refused while overwriting at caret 2 replaces 'c'.
    int len = static_cast<int>(st.text.size()), limit = f.bufferLength - 1, caret = st.selStart;
    // A selection is replaced without a length check, since one character never makes the text
    // longer.
    if (hasSelection(st)) return replace(st.selStart, st.selEnd, c);
    if (overwrite) {
        if (len > limit || caret >= limit) return refuse();
        return replace(caret, caret < len ? caret + 1 : caret, c);
    }
    if (len >= limit) return refuse();
    return replace(caret, caret, c);
}

PxFilterStep signRule(const PxInputFilter &f, const std::string &text, bool selected, int caret, char sign) {
    char other = sign == '+' ? '-' : '+';
    // A sign already leading yields the default step.
    if (!text.empty() && text[0] == sign) return PxFilterStep{};
    std::string result;
    int caretAfter = caret;
    // The opposite sign is swapped in place with the caret kept; otherwise the sign is prepended
    // and the caret moves right, refused when the text already has maxDigits characters or part of
    // it is selected.
    if (!text.empty() && text[0] == other) {
        result = sign + text.substr(1);
    } else {
        if (static_cast<int>(text.size()) >= f.maxDigits || (selected && !text.empty())) return refuse();
        result = sign + text;
        ++caretAfter;
    }
    // Example: a byte filter (0..255) with text "12" and a typed '-' gives "-12", below 0, so it
    // is refused.
    long long v = valueOf(result);
    if (v < f.minimum || v > f.maximum) return refuse();
    return setText(result, selected ? 1 : caretAfter);
}

PxFilterStep numericRule(const PxInputFilter &f, const PxEditState &in, char c, bool overwrite) {
    bool digit = c >= '0' && c <= '9';
    if (!digit && c != '+' && c != '-') return PxFilterStep{};
    if (in.text.size() >= kNumericTextMax) return refuse();
    PxEditState st = in;
    int len = static_cast<int>(st.text.size());
    // A selection of the whole text is treated as an empty field, so the typed character replaces
    // everything.
    if (st.selStart == 0 && st.selEnd >= len) st = PxEditState{};
    bool selected = hasSelection(st);
    if (!digit) return signRule(f, st.text, selected, st.selStart, c);
    PxFilterStep step;
    len = static_cast<int>(st.text.size());
    int caret = st.selStart;
    if (selected) {
        step = replace(st.selStart, st.selEnd, c);
    } else if (overwrite) {
        // Overwrite counts maxDigits as the character limit, with no byte kept for a terminator.
        if (len > f.maxDigits || caret >= f.maxDigits) return refuse();
        step = replace(caret, caret < len ? caret + 1 : caret, c);
    } else {
        // A digit may not be inserted before a leading sign, so the sign stays first.
        bool beforeSign = caret == 0 && len > 0 && (st.text[0] == '-' || st.text[0] == '+');
        if (len >= f.maxDigits || beforeSign) return refuse();
        step = replace(caret, caret, c);
    }
    PxEditState after = st;
    px_applyStep(after, step);
    // Example: text "25" with '6' typed at the end gives 256, above a byte filter's 255, so it is
    // refused.
    long long v = valueOf(after.text);
    if (v < f.minimum || v > f.maximum) return refuse();
    // A Replace on the original text would keep its old characters, so the cleared case returns
    // the whole new text.
    if (st.text.size() != in.text.size()) return setText(after.text, after.selStart);  // cleared first
    return step;
}

PxFilterStep checkedRule(const PxInputFilter &f, const PxEditState &st, char c, bool overwrite) {
    int len = static_cast<int>(st.text.size()), caret = st.selStart;
    PxFilterStep step;
    if (hasSelection(st)) step = replace(st.selStart, st.selEnd, c);
    else if (overwrite) step = replace(caret, caret < len ? caret + 1 : caret, c);
    else step = replace(caret, caret, c);
    PxEditState after = st;
    px_applyStep(after, step);
    // Without a check every character is accepted; a positive result refuses with a beep.
    if (f.check && f.check(after.text.c_str(), f.user) > 0) return refuse(true);
    return step;
}

}  // namespace

PxInputFilter *px_makeNumericFilter(int maxDigits, const char *minimum, const char *maximum) {
    PxInputFilter *f = makeFilter('n');
    if (!f) return nullptr;
    f->maxDigits = maxDigits;
    // A null bound leaves that side unlimited.
    f->minimum = minimum ? valueOf(minimum) : LLONG_MIN;
    f->maximum = maximum ? valueOf(maximum) : LLONG_MAX;
    return f;
}

PxInputFilter *px_makeStringFilter(uint8_t oem, int bufferLength) {
    PxInputFilter *f = makeFilter('s');
    if (f) {
        f->oem = oem;
        f->bufferLength = bufferLength;
    }
    return f;
}

PxInputFilter *px_makeCharFilter(uint8_t oem) {
    PxInputFilter *f = makeFilter('c');
    if (f) f->oem = oem;
    return f;
}

PxInputFilter *px_makeCheckFilter(PxFilterCheckFn check, void *user) {
    PxInputFilter *f = makeFilter('u');
    if (f) {
        f->check = check;
        f->user = user;
    }
    return f;
}

PxInputFilter *px_makeFieldFilter(const PxField *field, uint8_t oem) {
    // The switch uses the full type, so a type carrying kPxVariant matches none of these cases and
    // gets a check filter.
    switch (field->type) {
    case PXV_INT16: return px_makeNumericFilter(field->width, "-32000", "32000");
    case PXV_INT32: return px_makeNumericFilter(field->width, "-2147483648", "2147483647");
    case PXV_BYTE: return px_makeNumericFilter(field->width, "0", "255");
    case PXV_STRING: return px_makeStringFilter(oem, field->length);
    case PXV_MASKSTR: {
        int masked = px_maskInputLength();
        // With a mask, the buffer takes the longer of the mask input length and the current value
        // within capacity, plus one for the terminator; otherwise the field length.
        int length = masked > 0 ? std::max<int>(masked, field->value ? static_cast<int>(strnlen(field->value, field->capacity)) : 0) + 1
                                : field->length;
        return px_makeStringFilter(oem, length);
    }
    case PXV_CHAR: return px_makeCharFilter(oem);
    // The field becomes the callback's user pointer and is read on every character, so it must
    // outlive the filter.
    default: return px_makeCheckFilter(isDateOrTime(field) ? checkDateTyping : checkField, const_cast<PxField *>(field));
    }
}

void px_freeInputFilter(PxInputFilter *filter) { std::free(filter); }

PxFilterStep px_filterChar(const PxInputFilter &filter, const PxEditState &state, char c, bool overwrite) {
    switch (filter.kind) {
    // A char filter ignores the state: the typed character becomes the whole text with the caret
    // at 0.
    case 'c': return setText(std::string(1, c), 0);
    case 's': return stringRule(filter, state, c, overwrite);
    case 'n': return numericRule(filter, state, c, overwrite);
    case 'u': return checkedRule(filter, state, c, overwrite);
    // Unknown kinds get the default step.
    default: return PxFilterStep{};
    }
}

// Refuse and default steps leave the state as it is.
void px_applyStep(PxEditState &state, const PxFilterStep &step) {
    if (step.kind == PxFilterStep::SetText) {
        state.text = step.text;
        state.selStart = state.selEnd = step.caret;
    } else if (step.kind == PxFilterStep::Replace) {
        // Positions are clamped to the text, and a to below from gives an empty range. Example: on
        // "abc", Replace 5..7 with 'x' inserts at 3, giving "abcx" with the caret at 4.
        size_t from = std::min<size_t>(static_cast<size_t>(step.from), state.text.size());
        size_t to = std::min<size_t>(std::max(static_cast<size_t>(step.to), from), state.text.size());
        state.text.replace(from, to - from, step.text);
        state.selStart = state.selEnd = static_cast<int>(from + step.text.size());
    }
}
