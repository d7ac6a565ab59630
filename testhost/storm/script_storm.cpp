// The script functions of filepick, dirwalk and regionfmt, registered with
// the stand-in interpreter as it registers them and called with values of
// every type, too few and too many arguments, long, empty and hostile
// texts. Functions that delete, rename or make files and folders get names
// inside the scratch folder (the current folder) only; file dialogs are
// cancelled as soon as they are activated, or now and then answered with a
// file. Each function's successes are counted: one that never succeeded
// was never reached past its argument checks.
#include <gtest/gtest.h>

#include <windows.h>
#include <commdlg.h>
#include <dlgs.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "interp.h"
#include "msgbox.h"
#include "regmodule.h"
#include "storm.h"

namespace storm {
namespace {

// Values made once: the interpreter keeps every text it is given.
struct Pool {
    std::vector<VALUE> any;      // every type, texts of every kind
    std::vector<VALUE> scratch;  // texts naming files and folders in the scratch folder

    explicit Pool(Rng &r) {
        th::Interp &in = th::Interp::get();
        for (int i = 0; i < 24; ++i) any.push_back(in.str(text(r)));
        for (int i = 0; i < 12; ++i) scratch.push_back(in.str(scratchName(r)));
        for (const char *name : {"a.txt", "sub", "b.txt", "*", "*.txt"}) scratch.push_back(in.str(name));
        any.insert(any.end(), scratch.begin(), scratch.end());
        for (int32_t v : {0, -1, 1, INT32_MAX, INT32_MIN}) any.push_back(th::Interp::integer(v));
        any.push_back(th::Interp::boolean(true));
        any.push_back(th::Interp::boolean(false));
        any.push_back(th::Interp::undef());
        any.push_back(in.array({in.str("start.txt")}));
        any.push_back(in.array({th::Interp::integer(5)}));
        any.push_back(in.array({}));
        // Numbers, money, dates and times with whatever bytes they hold.
        for (int type : std::vector<int>{V_MONEY, V_DOUBLE, V_MONEYL, V_DOUBLEL, V_DATE, V_TIME, V_DTTM, 8, 11, 200}) {
            VALUE v{};
            v.v_type = static_cast<unsigned char>(type);
            unsigned char bytes[sizeof v.value];
            for (unsigned char &b : bytes) b = static_cast<unsigned char>(r.next());
            std::memcpy(&v.value, bytes, sizeof bytes);
            any.push_back(v);
        }
    }
};

// Answers the next file dialogs with a file: types its path and presses OK
// before the message box catcher's Cancel (installed later, so called first).
class FileAnswer {
public:
    FileAnswer() {
        g_self = this;
        hook_ = SetWindowsHookExW(WH_CBT, hook, nullptr, GetCurrentThreadId());
    }
    ~FileAnswer() {
        if (hook_) UnhookWindowsHookEx(hook_);
        g_self = nullptr;
    }
    FileAnswer(const FileAnswer &) = delete;
    FileAnswer &operator=(const FileAnswer &) = delete;

    std::string path;  // empty: the dialog is cancelled

private:
    static LRESULT CALLBACK hook(int code, WPARAM wParam, LPARAM lParam) {
        HWND w = reinterpret_cast<HWND>(wParam);
        if (code == HCBT_ACTIVATE && g_self && !g_self->path.empty() && GetDlgItem(w, cmb13)) {
            PostMessageA(w, CDM_SETCONTROLTEXT, cmb13, reinterpret_cast<LPARAM>(g_self->path.c_str()));
            PostMessageA(w, WM_COMMAND, IDOK, 0);
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static FileAnswer *g_self;
    HHOOK hook_ = nullptr;
};
FileAnswer *FileAnswer::g_self = nullptr;

// A function succeeded when it answered true or a text.
bool succeeded(const th::Interp &in) {
    if (in.returns.empty()) return false;
    const th::Val &v = in.returns.back();
    return (v.type == V_BOOL && v.b) || (v.type == V_STRING && !v.s.empty());
}

// Calls as a script makes them, with what each needs in place first (the
// file to delete, a search to continue): the values are made once, as the
// interpreter keeps every text it is given.
class PlainCalls {
public:
    using Call = std::pair<std::string, std::vector<VALUE>>;

    PlainCalls(th::Interp &in, const std::string &picked, const VALUE &chosen)
        : u_(th::Interp::undef()), star_(in.str("*")), del_(in.str("del.txt")), gone_(in.str("gone")),
          made_(in.str("made")), dos_(in.str("dos")), from_(in.str("from.txt")), to_(in.str("to.txt")),
          picked_(in.str(picked)), chosen_(chosen) {}

    std::vector<Call> calls(const std::string &name) const {
        const Call first{"FileFindFirst", {star_, u_, u_, u_}};
        if (name == "TrmSelectFile") return {{name, {u_, chosen_}}};
        if (name == "FileFindFirst") return {first};
        if (name == "FileFindNext") return {first, {name, {u_, u_, u_}}};
        if (name == "FileFindClose") return {first, {name, {}}};
        if (name == "FileDelete") return {{name, {made("del.txt", false)}}};
        if (name == "DirDelete") return {{name, {made("gone", true)}}};
        if (name == "MakeDir") return {{name, {gone("made")}}};
        if (name == "MakeDirDOS") return {{name, {gone("dos")}}};
        if (name == "FileRename") {
            DeleteFileA("to.txt");
            return {{name, {made("from.txt", false), to_}}};
        }
        if (name == "GetShortFileName") return {{name, {picked_}}};
        return {{name, {}}};
    }

private:
    const VALUE &value(const std::string &name) const {
        return name == "del.txt" ? del_ : name == "gone" ? gone_ : name == "made" ? made_ : name == "dos" ? dos_ : from_;
    }
    // The file or folder, there before the call.
    const VALUE &made(const std::string &name, bool folder) const {
        if (folder) CreateDirectoryA(name.c_str(), nullptr);
        else CloseHandle(CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        return value(name);
    }
    // The folder, not there before the call.
    const VALUE &gone(const std::string &name) const {
        RemoveDirectoryA(name.c_str());
        return value(name);
    }

    VALUE u_, star_, del_, gone_, made_, dos_, from_, to_, picked_, chosen_;
};

// Functions whose string arguments name what they change.
bool changesFiles(const std::string &name) {
    for (const char *f : {"FileDelete", "DirDelete", "MakeDir", "FileRename", "MakeDirDOS"})
        if (name == f) return true;
    return false;
}

TEST(Storm, ScriptFunctions) {
    th::TempDir scratch;
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, cwd);
    SetCurrentDirectoryA(scratch.path().c_str());
    scratch.write("a.txt", "a");

    th::Interp &in = th::Interp::get();
    in.reset();
    in.enableAll();
    in.symbols = {"IsGUI"};
    in.hostVersion = 317;
    th::MessageBoxCatcher boxes(IDCANCEL);
    FileAnswer answer;
    scratch.write("pick.txt", "p");
    const std::string picked = scratch.file("pick.txt");
    Depth depth;
    Session run("filepick, dirwalk and regionfmt", "ScriptFunctions", 0x5C21);
    std::vector<std::unique_ptr<th::RegModule>> modules;
    for (const char *file : {"filepick.dll", "dirwalk.dll", "regionfmt.dll"})
        modules.push_back(std::make_unique<th::RegModule>(file));
    std::vector<std::string> functions;
    for (const th::ProcReg &p : in.procs) functions.push_back(p.name);
    ASSERT_EQ(18u, functions.size());
    for (const std::string &f : functions) depth.expect(f);
    depth.expect("TrmSelectFile into an array");
    Pool pool(run.rng());
    const VALUE chosen = in.array({in.str("start.txt")});

    long dialogs = 0;   // file dialogs shown in this phase
    long answered = 0;  // of them, answered with a file
    PlainCalls plain(in, picked, chosen);
    // One call, its successes counted.
    auto call = [&](const std::string &name, const std::vector<VALUE> &args, bool intoArray) {
        run.begin(0, name + " with " + std::to_string(args.size()) + " arguments" +
                         (answer.path.empty() ? "" : ", answered with a file"));
        in.call(name, args);
        run.end();
        depth.succeeded(name, succeeded(in));
        if (intoArray && succeeded(in)) {
            std::vector<th::Val> got = in.elements(chosen);
            depth.succeeded("TrmSelectFile into an array", !got.empty() && got[0].isText(picked));
        }
    };
    auto stream = [&](long n) {
        for (long i = 0; i < n; ++i) {
            Rng &r = run.rng();
            if (i % 64 == 0) {
                in.calls.clear();
                in.valueSets.clear();
            }
            // Every eighth call is a script's plain call, each function in
            // turn, so that each is reached past its checks whatever the seed.
            if (i % 8 == 0) {
                const std::string &name = functions[static_cast<size_t>(i / 8) % functions.size()];
                if (name == "TrmSelectFile") ++dialogs, ++answered;
                answer.path = name == "TrmSelectFile" ? picked : "";
                for (const auto &c : plain.calls(name)) call(c.first, c.second, name == "TrmSelectFile");
                continue;
            }
            std::string name = r.pick(functions);
            // Each call of the file dialog makes and cancels a window: fewer.
            if (name == "TrmSelectFile" && !r.chance(20)) continue;
            if (name == "TrmSelectFile") ++dialogs;
            const std::vector<VALUE> &values = changesFiles(name) ? pool.scratch : pool.any;
            std::vector<VALUE> args;
            for (uint32_t k = r.below(r.chance(80) ? 6 : 12); k > 0; --k) args.push_back(r.pick(values));
            // Half the dialogs answer with a file, mostly into an array.
            answer.path = name == "TrmSelectFile" && r.chance(50) ? picked : "";
            if (!answer.path.empty()) ++answered;
            bool intoArray = !answer.path.empty() && r.chance(70);
            if (intoArray) {
                args.resize(std::max<size_t>(args.size(), 2), th::Interp::undef());
                args[1] = chosen;
            }
            in.options[48] = static_cast<int>(r.below(2));
            call(name, args, intoArray);
        }
    };
    // A script that never closes its searches keeps their handles by
    // design: the searches are closed before anything is counted.
    auto closeSearches = [&] {
        for (int i = 0; i < 100000; ++i) {
            in.call("FileFindClose", {});
            if (in.returns.empty() || !in.returns.back().b) break;
        }
        in.calls.clear();
        in.valueSets.clear();
        in.allocs.clear();
    };
    // The storm is its own warm-up: counted the second time.
    long count = run.scaled(800);
    stream(count);
    closeSearches();
    Usage before = usage();
    dialogs = answered = 0;
    run.rewind();
    stream(count);
    closeSearches();
    // 32-bit Wine keeps a handle for every file dialog shown, and Wine a
    // registry key for every one answered with a file (GetOpenFileNameA
    // alone does it).
    Usage after = usage();
    std::printf("storm script functions: %ld file dialogs, %ld answered with a file\n", dialogs, answered);
    run.expectNoGrowth(before, after, 4 << 20,
                       static_cast<int>(answered + (sizeof(void *) == 4 ? dialogs : 0)));
    // The stand-in interpreter keeps every text it is handed (a path for
    // each answered dialog) and grows its records in steps of tens of KiB:
    // the block count carries the check here, the bytes are bounded loosely.
    run.expectHeapWithin(before, after, kLeakBlocks + 2 * static_cast<size_t>(answered), 8 * kLeakBytes);
    depth.check(run);
    modules.clear();
    SetCurrentDirectoryA(cwd);
}

}  // namespace
}  // namespace storm
