/*
 * Builds error replies: each SysmixError has a fixed message, converted to code page 866, followed
 * by a blank and the name of the HRESULT when it lies in the dispatch range. sysmix_errorReply
 * writes the failure status byte and then that text into the request's reply area.
 */
#include "errors.h"

#include "module.h"
#include "wire.h"

namespace {

// Indexed by HRESULT - 0x80020001; 0x80020002 has no name.
const char *const kDispNames[] = {
    "DISP_E_UNKNOWNINTERFACE", "",
    "DISP_E_MEMBERNOTFOUND",   "DISP_E_PARAMNOTFOUND",
    "DISP_E_TYPEMISMATCH",     "DISP_E_UNKNOWNNAME",
    "DISP_E_NONAMEDARGS",      "DISP_E_BADVARTYPE",
    "DISP_E_EXCEPTION",        "DISP_E_OVERFLOW",
    "DISP_E_BADINDEX",         "DISP_E_UNKNOWNLCID",
    "DISP_E_ARRAYISLOCKED",    "DISP_E_BADPARAMCOUNT",
    "DISP_E_PARAMNOTOPTIONAL", "DISP_E_BADCALLEE",
    "DISP_E_NOTACOLLECTION",
};
// The subtraction is unsigned. S_OK minus this wraps to a large index, which names nothing, while
// 0x80020003 gives index 2, DISP_E_MEMBERNOTFOUND.
constexpr uint32_t kDispFirst = 0x80020001u;

// Each message begins with a colon and a blank, so it reads as a suffix; a value not listed gives
// an empty text.
const wchar_t *messageOf(SysmixError e) {
    switch (e) {
    case SysmixError::noMember: return L": нет такого свойства/метода!";
    case SysmixError::noPutValue: return L": Set, не задано новое значение свойства!";
    case SysmixError::noMemory: return L": нет памяти!";
    case SysmixError::invokeFailed: return L": Invoke, ошибка вызова свойства/метода";
    case SysmixError::noClsid: return L": не могу получить CLSID!";
    case SysmixError::noUnknown: return L": не могу получить IID_IUnknown!";
    case SysmixError::noDispatch: return L": не могу получить IID_IDispatch!";
    case SysmixError::runningTable: return L": ошибка чтения таблицы объектов!";
    }
    return L"";
}

// The messages are written in the DOS code page whatever the string mode.
constexpr UINT kMessageCodePage = 866;

}  // namespace

std::string sysmix_errorText(SysmixError e) {
    const wchar_t *w = messageOf(e);
    char buf[256];
    // Passing -1 makes n include the terminator, hence the n - 1 below. A message that does not
    // fit in 256 bytes fails the conversion, so n is 0 and the text is empty.
    int n = WideCharToMultiByte(kMessageCodePage, 0, w, -1, buf, sizeof buf, nullptr, nullptr);
    return n > 0 ? std::string(buf, n - 1) : std::string();
}

const char *sysmix_hresultName(HRESULT hr) {
    uint32_t index = static_cast<uint32_t>(hr) - kDispFirst;
    return index < sizeof kDispNames / sizeof kDispNames[0] ? kDispNames[index] : "";
}

int sysmix_errorReply(const ZamRequest &req, SysmixError e, HRESULT hr) {
    // With the default S_OK the name is empty, so the text ends in the blank.
    std::string text = sysmix_errorText(e) + " " + sysmix_hresultName(hr);
    WireWriter w = req.writer();
    w.u8(kSysmixFailed);
    w.text(text);
    return zam_replyLength(w);
}
