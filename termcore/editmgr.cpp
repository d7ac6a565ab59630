// Request 201: termcore connects to the edit-manager COM server and
// registers a sink through which the edit manager asks it to open, save,
// reload, take, return, release or send files; opening is deferred to the
// host's idle procedure so that its dialog never runs inside a COM call.
#include <windows.h>

#include <objbase.h>

#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "editmgr.h"
#include "editor.h"
#include "handlers.h"
#include "module.h"
#include "oemtext.h"
#include "records.h"
#include "upcall.h"
#include "vcs.h"
#include "winfile.h"

namespace {

// Event kinds shared by the COM entry points and onEvent; zero is never an event, which is what
// lets Queued::kind mean "nothing queued" when it is 0.
enum : int { kEvOpen = 1, kEvSaveAll = 2, kEvReloadAll = 3, kEvTake = 4, kEvReturn = 5, kEvRelease = 6, kEvSend = 7 };
typedef int (*EventFn)(int kind, const std::string &name, int32_t value);

// WideCharToMultiByte with length -1 counts the terminator, so n includes it and the resize drops
// it: L"ab" gives n = 3 and a two-character result. A null BSTR or a failed conversion yields an
// empty string.
std::string narrow(BSTR s) {
    if (!s) return "";
    int n = WideCharToMultiByte(CP_ACP, 0, s, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return "";
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, s, -1, &out[0], n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

// The sink: both interfaces share one count and one IDispatch.
class Sink final : public IQvEditSink, public IQvEditSink2 {
public:
    // The count starts at 1 (refs_ below), so the creator owns the first reference and must
    // Release it.
    explicit Sink(EventFn fn) : fn_(fn) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // IUnknown, IDispatch and IQvEditSink all answer with the same IQvEditSink base pointer,
        // so the object has one identity; IQvEditSink2 gets its own base. Each successful query
        // adds a reference.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IQvEditSink))
            *out = static_cast<IQvEditSink *>(this);
        else if (IsEqualIID(iid, IID_IQvEditSink2))
            *out = static_cast<IQvEditSink2 *>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    // The object deletes itself when the count reaches 0; the returned count is read from a local,
    // not from the freed object.
    ULONG STDMETHODCALLTYPE Release() override {
        uint16_t n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    // No type information is offered and names are not resolved, so a late-bound caller must
    // invoke by DISPID.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *n) override {
        if (n) *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *, EXCEPINFO *,
                                     UINT *) override {
        // The hold keeps the sink alive through the call, and the catch keeps any exception from
        // unwinding into COM.
        Held held(this);
        try {
            return invoke(id, flags, params);
        } catch (...) {
            return DISP_E_MEMBERNOTFOUND;
        }
    }

    // The vtable methods all go through call(); OpenFile ignores its middle argument and always
    // passes value 1, and SendToServer is the only one passing the caller's value.
    HRESULT STDMETHODCALLTYPE SaveAll() override { return call(kEvSaveAll, nullptr, 0, nullptr); }
    HRESULT STDMETHODCALLTYPE ReloadAll() override { return call(kEvReloadAll, nullptr, 0, nullptr); }
    HRESULT STDMETHODCALLTYPE OpenFile(BSTR name, long, long *done) override { return call(kEvOpen, name, 1, done); }
    HRESULT STDMETHODCALLTYPE TakeFile(BSTR name, long *done) override { return call(kEvTake, name, 0, done); }
    HRESULT STDMETHODCALLTYPE ReturnFile(BSTR name, long *done) override { return call(kEvReturn, name, 0, done); }
    HRESULT STDMETHODCALLTYPE ReleaseFile(BSTR name) override { return call(kEvRelease, name, 0, nullptr); }
    HRESULT STDMETHODCALLTYPE SendToServer(long value, BSTR name, long *done) override {
        return call(kEvSend, name, value, done);
    }

private:
    // Private, so only Release can destroy the object.
    ~Sink() = default;
    // An event may wait for the server, whose nested disconnect releases
    // the sink: it stays until the event is done.
    struct Held {
        Sink *s;
        explicit Held(Sink *sink) : s(sink) { s->AddRef(); }
        ~Held() { s->Release(); }
    };
    HRESULT invoke(DISPID id, WORD flags, DISPPARAMS *params) {
        // Only method calls and property gets are accepted; there is no DISPID for the send event
        // on this path.
        if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) return DISP_E_MEMBERNOTFOUND;
        int kind = 0;
        switch (id) {
        case kSinkSaveAll: kind = kEvSaveAll; break;
        case kSinkReloadAll: kind = kEvReloadAll; break;
        case kSinkOpen: kind = kEvOpen; break;
        case kSinkTake: kind = kEvTake; break;
        case kSinkReturn: kind = kEvReturn; break;
        case kSinkRelease: kind = kEvRelease; break;
        default: return DISP_E_MEMBERNOTFOUND;
        }
        std::string name;
        // DISPIDs at or above kSinkOpen are treated as carrying a file name; SaveAll and ReloadAll
        // take none.
        if (id >= kSinkOpen) {
            // The name is the first argument, the last in the array.
            if (!params || params->cArgs < 1 || !params->rgvarg) return DISP_E_BADPARAMCOUNT;
            const VARIANT &v = params->rgvarg[params->cArgs - 1];
            if (V_VT(&v) != VT_BSTR) return DISP_E_TYPEMISMATCH;
            name = narrow(V_BSTR(&v));
        }
        // As in call(), open gets value 1; a handler result of 0 becomes S_OK, anything else
        // DISP_E_MEMBERNOTFOUND.
        return fn_(kind, name, kind == kEvOpen ? 1 : 0) == 0 ? S_OK : DISP_E_MEMBERNOTFOUND;
    }
    // Called by COM for the edit manager: an event that cannot be carried
    // out, whatever the reason, is one that failed.
    HRESULT call(int kind, BSTR name, int32_t value, long *done) noexcept {
        Held held(this);
        int r = -1;
        try {
            r = fn_(kind, narrow(name), value);
        } catch (...) {
            r = -1;
        }
        // The outcome reaches the edit manager only through *done (1 success, 0 failure); the
        // HRESULT is S_OK even when the handler failed or threw.
        if (done) *done = r == 0 ? 1 : 0;
        return S_OK;
    }
    EventFn fn_;
    uint16_t refs_ = 1;
};

// count is the number of connect calls not yet matched by disconnect; only the first connect and
// the last disconnect talk to COM. newer records that mgr actually holds an IQvEditMgr2, id is
// what registration returned, and graphical comes from the connect request's flags.
struct Connection {
    int count = 0;
    bool comInitialised = false;
    IQvEditMgr *mgr = nullptr;
    bool newer = false;
    Sink *sink = nullptr;
    long id = 0;
    bool graphical = false;
};
Connection g_conn;

// The action the idle procedure performs, and its guard against re-entry.
struct Queued {
    int kind = 0;
    int32_t value = 0;
    std::string name;
};
Queued g_queued;
bool g_busy = false;

// What the dialog remembers between its showings.
bool g_lastGraphical = false, g_lastNoTake = false;

// The record is the code byte, the 32-bit value and the text, in a buffer six bytes longer than
// the text, sent as request 201; the result is whatever tc_replyOk makes of the server's reply.
bool editMgrRequest(uint8_t code, int32_t value, const std::string &text) {
    std::vector<unsigned char> rec(text.size() + 6);
    WireWriter w(rec.data(), rec.size());
    w.u8(code);
    w.i32(value);
    w.text(text);
    return tc_replyOk(tc_transact("EDITMGR_ASYNC_TABLE", 201, rec));
}

// The editor the edit manager's files go to: none unless the graphical
// editor was asked for; the server opens one when none is open.
bool currentEditor() {
    // Request 101 asks the server to open an editor; the check is repeated because that request
    // may fail or leave none open.
    if (!g_conn.graphical) return false;
    if (!tc_editorOpen()) editMgrRequest(101, 0, "");
    return tc_editorOpen();
}

std::wstring wide(const std::string &s) {
    int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
    // On a failed conversion n is 0, the string starts as a single NUL and the resize leaves it
    // empty.
    std::wstring out(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, &out[0], n);
    out.resize(out.size() - 1);
    return out;
}

std::wstring loadText(UINT id) {
    wchar_t buf[512];
    int n = LoadStringW(tc_module().instance, id, buf, 512);
    // LoadStringW returns the number of characters copied, or 0 when the resource is missing,
    // which gives an empty string.
    return std::wstring(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

void warnMissing(bool serverSide, const std::string &path) {
    // The path is shown behind a prefix naming the side where it is missing, followed by string
    // resource 101.
    std::wstring text = (serverSide ? L"server://" : L"terminal://") + oem_toWide(path) + loadText(101);
    MessageBoxW(GetActiveWindow(), text.c_str(), L"TermCore.d32", MB_ICONEXCLAMATION | MB_TASKMODAL | MB_TOPMOST);
}

// The dialog's choices.
struct EditChoice {
    std::string fileName, server;
    bool editor = false;
    bool graphical = false;
    // take holds the ID of the checked lock radio button; 1009 is kTakeEdit.
    int take = 1009;
    bool put = false;
};

enum : int { kDlgEdit = 101, kServerName = 1001, kPut = 1002, kConsole = 1006, kGraphical = 1007, kNoLock = 1008,
             kTakeEdit = 1009, kNoTake = 1010 };

void enableTakeChoices(HWND dlg) {
    // The three lock choices matter only for the graphical editor, so they are enabled just while
    // its radio button is checked.
    BOOL on = IsDlgButtonChecked(dlg, kGraphical) == BST_CHECKED;
    for (int id : {kNoLock, kTakeEdit, kNoTake}) EnableWindow(GetDlgItem(dlg, id), on);
}

void centre(HWND dlg) {
    HWND parent = GetParent(dlg);
    RECT r, p;
    GetWindowRect(dlg, &r);
    if (parent)
        GetWindowRect(parent, &p);
    else
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &p, 0);
    // Centres over the parent, or over the work area when there is none: a 300-pixel dialog over
    // an 800-pixel parent at left 100 is placed at 100 + (800 - 300) / 2 = 350.
    SetWindowPos(dlg, nullptr, p.left + ((p.right - p.left) - (r.right - r.left)) / 2,
                 p.top + ((p.bottom - p.top) - (r.bottom - r.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void initDialog(HWND dlg, EditChoice *c) {
    // The choice record is stored in the window so WM_COMMAND can find it; before WM_INITDIALOG it
    // reads as null.
    SetWindowLongPtrW(dlg, DWLP_USER, reinterpret_cast<LONG_PTR>(c));
    wchar_t caption[256];
    GetWindowTextW(dlg, caption, 256);
    SetWindowTextW(dlg, (std::wstring(caption) + L" - " + oem_toWide(c->fileName)).c_str());
    SetDlgItemTextW(dlg, kServerName, oem_toWide(c->server).c_str());
    // The graphical editor is preselected only when one is available and either it was chosen last
    // time or the editors' frames are disabled; in the latter case console is also greyed out.
    bool graphical = c->editor && (g_lastGraphical || tc_editorFramesDisabled());
    CheckRadioButton(dlg, kConsole, kGraphical, graphical ? kGraphical : kConsole);
    if (!c->editor) EnableWindow(GetDlgItem(dlg, kGraphical), FALSE);
    if (c->editor && tc_editorFramesDisabled()) EnableWindow(GetDlgItem(dlg, kConsole), FALSE);
    CheckRadioButton(dlg, kNoLock, kNoTake, g_lastNoTake ? kNoTake : kTakeEdit);
    enableTakeChoices(dlg);
    centre(dlg);
}

INT_PTR dialogMessage(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        initDialog(dlg, reinterpret_cast<EditChoice *>(lp));
        return TRUE;
    case WM_COMMAND: {
        auto *c = reinterpret_cast<EditChoice *>(GetWindowLongPtrW(dlg, DWLP_USER));
        int id = LOWORD(wp);
        if (id == kConsole || id == kGraphical) enableTakeChoices(dlg);
        if (id == IDOK && c) {
            wchar_t server[MAX_PATH] = L"";
            GetDlgItemTextW(dlg, kServerName, server, MAX_PATH);
            c->server = oem_fromWide(server);
            c->graphical = c->editor && IsDlgButtonChecked(dlg, kGraphical) == BST_CHECKED;
            // Lock choices are read in the order no-lock, no-take, with take-for-edit as the
            // fallback when neither is checked.
            c->take = IsDlgButtonChecked(dlg, kNoLock) == BST_CHECKED   ? kNoLock
                      : IsDlgButtonChecked(dlg, kNoTake) == BST_CHECKED ? kNoTake
                                                                         : kTakeEdit;
            c->put = IsDlgButtonChecked(dlg, kPut) == BST_CHECKED;
        }
        // Any other command leaves the dialog open; only OK copies the controls into the record.
        if (id == IDOK || id == IDCANCEL) EndDialog(dlg, id);
        return TRUE;
    }
    }
    return FALSE;
}

// A dialog whose texts cannot be had ends as cancelled.
INT_PTR CALLBACK dialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    try {
        return dialogMessage(dlg, msg, wp, lp);
    } catch (...) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
    }
}

std::string fileNameOf(const std::string &path) {
    // Takes what follows the last slash or backslash: "a\\b/c.txt" gives "c.txt", and a name with
    // neither is returned whole.
    size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

void openFile(int32_t a, const std::string &name) {
    bool editor = currentEditor();
    // The argument goes into the high 16 bits with 1 below it: the sink always passes 1, giving
    // 0x10001.
    int32_t consoleValue = static_cast<int32_t>(static_cast<uint32_t>(a) << 16) + 1;
    if (!vcs_isOn()) {
        // Without version control the file goes straight to the editor, read-only when bit 0 of a
        // is clear, or else to the server's console editor.
        if (editor)
            tc_editorLoadFile(name, (a & 1) == 0);
        else
            editMgrRequest(100, consoleValue, name);
        return;
    }
    EditChoice c;
    std::string path = file_absolute(name);
    c.fileName = fileNameOf(path);
    std::optional<std::string> server = VcsServerPath(path);
    c.server = server ? *server : c.fileName;
    // A file already taken is opened editable without the dialog, and only if an editor exists.
    if (VcsIsTaken(path)) {
        if (editor) tc_editorLoadFile(path, false);
        return;
    }
    c.editor = editor;
    if (DialogBoxParamW(tc_module().instance, MAKEINTRESOURCEW(kDlgEdit), GetActiveWindow(), dialogProc,
                        reinterpret_cast<LPARAM>(&c)) != IDOK)
        return;
    if (c.editor) g_lastGraphical = c.graphical;
    g_lastNoTake = c.take == kNoTake;
    // Graphical with no take opens the local copy as it is, without asking the server.
    if (c.graphical && c.take == kNoTake) {
        tc_editorLoadFile(path, false);
        return;
    }
    std::string serverName = c.server;
    // Putting first uploads the local file, which must exist, and edits under the name the put
    // returns; without a put, a file with no server path cannot be edited.
    if (c.put) {
        FileInfo local;
        if (!file_infoByPath(path, local)) return warnMissing(false, path);
        std::optional<std::string> put = VcsPut(path, serverName, 0);
        if (!put) return;
        serverName = *put;
    } else if (!server) {
        return warnMissing(true, serverName);
    }
    if (!c.graphical) {
        editMgrRequest(100, consoleValue, serverName);
    } else if (c.take == kNoLock) {
        // No-lock puts the file without taking it and then opens the local copy; the take path
        // releases the file again when the editor refuses it.
        if (VcsPut(path, serverName, 1)) tc_editorLoadFile(path, false);
    } else if (std::optional<std::string> local = VcsTake(path, serverName, 0)) {
        if (!tc_editorLoadFile(*local, false)) VcsRelease(*local, 0);
    }
}

// The sink hands names over in the Windows code page; from here on a name is
// spelt as the server spells it, which is what version control, the editors
// (in OEM mode) and the server's requests take.
int onEvent(int kind, const std::string &ansiName, int32_t value) {
    const std::string name = oem_fromAnsi(ansiName);
    switch (kind) {
    case kEvOpen:
        // Only one open can wait: a second one before onIdle has finished with the first is
        // refused with -1.
        if (g_queued.kind) return -1;
        g_queued = {kEvOpen, value, name};
        return 0;
    case kEvSaveAll:
        return (currentEditor() ? tc_editorSaveAll() : editMgrRequest(100, 2, "")) ? 0 : -1;
    case kEvReloadAll:
        return (currentEditor() ? tc_editorReloadAll() : editMgrRequest(100, 3, "")) ? 0 : -1;
    case kEvTake: return VcsTake(name, "", 0) ? 0 : -1;
    case kEvReturn: return VcsUpdate(name, 0) ? 0 : -1;
    case kEvRelease: return VcsRelease(name, 0) ? 0 : -1;
    case kEvSend:
        // Same layout as the console value in openFile: the caller's value in the high 16 bits, 7
        // below.
        return editMgrRequest(100, static_cast<int32_t>(static_cast<uint32_t>(value) << 16) + 7, name) ? 0 : -1;
    default: return -1;
    }
}

// The host calls it from its message loop: an action that fails, for want
// of memory or otherwise, is dropped, and the next one is taken again.
void ZAMCB onIdle() {
    // g_busy stops a message loop run from the open dialog from starting the queued action a
    // second time.
    if (!g_queued.kind || g_busy) return;
    g_busy = true;
    try {
        // The queue stays taken while the action runs: a second open is refused.
        Queued q{g_queued.kind, g_queued.value, std::move(g_queued.name)};
        if (q.kind == kEvOpen) openFile(q.value, q.name);
    } catch (...) {
    }
    // The slot is emptied after the action, whether it returned or threw, so the next open can be
    // queued.
    g_queued.kind = 0;
    g_queued.value = 0;
    g_queued.name.clear();
    g_busy = false;
}

// The pointer is nulled so a repeated call does nothing.
void release(IUnknown *&p) {
    if (p) p->Release();
    p = nullptr;
}

bool registerSink(const std::string &name, bool ansi) {
    try {
        std::string text = name;
        // Names come in OEM unless the request said ANSI, and are converted in place before
        // widening.
        if (!ansi && !text.empty()) OemToCharBuffA(text.c_str(), &text[0], static_cast<DWORD>(text.size()));
        BSTR wname = SysAllocString(wide(text).c_str());
        IDispatch *disp = static_cast<IQvEditSink *>(g_conn.sink);
        // The newer interface registers with the process id too; either call writes the
        // registration id into g_conn.id.
        HRESULT hr = g_conn.newer ? static_cast<IQvEditMgr2 *>(g_conn.mgr)->RegisterProcess(
                                        disp, wname, static_cast<long>(GetCurrentProcessId()), &g_conn.id)
                                  : g_conn.mgr->Register(disp, wname, &g_conn.id);
        SysFreeString(wname);
        return SUCCEEDED(hr);
    } catch (...) {
        return false;
    }
}

bool connect(const std::string &name, bool ansi) {
    // Later calls only count; the count is raised even for the first call, and a failure below
    // resets the whole connection to zero.
    if (g_conn.count++ > 0) return true;
    HRESULT hr = CoInitialize(nullptr);
    // S_FALSE also means COM was initialised on this thread and needs a matching CoUninitialize.
    g_conn.comInitialised = hr == S_OK || hr == S_FALSE;
    IUnknown *unk = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_QvEditMgr, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                   reinterpret_cast<void **>(&unk)))) {
        void *p = nullptr;
        g_conn.newer = SUCCEEDED(unk->QueryInterface(IID_IQvEditMgr2, &p));
        // p holds the newer interface when it was found, else the older one; either is kept as an
        // IQvEditMgr pointer.
        if (g_conn.newer || SUCCEEDED(unk->QueryInterface(IID_IQvEditMgr, &p))) g_conn.mgr = static_cast<IQvEditMgr *>(p);
    }
    // Nothing may leave the connection counted with no sink registered.
    if (g_conn.mgr) g_conn.sink = new (std::nothrow) Sink(onEvent);
    if (g_conn.sink && !registerSink(name, ansi)) {
        g_conn.sink->Release();
        g_conn.sink = nullptr;
    }
    release(unk);
    if (g_conn.sink) return true;
    IUnknown *mgr = g_conn.mgr;
    release(mgr);
    g_conn.mgr = nullptr;
    if (g_conn.comInitialised) CoUninitialize();
    g_conn = Connection();
    return false;
}

bool disconnect() {
    // A disconnect with no connection succeeds without doing anything.
    if (g_conn.count == 0) return true;
    if (--g_conn.count > 0) return true;
    // Taken over before the edit manager is called: a request nested in
    // that call finds no connection and may make a new one, which stays.
    Connection c = g_conn;
    g_conn = Connection();
    // The result reports only whether unregistering succeeded; the interfaces and COM are released
    // either way.
    bool ok = c.sink && c.mgr && SUCCEEDED(c.mgr->Unregister(c.id));
    IUnknown *mgr = c.mgr;
    release(mgr);
    if (c.sink) {
        // CoDisconnectObject drops references COM holds for remote callers before our own
        // reference goes.
        CoDisconnectObject(static_cast<IQvEditSink *>(c.sink), 0);
        c.sink->Release();
    }
    if (c.comInitialised) CoUninitialize();
    return ok;
}

}  // namespace

// 0 while there is no registration.
int32_t tc_editMgrId() { return g_conn.id; }

// Operation 1 connects (flag bit 1 graphical, bit 2 ANSI name, 0x1000 switches version control
// off), 2 disconnects and 3 returns the registration id.
int tc_editMgr(const TcRequest &req) {
    TcEditMgrRecord rec;
    if (!tc_readEditMgr(req.data, req.length, rec)) return tc_replyInt(req, -1);
    switch (rec.operation) {
    case 1:
        if (!connect(std::string(rec.text), (rec.flags & 2) != 0)) return tc_replyInt(req, -1);
        tc_addIdleProc(onIdle);
        g_conn.graphical = (rec.flags & 1) != 0;
        if (rec.flags & 0x1000) vcs_switchOff();
        return tc_replyInt(req, 0);
    case 2:
        // disconnect also returns true while other connects remain counted, so the idle procedure
        // is removed on those calls as well.
        if (disconnect()) tc_remIdleProc(onIdle);
        return tc_replyInt(req, 0);
    case 3: return tc_replyInt(req, g_conn.id);
    default: return tc_replyInt(req, -1);
    }
}

void tc_editMgrDrop() {
    while (g_conn.count > 0) disconnect();
    g_queued = Queued();
}
