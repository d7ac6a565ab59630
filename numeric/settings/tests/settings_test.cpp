/*
 * Drives cfg_readFile and CfgReader through files written into scratch folders and checks the name
 * and value pairs handed to the callback: how lines split and are upper-cased, how they are cut at
 * kCfgLineMax, how placeholders expand and backslashes collapse, and in which order folders are
 * searched for the file. The Settings fixture makes a fresh folder current, points QVEXEDIR at
 * another empty folder and clears QVCNFG, so only the files a test writes can be found. Sink
 * collects every pair and can end the reading at a chosen pair by answering 7. ExeDir checks
 * sys_exeDirPath on its own.
 */
#include "settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "paths.h"
#include "scratch.h"
#include "settings_reader.h"
#include "sysenv.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct Sink {
    Pairs pairs;
    int stopAt = -1;  // index of the pair whose callback answers 7
    // The callback gets the Sink through ctx; an answer other than 0 is expected to stop the
    // reading and come back as the read's result.
    static int take(const char *name, const char *value, void *ctx) {
        Sink *s = static_cast<Sink *>(ctx);
        s->pairs.emplace_back(name, value);
        return static_cast<int>(s->pairs.size()) - 1 == s->stopAt ? 7 : 0;
    }
};

// Each test reads from its own folder, made current, with the executable
// directory and QVCNFG moved out of the way.
struct Settings : ::testing::Test {
    // Both folders are declared before cwd and the environment settings that take their paths, so
    // they exist first.
    scratch::Dir dir;
    scratch::Dir exe;
    scratch::Cwd cwd{dir.path()};
    scratch::Env exeEnv{"QVEXEDIR", exe.path().c_str()};
    // The null value leaves QVCNFG unset, so only the list, the current folder and the executable
    // folder are searched.
    scratch::Env cnfgEnv{"QVCNFG", nullptr};
    Sink sink;

    // Pairs are cleared first so each read is seen alone; with "." as the list, %HOME% expands to
    // ".".
    int read(const char *name, const char *list = ".") {
        sink.pairs.clear();
        return cfg_readFile(name, Sink::take, &sink, list);
    }
    // The value of the one pair the file found holds, or the result.
    std::string where(const char *name, const char *list) {
        int r = read(name, list);
        // A missing file, or one holding zero or several pairs, reads as "r=" and the result, such
        // as "r=-1".
        return r == 0 && sink.pairs.size() == 1 ? sink.pairs[0].second : "r=" + std::to_string(r);
    }
    Pairs readText(const std::string &text, const char *list = ".") {
        dir.write("t.ini", text);
        EXPECT_EQ(0, read("t.ini", list));
        return sink.pairs;
    }
};

TEST_F(Settings, LinesSplitIntoUpperCaseNamesAndValues) {
    const struct {
        const char *text;
        Pairs want;
    } cases[] = {
        {"  stepx = 8\n; a comment\n\n   \t \nName===value\nname value\nonlyname\n"
         "\tTab=\tinner  blanks kept \t \n[sec]\n$x_1[2]=y\n=no name\na.b=c\n",
         {{"STEPX", "8"}, {"NAME", "value"}, {"NAME", "value"}, {"ONLYNAME", ""}, {"TAB", "inner  blanks kept"},
          {"[SEC]", ""}, {"$X_1[2]", "y"}, {"", "no name"}, {"A", ".b=c"}}},
        // Names longer than nineteen characters run on into the value.
        {"key_longer_than_nineteen = 1\nabcdefghijklmnopqrs=2\n",
         {{"KEY_LONGER_THAN_NIN", "eteen = 1"}, {"ABCDEFGHIJKLMNOPQRS", "2"}}},
        {"a=1\r\nb = 2 \r\n\r\n;c\r\nd=\r\n", {{"A", "1"}, {"B", "2"}, {"D", ""}}},
    };
    // In the first case "Name===value" and "name value" both give NAME=value, "[sec]" is a name,
    // "=no name" has an empty name and "a.b=c" ends its name at the dot.
    for (const auto &c : cases) EXPECT_EQ(c.want, readText(c.text)) << c.text;
}

TEST_F(Settings, OverLongLinesAreCutAndTheirRestSkipped) {
    std::string longValue(kCfgLineMax + 500, 'x');
    std::string exact(kCfgLineMax - 1 - 2, 'y');  // "E=" plus this fills the line
    Pairs got = readText("LONG=" + longValue + "=z\nE=" + exact + "\nnext=1\nlast=2");
    ASSERT_EQ(4u, got.size());
    EXPECT_EQ("LONG", got[0].first);
    // "LONG=" takes 5 of the kCfgLineMax - 1 characters a line holds, leaving that many x's; the
    // rest of the line, "=z" included, is skipped.
    EXPECT_EQ(std::string(kCfgLineMax - 1 - 5, 'x'), got[0].second);
    EXPECT_EQ(exact, got[1].second);
    // The exactly full line is not cut, and the lines after it are read normally.
    EXPECT_EQ((Pairs{{"NEXT", "1"}, {"LAST", "2"}}), Pairs(got.begin() + 2, got.end()));
}

TEST_F(Settings, PlaceholdersExpandWithBackslashesCollapsed) {
    Pairs got = readText("h=%HOME%\\sub\ne=%EXEDIR%\\\\x\nu=\\\\srv\\\\share\nl=%home% %EXEDIR\n");
    // %HOME% is the directory list "." and %EXEDIR% the QVEXEDIR folder; lower-case or unclosed
    // placeholders stay as written, and "\\srv" keeps its leading pair.
    Pairs want = {{"H", ".\\sub"}, {"E", exe.path() + "\\x"}, {"U", "\\\\srv\\share"}, {"L", "%home% %EXEDIR"}};
    EXPECT_EQ(want, got);
    dir.write("n.ini", "h=%HOME%");
    // With a null list %HOME% still expands to ".".
    ASSERT_EQ(0, read("n.ini", nullptr));
    EXPECT_EQ(".", sink.pairs.at(0).second);
}

TEST_F(Settings, ServerNamesKeepTheirTwoBackslashesInEveryListElement) {
    // A list element on a share, and a home folder on a share joined in.
    dir.write("t.ini", "d=C:\\data; \\\\fs\\\\share\\data;\\\\x\nh=.;%HOME%\\data\n");
    std::FILE *f = std::fopen("t.ini", "r");
    ASSERT_TRUE(f);
    // The expected values show the first argument taking the place of %HOME%: "\\fs\share\"
    // followed by "\data" meets in two backslashes, which collapse to one.
    CfgReader reader("\\\\fs\\share\\", "", Sink::take, &sink);
    EXPECT_EQ(0, reader.read(f));
    std::fclose(f);
    // In D the share after "; " keeps both leading backslashes while the doubled one after its
    // name loses one.
    Pairs want = {{"D", "C:\\data; \\\\fs\\share\\data;\\\\x"},
                  {"H", ".;\\\\fs\\share\\data"}};
    EXPECT_EQ(want, sink.pairs);
}

TEST_F(Settings, ExpansionGrowsTheLineBuffer) {
    // %HOME% is the directory list as given: 200 blanks and ".".
    std::string list = std::string(200, ' ') + ".";
    std::string value;
    // Sixty copies of the 201-character list expand to 12060 characters.
    for (int i = 0; i < 60; ++i) value += "%HOME%";
    Pairs got = readText("big=" + value + "\nsmall=%HOME%|\n", list.c_str());
    ASSERT_EQ(2u, got.size());
    std::string want;
    for (int i = 0; i < 60; ++i) want += list;
    // Each copy keeps its 200 leading blanks: the expanded value is not trimmed.
    EXPECT_EQ(want, got[0].second);
    EXPECT_EQ(list + "|", got[1].second);
}

TEST_F(Settings, ANonZeroCallbackResultStopsTheReadingAMissingFileCallsNothing) {
    dir.write("t.ini", "a=1\nb=2\nc=3\n");
    // The second pair's callback answers 7, which becomes the result, and no third pair is read.
    sink.stopAt = 1;
    EXPECT_EQ(7, cfg_readFile("t.ini", Sink::take, &sink, "."));
    EXPECT_EQ(2u, sink.pairs.size());
    EXPECT_EQ(-1, read("absent.ini"));
    EXPECT_EQ(-1, read("absent.ini", nullptr));
    EXPECT_EQ(-1, cfg_readFile(nullptr, Sink::take, &sink, "."));
    // The first absent read cleared the pairs, so this shows that none of the three failed reads
    // called the callback.
    EXPECT_TRUE(sink.pairs.empty());
}

TEST_F(Settings, SearchOrderListThenNameThenExecutableDirectoryThenQvcnfg) {
    scratch::Dir listDir, cnfgDir;
    // Blanks around the list element and the trailing ';' are tolerated.
    std::string list = "nowhere; " + listDir.path() + " ;";
    std::string cnfg = "nowhere;" + cnfgDir.path();
    scratch::Env cnfgSet("QVCNFG", cnfg.c_str());
    listDir.write("s.ini", "where=list");
    dir.write("s.ini", "where=cwd");
    exe.write("s.ini", "where=exe");
    cnfgDir.write("s.ini", "where=cnfg");
    EXPECT_EQ("list", where("s", list.c_str()));  // ".ini" added along the list
    EXPECT_EQ("cwd", where("s.ini", nullptr));
    listDir.remove("s.ini");
    // Without the list copy, the current folder comes after the list.
    EXPECT_EQ("cwd", where("s.ini", list.c_str()));
    dir.remove("s.ini");
    // Then comes the executable folder named by QVEXEDIR.
    EXPECT_EQ("exe", where("s.ini", list.c_str()));
    EXPECT_EQ("cnfg", where("s", nullptr));  // no ".ini" added beside the executable
    exe.remove("s.ini");
    EXPECT_EQ("cnfg", where("s.ini", list.c_str()));
    // Without the executable copy, both names reach QVCNFG, where ".ini" is added.
    EXPECT_EQ("cnfg", where("s", nullptr));
    cnfgDir.remove("s.ini");
    // With no copy left the result is -1.
    EXPECT_EQ("r=-1", where("s.ini", list.c_str()));
}

TEST_F(Settings, ANameWithASlashIgnoresTheDirectoryLists) {
    scratch::Dir listDir;
    listDir.write("sub/s.ini", "where=list");
    scratch::Env cnfgSet("QVCNFG", listDir.path().c_str());
    // A name with a slash is looked for only relative to the current folder, so the copy under
    // listDir, also named by QVCNFG, is not found.
    EXPECT_EQ("r=-1", where("sub/s.ini", listDir.path().c_str()));
    dir.write("sub/s.ini", "where=cwd");
    EXPECT_EQ("cwd", where("sub/s.ini", listDir.path().c_str()));
}

TEST_F(Settings, WithAnEmptyOrUnsetQvexedirTheExecutablesOwnDirectoryIsSearched) {
    std::string module = sys_modulePath();
    ASSERT_TRUE(path_exists(module.c_str()));
    // The file goes beside the real executable, so the fixture's address makes its name unlikely
    // to clash.
    std::string name = "qvtext_test_" + std::to_string(reinterpret_cast<uintptr_t>(this)) + ".ini";
    std::string exeDir = module.substr(0, path_lastSep(module.c_str()) - module.c_str() + 1), path = exeDir + name;
    std::ofstream(path, std::ios::binary) << "where=beside";
    for (const char *value : {"", static_cast<const char *>(nullptr)}) {
        scratch::Env e("QVEXEDIR", value);
        char buf[kQvMaxPath] = "b.ini";
        // sys_exeDirPath puts the executable's folder in front of the name in buf and returns buf.
        EXPECT_EQ(exeDir + "b.ini", sys_exeDirPath(buf));
        // Unset and empty QVEXEDIR both fall back to the module's own folder.
        EXPECT_EQ("beside", where(name.c_str(), "."));
    }
    std::remove(path.c_str());
}

TEST(ExeDir, QvexedirGetsExactlyOneSeparatorBeforeTheNameAndTheResultMustFit) {
    const std::string longDir(kQvMaxPath - 5, 'd');  // with its backslash, 256
    const struct {
        const char *dir, *name, *want;
    } cases[] = {
        {"C:\\apps\\term", "a.ini", "C:\\apps\\term\\a.ini"}, {"C:\\apps\\term\\", "a.ini", "C:\\apps\\term\\a.ini"},
        {"C:\\apps\\term\\", "", "C:\\apps\\term\\"},         {"/opt/term/", "a.ini", "/opt/term/a.ini"},
        {longDir.c_str(), "abcd", nullptr},
    };
    char buf[kQvMaxPath];
    for (const auto &c : cases) {
        scratch::Env e("QVEXEDIR", c.dir);
        std::strcpy(buf, c.name);
        // A directory with or without its trailing separator gives one separator, a '/' ending is
        // kept, and an empty name gives the directory alone.
        EXPECT_STREQ(c.want, sys_exeDirPath(buf)) << c.dir;
        // A result that does not fit comes back null and leaves buf holding the name.
        EXPECT_STREQ(c.want ? c.want : c.name, buf);
    }
    scratch::Env e("QVEXEDIR", longDir.c_str());
    std::strcpy(buf, "abc");
    // With "abc" the result is one byte short of kQvMaxPath and fits exactly.
    EXPECT_EQ(kQvMaxPath - 1, std::strlen(sys_exeDirPath(buf)));
}

}  // namespace
