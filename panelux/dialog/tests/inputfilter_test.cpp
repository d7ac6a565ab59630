/*
 * Tests the typed input filter without any window: each case builds a PxEditState with a text and
 * a selection, asks px_filterChar for a step, and applies it with px_applyStep unless the step
 * refuses. Filters come from px_makeFieldFilter on a field built by fieldOf and are released by
 * FilterPtr. Table-driven tests check the filter kind chosen for each field type and which
 * characters each kind refuses. They also check the beep flag of a refusal, and the loose rules
 * for dates and times, whose whole value px_checkFieldText checks afterwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "inputfilter.h"

namespace {

// Deleter for FilterPtr, so every filter made by px_makeFieldFilter is released through
// px_freeInputFilter when its pointer leaves scope.
struct FilterFree {
    void operator()(PxInputFilter *f) const { px_freeInputFilter(f); }
};
using FilterPtr = std::unique_ptr<PxInputFilter, FilterFree>;

// Builds a zeroed field with only type, width and length set, so each test sees only what these
// three members decide.
PxField fieldOf(uint8_t type, int16_t width, int32_t length) {
    PxField f{};
    f.type = type;
    f.width = width;
    f.length = length;
    return f;
}

// The text after typing c into text with the caret (or a selection) at
// [start, end); "refused" when the filter refuses it.
std::string typed(const PxInputFilter &f, const std::string &text, int start, int end, char c, bool overwrite) {
    // The selection is [selStart, selEnd); equal ends mean a bare caret at that offset.
    PxEditState st;
    st.text = text;
    st.selStart = start;
    st.selEnd = end;
    PxFilterStep step = px_filterChar(f, st, c, overwrite);
    // A refusal leaves the state untouched. Any other step is applied, so a step that changes
    // nothing yields the unchanged text, as the letter typed into "12" shows.
    if (step.kind == PxFilterStep::Refuse) return "refused";
    px_applyStep(st, step);
    return st.text;
}

// One character typed into a text with the caret (or a selection) at
// [start, end), and the text that should result.
struct TypeCase {
    const PxInputFilter *f;
    const char *text;
    int start, end;
    char c;
    bool overwrite;
    const char *result;
};

void expectTyped(const TypeCase &k) {
    // The streamed kind, text and character identify the failing row, since every row of a table
    // runs inside one test.
    EXPECT_EQ(typed(*k.f, k.text, k.start, k.end, k.c, k.overwrite), k.result)
        << k.f->kind << " '" << k.text << "' + '" << k.c << "'";
}

TEST(InputFilter, AcceptsAndRefusesByKind) {
    PxField int16 = fieldOf(PXV_INT16, 6, 0), byte = fieldOf(PXV_BYTE, 3, 0), int32 = fieldOf(PXV_INT32, 12, 0);
    PxField str = fieldOf(PXV_STRING, 10, 6), chr = fieldOf(PXV_CHAR, 1, 0), money = fieldOf(PXV_MONEY, 10, 2);
    FilterPtr n16(px_makeFieldFilter(&int16, 0)), n8(px_makeFieldFilter(&byte, 0)), n32(px_makeFieldFilter(&int32, 0));
    FilterPtr s(px_makeFieldFilter(&str, 0)), c(px_makeFieldFilter(&chr, 0)), u(px_makeFieldFilter(&money, 0));
    // Integer fields get kind 'n', the string 's', the char 'c' and money 'u'; the date test shows
    // that a date is also 'u'.
    ASSERT_EQ(n16->kind, 'n');
    ASSERT_EQ(s->kind, 's');
    ASSERT_EQ(c->kind, 'c');
    ASSERT_EQ(u->kind, 'u');
    // For the 6-wide 16-bit field, "32004" would pass 32767 and is refused, while "32000" fits,
    // and a sign typed at offset 0 replaces an existing sign. The byte field stops at 255 and the
    // 32-bit one at 2147483647; the next digit is refused rather than wrapped. The string field of
    // length 6 takes five characters, and overwriting at its end is refused. The money field of
    // length 2 takes two decimals.
    const TypeCase cases[] = {
        {n16.get(), "3200", 4, 4, '4', false, "refused"},
        {n16.get(), "3200", 4, 4, '0', false, "32000"},
        {n16.get(), "32000", 0, 0, '-', false, "-32000"},
        {n16.get(), "-5", 0, 0, '+', false, "+5"},
        {n16.get(), "-5", 0, 0, '-', false, "-5"},
        {n16.get(), "12", 0, 0, 'a', false, "12"},
        {n16.get(), "-12", 0, 0, '7', false, "refused"},  // in front of the sign
        {n16.get(), "123", 0, 3, '9', false, "9"},        // all selected: cleared first
        {n16.get(), "123", 1, 1, '9', true, "193"},
        {n8.get(), "25", 2, 2, '6', false, "refused"},
        {n8.get(), "25", 2, 2, '5', false, "255"},
        {n8.get(), "", 0, 0, '-', false, "-"},
        {n32.get(), "214748364", 9, 9, '8', false, "refused"},
        {n32.get(), "214748364", 9, 9, '7', false, "2147483647"},
        {n32.get(), "99999999999", 11, 11, '9', false, "refused"},  // beyond 32 bits, not wrapped
        {n32.get(), "-214748364", 10, 10, '9', false, "refused"},
        {s.get(), "abcde", 5, 5, 'f', false, "refused"},
        {s.get(), "abcd", 4, 4, 'e', false, "abcde"},
        {s.get(), "abcde", 1, 1, 'X', true, "aXcde"},
        {s.get(), "abcde", 5, 5, 'X', true, "refused"},
        {s.get(), "abcde", 1, 3, 'X', false, "aXde"},
        {c.get(), "q", 0, 0, 'z', false, "z"},
        {u.get(), "12.3", 4, 4, '4', false, "12.34"},
        {u.get(), "12.34", 5, 5, '5', false, "refused"},
        {u.get(), "12", 2, 2, 'x', false, "refused"},
    };
    for (const TypeCase &k : cases) expectTyped(k);
}

// A refused letter asks for a beep; an accepted digit does not.
TEST(InputFilter, CheckRefusalBeeps) {
    PxField money = fieldOf(PXV_MONEY, 10, 2);
    FilterPtr u(px_makeFieldFilter(&money, 0));
    PxEditState st;
    st.text = "1";
    st.selStart = st.selEnd = 1;
    EXPECT_TRUE(px_filterChar(*u, st, 'x', false).beep);
    EXPECT_FALSE(px_filterChar(*u, st, '2', false).beep);
}

// A date or time is typed through texts that are not yet valid; only a bad
// character or a part too long is refused, and the end of input still
// checks the whole value.
TEST(InputFilter, DatesAndTimesRefuseOnlyWhatCanNeverBecomeValid) {
    // The date field is 10 wide, the time field 8 and the short time field 5.
    PxField date = fieldOf(PXV_DATE, 10, 0), time = fieldOf(PXV_TIME, 8, 0), shortTime = fieldOf(PXV_SHORTTIME, 5, 0);
    FilterPtr d(px_makeFieldFilter(&date, 0)), t(px_makeFieldFilter(&time, 0)), st(px_makeFieldFilter(&shortTime, 0));
    ASSERT_EQ(d->kind, 'u');
    // Overwriting "00.00.0000" digit by digit keeps the separators, but typing over a separator
    // makes a part too long. Free typing accepts partial texts such as "0" and "01.". It refuses
    // an eleventh character, a letter, a third separator, and a seventh digit with no separator.
    const TypeCase cases[] = {
        {d.get(), "00.00.0000", 0, 0, '1', true, "10.00.0000"},
        {d.get(), "10.00.0000", 1, 1, '5', true, "15.00.0000"},
        {d.get(), "15.00.0000", 3, 3, '6', true, "15.60.0000"},
        {d.get(), "15.00.0000", 2, 2, '0', true, "refused"},  // over the separator: a day of 5 digits
        {d.get(), "", 0, 0, '0', false, "0"},
        {d.get(), "01", 2, 2, '.', false, "01."},
        {d.get(), "01.05.202", 9, 9, '4', false, "01.05.2024"},
        {d.get(), "01.05.2024", 10, 10, '1', false, "refused"},
        {d.get(), "123456", 6, 6, '7', false, "refused"},
        {d.get(), "1", 1, 1, 'x', false, "refused"},
        {d.get(), "1.2.3", 5, 5, '.', false, "refused"},
        {t.get(), "00:00:00", 0, 0, '2', true, "20:00:00"},
        {t.get(), "1", 1, 1, '2', false, "12"},
        {t.get(), "12:3", 4, 4, '0', false, "12:30"},
        {t.get(), "12:30", 5, 5, '1', false, "refused"},
        {t.get(), "12", 2, 2, '.', false, "refused"},
        {st.get(), "12:30", 5, 5, ':', false, "refused"},
        {st.get(), "00:00", 1, 1, '9', true, "09:00"},
    };
    for (const TypeCase &k : cases) expectTyped(k);
    // px_checkFieldText gives 1 for a text that is not a complete valid value (a month of 60, a
    // time with hours only) and 0 for a valid date.
    EXPECT_EQ(1, px_checkFieldText("15.60.0000", &date));
    EXPECT_EQ(1, px_checkFieldText("12", &time));
    EXPECT_EQ(0, px_checkFieldText("15.06.2024", &date));
}

}  // namespace
