/*
 * Backs script objects that stand for COM objects. TComWrapBase holds the wrapped IUnknown and a
 * service interface, enters itself in that service's cache, and shows itself to the runtime
 * through a private function table. TComWraper adds late-bound calls through IDispatch, reflection
 * built from the object's type information, and event delivery through a ComEventSink connected to
 * the object's source interface. Type information is read lazily by loadTypeInfo, the first time
 * names, members, the class name or a connection need it. Most entry points hold the wrapper's
 * main interface while they run, because calls into COM objects may let in calls that drop the
 * script's last reference.
 */
#include "wrapper.h"

#include <ocidl.h>

#include <cctype>
#include <cstring>
#include <memory>

#include "com_object.h"
#include "com_ptr.h"
#include "comgate.h"
#include "convert.h"

namespace {

const LCID kUserLcid = 0x0400;
const LCID kSystemLcid = 0x0800;

// Recovers the wrapper from its wrapper interface: that interface is the wrap_ sub-object, whose
// obj field the constructor points at the wrapper.
TComWrapBase *wrapOf(const QvIntf *i) { return static_cast<TComWrapBase *>(static_cast<const QvSub *>(i)->obj); }
QvWord QVSCB wrGet(const QvIntf *i) { return qv_word(wrapOf(i)->wrapped()); }
// Any nonzero addRef word asks for an extra reference on unk; without it, the caller's reference
// passes to the wrapper. The call always answers 0.
QvWord QVSCB wrAttach(const QvIntf *i, QvWord unk, QvWord addRef, QvWord service) {
    wrapOf(i)->Attach(qv_ptr<IUnknown>(unk), addRef != 0, qv_ptr<QvIntf>(service));
    return 0;
}
// The service is handed out with a reference added for the caller, or as 0 when the wrapper has
// none.
QvWord QVSCB wrService(const QvIntf *i) {
    QvIntf *s = wrapOf(i)->service();
    if (s) qv_call(s, kQvAddRef);
    return qv_word(s);
}
QvWord QVSCB wrIsUnknown(const QvIntf *i) { return wrapOf(i)->isUnknown() ? 1 : 0; }
// The base slots come first, then get, attach, service and is-unknown, in the order the header's
// slot enum numbers them from 5. fromWrapperIntf recognises a wrapper by this table's address.
void *const kWrapTable[] = {
    QV_BASE_SLOTS,                         reinterpret_cast<void *>(wrGet),
    reinterpret_cast<void *>(wrAttach),    reinterpret_cast<void *>(wrService),
    reinterpret_cast<void *>(wrIsUnknown),
};

// A member list that holds only its terminating entry, with id -1; both class records use it.
const QvMemberEntry kNoMembers[] = {{nullptr, -1, 0, nullptr, 0, 0, {}}};
const QvMemberEntry *QVSCB noMembers() { return kNoMembers; }

// A null pointer counts as empty. The first call returns the length including the terminator, e.g.
// 4 for "abc", and the terminator is cut off afterwards. When conversion fails, n is 0, a
// one-character buffer is made, and the resize leaves an empty string.
std::wstring widen(const char *s) {
    int n = MultiByteToWideChar(CP_ACP, 0, s ? s : "", -1, nullptr, 0);
    std::wstring w(static_cast<size_t>(n > 0 ? n : 1), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, s ? s : "", -1, &w[0], n);
    w.resize(w.size() - 1);
    return w;
}
// Compares bytes through std::tolower, so only letter case is ignored. The unsigned char cast
// keeps bytes above 127 from reaching tolower as negative values.
bool sameName(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

// The sink the event source calls. It counts its own references: the
// wrapper and the connection point each hold one, so neither keeps the
// other alive, and a sink whose wrapper is gone answers nothing. While it
// answers, it holds the wrapper: reading an event's arguments and names
// asks COM objects, and the handler runs script, all of which let calls in
// that may drop the script's last reference to the wrapper.
class ComEventSink : public IDispatch {
public:
    // The sink knows the wrapper only by a bare pointer. The wrapper's destructor calls detach
    // before disconnecting, and from then on both dispatch methods find no wrapper.
    explicit ComEventSink(TComWraper *w) : w_(w) {}
    void detach() { w_ = nullptr; }
    // The event interface's IID; once set, QueryInterface answers for it as it does for IDispatch.
    IID source = GUID_NULL;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDispatch || (source != GUID_NULL && riid == source))
            return com_handOut(static_cast<IDispatch *>(this), out);
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return refs_.add(); }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG n = refs_.drop();
        if (n == 0) delete this;
        return n;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *n) override {
        if (n) *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    // Event names are looked up through the wrapper in any letter case. Each unknown name gets
    // DISPID_UNKNOWN and the call answers DISP_E_UNKNOWNNAME, while known names in the same call
    // still get their ids. Without a wrapper every name is unknown.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) override {
        if (!ids || (count && !names)) return E_INVALIDARG;
        // The sink and the wrapper's main interface are held until the lookup returns, since
        // eventId may first load type information from the COM object.
        AddRef();
        com_ptr<ComEventSink> self(this);
        TComWraper *w = w_;
        QvHold hold(w ? w->mainIntf() : nullptr);
        return cg_guarded([&] {
            HRESULT hr = S_OK;
            for (UINT i = 0; i < count; ++i) {
                MEMBERID id = DISPID_UNKNOWN;
                if (!w || !w->eventId(cg_narrow(names[i]), &id)) {
                    id = DISPID_UNKNOWN;
                    hr = DISP_E_UNKNOWNNAME;
                }
                ids[i] = id;
            }
            return hr;
        });
    }
    // Every event the source raises goes on to FireEvent; the interface id, locale and flags are
    // not looked at. A detached sink answers E_UNEXPECTED.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *dp, VARIANT *result, EXCEPINFO *info,
                                     UINT *argErr) override {
        TComWraper *w = w_;
        if (!w) return E_UNEXPECTED;
        // A handler that drops the wrapper's last reference disconnects and
        // releases this sink before the call returns here.
        AddRef();
        com_ptr<ComEventSink> self(this);
        QvHold hold(w->mainIntf());
        return cg_guarded([&] { return w->FireEvent(id, dp, result, info, argErr); });
    }

private:
    // The destructor is private, so only Release deletes the sink.
    virtual ~ComEventSink() = default;
    // The count starts at 1: that is the reference the wrapper owns and releases in its
    // destructor.
    ComRefCount refs_{1};
    TComWraper *w_;
};

// TMetaInfo: the wrapper's class described to the runtime's reflection. It
// counts its own references and keeps the wrapper alive.
struct TMetaInfo : QvIntf {
    // Starts at 1 for the reference Member7 hands out. When the count reaches zero, miRelease
    // releases the wrapper reference Member7 took and deletes the record.
    LONG refs = 1;
    TComWraper *w;
    std::string name;
};
namespace {
TMetaInfo *meta(const QvIntf *i) { return static_cast<TMetaInfo *>(const_cast<QvIntf *>(i)); }
QvWord QVSCB miAddRef(const QvIntf *i) { return InterlockedIncrement(&meta(i)->refs); }
QvWord QVSCB miRelease(const QvIntf *i) {
    LONG n = InterlockedDecrement(&meta(i)->refs);
    if (n == 0) {
        meta(i)->w->Release();
        delete meta(i);
    }
    return n;
}
// Offers no interface: out is cleared and the call answers 0.
QvWord QVSCB miQueryInterface(const QvIntf *, QvWord, QvWord out) {
    if (out) *qv_ptr<QvIntf *>(out) = nullptr;
    return 0;
}
QvWord QVSCB miClassName(const QvIntf *i) { return qv_word(meta(i)->name.c_str()); }
QvWord QVSCB miOwner(const QvIntf *i) { return qv_word(meta(i)->w->Owner()); }
QvWord QVSCB miCount(const QvIntf *i, QvWord mask) {
    return cg_guardedWord(0, [&]() -> QvWord { return meta(i)->w->memberCount(static_cast<int>(mask)); });
}
QvWord QVSCB miAt(const QvIntf *i, QvWord index, QvWord mask, QvWord out) {
    return cg_guardedWord(-1, [&]() -> QvWord {
        return meta(i)->w->memberAt(static_cast<int>(index), static_cast<int>(mask), qv_ptr<QvMemberAt>(out)) ? 0 : -1;
    });
}
QvWord QVSCB miFind(const QvIntf *i, QvWord name, QvWord out) {
    return cg_guardedWord(-1, [&]() -> QvWord {
        return meta(i)->w->findMember(qv_ptr<const char>(name), qv_ptr<QvMemberFound>(out)) ? 0 : -1;
    });
}
// Finds a name by id with a linear scan over every property, method and event; the first match
// wins, and 0 means none. The name points into the wrapper's vectors.
QvWord QVSCB miMemberName(const QvIntf *i, QvWord id) {
    return cg_guardedWord(0, [&]() -> QvWord {
        QvMemberAt m{};
        for (int k = 0; meta(i)->w->memberAt(k, kQvMaskProps | kQvMaskMethods | kQvMaskEvents, &m); ++k)
            if (m.memid == id) return qv_word(m.name);
        return 0;
    });
}
// The order is fixed by the runtime's class-information slots, and the assertion keeps the table's
// length equal to kCiSlots.
void *const kMetaTable[] = {
    reinterpret_cast<void *>(miAddRef),  reinterpret_cast<void *>(miRelease),
    reinterpret_cast<void *>(miQueryInterface), reinterpret_cast<void *>(miClassName),
    reinterpret_cast<void *>(miOwner),   reinterpret_cast<void *>(miClassName),
    reinterpret_cast<void *>(miCount),   reinterpret_cast<void *>(miAt),
    reinterpret_cast<void *>(miFind),    reinterpret_cast<void *>(miMemberName),
};
static_assert(sizeof kMetaTable / sizeof kMetaTable[0] == kCiSlots, "class information slots");
}  // namespace

// --- TComWrapBase -------------------------------------------------------------

TComWrapBase::TComWrapBase(QvIntf *owner) : TDispStub(owner) {
    // fromWrapperIntf tests for kWrapTable, and wrapOf follows obj back to this object; the cache
    // link points here too.
    wrap_.fn = kWrapTable;
    wrap_.obj = this;
    link_.item = this;
}

// Leaving the cache first means the service cannot hand out this wrapper while its references are
// being released.
TComWrapBase::~TComWrapBase() {
    leaveCache();
    if (service_) qv_call(service_, kQvRelease);
    if (unk_) unk_->Release();
}

// Does nothing without a service. For a TComWraper it runs twice: in its own destructor and again
// here in the base.
void TComWrapBase::leaveCache() {
    if (service_) qv_call(service_, kCgWrapperRemove, &wrap_);
}

TComgateServer *TComWrapBase::server() const { return TComgateServer::fromService(service_); }

// Answers only for interfaces built on this file's wrapper table, so a null or foreign interface
// gives nullptr.
TComWrapBase *TComWrapBase::fromWrapperIntf(const QvIntf *intf) {
    return intf && intf->fn == kWrapTable ? wrapOf(intf) : nullptr;
}

QvIntf *TComWrapBase::findInterface(int iid) {
    return iid == kQvIidComgateWrapper ? &wrap_ : TDispStub::findInterface(iid);
}

// The new interface gets its reference before the old one is released, so attaching the same
// pointer again with addRef keeps it alive. Likewise, the new service is referenced and given this
// wrapper's cache entry before the old service's reference goes.
void TComWrapBase::Attach(IUnknown *unk, bool addRef, QvIntf *service) {
    if (unk && addRef) unk->AddRef();
    if (unk_) unk_->Release();
    unk_ = unk;
    if (service) {
        qv_call(service, kQvAddRef);
        qv_call(service, kCgWrapperAdd, &wrap_);
    }
    if (service_) qv_call(service_, kQvRelease);
    service_ = service;
}

// --- class records --------------------------------------------------------

const QvClassRecord *QVSCB TComWraper_class() {
    // Both class records derive from TDispStub's class and list no members of their own.
    static const QvClassRecord rec{TDispStub_class, noMembers, "TComWraper", 0};
    return &rec;
}
const QvClassRecord *QVSCB TComWraperUnknown_class() {
    static const QvClassRecord rec{TDispStub_class, noMembers, "TComWraperUnknown", 0};
    return &rec;
}
const QvClassRecord *TComWraperUnknown::classRecord() const { return TComWraperUnknown_class(); }
const QvClassRecord *TComWraper::classRecord() const { return TComWraper_class(); }

// --- TComWraper -------------------------------------------------------------

TComWraper::TComWraper(QvIntf *owner) : TComWrapBase(owner) {}

// The cache entry goes first, then the sink, then (in the base) the
// IDispatch: a source in another process lets calls in while it
// disconnects, and none of them may find or reach this wrapper.
TComWraper::~TComWraper() {
    // Because the sink is detached before Unadvise, an event let in during the disconnection gets
    // E_UNEXPECTED. The final Release drops only the wrapper's own reference to the sink.
    leaveCache();
    if (sink_) sink_->detach();
    Unadvise();
    if (sink_) sink_->Release();
}

QvWord TComWraper::GetMemberId(const char *name, int *id) {
    // Asking the COM object lets calls in (another process's object): one
    // may drop the script's last reference to this wrapper.
    QvHold self(mainIntf());
    // The wrapper is held first, before any call can let others in.
    if (!dispatch()) return kQvFailed;
    std::wstring w = widen(name);
    // GetIDsOfNames takes a writable array of names; w lives until that call returns.
    LPOLESTR names[] = {&w[0]};
    DISPID d = DISPID_UNKNOWN;
    HRESULT hr = dispatch()->GetIDsOfNames(IID_NULL, names, 1, kSystemLcid, &d);
    if (FAILED(hr)) {
        TComgateServer *s = server();
        // A failed lookup is reported through the server, or returns kQvFailed when the wrapper
        // has no server.
        return s ? s->ComReportError(hr, nullptr) : QvWord(kQvFailed);
    }
    if (id) *id = d;
    return 0;
}

QvWord TComWraper::Invoke(int dispid, int flags, QvIntf *parms, QvWord word) {
    // An event handler run by the call (or let in while the sink connects
    // or disconnects) may drop the script's last reference to this wrapper;
    // the wrapper stays until the call ends.
    QvHold self(mainIntf());
    // word picks the kind of call. With 2, the call goes to the stub base, after the event
    // connection is made for dispid -4 or dropped for -5. With 0 or 3, it goes to the COM object.
    // Any other value answers kQvDispidUnknown.
    if (word == 2) {
        if (dispid == -4) Advise();
        if (dispid == -5) Unadvise();
        return TDispStub::Invoke(dispid, flags, parms, word);
    }
    if (word != 0 && word != 3) return kQvDispidUnknown;
    TComgateServer *s = server();
    if (!s || !dispatch()) return kQvFailed;
    // The service is held as well, because the conversion, the call and the write-back all use the
    // server that belongs to it.
    QvHold service(this->service());
    const bool put = (flags & kQvPut) != 0;
    CgDispHolder *raw = nullptr;
    HRESULT hr = cg_argsToDispParams(*s, parms, put, &raw);
    if (FAILED(hr)) return s->ComReportError(hr, nullptr);
    // The holder owns the converted parameters; cg_releaseParams frees them on every return path
    // below.
    std::unique_ptr<CgDispHolder, void (*)(CgDispHolder *)> h(raw, cg_releaseParams);
    EXCEPINFO info{};
    if (put) {
        // rgvarg[0] is the last argument, the value being assigned. For example,
        // DISPATCH_PROPERTYPUT with a VT_I4 value sends a plain put, while a VT_DISPATCH or
        // VT_UNKNOWN value, or flags without PROPERTYPUT, send putref.
        const VARTYPE vt = h->params.cArgs ? h->params.rgvarg[0].vt : VARTYPE(VT_EMPTY);
        WORD f = DISPATCH_PROPERTYPUTREF;
        if ((flags & DISPATCH_PROPERTYPUT) && vt != VT_DISPATCH && vt != VT_UNKNOWN) f = DISPATCH_PROPERTYPUT;
        hr = dispatch()->Invoke(dispid, IID_NULL, kUserLcid, f, &h->params, nullptr, &info, nullptr);
    } else {
        VARIANT result;
        VariantInit(&result);
        // Only the method and get bits of the script's flags pass on; when neither is set, both
        // are sent.
        WORD f = static_cast<WORD>(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET));
        if (!f) f = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
        hr = dispatch()->Invoke(dispid, IID_NULL, kUserLcid, f, &h->params, &result, &info, nullptr);
        // A successful call's result goes into the holder. Any failure other than DISP_E_EXCEPTION
        // is tried once more without a result VARIANT.
        if (SUCCEEDED(hr)) {
            hr = cg_storeResult(*s, h.get(), &result);
        } else if (hr != DISP_E_EXCEPTION) {
            // Some members refuse a result VARIANT they do not fill.
            hr = dispatch()->Invoke(dispid, IID_NULL, kUserLcid, f, &h->params, nullptr, &info, nullptr);
        }
        VariantClear(&result);
    }
    // By-reference arguments are written back only after a successful call.
    if (FAILED(hr)) return s->ComReportError(hr, &info);
    cg_writeBack(*s, h.get());
    return 0;
}

// Fills the member lists from one interface. A default interface adds its variables as properties,
// and adds each function as a method (INVOKE_FUNC) or a property (INVOKE_PROPERTYGET); put
// accessors add nothing, so a get/put pair appears once. A source interface records its IID and
// adds its INVOKE_FUNC functions as events.
void TComWraper::collectInterface(ITypeInfo *ti, bool source) {
    TYPEATTR *ta = nullptr;
    if (FAILED(ti->GetTypeAttr(&ta)) || !ta) return;
    if (ta->typekind == TKIND_DISPATCH || ta->typekind == TKIND_INTERFACE) {
        // Only the first non-source interface that yields a name sets the class name, e.g.
        // "ActiveX\Foo".
        if (className_.empty() && !source) {
            BSTR name = nullptr;
            if (SUCCEEDED(ti->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr)))
                className_ = "ActiveX\\" + cg_narrow(name);
            SysFreeString(name);
        }
        if (source) source_ = ta->guid;
        // The !source test in the loop condition skips a source interface's variables altogether.
        for (WORD i = 0; !source && i < ta->cVars; ++i) {
            VARDESC *vd = nullptr;
            if (FAILED(ti->GetVarDesc(i, &vd))) continue;
            BSTR name = nullptr;
            if (SUCCEEDED(ti->GetDocumentation(vd->memid, &name, nullptr, nullptr, nullptr)))
                props_.push_back(CgMember{cg_narrow(name), vd->memid});
            SysFreeString(name);
            ti->ReleaseVarDesc(vd);
        }
        for (WORD i = 0; i < ta->cFuncs; ++i) {
            FUNCDESC *fd = nullptr;
            if (FAILED(ti->GetFuncDesc(i, &fd))) continue;
            BSTR name = nullptr;
            // Restricted functions are skipped, and so are names that are missing or start with an
            // underscore; variables get no such filtering.
            if (!(fd->wFuncFlags & FUNCFLAG_FRESTRICTED) &&
                SUCCEEDED(ti->GetDocumentation(fd->memid, &name, nullptr, nullptr, nullptr)) && name &&
                name[0] != L'_') {
                CgMember m{cg_narrow(name), fd->memid};
                if (source) {
                    if (fd->invkind == INVOKE_FUNC) events_.push_back(m);
                } else if (fd->invkind == INVOKE_FUNC) {
                    methods_.push_back(m);
                } else if (fd->invkind == INVOKE_PROPERTYGET) {
                    props_.push_back(m);
                }
            }
            // SysFreeString accepts null, so name is freed whether or not GetDocumentation filled
            // it.
            SysFreeString(name);
            ti->ReleaseFuncDesc(fd);
        }
    }
    ti->ReleaseTypeAttr(ta);
}

// A coclass contributes only the implemented types flagged default: its default interface and,
// when FSOURCE is also set, its default source. A type info that is not a coclass is read directly
// as an interface.
void TComWraper::collect(ITypeInfo *coclass) {
    TYPEATTR *ta = nullptr;
    if (FAILED(coclass->GetTypeAttr(&ta)) || !ta) return;
    // Only the kind and the count are needed, so the attributes are released before the loop.
    const bool isClass = ta->typekind == TKIND_COCLASS;
    const WORD impls = ta->cImplTypes;
    coclass->ReleaseTypeAttr(ta);
    if (!isClass) {
        collectInterface(coclass, false);
        return;
    }
    for (UINT i = 0; i < impls; ++i) {
        INT flags = 0;
        if (FAILED(coclass->GetImplTypeFlags(i, &flags)) || !(flags & IMPLTYPEFLAG_FDEFAULT)) continue;
        HREFTYPE ref = 0;
        com_ptr<ITypeInfo> ti;
        if (FAILED(coclass->GetRefTypeOfImplType(i, &ref)) || FAILED(coclass->GetRefTypeInfo(ref, ti.put()))) continue;
        collectInterface(ti.get(), (flags & IMPLTYPEFLAG_FSOURCE) != 0);
    }
}

// loaded_ is set before the first query, so a call let in during loading, or a load that failed,
// is not repeated; only a missing IDispatch leaves it for a later try. The sources are tried in
// order: every type info from IProvideMultipleClassInfo, then IProvideClassInfo or
// IProvideClassInfo2, then the dispatch type info. In that last case, the coclass is looked up by
// the class id from IPersist or IOleObject. Without a coclass only the dispatch interface is read,
// and no source IID is learned.
void TComWraper::loadTypeInfo() {
    if (loaded_ || !dispatch()) return;
    loaded_ = true;
    IDispatch *d = dispatch();
    com_ptr<IProvideMultipleClassInfo> multi;
    com_ptr<IProvideClassInfo> single;
    if (SUCCEEDED(d->QueryInterface(IID_IProvideMultipleClassInfo, multi.put_void())) && multi) {
        ULONG n = 0;
        multi->GetMultiTypeInfoCount(&n);
        for (ULONG i = 0; i < n; ++i) {
            com_ptr<ITypeInfo> ti;
            if (SUCCEEDED(multi->GetInfoOfIndex(i, MULTICLASSINFO_GETTYPEINFO, ti.put(), nullptr, nullptr, nullptr,
                                                nullptr)) && ti)
                collect(ti.get());
        }
        return;
    }
    // IProvideClassInfo2 derives from IProvideClassInfo, so the same pointer serves for
    // GetClassInfo.
    if ((SUCCEEDED(d->QueryInterface(IID_IProvideClassInfo, single.put_void())) && single) ||
        (SUCCEEDED(d->QueryInterface(IID_IProvideClassInfo2, single.put_void())) && single)) {
        com_ptr<ITypeInfo> ti;
        if (SUCCEEDED(single->GetClassInfo(ti.put())) && ti) collect(ti.get());
        return;
    }
    com_ptr<ITypeInfo> ti;
    if (FAILED(d->GetTypeInfo(0, kSystemLcid, ti.put())) || !ti) return;
    com_ptr<ITypeLib> lib;
    UINT index = 0;
    CLSID clsid = GUID_NULL;
    com_ptr<IPersist> persist;
    com_ptr<IOleObject> ole;
    if (SUCCEEDED(d->QueryInterface(IID_IPersist, persist.put_void())) && persist)
        persist->GetClassID(&clsid);
    else if (SUCCEEDED(d->QueryInterface(IID_IOleObject, ole.put_void())) && ole)
        ole->GetUserClassID(&clsid);
    com_ptr<ITypeInfo> coclass;
    if (clsid != GUID_NULL && SUCCEEDED(ti->GetContainingTypeLib(lib.put(), &index)) && lib &&
        SUCCEEDED(lib->GetTypeInfoOfGuid(clsid, coclass.put())) && coclass)
        collect(coclass.get());
    else
        collectInterface(ti.get(), false);
}

std::string TComWraper::className() {
    loadTypeInfo();
    return className_.empty() ? "ActiveX" : className_;
}

QvWord TComWraper::Member7(QvWord query, QvWord out) {
    // Any other query, or a null out, goes to the stub base.
    if (query != kQvClassInfoQuery || !out) return TDispStub::Member7(query, out);
    QvHold self(mainIntf());  // the type information is asked of the COM object
    // The name is computed before the record is made, so type information is loaded while the
    // wrapper is held.
    std::string name = className();
    TMetaInfo *m = new (std::nothrow) TMetaInfo;
    if (!m) return kQvNoMemory;
    m->fn = kMetaTable;
    m->w = this;
    m->name = std::move(name);
    // The record's reference to this wrapper is released by miRelease when the record's own count
    // reaches zero.
    AddRef();
    *qv_ptr<QvIntf *>(out) = m;
    return 0;
}

// Adds up the selected groups: with 2 properties, 3 methods and 1 event, a mask of properties and
// events gives 3.
int TComWraper::memberCount(int mask) {
    loadTypeInfo();
    size_t n = 0;
    if (mask & kQvMaskProps) n += props_.size();
    if (mask & kQvMaskMethods) n += methods_.size();
    if (mask & kQvMaskEvents) n += events_.size();
    return static_cast<int>(n);
}

// Indexes run across the selected groups in the order properties, methods, events. Example: with 2
// properties, 3 methods and 1 event and all groups selected, index 4 passes the 2 properties and
// gives the method at position 2, kind kQvMethod. Index 6 passes all six and gives nullptr, as
// does any negative index.
const CgMember *TComWraper::member(int index, int mask, int *kind) {
    loadTypeInfo();
    const struct {
        int mask;
        const std::vector<CgMember> *list;
        int kind;
    } groups[] = {{kQvMaskProps, &props_, kQvProperty}, {kQvMaskMethods, &methods_, kQvMethod},
                  {kQvMaskEvents, &events_, kQvMemberEvent}};
    if (index < 0) return nullptr;
    for (const auto &g : groups) {
        if (!(mask & g.mask)) continue;
        if (static_cast<size_t>(index) < g.list->size()) {
            *kind = g.kind;
            return &(*g.list)[static_cast<size_t>(index)];
        }
        index -= static_cast<int>(g.list->size());
    }
    return nullptr;
}

// Each record is written field by field: the runtime's buffer holds this
// record and nothing more.
bool TComWraper::memberAt(int index, int mask, QvMemberAt *out) {
    int kind = 0;
    const CgMember *m = out ? member(index, mask, &kind) : nullptr;
    if (!m) return false;
    // name points into the wrapper's vectors, and text is an empty literal.
    out->name = m->name.c_str();
    out->memid = m->id;
    out->text = "";
    out->kind = kind;
    out->tail = kind == kQvMemberEvent ? kQvTailEvent : kQvTailMember;
    return true;
}

// Searches every member in the order member() uses, ignoring letter case; the first match wins, so
// a property and a method with the same name yield the property. Here events get kQvTailMember,
// unlike in memberAt.
bool TComWraper::findMember(const char *name, QvMemberFound *out) {
    if (!name || !out) return false;
    const int all = kQvMaskProps | kQvMaskMethods | kQvMaskEvents;
    int kind = 0;
    for (int i = 0; const CgMember *m = member(i, all, &kind); ++i)
        if (sameName(m->name, name)) {
            out->name = m->name.c_str();
            out->memid = m->id;
            out->zero = 0;
            out->text = "";
            out->kind = kind;
            out->tail = kQvTailMember;
            return true;
        }
    return false;
}

// events() loads type information first. Without a source interface the list is empty and every
// name is unknown.
bool TComWraper::eventId(const std::string &name, MEMBERID *id) {
    for (const CgMember &m : events())
        if (sameName(m.name, name)) {
            *id = m.id;
            return true;
        }
    return false;
}

// Connecting to a source in another process lets calls in: one that attaches
// the handlers again finds the connection under way, one that detaches them
// has it undone once it is made.
HRESULT TComWraper::Advise() {
    // While connected, or while a connection is being made, the call only cancels a pending undo
    // and reports success.
    if (cookie_ || advising_) {
        undoAdvise_ = false;
        return S_OK;
    }
    advising_ = true;
    undoAdvise_ = false;
    DWORD cookie = 0;
    HRESULT hr;
    // advising_ is cleared on every way out of connect, including an exception, so a later Advise
    // is not refused.
    try {
        hr = connect(&cookie);
    } catch (...) {
        advising_ = false;
        throw;
    }
    advising_ = false;
    if (SUCCEEDED(hr)) cookie_ = cookie;
    // An Unadvise let in during connect could only set undoAdvise_, since there was no cookie yet;
    // now that the cookie is known, the connection is dropped.
    if (SUCCEEDED(hr) && undoAdvise_) Unadvise();
    return hr;
}

HRESULT TComWraper::connect(DWORD *cookie) {
    // Without a source IID, or without IDispatch, the answer is E_FAIL.
    if (source_ == GUID_NULL) loadTypeInfo();
    if (source_ == GUID_NULL || !dispatch()) return E_FAIL;
    com_ptr<IConnectionPointContainer> cpc;
    com_ptr<IConnectionPoint> cp;
    HRESULT hr = dispatch()->QueryInterface(IID_IConnectionPointContainer, cpc.put_void());
    if (SUCCEEDED(hr)) hr = cpc->FindConnectionPoint(source_, cp.put());
    if (FAILED(hr)) return hr;
    // The sink is made once and reused by later connections, with the single reference that the
    // wrapper owns.
    if (!sink_) {
        sink_ = new (std::nothrow) ComEventSink(this);
        if (!sink_) return E_OUTOFMEMORY;
        sink_->source = source_;
    }
    return cp->Advise(sink_, cookie);
}

HRESULT TComWraper::Unadvise() {
    // While a connection is being made there is no cookie yet, so the request is left for Advise
    // to carry out.
    if (advising_) undoAdvise_ = true;
    if (!cookie_ || !dispatch()) return S_OK;
    com_ptr<IConnectionPointContainer> cpc;
    com_ptr<IConnectionPoint> cp;
    HRESULT hr = dispatch()->QueryInterface(IID_IConnectionPointContainer, cpc.put_void());
    if (SUCCEEDED(hr)) hr = cpc->FindConnectionPoint(source_, cp.put());
    // A handler the disconnection lets in may disconnect again: once is enough.
    const DWORD cookie = cookie_;
    cookie_ = 0;
    // Even when the container or the point cannot be found, the cookie has already been forgotten,
    // and the failure is returned.
    if (SUCCEEDED(hr)) hr = cp->Unadvise(cookie);
    return hr;
}

// Converts the event's DISPPARAMS into a script argument list and runs the handler for id through
// the runtime on the main interface. When that succeeds, it fills result if one is asked for, and
// copies by-reference arguments back into dp, so the source sees what the handler left.
HRESULT TComWraper::FireEvent(DISPID id, DISPPARAMS *dp, VARIANT *result, EXCEPINFO *info, UINT *argErr) {
    TComgateServer *s = server();
    if (!s) return E_UNEXPECTED;
    QvHold service(this->service());
    QvIntf *list = nullptr;
    HRESULT hr = cg_dispParamsToArgs(*s, dp, argErr, 0, 0, 0, &list);
    if (FAILED(hr)) return hr;
    QvWord code = qv_call(runtime(), kRtInvokeOld, mainIntf(), id, list, 4);
    if (code != 0) {
        // A runtime error code becomes exception info naming TCOMObj::Invoke when the source
        // passed an EXCEPINFO; otherwise the answer is plain E_FAIL.
        hr = info ? s->ComErrorsToExcepInfo(static_cast<int>(code), "TCOMObj::Invoke", info) : E_FAIL;
    } else {
        if (result) hr = cg_valueToVariant(*s, CgEntry{list, 0, 0}, result);
        if (SUCCEEDED(hr) && dp) hr = cg_storeByRefArgs(*s, dp, list, 0);
    }
    // The argument list is released on both paths, after the by-reference values have been copied
    // out.
    qv_call(list, kQvRelease);
    return hr;
}
