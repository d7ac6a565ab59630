// Workstation requests: the host name and addresses, the adapter address
// through NetBIOS and the user name.
#include <winsock2.h>
#include <windows.h>
#include <nb30.h>

#include <cstring>
#include <string>
#include <string_view>

#include "module.h"
#include "wire.h"

namespace {

// Names of the workstation requests are at most this long.
constexpr DWORD kNameMax = 16;
// Length handed to NCBASTAT as the status buffer's size; ncb_length is a WORD, so it must stay
// below 65536.
constexpr WORD kAdapterStatusSize = 600;
// The adapter-status reply begins with the ADAPTER_STATUS adapter address, six bytes long.
constexpr size_t kAdapterAddressSize = 6;

std::string computerName() {
    char buf[kNameMax + 1];
    // n goes in as the buffer size and, on success, comes back as the name length without its NUL.
    DWORD n = sizeof buf;
    return GetComputerNameA(buf, &n) ? std::string(buf, n) : std::string();
}

// Winsock is started for one lookup and ended after it.
class WinsockSession {
public:
    // ok_ records success so the destructor calls WSACleanup only to balance a WSAStartup that
    // worked.
    WinsockSession() { ok_ = WSAStartup(MAKEWORD(2, 2), &data_) == 0; }
    ~WinsockSession() {
        if (ok_) WSACleanup();
    }
    WinsockSession(const WinsockSession &) = delete;
    WinsockSession &operator=(const WinsockSession &) = delete;
    bool ok() const { return ok_; }

private:
    WSADATA data_;
    bool ok_ = false;
};

// Count, name, address length and the addresses, at most 255 of them.
int hostReply(const SysmixRequest &req, const hostent &h) {
    size_t count = 0;
    while (count < 255 && h.h_addr_list[count]) ++count;
    // A negative h_length is written as zero, so no address bytes are copied.
    size_t length = h.h_length > 0 ? static_cast<size_t>(h.h_length) : 0;
    WireWriter w = req.writer();
    w.u8(static_cast<uint8_t>(count));
    w.text(h.h_name ? h.h_name : "");
    w.i16(static_cast<int16_t>(length));
    for (size_t i = 0; i < count; ++i) w.bytes(h.h_addr_list[i], length);
    // -1 when the writer failed, which makes the caller send the empty reply instead.
    return w.ok() ? static_cast<int>(w.size()) : -1;
}

}  // namespace

int sysmix_hostAddresses(const SysmixRequest &req) {
    std::string name = computerName();
    WinsockSession ws;
    // The hostent lives in Winsock storage, so hostReply reads it while ws is still alive, before
    // WSACleanup.
    const hostent *h = ws.ok() ? gethostbyname(name.c_str()) : nullptr;
    int n = h ? hostReply(req, *h) : -1;
    if (n >= 0) return n;
    WireWriter w = req.writer();
    // The fallback reply is two zero bytes, the first an address count of zero.
    w.u8(0);
    w.u8(0);
    return zam_replyLength(w);
}

int sysmix_adapterAddress(const SysmixRequest &req) {
    NCB reset{};
    reset.ncb_command = NCBRESET;
    reset.ncb_lana_num = 0;
    // The adapter is reset before its status is asked for.
    Netbios(&reset);

    unsigned char status[kAdapterStatusSize] = {};
    NCB ncb{};
    ncb.ncb_command = NCBASTAT;
    ncb.ncb_lana_num = 0;
    std::memset(ncb.ncb_callname, ' ', NCBNAMSZ);
    // A call name of "*" padded with blanks asks for the local adapter's own status.
    ncb.ncb_callname[0] = '*';
    ncb.ncb_buffer = status;
    ncb.ncb_length = kAdapterStatusSize;
    WireWriter w = req.writer();
    if (Netbios(&ncb) != NRC_GOODRET) {
        // A failed query sends 1 alone; success sends 0 and then the six address bytes.
        w.u8(1);
    } else {
        w.u8(0);
        w.bytes(status, kAdapterAddressSize);
    }
    return zam_replyLength(w);
}

int sysmix_userName(const SysmixRequest &req) {
    char buf[kNameMax + 1];
    DWORD n = sizeof buf;
    WireWriter w = req.writer();
    if (GetUserNameA(buf, &n)) {
        w.u8(0);
        w.text(std::string_view(buf));
    } else {
        // Failure sends 1 followed by a single zero byte.
        w.u8(1);
        w.u8(0);
    }
    return zam_replyLength(w);
}
