// The host messages of the embedded instance: answered from the object's
// settings, relayed to the site object or forwarded to the outer host record;
// comscript.ini and the log file.
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "comscript.h"
#include "dbglocal.h"
#include "settings.h"

namespace {

// Codes the outer host answers; without one they are not handled.
bool forwarded(int code) {
    // HostMessage tests this before its switch, so these codes never reach its own cases; with no
    // outer record forward answers 0.
    switch (code) {
    case 10: case 11: case 16: case 37: case 39: case 43: case 52: case 98: case 129:
    case 133: case 134: case 135: case 136: case 137: case 142: case 143: case 144: case 155:
        return true;
    default:
        return false;
    }
}

// Slots of the path record and the settings that fill them.
struct PathSlot {
    int slot;
    ComscriptPath setting;
};
// Six path-record slots; the work and log directories are not handed to the instance.
const PathSlot kPathSlots[] = {
    {kQvsPathDataDic, kCsDataDic}, {kQvsPathDataPath, kCsDataPath}, {kQvsPathIncPath, kCsIncPath},
    {kQvsPathTxtPath, kCsTxtPath}, {kQvsPathDbfPath, kCsDbfPath},   {kQvsPathQvmPath, kCsQvmPath},
};

// Only the first character counts; an empty value is neither yes nor no, so yes gives 0 and no
// leaves a flag at 1.
bool yes(const char *v) { return v[0] == 'y' || v[0] == 'Y'; }
bool no(const char *v) { return v[0] == 'n' || v[0] == 'N'; }

// Missing digits, a range error or a value outside 32 bits give 0; trailing text is ignored, so
// "12abc" gives 12.
int number(const char *v) {
    char *end = nullptr;
    errno = 0;
    long n = std::strtol(v, &end, 10);
    if (end == v || errno == ERANGE || n > INT32_MAX || n < INT32_MIN) return 0;
    return static_cast<int>(n);
}

int QVSCB takeKey(const char *key, const char *value, void *context) {
    // A null value becomes an empty string, so takeSetting and its helpers always read a
    // terminated text.
    static_cast<TComscript *>(context)->takeSetting(key, value ? value : "");
    return 0;
}

constexpr int kOuterContext = 131;
constexpr int kErrorLevel = 7;
constexpr int kFormatterText = 100;
constexpr int kQvcomIgnored = 17;

}  // namespace

// For LOGDIR "C:\logs\", name "a/b" and pid 42 the result is "C:\logs\a_b42.log".
std::string comscript_logName(const char *logDir, const char *objectName, unsigned long pid) {
    // The object's name comes from a script: it may not lead out of LOGDIR.
    std::string name = objectName ? objectName : "";
    for (char &c : name)
        if (std::strchr("\\/:*?\"<>|", c)) c = '_';
    return std::string(logDir ? logDir : "") + name + std::to_string(pid) + ".log";
}

void TComscript::takeSetting(const char *key, const char *value) {
    struct Appended {
        const char *key;
        ComscriptPath which;
    };
    // These keys append across repeats: DATAPATH=a then DATAPATH=b gives "a;b". Keys match
    // case-sensitively and unknown keys are ignored.
    static const Appended appended[] = {{"DATAPATH", kCsDataPath}, {"DBFPATH", kCsDbfPath}, {"TXTPATH", kCsTxtPath},
                                        {"INCPATH", kCsIncPath},   {"QVMPATH", kCsQvmPath}};
    for (const Appended &a : appended)
        if (std::strcmp(key, a.key) == 0) {
            OwnedStr &p = paths_[a.which];
            p.Assign(p.IsEmpty() ? value : (std::string(p.text()) + ";" + value).c_str());
            return;
        }
    if (std::strcmp(key, "DATADIC") == 0) {
        paths_[kCsDataDic].Assign(value);
    } else if (std::strcmp(key, "WORKDIR") == 0) {
        paths_[kCsWorkDir].Assign(value);
    } else if (std::strcmp(key, "LOGDIR") == 0) {
        size_t n = std::strlen(value);
        // A trailing backslash is added when missing, so an empty value becomes a single
        // backslash.
        paths_[kCsLogDir].Assign(n && value[n - 1] == '\\' ? value : (std::string(value) + "\\").c_str());
    } else if (std::strcmp(key, "LOGTYPE") == 0) {
        logType_ = number(value);
    } else if (std::strcmp(key, "SQLMODE") == 0) {
        sql_ = yes(value) ? 1 : 0;
    } else if (std::strcmp(key, "PCODEMODE") == 0) {
        int n = number(value);
        // Numbers outside 0 to 4 map to 2, so 3 gives 1003 and 7 gives 1002; unparsable text gives
        // 0 and so 1000.
        pcode_ = 1000 + (n < 0 || n > 4 ? 2 : n);
    } else if (std::strcmp(key, "GUIMODE") == 0) {
        gui_ = yes(value) ? 1 : 0;
        if (!gui_) errTextFlag_ = 0;
    } else if (std::strcmp(key, "MONEYMODE") == 0) {
        money_ = number(value);
    } else if (std::strcmp(key, "BTROWNCLNT") == 0) {
        btrOwnClnt_ = no(value) ? 0 : 1;
    } else if (std::strcmp(key, "BTRUSEDDF") == 0) {
        btrUseDdf_ = no(value) ? 0 : 1;
    } else if (std::strcmp(key, "BRK2DBG") == 0) {
        brk2dbg_ = yes(value) ? 1 : 0;
    }
}

void TComscript::readSettings() {
    char dir[kHostPathMax] = "";
    // The directory is asked only of owners above version 3; the buffer is terminated in any case,
    // and an empty result passes null.
    if (ownerVersion() > 3) qv_call(Owner(), kOwnDirectory, dir, sizeof dir);
    dir[sizeof dir - 1] = '\0';
    cfg_readFile("comscript.ini", takeKey, this, dir[0] ? dir : nullptr);
}

void TComscript::openLog() {
    std::string file = comscript_logName(paths_[kCsLogDir].str(), name().str(), GetCurrentProcessId());
    // "wb" truncates an existing file; a failed open leaves log_ null, which makes every log write
    // do nothing.
    log_ = std::fopen(file.c_str(), "wb");
}

void TComscript::logText(const char *format, const char *text) {
    if (!log_) return;
    std::fprintf(log_, format, text ? text : "");
    // Flushed after each write so the file keeps each line.
    std::fflush(log_);
}

int TComscript::forward(int code, void *data) {
    if (!outer_ || !outer_->callback) return 0;
    // The instance pointer passed is this object's, which is null before start.
    return outer_->callback(outer_, instance_, code, data);
}

// Calls into the outer host's debugger are bracketed by the context word.
int TComscript::forwardBracketed(int code, void *data) {
    // Identical calls before and after, both passing the context word's address.
    forward(kOuterContext, &context_);
    int answer = forward(code, data);
    forward(kOuterContext, &context_);
    return answer;
}

bool TComscript::callSite(const char *member, const char *text) {
    QvIntf *site = site_;
    if (!site) return false;
    // The handler may detach or replace the site: it stays for its call.
    QvHold hold(site);
    int id = 0;
    // A site without the member counts as not handled.
    if (qv_call(site, kQvGetMemberId, member, &id) != 0) return false;
    // The text travels in the list's only entry.
    TParmList list;
    list.Make(runtime(), 1, 0, 0);
    list.Result().SetString(text);
    // True only when the site answers 0.
    return qv_call(site, kQvInvoke, id, kQvCall, list.intf(), 0) == 0;
}

void TComscript::saveErrors(int code) {
    lastQvcom_ = code;
    savedErrors_.clear();
    // Only code 1 copies the runtime's error buffer, sized by kRtErrorSize; other codes leave it
    // empty, so putBackErrors then adds nothing.
    if (code != 1) return;
    QvWord size = qv_call(runtime(), kRtErrorSize);
    if (size <= 0) return;
    savedErrors_.resize(static_cast<size_t>(size));
    qv_call(runtime(), kRtCopyErrors, savedErrors_.data());
}

void TComscript::logQvcomError(int code) {
    if (!log_ || code == 0) return;
    std::fputs("*** QVCOM error:\r\n", log_);
    char text[kFormatterText];
    if (code == 1) {
        // Index -1 asks for the entry count; kind 2 entries are formatted by the owner from their
        // code and the rest print their own text.
        int count = static_cast<int>(qv_call(runtime(), kRtErrorEntry, -1, nullptr, nullptr, nullptr, nullptr));
        for (int i = 0; i < count; ++i) {
            int32_t kind = 0, entryCode = 0;
            const char *entryText = nullptr;
            qv_call(runtime(), kRtErrorEntry, i, &kind, &entryCode, &entryText, nullptr);
            if (kind == 2) {
                text[0] = '\0';
                qv_call(Owner(), kOwnFormatError, entryCode, text, sizeof text, errTextFlag_);
                text[sizeof text - 1] = '\0';
                entryText = text;
            }
            std::fprintf(log_, "    %s\r\n", entryText ? entryText : "");
        }
    } else {
        text[0] = '\0';
        qv_call(Owner(), kOwnFormatError, code, text, sizeof text, errTextFlag_);
        text[sizeof text - 1] = '\0';
        std::fprintf(log_, "    %s\r\n", text);
    }
    std::fflush(log_);
}

void TComscript::reportInstanceError(const QvsErrorRecord *e) {
    const char *errText = GetErrMesEx(e->code, errTextFlag_);
    const char *message = e->message ? e->message : "";
    char text[1024];
    if (e->line == -1)
        std::snprintf(text, sizeof text, "ERROR %d: %s %s", e->code, errText ? errText : "", message);
    else
        std::snprintf(text, sizeof text, "%s(%d,%d): ERROR %d: %s %s", e->module ? e->module : "", e->line,
                      e->column, e->code, errText ? errText : "", message);
    qv_call(runtime(), kRtAddError, e->code, kErrorLevel, text);
    logQvcomError(1);
    // Saved so a failing AddModule or Execute can put the same errors back before its own report.
    saveErrors(1);
}

void TComscript::fillPaths(QvsPathRecord *p, void *data) {
    // The outer host is asked once; its paths fill only settings still empty, so comscript.ini and
    // setter values win. Every slot then points at this object's strings.
    if (outer_ && !pathsFromOuter_ && forward(kQvsMsgPaths, data) != 0) {
        pathsFromOuter_ = true;
        for (const PathSlot &s : kPathSlots)
            if (paths_[s.setting].IsEmpty() && p->path[s.slot]) paths_[s.setting].Assign(p->path[s.slot]);
    }
    for (const PathSlot &s : kPathSlots) p->path[s.slot] = paths_[s.setting].str();
}

DbgSession *TComscript::localDebugger() { return static_cast<DbgSession *>(ZamGetDbg(instance_)); }

// Local debugging, when the owner's state allows it: the instance's own
// debugger, or a new local session installed for it.
int TComscript::attachDebugger(void *data) {
    QvWord state = qv_call(Owner(), kOwnState);
    // Owner states other than 0 and 2 refuse with 3, as does a failed session open.
    if (state != 0 && state != 2) return 3;
    DbgSession *session = localDebugger();
    if (!session) {
        session = DbgLocalOpen(ZamGetInstance(), ZamGetDbgInterface());
        if (!session) return 3;
        ZamSetDbg(session);
    }
    return DbgLocalRun(session, data);
}

int TComscript::HostMessage(int code, void *data) {
    if (forwarded(code)) return forward(code, data);
    const char *text = static_cast<const char *>(data);
    QvWord *words = static_cast<QvWord *>(data);
    unsigned char *bytes = static_cast<unsigned char *>(data);
    switch (code) {
    case kQvsMsgError:
    case kQvsMsgError14:
    case kQvsMsgError49:
        reportInstanceError(static_cast<const QvsErrorRecord *>(data));
        // The third error code is answered 1 and the other two 0.
        return code == kQvsMsgError49 ? 1 : 0;
    case kQvsMsgMessage:
        callSite("OnMessage", text);
        return 0;
    case kQvsMsgMsgBox:
        // The box is forwarded only when the site did not take it.
        return callSite("OnMsgBox", text) ? 0 : forward(code, data);
    case kQvsMsgSixWords: {
        QvWord six[6] = {};
        // words[6] goes in as the argument, and the six words the owner gives are copied back over
        // the data.
        qv_call(Owner(), kOwnGetSix, six, words[6]);
        std::memcpy(words, six, sizeof six);
        return 0;
    }
    case kQvsMsgGuiMode:
        // The setting first, then the outer host, then 1.
        return gui_ != -1 ? gui_ : outer_ ? forward(code, data) : 1;
    case kQvsMsgDbgAttach:
        return outer_ ? forwardBracketed(code, data) : attachDebugger(data);
    case kQvsMsgDbgFlagOn:
    case kQvsMsgDbgFlagOff:
        if (outer_) return forward(code, data);
        DbgLocalSetFlag(localDebugger(), data, code == kQvsMsgDbgFlagOn);
        return 0;
    case kQvsMsgDbgSend:
        if (outer_) return forward(code, data);
        DbgLocalSend(localDebugger(), data);
        return 0;
    case kQvsMsgPcodeMode:
        *static_cast<int32_t *>(data) = pcode_ != -1 ? pcode_ : 1002;
        if (pcode_ == -1) forward(code, data);
        return 0;
    case kQvsMsgDebugFlag:
        return static_cast<int>(context_);
    case kQvsMsgPrint:
        logText("%s", text);
        callSite("OnPrint", text);
        // Logged, given to the site, then forwarded; the outer host's answer is returned.
        return forward(code, data);
    case kQvsMsgOuterRecord:
        *static_cast<ZamHostRecord **>(data) = outer_;
        return 1;
    case kQvsMsgDbgCall:
        return outer_ ? forwardBracketed(code, data) : 0;
    case kQvsMsgDbgDetach:
        if (outer_) return forward(code, data);
        if (DbgSession *old = static_cast<DbgSession *>(ZamSetDbg(nullptr))) DbgLocalClose(old);
        return 0;
    case kQvsMsgErrPrint:
        logText("ErrPrint: %s\r\n", text);
        callSite("OnErrPrint", text);
        return forward(code, data);
    case kQvsMsgPaths:
        fillPaths(static_cast<QvsPathRecord *>(data), data);
        return 1;
    case kQvsMsgBtrieve:
        // The settings' bytes are used only when the outer host does not answer.
        if (forward(code, data) == 0) {
            bytes[0] = btrOwnClnt_;
            bytes[1] = bytes[2] = bytes[3] = 0;
            bytes[4] = btrUseDdf_;
        }
        return 1;
    case kQvsMsgObjects:
        words[0] = qv_word(Owner());
        words[1] = qv_word(dispatchIntf());
        return 1;
    case kQvsMsgOptions124:
        if (outer_) return forward(code, data);
        bytes[4] = 1;
        bytes[5] = 1;
        std::memset(bytes + 6, 0, 4);  // a 32-bit word
        return 1;
    case kQvsMsgSixWordsOut: {
        QvWord six[6];
        std::memcpy(six, words, sizeof six);
        qv_call(Owner(), kOwnPutSix, six, 1);
        return 0;
    }
    case kQvsMsgSqlMode:
        return sql_ != -1 ? sql_ : outer_ ? forward(code, data) : 0;
    case kQvsMsgQvcomError: {
        const int32_t *first = *static_cast<const int32_t *const *>(data);
        if (first && *first == kQvcomIgnored) return 1;
        int qvcom = MakeQVCOMError(data);
        logQvcomError(qvcom);
        saveErrors(qvcom);
        return 1;
    }
    case kQvsMsgMoneyMode: {
        // Modes outside 1 to 3 count as 3: money_ of -1 gives bytes 2 and 1, a mode of 1 gives 1
        // and 0.
        int mode = money_ < 1 || money_ > 3 ? 3 : money_;
        bytes[1] = mode == 3 ? 2 : 1;
        bytes[2] = mode != 1 ? 1 : 0;
        return 0;
    }
    case kQvsMsgBrk2Dbg:
        return brk2dbg_;
    default:
        return 0;
    }
}
