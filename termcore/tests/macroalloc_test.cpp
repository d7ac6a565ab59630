// The macro runner when memory runs short: termcore meets the failure inside
// the interpreter library's start callback.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include "bytes.h"
#include "failnew.h"
#include "handlers.h"
#include "host.h"
#include "module.h"
#include "qvsclient.h"

namespace {

TEST(MacroRunner, ArgumentsThatCannotBeHeldAreLeftOut) {
    th::Host &host = th::Host::get();
    host.reset();
    host.enableExtAll();
    zam_host().ext = host.ext();
    th::Qvs qvs;
    char dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    const std::string macro = std::string(dir) + "termcore_macroalloc.mac", proc = "sum";
    std::ofstream(macro) << "proc sum sum\n";
    // 3000 arguments, of which the record carries two: 2 and 40.
    constexpr int16_t kCount = 3000;
    th::Bytes b;
    b.i16(static_cast<int16_t>(macro.size() + 1)).i16(static_cast<int16_t>(proc.size() + 1)).i16(kCount);
    b.text(macro).text(proc).u8(V_INTEGER).i32(2).u8(V_INTEGER).i32(40);
    const th::ByteVec record = b.vec();
    unsigned char reply[64] = {};
    ZamRequest req;
    req.data = record.data();
    req.length = record.size();
    req.reply = reply;
    req.replyCapacity = sizeof reply;

    int n = 0;
    {
        tst::FailAllocations fail(kCount * sizeof(VALUE));
        n = tc_runMacro(req);
    }
    // The procedure ran, without arguments: its sum is 0.
    ASSERT_EQ(7, n);
    EXPECT_EQ(std::string("\0\0\x01\0\0\0\0", 7), std::string(reinterpret_cast<char *>(reply), 7));
    EXPECT_NE(std::string::npos, qvs.journal().find("call sum()\n")) << qvs.journal();
    tc_macroUnload();
    zam_host().ext = nullptr;
    DeleteFileA(macro.c_str());
}

}  // namespace
