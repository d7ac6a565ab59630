/*
 * Keeps termcore's state for this module: the settings read from termcore.ini, and the filter and
 * idle procedures it has handed to the host application. Settings come in once through the host's
 * ReadIniFile callback, which calls takeSetting for each key and value, and tc_setting reads them
 * back by TcSetting index. Each procedure added is also recorded, so tc_removeHostProcs can take
 * back exactly what this module added and nothing the host holds from elsewhere.
 */
#include "module.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// takeSetting stores a value at the index of its key here, and tc_setting reads it by TcSetting,
// so this order must follow the TcSetting enum.
const char *const kSettingKeys[kSetCount] = {
    "DATADIC", "DATAPATH", "DBFPATH", "TXTPATH", "INCPATH",
    "OUTPUT",  "CASHDIR",  "SRCDIR",  "UPDIR",   "DNDIR",
};

// A longer value is no path any host helper could take; it is ignored.
constexpr size_t kSettingMax = 1024;

// Keys match exactly, case included, and unknown keys are skipped; the scan stops at kSettingMax +
// 1 characters, so a longer value leaves the slot as it was. The result is 0 for every pair.
int ZAMCB takeSetting(const char *key, const char *value, void *context) {
    auto *m = static_cast<TcModule *>(context);
    if (!key || !value) return 0;
    for (int i = 0; i < kSetCount; ++i) {
        if (std::strcmp(key, kSettingKeys[i]) != 0) continue;
        size_t n = strnlen(value, kSettingMax + 1);
        // Called by the host: a value that cannot be held is left empty.
        try {
            if (n <= kSettingMax) m->settings[i].assign(value, n);
        } catch (...) {
            m->settings[i].clear();
        }
    }
    return 0;
}

std::vector<PxFilterProc> &addedFilters() {
    static std::vector<PxFilterProc> v;
    return v;
}

std::vector<PxIdleProc> &addedIdles() {
    static std::vector<PxIdleProc> v;
    return v;
}

// Only the first equal entry goes, so a procedure added twice must be removed twice.
template <class T> bool forget(std::vector<T> &v, T item) {
    auto it = std::find(v.begin(), v.end(), item);
    if (it == v.end()) return false;
    v.erase(it);
    return true;
}

}  // namespace

TcModule &tc_module() {
    static TcModule m;
    return m;
}

// For example, a 4096-byte host block with a 16-byte header leaves 4080; a header as large as the
// block leaves 0.
size_t tc_dataBlock(size_t header) {
    size_t block = 0;
    if (!zam_hostBlock(block)) return kTcSmallBlock;
    return block > header ? block - header : 0;
}

void tc_loadSettings() {
    TcModule &m = tc_module();
    ZamExtCallBacks *ext = zam_host().ext;
    // Without the callbacks nothing is marked loaded, so a later call tries again.
    if (m.settingsLoaded || !ext) return;
    ext->ReadIniFile("termcore.ini", takeSetting, &m);
    m.settingsLoaded = true;
}

const std::string &tc_setting(TcSetting which) { return tc_module().settings[which]; }

bool tc_addFilterProc(PxFilterProc filter) {
    TAppObj *app = zam_host().app;
    if (!app) return false;
    app->fn->addFilterProc(app, filter, 0);
    addedFilters().push_back(filter);
    return true;
}

void tc_remFilterProc(PxFilterProc filter) {
    TAppObj *app = zam_host().app;
    // The host is asked only for a filter this module added; without an app the record is still
    // dropped.
    if (forget(addedFilters(), filter) && app) app->fn->remFilterProc(app, filter);
}

bool tc_addIdleProc(PxIdleProc proc) {
    TAppObj *app = zam_host().app;
    if (!app) return false;
    app->fn->addIdleProc(app, proc, 0);
    addedIdles().push_back(proc);
    return true;
}

void tc_remIdleProc(PxIdleProc proc) {
    TAppObj *app = zam_host().app;
    if (forget(addedIdles(), proc) && app) app->fn->remIdleProc(app, proc);
}

// Each pass removes one recorded entry, so both loops end even with duplicates.
void tc_removeHostProcs() {
    while (!addedFilters().empty()) tc_remFilterProc(addedFilters().back());
    while (!addedIdles().empty()) tc_remIdleProc(addedIdles().back());
}
