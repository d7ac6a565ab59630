#include "winfile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwctype>
#include <memory>
#include <new>

#include "filetime.h"
#include "oemtext.h"

using winutil::unique_handle;

namespace {

constexpr DWORD kCopyChunk = 256 * 1024;

// Both Win32 records carry these fields under the same names.
template <class Record> FileInfo infoOf(const Record &d) {
    FileInfo out;
    out.directory = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    out.size = (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
    out.access = time_fromFileTime(d.ftLastAccessTime);
    out.modification = time_fromFileTime(d.ftLastWriteTime);
    out.change = time_fromFileTime(d.ftCreationTime);
    return out;
}

}  // namespace

unique_handle file_openRead(const std::string &path) {
    std::wstring w = oem_toWide(path);
    if (w.empty()) return unique_handle();
    return unique_handle(CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

bool file_delete(const std::string &path) { return file_delete(oem_toWide(path)); }

std::string file_absolute(const std::string &path) {
    std::wstring w = oem_toWide(path);
    wchar_t full[MAX_PATH * 2];
    DWORD n = w.empty() ? 0 : GetFullPathNameW(w.c_str(), MAX_PATH * 2, full, nullptr);
    if (n == 0 || n >= MAX_PATH * 2) return path;
    std::string s = oem_fromWide(std::wstring_view(full, n));
    return s.empty() ? path : s;
}

bool file_delete(const std::wstring &path) { return !path.empty() && DeleteFileW(path.c_str()); }

namespace {

// A temporary of this module: "~tc", four hex digits, ".tmp".
bool isTempName(const wchar_t *name) {
    if (wcslen(name) != 11 || _wcsnicmp(name, L"~tc", 3) != 0 || _wcsicmp(name + 7, L".tmp") != 0) return false;
    for (int i = 3; i < 7; ++i)
        if (!iswxdigit(name[i])) return false;
    return true;
}

// A temporary still hidden was never committed: a terminal that was killed
// left it. One that another terminal still writes is open there, and an open
// file cannot be taken without sharing, so it is left alone.
void sweepLeftovers(const std::wstring &dir) {
    WIN32_FIND_DATAW fd;
    winutil::unique_find_handle find(FindFirstFileW((dir + L"~tc*.tmp").c_str(), &fd));
    for (bool more = static_cast<bool>(find); more; more = FindNextFileW(find.get(), &fd) != FALSE) {
        DWORD a = fd.dwFileAttributes;
        if (!(a & FILE_ATTRIBUTE_HIDDEN) || (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) ||
            !isTempName(fd.cFileName))
            continue;
        unique_handle h(CreateFileW((dir + fd.cFileName).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    }
}

constexpr DWORD kTempAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY;
// What a replaced file hands on to the text that takes its place.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Attributes set through the open handle; the times stay as they are.
bool setAttributes(HANDLE h, DWORD attributes) {
    FILE_BASIC_INFO b = {};
    b.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(h, FileBasicInfo, &b, sizeof b) != FALSE;
}

std::wstring fullPath(const std::wstring &path) {
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return std::wstring();
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(path.c_str(), n, &full[0], nullptr);
    full.resize(n);
    return full;
}

unique_handle createBeside(const std::wstring &beside, std::wstring &path);

// All of `from` over `to` from its start, `to` cut where `from` ends.
bool overwrite(HANDLE from, HANDLE to) {
    LARGE_INTEGER zero = {};
    if (!SetFilePointerEx(from, zero, nullptr, FILE_BEGIN) || !SetFilePointerEx(to, zero, nullptr, FILE_BEGIN))
        return false;
    std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[kCopyChunk]);
    if (!buf) return false;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(from, buf.get(), kCopyChunk, &got, nullptr)) return false;
        if (got == 0) break;
        if (!file_writeAll(to, buf.get(), got)) return false;
    }
    return SetEndOfFile(to) != FALSE;
}

// The text and its access and modification times.
bool putOver(HANDLE from, HANDLE to) {
    FILETIME access, write;
    return overwrite(from, to) && GetFileTime(from, nullptr, &access, &write) &&
           SetFileTime(to, nullptr, &access, &write);
}

// The target's own file takes the new text, so that every hard link and
// symbolic link to it sees it and nothing it carries changes. A copy of the
// old text, held open so that no other terminal takes it for a leftover,
// puts it back when the writing fails.
bool replaceInPlace(const std::wstring &temp, const std::wstring &target) {
    unique_handle to(CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    unique_handle from(CreateFileW(temp.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!to || !from) return false;
    std::wstring backupPath;
    unique_handle backup = createBeside(target, backupPath);
    bool ok = backup && putOver(to.get(), backup.get());
    if (ok) {
        ok = putOver(from.get(), to.get()) && to.close();
        if (!ok && !(putOver(backup.get(), to.get()) && to.close())) {
            // The old text lives on only here: no longer a leftover to remove.
            setAttributes(backup.get(), FILE_ATTRIBUTE_NORMAL);
            return false;
        }
    }
    backup.reset();
    file_delete(backupPath);
    if (ok) {
        from.reset();
        file_delete(temp);
    }
    return ok;
}

}  // namespace

unique_handle file_createBeside(const std::string &beside, std::wstring &path) {
    return createBeside(oem_toWide(beside), path);
}

namespace {

unique_handle createBeside(const std::wstring &w, std::wstring &path) {
    if (w.empty()) return unique_handle();
    size_t cut = w.find_last_of(L"\\/:");
    std::wstring dir = cut == std::wstring::npos ? std::wstring() : w.substr(0, cut + 1);
    sweepLeftovers(dir);
    // Made new under a free name, and never emptied on opening: a file
    // emptied as it is opened is written out to disk in full when it is
    // closed on some file systems, which kept the copy waiting for the disk.
    DWORD seed = GetTickCount() ^ GetCurrentProcessId();
    for (DWORD i = 0; i < 0x10000; ++i) {
        std::wstring candidate = dir + L"~tc";
        for (int shift = 12; shift >= 0; shift -= 4)
            candidate += L"0123456789ABCDEF"[((seed + i) >> shift) & 0xF];
        candidate += L".tmp";
        unique_handle h(CreateFileW(candidate.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_NEW, kTempAttributes | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (h) {
            path = std::move(candidate);
            return h;
        }
        DWORD e = GetLastError();
        if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) break;
    }
    return unique_handle();
}

}  // namespace

bool file_canReplace(const std::string &path) {
    std::wstring w = oem_toWide(path);
    if (w.empty()) return false;
    DWORD attributes = GetFileAttributesW(w.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
    if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return false;
    // Opened as the rename will need it, sharing everything, and never written.
    unique_handle h(CreateFileW(w.c_str(), GENERIC_WRITE | DELETE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    return static_cast<bool>(h);
}

bool file_commit(unique_handle &file, const std::wstring &temp, const std::string &target) {
    // No longer hidden, it is no leftover for another terminal to remove.
    bool ok = setAttributes(file.get(), FILE_ATTRIBUTE_NORMAL);
    ok = file.close() && ok;
    std::wstring to = fullPath(oem_toWide(target)), from = fullPath(temp);
    if (!ok || to.empty() || from.empty()) return false;
    DWORD attributes = GetFileAttributesW(to.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return MoveFileExW(from.c_str(), to.c_str(), 0) != FALSE;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    BY_HANDLE_FILE_INFORMATION info = {};
    {
        unique_handle h(CreateFileW(to.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    0, nullptr));
        if (!h || !GetFileInformationByHandle(h.get(), &info)) return false;
    }
    // A file with further names, or one reached through a link, changes in
    // place: a new file would leave the other names on the old text and turn
    // the link into a plain file.
    if (info.nNumberOfLinks > 1 || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return replaceInPlace(from, to);
    // Keeps the security and streams; the attributes are set again where
    // the system does not carry them over.
    if (!ReplaceFileW(to.c_str(), from.c_str(), nullptr, 0, nullptr, nullptr)) return false;
    DWORD now = GetFileAttributesW(to.c_str()), want = attributes & kKeptAttributes;
    if (now != INVALID_FILE_ATTRIBUTES && (now & kKeptAttributes) != want) {
        DWORD set = (now & ~kKeptAttributes) | want;
        SetFileAttributesW(to.c_str(), set ? set : FILE_ATTRIBUTE_NORMAL);
    }
    return true;
}

bool file_writeAll(HANDLE h, const void *data, size_t n) {
    const char *p = static_cast<const char *>(data);
    while (n > 0) {
        DWORD chunk = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n), done = 0;
        if (!WriteFile(h, p, chunk, &done, nullptr) || done == 0) return false;
        p += done;
        n -= done;
    }
    return true;
}

int64_t file_readUpTo(HANDLE h, void *data, size_t n) {
    char *p = static_cast<char *>(data);
    size_t got = 0;
    while (got < n) {
        size_t left = n - got;
        DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left), done = 0;
        if (!ReadFile(h, p + got, chunk, &done, nullptr)) return -1;
        if (done == 0) break;
        got += done;
    }
    return static_cast<int64_t>(got);
}

bool file_setTimes(HANDLE h, int64_t access, int64_t modification) {
    FILETIME a = time_toFileTime(access), m = time_toFileTime(modification);
    return SetFileTime(h, nullptr, &a, &m) != FALSE;
}

bool file_info(HANDLE h, FileInfo &out) {
    BY_HANDLE_FILE_INFORMATION bi;
    if (!GetFileInformationByHandle(h, &bi)) return false;
    out = infoOf(bi);
    return true;
}

bool file_infoByPath(const std::string &path, FileInfo &out) {
    std::wstring w = oem_toWide(path);
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (w.empty() || !GetFileAttributesExW(w.c_str(), GetFileExInfoStandard, &d)) return false;
    out = infoOf(d);
    return true;
}

bool file_same(HANDLE a, const std::string &path) {
    std::wstring w = oem_toWide(path);
    if (w.empty()) return false;
    unique_handle b(CreateFileW(w.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION ia, ib;
    if (!b || !GetFileInformationByHandle(a, &ia) || !GetFileInformationByHandle(b.get(), &ib))
        return false;
    return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

namespace {
constexpr size_t kTransferBuffer = 256 * 1024;
}

void BufferedReader::open(unique_handle file) {
    file_ = std::move(file);
    buf_.resize(kTransferBuffer);
    at_ = end_ = 0;
}

int64_t BufferedReader::read(void *data, size_t n) {
    unsigned char *out = static_cast<unsigned char *>(data);
    size_t got = 0;
    while (got < n) {
        if (at_ == end_) {
            int64_t r = file_readUpTo(file_.get(), buf_.data(), buf_.size());
            if (r < 0) return -1;
            if (r == 0) break;
            at_ = 0;
            end_ = static_cast<size_t>(r);
        }
        size_t take = std::min(n - got, end_ - at_);
        std::memcpy(out + got, buf_.data() + at_, take);
        at_ += take;
        got += take;
    }
    return static_cast<int64_t>(got);
}

void BufferedReader::close() {
    file_.close();
    buf_.clear();
    buf_.shrink_to_fit();
    at_ = end_ = 0;
}
