// The typed input filter on a real edit control.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

#include "inputfilter.h"

namespace {

// A hidden popup edit control with automatic horizontal scrolling; the struct owns it and destroys
// it.
struct Edit {
    HWND hwnd = CreateWindowExA(0, "Edit", "", WS_POPUP | ES_AUTOHSCROLL, 0, 0, 200, 24, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    ~Edit() { DestroyWindow(hwnd); }
    std::string text() const {
        // Reads at most 127 characters, which is more than the short texts of these tests ever
        // need.
        char buf[128] = "";
        GetWindowTextA(hwnd, buf, sizeof buf);
        return buf;
    }
};

struct FilterFree {
    void operator()(PxInputFilter *f) const { px_freeInputFilter(f); }
};
using FilterPtr = std::unique_ptr<PxInputFilter, FilterFree>;

// Each character goes through px_inputFilterMsg as WM_CHAR and must report 1, meaning the filter
// took it, whether it entered the character or refused it.
void typeText(PxInputFilter *f, HWND hwnd, const char *text, uint8_t &overwrite) {
    for (const char *p = text; *p; ++p) EXPECT_EQ(px_inputFilterMsg(f, hwnd, WM_CHAR, static_cast<uint8_t>(*p), overwrite), 1);
}

void setShift(bool down) {
    // Writes the thread's keyboard state so that GetKeyState reports Shift as held or released
    // without any key being pressed; the filter reads it when Insert arrives.
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = down ? 0x80 : 0;
    SetKeyboardState(keys);
}

TEST(InputFilterControl, TypedCharactersKeepTheFieldValid) {
    Edit e;
    ASSERT_NE(e.hwnd, nullptr);
    PxField f{};
    f.type = PXV_INT16;
    f.width = 6;
    FilterPtr filter(px_makeFieldFilter(&f, 0));
    uint8_t overwrite = 0;
    typeText(filter.get(), e.hwnd, "3200", overwrite);
    typeText(filter.get(), e.hwnd, "4x", overwrite);
    // '4' would make 32004, beyond the 16-bit range, and 'x' is no digit; both are taken by the
    // filter yet leave the text unchanged.
    EXPECT_EQ(e.text(), "3200");
    typeText(filter.get(), e.hwnd, "-", overwrite);
    EXPECT_EQ(e.text(), "-3200");
    // Backspace returns 0, so the filter leaves it to the edit control.
    EXPECT_EQ(px_inputFilterMsg(filter.get(), e.hwnd, WM_CHAR, '\b', overwrite), 0);

    // Insert toggles overwrite mode, but not with Shift held.
    EXPECT_EQ(px_inputFilterMsg(filter.get(), e.hwnd, WM_KEYDOWN, VK_INSERT, overwrite), 1);
    EXPECT_EQ(overwrite, 1);
    setShift(true);
    EXPECT_EQ(px_inputFilterMsg(filter.get(), e.hwnd, WM_KEYDOWN, VK_INSERT, overwrite), 0);
    setShift(false);
    EXPECT_EQ(overwrite, 1);
    // With the caret after the sign and overwrite on, '1' replaces the '3' and gives "-1200".
    SendMessageA(e.hwnd, EM_SETSEL, 1, 1);
    typeText(filter.get(), e.hwnd, "1", overwrite);
    EXPECT_EQ(e.text(), "-1200");
}

TEST(InputFilterControl, PasteTypesWhatTheFieldTakes) {
    Edit e;
    PxField f{};
    f.type = PXV_INT32;
    f.width = 10;
    FilterPtr filter(px_makeFieldFilter(&f, 0));
    ASSERT_TRUE(OpenClipboard(e.hwnd));
    EmptyClipboard();
    // Clipboard data must be movable global memory, here holding "12a3" and its terminator. Once
    // SetClipboardData takes the memory, the clipboard owns it, so it is not freed here.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, 5);
    std::memcpy(GlobalLock(mem), "12a3", 5);
    GlobalUnlock(mem);
    SetClipboardData(CF_TEXT, mem);
    CloseClipboard();
    uint8_t overwrite = 0;
    // The letter is dropped and the digits around it are entered, as if typed one by one.
    EXPECT_EQ(px_inputFilterMsg(filter.get(), e.hwnd, WM_PASTE, 0, overwrite), 1);
    EXPECT_EQ(e.text(), "123");

    // A string field stops at its length.
    PxField s{};
    s.type = PXV_STRING;
    s.length = 3;
    FilterPtr str(px_makeFieldFilter(&s, 0));
    SetWindowTextA(e.hwnd, "");
    EXPECT_EQ(px_inputFilterMsg(str.get(), e.hwnd, WM_PASTE, 0, overwrite), 1);
    EXPECT_EQ(e.text(), "12");
}

// The empty date a field shows is overwritten one digit at a time, the
// separators stepped over; a letter is still refused.
TEST(InputFilterControl, AnEmptyDateIsTypedOverDigitByDigit) {
    Edit e;
    PxField f{};
    f.type = PXV_DATE;
    f.width = 10;
    FilterPtr filter(px_makeFieldFilter(&f, 0));
    // The edit starts with the empty date the field shows, and overwrite mode is on from the
    // start.
    SetWindowTextA(e.hwnd, "00.00.0000");
    uint8_t overwrite = 1;
    const struct {
        int at;
        const char *digits;
    } parts[] = {{0, "15"}, {3, "06"}, {6, "2024"}};
    for (const auto &p : parts) {
        SendMessageA(e.hwnd, EM_SETSEL, p.at, p.at);
        typeText(filter.get(), e.hwnd, p.digits, overwrite);
    }
    EXPECT_EQ(e.text(), "15.06.2024");
    typeText(filter.get(), e.hwnd, "x", overwrite);
    EXPECT_EQ(e.text(), "15.06.2024");
}

}  // namespace
