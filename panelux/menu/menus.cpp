/*
 * Keeps the server's menus, popup or bar, as PxMenu records whose item arrays are mirrored into
 * native Win32 menus, with each native item's data pointing back at its PxMenuItemRec. Requests
 * create a menu, add, insert, enable and delete items, destroy it, or track it. Tracking runs
 * TrackPopupMenuEx for popups or the frame's bar loop for bars, then writes an event reply. The
 * window callbacks lower down read the record back from native item data and check with
 * menuHolding that it still belongs to a live menu. The held and destroyed flags put off deleting
 * a menu while a tracking loop or server upcall may destroy it from inside.
 */
#include "menus.h"

#include <functional>
#include <new>

#include "app.h"
#include "dialog.h"
#include "events.h"
#include "frame.h"
#include "labels.h"
#include "menubar.h"
#include "module.h"
#include "registry.h"
#include "status.h"
#include "upcalls.h"
#include "wndutil.h"

namespace {

// Descriptions and submenus beyond this are refused rather than allocated.
constexpr size_t kMaxPacked = 16u << 20;

uint16_t g_nextCommand;
const char kMenuPanelName[] = "$MENU$";

// Module-wide, never 0: 0 is what TrackPopupMenu answers for no choice.
UINT nextCommand() {
    // Past 65535 the counter wraps to 0, which is skipped, so the next id is 1.
    if (++g_nextCommand == 0) ++g_nextCommand;
    return g_nextCommand;
}

// Every menu lives in the module's object table under its request handle; menuHolding and
// px_freeMenus scan the same table.
PxObjTable &objects() { return px_module().objects; }

PxMenu *menuOf(int32_t handle) { return static_cast<PxMenu *>(objtab_find(&objects(), handle, PxObjKind::Menu)); }

// Pointers read back from native item data are checked here before they are used as this menu's
// records: the main array first, then each block added later.
bool holds(const PxMenu *menu, const PxMenuItemRec *item) {
    if (px_menuHoldsItem(menu->items, item)) return true;
    for (const auto &block : menu->extras)
        if (px_menuHoldsItem(*block, item)) return true;
    return false;
}

std::string displayText(const PxMenuItemRec &item) {
    std::string marked = px_markMenuHotkey(item);
    // The zero-filled buffer is twice the text plus 8 bytes (28 bytes for 10 characters), so it
    // stays terminated and px_makeMenuText gets the whole size as its capacity to rewrite in
    // place.
    std::vector<char> buf(marked.size() * 2 + 8, 0);
    marked.copy(buf.data(), marked.size());
    px_makeMenuText(buf.data(), buf.size());
    return px_oemToAnsi(buf.data());
}

// Declared ahead because insertNative fills loaded submenus through fillNative, which calls
// insertNative again.
void fillNative(HMENU native, std::vector<PxMenuItemRec> &items, UINT at);

// Inserts one item at position at (-1: the end); deleted items are left out.
void insertNative(HMENU native, PxMenuItemRec &item, UINT at) {
    // A deleted item gets no native entry, so native positions can differ from array indexes;
    // nativeOf therefore searches by item data, not by index.
    if (item.deleted()) return;
    MENUITEMINFOA mi = {};
    mi.cbSize = sizeof mi;
    if (px_isMenuSeparator(item.text)) {
        mi.fMask = MIIM_FTYPE | MIIM_DATA;
        mi.fType = MFT_SEPARATOR;
        // Separators carry their record too, so nativeOf can find them when they are deleted
        // later.
        mi.dwItemData = reinterpret_cast<ULONG_PTR>(&item);
        InsertMenuItemA(native, at, TRUE, &mi);
        return;
    }
    std::string text = displayText(item);
    mi.fMask = MIIM_STRING | MIIM_ID | MIIM_DATA | MIIM_STATE;
    // The string only has to live until InsertMenuItemA, which copies it into the menu.
    mi.dwTypeData = &text[0];
    // Every insertion takes a fresh id, so an item put back after deletion gets a new one; lookups
    // by command therefore go through the item data.
    mi.wID = nextCommand();
    mi.dwItemData = reinterpret_cast<ULONG_PTR>(&item);
    mi.fState = item.grayed() ? MFS_GRAYED : MFS_ENABLED;
    if (item.isSubmenu()) {
        HMENU sub = CreatePopupMenu();
        if (sub) {
            MENUINFO info = {};
            info.cbSize = sizeof info;
            info.fMask = MIM_MENUDATA;
            // The popup's own menu data names the item that opens it; px_menuInitPopup reads it
            // when the popup is about to show.
            info.dwMenuData = reinterpret_cast<ULONG_PTR>(&item);
            SetMenuInfo(sub, &info);
            // Only submenus that are already loaded are filled now; a NotLoaded one stays empty
            // until px_menuInitPopup asks the server for it.
            if (item.sub == PxSubItems::Loaded) fillNative(sub, item.subItems, static_cast<UINT>(-1));
            mi.fMask |= MIIM_SUBMENU;
            mi.hSubMenu = sub;
        }
    }
    // A popup made above belongs to no menu if the insertion fails, so it is destroyed here.
    if (!InsertMenuItemA(native, at, TRUE, &mi) && mi.hSubMenu) DestroyMenu(mi.hSubMenu);
}

void fillNative(HMENU native, std::vector<PxMenuItemRec> &items, UINT at) {
    for (PxMenuItemRec &item : items) {
        int before = GetMenuItemCount(native);
        insertNative(native, item, at);
        // Positions advance by the entries actually added, zero for deleted items. Three items at
        // 2 with the middle one deleted land at 2 and 3, in order.
        if (at != static_cast<UINT>(-1)) at += static_cast<UINT>(GetMenuItemCount(native) - before);
    }
}

// The native menu and position of the item carrying this record.
bool nativeOf(HMENU native, const PxMenuItemRec *item, HMENU *owner, UINT *pos) {
    // Depth-first over the native menu and its submenus; owner and pos come back as a by-position
    // address for EnableMenuItem, DeleteMenu or GetSubMenu.
    int n = GetMenuItemCount(native);
    for (int i = 0; i < n; ++i) {
        MENUITEMINFOA mi = {};
        mi.cbSize = sizeof mi;
        mi.fMask = MIIM_DATA | MIIM_SUBMENU;
        // Entries whose info cannot be read are skipped rather than ending the search.
        if (!GetMenuItemInfoA(native, static_cast<UINT>(i), TRUE, &mi)) continue;
        if (mi.dwItemData == reinterpret_cast<ULONG_PTR>(item)) {
            *owner = native;
            *pos = static_cast<UINT>(i);
            return true;
        }
        if (mi.hSubMenu && nativeOf(mi.hSubMenu, item, owner, pos)) return true;
    }
    return false;
}

PxMenuItemRec *dataOfCommand(HMENU native, UINT command) {
    MENUITEMINFOA mi = {};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_DATA;
    // The pointer comes back unchecked; callers must vet it with holds or menuHolding before using
    // it.
    if (!GetMenuItemInfoA(native, command, FALSE, &mi)) return nullptr;
    return reinterpret_cast<PxMenuItemRec *>(mi.dwItemData);
}

// The unpacking of a block of items whose description came with the request
// or from the server.
bool unpackBlock(const unsigned char *data, size_t length, int count, int32_t total, int32_t textBytes, bool loading,
                 std::vector<PxMenuItemRec> *out) {
    // Negative counts are refused here before they would turn into huge size_t budgets.
    if (total < 0 || textBytes < 0) return false;
    WireReader r(data, length);
    PxMenuBudget budget{static_cast<size_t>(total), static_cast<size_t>(textBytes)};
    return px_unpackMenuItems(r, count, loading, budget, out);
}

int menuLoadingMode() {
    PxApp *app = px_app();
    // With no app the mode is 1, which counts as nonzero: submenus are then never fetched lazily
    // by px_menuInitPopup.
    return app ? app->menuLoadingMode : 1;
}

// The menu whose native popup (or one of its submenus) holds the record.
PxMenu *menuHolding(const PxMenuItemRec *item) {
    PxObjTable &t = objects();
    // A nonzero handle marks a used slot; only Menu entries are considered, and the first one
    // holding the record wins.
    for (int i = 0; i < t.count; ++i) {
        const PxObjEntry &e = t.entries[static_cast<size_t>(i)];
        if (e.handle && e.kind == PxObjKind::Menu && holds(static_cast<PxMenu *>(e.object), item))
            return static_cast<PxMenu *>(e.object);
    }
    return nullptr;
}

void destroyMenu(PxMenu *menu) {
    // Its loop (a request came while it ran) ends before its items go.
    if (menu->inMenuMode) EndMenu();
    // Each step undoes one thing set up in px_onCreateMenu or tracking. DestroyMenu also destroys
    // the native submenus under it.
    if (menu->frame) px_popFrameMenu(menu);
    if (menu->native) DestroyMenu(menu->native);
    // Cleared so a record that stays alive because it is held shows no native menu to
    // px_onTrackMenu or px_menuCommand.
    menu->native = nullptr;
    objtab_removeObject(&objects(), menu);
    // A holder (px_onTrackMenu, px_menuInitPopup) deletes the record itself once it lets go and
    // sees this flag.
    if (menu->held) menu->destroyed = true;
    else delete menu;
}

PxPanelPtr menuPanel() {
    // Every menu owns a panel with all-zero geometry, told apart from other panels by name and the
    // menu option bit.
    PxPanelPtr p(px_allocPanel(0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    if (!p) return p;
    p->name = kMenuPanelName;
    p->options |= kPxPanelIsMenu;
    return p;
}

// The help line of a system-menu item, by its command.
const char *systemMenuHelp(UINT command) {
    // The low four bits of system commands are used by Windows itself, so they are masked off
    // before the compare.
    switch (command & 0xFFF0) {
    case SC_SIZE: return "Changes the size of the window";
    case SC_MOVE: return "Changes the position of the window";
    case SC_MINIMIZE: return "Minimizes the window to an icon";
    case SC_MAXIMIZE: return "Enlarges the window to full size";
    case SC_CLOSE: return "Closes the window and quits this application";
    case SC_RESTORE: return "Restores the window to normal size";
    default: return nullptr;
    }
}

void writeResult(WireWriter &w, int code) {
    // The reply is the last event with only its code replaced.
    PxEvent e = px_lastEvent();
    e.code = code;
    px_writeEventReply(w, e);
}

int trackPopup(PxMenu *menu, PxFrame *frame, const PxRequest &req) {
    PxApp *app = px_app();
    POINT at;
    if (!px_takePendingClick(&at)) {
        // With no pending click, the grid position is used. Column 3, row 2 with steps 8 and 16
        // gives (24, 16) in frame client coordinates.
        at = {menu->column * app->stepX, (menu->row - 1) * app->stepY};
        if (PxDialog *d = px_currentDialog()) {
            // Grid positions count from the dialog the user works in.
            POINT origin = {0, 0};
            MapWindowPoints(d->hwnd, frame->client, &origin, 1);
            at.x += origin.x;
            at.y += origin.y;
        }
        ClientToScreen(frame->client, &at);
        // The first item comes up selected, as with a keyboard menu.
        PostMessageA(frame->wnd, WM_KEYDOWN, VK_DOWN, 0);
    }
    // While set, destroyMenu ends this loop first and px_frameInMenuMode reports true for the
    // frame.
    menu->inMenuMode = true;
    UINT command = static_cast<UINT>(TrackPopupMenuEx(menu->native, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN,
                                                      at.x, at.y, frame->wnd, nullptr));
    menu->inMenuMode = false;
    int code = 0;
    // TrackPopupMenuEx answers 0 for no choice. A command that is not this menu's is sent back as
    // a dismissal, and 0 leaves the code at 0.
    PxMenuItemRec *item = command ? px_menuItemByCommand(menu, menu->native, command) : nullptr;
    if (item) {
        code = kPxEvMenuCommand;
        menu->lastChosen = item;
    } else if (command) {
        code = kPxEvMenuDismissed;
    }
    WireWriter w = req.writer();
    writeResult(w, code);
    // Only a command reply carries the item's command value and id after the event.
    if (code == kPxEvMenuCommand) {
        w.i32(item->command);
        w.i32(item->id);
    }
    return zam_replyLength(w);
}

int trackBar(PxMenu *menu, PxFrame *frame, bool firstOnly, const PxRequest &req) {
    px_flushTypeAhead();
    if (PxTopWnd *top = px_firstTopWnd()) top->eventMode = false;
    // Marks left by loops before this one (a popup tracked by request 22,
    // the system menu) are no dismissal of this loop.
    menu->tracking = 0;
    // While the bar loop runs, px_menuLoopEntered, px_menuLoopExited and px_menuCommand update
    // these fields.
    menu->pendingDismissal = false;
    menu->inMenuMode = true;
    px_setIndicatorsOff(frame->status, true);
    uint32_t frameSerial = frame->serial;
    px_menuBarTrackLoop(frame);
    PxEvent e = {};
    // Dismissals are skipped until another event comes. With firstOnly the first event of any kind
    // ends the wait, and so does a failing wait, leaving e as last filled.
    while (px_hookWaitEvent(&e) && e.code == kPxEvMenuDismissed && !firstOnly) {}
    menu->inMenuMode = false;
    menu->pendingDismissal = false;
    // The frame may have gone while the loop waited (a new one may sit at
    // its address); one still there has its bar suspended even when another
    // level became current meanwhile.
    if ((frame = px_frameBySerial(frameSerial))) {
        px_menuBarEndLoop(frame);
        px_setIndicatorsOff(frame->status, false);
    }
    WireWriter w = req.writer();
    writeResult(w, e.code);
    // lastCommand and lastChosen were set by px_menuCommand when the bar's choice arrived.
    if (e.code == kPxEvMenuCommand && menu->lastChosen) {
        w.i32(menu->lastCommand);
        w.i32(menu->lastChosen->id);
    }
    return zam_replyLength(w);
}

}  // namespace

PxMenuItemRec *px_menuItemById(PxMenu *menu, int32_t id) {
    // The main array is searched before the extra blocks in order, so a repeated id in a later
    // block is never found.
    if (PxMenuItemRec *it = px_findMenuItem(menu->items, id)) return it;
    for (auto &block : menu->extras)
        if (PxMenuItemRec *it = px_findMenuItem(*block, id)) return it;
    return nullptr;
}

PxMenuItemRec *px_menuItemByCommand(PxMenu *menu, HMENU native, UINT command) {
    PxMenuItemRec *item = dataOfCommand(native, command);
    return item && holds(menu, item) ? item : nullptr;
}

int px_onCreateMenu(const PxRequest &req) {
    WireReader r = req.reader();
    int32_t handle = r.i32(), number = r.i32();
    uint8_t column = r.u8(), row = r.u8(), popup = r.u8(), topCount = r.u8();
    uint16_t total = r.u16();
    int32_t textBytes = r.i32(), descId = r.i32();
    // total is unsigned here and needs no sign check. On failure the reply is -1, and the
    // unique_ptr frees the record.
    if (!r.ok() || textBytes < 0) return zam_replyInt(req, -1);
    std::unique_ptr<PxMenu> menu(new (std::nothrow) PxMenu);
    if (!menu) return zam_replyInt(req, -1);
    menu->handle = handle;
    menu->objNum = number;
    menu->prevObjNum = px_curObjNum();
    menu->popup = popup != 0;
    menu->column = column;
    menu->row = row;
    menu->topCount = topCount;
    menu->panel = menuPanel();
    if (!menu->panel) return zam_replyInt(req, -1);
    bool ok;
    PxRequest answer = req;
    // Id 0 means the description follows the header in the request. Otherwise its packed size is
    // computed, capped by kMaxPacked, and fetched from the server.
    if (descId == 0) {
        // Popups always unpack with the loading flag set; bars only when the loading mode is
        // nonzero.
        ok = unpackBlock(r.here(), r.left(), topCount, total, textBytes, menu->popup || menuLoadingMode() != 0,
                         &menu->items);
    } else {
        // A size of 0 is taken as refusal and nothing is fetched.
        size_t size = px_menuPackedSize(total, textBytes, kMaxPacked);
        std::vector<unsigned char> blob;
        ok = size > 0 && px_upcallMenuBlob(number, descId, static_cast<int>(size), &blob) &&
             unpackBlock(blob.data(), blob.size(), topCount, total, textBytes, menuLoadingMode() != 0, &menu->items);
        // The upcall may have moved the reply area: the answer goes where
        // the host now says it is, or nowhere.
        TAppObj *a = zam_host().app;
        answer.reply = a ? reinterpret_cast<unsigned char *>(a->fn->getReplyBuff(a, 4)) : nullptr;
        answer.replyCapacity = answer.reply ? 4 : 0;
        // With no reply area nothing is answered, and the unique_ptr frees the half-built menu.
        if (!answer.reply) return 0;
    }
    if (!ok) return zam_replyInt(answer, -1);
    menu->native = menu->popup ? CreatePopupMenu() : CreateMenu();
    if (!menu->native) return zam_replyInt(answer, -1);
    // Native item data point into menu->items, so this array must not grow or move its storage
    // after this fill.
    fillNative(menu->native, menu->items, static_cast<UINT>(-1));
    if (objtab_add(&objects(), handle, PxObjKind::Menu, menu.get()) != 0) {
        DestroyMenu(menu->native);
        return zam_replyInt(answer, -1);
    }
    // From here the object table owns the record, and destroyMenu frees it. Bars are also pushed
    // onto the frame.
    PxMenu *m = menu.release();
    if (!m->popup) px_pushFrameMenu(m);
    return zam_replyInt(answer, 0);
}

int px_onAddMenuItems(const PxRequest &req) {
    WireReader r = req.reader();
    int32_t handle = r.i32();
    uint8_t count = r.u8();
    int16_t total = r.i16();
    int32_t textBytes = r.i32();
    PxMenu *menu = r.ok() ? menuOf(handle) : nullptr;
    // Every outcome, failure included, answers 0.
    if (!menu || total < 0 || textBytes < 0) return zam_replyInt(req, 0);
    // Each block sits behind its own unique_ptr, so growing extras never moves the records that
    // native item data point at.
    auto block = std::make_unique<std::vector<PxMenuItemRec>>();
    if (!unpackBlock(r.here(), r.left(), count, total, textBytes, menuLoadingMode() != 0, block.get()))
        return zam_replyInt(req, 0);
    fillNative(menu->native, *block, static_cast<UINT>(-1));
    menu->extras.push_back(std::move(block));
    if (menu->frame) px_refreshFrameMenu(menu);
    return zam_replyInt(req, 0);
}

int px_onDestroyMenu(const PxRequest &req) {
    WireReader r = req.reader();
    int32_t handle = r.i32();
    if (PxMenu *menu = r.ok() ? menuOf(handle) : nullptr) destroyMenu(menu);
    return zam_replyInt(req, 0);
}

int px_onEnableMenuItem(const PxRequest &req) {
    WireReader r = req.reader();
    int32_t handle = r.i32(), id = r.i32();
    uint8_t enable = r.u8();
    PxMenu *menu = r.ok() ? menuOf(handle) : nullptr;
    PxMenuItemRec *item = menu ? px_menuItemById(menu, id) : nullptr;
    if (!item) return zam_replyInt(req, 0);
    // Only the disabled bit changes; the native state then follows grayed() of the updated record.
    if (enable) item->state = static_cast<int16_t>(item->state & ~kPxMenuDisabled);
    else item->state = static_cast<int16_t>(item->state | kPxMenuDisabled);
    HMENU owner;
    UINT pos;
    // An item with no native entry, deleted or not yet loaded, only has its state changed.
    if (nativeOf(menu->native, item, &owner, &pos))
        EnableMenuItem(owner, pos, MF_BYPOSITION | (item->grayed() ? MF_GRAYED : MF_ENABLED));
    if (menu->frame) px_refreshFrameMenu(menu);
    return zam_replyInt(req, 0);
}

int px_onDeleteMenuItem(const PxRequest &req) {
    WireReader r = req.reader();
    int32_t handle = r.i32(), id = r.i32();
    PxMenu *menu = r.ok() ? menuOf(handle) : nullptr;
    PxMenuItemRec *item = menu ? px_menuItemById(menu, id) : nullptr;
    if (!item) return zam_replyInt(req, 0);
    // The record stays in its array, marked, so px_onInsertMenuItems can put it back by id.
    // DeleteMenu on a submenu item also destroys its native popup.
    item->state = static_cast<int16_t>(item->state | kPxMenuDeleted);
    HMENU owner;
    UINT pos;
    if (nativeOf(menu->native, item, &owner, &pos)) DeleteMenu(owner, pos, MF_BYPOSITION);
    if (menu->frame) px_refreshFrameMenu(menu);
    return zam_replyInt(req, 0);
}

int px_onInsertMenuItems(const PxRequest &req) {
    WireReader r = req.reader();
    int32_t handle = r.i32(), first = r.i32(), parent = r.i32();
    uint8_t position = r.u8(), count = r.u8();
    uint16_t total = r.u16();
    int32_t textBytes = r.i32();
    PxMenu *menu = r.ok() ? menuOf(handle) : nullptr;
    if (!menu) return zam_replyInt(req, 0);
    HMENU target = menu->native;
    if (parent != 0) {
        PxMenuItemRec *p = px_menuItemById(menu, parent);
        HMENU owner;
        UINT pos;
        // A parent that is unknown, or has no native entry or popup, refuses the insertion.
        target = p && nativeOf(menu->native, p, &owner, &pos) ? GetSubMenu(owner, static_cast<int>(pos)) : nullptr;
        if (!target) return zam_replyInt(req, 0);
    }
    if (first == -1) {
        // An empty new block is refused before any unpacking.
        if (total == 0) return zam_replyInt(req, 0);
        auto block = std::make_unique<std::vector<PxMenuItemRec>>();
        if (!unpackBlock(r.here(), r.left(), count, total, textBytes, menuLoadingMode() != 0, block.get()))
            return zam_replyInt(req, 0);
        // position counts entries of the target native menu, not array indexes.
        fillNative(target, *block, position);
        menu->extras.push_back(std::move(block));
    } else {
        PxMenuItemRec *item = px_menuItemById(menu, first);
        if (!item) return zam_replyInt(req, 0);
        // The run of items from the first id on, within the array holding it.
        std::vector<PxMenuItemRec> *array = nullptr;
        // A std::function lets the lambda call itself for loaded submenu arrays. std::less gives a
        // defined order for comparing pointers into different arrays.
        std::function<bool(std::vector<PxMenuItemRec> &)> find = [&](std::vector<PxMenuItemRec> &v) {
            if (!v.empty() && !std::less<const PxMenuItemRec *>()(item, v.data()) &&
                std::less<const PxMenuItemRec *>()(item, v.data() + v.size()))
                return array = &v, true;
            for (PxMenuItemRec &it : v)
                if (it.sub == PxSubItems::Loaded && find(it.subItems)) return true;
            return false;
        };
        if (!find(menu->items))
            for (auto &block : menu->extras)
                if (find(*block)) break;
        if (!array) return zam_replyInt(req, 0);
        size_t from = static_cast<size_t>(item - array->data());
        UINT at = position;
        // Items from the first one on, at most count of them, are brought back. Only deleted ones
        // are reinserted, one after another from position. With count 3 and only the middle item
        // deleted, one entry goes in at position.
        for (size_t i = from; i < array->size() && i < from + count; ++i) {
            PxMenuItemRec &it = (*array)[i];
            if (!it.deleted()) continue;
            it.state = static_cast<int16_t>(it.state & ~kPxMenuDeleted);
            int before = GetMenuItemCount(target);
            insertNative(target, it, at);
            at += static_cast<UINT>(GetMenuItemCount(target) - before);
        }
    }
    // Only top-level changes refresh the frame's bar.
    if (menu->frame && parent == 0) px_refreshFrameMenu(menu);
    return zam_replyInt(req, 0);
}

int px_onTrackMenu(const PxRequest &req) {
    WireReader r = req.reader();
    int32_t handle = r.i32();
    uint8_t flag = r.u8();
    PxMenu *menu = r.ok() ? menuOf(handle) : nullptr;
    // An unknown handle answers -1. A menu with no native menu, or no frame or app, answers an
    // event reply with code 0.
    if (!menu) return zam_replyInt(req, -1);
    PxFrame *frame = px_frameOf(px_curFrameWnd());
    if (!menu->native || !frame || !px_app()) {
        WireWriter w = req.writer();
        writeResult(w, 0);
        return zam_replyLength(w);
    }
    int saved = px_curObjNum();
    px_setCurObjNum(menu->objNum);
    std::string status = px_statusPaneText(frame->status, 1);
    // The earlier held value is kept so a nested track does not free a record an outer call still
    // uses; only the outermost holder deletes it.
    bool nested = menu->held;
    menu->held = true;
    uint32_t frameSerial = frame->serial;
    int n = menu->popup ? trackPopup(menu, frame, req) : trackBar(menu, frame, flag == 1, req);
    // Status pane 1 gets back the text it had before tracking, but only if the frame still exists
    // by serial.
    if ((frame = px_frameBySerial(frameSerial))) px_setStatusPaneText(frame->status, 1, status.c_str());
    px_setCurObjNum(saved);
    menu->held = nested;
    if (!nested && menu->destroyed) delete menu;
    return n;
}

void px_menuInitPopup(HMENU popup) {
    MENUINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = MIM_MENUDATA;
    if (!GetMenuInfo(popup, &info) || !info.dwMenuData) return;
    PxMenuItemRec *item = reinterpret_cast<PxMenuItemRec *>(info.dwMenuData);
    PxMenu *menu = menuHolding(item);
    // menuHolding checks the record belongs to a live menu before it is read. Loading happens only
    // for an unloaded submenu with items, in mode 0.
    if (!menu || item->sub != PxSubItems::NotLoaded || item->subCount == 0 || menuLoadingMode() != 0) return;
    std::vector<unsigned char> reply;
    // A request answered while the server is asked may destroy the menu:
    // its record (and the item in it) stays till the answer is in.
    bool nested = menu->held;
    menu->held = true;
    bool asked = px_upcallSubmenu(menu->objNum, menu->handle, item->id, item->subCount, &reply);
    menu->held = nested;
    if (menu->destroyed) {
        if (!nested) delete menu;
        return;
    }
    // A request answered during the upcall may already have loaded this submenu, so the state is
    // checked again.
    if (!asked || item->sub != PxSubItems::NotLoaded) return;
    WireReader r(reply.data(), reply.size());
    // After 4 skipped bytes the reply carries a count, a total and a text size ahead of the packed
    // items.
    r.skip(4);
    uint8_t count = r.u8();
    int16_t total = r.i16();
    int32_t textBytes = r.i32();
    std::vector<PxMenuItemRec> items;
    if (!r.ok() || !unpackBlock(r.here(), r.left(), count, total, textBytes, false, &items)) return;
    // Moving the vector keeps its storage, and native items are only made after this, so their
    // item data stay valid.
    item->subItems = std::move(items);
    item->sub = PxSubItems::Loaded;
    fillNative(popup, item->subItems, static_cast<UINT>(-1));
}

void px_menuCommand(PxFrame *frame, UINT command) {
    PxMenu *menu = frame ? static_cast<PxMenu *>(frame->menuTop) : nullptr;
    if (!menu || !menu->native) return;
    PxMenuItemRec *item = px_menuItemByCommand(menu, menu->native, command);
    // The menu loop that just ended made a choice, not a dismissal.
    menu->pendingDismissal = false;
    // A command that is not this menu's is posted as a dismissal.
    if (!item) return px_postEvent(kPxEvMenuDismissed, 0, 0, kPxModeDirect);
    menu->lastChosen = item;
    // A dynamic item's command value is the server's answer at the choice.
    menu->lastCommand = item->sub == PxSubItems::Dynamic ? px_upcallMenuQuery(menu->objNum, menu->handle, item->id)
                                                         : item->command;
    px_postEvent3(kPxEvMenuCommand, 0, 0, menu->lastCommand, 0, kPxModeDirect);
}

void px_menuSelect(PxFrame *frame, HMENU menu, UINT item, UINT flags) {
    // 0xFFFF flags with no menu mean the menu closed; the status text is left as it is.
    if (!frame || !frame->status || (flags == 0xFFFF && !menu)) return;
    if (flags & MF_SYSMENU) {
        const char *help = (flags & MF_POPUP) ? "Move, size, or close window" : systemMenuHelp(item);
        px_setStatusPaneText(frame->status, 1, help ? help : "");
        return;
    }
    MENUITEMINFOA mi = {};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_DATA;
    // For an item that opens a popup, Windows passes its position, not a command, so the lookup
    // switches mode.
    BOOL byPos = (flags & MF_POPUP) != 0;
    const PxMenuItemRec *rec = nullptr;
    if (menu && GetMenuItemInfoA(menu, item, byPos, &mi)) {
        PxMenuItemRec *p = reinterpret_cast<PxMenuItemRec *>(mi.dwItemData);
        if (p && menuHolding(p)) rec = p;
    }
    // Items that are not a live menu's records leave the status text unchanged.
    if (rec) px_setStatusPaneText(frame->status, 1, px_oemToAnsi(rec->help.c_str()).c_str());
}

int32_t px_menuHelpContext(HMENU menu, UINT command) {
    PxMenuItemRec *item = menu ? dataOfCommand(menu, command) : nullptr;
    // 0 when the command is not a record of any live menu.
    return item && menuHolding(item) ? item->helpContext : 0;
}

bool px_frameInMenuMode(const PxFrame *frame) {
    const PxMenu *menu = frame ? static_cast<const PxMenu *>(frame->menuTop) : nullptr;
    return menu && menu->inMenuMode;
}

void px_menuLoopEntered(PxFrame *frame) {
    PxMenu *menu = frame ? static_cast<PxMenu *>(frame->menuTop) : nullptr;
    if (!menu) return;
    // tracking counts menu loops in progress, so a nested loop's exit does not count as a
    // dismissal of the outer one.
    ++menu->tracking;
    menu->pendingDismissal = false;
}

void px_menuLoopExited(PxFrame *frame) {
    PxMenu *menu = frame ? static_cast<PxMenu *>(frame->menuTop) : nullptr;
    if (!menu || menu->tracking == 0) return;
    --menu->tracking;
    // The flag stays set unless px_menuCommand clears it for a choice. Enter then exit with no
    // command makes px_takeMenuDismissal true once; with a command it stays false.
    menu->pendingDismissal = true;
}

bool px_takeMenuDismissal(PxFrame *frame) {
    PxMenu *menu = frame ? static_cast<PxMenu *>(frame->menuTop) : nullptr;
    // A dismissal is reported only while a tracking call is in menu mode and no loop is still
    // running; reading it clears it.
    if (!menu || !menu->inMenuMode || !menu->pendingDismissal || menu->tracking > 0) return false;
    menu->pendingDismissal = false;
    return true;
}

void px_freeMenus() {
    PxObjTable &t = objects();
    for (int i = 0; i < t.count; ++i) {
        PxObjEntry &e = t.entries[static_cast<size_t>(i)];
        // Held menus are only marked destroyed here and are freed by their holder.
        if (e.handle && e.kind == PxObjKind::Menu) destroyMenu(static_cast<PxMenu *>(e.object));
    }
}
