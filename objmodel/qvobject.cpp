/*
 * Implements reference-counted objects that expose several interfaces through QvSub records, each
 * pairing a table of QVSCB entry points with a pointer back to the object. Every entry point
 * recovers the object with of or as and calls a member, and the dispatch members pass the call on
 * to the runtime interface through qv_call with a selector, adding the main or dispatch interface.
 * TBaseObj binds the main and lifecycle interfaces, TDispStub adds dispatch, call2 and extension,
 * and TModuleObj a module interface; findInterface overrides chain from derived to base so
 * QueryInterface reaches all of them. TParm and TParmList wrap a parameter-list interface, reading
 * and setting values by context and index.
 */
#include "qvobject.h"

namespace {

// Every interface handed to these entry points is a QvSub whose obj was set by bind, so the cast
// holds only for interfaces bound in this file.
TBaseObj *of(const QvIntf *i) { return static_cast<const QvSub *>(i)->obj; }
// The static downcast relies on binding: dispatch tables are bound only in TDispStub's constructor
// and the module table only in TModuleObj's, so their entries see only such objects.
template <typename T>
T *as(const QvIntf *i) { return static_cast<T *>(of(i)); }

}  // namespace

QvWord QVSCB qv_subAddRef(const QvIntf *i) { return of(i)->AddRef(); }
QvWord QVSCB qv_subRelease(const QvIntf *i) { return of(i)->Release(); }
QvWord QVSCB qv_subQueryInterface(const QvIntf *i, QvWord iid, QvWord out) {
    QvIntf *found = of(i)->QueryInterface(static_cast<int>(iid));
    // out may be 0, in which case only the 1 or 0 answer comes back.
    if (out) *qv_ptr<QvIntf *>(out) = found;
    return found != nullptr;
}
QvWord QVSCB qv_subClassName(const QvIntf *i) { return qv_word(of(i)->ClassName()); }
QvWord QVSCB qv_subOwner(const QvIntf *i) { return qv_word(of(i)->Owner()); }

namespace {

// Main interface.
QvWord QVSCB mainFalse(const QvIntf *) { return 0; }
// Hands its argument back unchanged.
QvWord QVSCB mainSelf(const QvIntf *, QvWord arg) { return arg; }
QvWord QVSCB mainGetRuntime(const QvIntf *i) { return qv_word(of(i)->runtime()); }
QvWord QVSCB mainSetRuntime(const QvIntf *i, QvWord link) {
    of(i)->setRuntime(qv_ptr<QvIntf>(link));
    return 0;
}
QvWord QVSCB mainName(const QvIntf *i) { return qv_word(of(i)->name().str()); }
QvWord QVSCB mainZero(const QvIntf *) { return 0; }
// The dispatch interface goes first and the main interface last, around the four caller words.
QvWord QVSCB mainSlot19(const QvIntf *i, QvWord a, QvWord b, QvWord c, QvWord d) {
    TBaseObj *o = of(i);
    return qv_call(o->runtime(), kRtForward19, o->dispatchIntf(), a, b, c, d, o->mainIntf());
}
QvWord QVSCB mainSetRegistered(const QvIntf *i, QvWord flag) {
    of(i)->setRegistered(flag != 0);
    return 0;
}
QvWord QVSCB mainGetHeld(const QvIntf *i) { return qv_word(of(i)->held()); }
QvWord QVSCB mainSetHeld(const QvIntf *i, QvWord intf) {
    of(i)->setHeld(qv_ptr<QvIntf>(intf));
    return 0;
}
QvWord QVSCB mainSlot76(const QvIntf *i, QvWord a, QvWord b, QvWord c, QvWord d, QvWord e) {
    TBaseObj *o = of(i);
    return qv_call(o->runtime(), kRtForward76, o->dispatchIntf(), a, b, c, d, e,
                   o->mainIntf());
}
// Flag bit 0 frees the block as well; without it the object is destroyed
// in place and its memory stays with the caller.
QvWord QVSCB mainDelete(const QvIntf *i, QvWord flag) {
    TBaseObj *o = of(i);
    if (flag & 1)
        delete o;
    else
        o->~TBaseObj();
    return 0;
}
QvWord QVSCB mainClassRecord(const QvIntf *i) { return qv_word(of(i)->classRecord()); }

// Position is the slot number callers use; with 13 entries listed and 18 required by the
// assertion, QV_BASE_SLOTS must supply 5, which is why the first own slot elsewhere is numbered 5.
void *const kMainTable[] = {
    QV_BASE_SLOTS,
    reinterpret_cast<void *>(mainFalse),        reinterpret_cast<void *>(mainSelf),
    reinterpret_cast<void *>(mainGetRuntime),   reinterpret_cast<void *>(mainSetRuntime),
    reinterpret_cast<void *>(mainName),         reinterpret_cast<void *>(mainZero),
    reinterpret_cast<void *>(mainSlot19),       reinterpret_cast<void *>(mainSetRegistered),
    reinterpret_cast<void *>(mainGetHeld),      reinterpret_cast<void *>(mainSetHeld),
    reinterpret_cast<void *>(mainSlot76),       reinterpret_cast<void *>(mainDelete),
    reinterpret_cast<void *>(mainClassRecord),
};
static_assert(sizeof kMainTable / sizeof kMainTable[0] == 18, "main interface: 18 slots");

// IQvLifecycle.
QvWord QVSCB lifeClose(const QvIntf *i) {
    // Lifecycle and dispatch calls go through qv_guarded, while the extension and module entries
    // call their members directly.
    return qv_guarded([&] { return of(i)->Close(); });
}
QvWord QVSCB lifeInit(const QvIntf *i, QvWord a, QvWord b, QvWord c) {
    return qv_guarded([&] { return of(i)->Init(a, b, c); });
}
void *const kLifeTable[] = {QV_BASE_SLOTS, reinterpret_cast<void *>(lifeClose), reinterpret_cast<void *>(lifeInit)};

// IQvDispatch.
QvWord QVSCB dispInvoke(const QvIntf *i, QvWord dispid, QvWord flags, QvWord parms, QvWord word) {
    return qv_guarded([&] {
        return as<TDispStub>(i)->Invoke(static_cast<int>(dispid), static_cast<int>(flags), qv_ptr<QvIntf>(parms),
                                        word);
    });
}
QvWord QVSCB dispMemberId(const QvIntf *i, QvWord name, QvWord id) {
    return qv_guarded([&] { return as<TDispStub>(i)->GetMemberId(qv_ptr<const char>(name), qv_ptr<int>(id)); });
}
QvWord QVSCB disp7(const QvIntf *i, QvWord a, QvWord b) {
    return qv_guarded([&] { return as<TDispStub>(i)->Member7(a, b); });
}
QvWord QVSCB disp8(const QvIntf *i, QvWord a, QvWord b) {
    return qv_guarded([&] { return as<TDispStub>(i)->Member8(a, b); });
}
QvWord QVSCB disp9(const QvIntf *i, QvWord a, QvWord b) {
    return qv_guarded([&] { return as<TDispStub>(i)->Member9(a, b); });
}
void *const kDispTable[] = {QV_BASE_SLOTS, reinterpret_cast<void *>(dispInvoke),
                            reinterpret_cast<void *>(dispMemberId), reinterpret_cast<void *>(disp7),
                            reinterpret_cast<void *>(disp8), reinterpret_cast<void *>(disp9)};

// The second call interface.
QvWord QVSCB call2Slot5(const QvIntf *i, QvWord id, QvWord flags, QvWord parms, QvWord kind) {
    return qv_guarded([&] { return as<TDispStub>(i)->Call2(id, flags, parms, kind); });
}
void *const kCall2Table[] = {QV_BASE_SLOTS, reinterpret_cast<void *>(call2Slot5)};

// The dispatch extension.
QvWord QVSCB ext5(const QvIntf *i, QvWord a, QvWord b, QvWord c, QvWord d) {
    // The slot number passes through, and Extension maps 5 to kRtExt5 and anything else to
    // kRtExt6.
    return as<TDispStub>(i)->Extension(5, a, b, c, d);
}
QvWord QVSCB ext6(const QvIntf *i, QvWord a, QvWord b, QvWord c, QvWord d) {
    return as<TDispStub>(i)->Extension(6, a, b, c, d);
}
void *const kExtTable[] = {QV_BASE_SLOTS, reinterpret_cast<void *>(ext5), reinterpret_cast<void *>(ext6)};

// The module interface.
QvWord QVSCB module5(const QvIntf *i) { return as<TModuleObj>(i)->ModuleSlot(5); }
QvWord QVSCB module6(const QvIntf *i) { return as<TModuleObj>(i)->ModuleSlot(6); }
QvWord QVSCB module7(const QvIntf *i) { return as<TModuleObj>(i)->ModuleSlot(7); }
void *const kModuleTable[] = {QV_BASE_SLOTS, reinterpret_cast<void *>(module5), reinterpret_cast<void *>(module6),
                              reinterpret_cast<void *>(module7)};

void bind(QvSub &sub, void *const *table, TBaseObj *obj) {
    sub.fn = table;
    sub.obj = obj;
}

// A single end entry with a null name and -1 stands for a class with no members.
const QvMemberEntry kNoMembers[] = {{nullptr, -1, 0, nullptr, 0, 0, {}}};
const QvMemberEntry *QVSCB noMembers() { return kNoMembers; }

}  // namespace

// --- TBaseObj ---------------------------------------------------------------

TBaseObj::TBaseObj(QvIntf *owner) : owner_(owner) {
    bind(main_, kMainTable, this);
    bind(life_, kLifeTable, this);
    // The runtime is asked of the owner once; without an owner the object has no runtime and
    // ownerVersion answers 0.
    runtime_ = owner ? qv_ptr<QvIntf>(qv_call(owner, kOwnRuntime)) : nullptr;
}

TBaseObj::~TBaseObj() {
    // A registered object tells the runtime before it goes, then lets go of its held interface.
    if (registered_ && runtime_) qv_call(runtime_, kRtUnregister, mainIntf());
    setHeld(nullptr);
}

QvWord TBaseObj::AddRef() { return ++refs_; }

QvWord TBaseObj::Release() { return releaseOwn(); }

QvWord TBaseObj::releaseOwn() {
    // n is returned rather than refs_ because the object is already deleted when it reaches 0.
    int n = --refs_;
    if (n == 0) {
        // Close sees the object still referenced once.
        refs_ = 1;
        Close();
        delete this;
    }
    return n;
}

QvIntf *TBaseObj::QueryInterface(int iid) {
    QvIntf *found = findInterface(iid);
    // AddRef is virtual, so a TModuleObj's count goes through its owner here too.
    if (found) AddRef();
    return found;
}

QvIntf *TBaseObj::findInterface(int iid) {
    switch (iid) {
    // Four interface ids share the one main interface.
    case kQvIidMain1: case kQvIidMain2: case kQvIidMain4: case kQvIidMain24: return &main_;
    case kQvIidLifecycle: return &life_;
    default: return nullptr;
    }
}

// The old interface's release may call back here: by then it is no longer
// named.
void TBaseObj::setHeld(QvIntf *intf) {
    // The new interface gets its reference before the old one is released, so setting the same
    // interface again never drops it to zero.
    if (intf) qv_call(intf, kQvAddRef);
    QvIntf *old = held_;
    held_ = intf;
    if (old) qv_call(old, kQvRelease);
}

int TBaseObj::ownerVersion() const { return owner_ ? static_cast<int>(qv_call(owner_, kOwnVersion)) : 0; }

// --- TDispStub --------------------------------------------------------------

TDispStub::TDispStub(QvIntf *owner) : TBaseObj(owner) {
    bind(disp_, kDispTable, this);
    // findInterface never returns call2_; Invoke hands its address to the runtime.
    bind(call2_, kCall2Table, this);
    bind(ext_, kExtTable, this);
}

QvIntf *TDispStub::findInterface(int iid) {
    switch (iid) {
    case kQvIidDispatch6: case kQvIidDispatch17: return &disp_;
    case kQvIidDispatchExt: return &ext_;
    default: return TBaseObj::findInterface(iid);
    }
}

QvWord TDispStub::Invoke(int dispid, int flags, QvIntf *parms, QvWord word) {
    if (flags & kQvExtended) {
        // Owners newer than kOwnVersionExtended get the call with its flags; others get the old
        // form without them. At exactly kOwnVersionExtended Invoke takes the old form while
        // Extension already forwards.
        if (ownerVersion() > kOwnVersionExtended)
            return qv_call(runtime(), kRtInvokeNew, mainIntf(), dispid, flags, parms, word);
        return qv_call(runtime(), kRtInvokeOld, mainIntf(), dispid, parms, word);
    }
    // The main interface is passed as self when passObject_ is set or word is nonzero, otherwise
    // 0.
    QvWord self = passObject_ || word ? qv_word(mainIntf()) : 0;
    return qv_call(runtime(), kRtInvoke, self, dispid, flags, parms, word, &call2_);
}

QvWord TDispStub::GetMemberId(const char *name, int *id) {
    return qv_call(runtime(), kRtGetMemberId, selfOrNull(), classRecord(), name, id);
}

QvWord TDispStub::Member7(QvWord a, QvWord b) { return qv_call(runtime(), kRtMember7, a, b); }

QvWord TDispStub::Member8(QvWord a, QvWord b) {
    return qv_call(runtime(), kRtMember8, selfOrNull(), classRecord(), a, b);
}

QvWord TDispStub::Member9(QvWord a, QvWord b) { return qv_call(runtime(), kRtMember9, mainIntf(), a, b); }

QvWord TDispStub::Extension(int slot, QvWord a, QvWord b, QvWord c, QvWord d) {
    // Owners older than kOwnVersionExtended get 3 and the runtime is not called.
    if (ownerVersion() < kOwnVersionExtended) return 3;
    return qv_call(runtime(), slot == 5 ? kRtExt5 : kRtExt6, a, b, c, d);
}

// --- TModuleObj -------------------------------------------------------------

TModuleObj::TModuleObj(QvIntf *owner) : TDispStub(owner) { bind(module_, kModuleTable, this); }

QvIntf *TModuleObj::findInterface(int iid) {
    return iid == kQvIidModule ? &module_ : TDispStub::findInterface(iid);
}

TModuleObj *TModuleObj::fromModuleIntf(QvIntf *intf) {
    // The object is recognized by its table pointer, so any interface not bound to kModuleTable,
    // including another interface of the same object, gives null.
    return intf && intf->fn == kModuleTable ? static_cast<TModuleObj *>(of(intf)) : nullptr;
}

// The count is kept by the owner through the address of refs_.
QvWord TModuleObj::AddRef() { return qv_call(Owner(), kOwnModuleAddRef, &refs_); }

QvWord TModuleObj::Release() {
    // A registered object releases through the runtime, any other through its owner; a nonzero
    // answer means the object lives on.
    QvWord answer = registered() ? qv_call(runtime(), kRtModuleRelease, mainIntf(), &refs_)
                                 : qv_call(Owner(), kOwnModuleRelease, &refs_);
    if (answer != 0) return answer;
    // Clearing the flag keeps the destructor from unregistering it a second time.
    if (registered()) setRegistered(false);
    // The runtime brought the count to 0: the object closes and goes.
    ++refs_;
    return releaseOwn();
}

// --- class records ----------------------------------------------------------

const QvClassRecord *QVSCB TDispStub_class() {
    static const QvClassRecord rec{nullptr, noMembers, "TDispStub", 0};
    return &rec;
}

const QvClassRecord *QVSCB TModuleObj_class() {
    // The TModuleObj record names TDispStub's as its parent; each record is built once on first
    // call.
    static const QvClassRecord rec{TDispStub_class, noMembers, "TModuleObj", 0};
    return &rec;
}

// --- call frames ------------------------------------------------------------

void TParm::SetInt(int32_t v) const {
    // Each setter passes its value by address and does nothing without a list.
    if (p_) qv_call(p_, kPmSet, ctx_, index_, kQvtInt, &v);
}

void TParm::SetBool(bool b) const {
    // The bool goes over as a single byte, 1 or 0.
    uint8_t v = b ? 1 : 0;
    if (p_) qv_call(p_, kPmSet, ctx_, index_, kQvtBool, &v);
}

void TParm::SetObject(QvIntf *o) const {
    if (p_) qv_call(p_, kPmSet, ctx_, index_, kQvtObject, &o);
}

void TParm::SetString(const char *text) const {
    if (p_) qv_call(p_, kPmSetText, ctx_, index_, text ? text : "");
}

// Without a list the type reads as 0.
int TParm::GetType() const { return p_ ? static_cast<int>(qv_call(p_, kPmType, ctx_, index_)) : 0; }

const char *TParm::GetString() const {
    const char *s = p_ ? qv_ptr<const char>(qv_call(p_, kPmText, ctx_, index_)) : nullptr;
    // Never returns null: a missing list or text gives "".
    return s ? s : "";
}

int TParm::ReadAs(int type, QvWord *out) const {
    // Without a list the mismatch is returned, not thrown; a nonzero answer from the list throws
    // with the list's owner.
    if (!p_) return kQvTypeMismatch;
    QvWord answer = qv_call(p_, kPmReadAs, ctx_, index_, type, out, 0);
    if (answer != 0) throw XQVComError(qv_call(p_, kQvOwner), static_cast<int>(answer));
    return 0;
}

bool TParm::GetBool() const {
    QvWord v = 0;
    // The result is not checked, so without a list v stays 0 and the answer is false.
    ReadAs(kQvtBool, &v);
    return v != 0;
}

QvIntf *TParm::GetObject() const {
    if (!p_) return nullptr;
    const QvValue *v = qv_ptr<const QvValue>(qv_call(p_, kPmValue, ctx_, index_));
    if (!v) return nullptr;
    // Either object code gives the stored pointer; no value or an integer 0 gives null, and any
    // other type throws.
    if (v->code() == kQvtObject || v->code() == kQvtObject16) return qv_ptr<QvIntf>(v->value);
    if (v->code() == kQvtNone || (v->code() == kQvtInt && static_cast<int32_t>(v->value) == 0)) return nullptr;
    throw XQVComError(qv_call(p_, kQvOwner), kQvTypeMismatch);
}

TParmList::TParmList(QvIntf *parms, QvWord context) : p_(parms), ctx_(context) {
    // The list given here gets an added reference, which drop releases.
    if (p_) qv_call(p_, kQvAddRef);
}

void TParmList::Make(QvIntf *runtime, int n, int flag, QvWord context) {
    drop();
    ctx_ = context;
    // The runtime's new list is stored without AddRef, unlike the constructor's.
    p_ = qv_ptr<QvIntf>(qv_call(runtime, kRtNewParms, n, flag, context));
}

void TParmList::drop() {
    if (p_) qv_call(p_, kQvRelease);
    // Clearing the pointer makes a second drop do nothing.
    p_ = nullptr;
}
