/*
 * Converts values between a script runtime's parameter lists and COM VARIANTs in both directions,
 * and builds and unpacks DISPPARAMS for calls that cross between the two. Calls arriving from COM
 * go through cg_dispParamsToArgs, which fills a new list from the reversed rgvarg. After such a
 * call, cg_storeByRefArgs copies list entries back into the caller's by-reference arguments. Calls
 * going out to COM go through cg_argsToDispParams, whose CgDispHolder owns the VARIANTs, the
 * by-reference storage and a reference to the list; cg_writeBack and cg_storeResult copy values
 * back into that list, and cg_releaseParams frees the holder. Entry 0 of a list holds the result
 * or property-put value, arguments start at entry 1, and nested conversions stop at kCgMaxDepth.
 */
#include "convert.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "comgate.h"

namespace {

// Fetches the entry's value from its list by context and index. It can be null, which callers
// treat either as a failure or as having no flags.
const QvValue *valueOf(const CgEntry &e) {
    return qv_ptr<const QvValue>(qv_call(e.list, kPmValue, e.context, e.index));
}
void setValue(const CgEntry &e, int code, const void *value) { qv_call(e.list, kPmSet, e.context, e.index, code, value); }
void setEmpty(const CgEntry &e) { qv_call(e.list, kPmSetEmpty, e.context, e.index); }
void setFlags(const CgEntry &e, int flags) { qv_call(e.list, kPmSetFlags, e.context, e.index, flags); }
// The count includes entry 0, so the number of arguments or elements is one less.
int entryCount(QvIntf *list, QvWord context) { return static_cast<int>(qv_call(list, kPmCount, context)); }

// Converts len wide characters to the ANSI code page; a negative len means the run ends at its
// terminator. Null or zero-length input gives an empty string, and the first call only measures
// the size needed.
std::string narrowRun(const wchar_t *w, int len) {
    if (!w || !len) return std::string();
    int n = WideCharToMultiByte(CP_ACP, 0, w, len, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, w, len, &s[0], n, nullptr, nullptr);
    // A run given with its terminator brings it along.
    if (len < 0 && !s.empty()) s.pop_back();
    return s;
}

// Holds one reference to a list made here until it is handed on.
struct OwnedList {
    QvIntf *p;
    explicit OwnedList(QvIntf *list) : p(list) {}
    ~OwnedList() {
        if (p) qv_call(p, kQvRelease);
    }
    OwnedList(const OwnedList &) = delete;
    OwnedList &operator=(const OwnedList &) = delete;
    // Hands the reference to the caller and leaves the destructor nothing to release.
    QvIntf *release() {
        QvIntf *l = p;
        p = nullptr;
        return l;
    }
};

// Stores a script object: the entry takes its own reference, the one the
// wrapping gave is dropped.
void setObject(const CgEntry &e, QvIntf *obj) {
    qv_call(e.list, kPmSet, e.context, e.index, kQvtObject, &obj);
    qv_call(obj, kQvRelease);
}

// --- dates ------------------------------------------------------------------

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// m must be 1 to 12 because it indexes the table directly; cg_partsToDate checks the month before
// calling.
int monthDays(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : days[m - 1];
}
// Days from 1970-01-01 of a proleptic Gregorian date.
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // Counts January and February as the end of the previous year so the leap day falls last; for
    // example 2000-02-29 becomes day 365, counting from 0, of shifted year 1999.
    y -= m <= 2;
    // Rounds the era down for negative years, so yoe stays within 0 to 399; y of -1 gives era -1
    // and yoe 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}
// Inverse of daysFromCivil: z counts days from 1970-01-01, and the month is first found counted
// from March, then moved back to the calendar month.
void civilFromDays(long long z, int *y, int *m, int *d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *y = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (*m <= 2));
}
// Day count of 1899-12-30 from 1970-01-01; subtracting it turns a civil date into a VARIANT DATE
// day number, so 1899-12-31 gives 1.
const long long kOleEpoch = daysFromCivil(1899, 12, 30);

// An all-zero script date means no date and becomes the epoch day 1899-12-30. Any other date is
// copied unchecked and left for cg_partsToDate to reject.
bool dateOf(const QvDateValue &d, CgDateParts *p) {
    if (d.day == 0 && d.month == 0 && d.year == 0) {
        *p = CgDateParts{1899, 12, 30, 0, 0, 0};
        return true;
    }
    *p = CgDateParts{d.year, d.month, d.day, 0, 0, 0};
    return true;
}

// --- decimals ----------------------------------------------------------------

// Two's complement of a 96-bit value.
void negate96(uint32_t &hi, uint64_t &lo) {
    // The carry into hi happens only when lo wraps to zero; hi 0 and lo 1 become hi 0xFFFFFFFF and
    // lo all ones, which is minus one.
    lo = ~lo + 1;
    hi = ~hi + (lo == 0 ? 1 : 0);
}

// Script decimals keep negatives in two's complement, so they are negated back to a magnitude with
// a separate sign flag. A scale above 29 is an overflow.
HRESULT decimalToVariant(const QvDecimalValue &d, VARIANT *out) {
    if (d.scale > 29) return DISP_E_OVERFLOW;
    uint32_t hi = d.hi;
    uint64_t lo = d.lo;
    if (d.sign) negate96(hi, lo);
    DECIMAL dec{};
    dec.scale = static_cast<BYTE>(d.scale == 29 ? 28 : d.scale);
    dec.sign = d.sign ? DECIMAL_NEG : 0;
    dec.Hi32 = hi;
    dec.Lo64 = lo;
    // DECIMAL allows scale 28 at most, so a scale-29 value is stored at 28 and then divided by
    // ten, which may round; mantissa 150 at scale 29 becomes 15 at scale 28.
    if (d.scale == 29) {
        DECIMAL ten{}, q{};
        VarDecFromI2(10, &ten);
        HRESULT hr = VarDecDiv(&dec, &ten, &q);
        if (FAILED(hr)) return hr;
        dec = q;
    }
    out->decVal = dec;
    out->vt = VT_DECIMAL;
    return S_OK;
}

// --- script value to VARIANT -----------------------------------------------

HRESULT valueToVariant(TComgateServer &svc, const CgEntry &e, VARIANT *out, int depth);

// Builds a zero-based SAFEARRAY of VARIANTs from list entries 1 onward; entry 0 is not copied, so
// a list holding only entry 0 gives an empty array. On any element failure the whole array is
// destroyed and out is left unset.
HRESULT arrayToVariant(TComgateServer &svc, QvIntf *sub, VARIANT *out, int depth) {
    if (!sub) return E_FAIL;
    // Each nested array adds one level, and reaching kCgMaxDepth fails the conversion instead of
    // recursing further.
    if (depth >= kCgMaxDepth) return E_FAIL;
    int n = entryCount(sub, 0) - 1;
    if (n < 0) n = 0;
    SAFEARRAY *sa = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(n));
    if (!sa) return E_OUTOFMEMORY;
    VARIANT *items = nullptr;
    HRESULT hr = SafeArrayAccessData(sa, reinterpret_cast<void **>(&items));
    for (int i = 0; SUCCEEDED(hr) && i < n; ++i) hr = valueToVariant(svc, CgEntry{sub, 0, i + 1}, &items[i], depth + 1);
    // Unaccess only when access succeeded; items stays null otherwise.
    if (items) SafeArrayUnaccessData(sa);
    if (FAILED(hr)) {
        SafeArrayDestroy(sa);
        return hr;
    }
    out->vt = VT_ARRAY | VT_VARIANT;
    out->parray = sa;
    return S_OK;
}

// --- VARIANT to script value -----------------------------------------------

HRESULT arrayToValue(TComgateServer &svc, SAFEARRAY *sa, const CgEntry &e, int depth);

// Stores one VARIANT into entry e. The at helper follows one level of VT_BYREF, picking the
// referenced value or else the plain member.
HRESULT scalarToValue(TComgateServer &svc, const VARIANT *v, const CgEntry &e, bool byRefArg, bool late, int depth) {
    const VARTYPE vt = v->vt;
    const bool ref = (vt & VT_BYREF) != 0;
    const VARTYPE base = vt & ~VT_BYREF;
    // A client's reference may point nowhere, or round in a circle.
    if (ref && !v->byref) return E_POINTER;
    if (depth >= kCgMaxDepth) return E_FAIL;
    // Arrays, plain or by reference, go to arrayToValue; a null by-reference array pointer arrives
    // there as a null array and fails.
    if (base & VT_ARRAY) return arrayToValue(svc, ref ? (v->pparray ? *v->pparray : nullptr) : v->parray, e, depth);
    auto at = [&](auto plain, auto *byref) { return ref ? *byref : plain; };
    switch (base) {
    case VT_EMPTY: setEmpty(e); return S_OK;
    case VT_NULL: {
        int32_t w = kQvMissingNull;
        setValue(e, kQvtMissing, &w);
        return S_OK;
    }
    case VT_I2: {
        int16_t x = at(v->iVal, v->piVal);
        setValue(e, kQvtI2, &x);
        return S_OK;
    }
    case VT_I4: case VT_INT: {
        int32_t x = at(v->lVal, v->plVal);
        setValue(e, kQvtI4, &x);
        return S_OK;
    }
    case VT_R4: {
        double x = at(v->fltVal, v->pfltVal);
        setValue(e, kQvtDouble, &x);
        return S_OK;
    }
    case VT_R8: {
        double x = at(v->dblVal, v->pdblVal);
        setValue(e, kQvtDouble, &x);
        return S_OK;
    }
    case VT_CY: {
        CY x = at(v->cyVal, v->pcyVal);
        setValue(e, kQvtCurrency, &x.int64);
        return S_OK;
    }
    case VT_DATE: {
        double d = at(v->date, v->pdate);
        QvDateTimeValue dt{};
        CgDateParts p{};
        // A zero date, or one outside the accepted range, is stored as a zeroed date-time.
        if (d == 0.0 || !cg_dateToParts(d, &p)) {
            setValue(e, kQvtDateTime, &dt);
            return S_OK;
        }
        dt.date = QvDateValue{static_cast<uint8_t>(p.day), static_cast<uint8_t>(p.month), static_cast<uint16_t>(p.year)};
        dt.time = QvTimeValue{0, static_cast<uint8_t>(p.second), static_cast<uint8_t>(p.minute), static_cast<uint8_t>(p.hour)};
        // The epoch day means a time with no date, so only the time is kept; otherwise midnight
        // gives a date alone. For example 0.5 becomes the time 12:00:00, while 45000.0 becomes a
        // date.
        if (p.year == 1899 && p.month == 12 && p.day == 30)
            setValue(e, kQvtTime, &dt.time);
        else if (p.hour || p.minute || p.second)
            setValue(e, kQvtDateTime, &dt);
        else
            setValue(e, kQvtDate, &dt.date);
        return S_OK;
    }
    case VT_BSTR: {
        BSTR b = at(v->bstrVal, v->pbstrVal);
        std::string s = cg_narrowBstr(b);
        // A null BSTR passes null text, while an empty one passes an empty string, so the two stay
        // distinct.
        const char *text = b ? s.c_str() : nullptr;
        qv_call(e.list, kPmSetText, e.context, e.index, text);
        return S_OK;
    }
    case VT_DISPATCH: {
        IDispatch *d = at(v->pdispVal, v->ppdispVal);
        if (!d) {
            setEmpty(e);
            return S_OK;
        }
        QvIntf *obj = nullptr;
        // WrapDispatch returns 0 on success; anything else fails the conversion.
        if (svc.WrapDispatch(d, &obj) != 0) return E_FAIL;
        setObject(e, obj);
        return S_OK;
    }
    case VT_UNKNOWN: {
        IUnknown *u = at(v->punkVal, v->ppunkVal);
        if (!u) {
            setEmpty(e);
            return S_OK;
        }
        QvIntf *obj = nullptr;
        IDispatch *d = nullptr;
        QvWord r;
        // An unknown that also offers IDispatch is wrapped as a dispatch object. The reference
        // from QueryInterface is released once wrapping returns.
        if (SUCCEEDED(u->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&d))) && d) {
            r = svc.WrapDispatch(d, &obj);
            d->Release();
        } else {
            r = svc.WrapUnknown(u, &obj);
        }
        if (r != 0) return E_FAIL;
        setObject(e, obj);
        return S_OK;
    }
    case VT_ERROR: {
        // A by-reference error code is not accepted. The missing-parameter code becomes the
        // runtime's missing-parameter marker, and any other code is kept as it is.
        if (ref) return E_FAIL;
        int32_t w = v->scode == DISP_E_PARAMNOTFOUND ? int32_t(kQvMissingParam) : int32_t(v->scode);
        setValue(e, kQvtMissing, &w);
        return S_OK;
    }
    case VT_BOOL: {
        // Any nonzero VARIANT_BOOL, not only VARIANT_TRUE, becomes 1.
        uint8_t b = at(v->boolVal, v->pboolVal) != 0;
        setValue(e, kQvtBool, &b);
        return S_OK;
    }
    case VT_VARIANT:
        // A VT_VARIANT is only valid by reference. The inner VARIANT is converted one level
        // deeper, so a chain of references ends at kCgMaxDepth.
        if (!ref || !v->pvarVal) return E_FAIL;
        return scalarToValue(svc, v->pvarVal, e, true, late, depth + 1);
    case VT_DECIMAL: {
        const DECIMAL &d = ref ? *v->pdecVal : v->decVal;
        // The script keeps negative decimals as the two's complement of the 96-bit mantissa, the
        // reverse of decimalToVariant, and keeps the sign byte as well.
        QvDecimalValue x{d.scale, d.Hi32, d.Lo64, static_cast<uint8_t>(d.sign ? 1 : 0)};
        if (d.sign) negate96(x.hi, x.lo);
        setValue(e, kQvtDecimal, &x);
        return S_OK;
    }
    case VT_I1: {
        int8_t x = static_cast<int8_t>(at(v->cVal, v->pcVal));
        setValue(e, kQvtI1, &x);
        return S_OK;
    }
    case VT_UI1: {
        uint8_t x = at(v->bVal, v->pbVal);
        setValue(e, kQvtU1, &x);
        return S_OK;
    }
    case VT_UI2: {
        uint16_t x = at(v->uiVal, v->puiVal);
        setValue(e, kQvtU2, &x);
        return S_OK;
    }
    case VT_UI4: case VT_UINT: {
        uint32_t x = at(v->ulVal, v->pulVal);
        setValue(e, kQvtU4, &x);
        return S_OK;
    }
    default:
        return E_FAIL;
    }
}

// Fills entry e with a script array whose elements sit at entries 1 to n of a list. Only
// one-dimensional arrays are taken, and the bounds can start anywhere, so element lb+k goes to
// entry k+1.
HRESULT arrayToValue(TComgateServer &svc, SAFEARRAY *sa, const CgEntry &e, int depth) {
    if (!sa || SafeArrayGetDim(sa) != 1 || depth >= kCgMaxDepth) return E_FAIL;
    LONG lb = 0, ub = -1;
    SafeArrayGetLBound(sa, 1, &lb);
    SafeArrayGetUBound(sa, 1, &ub);
    VARTYPE et = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(sa, &et))) return E_FAIL;
    // Bounds 1 to 3 give a count of 3, and ub one below lb gives an empty array. A count that does
    // not fit an int fails.
    const long long count = static_cast<long long>(ub) - lb + 1;
    if (count < 0 || count >= INT_MAX) return E_FAIL;
    const int n = static_cast<int>(count);
    const QvValue *cur = valueOf(e);
    // If the entry already holds an array, its list is resized and filled in place, so anyone
    // holding that list sees the new elements. The added reference balances the release done by
    // OwnedList.
    const bool reuse = cur && cur->code() == kQvtArray && cur->value;
    OwnedList sub(nullptr);
    if (reuse) {
        QvIntf *held = qv_ptr<QvIntf>(cur->value);
        if (qv_call(held, kPmResize, 0, n + 1) != n + 1) return E_FAIL;
        qv_call(held, kQvAddRef);
        sub.p = held;
    } else {
        // Otherwise a new list is made with n+1 entries, and the elements leave entry 0 unused.
        sub.p = qv_ptr<QvIntf>(qv_call(svc.runtime(), kRtNewParms, n + 1, 0, 0));
        if (!sub.p) return E_OUTOFMEMORY;
    }
    HRESULT hr = S_OK;
    for (int k = 0; k < n && SUCCEEDED(hr); ++k) {
        LONG at = lb + k;
        VARIANT item;
        VariantInit(&item);
        switch (et) {
        case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BSTR: case VT_DISPATCH:
        case VT_BOOL: case VT_UNKNOWN: case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4:
            // Element types that fit the VARIANT's value union are read straight into it and
            // tagged with the element type. SafeArrayGetElement copies BSTRs and adds interface
            // references, and the VariantClear below gives them back.
            hr = SafeArrayGetElement(sa, &at, &item.llVal);
            item.vt = et;
            break;
        case VT_INT:
            // VT_INT and VT_UINT are read as their 32-bit forms and tagged VT_I4 and VT_UI4.
            hr = SafeArrayGetElement(sa, &at, &item.lVal);
            item.vt = VT_I4;
            break;
        case VT_UINT:
            hr = SafeArrayGetElement(sa, &at, &item.ulVal);
            item.vt = VT_UI4;
            break;
        case VT_VARIANT:
            hr = SafeArrayGetElement(sa, &at, &item);
            break;
        case VT_DECIMAL:
            // The copy overwrites vt, which shares its bytes with the DECIMAL.
            hr = SafeArrayGetElement(sa, &at, &item.decVal);
            item.vt = VT_DECIMAL;
            break;
        default:
            hr = E_FAIL;
        }
        if (SUCCEEDED(hr))
            hr = cg_guarded([&] { return scalarToValue(svc, &item, CgEntry{sub.p, 0, k + 1}, false, true, depth + 1); });
        VariantClear(&item);
    }
    // The entry takes its own reference to a new list.
    if (!reuse) setValue(e, kQvtArray, &sub.p);
    return hr;
}

}  // namespace

// Checks every part first, so a February 29 in a non-leap year returns false without writing out.
// The day number counts from 1899-12-30 and the time is a fraction of a day: 1899-12-29 06:00:00
// gives -1.25, and 1900-01-01 12:00:00 gives 2.5.
bool cg_partsToDate(const CgDateParts &p, double *out) {
    if (p.year > 9999 || p.year < 0 || p.month < 1 || p.month > 12 || p.day < 1 ||
        p.day > monthDays(p.year, p.month) || p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 ||
        p.second < 0 || p.second > 59)
        return false;
    double days = static_cast<double>(daysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) - kOleEpoch);
    double frac = (p.hour * 3600.0 + p.minute * 60.0 + p.second) / 86400.0;
    // Before the epoch the time still counts forward from midnight.
    *out = days < 0 ? days - frac : days + frac;
    return true;
}

bool cg_dateToParts(double date, CgDateParts *out) {
    // A NaN fails this range test as well. -1.25 comes back as 1899-12-29 06:00:00, with -1 as the
    // day and 0.25 as the time.
    if (!(date >= -657434.0 && date < 2958466.0)) return false;
    // The day is the whole part towards zero and the time of day its
    // distance from that day's midnight, on either side of the epoch; half a
    // second rounds the time to the nearest second, into the next day when
    // it comes to midnight.
    const double half = 5.787037037037037e-6;
    double whole = std::trunc(date);
    double frac = std::fabs(date - whole) + half;
    if (frac >= 1.0) {
        whole += 1.0;
        frac -= 1.0;
    }
    long long secs = static_cast<long long>(frac * 86400.0);
    // After the carry, frac is below one, so only floating rounding can reach 86400 seconds; that
    // case is held to the last second of the day.
    if (secs >= 86400) secs = 86399;
    int y, m, d;
    civilFromDays(static_cast<long long>(whole) + kOleEpoch, &y, &m, &d);
    // A rounded result past year 9999 fails.
    if (y > 9999) return false;
    *out = CgDateParts{y, m, d, static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60)};
    return true;
}

namespace {

// Writes entry e as a VARIANT and clears out first, so out must already hold a valid or
// initialized VARIANT. Scalars are copied byte for byte from the value's data, while strings,
// objects and arrays are built new.
HRESULT valueToVariant(TComgateServer &svc, const CgEntry &e, VARIANT *out, int depth) {
    VariantClear(out);
    const QvValue *v = valueOf(e);
    if (!v) return E_FAIL;
    // Date-like values become VT_DATE. Parts that fail validation give 0.0 instead of an error.
    auto dateVariant = [&](bool ok, const CgDateParts &p) {
        double d = 0;
        out->vt = VT_DATE;
        out->date = ok && cg_partsToDate(p, &d) ? d : 0.0;
        return S_OK;
    };
    QvDateTimeValue dt{};
    switch (v->code()) {
    case kQvtNone: out->vt = VT_EMPTY; return S_OK;
    case kQvtI1: out->vt = VT_I1; out->cVal = static_cast<CHAR>(v->data[0]); return S_OK;
    case kQvtU1: out->vt = VT_UI1; out->bVal = v->data[0]; return S_OK;
    case kQvtI2: out->vt = VT_I2; std::memcpy(&out->iVal, v->data, 2); return S_OK;
    case kQvtU2: out->vt = VT_UI2; std::memcpy(&out->uiVal, v->data, 2); return S_OK;
    case kQvtI4: out->vt = VT_I4; std::memcpy(&out->lVal, v->data, 4); return S_OK;
    case kQvtU4: case kQvtU4b: out->vt = VT_UI4; std::memcpy(&out->ulVal, v->data, 4); return S_OK;
    case kQvtDouble: out->vt = VT_R8; std::memcpy(&out->dblVal, v->data, 8); return S_OK;
    case kQvtString: {
        // Reads the entry's text; a failed BSTR allocation is reported as out of memory.
        const char *text = qv_ptr<const char>(qv_call(e.list, kPmText, e.context, e.index, 1));
        BSTR b = cg_widenBstr(text);
        if (!b) return E_OUTOFMEMORY;
        out->vt = VT_BSTR;
        out->bstrVal = b;
        return S_OK;
    }
    case kQvtObject: {
        IUnknown *unk = nullptr;
        bool asUnknown = false;
        // asUnknown tells whether only an IUnknown came back, and the pointer is stored as
        // VT_UNKNOWN or VT_DISPATCH to match.
        HRESULT hr = svc.UnwrapToDispatch(qv_ptr<QvIntf>(v->value), &unk, &asUnknown);
        if (FAILED(hr)) return hr;
        if (asUnknown) {
            out->vt = VT_UNKNOWN;
            out->punkVal = unk;
        } else {
            out->vt = VT_DISPATCH;
            out->pdispVal = static_cast<IDispatch *>(unk);
        }
        return S_OK;
    }
    case kQvtBool: out->vt = VT_BOOL; out->boolVal = v->data[0] ? VARIANT_TRUE : VARIANT_FALSE; return S_OK;
    case kQvtDate: {
        std::memcpy(&dt.date, v->data, sizeof dt.date);
        CgDateParts p{};
        return dateVariant(dateOf(dt.date, &p), p);
    }
    case kQvtTime: {
        std::memcpy(&dt.time, v->data, sizeof dt.time);
        // A bare time goes on the epoch day, so 06:00:00 becomes 0.25.
        return dateVariant(true, CgDateParts{1899, 12, 30, dt.time.hour, dt.time.minute, dt.time.second});
    }
    case kQvtDateTime: {
        std::memcpy(&dt, v->data, sizeof dt);
        CgDateParts p{};
        bool ok = dateOf(dt.date, &p);
        p.hour = dt.time.hour;
        p.minute = dt.time.minute;
        p.second = dt.time.second;
        return dateVariant(ok, p);
    }
    case kQvtCurrency: out->vt = VT_CY; std::memcpy(&out->cyVal, v->data, 8); return S_OK;
    // A 64-bit integer with four implied decimals becomes a DECIMAL of scale 4: -12345 gives a
    // negative sign and mantissa 12345, that is -1.2345. Negating through unsigned also handles
    // the most negative value.
    case kQvtFixed4: {
        int64_t x;
        std::memcpy(&x, v->data, 8);
        DECIMAL d{};
        d.scale = 4;
        d.sign = x < 0 ? DECIMAL_NEG : 0;
        d.Lo64 = x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
        out->decVal = d;
        out->vt = VT_DECIMAL;
        return S_OK;
    }
    case kQvtArray: return arrayToVariant(svc, qv_ptr<QvIntf>(v->value), out, depth);
    // Missing markers map back as follows: the null marker to VT_NULL, the object marker to a null
    // dispatch, the missing-parameter marker to DISP_E_PARAMNOTFOUND, and any other code to
    // VT_ERROR with that code.
    case kQvtMissing: {
        int32_t w;
        std::memcpy(&w, v->data, 4);
        if (w == kQvMissingNull) {
            out->vt = VT_NULL;
        } else if (w == kQvMissingObject) {
            out->vt = VT_DISPATCH;
            out->pdispVal = nullptr;
        } else {
            out->vt = VT_ERROR;
            out->scode = w == kQvMissingParam ? DISP_E_PARAMNOTFOUND : w;
        }
        return S_OK;
    }
    case kQvtDecimal: {
        QvDecimalValue d;
        std::memcpy(&d, v->data, sizeof d);
        return decimalToVariant(d, out);
    }
    default: return E_FAIL;
    }
}

// Converts a VARIANT into entry e and marks the entry as by reference. Without late, the flags are
// set before the value is stored; with late, they are set afterwards and only for a VT_BYREF
// source.
HRESULT variantToValue(TComgateServer &svc, const VARIANT *v, const CgEntry &e, bool byRefArg, bool late, int depth) {
    // A referenced VARIANT is converted with the by-reference flag set.
    const int flags = byRefArg || v->vt == (VT_BYREF | VT_VARIANT) ? kQvEntryByRef | kQvEntryVariant : kQvEntryByRef;
    if (!late) setFlags(e, flags);
    HRESULT hr = scalarToValue(svc, v, e, byRefArg, late, depth);
    if (late && SUCCEEDED(hr) && (v->vt & VT_BYREF)) setFlags(e, flags);
    return hr;
}

// Builds a new script argument list from DISPPARAMS, whose rgvarg holds the arguments last to
// first. With a property put, the named put value at rgvarg[0] goes to entry 0 and flag is
// cleared. For example cArgs 3 with the put DISPID and extra 0 makes three entries: entry 0 from
// rgvarg[0], then entries 1 and 2 from rgvarg[2] and rgvarg[1].
HRESULT dispParamsToArgs(TComgateServer &svc, const DISPPARAMS *dp, UINT *argErr, uint8_t flag, QvWord word, int extra,
                         QvIntf **outList) {
    // A null DISPPARAMS is read as a call with no arguments.
    static const DISPPARAMS none{};
    if (!dp) dp = &none;
    const UINT named = dp->cNamedArgs;
    const int positional = static_cast<int>(dp->cArgs) - static_cast<int>(named);
    // Counts and pointers that contradict each other are rejected before any list is made.
    if (positional < 0 || (dp->cArgs && !dp->rgvarg) || (named && !dp->rgdispidNamedArgs)) return E_INVALIDARG;
    const bool put = named > 0 && dp->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
    if (put) flag = 0;
    const int n = static_cast<int>(dp->cArgs) + extra - (put ? 1 : 0);
    OwnedList list(qv_ptr<QvIntf>(qv_call(svc.runtime(), kRtNewParms, n + 1, flag, word)));
    if (!list.p) return E_FAIL;
    auto convert = [&](UINT at, int index) {
        HRESULT hr = variantToValue(svc, &dp->rgvarg[at], CgEntry{list.p, 0, index}, false, true, 0);
        if (SUCCEEDED(hr)) return true;
        // argErr gets the failing rgvarg index and the call reports a type mismatch; OwnedList
        // then releases the partly filled list.
        if (argErr) *argErr = at;
        return false;
    };
    if (put && !convert(0, 0)) return DISP_E_TYPEMISMATCH;
    for (int i = 0; i < positional; ++i)
        if (!convert(dp->cArgs - 1 - static_cast<UINT>(i), extra + 1 + i)) return DISP_E_TYPEMISMATCH;
    // Named arguments other than the put value follow the positional ones,
    // highest DISPID first, so none of them is lost.
    std::vector<UINT> order;
    for (UINT j = put ? 1 : 0; j < named; ++j) order.push_back(j);
    std::sort(order.begin(), order.end(),
              [&](UINT a, UINT b) { return dp->rgdispidNamedArgs[a] > dp->rgdispidNamedArgs[b]; });
    int next = extra + 1 + positional;
    for (UINT j : order)
        if (!convert(j, next++)) return DISP_E_TYPEMISMATCH;
    *outList = list.release();
    return S_OK;
}

// Writes a converted value of the referenced type through the reference.
void storeThrough(VARIANT &arg, const VARIANT &tmp) {
    switch (arg.vt & ~VT_BYREF) {
    // Copies by width from the union of the converted value, so tmp must already hold the
    // referenced type.
    case VT_I2: case VT_BOOL: case VT_UI2: std::memcpy(arg.byref, &tmp.iVal, 2); break;
    case VT_I4: case VT_R4: case VT_UI4: case VT_INT: case VT_UINT: std::memcpy(arg.byref, &tmp.lVal, 4); break;
    case VT_R8: case VT_DATE: case VT_CY: std::memcpy(arg.byref, &tmp.llVal, 8); break;
    case VT_I1: case VT_UI1: std::memcpy(arg.byref, &tmp.bVal, 1); break;
    case VT_DECIMAL: *arg.pdecVal = tmp.decVal; break;
    case VT_BSTR:
        // The old string is freed and a copy is stored, because tmp is cleared afterwards.
        SysFreeString(*arg.pbstrVal);
        *arg.pbstrVal = SysAllocStringLen(tmp.bstrVal, SysStringLen(tmp.bstrVal));
        break;
    case VT_DISPATCH: case VT_UNKNOWN:
        // The new reference is added before the old one is released, so storing the same object
        // again keeps it alive.
        if (tmp.punkVal) tmp.punkVal->AddRef();
        if (*arg.ppunkVal) (*arg.ppunkVal)->Release();
        *arg.ppunkVal = tmp.punkVal;
        break;
    default: break;
    }
}

// The types storeThrough writes.
bool storable(VARTYPE vt) {
    switch (vt) {
    case VT_I2: case VT_BOOL: case VT_UI2: case VT_I4: case VT_R4: case VT_UI4: case VT_INT: case VT_UINT:
    case VT_R8: case VT_DATE: case VT_CY: case VT_I1: case VT_UI1: case VT_DECIMAL: case VT_BSTR:
    case VT_DISPATCH: case VT_UNKNOWN:
        return true;
    default:
        return false;
    }
}

// Gives the inclusive range of each integer type; other types get no range check.
bool integerRange(VARTYPE vt, LONGLONG *lo, LONGLONG *hi) {
    switch (vt) {
    case VT_I1: *lo = INT8_MIN; *hi = INT8_MAX; return true;
    case VT_UI1: *lo = 0; *hi = UINT8_MAX; return true;
    case VT_I2: *lo = INT16_MIN; *hi = INT16_MAX; return true;
    case VT_UI2: *lo = 0; *hi = UINT16_MAX; return true;
    case VT_I4: case VT_INT: *lo = INT32_MIN; *hi = INT32_MAX; return true;
    case VT_UI4: case VT_UINT: *lo = 0; *hi = UINT32_MAX; return true;
    default: return false;
    }
}

// The script's value in the referenced type, range-checked; a value that
// type cannot hold is a conversion error.
HRESULT toReferencedType(VARIANT &v, VARTYPE target) {
    if (v.vt == target) return S_OK;
    if (v.vt == VT_EMPTY && (target == VT_DISPATCH || target == VT_UNKNOWN)) {
        v.vt = target;
        v.punkVal = nullptr;
        return S_OK;
    }
    // Integers go through 64 bits and are checked against the target's
    // range here, the same on every system.
    LONGLONG lo = 0, hi = 0;
    const bool integer = integerRange(target, &lo, &hi);
    VARIANT converted;
    VariantInit(&converted);
    // Integer targets are converted to VT_I8 first, so a value out of range is detected instead of
    // wrapping: 300 for VT_UI1 gives DISP_E_OVERFLOW.
    HRESULT hr = VariantChangeType(&converted, &v, 0, integer ? VARTYPE(VT_I8) : target);
    // v is replaced by the converted value whether or not the change succeeded, and the caller
    // clears it.
    VariantClear(&v);
    v = converted;
    if (SUCCEEDED(hr) && integer) {
        if (v.llVal < lo || v.llVal > hi) return DISP_E_OVERFLOW;
        v.vt = target;  // the low bytes hold the value in every width
    }
    return hr;
}

// Copies list entries back into the caller's by-reference positional arguments after a call,
// reading argument i from entry offset+1+i. Arguments that are not by reference, have a null
// pointer or have a type storeThrough cannot write are skipped. A failure does not stop the rest,
// and the first failure is returned.
HRESULT storeByRefArgs(TComgateServer &svc, const DISPPARAMS *dp, QvIntf *list, int offset, QvWord context) {
    if (!dp || !list || (dp->cArgs && !dp->rgvarg)) return E_INVALIDARG;
    const int positional = static_cast<int>(dp->cArgs) - static_cast<int>(dp->cNamedArgs);
    HRESULT result = S_OK;
    for (int i = 0; i < positional; ++i) {
        VARIANT &arg = dp->rgvarg[dp->cArgs - 1 - static_cast<UINT>(i)];
        if (!(arg.vt & VT_BYREF) || !arg.byref) continue;
        const VARTYPE target = arg.vt & ~VT_BYREF;
        if (target != VT_VARIANT && !storable(target)) continue;
        VARIANT tmp;
        VariantInit(&tmp);
        HRESULT hr = valueToVariant(svc, CgEntry{list, context, offset + 1 + i}, &tmp, 0);
        if (SUCCEEDED(hr) && target == VT_VARIANT) {
            // A script client's variable: it takes whatever the script left.
            VariantClear(arg.pvarVal);
            *arg.pvarVal = tmp;
            // tmp's contents now belong to the client's VARIANT, so it is not cleared here.
            continue;
        }
        if (FAILED(hr)) hr = DISP_E_TYPEMISMATCH;
        if (SUCCEEDED(hr)) hr = toReferencedType(tmp, target);
        if (SUCCEEDED(hr))
            storeThrough(arg, tmp);
        else if (SUCCEEDED(result))
            result = hr;
        VariantClear(&tmp);
    }
    return result;
}

// Lets unique_ptr free a holder through cg_releaseParams, so each early return drops what was set
// up, including the list reference.
struct HolderRelease {
    void operator()(CgDispHolder *h) const { cg_releaseParams(h); }
};

// Builds DISPPARAMS from a script list for a call out to COM, reversing the entries into args.
// With n of 3 and put, args[0] is entry 0, and entries 3, 2 and 1 fill args[1] to args[3].
HRESULT argsToDispParams(TComgateServer &svc, QvIntf *list, bool put, CgDispHolder **out) {
    if (!list) return E_FAIL;
    std::unique_ptr<CgDispHolder, HolderRelease> h(new (std::nothrow) CgDispHolder);
    if (!h) return E_OUTOFMEMORY;
    h->list = list;
    qv_call(list, kQvAddRef);
    int n = entryCount(list, 0) - 1;
    if (n < 0) n = 0;
    const int total = n + (put ? 1 : 0);
    // By-reference entries are counted first so extras can be sized once. args point into extras,
    // and growing that vector later would move them.
    int byRef = 0;
    for (int i = 1; i <= n; ++i) {
        const QvValue *v = valueOf(CgEntry{list, 0, i});
        if (v && (v->type & kQvEntryByRef)) ++byRef;
    }
    h->args.resize(static_cast<size_t>(total));
    h->extras.resize(static_cast<size_t>(byRef));
    h->extraEntry.reserve(static_cast<size_t>(byRef));
    h->extraVariant.reserve(static_cast<size_t>(byRef));
    for (VARIANT &v : h->args) VariantInit(&v);
    for (VARIANT &v : h->extras) VariantInit(&v);
    HRESULT hr = S_OK;
    const int first = put ? 1 : 0;
    // The put value comes from entry 0 and becomes the first VARIANT.
    if (put) hr = valueToVariant(svc, CgEntry{list, 0, 0}, &h->args[0], 0);
    size_t x = 0;
    for (int i = 1; i <= n && SUCCEEDED(hr); ++i) {
        VARIANT &arg = h->args[static_cast<size_t>(first + n - i)];
        const QvValue *v = valueOf(CgEntry{list, 0, i});
        const uint8_t flags = v ? v->type : 0;
        if (!(flags & kQvEntryByRef)) {
            hr = valueToVariant(svc, CgEntry{list, 0, i}, &arg, 0);
            continue;
        }
        // A by-reference entry's value lives in extras, and args gets a pointer to it. extraEntry
        // and extraVariant record where cg_writeBack must put it back.
        VARIANT &ex = h->extras[x++];
        hr = valueToVariant(svc, CgEntry{list, 0, i}, &ex, 0);
        h->extraEntry.push_back(i);
        h->extraVariant.push_back((flags & kQvEntryVariant) != 0);
        if (FAILED(hr)) break;
        if (flags & kQvEntryVariant) {
            // Entries flagged as VARIANT pass VT_BYREF|VT_VARIANT pointing at the whole extra.
            // Others point at the value inside it, and since a DECIMAL fills the whole VARIANT its
            // address is taken separately.
            arg.vt = VT_BYREF | VT_VARIANT;
            arg.pvarVal = &ex;
        } else {
            arg.vt = VT_BYREF | ex.vt;
            arg.byref = ex.vt == VT_DECIMAL ? static_cast<void *>(&ex.decVal) : static_cast<void *>(&ex.llVal);
        }
    }
    if (FAILED(hr)) return hr;
    h->params.cArgs = static_cast<UINT>(total);
    h->params.rgvarg = total ? h->args.data() : nullptr;
    // A put call names its single named argument through putId.
    if (put) {
        h->params.cNamedArgs = 1;
        h->params.rgdispidNamedArgs = &h->putId;
    }
    *out = h.release();
    return S_OK;
}

}  // namespace

std::string cg_narrow(const wchar_t *text) { return narrowRun(text, -1); }
// A BSTR is read by its stored length, so embedded nulls are kept; a null BSTR gives an empty
// string.
std::string cg_narrowBstr(BSTR b) { return narrowRun(b, b ? static_cast<int>(SysStringLen(b)) : 0); }

// Null text becomes an empty BSTR. n counts the terminator, which SysAllocStringLen adds itself,
// so n-1 characters are allocated. The result is null only when allocation fails.
BSTR cg_widenBstr(const char *text) {
    if (!text) text = "";
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 0) return SysAllocString(L"");
    BSTR b = SysAllocStringLen(nullptr, static_cast<UINT>(n - 1));
    if (b) MultiByteToWideChar(CP_ACP, 0, text, -1, b, n);
    return b;
}

HRESULT cg_valueToVariant(TComgateServer &svc, const CgEntry &e, VARIANT *out) {
    return cg_guarded([&] { return valueToVariant(svc, e, out, 0); });
}

HRESULT cg_variantToValue(TComgateServer &svc, const VARIANT *v, const CgEntry &e, bool byRefArg, bool late) {
    return cg_guarded([&] { return variantToValue(svc, v, e, byRefArg, late, 0); });
}

HRESULT cg_dispParamsToArgs(TComgateServer &svc, const DISPPARAMS *dp, UINT *argErr, uint8_t flag, QvWord word,
                            int extra, QvIntf **outList) {
    // outList is cleared first, so it is null after every failure.
    if (!outList) return E_INVALIDARG;
    *outList = nullptr;
    return cg_guarded([&] { return dispParamsToArgs(svc, dp, argErr, flag, word, extra, outList); });
}

HRESULT cg_storeByRefArgs(TComgateServer &svc, const DISPPARAMS *dp, QvIntf *list, int offset, QvWord context) {
    return cg_guarded([&] { return storeByRefArgs(svc, dp, list, offset, context); });
}

// out must not be null; it is set to null before any work, so it stays null on failure.
HRESULT cg_argsToDispParams(TComgateServer &svc, QvIntf *list, bool put, CgDispHolder **out) {
    *out = nullptr;
    return cg_guarded([&] { return argsToDispParams(svc, list, put, out); });
}

// Copies each by-reference extra back into the list entry it came from, by reference and late.
// Every extra is tried, and the last failure is returned.
HRESULT cg_writeBack(TComgateServer &svc, CgDispHolder *h) {
    if (!h) return E_INVALIDARG;
    HRESULT result = S_OK;
    for (size_t i = 0; i < h->extraEntry.size(); ++i) {
        HRESULT hr = cg_variantToValue(svc, &h->extras[i], CgEntry{h->list, 0, h->extraEntry[i]}, h->extraVariant[i], true);
        if (FAILED(hr)) result = hr;
    }
    return result;
}

HRESULT cg_storeResult(TComgateServer &svc, CgDispHolder *h, const VARIANT *result) {
    if (!h || !result) return E_INVALIDARG;
    // Stores the call's result into entry 0 of the holder's list.
    return cg_variantToValue(svc, result, CgEntry{h->list, 0, 0}, false, true);
}

// Args that are not by reference own their contents and are cleared; by-reference ones point into
// extras, which are cleared once. The list reference taken when the holder was built is dropped
// last.
void cg_releaseParams(CgDispHolder *h) {
    if (!h) return;
    for (VARIANT &v : h->args)
        if (!(v.vt & VT_BYREF)) VariantClear(&v);
    for (VARIANT &v : h->extras) VariantClear(&v);
    if (h->list) qv_call(h->list, kQvRelease);
    delete h;
}
