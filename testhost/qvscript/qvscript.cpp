// Stand-in for the interpreter library QVScript.dll. Instances read a tiny
// module format written by the tests, one statement a line:
//   var NAME int N | var NAME str TEXT     a variable
//   proc NAME echo|sum|concat|swap|fail    a procedure
//   syntax CODE LINE TEXT                  AddModule reports it and fails
//   send CODE TEXT                         host message CODE with the text
//   error CODE LINE TEXT                   host message 4 with an error record
//   ask CODE                               host message CODE with a zeroed record
//   fill CODE                              the same with a record of 0xFF bytes;
//                                          the journal shows 12 of them
//   print TEXT                             the print hook (macro runs)
//   redirect TARGET                        host message 20
//   ax CODE TEXT                           host message 52
//   qvcom KIND CODE                        host message 139
//   failexec                               Execute fails
// What the library is asked and answers goes to a journal the tests read.
// A slot the library does not offer, and a member row it would not accept,
// go to a second list, which fails the test that reached them
// (qvsclient.cpp).
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <utility>

#include "journal.h"
#include "qvrecords.h"
#include "qvscript.h"
#include "traps.h"
#include "zamdbg.h"

namespace {

// The journal the tests read through QvsTestJournal; QvsTestReset empties it, along with the
// settings and the error list.
StandInJournal g_journal;
// The second list, read through QvsTestStrays, which empties it only when asked to; QvsTestReset
// leaves it as it is.
StandInJournal g_strays;
// Keyed words set by QvsTestSet; some hold numbers and others pointers (ownerDir, handlerHook,
// handlerRelease), and each reader decides which.
std::map<std::string, QvWord> g_settings;

template <typename... A>
void note(const char *format, A... args) {
    g_journal.note(format, args...);
}

// Every table slot the library does not offer answers through one of these.
enum StrayTable : int { kStrayOwner, kStrayRuntime, kStrayParms, kStrayConverter, kStrayDebug, kStrayInterpreter,
                        kStrayInstance };
// Indexed by StrayTable, so these names must stay in the enum's order.
const char *const kStrayNames[] = {"owner", "runtime link", "parameter list", "value converter",
                                   "debug interface", "interpreter table", "instance"};
// Each trap<Slot> instantiation knows both its table and its own slot number, so a stray call
// notes, for example, "owner slot 3 is not offered" and answers 0.
template <int Table>
struct Stray {
    template <int Slot>
    static QvWord QVSCB trap() {
        g_strays.note("%s slot %d is not offered", kStrayNames[Table], Slot);
        return 0;
    }
};
// Hands th::fillTraps an index sequence of N and the Stray of this table, which places a trap in
// each of the N slots; callers then overwrite the slots they offer.
template <int Table, size_t N>
void fillStrays(void **slots) {
    th::fillTraps(slots, std::make_index_sequence<N>(), Stray<Table>());
}

// A call of a default-dispatch slot, word by word.
template <typename... W>
void noteSlot(int slot, W... words) {
    // Each word goes through uintptr_t and then unsigned long long, so pointers and signed words
    // print as unsigned hex. For example, slot 7 with words 16 and 255 gives "runtime 7 10 ff".
    // The 24-byte buffer holds a space, up to 16 hex digits and the terminator.
    std::string line = "runtime " + std::to_string(slot);
    char buf[24];
    for (unsigned long long w : {static_cast<unsigned long long>(static_cast<uintptr_t>(words))...}) {
        snprintf(buf, sizeof buf, " %llx", w);
        line += buf;
    }
    g_journal.note("%s", line.c_str());
}

// A missing key yields the fallback; a key set to 0 yields 0, not the fallback.
QvWord setting(const char *key, QvWord fallback) {
    auto it = g_settings.find(key);
    return it == g_settings.end() ? fallback : it->second;
}

// --- values ---------------------------------------------------------------

size_t payloadSize(unsigned char type) {
    // The number of bytes valueSet copies from data for each type; strings and any unlisted type
    // copy nothing, so their payload stays zeroed.
    switch (type) {
    case V_INTEGER: case V_DATE: case V_TIME: return 4;
    case V_MONEY: case V_DOUBLE: case V_DTTM: return 8;
    case V_DOUBLEL: return 10;
    case V_BOOL: return 1;
    default: return 0;
    }
}

// Frees the text only for a string cell, then zeroes the whole cell so no freed pointer is left in
// it.
void valueClear(VALUE *cell) {
    if (cell->v_type == V_STRING) std::free(cell->value.string);
    std::memset(cell, 0, sizeof *cell);
}

// Clears first, so the cell must already be zeroed or hold a valid value. A string is duplicated
// with _strdup, and the cell owns the copy; a null string pointer becomes an empty string.
void valueSet(VALUE *cell, unsigned char type, const void *data) {
    valueClear(cell);
    cell->v_type = type;
    if (type == V_STRING)
        cell->value.string = _strdup(data ? static_cast<const char *>(data) : "");
    else if (data)
        std::memcpy(&cell->value, data, payloadSize(type));
}

// The journal's rendering of a value: integer 5 gives 5, the string abc gives "abc" in quotes, and
// an unlisted type 9 gives type9.
std::string show(const VALUE &v) {
    char buf[64];
    switch (v.v_type) {
    case V_INTEGER: snprintf(buf, sizeof buf, "%d", static_cast<int>(v.value.intval)); return buf;
    case V_STRING: return std::string("\"") + (v.value.string ? v.value.string : "") + "\"";
    case V_BOOL: return v.value.boolval ? "true" : "false";
    case V_DOUBLE: snprintf(buf, sizeof buf, "%g", v.value.doubval); return buf;
    case V_UNDEF: return "none";
    default: snprintf(buf, sizeof buf, "type%d", v.v_type); return buf;
    }
}

// --- the runtime's error list ------------------------------------------

// Entries that modules add carry their text (kind 1); the interpreter's own
// carry only a code (kind 2), whose text the owner's formatter gives. The
// level is the entry's own, whatever its kind.
enum : int32_t { kErrorText = 1, kErrorCoded = 2 };
// One entry of the runtime's error list. rtAddError adds kind 1 with a text, and QvsTestCodedError
// adds kind 2 with an empty text.
struct ErrorEntry {
    int32_t kind;
    int32_t code;
    int32_t level;
    std::string text;
};
// Shared by every instance; it is cleared only by QvsTestReset.
std::vector<ErrorEntry> g_errors;

// --- instances ---------------------------------------------------------

struct Proc {
    // The word after the name in a proc line. callProc handles echo, sum, concat and swap, and any
    // other word, fail included, makes the call fail with lastError 5.
    std::string kind;
};
// One body line, kept until execute runs it.
struct Stmt {
    std::string op;
    std::vector<std::string> words;  // words after op; the last may be a rest text
    std::string rest;                // the line after op and its fixed words
    // The file name given to AddModule, and the file's 1-based line number; both go into error
    // records.
    std::string module;
    int line;
};

// Created by createInstance or Std_Execute with fn set to g_ops; the destructor frees the string
// values of the variables.
struct Instance : ZamInstance {
    std::string name;
    // Set only by createInstance. send tries message first and then this host's callback.
    ZamHostRecord *host = nullptr;
    QvsMessageFn message = nullptr;  // macro runs: the caller's callback
    std::map<std::string, VALUE> vars;
    std::map<std::string, Proc> procs;
    std::vector<Stmt> body;
    // Becomes kZamStateExecuted only after a body run that meets no failexec; callSymbol refuses
    // to work before that.
    int state = 0;
    // The codes set here are 9 for failexec, 5 for an unknown procedure kind or symbol call kind,
    // and 6 for a call before execution.
    int lastError = 0;
    // Filled by the caller's callback when Std_Execute sends kQvsMsgPrintHook; a print statement
    // uses its hook when one is set.
    QvsPrintRecord print{};
    int running = 0;         // runs of the body on the stack
    bool destroyed = false;  // destroyed by the host while it ran
    ~Instance() {
        for (auto &v : vars) valueClear(&v.second);
    }
};

// Replaced by each Std_Execute and deleted by FreeAutoInstance.
Instance *g_auto = nullptr;     // the instance of a macro run
Instance *g_current = nullptr;  // the instance last made or run

// The macro callback gets (code, data, 0); otherwise the host callback gets (host, instance, code,
// data). With neither, the answer is 0.
int send(Instance *in, int code, void *data) {
    int answer = 0;
    if (in->message)
        answer = in->message(code, data, 0);
    else if (in->host && in->host->callback)
        answer = in->host->callback(in->host, in, code, data);
    return answer;
}

// Takes the rest of the line, drops leading spaces and strips trailing CR and LF, so files with
// CRLF endings read the same. Inner spaces stay: "  hello world\r" gives "hello world".
std::string restAfter(std::istringstream &ss) {
    std::string rest;
    std::getline(ss, rest);
    size_t b = rest.find_first_not_of(' ');
    rest = b == std::string::npos ? "" : rest.substr(b);
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.pop_back();
    return rest;
}

// The record's text pointers live only for the duration of the send, so a host that keeps the
// texts must copy them.
void reportError(Instance *in, int code, int line, const std::string &module, const std::string &text) {
    QvsErrorRecord rec{code, line, 1, module.c_str(), text.c_str()};
    int answer = send(in, kQvsMsgError, &rec);
    note("error %d -> %d", code, answer);
}

// Var and proc lines take effect on the instance as they are read. Other lines are collected and
// appended only after the whole file is read, so a syntax line adds none of the file's statements,
// while the variables and procedures read before it stay. A file that cannot be opened, including
// a null name, is reported with code 2, line -1 and the text "cannot open".
int addModule(Instance *in, const char *file) {
    std::ifstream f(file ? file : "");
    if (!f) {
        reportError(in, 2, -1, file ? file : "", "cannot open");
        return 0;
    }
    std::string line;
    int n = 0;
    std::vector<Stmt> body;
    while (std::getline(f, line)) {
        ++n;
        std::istringstream ss(line);
        std::string op;
        // Blank lines are skipped but still counted in n, so statement line numbers match the
        // file.
        if (!(ss >> op)) continue;
        if (op == "var") {
            std::string name, type;
            // For "var n int 42" atoi gives 42, and a non-numeric text gives 0. Any type word
            // other than int stores the rest of the line as a string, so "var s str hello world"
            // stores "hello world".
            ss >> name >> type;
            std::string value = restAfter(ss);
            VALUE v{};
            if (type == "int") {
                int32_t i = std::atoi(value.c_str());
                valueSet(&v, V_INTEGER, &i);
            } else {
                valueSet(&v, V_STRING, value.c_str());
            }
            // A repeated name first frees the old string. The plain assignment then moves v's
            // string pointer into the map without copying it; v is not cleared afterwards.
            valueClear(&in->vars[name]);
            in->vars[name] = v;
        } else if (op == "proc") {
            std::string name, kind;
            ss >> name >> kind;
            // A repeated proc name replaces the earlier kind.
            in->procs[name] = Proc{kind};
        } else if (op == "syntax") {
            int code = 0, at = 0;
            ss >> code >> at;
            // Reports the line's own code and line number against this file, and the whole
            // AddModule fails.
            reportError(in, code, at, file, restAfter(ss));
            return 0;
        } else {
            // Every other op becomes a statement, including failexec, which execute handles, and
            // unknown ops, which runStatement passes over.
            Stmt s{op, {}, "", file, n};
            // Error takes two fixed words and send, ax and qvcom take one. "error 12 3 bad thing"
            // gives the words 12 and 3 and the rest "bad thing"; "ask 7" gives no words and the
            // rest "7".
            if (op == "error" || op == "send" || op == "ax" || op == "qvcom") {
                std::string w;
                ss >> w;
                s.words.push_back(w);
                if (op == "error") {
                    ss >> w;
                    s.words.push_back(w);
                }
            }
            s.rest = restAfter(ss);
            body.push_back(s);
        }
    }
    // Appending lets several AddModule calls build up one body.
    in->body.insert(in->body.end(), body.begin(), body.end());
    return 1;
}

// Carries out one statement and writes its result, usually the host's answer, to the journal.
void runStatement(Instance *in, const Stmt &s) {
    if (s.op == "send") {
        int code = std::atoi(s.words[0].c_str());
        // The rest text is the message data; const_cast only because the host callbacks take void
        // pointers.
        note("send %d -> %d", code, send(in, code, const_cast<char *>(s.rest.c_str())));
    } else if (s.op == "error") {
        reportError(in, std::atoi(s.words[0].c_str()), std::atoi(s.words[1].c_str()), s.module, s.rest);
    } else if (s.op == "ask") {
        // The code comes from the rest of the line. The host gets eight zeroed words to fill.
        int code = std::atoi(s.rest.c_str());
        QvWord record[8] = {};
        int answer = send(in, code, record);
        // For the paths message, the host fills the first kQvsPathSlots words with text pointers;
        // they are journaled joined by "|", with "(null)" for any it left empty.
        if (code == kQvsMsgPaths) {
            std::string paths;
            for (int i = 0; i < kQvsPathSlots; ++i) {
                const char *p = reinterpret_cast<const char *>(record[i]);
                paths += i ? "|" : "";
                paths += p ? p : "(null)";
            }
            note("ask %d -> %d %s", code, answer, paths.c_str());
        } else {
            const unsigned char *b = reinterpret_cast<const unsigned char *>(record);
            note("ask %d -> %d %d %d %d %d %d %d %d %d", code, answer, b[0], b[1], b[2], b[3], b[4], b[5],
                 b[6], b[7]);
        }
    } else if (s.op == "fill") {
        // The eight words start as 0xFF bytes, so in the twelve journaled bytes, any the host did
        // not write still read 255.
        int code = std::atoi(s.rest.c_str());
        unsigned char record[8 * sizeof(QvWord)];
        std::memset(record, 0xFF, sizeof record);
        int answer = send(in, code, record);
        std::string bytes;
        for (int i = 0; i < 12; ++i) bytes += " " + std::to_string(record[i]);
        note("fill %d -> %d%s", code, answer, bytes.c_str());
    } else if (s.op == "print") {
        // With a hook, the journal shows "print -> N"; without one, the text goes out as the print
        // message and is journaled like a send.
        if (in->print.hook)
            note("print -> %d", in->print.hook(s.rest.c_str()));
        else
            note("send %d -> %d", kQvsMsgPrint, send(in, kQvsMsgPrint, const_cast<char *>(s.rest.c_str())));
    } else if (s.op == "redirect") {
        // Four words, the third being a pointer to the target text. That word is read back after
        // the send, so a host that replaces it with another text shows in the journal.
        QvsRedirect r{{1, 2, reinterpret_cast<QvWord>(s.rest.c_str()), 4}};
        int answer = send(in, kQvsMsgRedirect, &r);
        note("redirect %s -> %d", reinterpret_cast<const char *>(r.w[2]), answer);
    } else if (s.op == "ax") {
        // The text is passed as null when it is empty, and the code is read as hex, so "ax 1F
        // text" gives code 31.
        QvsAxError ax{s.rest.empty() ? nullptr : s.rest.c_str(), 0, static_cast<int32_t>(strtol(s.words[0].c_str(), nullptr, 16))};
        note("ax -> %d", send(in, kQvsMsgAxError, &ax));
    } else if (s.op == "qvcom") {
        // "qvcom 2 15" sends a record pointing at kind 2, with code 15.
        int32_t kind = std::atoi(s.words[0].c_str());
        QvsQvcomRecord rec{&kind, std::atoi(s.rest.c_str())};
        note("qvcom -> %d", send(in, kQvsMsgQvcomError, &rec));
    }
}

// A host message may add modules to the instance or run it again: the body
// is read by index. A host that destroys the instance while it runs is at
// fault; the instance goes when its last run ends.
int execute(Instance *in) {
    // Counts nested runs, since a host message sent by a statement may call execute again.
    ++in->running;
    int ok = 1;
    // The size is checked on every pass because AddModule during a send can grow the body, and a
    // destroy during a send ends the loop.
    for (size_t i = 0; i < in->body.size() && !in->destroyed; ++i) {
        // Copied rather than referenced, because an insert into the body during runStatement can
        // move its elements.
        const Stmt s = in->body[i];
        // Statements before failexec have already run; state stays as it was.
        if (s.op == "failexec") {
            in->lastError = 9;
            ok = 0;
            break;
        }
        runStatement(in, s);
    }
    if (ok) in->state = kZamStateExecuted;
    // Only the outermost run deletes an instance whose destruction was deferred; after this line
    // the instance must not be touched.
    if (--in->running == 0 && in->destroyed) delete in;
    return ok;
}

// The handle that FindSymbol, TestExist and ZamGetInstSymbol hand out: an instance and a name.
struct Symbol {
    Instance *in;
    std::string name;
};
// Holds every symbol ever handed out for the life of the library; each lookup adds a new one, even
// for a name looked up before.
std::vector<std::unique_ptr<Symbol>> g_symbols;

// Gives null for a null instance, a null name, or a name that is neither a variable nor a
// procedure.
Symbol *findSymbol(Instance *in, const char *name) {
    if (!in || !name || (!in->vars.count(name) && !in->procs.count(name))) return nullptr;
    g_symbols.push_back(std::make_unique<Symbol>(Symbol{in, name}));
    return g_symbols.back().get();
}

// Writes "call NAME(args)" to the journal first, for example "call sum(2,3)". echo copies the
// first argument into the result and leaves it untouched when there are none; sum of 2 and 3 gives
// integer 5; concat of "a" and 1 gives "a1"; swap exchanges the first two argument cells in place
// and answers true.
int callProc(Instance *in, const std::string &name, int argc, VALUE *args, VALUE *result) {
    std::string shown;
    for (int i = 0; i < argc; ++i) shown += (i ? "," : "") + show(args[i]);
    note("call %s(%s)", name.c_str(), shown.c_str());
    const std::string &kind = in->procs[name].kind;
    if (kind == "echo") {
        if (argc > 0) {
            VALUE copy = args[0];
            valueSet(result, copy.v_type, copy.v_type == V_STRING ? static_cast<const void *>(copy.value.string) : &copy.value);
        }
    } else if (kind == "sum") {
        int32_t sum = 0;
        // Reads each argument's intval whatever its type.
        for (int i = 0; i < argc; ++i) sum += args[i].value.intval;
        valueSet(result, V_INTEGER, &sum);
    } else if (kind == "concat") {
        std::string s;
        // String arguments are joined as they are; any other type goes in through show.
        for (int i = 0; i < argc; ++i) s += args[i].v_type == V_STRING ? args[i].value.string : show(args[i]);
        valueSet(result, V_STRING, s.c_str());
    } else if (kind == "swap") {
        // Whole cells are exchanged, so string pointers move with them and nothing is copied.
        if (argc >= 2) std::swap(args[0], args[1]);
        uint8_t yes = 1;
        valueSet(result, V_BOOL, &yes);
    } else {
        // Reached for fail and any unknown kind.
        in->lastError = 5;
        return 0;
    }
    return 1;
}

// A null symbol fails without a journal line. The kind is ignored for procedures. For a variable,
// kind 1 copies it into the result and kind 2 stores the result's value into it.
int callSymbol(Instance *in, Symbol *sym, int kind, int argc, VALUE *args, VALUE *result) {
    if (!sym) return 0;
    note("callsymbol %s kind %d", sym->name.c_str(), kind);
    // Neither procedures nor variables can be reached before a successful execute.
    if (in->state != kZamStateExecuted) {
        in->lastError = 6;
        return 0;
    }
    // When a name is both a procedure and a variable, the procedure wins.
    if (in->procs.count(sym->name)) return callProc(in, sym->name, argc, args, result);
    // At this point the name was found as a variable, since findSymbol accepts only variables and
    // procedures.
    VALUE &var = in->vars[sym->name];
    if (kind == 1) {
        valueSet(result, var.v_type, var.v_type == V_STRING ? static_cast<const void *>(var.value.string) : &var.value);
    } else if (kind == 2) {
        // An undefined or missing result fails without setting lastError.
        if (!result || result->v_type == V_UNDEF) return 0;
        valueSet(&var, result->v_type, result->v_type == V_STRING ? static_cast<const void *>(result->value.string) : &result->value);
        note("set %s = %s", sym->name.c_str(), show(var).c_str());
    } else {
        in->lastError = 5;
        return 0;
    }
    return 1;
}

// --- the value converter --------------------------------------------------

// The converter works on the library's own parameter lists.
int entryCount(const QvIntf *list);

// Handed out by opQuery for kZamQueryConverter; Tables points it at g_converterSlots.
QvIntf g_converter;

// Turns the list entries after nameIndex into a calloc'ed cell array whose cell 0 stays zero for
// the result. With 4 entries and nameIndex 1, count is 3, and cells 1 and 2 come from entries 2
// and 3. The list must be one made by rtNewParms, since entryCount reads it as Parms.
QvWord QVSCB cvToCells(const QvIntf *, QvWord parms, QvWord nameIndex, QvWord outCells, QvWord outCount) {
    const QvIntf *p = qv_ptr<const QvIntf>(parms);
    int total = entryCount(p);
    int count = total - static_cast<int>(nameIndex);
    // At least the result cell is always allocated, even when nameIndex reaches past the list.
    if (count < 1) count = 1;
    VALUE *cells = static_cast<VALUE *>(std::calloc(count, sizeof(VALUE)));
    // An entry of type none leaves its cell zeroed.
    for (int i = 1; i < count; ++i) {
        int index = static_cast<int>(nameIndex) + i;
        switch (qv_call(p, kPmType, 0, index)) {
        case kQvtInt: {
            // The value word is truncated to 32 bits.
            int32_t v = static_cast<int32_t>(qv_ptr<QvValue>(qv_call(p, kPmValue, 0, index))->value);
            valueSet(&cells[i], V_INTEGER, &v);
            break;
        }
        case kQvtString:
            // Duplicated, so the cells do not point into the list.
            valueSet(&cells[i], V_STRING, qv_ptr<const char>(qv_call(p, kPmText, 0, index)));
            break;
        case kQvtBool: {
            // Any nonzero first data byte gives true.
            uint8_t v = qv_ptr<QvValue>(qv_call(p, kPmValue, 0, index))->data[0] != 0;
            valueSet(&cells[i], V_BOOL, &v);
            break;
        }
        case kQvtNone:
            break;
        default:
            // Any other entry type frees the cells made so far and answers 1 without touching the
            // outputs.
            for (int j = 0; j < count; ++j) valueClear(&cells[j]);
            std::free(cells);
            return 1;
        }
    }
    *qv_ptr<VALUE *>(outCells) = cells;
    *qv_ptr<int>(outCount) = count;
    return 0;
}

// Integer, bool and string cells are written into the entry; other cell types leave it as it was.
void writeBack(const QvIntf *p, int index, const VALUE &v) {
    switch (v.v_type) {
    case V_INTEGER: qv_call(p, kPmSet, 0, index, kQvtInt, &v.value.intval); break;
    case V_BOOL: qv_call(p, kPmSet, 0, index, kQvtBool, &v.value.boolval); break;
    case V_STRING: qv_call(p, kPmSetText, 0, index, v.value.string); break;
    default: break;
    }
}

// The inverse of cvToCells' mapping: cell 0 goes to entry 0, the result, and cell i goes to entry
// nameIndex + i. The cells stay allocated until cvFree.
QvWord QVSCB cvWriteBack(const QvIntf *, QvWord parms, QvWord nameIndex, QvWord cells, QvWord count) {
    const QvIntf *p = qv_ptr<const QvIntf>(parms);
    VALUE *c = qv_ptr<VALUE>(cells);
    writeBack(p, 0, c[0]);
    for (int i = 1; i < count; ++i) writeBack(p, static_cast<int>(nameIndex) + i, c[i]);
    return 0;
}

// Frees each cell's string, then the array, and writes "cells freed N" to the journal.
QvWord QVSCB cvFree(const QvIntf *, QvWord cells, QvWord count) {
    VALUE *c = qv_ptr<VALUE>(cells);
    for (int i = 0; i < count; ++i) valueClear(&c[i]);
    std::free(c);
    note("cells freed %d", static_cast<int>(count));
    return 0;
}

void *g_converterSlots[kCvSlots];

// --- instance table -------------------------------------------------------

Instance *self(ZamInstance *z) { return static_cast<Instance *>(z); }

// Every instance here is made as an Instance, which is what the static_cast in self relies on.
int QVSCB opAddModule(ZamInstance *z, const char *name) {
    note("addmodule %s", name ? name : "(null)");
    return addModule(self(z), name);
}
int QVSCB opExecute(ZamInstance *z) {
    note("execute");
    return execute(self(z));
}
// Only writes to the journal; it does not interrupt a run.
void QVSCB opStop(ZamInstance *z) { note("stop %s", self(z)->name.c_str()); }
int QVSCB opState(ZamInstance *z) { return self(z)->state; }
// The third argument is ignored.
void *QVSCB opFindSymbol(ZamInstance *z, const char *name, int) { return findSymbol(self(z), name); }
int QVSCB opCallSymbol(ZamInstance *z, void *sym, int kind, int argc, VALUE *args, VALUE *result) {
    return callSymbol(self(z), static_cast<Symbol *>(sym), kind, argc, args, result);
}
// Goes through findSymbol, so each test also adds a symbol to g_symbols.
int QVSCB opTestExist(ZamInstance *z, const char *name) { return findSymbol(self(z), name) != nullptr; }
// Each query is written to the journal and answered 0; only the converter query writes to out.
int QVSCB opQuery(ZamInstance *, int what, QvWord *out) {
    note("query %d", what);
    if (what == kZamQueryConverter && out) *out = qv_word(&g_converter);
    return 0;
}
int QVSCB opLastError(ZamInstance *z) { return self(z)->lastError; }

// All slots are traps first, so any slot not assigned below notes "instance slot N" in the strays.
// The struct is treated as an array of pointers, sizeof ops / sizeof(void *) long.
ZamInstanceOps makeOps() {
    ZamInstanceOps ops{};
    fillStrays<kStrayInstance, sizeof ops / sizeof(void *)>(reinterpret_cast<void **>(&ops));
    ops.AddModule = opAddModule;
    ops.Execute = opExecute;
    ops.Stop = opStop;
    ops.State = opState;
    ops.FindSymbol = opFindSymbol;
    ops.CallSymbol = opCallSymbol;
    ops.TestExist = opTestExist;
    ops.Query = opQuery;
    ops.LastError = opLastError;
    return ops;
}
// Built once at static initialization and shared by every instance through fn.
const ZamInstanceOps g_ops = makeOps();

// The second and fourth arguments are ignored. With createFails set to nonzero, the create line is
// still journaled and null is returned.
ZamInstance *QVSCB createInstance(const char *name, int, ZamHostRecord *host, int) {
    note("create %s", name ? name : "(null)");
    if (setting("createFails", 0)) return nullptr;
    Instance *in = new Instance;
    in->fn = &g_ops;
    in->name = name ? name : "";
    in->host = host;
    g_current = in;
    return in;
}

// A null instance is ignored. g_current is cleared even when deletion is deferred.
void QVSCB destroyInstance(ZamInstance *z) {
    if (!z) return;
    note("destroy %s", self(z)->name.c_str());
    if (g_current == z) g_current = nullptr;
    // Destroying a running instance notes a stray, which fails the test, and only marks it;
    // execute deletes it when its last run ends.
    if (self(z)->running) {
        g_strays.note("instance %s destroyed while it runs", self(z)->name.c_str());
        self(z)->destroyed = true;
        return;
    }
    delete self(z);
}

// The same trap pattern as makeOps, with create and destroy offered.
QvsInterpreter makeInterpreter() {
    QvsInterpreter t{};
    fillStrays<kStrayInterpreter, sizeof t / sizeof(void *)>(reinterpret_cast<void **>(&t));
    t.create = createInstance;
    t.destroy = destroyInstance;
    return t;
}
const QvsInterpreter g_interpreter = makeInterpreter();

// --- owner, runtime link and parameter lists --------------------------------

QvIntf g_owner;
// ownRuntime returns g_runtime; rtOwner, pmOwner and QvsTestOwner return g_owner.
QvIntf g_runtime;
void *g_ownerSlots[kOwnSlots];
void *g_runtimeSlots[kRtSlots];

// Answers the setting ownerVersion, 8 by default.
QvWord QVSCB ownVersion(const QvIntf *) { return setting("ownerVersion", 8); }
// Writes 11, 22, 33, 44, 55 and 66 into the six words at out.
QvWord QVSCB ownGetSix(const QvIntf *, QvWord out, QvWord in) {
    for (int i = 0; i < 6; ++i) qv_ptr<QvWord>(out)[i] = 11 * (i + 1);
    note("owner getsix %d", static_cast<int>(in));
    return 0;
}
QvWord QVSCB ownPutSix(const QvIntf *, QvWord six, QvWord one) {
    QvWord *w = qv_ptr<QvWord>(six);
    note("owner putsix %d %d %d %d %d %d, %d", (int)w[0], (int)w[1], (int)w[2], (int)w[3], (int)w[4], (int)w[5],
         static_cast<int>(one));
    return 0;
}
QvWord QVSCB ownRuntime(const QvIntf *) { return qv_word(&g_runtime); }
QvWord QVSCB ownState(const QvIntf *) { return setting("ownerState", 0); }
// Code 12 gives "owner text 12", cut to size; the fifth word is ignored. This is the text the
// error list's coded entries are meant to get.
QvWord QVSCB ownFormat(const QvIntf *, QvWord code, QvWord buf, QvWord size, QvWord) {
    snprintf(qv_ptr<char>(buf), static_cast<size_t>(size), "owner text %d", static_cast<int>(code));
    return 0;
}
// Copies the text that ownerDir points to, or an empty text when it is unset.
QvWord QVSCB ownDirectory(const QvIntf *, QvWord buf, QvWord size) {
    const char *dir = qv_ptr<const char>(setting("ownerDir", 0));
    note("owner directory");
    snprintf(qv_ptr<char>(buf), static_cast<size_t>(size), "%s", dir ? dir : "");
    return 0;
}
// A single hook slot: adding replaces the hook, and QvsTestDrop calls it with the saved context.
QvDropHook g_dropHook = nullptr;
void *g_dropContext = nullptr;
QvWord QVSCB ownAddDrop(const QvIntf *, QvWord fn, QvWord context) {
    g_dropHook = reinterpret_cast<QvDropHook>(fn);
    g_dropContext = qv_ptr<void>(context);
    note("owner drophook on");
    return 0;
}
// Ignores its arguments and clears whatever hook is set; the context stays.
QvWord QVSCB ownRemoveDrop(const QvIntf *, QvWord, QvWord) {
    g_dropHook = nullptr;
    note("owner drophook off");
    return 0;
}
// Each stamp is incremented first, so the first is 77; QvsTestReset does not reset it, so stamps
// keep rising across tests.
QvWord g_stamp = 76;
QvWord QVSCB ownStamp(const QvIntf *) {
    note("owner stamp");
    return ++g_stamp;
}
// The count lives in the caller's int; AddRef answers the new count.
QvWord QVSCB ownModuleAddRef(const QvIntf *, QvWord count) { return ++*qv_ptr<int>(count); }
QvWord QVSCB ownModuleRelease(const QvIntf *, QvWord count) {
    int &c = *qv_ptr<int>(count);
    return --c;  // 0: the module runs its own release
}

QvWord QVSCB rtOwner(const QvIntf *) { return qv_word(&g_owner); }
// Only writes to the journal.
QvWord QVSCB rtUnregister(const QvIntf *, QvWord) {
    note("unregister");
    return 0;
}
// The main interface's generic forwards: (dispatch interface, the words,
// object); each answers its slot number.
QvWord QVSCB rtForward19(const QvIntf *, QvWord disp, QvWord a, QvWord b, QvWord c, QvWord d, QvWord object) {
    noteSlot(kRtForward19, disp, a, b, c, d, object);
    return kRtForward19;
}
QvWord QVSCB rtForward76(const QvIntf *, QvWord disp, QvWord a, QvWord b, QvWord c, QvWord d, QvWord e,
                         QvWord object) {
    noteSlot(kRtForward76, disp, a, b, c, d, e, object);
    return kRtForward76;
}
// Class records and member rows are read as the library reads them, word
// by word and byte by byte (qvrecords.h).
typedef const unsigned char *(QVSCB *RecordGetter)(void);
// A record whose fourth word is not 0 is refused and noted.
bool classOk(const th::ClassWords &c) {
    // A record with a zero fourth word passes; otherwise the refusal goes to the journal, not the
    // strays, and the row checks that called this fail.
    if (c.fourth == 0) return true;
    note("class record %s: fourth word %d", c.name ? c.name : "(null)", static_cast<int>(c.fourth));
    return false;
}

// The record's members word is a function that returns the row table; a null function means no
// rows. parentOf reads the parent the same way.
const unsigned char *rowsOf(const th::ClassWords &c) {
    auto members = reinterpret_cast<RecordGetter>(const_cast<void *>(c.members));
    return members ? members() : nullptr;
}
const unsigned char *parentOf(const th::ClassWords &c) {
    auto parent = reinterpret_cast<RecordGetter>(const_cast<void *>(c.parent));
    return parent ? parent() : nullptr;
}

// A type code of a value: 0 to 20, or 31 for a class.
bool typeCode(unsigned b) { return b <= kQvtDecimal || b == kQvtClass; }
// A parameter: any value (127, or 255 as an output), or a value type with
// bit 0x80 for an output.
bool paramCode(unsigned b) { return (b & 0x7F) == kQvtAny || ((b & 0x40) == 0 && (b & 0x3F) >= 1 && (b & 0x3F) <= kQvtDecimal); }
// Bounds the parameter scan so that a list with no 0 end fails instead of running on.
constexpr size_t kMaxParams = 64;

// What is wrong with a row, or "" when the library takes it.
std::string rowFault(const unsigned char *row) {
    // Checks the row's kind, its flag (0 for a creatable, 5 otherwise), its result (a type code,
    // and the class code exactly when creatable), nine zero bytes, then its parameters. The first
    // fault is returned, for example "flag 3".
    const uint8_t kind = row[th::kRowKind], flag = row[th::kRowFlag], result = row[th::kRowResult];
    if (kind != kQvProperty && kind != kQvMethod && kind != kQvCreatable) return "kind " + std::to_string(kind);
    if (flag != (kind == kQvCreatable ? 0 : 5)) return "flag " + std::to_string(flag);
    if (!typeCode(result) || (kind == kQvCreatable) != (result == kQvtClass)) return "result " + std::to_string(result);
    for (size_t i = 0; i < 9; ++i)
        if (row[th::kRowZero + i]) return "byte " + std::to_string(th::kRowZero + i) + " not zero";
    const unsigned char *params = th::qvRead<const unsigned char *>(row, th::kRowParams);
    // A null parameter list means none. With i == 64 checked before reading, a 0 end must come
    // within the first 64 bytes, so at most 63 parameters pass.
    for (size_t i = 0; params; ++i) {
        if (i == kMaxParams) return "parameter list without its end";
        if (!params[i]) break;
        if (!paramCode(params[i])) return "parameter type " + std::to_string(params[i]);
    }
    return "";
}

// Every row of a class and its parents, read whole as the library reads it;
// a row it would not take fails the test.
bool rowsOk(const unsigned char *rec) {
    // Walks the class and then each parent. A chain longer than 65 records fails, and the first
    // faulty row is noted in the strays and stops the walk.
    for (int depth = 0; rec; ++depth) {
        th::ClassWords c = th::classWords(rec);
        if (depth > 64 || !classOk(c)) return false;
        const unsigned char *row = rowsOf(c);
        for (; row && th::qvRead<const char *>(row, 0); row += th::kRowSize) {
            std::string fault = rowFault(row);
            if (!fault.empty()) {
                g_strays.note("member %s of %s: %s", th::qvRead<const char *>(row, 0), c.name ? c.name : "(null)",
                              fault.c_str());
                return false;
            }
        }
        // The row whose name word is null ends the table and must carry dispid -1; a null table
        // passes.
        if (row && th::qvRead<int32_t>(row, th::kRowDispid) != -1) {
            g_strays.note("member table of %s: no end row", c.name ? c.name : "(null)");
            return false;
        }
        rec = parentOf(c);
    }
    return true;
}

// Gives, for example, "row Caption 3 result 8 kind 1 flag 5 params 8,1", with "none" when there
// are no parameters.
std::string describeRow(const unsigned char *row) {
    std::string params;
    const unsigned char *p = th::qvRead<const unsigned char *>(row, th::kRowParams);
    for (; p && *p; ++p) params += (params.empty() ? "" : ",") + std::to_string(*p);
    char buf[256];
    snprintf(buf, sizeof buf, "row %s %d result %d kind %d flag %d params %s", th::qvRead<const char *>(row, 0),
             th::qvRead<int32_t>(row, th::kRowDispid), row[th::kRowResult], row[th::kRowKind], row[th::kRowFlag],
             params.empty() ? "none" : params.c_str());
    return buf;
}

// getter returns the class record. When any row of the class or its parents fails, the answer is
// 1; otherwise only this class's own rows go to the journal, the record's address goes to out, and
// the answer is 0. limit is only journaled.
QvWord QVSCB rtClassInfo(const QvIntf *, QvWord getter, QvWord name, QvWord limit, QvWord out) {
    const unsigned char *rec = reinterpret_cast<RecordGetter>(getter)();
    th::ClassWords c = th::classWords(rec);
    note("classinfo %s %s %d", qv_ptr<const char>(name), c.name, static_cast<int>(limit));
    if (!rowsOk(rec)) return 1;
    for (const unsigned char *row = rowsOf(c); row && th::qvRead<const char *>(row, 0); row += th::kRowSize)
        note("%s", describeRow(row).c_str());
    *qv_ptr<QvWord>(out) = qv_word(rec);
    return 0;
}

// Goes through unsigned char so that bytes above 127 do not reach toupper as negative values.
std::string upper(std::string s) {
    for (char &c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

// Checks the whole chain first, then searches the class's rows before each parent's, ignoring
// case, so "caption" finds "Caption" and a class's own member hides a parent's of the same name. A
// match writes its dispid to outId and answers 0; no match answers 1.
QvWord QVSCB rtGetMemberId(const QvIntf *, QvWord object, QvWord record, QvWord name, QvWord outId) {
    noteSlot(kRtGetMemberId, object, record);
    if (!rowsOk(qv_ptr<const unsigned char>(record))) return 1;
    for (const unsigned char *r = qv_ptr<const unsigned char>(record); r;) {
        th::ClassWords c = th::classWords(r);
        for (const unsigned char *row = rowsOf(c); row; row += th::kRowSize) {
            const char *member = th::qvRead<const char *>(row, 0);
            if (!member) break;
            if (upper(member) == upper(qv_ptr<const char>(name))) {
                *qv_ptr<int>(outId) = th::qvRead<int32_t>(row, th::kRowDispid);
                return 0;
            }
        }
        r = parentOf(c);
    }
    return 1;
}
// The default dispatch of member calls: no member is the runtime's own.
QvWord QVSCB rtInvoke(const QvIntf *, QvWord object, QvWord dispid, QvWord flags, QvWord list, QvWord word,
                      QvWord call2) {
    noteSlot(kRtInvoke, object, dispid, flags, list, word, call2);
    return kQvDispidUnknown;
}
// Like rtInvoke, it only writes to the journal and answers that the member is unknown.
QvWord QVSCB rtInvokeNew(const QvIntf *, QvWord object, QvWord dispid, QvWord flags, QvWord list, QvWord word) {
    noteSlot(kRtInvokeNew, object, dispid, flags, list, word);
    return kQvDispidUnknown;
}
// rtMember7, rtMember8 and rtMember9 only write their words to the journal and answer 1.
QvWord QVSCB rtMember7(const QvIntf *, QvWord a, QvWord b) {
    noteSlot(kRtMember7, a, b);
    return 1;
}
QvWord QVSCB rtMember8(const QvIntf *, QvWord object, QvWord record, QvWord a, QvWord b) {
    noteSlot(kRtMember8, object, record, a, b);
    return 1;
}
QvWord QVSCB rtMember9(const QvIntf *, QvWord object, QvWord a, QvWord b) {
    noteSlot(kRtMember9, object, a, b);
    return 1;
}
// One template serves both extension slots; each answers its own slot number.
template <int Slot>
QvWord QVSCB rtExtension(const QvIntf *, QvWord a, QvWord b, QvWord c, QvWord d) {
    noteSlot(Slot, a, b, c, d);
    return Slot;
}
// Handler calls (events) and extended calls of older runtimes: the journal
// gets the dispid and the arguments' types; a handler answers the setting
// "handlerAnswer" (0 by default) and sets its result to integer 7.
QvWord QVSCB rtInvokeOld(const QvIntf *, QvWord object, QvWord dispid, QvWord list, QvWord word) {
    // The journal line lists the type codes of entries 1 and up, the arguments; entry 0 is the
    // result.
    noteSlot(kRtInvokeOld, object, dispid, list, word);
    const QvIntf *p = qv_ptr<const QvIntf>(list);
    std::string types;
    for (int i = 1; p && i < entryCount(p); ++i) types += (i > 1 ? "," : "") + std::to_string(qv_call(p, kPmType, 0, i));
    note("handler %d (%s) %d", static_cast<int>(dispid), types.c_str(), static_cast<int>(word));
    // A test's own handler, run where the script's would run.
    using Hook = void(QVSCB *)(QvWord context, QvWord object, QvWord dispid, QvWord list);
    // The test's hook runs before the release and the result writes below, so it sees the
    // arguments as they came.
    if (Hook hook = reinterpret_cast<Hook>(setting("handlerHook", 0)))
        hook(setting("handlerContext", 0), object, dispid, list);
    // A handler that lets go of an object the script held (once).
    if (QvIntf *drop = qv_ptr<QvIntf>(setting("handlerRelease", 0))) {
        // Erased before the release, so a handler call reached during or after it does not release
        // the object again.
        g_settings.erase("handlerRelease");
        qv_call(drop, kQvRelease);
    }
    int32_t seven = 7;
    // An empty list gets no result.
    if (p && entryCount(p) > 0) qv_call(p, kPmSet, 0, 0, kQvtInt, &seven);
    // An integer first argument is doubled in place, so 21 becomes 42.
    if (p && entryCount(p) > 1 && qv_call(p, kPmType, 0, 1) == kQvtInt) {
        int32_t doubled = 2 * static_cast<int32_t>(qv_ptr<QvValue>(qv_call(p, kPmValue, 0, 1))->value);
        qv_call(p, kPmSet, 0, 1, kQvtInt, &doubled);
    }
    return setting("handlerAnswer", 0);
}
// A null text is stored as empty.
QvWord QVSCB rtAddError(const QvIntf *, QvWord code, QvWord level, QvWord text) {
    g_errors.push_back({kErrorText, static_cast<int32_t>(code), static_cast<int32_t>(level),
                        text ? qv_ptr<const char>(text) : ""});
    note("errorlist %d %d %s", static_cast<int>(code), static_cast<int>(level), qv_ptr<const char>(text));
    return 0;
}
// Each entry packs as 4 bytes of kind, code and level each, in the machine's byte order, followed
// by its text and a 0. Kind 1, code 5, level 2 with the text "bad" takes 12 + 3 + 1 = 16 bytes.
std::string packErrors() {
    std::string s;
    for (const ErrorEntry &e : g_errors) {
        s.append(reinterpret_cast<const char *>(&e.kind), 4).append(reinterpret_cast<const char *>(&e.code), 4);
        s.append(reinterpret_cast<const char *>(&e.level), 4);
        s.append(e.text).push_back('\0');
    }
    return s;
}
// rtCopyErrors writes exactly this many bytes, so the caller's buffer needs at least the size this
// answers.
QvWord QVSCB rtErrorSize(const QvIntf *) { return static_cast<QvWord>(packErrors().size()); }
QvWord QVSCB rtCopyErrors(const QvIntf *, QvWord buf) {
    std::string s = packErrors();
    std::memcpy(qv_ptr<char>(buf), s.data(), s.size());
    return 0;
}
// Only writes to the journal; the list is left as it is.
QvWord QVSCB rtPutErrors(const QvIntf *, QvWord buf) {
    note("errors put back");
    return 0;
}
// (index, out kind, out code, out text, out level) -> the number of entries.
QvWord QVSCB rtErrorEntry(const QvIntf *, QvWord index, QvWord kind, QvWord code, QvWord text, QvWord level) {
    // An index outside the list writes nothing, but the entry count is still the answer. The text
    // pointer stays valid until the list is next added to or cleared.
    if (index >= 0 && index < static_cast<QvWord>(g_errors.size())) {
        const ErrorEntry &e = g_errors[static_cast<size_t>(index)];
        if (kind) *qv_ptr<int32_t>(kind) = e.kind;
        if (code) *qv_ptr<int32_t>(code) = e.code;
        if (text) *qv_ptr<const char *>(text) = e.text.c_str();
        if (level) *qv_ptr<int32_t>(level) = e.level;
    }
    return static_cast<QvWord>(g_errors.size());
}
// Shares the caller-held count with the owner's module release.
QvWord QVSCB rtModuleRelease(const QvIntf *, QvWord, QvWord count) { return ownModuleRelease(nullptr, count); }

// A parameter list: entry 0 the result, entry i + 1 argument i. An entry
// keeps its own copy of a text and a reference to an object or array list;
// g_entryRefs counts the references that entries hold.
int g_entryRefs = 0;
// Entries of these two types hold a reference to their object.
bool holdsRef(int code) { return code == kQvtObject || code == kQvtArray; }
// Not copyable, because it owns a text and possibly a reference. Parms holds entries through
// unique_ptr so that resizing never moves them, and the pointers that pmValue and pmText hand out
// survive a list that grows.
struct Entry {
    QvValue v{};
    uint8_t code = 0, flags = 0;
    std::string text;
    Entry() = default;
    Entry(const Entry &) = delete;
    Entry &operator=(const Entry &) = delete;
    ~Entry() { clear(); }
    // Resets value, code and text; flags are left as they are.
    void clear() {
        QvIntf *held = holdsRef(code) ? qv_ptr<QvIntf>(v.value) : nullptr;
        v = QvValue{};
        code = 0;
        text.clear();
        // Released last: the object may reach this list while it goes.
        if (held) {
            --g_entryRefs;
            qv_call(held, kQvRelease);
        }
    }
};
// refs starts at 1 for the creator, and pmRelease deletes the list when the count reaches 0.
struct Parms : QvIntf {
    int refs = 1;
    std::vector<std::unique_ptr<Entry>> entries;
    // New places get empty entries; cutting the list destroys the cut entries, which releases any
    // objects they hold.
    void resize(size_t n) {
        entries.resize(n);
        for (auto &e : entries)
            if (!e) e = std::make_unique<Entry>();
    }
};
void *g_parmSlots[kPmSlots];
// Valid only for lists made by rtNewParms.
Parms *parms(const QvIntf *i) { return static_cast<Parms *>(const_cast<QvIntf *>(i)); }
// An out-of-range index gives null, which each list slot treats as nothing to do.
Entry *entry(const QvIntf *i, QvWord index) {
    Parms *p = parms(i);
    return index >= 0 && index < static_cast<QvWord>(p->entries.size()) ? p->entries[index].get() : nullptr;
}
int entryCount(const QvIntf *list) { return static_cast<int>(parms(list)->entries.size()); }
QvWord QVSCB pmAddRef(const QvIntf *i) { return ++parms(i)->refs; }
// A list is an interface like any other: it answers no further interface,
// names its class and has the runtime's owner.
QvWord QVSCB pmQueryInterface(const QvIntf *, QvWord, QvWord out) {
    // Answers 0 and sets out to null.
    if (out) *qv_ptr<QvIntf *>(out) = nullptr;
    return 0;
}
QvWord QVSCB pmClassName(const QvIntf *) { return qv_word("TParmList"); }
QvWord QVSCB pmOwner(const QvIntf *) { return qv_word(&g_owner); }
// Answers the remaining count; at 0 the list and its entries go, releasing every held object.
QvWord QVSCB pmRelease(const QvIntf *i) {
    int n = --parms(i)->refs;
    if (n == 0) delete parms(i);
    return n;
}
// Bytes of each type's value behind the pointer slot 6 is given.
size_t valueBytes(int code) {
    // Unlisted types, strings among them, copy nothing.
    switch (code) {
    case kQvtI1: case kQvtU1: case kQvtBool: return 1;
    case kQvtI2: case kQvtU2: return 2;
    case kQvtI4: case kQvtU4: case kQvtU4b: case kQvtDate: case kQvtTime: case kQvtMissing: return 4;
    case kQvtDouble: case kQvtDateTime: case kQvtCurrency: case kQvtFixed4: return 8;
    case kQvtDecimal: return sizeof(QvDecimalValue);
    case kQvtObject: case kQvtArray: case kQvtHostPtr: case kQvtClass: return sizeof(void *);
    default: return 0;
    }
}
// An out-of-range index is ignored with answer 0.
QvWord QVSCB pmSet(const QvIntf *i, QvWord, QvWord index, QvWord type, QvWord value) {
    Entry *e = entry(i, index);
    if (!e) return 0;
    // Flag bits in type are dropped; pmSetFlags sets them apart.
    const int code = static_cast<int>(type) & kQvtCodeMask;
    // For a string, value points to a char pointer, not to the text.
    if (code == kQvtString) {
        const char *text = value ? *qv_ptr<const char *>(value) : nullptr;
        // Copied before the clear, since the text may be this entry's own, as in pmSetText with
        // pmText of the same entry.
        std::string copy = text ? text : "";
        e->clear();
        e->text = copy;
        e->code = kQvtString;
        e->v.value = qv_word(e->text.c_str());
        return 0;
    }
    QvValue v{};
    if (value) std::memcpy(v.data, qv_ptr<const void>(value), valueBytes(code));
    // The new reference is taken before clear drops the old one, so setting an entry to the object
    // it already holds never lets the count reach 0.
    if (holdsRef(code) && v.value) {
        ++g_entryRefs;
        qv_call(qv_ptr<QvIntf>(v.value), kQvAddRef);
    }
    e->clear();
    e->v = v;
    e->code = static_cast<uint8_t>(code);
    return 0;
}
// Only the bits outside the code mask are kept.
QvWord QVSCB pmSetFlags(const QvIntf *i, QvWord, QvWord index, QvWord flags) {
    if (Entry *e = entry(i, index)) e->flags = static_cast<uint8_t>(flags & ~kQvtCodeMask);
    return 0;
}
QvWord QVSCB pmSetEmpty(const QvIntf *i, QvWord, QvWord index) {
    if (Entry *e = entry(i, index)) e->clear();
    return 0;
}
// A non-string or missing entry gives an empty literal; a string entry gives its own text, valid
// until the entry is set or cleared.
QvWord QVSCB pmText(const QvIntf *i, QvWord, QvWord index) {
    Entry *e = entry(i, index);
    return qv_word(e && e->code == kQvtString ? e->text.c_str() : "");
}
// pmSet takes a pointer to the text pointer, hence the address of t.
QvWord QVSCB pmSetText(const QvIntf *i, QvWord, QvWord index, QvWord text) {
    const char *t = qv_ptr<const char>(text);
    return pmSet(i, 0, index, kQvtString, qv_word(&t));
}
QvWord QVSCB pmCount(const QvIntf *i, QvWord) { return entryCount(i); }
// A size outside 0 to 1000000 leaves the list as it is; the answer is the count either way.
QvWord QVSCB pmResize(const QvIntf *i, QvWord, QvWord n) {
    if (n >= 0 && n <= 1000000) parms(i)->resize(static_cast<size_t>(n));
    return entryCount(i);
}
QvWord QVSCB pmValue(const QvIntf *i, QvWord, QvWord index) {
    Entry *e = entry(i, index);
    if (!e) return 0;
    // The type byte is refreshed as code plus flags before the value's address is handed out.
    e->v.type = static_cast<uint8_t>(e->code | e->flags);
    return qv_word(&e->v);
}
QvWord QVSCB pmType(const QvIntf *i, QvWord, QvWord index) {
    Entry *e = entry(i, index);
    return e ? e->code : 0;
}
// The type must match the entry's code exactly, with no conversion. A bool gives its first byte,
// an integer its sign-extended low 32 bits (so -3 reads as -3), and any other type the whole word.
QvWord QVSCB pmReadAs(const QvIntf *i, QvWord, QvWord index, QvWord type, QvWord out, QvWord) {
    Entry *e = entry(i, index);
    if (!e || e->code != type) return kQvTypeMismatch;
    *qv_ptr<QvWord>(out) = type == kQvtBool ? e->v.data[0] : type == kQvtInt ? static_cast<int32_t>(e->v.value) : e->v.value;
    return 0;
}

// The second and third arguments are ignored; the caller owns the one reference.
QvWord QVSCB rtNewParms(const QvIntf *, QvWord n, QvWord, QvWord) {
    Parms *p = new Parms;
    p->fn = g_parmSlots;
    p->resize(static_cast<size_t>(n));
    return qv_word(static_cast<QvIntf *>(p));
}

// All four tables are first filled with traps, then the offered slots are overwritten, so any slot
// not listed here notes a stray when called.
struct Tables {
    Tables() {
        fillStrays<kStrayOwner, kOwnSlots>(g_ownerSlots);
        fillStrays<kStrayRuntime, kRtSlots>(g_runtimeSlots);
        fillStrays<kStrayParms, kPmSlots>(g_parmSlots);
        fillStrays<kStrayConverter, kCvSlots>(g_converterSlots);
        // Stores any function as a plain slot pointer.
        auto put = [](void **t, int slot, auto fn) { t[slot] = reinterpret_cast<void *>(fn); };
        put(g_ownerSlots, kOwnVersion, ownVersion);
        put(g_ownerSlots, kOwnGetSix, ownGetSix);
        put(g_ownerSlots, kOwnPutSix, ownPutSix);
        put(g_ownerSlots, kOwnRuntime, ownRuntime);
        put(g_ownerSlots, kOwnState, ownState);
        put(g_ownerSlots, kOwnFormatError, ownFormat);
        put(g_ownerSlots, kOwnDirectory, ownDirectory);
        put(g_ownerSlots, kOwnAddDropHook, ownAddDrop);
        put(g_ownerSlots, kOwnRemoveDropHook, ownRemoveDrop);
        put(g_ownerSlots, kOwnStamp, ownStamp);
        put(g_ownerSlots, kOwnModuleAddRef, ownModuleAddRef);
        put(g_ownerSlots, kOwnModuleRelease, ownModuleRelease);
        put(g_runtimeSlots, kRtOwner, rtOwner);
        put(g_runtimeSlots, kRtUnregister, rtUnregister);
        put(g_runtimeSlots, kRtForward19, rtForward19);
        put(g_runtimeSlots, kRtForward76, rtForward76);
        put(g_runtimeSlots, kRtInvokeNew, rtInvokeNew);
        put(g_runtimeSlots, kRtMember7, rtMember7);
        put(g_runtimeSlots, kRtMember8, rtMember8);
        put(g_runtimeSlots, kRtMember9, rtMember9);
        put(g_runtimeSlots, kRtExt5, rtExtension<kRtExt5>);
        put(g_runtimeSlots, kRtExt6, rtExtension<kRtExt6>);
        put(g_runtimeSlots, kRtNewParms, rtNewParms);
        put(g_runtimeSlots, kRtClassInfo, rtClassInfo);
        put(g_runtimeSlots, kRtPutErrors, rtPutErrors);
        put(g_runtimeSlots, kRtAddError, rtAddError);
        put(g_runtimeSlots, kRtErrorSize, rtErrorSize);
        put(g_runtimeSlots, kRtCopyErrors, rtCopyErrors);
        put(g_runtimeSlots, kRtGetMemberId, rtGetMemberId);
        put(g_runtimeSlots, kRtInvoke, rtInvoke);
        put(g_runtimeSlots, kRtInvokeOld, rtInvokeOld);
        put(g_runtimeSlots, kRtErrorEntry, rtErrorEntry);
        put(g_runtimeSlots, kRtModuleRelease, rtModuleRelease);
        put(g_parmSlots, kQvAddRef, pmAddRef);
        put(g_parmSlots, kQvRelease, pmRelease);
        put(g_parmSlots, kQvQueryInterface, pmQueryInterface);
        put(g_parmSlots, kQvClassName, pmClassName);
        put(g_parmSlots, kQvOwner, pmOwner);
        put(g_parmSlots, kPmSet, pmSet);
        put(g_parmSlots, kPmSetFlags, pmSetFlags);
        put(g_parmSlots, kPmSetEmpty, pmSetEmpty);
        put(g_parmSlots, kPmCount, pmCount);
        put(g_parmSlots, kPmResize, pmResize);
        put(g_parmSlots, kPmText, pmText);
        put(g_parmSlots, kPmSetText, pmSetText);
        put(g_parmSlots, kPmValue, pmValue);
        put(g_parmSlots, kPmType, pmType);
        put(g_parmSlots, kPmReadAs, pmReadAs);
        put(g_converterSlots, kCvToCells, cvToCells);
        put(g_converterSlots, kCvWriteBack, cvWriteBack);
        put(g_converterSlots, kCvFree, cvFree);
        // Only from here on do the three interfaces point at their slot tables.
        g_owner.fn = g_ownerSlots;
        g_runtime.fn = g_runtimeSlots;
        g_converter.fn = g_converterSlots;
    }
} g_tables;

// --- macro runs -------------------------------------------------------------

void *g_debugger = nullptr;
// Set by ZamSetTraceFlag and by Std_Execute from traceAfter; QvsTestReset puts it back to 0.
int g_trace = 0;
// GetErrMesEx's buffer, overwritten by each call.
char g_errText[128];

// The debug interface record: objects are numbers + 1000. The conversions
// of a request are kept so that operation 14 can show in which order they
// came: slot 27 starts every request.
std::string g_dbgConverted;
// Number 5 gives object 1005 and restarts the record as "27:5".
QvWord QVSCB dbgObject(QvWord, QvWord number) {
    g_dbgConverted = "27:" + std::to_string(number);
    return number + 1000;
}
// Slot 40 steps from an object to the one slot 17 works on (+ 4000); it has
// nothing for what is not an object.
QvWord QVSCB dbgCheckObject(QvWord, QvWord object) {
    // Object 1005 gives 5005 and appends " 40:1005"; anything outside 1000 to 1999 gives 0.
    g_dbgConverted += " 40:" + std::to_string(object);
    return object >= 1000 && object < 2000 ? object + 4000 : 0;
}
// The inverse of dbgObject, shared by several slots: 1005 gives 5.
QvWord QVSCB dbgNumber(QvWord, QvWord object) { return object - 1000; }
// Object 3, b 4 and c 5 write 4, 8 and 15, and answer 9.
QvWord QVSCB dbgValues(QvWord, QvWord object, QvWord b, QvWord c, QvWord out) {
    int32_t *o = qv_ptr<int32_t>(out);
    o[0] = static_cast<int32_t>(object + 1);
    o[1] = static_cast<int32_t>(b * 2);
    o[2] = static_cast<int32_t>(c * 3);
    return b + c;
}
// Writes the object as its number, with 1000 taken off, to the journal.
template <int Slot>
QvWord QVSCB dbgPost(QvWord, QvWord object, QvWord b) {
    note("dbg post%d %d %d", Slot, static_cast<int>(object - 1000), static_cast<int>(b));
    return 0;
}
QvWord QVSCB dbgSignal(QvWord, QvWord) {
    note("dbg signal");
    return 0;
}
// With "queryMessage" set, a query after the first "querySkip" sends that
// host message through the instance being run, as evaluating an expression
// that detaches the debugger does.
int g_queries = 0;
// With querySkip 2, the first two queries send nothing and the third and every later one sends.
// The counter advances only while queryMessage is set, even when no instance is current.
QvWord QVSCB dbgQuery(QvWord) {
    QvWord code = setting("queryMessage", 0);
    if (code && g_queries++ >= static_cast<int>(setting("querySkip", 0)) && g_current) {
        note("query sends %d", static_cast<int>(code));
        send(g_current, static_cast<int>(code), nullptr);
    }
    return 55;
}
// Source 5 of the debugger is the interpreter's text "alpha beta", handle 7.
const char kSourceText[] = "alpha beta";
// One read position shared by all reads; dbgSource resets it.
size_t g_sourceAt = 0;
// Object 1005, source 5, gives handle 2007, which dbgSourceNumber turns into the 7 that the read
// slots expect.
QvWord QVSCB dbgSource(QvWord, QvWord object) {
    g_sourceAt = 0;
    return object == 1005 ? 2007 : 0;
}
QvWord QVSCB dbgSourceNumber(QvWord, QvWord source) { return source - 2000; }
// The 10-byte text read with size 4 gives "alph", then "a be", then "ta", then 0. No terminator is
// added.
QvWord QVSCB dbgSourceRead(QvWord, QvWord handle, QvWord buffer, QvWord size) {
    size_t left = sizeof kSourceText - 1 - g_sourceAt;
    size_t n = static_cast<size_t>(size) < left ? static_cast<size_t>(size) : left;
    // Another handle answers 0 and leaves the position as it is.
    if (handle != 7) return 0;
    std::memcpy(qv_ptr<char>(buffer), kSourceText + g_sourceAt, n);
    g_sourceAt += n;
    return static_cast<QvWord>(n);
}
// The text's length without its terminator, 10.
QvWord QVSCB dbgSourceSize(QvWord, QvWord handle) { return handle == 7 ? sizeof kSourceText - 1 : 0; }
QvWord QVSCB dbgSourceClose(QvWord, QvWord handle) {
    note("dbg source close %d", static_cast<int>(handle));
    return 0;
}
QvWord QVSCB dbgLoopEnd(QvWord, QvWord, QvWord) {
    note("dbg loop end");
    return 0;
}
// A size of 0 or less writes nothing; otherwise the text is cut to fit and ends with a 0.
void putText(QvWord buf, QvWord size, const char *text) {
    if (size > 0) snprintf(qv_ptr<char>(buf), static_cast<size_t>(size), "%s", text);
}
// The answers a debugger gets: outputs are objects (numbers + 1000), texts
// name the slot.
QvWord QVSCB dbgState(QvWord, QvWord object, QvWord out, QvWord t1, QvWord s1, QvWord t2, QvWord s2) {
    // Object 1000 gives outputs 1001 to 1004 followed by 5.
    QvWord *o = qv_ptr<QvWord>(out);
    for (int i = 0; i < 4; ++i) o[i] = object + i + 1;
    o[4] = 5;
    putText(t1, s1, "state text one");
    putText(t2, s2, "state text two");
    return 1;
}
// The output is the object plus 10, and the answer is 2.
QvWord QVSCB dbgName(QvWord, QvWord object, QvWord out, QvWord t, QvWord s) {
    *qv_ptr<QvWord>(out) = object + 10;
    putText(t, s, "name text");
    return 2;
}
// Item i comes from the pair at 2i and 2i+1: the pair (3, 4) as item 0 gives 1003, 8, index 0 and
// 7.
QvWord QVSCB dbgItems(QvWord, QvWord, QvWord count, QvWord pairs, QvWord out) {
    const int32_t *p = qv_ptr<const int32_t>(pairs);
    DbgItem *items = qv_ptr<DbgItem>(out);
    for (QvWord i = 0; i < count; ++i)
        items[i] = DbgItem{p[2 * i] ? p[2 * i] + 1000 : 1000, p[2 * i + 1] * 2, static_cast<int16_t>(i), 7};
    return 0;
}
QvWord QVSCB dbgPostItems(QvWord, QvWord object, QvWord count, QvWord) {
    note("dbg postitems %d %d", static_cast<int>(object - 1000), static_cast<int>(count));
    return 0;
}
// Object 1000 with the name "abc" gives 1003.
QvWord QVSCB dbgFind(QvWord, QvWord object, QvWord name, QvWord out) {
    *qv_ptr<QvWord>(out) = object + std::strlen(qv_ptr<const char>(name));
    return 3;
}
// The output is object plus b, and the answer is 4.
QvWord QVSCB dbgTexts2(QvWord, QvWord object, QvWord b, QvWord out, QvWord t1, QvWord s1, QvWord t2, QvWord s2) {
    *qv_ptr<QvWord>(out) = object + b;
    putText(t1, s1, "first of two");
    putText(t2, s2, "second of two");
    return 4;
}
// The text "ok" with object 1005 and b 2 gives 7; any other text gives -1.
QvWord QVSCB dbgCheck(QvWord, QvWord object, QvWord b, QvWord text) {
    return std::strcmp(qv_ptr<const char>(text), "ok") == 0 ? object - 1000 + b : -1;
}
// The journal line shows the object beside the record of conversions, for example "after 27:5
// 40:1005", so a test can see their order. Only objects in 5000 to 5999 pass.
QvWord QVSCB dbgCheck14(QvWord, QvWord object, QvWord b, QvWord text) {
    const char *t = qv_ptr<const char>(text);
    note("dbg check14 %lld %lld %s after %s", static_cast<long long>(object), static_cast<long long>(b), t,
         g_dbgConverted.c_str());
    return object >= 5000 && object < 6000 && std::strcmp(t, "ok") == 0 ? object - 5000 + b : -1;
}
// Object 1000 with op 2 gives 1002 and 1004; four slots share this one, told apart by op.
QvWord QVSCB dbgTexts3(QvWord, QvWord object, QvWord op, QvWord out, QvWord t1, QvWord s1, QvWord t2, QvWord s2,
                       QvWord t3, QvWord s3) {
    QvWord *o = qv_ptr<QvWord>(out);
    o[0] = object + op;
    o[1] = object + 2 * op;
    putText(t1, s1, "one");
    putText(t2, s2, "two");
    putText(t3, s3, "three");
    return op;
}

ZamDbgInterface makeDbgInterface() {
    ZamDbgInterface d{};
    // Every slot starts as a trap; the offered ones are overwritten below.
    fillStrays<kStrayDebug, kZdbSlots>(d.slot);
    d.slot[kZdbObject] = reinterpret_cast<void *>(dbgObject);
    for (int slot : {kZdbNumber, kZdbNumber28, kZdbNumber30, kZdbNumber34, kZdbNumber36, kZdbNumber37, kZdbNumber38,
                     kZdbNumber39})
        d.slot[slot] = reinterpret_cast<void *>(dbgNumber);
    d.slot[kZdbCheck14Object] = reinterpret_cast<void *>(dbgCheckObject);
    d.slot[kZdbState] = reinterpret_cast<void *>(dbgState);
    d.slot[kZdbName] = reinterpret_cast<void *>(dbgName);
    d.slot[kZdbItems] = reinterpret_cast<void *>(dbgItems);
    d.slot[kZdbPostItems] = reinterpret_cast<void *>(dbgPostItems);
    d.slot[kZdbFind] = reinterpret_cast<void *>(dbgFind);
    d.slot[kZdbTexts2] = reinterpret_cast<void *>(dbgTexts2);
    d.slot[kZdbCheck26] = reinterpret_cast<void *>(dbgCheck);
    d.slot[kZdbCheck14] = reinterpret_cast<void *>(dbgCheck14);
    // The four consecutive slots from kZdbTexts3 share dbgTexts3.
    for (int i = 0; i < 4; ++i) d.slot[kZdbTexts3 + i] = reinterpret_cast<void *>(dbgTexts3);
    d.slot[kZdbValues] = reinterpret_cast<void *>(dbgValues);
    d.slot[kZdbPost3] = reinterpret_cast<void *>(dbgPost<kZdbPost3>);
    d.slot[kZdbPost4] = reinterpret_cast<void *>(dbgPost<kZdbPost4>);
    d.slot[kZdbPost8] = reinterpret_cast<void *>(dbgPost<kZdbPost8>);
    d.slot[kZdbPost15] = reinterpret_cast<void *>(dbgPost<kZdbPost15>);
    d.slot[kZdbSignal] = reinterpret_cast<void *>(dbgSignal);
    d.slot[kZdbSource] = reinterpret_cast<void *>(dbgSource);
    d.slot[kZdbSourceNumber] = reinterpret_cast<void *>(dbgSourceNumber);
    d.slot[kZdbSourceRead] = reinterpret_cast<void *>(dbgSourceRead);
    d.slot[kZdbSourceSize] = reinterpret_cast<void *>(dbgSourceSize);
    d.slot[kZdbSourceClose] = reinterpret_cast<void *>(dbgSourceClose);
    d.slot[kZdbQuery] = reinterpret_cast<void *>(dbgQuery);
    d.slot[kZdbLoopEnd] = reinterpret_cast<void *>(dbgLoopEnd);
    return d;
}
// Not const, since ZamGetDbgInterface hands out a writable pointer.
ZamDbgInterface g_dbgInterface = makeDbgInterface();

}  // namespace

extern "C" {

// g_current is cleared when it is the macro instance, and the instance is deleted whether or not
// one exists.
void QVSCB FreeAutoInstance(void) {
    note("free auto");
    if (g_current == g_auto) g_current = nullptr;
    delete g_auto;
    g_auto = nullptr;
}

// Flag nonzero with code 5 gives "Error text 5", and flag 0 gives "E5"; the next call overwrites
// the text.
const char *QVSCB GetErrMesEx(int code, int flag) {
    snprintf(g_errText, sizeof g_errText, flag ? "Error text %d" : "E%d", code);
    return g_errText;
}

// Answers 0 and leaves the output alone.
int QVSCB GetParm(int, VALUE **) { return 0; }
void QVSCB InitRubToStr(int zero) { note("initrubtostr %d", zero); }

// Calls through the symbol's own instance; a null symbol answers 0.
int QVSCB ZamCallInstSymbol(void *symbol, int kind, int count, VALUE *cells, VALUE *result) {
    Symbol *s = static_cast<Symbol *>(symbol);
    return s ? callSymbol(s->in, s, kind, count, cells, result) : 0;
}

// The instance is ignored; one debugger serves all.
void *QVSCB ZamGetDbg(ZamInstance *) { return g_debugger; }
void *QVSCB ZamGetDbgInterface(void) { return &g_dbgInterface; }
ZamInstance *QVSCB ZamGetInstance(void) { return g_current; }
// Searches the macro instance only, and gives null when there is none.
void *QVSCB ZamGetInstSymbol(const char *name) { return findSymbol(g_auto, name); }
int QVSCB ZamSendMes(int, void *, int) { return 0; }
// Answers the setting axInfo, 0 by default.
int QVSCB ZamSetAxInfo(void *) { return static_cast<int>(setting("axInfo", 0)); }
// Answers the previous debugger.
void *QVSCB ZamSetDbg(void *debugger) {
    void *old = g_debugger;
    g_debugger = debugger;
    note("setdbg %s", debugger ? "set" : "null");
    return old;
}
int QVSCB ZamSetDbgFlag(int) { return 0; }
// Answers its argument and does not change g_current.
ZamInstance *QVSCB ZamSetInstance(ZamInstance *in) { return in; }
// Answers the previous flag.
int QVSCB ZamSetTraceFlag(int value) {
    int old = g_trace;
    g_trace = value;
    note("trace %d", value);
    return old;
}

// message is called without a check, so it must not be null.
int QVSCB Std_Execute(const char *macro, QvsMessageFn message, QvsStartFn start, void *user) {
    note("execute %s", macro ? macro : "(null)");
    // The previous macro instance goes before the new one is made.
    if (g_current == g_auto) g_current = nullptr;
    delete g_auto;
    g_auto = new Instance;
    g_auto->fn = &g_ops;
    g_auto->message = message;
    g_current = g_auto;
    // A module that fails is reported through the new callback; the run then stops with 0, the
    // instance stays in place, and no output messages are sent.
    if (!addModule(g_auto, macro)) return 0;
    // traceAfter, when set, replaces the trace flag; otherwise the flag keeps its value.
    g_trace = static_cast<int>(setting("traceAfter", g_trace));
    message(kQvsMsgOutputOpen, nullptr, 0);
    // Sent before execute so that print statements find the callback's hook.
    message(kQvsMsgPrintHook, &g_auto->print, 0);
    // The result of execute is not used; the answer is 1 whatever the body and start do.
    execute(g_auto);
    int ok = start(user);
    note("start -> %d", ok);
    message(kQvsMsgRunEnd9, nullptr, 0);
    message(kQvsMsgOutputClose, nullptr, 0);
    return 1;
}

// ValueClear frees a string before zeroing; ValueMake only zeroes, for cells not yet in use.
void QVSCB ValueClear(VALUE *cell) { valueClear(cell); }
void QVSCB ValueMake(VALUE *cell) { std::memset(cell, 0, sizeof *cell); }
#ifndef QVS_WITHOUT_VALUESET
// Always answers 1.
int QVSCB ValueSet(VALUE *cell, unsigned char type, const void *data) {
    valueSet(cell, type, data);
    return 1;
}
#endif

const QvsInterpreter *QVSCB GetInterpreterInterface(void) { return &g_interpreter; }

// Answers the code from the record that a qvcom statement sends.
int QVSCB MakeQVCOMError(void *record) {
    int code = static_cast<QvsQvcomRecord *>(record)->code;
    note("makeqvcomerror %d", code);
    return code;
}

// Test-only exports.
int QVSCB QvsTestJournal(char *out, int size) { return g_journal.read(out, size); }
// The strays list, the symbols, the instances, the stamp, the drop hook and the debugger are left
// as they are.
void QVSCB QvsTestReset(void) {
    g_journal.clear();
    g_settings.clear();
    g_errors.clear();
    g_trace = 0;
    g_queries = 0;
}
// The key is copied; the word is stored as given.
void QVSCB QvsTestSet(const char *key, QvWord value) { g_settings[key] = value; }
QvIntf *QVSCB QvsTestOwner(void) { return &g_owner; }
int QVSCB QvsTestEntryRefs(void) { return g_entryRefs; }
// Reads the list, and empties it only when clear is nonzero.
int QVSCB QvsTestStrays(char *out, int size, int clear) {
    int n = g_strays.read(out, size);
    if (clear) g_strays.clear();
    return n;
}
// An error of the interpreter itself: its code alone.
void QVSCB QvsTestCodedError(int code, int level) {
    // The text stays empty; the owner's formatter is what gives it.
    g_errors.push_back({kErrorCoded, code, level, ""});
}
// Does nothing while no hook is set.
void QVSCB QvsTestDrop(QvIntf *object) {
    if (g_dropHook) g_dropHook(g_dropContext, object);
}

}  // extern "C"
