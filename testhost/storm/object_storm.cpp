// comscript and comgate under the storm: the host's object-model messages
// (-5, -8, -12, -13) with class names, interface numbers and creation
// arguments a script can choose, life-cycle codes and their neighbours, and
// member calls of every object made with hostile dispids, flags and
// argument lists. The test's thread keeps a COM apartment of its own, as
// the terminal's does, so that a hostile -2 does not unload COM servers
// under objects still held. comgate creates only a harmless class
// (Scripting.Dictionary) and names that are none; no text names a class id
// without a class behind it, whose failed activation as a local server
// leaks two handles each time under Wine.
//
// comscript's objects get sites whose handlers, at random, drop the last
// reference to the object that called them, detach the site, close the
// object or call back into it; a site only the object holds does the same
// as the object lets go of it; COM clients call the objects through
// comgate's proxies and let go of them, inside those calls too. comgate's wrapped event source raises events
// whose script handlers do the same to the wrapper, or disconnect it, and
// raises some on its own while the wrapper may go. Both
// modules run under the freed-memory trap, so that a use of a freed object
// fails the run with its seed.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../comgate/tests/eventserver.h"
#include "../../panelux/tests/freedtrap.h"
#include "host.h"
#include "msgbox.h"
#include "qvobject.h"
#include "qvsclient.h"
#include "qvsite.h"
#include "storm.h"

namespace storm {
namespace {

struct ObjectStream;

// A site of comscript's objects: its On... handlers answer 0 and now and
// then turn on the object whose call brought them.
struct StormSite : TDispStub {
    StormSite(QvIntf *owner, ObjectStream &st) : TDispStub(owner), st(st) {}
    const QvClassRecord *classRecord() const override { return th::siteClass(); }
    QvWord Invoke(int dispid, int flags, QvIntf *parms, QvWord word) override;
    // A site the storm let go of closes when the object lets go of it.
    QvWord Close() override;
    ObjectStream &st;
};

struct ObjectStream {
    Session &run;
    th::Module &m;
    th::Qvs &qvs;
    std::vector<QvIntf *> held;     // one reference each, given back at the end
    std::vector<QvIntf *> modules;  // module interfaces, the only ones the host hands back
    std::vector<StormSite *> sites;  // one reference each
    // The member calls in progress, innermost last: the object called and
    // the storm's reference to its dispatch interface (null once dropped).
    struct Call {
        QvIntf *object;
        QvIntf *disp;
    };
    std::vector<Call> calls;
    const std::vector<int> *dispids = nullptr;
    const std::vector<std::string> *names = nullptr, *texts = nullptr;
    QvIntf *gate = nullptr;            // comgate's service, which makes proxies
    std::vector<IDispatch *> clients;  // proxies a COM client holds, one reference each

    Rng &r() { return run.rng(); }
    QvIntf *runtime() const { return qv_ptr<QvIntf>(qv_call(qvs.owner(), kOwnRuntime)); }

    void hold(QvIntf *o) {
        if (!o) return;
        QvIntf *module = nullptr;
        if (modules.size() < 4) qv_call(o, kQvQueryInterface, kQvIidModule, &module);
        if (module) modules.push_back(module);
        if (held.size() < 12) held.push_back(o);
        else qv_call(o, kQvRelease);
    }
    QvIntf *any() { return held.empty() || r().chance(5) ? nullptr : r().pick(held); }
    QvIntf *module() { return modules.empty() || r().chance(30) ? nullptr : r().pick(modules); }
    // The locks of every module dropped (-13), then every reference.
    void releaseAll() {
        for (QvIntf *mod : modules) {
            QvObjRequest rec{0, qvs.owner(), "QvComModule", 0, 0, nullptr, mod};
            message(kMsgDropLocks, rec, "the end's drop of the locks");
        }
        // A release may raise events whose handlers hold more.
        while (!held.empty()) {
            std::vector<QvIntf *> going;
            going.swap(held);
            for (QvIntf *o : going) qv_call(o, kQvRelease);
        }
        for (QvIntf *o : modules) qv_call(o, kQvRelease);
        for (IDispatch *d : clients) d->Release();
        clients.clear();
        for (StormSite *s : sites) s->Release();
        modules.clear();
        sites.clear();
    }
    // Lets go of the storm's reference to o, if it holds one.
    void drop(QvIntf *o) {
        for (size_t k = 0; k < held.size(); ++k)
            if (held[k] == o) {
                held.erase(held.begin() + static_cast<long>(k));
                qv_call(o, kQvRelease);
                return;
            }
    }

    int message(int code, QvObjRequest &rec, const std::string &what) {
        auto f = reinterpret_cast<ZamExtMessageProcFn>(m.proc("ZamExtMessageProc"));
        run.begin(code, what);
        int answer = f(static_cast<unsigned>(code), &rec, nullptr);
        run.end();
        return answer;
    }
    // -8, -12, -5, -13 and their neighbours with a record as the host makes
    // it: its own owner and texts, whatever class and numbers the script named.
    void objectMessage(int code, const std::vector<const char *> &classes, const std::vector<int> &iids,
                       QvIntf *arg2) {
        std::string name = text(r()), arg1 = text(r());
        const char *cls = r().chance(70) ? r().pick(classes) : r().chance(10) ? nullptr : name.c_str();
        int iid = r().chance(80) ? r().pick(iids) : n32(r(), 6);
        QvObjRequest rec{0, qvs.owner(), cls, iid, 0, r().chance(20) ? nullptr : arg1.c_str(), arg2};
        int answer = message(code, rec, std::string("class ") + (cls ? cls : "(null)") + ", interface " + std::to_string(iid));
        if (code == kMsgCreate && answer == 0 && rec.out) hold(qv_ptr<QvIntf>(rec.out));
    }

    // A parameter list of n entries (0 the result) with hostile values.
    QvIntf *parms(int n, const std::vector<std::string> &texts) {
        QvIntf *l = qv_ptr<QvIntf>(qv_call(runtime(), kRtNewParms, n, 0, 0));
        static const std::vector<int> kTypes = {kQvtInt,  kQvtString, kQvtString, kQvtBool, kQvtObject, kQvtI1,
                                                kQvtI2,   kQvtU4,     kQvtDouble, kQvtDate, kQvtTime,   kQvtDateTime,
                                                kQvtCurrency, kQvtFixed4, kQvtDecimal, kQvtMissing, kQvtNone, 3, 30};
        for (int i = 1; i < n; ++i) {
            int type = r().pick(kTypes);
            if (type == kQvtString) {
                std::string t = r().chance(60) ? r().pick(texts) : text(r());
                qv_call(l, kPmSetText, 0, i, t.c_str());
            } else if (type == kQvtObject) {
                QvIntf *o = !sites.empty() && r().chance(30) ? r().pick(sites)->mainIntf() : any();
                qv_call(l, kPmSet, 0, i, kQvtObject, &o);
            } else {
                unsigned char value[16];
                for (unsigned char &b : value) b = static_cast<unsigned char>(r().next());
                if (type == kQvtInt) {
                    int32_t v = n32(r(), 1);
                    std::memcpy(value, &v, sizeof v);
                }
                qv_call(l, kPmSet, 0, i, type, value);
            }
            if (r().chance(10)) qv_call(l, kPmSetFlags, 0, i, r().chance(50) ? kQvEntryByRef : kQvEntryVariant);
        }
        return l;
    }

    // A member call of a held object through its dispatch interface; an
    // object among the results is held for later calls.
    void invoke(const std::vector<int> &dispids, const std::vector<std::string> &names,
                const std::vector<std::string> &texts, QvIntf *o = nullptr) {
        if (!o) o = any();
        if (!o) return;
        QvIntf *disp = nullptr;
        run.begin(-100, "query of the dispatch interface");
        qv_call(o, kQvQueryInterface, kQvIidDispatch6, &disp);
        run.end();
        if (!disp) return;
        int dispid = r().pick(dispids);
        if (r().chance(30)) {
            std::string name = r().chance(80) ? r().pick(names) : text(r());
            run.begin(-101, "member id of " + name.substr(0, 40));
            qv_call(disp, kQvGetMemberId, name.c_str(), &dispid);
            run.end();
        }
        if (r().chance(10)) dispid = n32(r(), 0);
        int flags = r().chance(80) ? r().pick(std::vector<int>{kQvCall, kQvGet, kQvPut, 4, 8, kQvExtended}) : n32(r(), 1);
        int count = static_cast<int>(r().below(5));
        QvIntf *l = parms(count, texts);
        // Now and then the runtime's attach (-4) or detach (-5) of handlers.
        QvWord word = 0;
        if (r().chance(12)) {
            word = 2;
            dispid = r().chance(75) ? -4 : -5;
        }
        disp = callHeld(o, disp, dispid, flags, l, std::to_string(count) + " entries", word);
        if (count > 0 && qv_ptr<const QvValue>(qv_call(l, kPmValue, 0, 0))->code() == kQvtObject) {
            QvIntf *result = qv_ptr<QvIntf>(qv_ptr<const QvValue>(qv_call(l, kPmValue, 0, 0))->value);
            if (result) {
                qv_call(result, kQvAddRef);
                hold(result);
            }
        }
        qv_call(l, kQvRelease);
        if (disp) qv_call(disp, kQvRelease);
    }
    // The call stays on the stack of calls after it returns; the caller
    // takes it off (callHeld).
    void call(QvIntf *o, QvIntf *disp, int dispid, int flags, QvIntf *l, const std::string &what, QvWord word = 0) {
        calls.push_back({o, disp});
        run.begin(-102, "Invoke of dispid " + std::to_string(dispid) + ", flags " + std::to_string(flags) + ", " +
                            what + (word ? ", kind " + std::to_string(word) : "") +
                            (calls.size() > 1 ? ", inside a handler" : ""));
        qv_call(disp, kQvInvoke, dispid, flags, l, word);
        run.end();
    }
    // call() with the caller's own reference to disp: the reference left
    // afterwards, null when a handler dropped it.
    QvIntf *callHeld(QvIntf *o, QvIntf *disp, int dispid, int flags, QvIntf *l, const std::string &what,
                     QvWord word = 0) {
        call(o, disp, dispid, flags, l, what, word);
        disp = calls.back().disp;
        calls.pop_back();
        return disp;
    }
    // AttachSite, or the host's initialising call, with a site and a module
    // that talks to it.
    void attach(const std::string &module) {
        // Mostly an embedded interpreter object (interface 1000), when one is held.
        QvIntf *o = nullptr;
        for (int tries = 0; tries < 4 && !o; ++tries) {
            QvIntf *c = any(), *own = nullptr;
            if (c) qv_call(c, kQvQueryInterface, kQvIidComscript, &own);
            if (own) {
                qv_call(own, kQvRelease);
                o = c;
            }
        }
        if (!o) o = any();
        if (!o) return;
        if (sites.size() < 3) {
            sites.push_back(new StormSite(qvs.owner(), *this));
            sites.back()->AddRef();
        }
        QvIntf *disp = nullptr;
        qv_call(o, kQvQueryInterface, kQvIidDispatch6, &disp);
        if (!disp) return;
        QvIntf *l = qv_ptr<QvIntf>(qv_call(runtime(), kRtNewParms, 3, 0, 0));
        StormSite *chosen = r().pick(sites);
        QvIntf *site = chosen->mainIntf();
        qv_call(l, kPmSet, 0, 1, kQvtObject, &site);
        qv_call(l, kPmSetText, 0, 2, module.c_str());
        disp = callHeld(o, disp, r().chance(80) ? 12 : -6, kQvCall, l, "a site and " + module.substr(module.size() - 8));
        qv_call(l, kQvRelease);
        // Now and then the object alone holds the site.
        if (r().chance(30)) {
            sites.erase(std::find(sites.begin(), sites.end(), chosen));
            chosen->Release();
        }
        // Then mostly run it, so that the module talks to the site.
        if (disp && r().chance(80)) {
            l = qv_ptr<QvIntf>(qv_call(runtime(), kRtNewParms, 1, 0, 0));
            disp = callHeld(o, disp, 1, kQvCall, l, "Execute after the site");
            qv_call(l, kQvRelease);
        }
        if (disp) qv_call(disp, kQvRelease);
    }
    // A held wrapper of the event source, or a new one made through a held
    // TComgateServer; its handlers attached, then an event raised.
    void fire() {
        QvIntf *o = nullptr;
        for (QvIntf *c : held) {
            QvIntf *w = nullptr;
            qv_call(c, kQvQueryInterface, kQvIidComgateWrapper, &w);
            if (w) {
                qv_call(w, kQvRelease);
                if (!o || r().chance(50)) o = c;
            }
        }
        QvIntf *disp = nullptr;
        if (!o || r().chance(20)) {
            QvIntf *server = nullptr;
            for (QvIntf *c : held)
                if (!server) qv_call(c, kQvQueryInterface, kQvIidComgateService, &server);
            if (!server) return;
            qv_call(server, kQvRelease);
            qv_call(server, kQvQueryInterface, kQvIidDispatch6, &disp);
            QvIntf *l = qv_ptr<QvIntf>(qv_call(runtime(), kRtNewParms, 2, 0, 0));
            qv_call(l, kPmSetText, 0, 1, "{6C3F2E10-1B7A-4C55-9E0D-2A1B3C4D5E60}");
            disp = callHeld(server, disp, 0, kQvCall, l, "CreateComObject of the event source");
            const QvValue *v = qv_ptr<const QvValue>(qv_call(l, kPmValue, 0, 0));
            o = v && v->code() == kQvtObject ? qv_ptr<QvIntf>(v->value) : nullptr;
            if (o) {
                qv_call(o, kQvAddRef);
                hold(o);
            }
            qv_call(l, kQvRelease);
            if (disp) qv_call(disp, kQvRelease);
            if (!o || std::find(held.begin(), held.end(), o) == held.end()) return;
        }
        disp = nullptr;
        qv_call(o, kQvQueryInterface, kQvIidDispatch6, &disp);
        if (!disp) return;
        QvIntf *l = qv_ptr<QvIntf>(qv_call(runtime(), kRtNewParms, 2, 0, 0));
        if (r().chance(20))  // the source lets a call in while the sink connects
            evStats().onAdvise = [this, o, disp] {
                evStats().onAdvise = nullptr;
                nested(o, disp, r().chance(50) ? -4 : -5, 0, "handlers while the sink connects", 2);
            };
        disp = callHeld(o, disp, -4, 0, l, "attach of the handlers", 2);
        evStats().onAdvise = nullptr;
        if (disp) {
            int32_t n = n32(r(), 7);
            qv_call(l, kPmSet, 0, 1, kQvtInt, &n);
            disp = callHeld(o, disp, 1, kQvCall, l, "Fire");
        }
        qv_call(l, kQvRelease);
        if (disp) qv_call(disp, kQvRelease);
        if (r().chance(30)) raiseOnItsOwn(o);
    }
    // The source raises events on its own, as one in another process does:
    // the object an event carries, asked for its interfaces, lets in a
    // release of the storm's last reference to the wrapper.
    void raiseOnItsOwn(QvIntf *o) {
        if (std::find(held.begin(), held.end(), o) == held.end()) return;
        QvIntf *wi = nullptr;
        qv_call(o, kQvQueryInterface, kQvIidComgateWrapper, &wi);
        if (!wi) return;
        const int kWrapped = 5;  // the wrapper interface's slot of the COM object
        IUnknown *unk = qv_ptr<IUnknown>(qv_call(wi, kWrapped));
        qv_call(wi, kQvRelease);
        IDispatch *source = nullptr;
        if (!unk || FAILED(unk->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&source)))) return;
        LPOLESTR name = const_cast<LPOLESTR>(L"Fire");
        DISPID fire = 0;
        source->GetIDsOfNames(IID_NULL, &name, 1, 0, &fire);
        evStats().askSelf = r().chance(70);
        evStats().onAsked = [this, o] {
            evStats().onAsked = nullptr;
            if (r().chance(50)) drop(o);
        };
        VARIANT n;
        n.vt = VT_I4;
        n.lVal = n32(r(), 7);
        DISPPARAMS dp{&n, nullptr, 1, 0};
        run.begin(-104, "Fire raised by the source on its own");
        source->Invoke(fire, IID_NULL, 0, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr);
        run.end();
        evStats().askSelf = false;
        evStats().onAsked = nullptr;
        source->Release();
    }
    // A site's handler, inside the call of the object that runs it.
    void handler() {
        if (calls.empty()) {  // inside a COM client's call
            if (!clients.empty() && r().chance(50)) dropClient();
            return;
        }
        const Call &c = calls.back();
        QvIntf *o = c.object, *disp = c.disp;
        switch (r().below(9)) {
        case 0: case 1:  // the last reference goes: every one the storm holds
            for (Call &k : calls)
                if (k.object == o && k.disp) {
                    qv_call(k.disp, kQvRelease);
                    k.disp = nullptr;
                }
            drop(o);
            break;
        case 2:
            if (disp) nested(o, disp, 11, kQvCall, "DetachSite");
            break;
        case 3:  // the owner's Close
            if (disp) {
                QvIntf *life = nullptr;
                qv_call(disp, kQvQueryInterface, kQvIidLifecycle, &life);
                if (life) {
                    run.begin(-103, "Close inside a handler");
                    qv_call(life, kQvClose);
                    run.end();
                    qv_call(life, kQvRelease);
                }
            }
            break;
        case 6:
            if (disp) nested(o, disp, -5, 0, "detach of the handlers", 2);
            break;
        case 4: case 5:  // a call back into the object
            if (disp && calls.size() < 3) {
                qv_call(disp, kQvAddRef);
                invokeOn(o, disp);
            }
            break;
        default:  // a COM client lets go of a proxy
            if (!clients.empty() && r().chance(50)) dropClient();
            break;
        }
    }
    void dropClient() {
        size_t k = r().below(static_cast<uint32_t>(clients.size()));
        IDispatch *d = clients[k];
        clients.erase(clients.begin() + static_cast<long>(k));
        d->Release();
    }
    // A COM client of comgate's proxies over the held objects: it takes one,
    // lets one go, or calls a member through one, holding it for the call.
    void client() {
        if (!clients.empty() && r().chance(20)) return dropClient();
        if (clients.size() < 8 && (clients.empty() || r().chance(30))) {
            QvIntf *o = any(), *disp = nullptr;
            if (o) qv_call(o, kQvQueryInterface, kQvIidDispatch6, &disp);
            if (!disp) return;
            QvIntf *l = qv_ptr<QvIntf>(qv_call(runtime(), kRtNewParms, 1, 0, 0));
            qv_call(l, kPmSet, 0, 0, kQvtObject, &disp);
            qv_call(disp, kQvRelease);
            VARIANT v;
            VariantInit(&v);
            const int kToVariant = 14;  // the service's slot: a list entry as a VARIANT
            run.begin(-105, "a proxy for a COM client");
            qv_call(gate, kToVariant, l, 0, &v);
            run.end();
            qv_call(l, kQvRelease);
            if (v.vt == VT_DISPATCH && v.pdispVal) clients.push_back(v.pdispVal);
            else VariantClear(&v);
            return;
        }
        IDispatch *d = r().pick(clients);
        d->AddRef();
        VARIANT args[2];
        UINT count = r().below(3);
        for (UINT i = 0; i < count; ++i) {
            args[i].vt = VT_BSTR;
            std::string t = r().pick(*texts);
            args[i].bstrVal = SysAllocStringLen(nullptr, static_cast<UINT>(t.size()));
            for (size_t c = 0; c < t.size(); ++c) args[i].bstrVal[c] = static_cast<unsigned char>(t[c]);
        }
        DISPPARAMS dp{args, nullptr, count, 0};
        VARIANT result;
        VariantInit(&result);
        const int dispid = r().chance(50) ? 1 : r().pick(*dispids);  // mostly Execute, which reaches the sites
        run.begin(-106, "a COM client's call of dispid " + std::to_string(dispid));
        d->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &dp, &result, nullptr, nullptr);
        run.end();
        VariantClear(&result);
        for (UINT i = 0; i < count; ++i) VariantClear(&args[i]);
        d->Release();
    }
    // A call without arguments from inside a handler, on a reference of its own.
    void nested(QvIntf *o, QvIntf *disp, int dispid, int flags, const char *what, QvWord word = 0) {
        qv_call(disp, kQvAddRef);
        QvIntf *l = qv_ptr<QvIntf>(qv_call(runtime(), kRtNewParms, 1, 0, 0));
        disp = callHeld(o, disp, dispid, flags, l, what, word);
        qv_call(l, kQvRelease);
        if (disp) qv_call(disp, kQvRelease);
    }
    // invoke() on a dispatch interface the caller lends (and gives up).
    void invokeOn(QvIntf *o, QvIntf *disp) {
        int dispid = r().pick(*dispids);
        int count = static_cast<int>(r().below(4));
        QvIntf *l = parms(count, *texts);
        disp = callHeld(o, disp, dispid, kQvCall, l, std::to_string(count) + " entries");
        qv_call(l, kQvRelease);
        if (disp) qv_call(disp, kQvRelease);
    }

    void lifeCycle(int code) {
        run.begin(code, "life-cycle message");
        m.message(code, th::Bytes().zeros(18).u16(static_cast<uint16_t>(n32(r(), 114))));
        run.end();
    }
};

QvWord StormSite::Invoke(int, int, QvIntf *, QvWord) {
    st.handler();
    return 0;
}

QvWord StormSite::Close() {
    st.handler();
    return 0;
}

// The script's handler of a wrapped object's event: now and then it keeps
// an object the event carried, as a script may.
void QVSCB eventHandler(QvWord context, QvWord, QvWord, QvWord list) {
    ObjectStream &st = *qv_ptr<ObjectStream>(context);
    const QvIntf *l = qv_ptr<const QvIntf>(list);
    for (int i = 1; l && i < static_cast<int>(qv_call(l, kPmCount, 0)); ++i) {
        const QvValue *v = qv_ptr<const QvValue>(qv_call(l, kPmValue, 0, i));
        if (v && v->code() == kQvtObject && v->value && st.r().chance(50)) {
            qv_call(qv_ptr<QvIntf>(v->value), kQvAddRef);
            st.hold(qv_ptr<QvIntf>(v->value));
        }
    }
    st.handler();
}

// A source that raises an event carrying itself while its sink is
// disconnected, as one in another process may.
void raiseWhileDisconnecting(IDispatch *source, IDispatch *sink) {
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_DISPATCH;
    self.pdispVal = source;
    VARIANT ref;
    ref.vt = VT_BYREF | VT_VARIANT;
    ref.pvarVal = &self;
    DISPPARAMS dp{&ref, nullptr, 1, 0};
    sink->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr);
}

struct Objects {
    const char *module;
    const char *test;
    const char *file;
    uint64_t seed;
    std::vector<const char *> classes;
    std::vector<int> dispids;
    std::vector<std::string> names, texts;
    std::vector<std::string> siteModules;  // modules that talk to a site
    bool eventSource = false;              // the test's event source is registered
    const char *gate = nullptr;            // the module of the COM clients' proxies
};

void objectStorm(const Objects &o, const std::string &dir) {
    CoInitialize(nullptr);
    {
        th::Qvs qvs;
        qvs.set("ownerDir", qv_word(dir.c_str()));
        th::MessageBoxCatcher boxes(IDCANCEL);
        th::Host::get().reset();
        Session run(o.module, o.test, o.seed);
        DWORD evCookie = 0;
        if (o.eventSource) {
            EXPECT_EQ(S_OK, evRegister(&evCookie));
            evStats().onUnadvise = [&run = run](IDispatch *source, IDispatch *sink) {
                if (run.rng().chance(50)) raiseWhileDisconnecting(source, sink);
            };
        }
        std::unique_ptr<th::Module> gate;
        if (o.gate) gate = std::make_unique<th::Module>(o.gate);
        FreedMemoryTrap gateTrap(gate ? gate->handle() : nullptr);
        th::Module m(o.file);
        FreedMemoryTrap trap(m.handle());
        EXPECT_TRUE(trap.redirected()) << o.file;
        m.start();
        ObjectStream st{run, m, qvs, {}, {}, {}, {}, &o.dispids, &o.names, &o.texts, nullptr, {}};
        if (gate) {
            gate->start();
            QvObjRequest rec{0, qvs.owner(), "TComgateServer", kQvIidComgateService, 0, "gate", nullptr};
            auto f = reinterpret_cast<ZamExtMessageProcFn>(gate->proc("ZamExtMessageProc"));
            EXPECT_EQ(0, f(static_cast<unsigned>(kMsgCreate), &rec, nullptr));
            st.gate = qv_ptr<QvIntf>(rec.out);
        }
        // Mostly the dispatch interface, through which members are called.
        const std::vector<int> iids = {6, 6, 6, 6, 6, 1, 2, 4, 15, 16, 17, 18, 24, 100, 101, 1000, 3, 0};
        auto stream = [&](long n) {
            for (long i = 0; i < n; ++i) {
                switch (run.rng().below(16)) {
                case 0: case 1: case 2: st.objectMessage(kMsgCreate, o.classes, iids, st.module()); break;
                case 3: st.objectMessage(kMsgClassInfo, o.classes, iids, nullptr); break;
                case 4: st.objectMessage(run.rng().chance(50) ? kMsgUnloadQuery : kMsgDropLocks, o.classes, iids, st.module()); break;
                case 5: st.objectMessage(run.rng().pick(std::vector<int>{-3, -6, -7, -9, -11, -14, 0, 1, 2}), o.classes, iids, st.module()); break;
                case 6: st.lifeCycle(run.rng().pick(std::vector<int>{kMsgHostVersion, kMsgLoad, kMsgUnload})); break;
                case 7:
                    if (!st.held.empty()) {
                        size_t k = run.rng().below(static_cast<uint32_t>(st.held.size()));
                        qv_call(st.held[k], kQvRelease);
                        st.held.erase(st.held.begin() + static_cast<long>(k));
                    }
                    break;
                case 8:
                    if (!o.siteModules.empty()) st.attach(run.rng().pick(o.siteModules));
                    if (o.eventSource) st.fire();
                    if (st.gate) st.client();
                    break;
                default:
                    if (st.gate && run.rng().chance(20))
                        st.client();
                    else
                        st.invoke(o.dispids, o.names, o.texts);
                    break;
                }
                if (i % 64 == 0) {
                    qvs.reset();
                    forgetHostRecords();
                    qvs.set("handlerHook", qv_word(&eventHandler));
                    qvs.set("handlerContext", qv_word(&st));
                }
            }
            st.releaseAll();
            qvs.reset();
        };
        // The storm is its own warm-up: counted the second time.
        long count = run.scaled(800);
        stream(count);
        Usage before = usage();
        run.rewind();
        stream(count);
        run.expectNoGrowth(before, usage(), 4 << 20);
        std::printf("storm %s: %zu blocks taken and %zu freed under the freed-memory trap\n", o.module,
                    FreedMemoryTrap::taken(), FreedMemoryTrap::freed());
        if (st.gate) qv_call(st.gate, kQvRelease);
        m.message(kMsgUnload);
        if (gate) gate->message(kMsgUnload);
        if (evCookie) CoRevokeClassObject(evCookie);
        evStats() = EvServerStats{};
    }
    CoUninitialize();
}

TEST(Storm, Comgate) {
    th::TempDir scratch;
    objectStorm({"comgate", "Comgate", "comgate.dll", 0xC06A, {"TComgateServer", "tcomgateserver", "TComscript", ""},
                 {0, 0, 0, 1, -6, -1, 2},
                 {"CreateComObject", "Version", "Item", "Add", "Count", "Exists", "Keys", "Items", "Remove", "RemoveAll",
                  "CompareMode", "Key", "Fire", "Fire", "Value", "Obj"},
                 {"Scripting.Dictionary", "Scripting.Dictionary", "{garbage", "key", "",
                  "{6C3F2E10-1B7A-4C55-9E0D-2A1B3C4D5E60}", "{6C3F2E10-1B7A-4C55-9E0D-2A1B3C4D5E60}"},
                 {},
                 true},
                scratch.path());
}

TEST(Storm, Comscript) {
    th::TempDir scratch;
    scratch.write("a.zam", "var x int 5\nvar s str text\nproc echo echo\nproc sum sum\nprint storm\n");
    scratch.write("bad.zam", "syntax 12 3 broken\n");
    scratch.write("fail.zam", "failexec\n");
    scratch.write("site.zam", "print one\nsend 26 two\nsend 44 three\nproc echo echo\nsend 101 four\n");
    objectStorm({"comscript", "Comscript", "comscript.dll", 0xC05C, {"QvComModule", "TComscript", "tcomscript", "Other"},
                 {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, -6, 21, -1},
                 {"AddModule", "Execute", "Stop", "Call", "Version", "Lock", "UnLock", "TestExist", "RunProc", "GetVar",
                  "SetVar", "DetachSite", "AttachSite", "CreateZAMObject", "SetDefFile", "SQLMode"},
                 {scratch.file("a.zam"), scratch.file("bad.zam"), scratch.file("fail.zam"), "echo", "sum", "x", "s",
                  "none", scratch.path()},
                 {scratch.file("site.zam"), scratch.file("site.zam"), scratch.file("a.zam")},
                 false,
                 "comgate.dll"},
                scratch.path());
}

}  // namespace
}  // namespace storm
