/*
 * Dispatches the script-visible object's members, mapping each dispid in the member table to an
 * action on an embedded interpreter instance that start creates on first use. The instance calls
 * back through hostCallback, which passes each host message to HostMessage and, on a zero answer,
 * to the next chained record. Every Invoke runs inside a Call guard that keeps the object alive,
 * counts nesting in busy_ and saves the enclosing call's answer_. Because of that count, a Close
 * during a running call leaves dropInstance to the last call's end. Failures go through report,
 * which adds a text to the runtime and sets the answer Invoke returns.
 */
#include "comscript.h"

#include <cstring>

#include "module.h"

namespace {

// Argument type lists for the member table, each ended by a 0 entry; kVariable admits any type.
const unsigned char kString[] = {kQvtString, 0};
const unsigned char kTwoStrings[] = {kQvtString, kQvtString, 0};
const unsigned char kVariable[] = {kQvtAny, 0};

constexpr uint8_t kRow = 5;
// The second field of each entry is the dispid Invoke switches on, in the same order as the Dispid
// enum, so AddModule is 0 and SQLMode is 20; the entry with a null name and -1 ends the table.
const QvMemberEntry kMembers[] = {
    {"AddModule", 0, kQvtBool, kString, kQvMethod, kRow, {}},
    {"Execute", 1, kQvtBool, nullptr, kQvMethod, kRow, {}},
    {"Stop", 2, kQvtNone, nullptr, kQvMethod, kRow, {}},
    {"Call", 3, kQvtNone, kVariable, kQvMethod, kRow, {}},
    {"Version", 4, kQvtInt, nullptr, kQvProperty, kRow, {}},
    {"Lock", 5, kQvtNone, nullptr, kQvMethod, kRow, {}},
    {"UnLock", 6, kQvtNone, nullptr, kQvMethod, kRow, {}},
    {"TestExist", 7, kQvtBool, kVariable, kQvMethod, kRow, {}},
    {"RunProc", 8, kQvtBool, kVariable, kQvMethod, kRow, {}},
    {"GetVar", 9, kQvtBool, kVariable, kQvMethod, kRow, {}},
    {"SetVar", 10, kQvtBool, kVariable, kQvMethod, kRow, {}},
    {"DetachSite", 11, kQvtNone, nullptr, kQvMethod, kRow, {}},
    {"AttachSite", 12, kQvtNone, kVariable, kQvMethod, kRow, {}},
    {"CreateZAMObject", 13, kQvtNone, kTwoStrings, kQvMethod, kRow, {}},
    {"SetDefFile", 14, kQvtNone, kString, kQvMethod, kRow, {}},
    {"SetDbtDir", 15, kQvtNone, kString, kQvMethod, kRow, {}},
    {"SetDbfDir", 16, kQvtNone, kString, kQvMethod, kRow, {}},
    {"SetTxtDir", 17, kQvtNone, kString, kQvMethod, kRow, {}},
    {"SetMacDir", 18, kQvtNone, kString, kQvMethod, kRow, {}},
    {"SetOutDir", 19, kQvtNone, kString, kQvMethod, kRow, {}},
    {"SQLMode", 20, kQvtBool, nullptr, kQvProperty, kRow, {}},
    {nullptr, -1, 0, nullptr, 0, 0, {}},
};
const QvMemberEntry *QVSCB members() { return kMembers; }

// Values follow declaration order from 0, so kRunProc, kGetVar and kSetVar are 8, 9 and 10, and
// Invoke subtracts kRunProc to get the kinds 0, 1 and 2; kHostInit is a dispid outside the member
// table.
enum Dispid : int {
    kAddModule, kExecute, kStop, kCall, kVersion, kLock, kUnLock, kTestExist, kRunProc, kGetVar, kSetVar,
    kDetachSite, kAttachSite, kCreateZamObject, kSetDefFile, kSetDbtDir, kSetDbfDir, kSetTxtDir, kSetMacDir,
    kSetOutDir, kSqlMode, kHostInit = -6,
};

constexpr int kComscriptVersion = 308;
constexpr int kCallKinds = 3;  // flags exactly 3: a member call

// Kinds of CallSymbol.
enum : int { kKindCall = 0, kKindRead = 1, kKindWrite = 2, kKindMember = 3 };

// The kind Call asks for, by the Invoke flags.
int kindOf(int flags) {
    // The exact value is tested before the single bits, so it takes the member kind rather than
    // whichever bit it shares with the tests below.
    if (flags == kCallKinds) return kKindMember;
    // Get is tested before call and put, so flags carrying several of these bits read; flags
    // carrying none read as well.
    if (flags & kQvGet) return kKindRead;
    if (flags & kQvCall) return kKindCall;
    if (flags & kQvPut) return kKindWrite;
    return kKindRead;
}

// Indexed by report's code, 1 to 8, with entry 0 unused; texts with %s take the symbol or module
// name.
const char *const kReportTexts[] = {
    nullptr,
    "Can not add module: %s",
    "Can not execute ZAM instance",
    "ZAM symbol %s not found",
    "Can not convert parameters for ZAM symbol %s",
    "Can not call ZAM symbol %s",
    "Bad ZAM state. Call Execute first.",
    "ZAM symbol must be specified",
    "Set Value must be specified",
};

// The record pointer is the first member of a ComscriptHost, so casting it reaches the owning
// object.
int QVSCB hostCallback(ZamHostRecord *rec, ZamInstance *instance, int code, void *data) {
    // The latest message is stored in the record itself before it is answered.
    rec->instance = instance;
    rec->code = code;
    rec->data = data;
    // A site's handler may drop the object's last reference: the record
    // inside it stays until the message is answered.
    QvHold hold(reinterpret_cast<ComscriptHost *>(rec)->owner->mainIntf());
    // The instance calls in from the library: nothing may unwind into it.
    int answer = 0;
    try {
        answer = reinterpret_cast<ComscriptHost *>(rec)->owner->HostMessage(code, data);
    } catch (...) {
        answer = 0;
    }
    // A zero answer means not handled here, so the message goes down the chain with the same
    // instance, code and data.
    if (answer == 0 && rec->next && rec->next->callback) return rec->next->callback(rec->next, instance, code, data);
    return answer;
}

}  // namespace

// Built once: TDispStub's record is the base and members supplies the member table.
const QvClassRecord *QVSCB TComscript_class() {
    static const QvClassRecord rec{TDispStub_class, members, "TComscript", 0};
    return &rec;
}

TComscript::TComscript(QvIntf *owner) : TDispStub(owner) {
    // Interface 1000 offers the base slots; the main table begins with them.
    own_.fn = mainIntf()->fn;
    own_.obj = this;
    // The instance is later created with this record, and host_.owner lets hostCallback cast back
    // to this object.
    host_.rec = ZamHostRecord{nullptr, 0, hostCallback, nullptr, -1, nullptr};
    host_.owner = this;
    // Runs in the constructor, so comscript.ini values are in place before Init opens the log and
    // before any instance starts.
    readSettings();
}

// One member call: the object stays until it ends, whatever a site's
// handler does meanwhile, and its answer is its own even when a handler
// calls the object again.
struct TComscript::Call {
    // The enclosing call's answer is kept and cleared, so this call's reports start from 0 and
    // cannot leak outward.
    explicit Call(TComscript &o) : o(o), outer(o.answer_) {
        o.AddRef();
        ++o.busy_;
        o.answer_ = 0;
    }
    ~Call() {
        o.answer_ = outer;
        // A Close while the instance ran left it to the last call.
        if (--o.busy_ == 0 && o.closed_) o.dropInstance();
        // Released last, after any dropInstance, since this may drop the final reference.
        o.Release();
    }
    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;
    TComscript &o;
    int outer;
};

// dropInstance covers an instance that Close left to a call that never ended before destruction.
TComscript::~TComscript() {
    dropInstance();
    if (site_) qv_call(site_, kQvRelease);
    if (module_) qv_call(module_, kQvRelease);
    if (log_) std::fclose(log_);
}

const QvClassRecord *TComscript::classRecord() const { return TComscript_class(); }

QvIntf *TComscript::findInterface(int iid) {
    // Only kQvIidComscript is answered here, with own_; every other id goes to the base class.
    return iid == kQvIidComscript ? &own_ : TDispStub::findInterface(iid);
}

QvWord TComscript::Init(QvWord name, QvWord module, QvWord) {
    setName(qv_ptr<const char>(name));
    // A missing module is allowed: there is then no user count to keep. Only
    // a module interface of ours has a user count behind slots 5 and 6.
    module_ = TComscriptModule::of(qv_ptr<QvIntf>(module)) ? qv_ptr<QvIntf>(module) : nullptr;
    if (module_) {
        qv_call(module_, kQvAddRef);
        // Slot 5 raises the module's user count; Close lowers it with slot 6.
        qv_call(module_, 5);
    }
    // Both LOGDIR and LOGTYPE come from readSettings; a LOGTYPE of 0 keeps the log closed.
    if (!paths_[kCsLogDir].IsEmpty() && logType_ != 0) openLog();
    InitRubToStr(0);
    return 0;
}

QvWord TComscript::Close() {
    // The owner's Close and the last release's both arrive: the module's
    // user count is lowered once.
    if (closed_) return 0;
    closed_ = true;
    // A closed object starts no new instance.
    started_ = true;
    if (instance_) {
        instance_->fn->Stop(instance_);
        // Inside a call the instance may be running: it goes when the call ends.
        if (busy_ == 0) dropInstance();
    }
    if (log_) std::fclose(log_);
    log_ = nullptr;
    // Pairs with slot 5 in Init.
    if (module_) qv_call(module_, 6);
    return 0;
}

void TComscript::dropInstance() {
    if (instance_) GetInterpreterInterface()->destroy(instance_);
    instance_ = nullptr;
    // The converter came from the instance's query, so it goes with it.
    converter_ = nullptr;
}

// Runs at most once per object; every member that needs the instance calls it first. The value -1
// in gui_ and sql_ means unset, so only unset modes are asked of the outer host.
void TComscript::start() {
    if (started_) return;
    if (outer_) {
        context_ = forward(kQvsMsgDebugFlag, nullptr);
        if (gui_ == -1) {
            gui_ = forward(kQvsMsgGuiMode, nullptr) ? 1 : 0;
            // A non-GUI mode passes 0 as the error-text flag to GetErrMesEx and the owner's
            // formatter.
            if (!gui_) errTextFlag_ = 0;
        }
        if (sql_ == -1) sql_ = forward(kQvsMsgSqlMode, nullptr);
        // The outer host may have called this object meanwhile, starting
        // the instance or closing the object.
        if (started_) return;
    } else if (gui_ == -1) {
        gui_ = 1;
    }
    const QvsInterpreter *interp = GetInterpreterInterface();
    if (instance_) interp->destroy(instance_);
    // Created with host_.rec, so every host message of the instance reaches hostCallback.
    instance_ = interp->create(name().str(), 0, &host_.rec, 0);
    if (instance_) {
        QvWord converter = 0;
        instance_->fn->Query(instance_, kZamQueryConverter, &converter);
        converter_ = qv_ptr<QvIntf>(converter);
    }
    // Set even when creation failed, so no retry happens; the instance wrappers then answer
    // failure.
    started_ = true;
}

// Without an instance these answer 0, which callers treat as failure; LastError answers -1.
int TComscript::instanceAddModule(const char *name) {
    return instance_ ? instance_->fn->AddModule(instance_, name) : 0;
}
int TComscript::instanceExecute() { return instance_ ? instance_->fn->Execute(instance_) : 0; }
int TComscript::instanceState() { return instance_ ? instance_->fn->State(instance_) : 0; }
int TComscript::instanceLastError() { return instance_ ? instance_->fn->LastError(instance_) : -1; }

void TComscript::report(int code, const char *name) {
    char text[512];
    // The code must be 1 to 8 to index kReportTexts; the message is cut to 511 characters.
    std::snprintf(text, sizeof text, kReportTexts[code], name ? name : "");
    qv_call(runtime(), kRtAddError, code, 0, text);
    answer_ = kQvFailed;
}

void TComscript::putBackErrors() {
    // Re-adds the runtime errors saveErrors copied for a QVCOM error of code 1; with none saved
    // nothing is added.
    if (!savedErrors_.empty()) qv_call(runtime(), kRtPutErrors, savedErrors_.data());
}

bool TComscript::addModule(const char *text, TParm result) {
    start();
    if (instanceAddModule(text)) {
        result.SetBool(true);
        return true;
    }
    putBackErrors();
    report(1, text);
    result.SetBool(false);
    return false;
}

// List entry first holds the symbol name and the entries after it are converted into cells. For a
// call foo(1,2) count is 3: cells[1] and cells[2] are the arguments and cells[0] receives the
// result, written back into the list on success.
void TComscript::callSymbol(const TParmList &list, int kind, int first, bool callFlag) {
    start();
    TParm nameArg = list.Arg(first);
    // A missing or non-string name reports 7 before any lookup.
    if (nameArg.GetType() != kQvtString) return report(7);
    std::string name = nameArg.GetString();
    void *symbol = instance_ ? instance_->fn->FindSymbol(instance_, name.c_str(), 0) : nullptr;
    if (!symbol) return report(3, name.c_str());
    // Cell 0 is the result, the cells after it the arguments after the name.
    QvWord cellsWord = 0;
    int count = 0;
    int nameIndex = first + 1;
    // No converter means no instance, which fails the same way as an unconvertible argument.
    if (!converter_ || qv_call(converter_, kCvToCells, list.intf(), nameIndex, &cellsWord, &count) != 0)
        return report(4, name.c_str());
    VALUE *cells = qv_ptr<VALUE>(cellsWord);
    bool ok = false;
    // A SetVar("x", 5) gives count 2 with cells[1] holding 5; a count below 2 or an empty value
    // reports 8. A Call with put flags takes the general branch instead.
    if (kind == kKindWrite && !callFlag) {
        if (count < 2 || list.Arg(first + 1).GetType() == kQvtNone)
            report(8);
        else
            ok = instance_->fn->CallSymbol(instance_, symbol, kKindWrite, 0, nullptr, &cells[1]) != 0;
    } else {
        ok = instance_->fn->CallSymbol(instance_, symbol, kind, count - 1, cells + 1, cells) != 0;
        if (ok) qv_call(converter_, kCvWriteBack, list.intf(), nameIndex, cells, count);
    }
    if (!ok) {
        instanceLastError();
        // When the instance has not executed, text 6 is added before text 5, so both reach the
        // runtime.
        if (instanceState() != kZamStateExecuted) report(6);
        report(5, name.c_str());
    }
    // The cells are freed on every path once conversion succeeded, failures included.
    qv_call(converter_, kCvFree, cells, count);
}

// Takes over the reference given. The old site's release may run its
// script, which may call this object again: by then it is no longer named.
void TComscript::setSite(QvIntf *site) {
    QvIntf *old = site_;
    // site_ is changed before the old site is released, so a reentrant call during that release
    // sees the new value.
    site_ = site;
    if (old) qv_call(old, kQvRelease);
}

void TComscript::attachSite(const TParmList &list) {
    TParm first = list.Arg(0);
    int type = first.GetType();
    // An object whose dispatch query fails, or a null object, detaches the current site; an
    // optional string second argument then adds a module.
    if (type == kQvtObject || type == kQvtObject16) {
        QvIntf *object = first.GetObject();
        QvIntf *site = nullptr;
        // The query's reference is handed to setSite, which keeps it.
        if (object) qv_call(object, kQvQueryInterface, kQvIidDispatch6, &site);
        setSite(site);
        if (list.Arg(1).GetType() == kQvtString) addModule(list.Arg(1).GetString(), list.Result());
    } else if (type == kQvtString) {
        addModule(first.GetString(), list.Result());
    } else if (type != kQvtNone) {
        list.Result().SetBool(false);
        answer_ = kQvNoMemory;
    }
}

// The host's initialising call: its result entry carries the outer host
// record or the mode bits.
void TComscript::initialise(const TParmList &list) {
    const QvValue *v = list.intf() ? qv_ptr<const QvValue>(qv_call(list.intf(), kPmValue, 0, 0)) : nullptr;
    if (v && v->code() == kQvtHostPtr) {
        outer_ = qv_ptr<ZamHostRecord>(v->value);
    } else if (v && v->code() == kQvtInt) {
        // Bit 1 stores the whole value as the context word, bit 2 the GUI mode and bit 4 SQL mode,
        // the last two only when unset; for example 6 leaves context_ alone and sets GUI and SQL
        // to 1.
        QvWord bits = static_cast<int32_t>(v->value);
        if (bits & 1) context_ = bits;
        if (gui_ == -1) {
            gui_ = (bits & 2) ? 1 : 0;
            if (!gui_) errTextFlag_ = 0;
        }
        if (sql_ == -1 && (bits & 4)) sql_ = 1;
    }
    // The same list's arguments may also attach a site or add a module.
    attachSite(list);
}

QvWord TComscript::Invoke(int dispid, int flags, QvIntf *parms, QvWord) {
    // The guard is made first, so the early returns below still restore answer_ and the busy
    // count.
    Call call(*this);
    TParmList list(parms, 0);
    TParm result = list.Result();
    switch (dispid) {
    case kAddModule:
        // start runs before the type check, so even a rejected AddModule creates the instance.
        start();
        if (list.Arg(0).GetType() != kQvtString) {
            result.SetBool(false);
            return kQvNoMemory;
        }
        addModule(list.Arg(0).GetString(), result);
        break;
    case kExecute:
        start();
        if (instanceExecute()) {
            result.SetBool(true);
        } else {
            putBackErrors();
            report(2);
            result.SetBool(false);
        }
        break;
    case kStop:
        start();
        if (instance_) instance_->fn->Stop(instance_);
        break;
    case kCall:
        callSymbol(list, kindOf(flags), 0, true);
        break;
    case kVersion:
        result.SetInt(kComscriptVersion);
        break;
    case kLock:
    case kUnLock:
        // Only a module of ours has Lock and UnLock; otherwise both do nothing.
        if (TComscriptModule *m = TComscriptModule::of(module_))
            dispid == kLock ? m->Lock(dispatchIntf()) : m->UnLock(dispatchIntf());
        break;
    case kTestExist:
        start();
        if (list.Arg(0).GetType() == kQvtString)
            result.SetBool(instance_ && instance_->fn->TestExist(instance_, list.Arg(0).GetString()));
        else
            result.SetBool(false);
        break;
    case kRunProc:
    case kGetVar:
    case kSetVar:
        // Subtracting kRunProc gives kKindCall, kKindRead or kKindWrite.
        callSymbol(list, dispid - kRunProc, 0, false);
        break;
    case kDetachSite:
        setSite(nullptr);
        break;
    case kAttachSite:
        attachSite(list);
        break;
    case kCreateZamObject: {
        // Arguments are module text then symbol name; the symbol is called with the entries after
        // its name.
        if (list.Arg(0).GetType() != kQvtString || list.Arg(1).GetType() != kQvtString) return kQvNoMemory;
        start();
        std::string module = list.Arg(0).GetString();
        if (!instanceAddModule(module.c_str())) {
            putBackErrors();
            report(1, module.c_str());
        } else if (instanceState() != kZamStateExecuted && !instanceExecute()) {
            putBackErrors();
            report(2);
        }
        // answer_ is still 0 only if neither step above reported, since the Call guard cleared it.
        if (answer_ == 0) callSymbol(list, kKindCall, 1, false);
        break;
    }
    case kSetDefFile: case kSetDbtDir: case kSetDbfDir: case kSetTxtDir: case kSetMacDir: case kSetOutDir: {
        // Indexed by dispid minus kSetDefFile, so SetMacDir sets kCsIncPath and SetOutDir
        // kCsWorkDir; non-string arguments are ignored.
        static const ComscriptPath target[] = {kCsDataDic, kCsDataPath, kCsDbfPath, kCsTxtPath, kCsIncPath, kCsWorkDir};
        if (list.Arg(0).GetType() == kQvtString) paths_[target[dispid - kSetDefFile]].Assign(list.Arg(0).GetString());
        break;
    }
    case kSqlMode:
        // A put brings its value in the result entry, as every put does.
        if (flags & kQvPut)
            sql_ = result.GetBool() ? 1 : 0;
        else
            result.SetBool(sql_ != -1 && sql_ != 0);
        break;
    case kHostInit:
        initialise(list);
        break;
    default:
        return kQvDispidUnknown;
    }
    return answer_;
}
