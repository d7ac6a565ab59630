// The frame's parts driven directly: settings and fonts, grid geometry, the
// window registry, scrolling, the type-ahead ring, upcalls, status bars,
// tabs and tooltips, with the stand-in terminal behind them.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app.h"
#include "dialog.h"
#include "events.h"
#include "frame.h"
#include "host.h"
#include "hostsinks.h"
#include "hostwm.h"
#include "msgbox.h"
#include "popup.h"
#include "screenshot.h"
#include "registry.h"
#include "status.h"
#include "tabs.h"
#include "upcalls.h"
#include "wndutil.h"
#include "zam_entry.h"

namespace {

// Every test reaches the single host object through this shorthand, both to drive it and to read
// what the library sent it.
th::Host &H() { return th::Host::get(); }

// Builds a WM_KEYDOWN for px_msgFilter. The default lParam of 1 is a repeat count of one with bit
// 30 clear, so the key reads as a first press; the type-ahead test sets bit 30 to make it a
// repeat.
MSG keyMsg(HWND wnd, WPARAM vk, LPARAM lParam = 1) {
    MSG m = {};
    m.hwnd = wnd;
    m.message = WM_KEYDOWN;
    m.wParam = vk;
    m.lParam = lParam;
    return m;
}

// Each test starts from a reset host with settings loaded and the level registry set up. TearDown
// undoes this in reverse order and then checks that no app object is left.
struct Frame : ::testing::Test {
    PxFrame *frame = nullptr;

    void SetUp() override {
        H().reset();
        H().enableExt({18, 26});
        // zam_host is given the same extension and app objects the host holds, so library code
        // that reads zam_host sees the test's host.
        zam_host().ext = H().ext();
        zam_host().app = H().app();
        zam_host().version = 114;
        // Loading must succeed here. The settings test shows that a second load while settings are
        // still held returns false, so TearDown's px_freeSettings has to run before the next
        // SetUp.
        ASSERT_TRUE(px_loadSettings(H().app(), nullptr));
        ASSERT_TRUE(px_initTopWnds());
        // A current object number of -1 makes help upcalls name table PXTBL#255, as the upcall
        // test checks after it sets 5.
        px_setCurObjNum(-1);
    }
    void TearDown() override {
        // The type-ahead ring is emptied before the registry goes, so keys queued by one test are
        // not replayed in the next.
        px_flushTypeAhead();
        px_freeTopWnds();
        px_freeSettings();
        // px_freeSettings must leave px_app() null. This also catches a test that reloaded
        // settings and did not free them.
        EXPECT_EQ(nullptr, px_app());
    }
    // A frame on a new level, as request 7 makes it.
    PxFrame *openFrame(int columns = 60, int rows = 20) {
        // The outer size is worked out from the grid. The menu bar test confirms that the client
        // window then holds exactly this many columns and rows.
        SIZE s = px_frameSizeForGrid(columns, rows);
        // The frame is attached to a new level so that px_firstTopWnd and the child registry calls
        // in the tests find it.
        PxTopWnd *level = px_newTopWnd();
        frame = px_createFrame("Test", 10, 10, s.cx, s.cy, nullptr);
        level->frame = frame;
        px_setupFrameStatus(frame);
        px_showFrame(frame, SW_SHOWNORMAL);
        // Pending messages are handled before returning, so the frame's layout and first paint
        // have settled before any test measures.
        H().pump();
        return frame;
    }
    // The child is only created, not registered. Tests that need registry behaviour call
    // px_addChildWnd themselves, and the scroll test relies on an unregistered child staying put.
    HWND childAt(int x, int y, int w = 100, int h = 40) {
        return CreateWindowExA(0, "STATIC", "child", WS_CHILD | WS_VISIBLE | WS_BORDER, x, y, w, h, frame->client,
                               nullptr, nullptr, nullptr);
    }
    // Maps the window's screen rectangle into the parent's client co-ordinates and returns its
    // top-left corner. Measurements therefore do not depend on where the frame sits on screen.
    static POINT posIn(HWND w, HWND parent) {
        RECT r;
        GetWindowRect(w, &r);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&r), 2);
        return POINT{r.left, r.top};
    }
};

TEST_F(Frame, FontDescriptionsReplaceTheWholeFont) {
    // Text fields appear in this order: face, height, weight, width, italic, two further items,
    // character set, pitch, family. The standard values are 700 for bold, 100 for thin, 204 and
    // 255 for the Russian and OEM sets, and 0x31 or 0x22 for fixed/modern or variable/swiss. The
    // capitalised BOLD leaves the weight at 0, while the capitalised RUSSIAN is still taken.
    struct Case {
        const char *text;
        const char *face;
        int height, weight, width, italic, charset, pitchFamily;
    } cases[] = {
        {"Arial, 10", "Arial", 10, 0, 0, 0, 1, 0},
        {"Arial,12,bold,7,italic,normal,normal,RUSSIAN,fixed,modern", "Arial", 12, 700, 7, 1, 204, 0x31},
        {"Arial,12,BOLD", "Arial", 12, 0, 0, 0, 1, 0},
        {"X,1,thin,0,normal,normal,normal,oem,variable,swiss,extra", "X", 1, 100, 0, 0, 255, 0x22},
        {"An extremely long face name of more than thirty-one", "An extremely long face name of ", 0, 0, 0, 0, 1, 0},
    };
    // Each case starts from a LOGFONTA filled with 0x55, so any field the parser leaves untouched
    // shows up as wrong. This is how the test proves the whole font is replaced. The long name is
    // cut to 31 characters plus the terminator of the 32-byte face field.
    for (const Case &c : cases) {
        LOGFONTA f;
        std::memset(&f, 0x55, sizeof f);
        // The parser returns 0 for every form, including the overlong name and the trailing extra
        // item in the fourth case.
        EXPECT_EQ(0, px_parseFont(&f, c.text));
        EXPECT_STREQ(c.face, f.lfFaceName) << c.text;
        EXPECT_EQ(c.height, f.lfHeight) << c.text;
        EXPECT_EQ(c.weight, f.lfWeight) << c.text;
        EXPECT_EQ(c.width, f.lfWidth) << c.text;
        EXPECT_EQ(c.italic, f.lfItalic) << c.text;
        EXPECT_EQ(c.charset, f.lfCharSet) << c.text;
        EXPECT_EQ(c.pitchFamily, f.lfPitchAndFamily) << c.text;
    }
    // A positive height is points, turned into pixels when the font is made.
    LOGFONTA f;
    // The text gives height 10 in points. px_createFont takes the structure by pointer and
    // rewrites lfHeight to a negative pixel height, which the check after DeleteObject reads.
    px_parseFont(&f, "Courier New, 10");
    HFONT h = px_createFont(&f);
    EXPECT_NE(nullptr, h);
    DeleteObject(h);
    EXPECT_LT(f.lfHeight, 0);
}

TEST_F(Frame, SettingsKeysAndGridSteps) {
    PxApp *app = px_app();
    // Values are read leniently. "7" stores the flag 1, "0x" gives 0, and "3abc" keeps its leading
    // 3. An unknown key still returns 0.
    struct Key {
        const char *name, *value;
    } keys[] = {{"EDGEDISABLE", "7"}, {"EDGEREADONLY", "0"}, {"MENULOADINGMODE", "0x"}, {"EDGETYPE", "3abc"},
                {"MES_COLOR", "RGB(1,2,3)"}, {"HLP_COLOR", "junk"}, {"UNKNOWN", "1"}};
    for (const Key &k : keys) EXPECT_EQ(0, px_settingsKey(k.name, k.value, app));
    EXPECT_EQ(1, app->edgeDisable);
    EXPECT_EQ(0, app->edgeReadOnly);
    EXPECT_EQ(0, app->menuLoadingMode);
    EXPECT_EQ(3, app->edgeType);
    EXPECT_EQ(RGB(1, 2, 3), app->colors[0]);
    // After HLP_COLOR's unparseable value, colors[2] is expected to hold RGB(200,255,200).
    EXPECT_EQ(RGB(200, 255, 200), app->colors[2]);
    std::string longIcon(400, 'i');
    // A 400-character icon path is cut to fill frameIconPath with its terminator.
    px_settingsKey("FRAMEICON", longIcon.c_str(), app);
    EXPECT_EQ(sizeof app->frameIconPath - 1, std::strlen(app->frameIconPath));

    // The table gives the rules. For X, 0 takes the wider of the text and field characters (11
    // against 9 gives 11), -1 takes the text width, -2 the field width, and a positive value stays
    // as given. For Y, 0 takes the larger of the text line and field line plus 5 (18 against 14+5
    // gives 19), -1 the text line, -2 the field line plus 5. Any other negative becomes 1, and
    // all-zero metrics give 1 and 5.
    struct Step {
        int stepX, stepY, textW, fieldW, textH, fieldH, wantX, wantY;
    } steps[] = {
        {0, 0, 11, 9, 18, 14, 11, 19},  {0, 0, 7, 9, 18, 10, 9, 18},   {-1, -1, 11, 9, 18, 14, 11, 18},
        {-2, -2, 11, 9, 18, 14, 9, 19}, {12, 30, 11, 9, 18, 14, 12, 30}, {-7, -9, 11, 9, 18, 14, 1, 1},
        {0, 0, 0, 0, 0, 0, 1, 5},
    };
    for (const Step &s : steps) {
        app->stepX = s.stepX, app->stepY = s.stepY;
        app->textCharW = s.textW, app->fieldCharW = s.fieldW;
        app->textLineH = s.textH, app->fieldLineH = s.fieldH;
        px_settleGridSteps(app);
        EXPECT_EQ(s.wantX, app->stepX) << s.stepX;
        EXPECT_EQ(s.wantY, app->stepY) << s.stepY;
    }
}

TEST_F(Frame, SettingsComeFromPaneluxIniInTheWorkingFolder) {
    // Settings and registry are freed first, because a load while settings are held returns false.
    px_freeTopWnds();
    px_freeSettings();
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    std::string folder = std::string(dir) + "qvt_frame_ini";
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string ini = folder + "\\panelux.ini";
    FILE *f = std::fopen(ini.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    // STEPY=-2 should become fieldLineH + 5 by the grid-step rule. FRAMEICON=#0 names no icon.
    std::fputs("STEPX=12\nSTEPY=-2\nMENULOADINGMODE=0\nFRAMEICON=#0\n", f);
    std::fclose(f);
    char old[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, old);
    SetCurrentDirectoryA(folder.c_str());
    bool loaded = px_loadSettings(H().app(), nullptr);
    // The old directory is restored and the files removed before the assertion, so a failed load
    // does not leave the process in the temporary folder.
    SetCurrentDirectoryA(old);
    DeleteFileA(ini.c_str());
    RemoveDirectoryA(folder.c_str());
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(px_loadSettings(H().app(), nullptr));
    PxApp *app = px_app();
    EXPECT_EQ(12, app->stepX);
    EXPECT_EQ(app->fieldLineH + 5, app->stepY);
    EXPECT_EQ(0, app->menuLoadingMode);
    EXPECT_NE(nullptr, app->largeIcon);  // "#0" is no icon: the fallback stands
    // The registry is set up again, because the fixture's TearDown frees it.
    ASSERT_TRUE(px_initTopWnds());
}

TEST_F(Frame, IconsFromFilesResourcesAndDataModules) {
    // A spec of the form "#n@module" names a resource in a module, and plain text names a file.
    // Each of these four fails and returns null, with no fallback icon.
    EXPECT_EQ(nullptr, px_loadIcon("", 32, 32, 0));
    EXPECT_EQ(nullptr, px_loadIcon("#0", 32, 32, 0));
    EXPECT_EQ(nullptr, px_loadIcon("#7@no-such-module.dll", 32, 32, 0));
    EXPECT_EQ(nullptr, px_loadIcon("missing.ico", 32, 32, 0));
    // A module the library does not import itself.
    ASSERT_EQ(nullptr, GetModuleHandleA("appwiz.cpl"));
    HICON icon = px_loadIcon("#1@appwiz.cpl", 32, 32, 0);
    EXPECT_NE(nullptr, icon);
    // The returned icon belongs to the caller, who destroys it.
    if (icon) DestroyIcon(icon);
    // Mapped as data only, and let go again.
    EXPECT_EQ(nullptr, GetModuleHandleA("appwiz.cpl"));
}

TEST_F(Frame, GridSizesRoundTripAndFitTextKeepsAnEllipsis) {
    // Converting a grid to a window size and back must give the same columns and rows for every
    // listed combination, up to 132 by 60.
    for (int c : {2, 10, 80, 132})
        for (int r : {4, 25, 60}) {
            SIZE w = px_gridToWindowSize(c, r);
            SIZE g = px_windowToGridSize(w.cx, w.cy);
            EXPECT_EQ(c, g.cx);
            EXPECT_EQ(r, g.cy);
        }
    HDC dc = GetDC(nullptr);
    // The field font is selected into a screen DC so that the measurements here match what
    // px_fitText measures.
    LOGFONTA lf = px_app()->fonts[kPxFieldFont];
    HFONT font = px_createFont(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE one;
    // The width of one "W" is the unit. 4 * one.cx leaves room for exactly four such characters.
    GetTextExtentPoint32A(dc, "W", 1, &one);
    char text[] = "ABCDEFGH";
    // The text is cut in place. The last kept character becomes 0x85, the ellipsis of the ANSI
    // code page, so "ABCDEFGH" in four widths reads "ABC" plus the ellipsis.
    px_fitText(dc, text, 4 * one.cx, nullptr, nullptr);
    EXPECT_STREQ("ABC\x85", text);
    char text2[] = "ABCDEFGH";
    int length = 8;
    char saved = 0;
    // With the out-pointers given, length drops from 8 to 4 and saved receives 'D', the character
    // the ellipsis overwrote.
    px_fitText(dc, text2, 4 * one.cx, &length, &saved);
    EXPECT_EQ(4, length);
    EXPECT_EQ('D', saved);
    char none[] = "ABCDEFGH";
    px_fitText(dc, none, 0, nullptr, nullptr);
    EXPECT_STREQ("", none);
    char fits[] = "AB";
    px_fitText(dc, fits, 10 * one.cx, nullptr, nullptr);
    EXPECT_STREQ("AB", fits);
    // The same cut as shortening one character at a time, at every width.
    const std::string mixed = "Wide iiii WWW .,;: MMMM llll";
    auto width = [&](const std::string &t) {
        SIZE sz{};
        GetTextExtentPoint32A(dc, t.data(), static_cast<int>(t.size()), &sz);
        return static_cast<int>(sz.cx);
    };
    // This reference drops characters until the text fits. It then keeps dropping while the
    // shortened text with an ellipsis in place of its last character is still too wide. Widths run
    // from 0 to two pixels past the full text, covering every cut point and the uncut case.
    for (int w = 0; w <= width(mixed) + 2; ++w) {
        std::string expect = mixed;
        if (width(expect) > w) {
            while (!expect.empty() && width(expect) > w) expect.pop_back();
            while (!expect.empty() && width(expect.substr(0, expect.size() - 1) + '\x85') > w) expect.pop_back();
            if (!expect.empty()) expect.back() = '\x85';
        }
        std::vector<char> got(mixed.begin(), mixed.end());
        got.push_back(0);
        px_fitText(dc, got.data(), w, nullptr, nullptr);
        EXPECT_EQ(expect, std::string(got.data())) << w;
    }
    // A server's long text in a narrow field costs a few measurements.
    std::vector<char> longText(200000, 'W');
    longText.push_back(0);
    // The two-second bound on 200000 characters rules out measuring the text once for each dropped
    // character.
    ULONGLONG start = GetTickCount64();
    px_fitText(dc, longText.data(), 4 * one.cx, nullptr, nullptr);
    EXPECT_LT(GetTickCount64() - start, 2000u);
    EXPECT_STREQ("WWW\x85", longText.data());
    // The old font goes back into the DC before the font is deleted and the DC released.
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(nullptr, dc);
}

// Counts WM_WINDOWPOSCHANGED on the counting class, so the test can tell whether a style change
// repositioned the window.
int g_posChanges;
LRESULT CALLBACK countingProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_WINDOWPOSCHANGED) ++g_posChanges;
    return DefWindowProcA(w, msg, wp, lp);
}

TEST_F(Frame, WindowsMoveSizeAndRestyleOnlyWhenAskedToChange) {
    openFrame();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = countingProc;
    wc.lpszClassName = "pxCountingWnd";
    ASSERT_EQ(0, px_regWndClass(&wc));
    HWND w = CreateWindowExA(0, "pxCountingWnd", "", WS_CHILD | WS_VISIBLE, 10, 20, 100, 50, frame->client, nullptr,
                             px_app()->instance, nullptr);
    // A move by zero returns false and does nothing. A move by 5 shifts x from 10 to 15 and keeps
    // y at 20. A size change by 3 and 4 turns 100x50 into 103x54.
    EXPECT_FALSE(px_moveWndBy(w, 0, 0, 0));
    EXPECT_TRUE(px_moveWndBy(w, 5, 0, 0));
    EXPECT_EQ(15, posIn(w, frame->client).x);
    EXPECT_EQ(20, posIn(w, frame->client).y);
    EXPECT_TRUE(px_sizeWndBy(w, 3, 4, 0));
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(103, r.right - r.left);
    EXPECT_EQ(54, r.bottom - r.top);
    DWORD style = static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE));
    g_posChanges = 0;
    // Setting the style the window already has must send no position change. Adding WS_BORDER must
    // send exactly one.
    px_setWndStyles(w, style, 0);
    EXPECT_EQ(0, g_posChanges);
    px_setWndStyles(w, style | WS_BORDER, 0);
    EXPECT_EQ(1, g_posChanges);
    // A null window is refused with false.
    EXPECT_FALSE(px_moveWndBy(nullptr, 1, 1, 0));
    DestroyWindow(w);
}

TEST_F(Frame, WindowClassesReplaceTheirOlderRegistration) {
    // Registering the same class name twice succeeds both times, with 0 as the success value.
    for (int i = 0; i < 2; ++i) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "pxTestWnd";
        EXPECT_EQ(0, px_regWndClass(&wc));
    }
    EXPECT_TRUE(px_isClassRegistered("pxTestWnd"));
    // px_unregisterClasses removes the class, so GetClassInfoA under the app instance then fails.
    EXPECT_TRUE(px_unregisterClasses());
    WNDCLASSA probe;
    EXPECT_FALSE(GetClassInfoA(px_app()->instance, "pxTestWnd", &probe));
}

TEST_F(Frame, ChildrenActivateNewestFirstAndScrollByMoving) {
    openFrame();
    PxTopWnd *level = px_firstTopWnd();
    HWND a = childAt(0, 0), b = childAt(50, 30);
    int objA = 1, objB = 2;
    // Each newly added child becomes the level's active one and moves to the front of the children
    // ring.
    px_addChildWnd(a, &objA, kPxChildOther);
    px_addChildWnd(b, &objB, kPxChildOther);
    EXPECT_EQ(b, level->active->wnd);
    EXPECT_EQ(level->active, ring_first(&level->children));
    EXPECT_TRUE(px_isActiveChild(&objB, kPxChildOther));
    // Removing succeeds once. A second removal of the same object returns false, and the previous
    // child becomes active again.
    EXPECT_TRUE(px_removeChildWnd(&objB, kPxChildOther));
    EXPECT_FALSE(px_removeChildWnd(&objB, kPxChildOther));
    EXPECT_EQ(a, level->active->wnd);
    DestroyWindow(b);
    // A window the host attaches is found by its host object, never made active.
    int hostObj = 0;
    // The attached entry has no window and is found through its host object. The level that holds
    // it comes back through the out-pointer, which may also be null, as the later call shows.
    PxChildWnd *attached = px_attachChildWnd(nullptr, &objB, kPxChildOther, &hostObj);
    PxTopWnd *owner = nullptr;
    EXPECT_EQ(attached, px_findChildByHost(&hostObj, &owner));
    EXPECT_EQ(level, owner);
    EXPECT_EQ(a, level->active->wnd);
    px_detachChildWnd(level, attached);
    EXPECT_EQ(nullptr, px_findChildByHost(&hostObj, nullptr));

    // All children fit: both ranges are the client size, position 0.
    RECT client;
    GetClientRect(frame->client, &client);
    SCROLLINFO si = {};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    // While every child fits, the range is 0 to client height minus 1 and the page is the client
    // height.
    GetScrollInfo(frame->client, SB_VERT, &si);
    EXPECT_EQ(0, si.nPos);
    EXPECT_EQ(client.bottom - 1, si.nMax);
    EXPECT_EQ(static_cast<UINT>(client.bottom), si.nPage);

    HWND low = childAt(0, 2000);
    int objLow = 3;
    px_addChildWnd(low, &objLow, kPxChildOther);
    GetScrollInfo(frame->client, SB_VERT, &si);
    // A 40-pixel child at y 2000 stretches the range to 2000 + 40 - 1 = 2039.
    EXPECT_EQ(2039, si.nMax);
    POINT before = posIn(a, frame->client), lowBefore = posIn(low, frame->client);
    // A line step moves every registered child up by fieldLineH. The view scrolls by moving
    // children, and SB_ENDSCROLL closes the action.
    SendMessageA(frame->client, WM_VSCROLL, SB_LINEDOWN, 0);
    SendMessageA(frame->client, WM_VSCROLL, SB_ENDSCROLL, 0);
    int step = px_app()->fieldLineH;
    EXPECT_EQ(before.y - step, posIn(a, frame->client).y);
    EXPECT_EQ(lowBefore.y - step, posIn(low, frame->client).y);
    for (int request : {SB_TOP, SB_ENDSCROLL}) SendMessageA(frame->client, WM_VSCROLL, request, 0);
    EXPECT_EQ(before.y, posIn(a, frame->client).y);

    // A rectangle taller than the client area aligns its bottom edge with 0x100.
    RECT tall = {0, 100, 50, 100 + client.bottom * 3};
    MapWindowPoints(frame->client, nullptr, reinterpret_cast<POINT *>(&tall), 2);
    px_scrollIntoView(frame, tall, 0x100);
    // The shift brings the rectangle's bottom to the client's bottom. With a 400-pixel client, the
    // bottom at 1300 moves up by 900.
    int shift = 100 + client.bottom * 3 - client.bottom;
    EXPECT_EQ(before.y - shift, posIn(a, frame->client).y);
    // The bar shows where the view now stands: the next action starts there.
    GetScrollInfo(frame->client, SB_VERT, &si);
    // After the move the bar is rebased: the position reads 0 and the content above the view lies
    // at negative positions.
    EXPECT_EQ(0, si.nPos);
    EXPECT_LT(si.nMin, 0);
    SendMessageA(frame->client, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(before.y, posIn(a, frame->client).y);
}

// The client window's picture as its window surface holds it, children
// included; pixels inside `skip` (client co-ordinates) read as 0.
std::vector<uint32_t> clientPicture(HWND client, RECT skip = RECT{}) {
    RECT r;
    GetClientRect(client, &r);
    // The picture is read back from the client's DC with BitBlt, so it holds what is currently on
    // the window surface, children included.
    HDC dc = GetDCEx(client, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS);
    HDC mem = CreateCompatibleDC(dc);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = r.right;
    // A negative height makes the DIB top-down, so row y starts at offset y * width in the bits.
    bi.bmiHeader.biHeight = -r.bottom;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, r.right, r.bottom, dc, 0, 0, SRCCOPY);
    // GDI work is flushed so the blit has finished before the bits are read.
    GdiFlush();
    std::vector<uint32_t> px;
    const uint32_t *p = static_cast<const uint32_t *>(bits);
    // If the DIB could not be made, p is null and the vector stays empty. expectFresh catches that
    // with its ASSERT.
    for (int y = 0; p && y < r.bottom; ++y)
        for (int x = 0; x < r.right; ++x) {
            POINT at = {x, y};
            // The unused top byte of each 32-bit pixel is masked off. Pixels in skip read 0 in
            // both pictures, so a covered region always compares equal.
            px.push_back(PtInRect(&skip, at) ? 0 : p[y * r.right + x] & 0xffffff);
        }
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(client, dc);
    return px;
}

// Scrolling reuses the pixels that move with the children and paints only
// what comes into view: whatever the steps, the client then looks exactly
// as if it had been painted afresh.
TEST_F(Frame, ScrolledChildrenLookAsIfPaintedAfresh) {
    openFrame(60, 20);
    std::vector<HWND> kids;
    // Twelve labelled children sit in three rows of four. A thirteenth far below gives the client
    // a scroll range.
    for (int i = 0; i < 12; ++i)
        kids.push_back(CreateWindowExA(0, "STATIC", ("child " + std::to_string(i)).c_str(),
                                       WS_CHILD | WS_VISIBLE | WS_BORDER | SS_CENTER, (i % 4) * 120 + 5,
                                       (i / 4) * 70 + 5, 110, 40, frame->client, nullptr, nullptr, nullptr));
    kids.push_back(childAt(0, 2000));
    // Static storage gives each child a distinct address to use as its registry key for the whole
    // test.
    static int objects[13];
    for (size_t i = 0; i < kids.size(); ++i) px_addChildWnd(kids[i], &objects[i], kPxChildOther);
    UpdateWindow(frame->wnd);
    H().pump();
    // Sends the code the given number of times, optionally painting after each step, then ends the
    // action with SB_ENDSCROLL.
    auto scroll = [&](int code, int times, bool paintEach) {
        for (int i = 0; i < times; ++i) {
            SendMessageA(frame->client, WM_VSCROLL, static_cast<WPARAM>(code), 0);
            if (paintEach) UpdateWindow(frame->client);
        }
        SendMessageA(frame->client, WM_VSCROLL, SB_ENDSCROLL, 0);
    };
    // Captures what the surface shows now, then forces a full repaint of the client and its
    // children and captures again. Equal pictures mean the reused pixels left nothing stale.
    auto expectFresh = [&](const char *what, RECT skip = RECT{}) {
        UpdateWindow(frame->wnd);
        H().pump();
        std::vector<uint32_t> shown = clientPicture(frame->client, skip);
        RedrawWindow(frame->client, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        std::vector<uint32_t> fresh = clientPicture(frame->client, skip);
        ASSERT_FALSE(shown.empty());
        EXPECT_TRUE(shown == fresh) << what;
    };
    POINT start = posIn(kids[0], frame->client);
    scroll(SB_LINEDOWN, 3, true);
    // Three line steps move the first child up by three field lines.
    EXPECT_EQ(start.y - 3 * px_app()->fieldLineH, posIn(kids[0], frame->client).y);
    expectFresh("line steps");
    // Steps with no painting between them: what was still to be painted moves too.
    scroll(SB_LINEDOWN, 2, false);
    scroll(SB_LINEUP, 4, false);
    expectFresh("steps not painted in between");
    scroll(SB_PAGEDOWN, 1, true);
    scroll(SB_TOP, 1, true);
    expectFresh("page and top");

    // A window over part of the client: what lay under it comes into view afresh.
    RECT cover = {150, 40, 350, 120};
    RECT onScreen = cover;
    MapWindowPoints(frame->client, nullptr, reinterpret_cast<POINT *>(&onScreen), 2);
    // A topmost popup at the cover's screen position. The same client rectangle is skipped in both
    // pictures.
    HWND over = CreateWindowExA(WS_EX_TOPMOST, "STATIC", "", WS_POPUP | WS_VISIBLE | WS_BORDER, onScreen.left,
                                onScreen.top, onScreen.right - onScreen.left, onScreen.bottom - onScreen.top, nullptr,
                                nullptr, nullptr, nullptr);
    UpdateWindow(over);
    H().pump();
    scroll(SB_LINEDOWN, 2, true);
    expectFresh("beside a covering window", cover);
    DestroyWindow(over);
    // Once the cover is gone, the region that was under it must match a fresh paint too.
    expectFresh("after the cover went");

    // A window in the client that is not one of the frame's stays where it
    // is, also when it comes in the middle of a scroll action.
    POINT kidAt = posIn(kids[0], frame->client);
    SendMessageA(frame->client, WM_VSCROLL, SB_LINEUP, 0);
    UpdateWindow(frame->client);
    // This child is created while the action is still open and is never registered.
    HWND stray = CreateWindowExA(0, "STATIC", "stray", WS_CHILD | WS_VISIBLE | WS_BORDER, 300, 100, 80, 30,
                                 frame->client, nullptr, nullptr, nullptr);
    UpdateWindow(stray);
    POINT strayAt = posIn(stray, frame->client);
    scroll(SB_LINEUP, 1, true);
    EXPECT_EQ(strayAt.y, posIn(stray, frame->client).y);
    // Two line-ups, one before and one after the stray appeared, move the registered child down by
    // two field lines.
    EXPECT_EQ(kidAt.y + 2 * px_app()->fieldLineH, posIn(kids[0], frame->client).y);
    expectFresh("beside a window of its own");
}

// With the host's window manager kept, a child registers its own sink; one
// that asks for it is bracketed by the manager's notices; a level that
// becomes current again activates its frame with the manager.
TEST_F(Frame, ChildWindowsRegisterWithTheManagerAndLevelsActivate) {
    th::HostWmLog log;
    th::FakeWindowManager manager(log);
    th::FakeHostApp app(log, &manager);
    // The fake host app is set before the sinks register, so px_registerHostSinks reaches the fake
    // manager.
    H().hostApp = static_cast<IPxHostApp *>(&app);
    px_registerHostSinks();
    openFrame();
    // Opening the frame registers exactly one window with the manager.
    ASSERT_EQ(1u, manager.windows.size());
    // Returns only the manager's calls other than activation and clears the log, so each case
    // compares just the calls it caused.
    auto calls = [&] {
        std::vector<std::string> v;
        for (const std::string &c : log.calls)
            if (c.compare(0, 3, "wm.") == 0 && c != "wm.activate") v.push_back(c);
        log.calls.clear();
        return v;
    };
    using Calls = std::vector<std::string>;
    struct Case {
        bool notify;
        Calls added, removed;
    } cases[] = {
        {false, {"wm.registerWindow"}, {"wm.unregisterWindow"}},
        {true, {"wm.notify(0)", "wm.registerWindow"}, {"wm.unregisterWindow", "wm.notify(1)"}},
    };
    for (const Case &c : cases) {
        calls();
        int object = 0;
        HWND w = childAt(10, 10);
        ASSERT_NE(nullptr, px_addChildWnd(w, &object, kPxChildPopup, c.notify));
        EXPECT_EQ(c.added, calls()) << c.notify;
        EXPECT_EQ(2u, manager.windows.size());
        EXPECT_TRUE(px_removeChildWnd(&object, kPxChildPopup));
        EXPECT_EQ(c.removed, calls()) << c.notify;
        DestroyWindow(w);
    }
    // Dropping the new level makes the one below current again. Its frame is then activated with
    // the manager exactly once.
    PxTopWnd *above = px_newTopWnd();
    log.calls.clear();
    px_dropTopWnd(above);
    EXPECT_EQ(std::vector<std::string>{"wm.activate"}, log.calls);
    log.calls.clear();
    px_unregisterHostSinks();
    // Unregistering the sinks removes the frame's window and sets the module sink to null. The
    // manager's refs are expected to read 1 afterwards.
    EXPECT_EQ((Calls{"wm.unregisterWindow", "wm.registerModuleSink(null)"}), calls());
    EXPECT_TRUE(manager.windows.empty());
    EXPECT_EQ(1, manager.refs);
    // The fake app lives on this test's stack, so the host pointer is cleared before it goes out
    // of scope.
    H().hostApp = nullptr;
}

// The active dialog's tooltip stays at its dialog when the frame moves.
TEST_F(Frame, TheActiveDialogsTipFollowsTheFrame) {
    openFrame();
    HWND w = childAt(40, 30);
    int object = 0;
    ASSERT_NE(nullptr, px_addChildWnd(w, &object, kPxChildDialog));
    // The tip belongs to the active dialog child. Moving the frame by 30 and 20 must move the tip
    // by the same amounts.
    HWND tip = px_createToolTip(w, "tip", nullptr, 0, false);
    ASSERT_NE(nullptr, tip);
    H().pump();
    RECT before, after, f;
    GetWindowRect(tip, &before);
    GetWindowRect(frame->wnd, &f);
    SetWindowPos(frame->wnd, nullptr, f.left + 30, f.top + 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    H().pump();
    GetWindowRect(tip, &after);
    EXPECT_EQ(before.left + 30, after.left);
    EXPECT_EQ(before.top + 20, after.top);
    DestroyWindow(tip);
    // The child is removed from the registry before its window is destroyed.
    px_removeChildWnd(&object, kPxChildDialog);
    DestroyWindow(w);
}

TEST_F(Frame, GridCellsOfNestedDialogsBecomeClientPositions) {
    openFrame(80, 25);
    PxApp *app = px_app();
    int sx = app->stepX, sy = app->stepY;
    HWND outerWnd = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 5 * sx, 2 * sy, 40 * sx,
                                    15 * sy, frame->client, nullptr, nullptr, nullptr);
    HWND innerWnd = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 3 * sx, 3 * sy, 10 * sx, 5 * sy,
                                    outerWnd, nullptr, nullptr, nullptr);
    PxGridBox outer, inner;
    // The outer box spans columns 5 to 45 and rows 2 to 17, with a border. The inner box lies
    // within it and has outer as its parent.
    outer.wnd = outerWnd, outer.firstCol = 5, outer.lastCol = 45, outer.firstRow = 2, outer.lastRow = 17;
    outer.border = true;
    inner.wnd = innerWnd, inner.firstCol = 8, inner.lastCol = 18, inner.firstRow = 5, inner.lastRow = 10;
    inner.parent = &outer;
    RECT ow;
    GetWindowRect(outerWnd, &ow);
    MapWindowPoints(nullptr, frame->client, reinterpret_cast<POINT *>(&ow), 2);
    POINT oc = {0, 0};
    MapWindowPoints(outerWnd, frame->client, &oc, 1);
    RECT iw;
    GetWindowRect(innerWnd, &iw);
    MapWindowPoints(nullptr, frame->client, reinterpret_cast<POINT *>(&iw), 2);
    struct Case {
        const PxGridBox *box;
        int col, row, got;
        LONG x, y;
    } cases[] = {
        {&outer, 5, 2, kPxGridX | kPxGridY, ow.left, ow.top},
        {&outer, 10, 4, kPxGridX | kPxGridY, (10 - 5 - 1) * sx + oc.x, (4 - 2 - 1) * sy + oc.y},
        {&outer, 47, 19, kPxGridX | kPxGridY, (47 - 45 - 1) * sx + ow.right, (19 - 17 - 1) * sy + ow.bottom},
        {&outer, 45, 17, 0, -1, -1},
        {&outer, 4, 1, 0, -1, -1},
        // Found in the outer dialog: the asked dialog's own place is added.
        {&inner, 6, 3, kPxGridX | kPxGridY, (6 - 5 - 1) * sx + oc.x + iw.left, (3 - 2 - 1) * sy + oc.y + iw.top},
    };
    for (const Case &c : cases) {
        POINT p = {-1, -1};
        EXPECT_EQ(c.got, px_gridToClient(c.box, c.col, c.row, &p)) << c.col;
        EXPECT_EQ(c.x, p.x) << c.col;
        EXPECT_EQ(c.y, p.y) << c.row;
    }
    // An editor's cells: inside, before and beyond its client area.
    struct Cell {
        LONG x, y;
        int inside;
        LONG col, row;
    } cells[] = {{0, 0, 1, 0, 0}, {app->editorCharW * 3, app->editorLineH * 2, 1, 3, 2}, {-5, 3, 0, -1, 0},
                 {100000, 100000, 0, 80, 25}};
    for (const Cell &c : cells) {
        POINT p = {c.x, c.y};
        EXPECT_EQ(c.inside, px_editorCellAt(outerWnd, 80, 25, &p));
        EXPECT_EQ(c.col, p.x);
        EXPECT_EQ(c.row, p.y);
    }
    DestroyWindow(outerWnd);
}

// The frame is made with its rebar and the menu bar in it, showing the
// placeholder item " "; the size made for a grid leaves room for the bar,
// so the client window holds the grid asked for.
TEST_F(Frame, TheFrameIsMadeWithItsMenuBarAndHoldsItsGrid) {
    openFrame(60, 20);
    EXPECT_TRUE(IsWindowVisible(frame->rebar));
    HWND bar = GetDlgItem(frame->rebar, kPxMenuBarId);
    // The menu bar is the rebar's child with kPxMenuBarId and is the same window the frame
    // records.
    ASSERT_EQ(frame->menuBar, bar);
    char cls[32] = {}, text[8] = {};
    GetClassNameA(bar, cls, sizeof cls);
    EXPECT_STREQ("QVUI:MenuBar", cls);
    ASSERT_EQ(1, SendMessageA(bar, TB_BUTTONCOUNT, 0, 0));
    SendMessageA(bar, TB_GETBUTTONTEXTA, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(" ", text);
    RECT rb;
    GetWindowRect(frame->rebar, &rb);
    // The rebar is at least one menu line high, and the client window starts directly below it.
    EXPECT_GE(rb.bottom - rb.top, GetSystemMetrics(SM_CYMENU));
    EXPECT_EQ(rb.bottom - rb.top, posIn(frame->client, frame->wnd).y);
    EXPECT_EQ(60, frame->columns);
    EXPECT_EQ(20, frame->rows);
}

// The rebar reports a new height of its own: the client window follows,
// and neither bar is told to size itself again.
TEST_F(Frame, ARebarHeightChangeMovesTheClientWithoutResizingTheBars) {
    openFrame(60, 20);
    // Static storage is used because captureless lambdas are needed to become WNDPROCs. The
    // subclassed procedures count WM_SIZE on both bars and then hand every message on.
    static WNDPROC s_rebarProc, s_statusProc;
    static int s_sizes;
    s_sizes = 0;
    s_rebarProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
        frame->rebar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(static_cast<WNDPROC>([](HWND w, UINT msg, WPARAM wp, LPARAM lp) CALLBACK -> LRESULT {
            if (msg == WM_SIZE) ++s_sizes;
            return CallWindowProcA(s_rebarProc, w, msg, wp, lp);
        }))));
    s_statusProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
        frame->status, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(static_cast<WNDPROC>([](HWND w, UINT msg, WPARAM wp, LPARAM lp) CALLBACK -> LRESULT {
            if (msg == WM_SIZE) ++s_sizes;
            return CallWindowProcA(s_statusProc, w, msg, wp, lp);
        }))));
    // The client is shrunk to 10x10 at the origin so that the relayout is visible afterwards.
    MoveWindow(frame->client, 0, 0, 10, 10, FALSE);
    NMHDR hdr{frame->rebar, static_cast<UINT_PTR>(GetDlgCtrlID(frame->rebar)), static_cast<UINT>(RBN_HEIGHTCHANGE)};
    SendMessageA(frame->wnd, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
    // The height-change notice must relayout the client without sending WM_SIZE to either bar.
    EXPECT_EQ(0, s_sizes);
    RECT rb;
    GetWindowRect(frame->rebar, &rb);
    EXPECT_EQ(rb.bottom - rb.top, posIn(frame->client, frame->wnd).y);
    // The client grew back past 10 pixels and still ends above the status bar.
    EXPECT_GT(posIn(frame->status, frame->wnd).y, posIn(frame->client, frame->wnd).y + 10);
    // The original procedures are restored before the frame is freed.
    SetWindowLongPtrA(frame->rebar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s_rebarProc));
    SetWindowLongPtrA(frame->status, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s_statusProc));
}

// A piece of the frame that cannot be made shows its own box, and only that.
TEST_F(Frame, AFailedFramePieceShowsOnlyItsOwnBox) {
    th::MessageBoxCatcher boxes;
    // A CBT hook that returns nonzero on HCBT_CREATEWND cancels creation. Here only windows of the
    // status bar class are vetoed.
    HHOOK veto = SetWindowsHookExA(WH_CBT, [](int code, WPARAM wParam, LPARAM lParam) CALLBACK -> LRESULT {
        char c[32] = {};
        if (code == HCBT_CREATEWND && GetClassNameA(reinterpret_cast<HWND>(wParam), c, sizeof c) &&
            !lstrcmpiA(c, STATUSCLASSNAMEA))
            return 1;
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }, nullptr, GetCurrentThreadId());
    PxFrame *f = px_createFrame("Test", 10, 10, 400, 300, nullptr);
    // The hook is removed before any assertion, so later windows are not vetoed.
    UnhookWindowsHookEx(veto);
    EXPECT_EQ(nullptr, f);
    ASSERT_EQ(1u, boxes.seen.size());
    // The whole frame fails, with exactly one box, captioned by the status bar's creation failure.
    EXPECT_EQ(L"px_createStatusBar: CreateWindowEx() failed!", boxes.seen[0].caption);
}

// The menu bar's class registration reports a failure in a plain box
// without owner, even while a frame is there to own one.
TEST_F(Frame, AFailedMenuBarClassRegistrationBoxHasNoOwner) {
    openFrame();
    WNDCLASSA taken = {};
    taken.lpfnWndProc = DefWindowProcA;
    taken.hInstance = px_app()->instance;
    taken.lpszClassName = "PxTakenClass";
    ASSERT_TRUE(RegisterClassA(&taken));
    // A window of the class keeps it from being unregistered.
    HWND holder = CreateWindowExA(0, "PxTakenClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, taken.hInstance, nullptr);
    ASSERT_NE(nullptr, holder);
    static HWND s_owner;
    static int s_boxes;
    // The owner starts as a non-null value, so a recorded null can only come from the hook.
    s_owner = reinterpret_cast<HWND>(1);
    s_boxes = 0;
    th::MessageBoxCatcher catcher;
    HHOOK hook = SetWindowsHookExA(WH_CBT, [](int code, WPARAM wParam, LPARAM lParam) CALLBACK -> LRESULT {
        if (code == HCBT_CREATEWND) {
            char c[16] = {};
            GetClassNameA(reinterpret_cast<HWND>(wParam), c, sizeof c);
            // "#32770" is the dialog class that message boxes are created with. The hook records
            // the parent each box is given.
            if (!lstrcmpA(c, "#32770")) {
                s_owner = reinterpret_cast<CBT_CREATEWNDA *>(lParam)->lpcs->hwndParent;
                ++s_boxes;
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }, nullptr, GetCurrentThreadId());
    WNDCLASSA again = taken;
    // The failure returns -1. Each caption's %s is filled with the class name.
    EXPECT_EQ(-1, px_regWndClassCaptioned(&again, "UnregisterClass('%s') failed!", "RegisterClass('%s') failed!"));
    UnhookWindowsHookEx(hook);
    ASSERT_EQ(1, s_boxes);
    EXPECT_EQ(nullptr, s_owner);
    ASSERT_EQ(1u, catcher.seen.size());
    EXPECT_EQ(L"UnregisterClass('PxTakenClass') failed!", catcher.seen[0].caption);
    DestroyWindow(holder);
    // The holder goes first, so the class can then be unregistered.
    UnregisterClassA("PxTakenClass", taken.hInstance);
}

TEST_F(Frame, ModalLoopsAnswerTheEventWaitWith775) {
    openFrame();
    EXPECT_EQ(nullptr, px_modalLoopWindow());
    // The hooks are installed first. Once WM_ENTERSIZEMOVE reaches the frame, it is the modal loop
    // window until WM_EXITSIZEMOVE.
    px_installHooks();
    SendMessageA(frame->wnd, WM_ENTERSIZEMOVE, 0, 0);
    EXPECT_EQ(frame->wnd, px_modalLoopWindow());
    PxEvent e;
    // While the loop runs, the event wait returns at once with code 775.
    EXPECT_TRUE(px_readEvent(&e, -1));
    EXPECT_EQ(775, e.code);
    SendMessageA(frame->wnd, WM_EXITSIZEMOVE, 0, 0);
    EXPECT_EQ(nullptr, px_modalLoopWindow());
    px_removeHooks();
}

TEST_F(Frame, SizeEventsReachTheServerAsOnePostedUpcall) {
    px_postEvent3(500, 0, 0, 77, 33, kPxModeQueue);
    px_postEvent(27, 0, 1, kPxModeDirect);
    PxEvent e;
    // The queued event comes out of the wait first, with p2 as 0. The direct one comes next from
    // polling, and an empty poll returns 0.
    EXPECT_EQ(500, px_hookWaitEvent(&e));
    EXPECT_EQ(0, e.p2);
    EXPECT_EQ(27, px_hookPollEvent(&e));
    EXPECT_EQ(0, px_hookPollEvent(&e));
    ASSERT_EQ(1u, H().upcalls.size());
    const th::Upcall &u = H().upcalls[0];
    EXPECT_EQ("PXTBL#0", u.table);
    EXPECT_EQ(104, u.code);
    EXPECT_FALSE(u.transact);
    // Only one upcall is recorded: a 32-bit zero, 77 and 33 as 16-bit little-endian values, then
    // one zero byte, sent without a transaction.
    EXPECT_EQ((th::ByteVec{0, 0, 0, 0, 77, 0, 33, 0, 0}), u.payload);
}

TEST_F(Frame, ScrollBarActionsBecomeScrollEvents) {
    HWND w = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VSCROLL | WS_HSCROLL, 0, 0, 200, 200, nullptr, nullptr,
                             nullptr, nullptr);
    SetScrollRange(w, SB_VERT, 0, 100, FALSE);
    SetScrollRange(w, SB_HORZ, 0, 100, FALSE);
    struct Row {
        bool vertical, track;
        int request, thumb, code, p2, pos;
    } rows[] = {
        {true, false, SB_LINEDOWN, 0, 504, 0, 0},      {true, false, SB_THUMBPOSITION, 40, 504, 40, 40},
        {true, false, SB_THUMBTRACK, 60, 504, 0, 40},  {true, true, SB_THUMBTRACK, 60, 504, 60, 60},
        {false, false, SB_PAGELEFT, 0, 503, 0, 0},     {false, false, SB_THUMBPOSITION, 7, 503, 7, 7},
    };
    for (const Row &r : rows) {
        int bar = r.vertical ? SB_VERT : SB_HORZ;
        px_scrollBarEvent(w, bar, r.vertical, MAKEWPARAM(r.request, r.thumb), r.track);
        const PxEvent &e = H().added.back().event;
        EXPECT_EQ(r.code, e.code);
        EXPECT_EQ(r.request, e.p1);
        EXPECT_EQ(r.p2, e.p2);
        EXPECT_EQ(r.pos, GetScrollPos(w, bar));
    }
    DestroyWindow(w);
}

TEST_F(Frame, CharactersReachTheServerInTheOemCodePage) {
    struct Row {
        unsigned char ansi, oem;
    } rows[] = {{'a', 'a'}, {0xC0, 0x80}, {0xE0, 0xA0}, {0xB8, 0xF1}, {0xFF, 0xEF}};
    for (const Row &r : rows) {
        px_postCharEvent(r.ansi, kPxModeDirect);
        // Each ANSI byte posted must arrive as the listed OEM byte in the event's code.
        EXPECT_EQ(r.oem, H().added.back().event.code) << int(r.ansi);
    }
}

TEST_F(Frame, MouseEventsCarryGridCellsAndButtonBits) {
    openFrame();
    PxApp *app = px_app();
    H().added.clear();
    struct Step {
        int code, x, y, col, row, buttons;
    } steps[] = {{513, 3, 2, 3, 2, 1}, {517, 4, 2, 4, 2, 3}, {515, 4, 2, 4, 2, 2}, {518, 0, 0, 0, 0, 0}};
    for (const Step &s : steps)
        px_postMouseEventAt(frame->client, s.code, POINT{s.x * app->stepX + 1, s.y * app->stepY + 1}, 9, kPxModeDirect);
    ASSERT_EQ(4u, H().added.size());
    for (size_t i = 0; i < 4; ++i) {
        const PxEvent &e = H().added[i].event;
        EXPECT_EQ(steps[i].col, e.p1);
        EXPECT_EQ(steps[i].row, e.p2);
        EXPECT_EQ(9, e.p3);
        EXPECT_EQ(steps[i].buttons, e.p4);
    }
    px_postMouseEventAt(frame->client, 517, POINT{0, 0}, 0, kPxModeDirect);
    px_postEvent(27, 0, 0, kPxModeDirect);  // any other event clears the buttons
    px_postMouseEventAt(frame->client, 513, POINT{0, 0}, 0, kPxModeDirect);
    // The event in between cleared the bits, so a 513 after a 517 reports 1, not 3.
    EXPECT_EQ(1, H().added.back().event.p4);
    // A click on the frame's menu area: press and release at zero.
    H().added.clear();
    // A press in the menu area posts 513 and 515 at once, and the second has p1 0.
    SendMessageA(frame->wnd, WM_NCLBUTTONDOWN, HTMENU, 0);
    ASSERT_EQ(2u, H().added.size());
    EXPECT_EQ(513, H().added[0].event.code);
    EXPECT_EQ(515, H().added[1].event.code);
    EXPECT_EQ(0, H().added[1].event.p1);
}

TEST_F(Frame, TypeAheadKeepsSixteenFirstPressesAndReplaysThem) {
    openFrame();
    HWND dlg = childAt(10, 10, 200, 100);
    int obj = 0;
    px_addChildWnd(dlg, &obj, kPxChildDialog);
    const int keys[17] = {VK_F2, VK_F3, VK_F4, VK_F5, VK_F6, VK_F7, VK_F8, VK_F9, VK_F10,
                          VK_F11, VK_F12, VK_PRIOR, VK_NEXT, VK_END, VK_HOME, VK_LEFT, VK_UP};
    // The keyboard state is cleared so that no modifier changes how the keys are read.
    SetKeyboardState(std::vector<BYTE>(256).data());
    H().added.clear();
    for (int i = 0; i < 17; ++i) {
        MSG m = keyMsg(dlg, static_cast<WPARAM>(keys[i]));
        // Every first press and every repeat is consumed with 1. The ring keeps the first sixteen
        // presses, drops the seventeenth and all repeats, and posts nothing while it queues.
        EXPECT_EQ(1, px_msgFilter(&m));
        m.lParam |= 1L << 30;  // the key held down repeats: dropped
        EXPECT_EQ(1, px_msgFilter(&m));
    }
    EXPECT_EQ(16, px_typeAheadCount());
    EXPECT_TRUE(H().added.empty());

    int running = 0;
    px_firstTopWnd()->runningDlg = &running;
    H().added.clear();
    // Twenty replays post only sixteen events, from code 316 for F2 to 331 for VK_LEFT. Replays on
    // an empty ring add nothing.
    for (int i = 0; i < 20; ++i) px_replayTypeAhead(dlg);
    ASSERT_EQ(16u, H().added.size());
    EXPECT_EQ(316, H().added[0].event.code);
    EXPECT_EQ(331, H().added[15].event.code);
    EXPECT_EQ(0, px_typeAheadCount());

    // Ctrl+Break empties the ring and breaks even while the dialog is busy.
    px_firstTopWnd()->runningDlg = nullptr;
    MSG m = keyMsg(dlg, VK_F2);
    px_msgFilter(&m);
    EXPECT_EQ(1, px_typeAheadCount());
    BYTE ctrl[256] = {};
    ctrl[VK_CONTROL] = 0x80;
    // VK_CANCEL with Control held in the keyboard state is read as Ctrl+Break. The message is
    // consumed, the ring is emptied, and the host records one break and at least one input flush.
    SetKeyboardState(ctrl);
    MSG brk = keyMsg(dlg, VK_CANCEL);
    EXPECT_EQ(1, px_msgFilter(&brk));
    SetKeyboardState(std::vector<BYTE>(256).data());
    EXPECT_EQ(0, px_typeAheadCount());
    EXPECT_EQ(1, H().userBreaks);
    EXPECT_GE(H().flushInputs, 1);
    // A window outside the registry is not formkit's.
    MSG other = keyMsg(GetDesktopWindow(), VK_F2);
    // A window outside the registry is passed on with 0.
    EXPECT_EQ(0, px_msgFilter(&other));
}

TEST_F(Frame, UpcallsNameTheirTableAndTakeOnlyFourByteAnswers) {
    // Builds a responder whose answer has the given size, with v in its first four bytes. The
    // six-byte answer for 106 is refused, so that call returns -1.
    auto answer = [](int32_t v, size_t size = 4) {
        return [v, size](const th::Upcall &) {
            th::ByteVec b(size, 0);
            std::memcpy(b.data(), &v, 4);
            return std::optional<th::ByteVec>(b);
        };
    };
    H().respond("PXTBL#3", 102, answer(11));
    H().respond("PXTBL#3", 105, answer(12));
    H().respond("PXTBL#3", 106, answer(13, 6));
    H().respond("PXTBL#3", 107, answer(14));
    H().respond("PXTBL#0", 108, answer(15));
    H().respond("PXTBL#255", 103, answer(16));
    H().respond("PXTBL#5", 103, answer(17));
    H().respond("PXTBL#3", 104, answer(18));
    struct Case {
        int result, expected, code;
        th::ByteVec payload;
    } cases[] = {
        {px_upcallMenuQuery(3, 0x01020304, 7), 11, 102, {4, 3, 2, 1, 7, 0, 0, 0}},
        {px_upcallColumnShow(3, 9, 2, 1), 12, 105, {9, 0, 0, 0, 2, 0, 1, 0}},
        {px_upcallLayoutChanged(3, 9), -1, 106, {9, 0, 0, 0}},
        {px_upcallColumnMove(3, 9, 4, -1), 14, 107, {9, 0, 0, 0, 4, 0, 0xff, 0xff}},
        {px_upcallDlgCallback(66), 15, 108, {66, 0, 0, 0}},
        {px_upcallHelp(300), 16, 103, {0x2c, 1, 0, 0}},
        {(px_setCurObjNum(5), px_upcallHelp(1)), 17, 103, {1, 0, 0, 0}},
        {px_upcallNotify(3, 9, 80, 25, 1), 18, 104, {9, 0, 0, 0, 80, 0, 25, 0, 1}},
        {px_upcallMenuQuery(4, 1, 1), 0, 102, {1, 0, 0, 0, 1, 0, 0, 0}},
    };
    // One upcall per case, the last one included, even though nobody answers it and it returns 0.
    ASSERT_EQ(sizeof cases / sizeof cases[0], H().upcalls.size());
    for (size_t i = 0; i < H().upcalls.size(); ++i) {
        EXPECT_EQ(cases[i].expected, cases[i].result) << i;
        EXPECT_EQ(cases[i].code, H().upcalls[i].code) << i;
        EXPECT_EQ(cases[i].payload, H().upcalls[i].payload) << i;
        EXPECT_TRUE(H().upcalls[i].transact);
    }
    // Help with current object -1 names PXTBL#255. After px_setCurObjNum(5) it names PXTBL#5. The
    // dialog callback always uses PXTBL#0.
    EXPECT_EQ("PXTBL#255", H().upcalls[5].table);
    EXPECT_EQ("PXTBL#5", H().upcalls[6].table);
    EXPECT_EQ("PXTBL#4", H().upcalls[8].table);
}

TEST_F(Frame, MenuDescriptionsArriveInBoundedChunks) {
    std::vector<unsigned char> desc(20000);
    for (size_t i = 0; i < desc.size(); ++i) desc[i] = static_cast<unsigned char>(i * 7);
    size_t sent = 0;
    int32_t claim = 0;  // when set, the server claims more than it sends
    // The responder reads the object and the wanted size, then answers with a 32-bit count
    // followed by at most that many bytes of the description still unsent.
    H().respond("PXTBL#2", 100, [&](const th::Upcall &u) {
        WireReader r(u.payload.data(), u.payload.size());
        r.i32();
        size_t want = static_cast<size_t>(r.i32());
        size_t n = std::min(want, desc.size() - sent);
        th::ByteVec b(4 + n);
        int32_t said = claim ? claim : static_cast<int32_t>(n);
        std::memcpy(b.data(), &said, 4);
        std::memcpy(b.data() + 4, desc.data() + sent, n);
        sent += n;
        return std::optional<th::ByteVec>(b);
    });
    std::vector<unsigned char> out;
    ASSERT_TRUE(px_upcallMenuBlob(2, 44, 20000, &out));
    EXPECT_EQ(desc, out);
    ASSERT_EQ(3u, H().upcalls.size());
    for (const th::Upcall &u : H().upcalls)
        EXPECT_EQ((th::ByteVec{44, 0, 0, 0, 0x40, 0x1f, 0, 0}), u.payload);

    sent = 0;
    claim = 0x7fffffff;
    // A count claiming more than was sent is still assembled from the bytes the answer holds.
    ASSERT_TRUE(px_upcallMenuBlob(2, 44, 20000, &out));
    EXPECT_EQ(desc, out);
    sent = 0;
    claim = -1;
    // A negative count fails the whole fetch.
    EXPECT_FALSE(px_upcallMenuBlob(2, 44, 20000, &out));
    EXPECT_FALSE(px_upcallMenuBlob(9, 44, 100, &out));  // nobody answers
}

TEST_F(Frame, StatusBarsLayTheirPanesOutAndKeepTheirLimits) {
    openFrame();
    HWND host = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 600, 100, nullptr, nullptr, nullptr, nullptr);
    PxPaneSpec panes[] = {{5, 4}, {2, 3}, {-1, 2}};
    HWND bar = px_createStatusBar(host, false, false, panes, 3);
    ASSERT_NE(nullptr, bar);
    // Dialog bar: 2, 5, the filler, then -1 at the right-hand end.
    EXPECT_EQ(0, px_statusPartOf(bar, 2));
    EXPECT_EQ(1, px_statusPartOf(bar, 5));
    EXPECT_EQ(3, px_statusPartOf(bar, -1));
    int edges[8] = {};
    ASSERT_EQ(4, SendMessageA(bar, SB_GETPARTS, 8, reinterpret_cast<LPARAM>(edges)));
    RECT rc;
    GetClientRect(bar, &rc);
    // A width counts in grid steps plus 6 pixels. Pane 2's width of 3 with a step of 11 puts the
    // first edge at 39. The last edge is the bar's right side.
    EXPECT_EQ(3 * px_app()->stepX + 6, edges[0]);
    EXPECT_EQ(rc.right, edges[3]);
    px_setStatusPane(bar, 5, "five", nullptr, 2);
    EXPECT_EQ("five", px_statusPaneText(bar, 5));
    // Pane 1 stays without borders through every later layout.
    ASSERT_EQ(0, px_addStatusPane(bar, 1, 3, -1));
    px_layoutStatusBar(bar);
    WPARAM part1 = static_cast<WPARAM>(px_statusPartOf(bar, 1));
    EXPECT_TRUE(HIWORD(SendMessageA(bar, SB_GETTEXTLENGTHA, part1, 0)) & SBT_NOBORDERS);
    EXPECT_FALSE(HIWORD(SendMessageA(bar, SB_GETTEXTLENGTHA, part1 + 1, 0)) & SBT_NOBORDERS);

    // Adding panes stops at kPxPaneLimit. One more is answered with kPxPaneLimit + 1, and existing
    // texts survive.
    for (int id = 10; id < 80; ++id) px_addStatusPane(bar, id, 1, -1);
    EXPECT_EQ(kPxPaneLimit, px_statusPanesOf(bar)->count);
    EXPECT_EQ(kPxPaneLimit + 1, px_addStatusPane(bar, 200, 1, -1));
    EXPECT_EQ("five", px_statusPaneText(bar, 5));
    px_destroyStatusBar(bar);
    DestroyWindow(host);

    // Layout records: a size that disagrees with the record is refused.
    std::vector<unsigned char> all = px_getStatusLayout(frame->status, -1);
    // The frame's bar holds five panes, and its full layout record is 2 + 5 * 4 bytes long.
    ASSERT_EQ(2u + 5 * 4, all.size());
    // A size that differs from the record, shorter or longer, is refused and leaves the pane count
    // at 5.
    EXPECT_FALSE(px_setStatusLayout(frame->status, -1, all.data(), 3));
    std::vector<unsigned char> longer = all;
    longer.resize(all.size() + 4);
    EXPECT_FALSE(px_setStatusLayout(frame->status, -1, longer.data(), longer.size()));
    EXPECT_EQ(5, px_statusPanesOf(frame->status)->count);
    std::vector<unsigned char> one = px_getStatusLayout(frame->status, 33);
    one[4] = 77;  // pane 33 gets width 77; the others keep theirs
    EXPECT_TRUE(px_setStatusLayout(frame->status, 33, one.data(), one.size()));
    // The width set for pane 33 lands in slot 4 of the widths.
    EXPECT_EQ(77, px_statusPanesOf(frame->status)->widths[4]);
    // A single pane's record is 6 bytes. An unknown pane gives an empty record.
    EXPECT_EQ(1u, px_getStatusLayout(frame->status, 1).size() / 6);
    EXPECT_TRUE(px_getStatusLayout(frame->status, 99).empty());
}

TEST_F(Frame, TabClicksAskTheServerAndTooltipsShow) {
    openFrame();
    PxTab tab;
    // The labels are separated by newlines, so three items are created.
    ASSERT_TRUE(px_createTab(frame->client, RECT{10, 10, 400, 200}, "One\nTwo\nThree", &tab));
    EXPECT_EQ(3, SendMessageA(tab.wnd, TCM_GETITEMCOUNT, 0, 0));
    RECT item;
    SendMessageA(tab.wnd, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
    POINT at = {(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    POINT screen = at;
    ClientToScreen(tab.wnd, &screen);
    H().added.clear();
    // The click counts only where the real cursor is. The cursor is placed over item 1 to match
    // the message co-ordinates.
    SetCursorPos(screen.x, screen.y);
    SendMessageA(tab.wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    SendMessageA(tab.wnd, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    ASSERT_EQ(1u, H().added.size());
    // The click posts one event with code 377 and leaves the selection at 0. A change of selection
    // only comes through px_selectTab.
    EXPECT_EQ(377, H().added[0].event.code);
    EXPECT_EQ(0, SendMessageA(tab.wnd, TCM_GETCURSEL, 0, 0));
    // The cursor elsewhere: a miss refuses and tells the server nothing.
    SetCursorPos(0, 0);
    SendMessageA(tab.wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    SendMessageA(tab.wnd, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    EXPECT_EQ(1u, H().added.size());
    EXPECT_EQ(0, SendMessageA(tab.wnd, TCM_GETCURSEL, 0, 0));
    px_selectTab(tab.wnd, 2);
    EXPECT_EQ(2, SendMessageA(tab.wnd, TCM_GETCURSEL, 0, 0));

    for (bool balloon : {true, false}) {
        // The "~" is removed from the text, and the balloon flag decides TTS_BALLOON.
        HWND tip = px_createToolTip(frame->client, "A ~tip", "Title", 1, balloon);
        ASSERT_NE(nullptr, tip);
        H().pump();
        EXPECT_TRUE(IsWindowVisible(tip)) << balloon;
        EXPECT_EQ(balloon, (GetWindowLongA(tip, GWL_STYLE) & TTS_BALLOON) != 0);
        char text[64] = {};
        TOOLINFOA ti = {};
        ti.cbSize = TTTOOLINFOA_V2_SIZE;
        ti.hwnd = frame->client;
        ti.uId = kPxTipToolId;
        ti.lpszText = text;
        SendMessageA(tip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&ti));
        EXPECT_STREQ("A tip", text);
        DestroyWindow(tip);
    }
    px_destroyTab(&tab);
}

// With no terminal nobody can answer a popup or end an input: they end at
// once, a popup with the answer of one that could not be made.
TEST_F(Frame, ModalWaitsWithoutATerminalEndUnanswered) {
    openFrame();
    PxPanelPtr panel(px_allocPanel(0, 1, 0, 2, 2, 30, 8, 0, 255, 0));
    ASSERT_TRUE(panel);
    PxField *f = px_appendField(panel.get(), 1, 1, PXV_STRING, 20, 3, 2, 12, 1, 0);
    ASSERT_TRUE(f && px_fieldStoreText(f, "abc", 3));
    ASSERT_EQ(0, px_openDialog(panel.get()));
    panel->currentField = f;
    // Clearing both app pointers leaves nobody to answer, so every wait below ends at once.
    px_app()->appObj = nullptr;
    zam_host().app = nullptr;
    struct Case {
        int buttons;  // choice popups; -1 a message, -2 the field's input
        int expected;
    } cases[] = {{-1, -1}, {0, 27}, {2, 1}, {-2, -1}, {-3, 5}, {-4, 3}};
    for (const Case &c : cases) {
        PxEvent ev = {};
        // -3 and -4: choices whose default lies past the buttons answer it
        // as given (30 is button 3 with Escape allowed).
        int result = c.buttons == -2 ? px_editField(&ev, panel.get())
                     : c.buttons == -3 ? px_popupInput("Save?", "Yes\0No\0", 5, 6, 1, 0, "", "")
                     : c.buttons == -4 ? px_popupInput("Save?", "Yes\0No\0", 30, 6, 1, 0, "", "")
                     : c.buttons < 0 ? px_popupMessage("Note", 1, 0, "", "")
                                     : px_popupInput("Save?", c.buttons ? "Yes\0No\0" : "", 1, 6, 1, 0, "", "");
        EXPECT_EQ(c.expected, result) << c.buttons;
    }
    // Both pointers are restored before the dialog is closed.
    px_app()->appObj = zam_host().app = H().app();
    px_closeDialog(panel.get());
}

// Buttons take the text font and edit fields the field font: whether a
// field's text is converted for display follows the font of its own
// control. (No font under Wine has the OEM character set: the record says so.)
TEST_F(Frame, FieldTextsFollowTheCharacterSetOfTheirControlsFont) {
    openFrame();
    PxPanelPtr panel(px_allocPanel(0, 2, 0, 2, 2, 30, 8, 0, 255, 0));
    ASSERT_TRUE(panel);
    PxField *button = px_appendField(panel.get(), 3, 1, PXV_STRING, 10, 3, 2, 8, 1, 0);
    PxField *edit = px_appendField(panel.get(), 1, 2, PXV_STRING, 10, 3, 4, 8, 1, 0);
    const char oem[] = "\x8e\x8a";  // code page 866
    ASSERT_TRUE(button && edit && px_fieldStoreText(button, oem, 2) && px_fieldStoreText(edit, oem, 2));
    // Only the text font is marked as OEM here. The button, which uses the text font, keeps its
    // bytes, while the edit field's text is converted.
    px_app()->oemFont[kPxTextFont] = 1;
    ASSERT_EQ(0, px_openDialog(panel.get()));
    PxDialog *d = px_dialogOfPanel(panel.get());
    // The fields come in append order: the button first, then the edit field.
    ASSERT_TRUE(d && d->fields.size() == 2);
    EXPECT_EQ(oem, px_windowText(d->fields[0].hwnd));
    EXPECT_EQ("\xce\xca", px_windowText(d->fields[1].hwnd));
    px_closeDialog(panel.get());
}

// One picture of a frame with its status bar and tabs, for people to look at.
TEST_F(Frame, ScreenshotOfAFrameWithStatusBarAndTabs) {
    openFrame(70, 18);
    PxTab tab;
    RECT c;
    GetClientRect(frame->client, &c);
    // A tab control fills the client below y 40 with an 8-pixel margin on each side.
    ASSERT_TRUE(px_createTab(frame->client, RECT{8, 40, c.right - 8, c.bottom - 8}, "General\nDetails\nHistory", &tab));
    px_setStatusText("Ready");
    px_addStatusPane(frame->status, 5, 80, -1);
    px_setStatusPane(frame->status, 5, "Pane 5", nullptr, 2);
    SetForegroundWindow(frame->wnd);
    // Frame, client and children are all redrawn before the capture, so the bitmap shows a fully
    // painted window.
    RedrawWindow(frame->wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    H().pump();
    // The test only checks that something more than 4 bytes was written.
    EXPECT_GT(th::saveWindowBitmap(frame->wnd, "frame_screenshot.bmp").size(), 4u);
    px_destroyTab(&tab);
}

}  // namespace
