/*
 * Checks the path utilities with gtest tables: path_split on ordinary and "btrv:" inputs and on
 * undersized outputs, the absolute, slash and existence tests, txt_replaceAll growing, shrinking
 * and refusing, backslash collapsing, and the order in which path_search tries candidates. Outputs
 * are prefilled with "?" so a failed call can be seen to write nothing. The search tests pass
 * Probe::test as the existence test; because a PathTestFn takes no context, Probe keeps its record
 * and the path it accepts in static members, which probe resets before each search.
 */
#include "paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "scratch.h"
#include "sysenv.h"

namespace {

struct Split {
    const char *result;
    std::string dir, name, ext;
};

Split split(const char *path) {
    char d[kQvMaxPath] = "?", n[kQvMaxPath] = "?", e[kQvMaxPath] = "?";
    const char *r = path_split(path, d, sizeof d, n, sizeof n, e, sizeof e);
    return {r, d, n, e};
}

// A "btrv:" location without '?' comes back whole as the directory with its slashes; with one, the
// file parameter's value splits into name and extension and %NAME% takes its place in the
// directory.
TEST(PathSplit, GivesDirectoryNameAndExtensionOrForBtrvTheFileParameter) {
    const struct {
        const char *path, *dir, *name, *ext;  // dir null: nothing found, nothing written
    } cases[] = {
        {"C:/dir/sub\\file.tar.gz", "C:\\dir\\sub\\", "file.tar", ".gz"}, {"file", "", "file", ""},
        {"dir.d/.profile", "dir.d\\", "", ".profile"}, {"dir\\", "dir\\", "", ""},
        {"btrv://host/db", "btrv://host/db", "", ""},
        {"BTRV:/db?mode=r&file = orders.btr.bak&x=1", "BTRV:/db?mode=r&file = %NAME%&x=1", "orders", ".btr.bak"},
        // Without a dot the rest of the location is kept behind the token.
        {"btrv:/db?file==orders&x=1", "btrv:/db?file==%NAME%&x=1", "orders", ""},
        {"btrv:/db?x=1", nullptr, "?", "?"},  {"btrv:/db?profile=a.b", nullptr, "?", "?"},
        {"btrv:/db?file", nullptr, "?", "?"}, {"btrv:/db?filename=a", nullptr, "?", "?"},
    };
    for (const auto &c : cases) {
        Split s = split(c.path);
        EXPECT_EQ(c.dir != nullptr, s.result != nullptr) << c.path;
        // When the call fails the directory must still read "?".
        EXPECT_EQ(c.dir ? c.dir : "?", s.dir) << c.path;
        EXPECT_EQ(c.name, s.name) << c.path;
        EXPECT_EQ(c.ext, s.ext) << c.path;
    }
}

TEST(PathSplit, OutputsTakeTheirSizesAndMayBeNull) {
    char d[4] = "?", n[8] = "?", e[5] = "?";
    // d[4] cannot hold "abc\" plus its NUL, so the whole call fails and n stays "?" although
    // "name" would fit.
    EXPECT_EQ(nullptr, path_split("abc\\name.ext", d, sizeof d, n, sizeof n, e, sizeof e));
    EXPECT_STREQ("?", d);
    EXPECT_STREQ("?", n);
    const char *p = "ab\\name.ext";
    // "ab\" needs exactly four bytes with its NUL, so d[4] is enough.
    EXPECT_EQ(p, path_split(p, d, sizeof d, n, sizeof n, e, sizeof e));
    EXPECT_STREQ("ab\\", d);
    EXPECT_STREQ(".ext", e);
    // Null outputs with size 0 are skipped and never checked for size.
    EXPECT_EQ(p, path_split(p, nullptr, 0, n, sizeof n, nullptr, 0));
    EXPECT_STREQ("name", n);
    // The directory would be "btrv:x?file=%NAME%", far beyond d[4]; the "%s" value is plain text
    // to path_split.
    EXPECT_EQ(nullptr, path_split("btrv:x?file=%s", d, sizeof d, nullptr, 0, nullptr, 0));
}

TEST(PathParts, AbsolutenessSlashesAndExistenceOfDollarAndBtrvLocations) {
    // "\\srv\s" counts through its leading separator and "Btrv:t" through the case-insensitive
    // prefix; ".\x" is relative.
    for (const char *a : {"C:x", "\\\\srv\\s", "/x", "$DATA", "Btrv:t"}) EXPECT_TRUE(path_isAbsolute(a)) << a;
    for (const char *r : {"x", "sub\\x", "", ".\\x"}) EXPECT_FALSE(path_isAbsolute(r)) << r;
    char s1[] = "a/b/c", s2[] = "btrv://h/t";
    EXPECT_STREQ("a\\b\\c", path_normSlashes(s1));
    EXPECT_STREQ("btrv://h/t", path_normSlashes(s2));
    // Neither "$anything" nor "BTRV:table" exists on disk; both pass without a file check.
    EXPECT_TRUE(path_exists("$anything"));
    EXPECT_TRUE(path_exists("BTRV:table"));
    EXPECT_FALSE(path_exists(""));
    scratch::Dir d;
    d.write("f.ini", "x");
    EXPECT_TRUE(path_exists(d.file("f.ini").c_str()));
    EXPECT_TRUE(path_exists((d.path() + "\\f.ini").c_str()));
    EXPECT_FALSE(path_exists(d.file("g.ini").c_str()));
}

std::string replaced(std::string text, size_t cap, const char *token, const char *repl,
                     bool collapse = false, size_t *need = nullptr) {
    // The buffer is always big enough for the text, while txt_replaceAll is told only cap, so a
    // refused replacement leaves the copied text readable.
    std::vector<char> buf(std::max(cap, text.size() + 1), '#');
    std::memcpy(buf.data(), text.c_str(), text.size() + 1);
    size_t r = txt_replaceAll(buf.data(), cap, token, repl, collapse);
    if (need) *need = r;
    return buf.data();
}

TEST(ReplaceAll, GrowsShrinksOrAnswersTheNeededSizeUnchanged) {
    size_t need = 1;
    // 11 is exactly the need: ten characters plus the NUL.
    EXPECT_EQ("x[ab]y[ab]", replaced("x%N%y%N%", 11, "%N%", "[ab]", false, &need));
    EXPECT_EQ(0u, need);
    EXPECT_EQ("x-y-", replaced("x%N%y%N%", 9, "%N%", "-"));
    // need is 6 - 6 + 8 + 1 = 9 and fits exactly; each inserted "%N%" is left alone.
    EXPECT_EQ("b%N%b%N%", replaced("%N%%N%", 9, "%N%", "b%N%"));  // no rescan
    // "aaa" holds one non-overlapping "aa" and a lone "a".
    EXPECT_EQ("ba", replaced("aaa", 4, "aa", "b"));
    EXPECT_EQ("abc", replaced("abc", 4, "", "x"));
    // cap 9 is one short, so the text stays as it was, backslashes uncollapsed, and the need comes
    // back.
    EXPECT_EQ("a%N%\\\\b", replaced("a%N%\\\\b", 9, "%N%", "12345", true, &need));
    EXPECT_EQ(10u, need);  // 7 - 3 + 5 + 1
    // With room the token is replaced and the doubled backslash after it shrinks to one.
    EXPECT_EQ("a12345\\b", replaced("a%N%\\\\b", 10, "%N%", "12345", true, &need));
    EXPECT_EQ(0u, need);
}

TEST(CollapseBackslashes, KeepsEachElementsLeadingOnesAndShortensEveryRun) {
    const struct {
        const char *in, *out;
        size_t removed;
    } cases[] = {{"\\\\srv\\\\share\\\\\\x", "\\\\srv\\share\\x", 3},
                 {" \t\\\\\\a\\\\", " \t\\\\\\a\\", 1},
                 {"c:\\\\a;\\\\srv\\\\s; \\\\t\\\\u", "c:\\a;\\\\srv\\s; \\\\t\\u", 3},
                 {"no runs", "no runs", 0}};
    for (const auto &c : cases) {
        std::string s = c.in;
        // In the first row the leading pair survives, the pair after "srv" loses one and the three
        // before "x" lose two, 3 in all; in the third, each element after ';' keeps its leading
        // pair, even behind a blank.
        EXPECT_EQ(c.removed, path_collapseBackslashes(&s[0])) << c.in;
        EXPECT_STREQ(c.out, s.c_str());
    }
}

// Records every candidate path_search tests; accepts the one named.
struct Probe {
    static std::vector<std::string> seen;
    static std::string accept;
    // Each candidate is recorded before the answer, so a failed search still shows everything
    // tried.
    static bool test(const char *p) {
        seen.push_back(p);
        return accept == p;
    }
};
std::vector<std::string> Probe::seen;
std::string Probe::accept;

std::vector<std::string> probe(const char *name, const char *list, const char *ext, bool tried,
                               const char *accept, int *found = nullptr, std::string *out = nullptr) {
    Probe::seen.clear();
    // A null accept becomes an empty string, which no candidate equals, so every candidate is
    // tried.
    Probe::accept = accept ? accept : "";
    char buf[kQvMaxPath];
    int r = path_search(buf, name, list, ext, tried, Probe::test);
    if (found) *found = r;
    if (out) *out = buf;
    return Probe::seen;
}

using Seen = std::vector<std::string>;

TEST(PathSearch, TriesTheCandidatesInOrderUntilOneIsAccepted) {
    const struct {
        const char *name, *list, *ext;
        bool tried;
        const char *accept;
        Seen seen;
    } cases[] = {
        {"s", " a ;b\\;\tc/ ", ".ini", false, "c\\s.ini", {"a\\s.ini", "b\\s.ini", "c\\s.ini"}},
        {"s.cfg", "a;b", ".ini", false, nullptr, {"a\\s.cfg", "b\\s.cfg"}},
        // An empty element in the middle stands for the bare name; an empty
        // last element ends the search untested.
        {"s", "a;;btrv:db?file=%NAME%&m=1;", ".ini", false, nullptr, {"a\\s.ini", "s.ini", "btrv:db?file=s.ini&m=1"}},
        {"s", ";", ".ini", false, nullptr, {"s.ini"}}, {"s.ini", "", nullptr, false, nullptr, {"s.ini"}},
        {"s.ini", nullptr, nullptr, false, nullptr, {"s.ini"}},
        // Names with a drive or a slash are tested unchanged.
        {"C:/x/s", "a;b", ".ini", false, nullptr, {"C:\\x\\s.ini"}},
        {"sub/s.ini", "a;b", nullptr, false, "sub\\s.ini", {"sub\\s.ini"}},
        // An already tried name comes first.
        {"s.ini", "a", nullptr, true, nullptr, {"s.ini", "a\\s.ini"}},
    };
    // In the first row blanks around each element are trimmed, "b\" already ends in a separator
    // and "c/" becomes "c\s.ini"; in the middle rows "s.cfg" gets no ".ini" and the btrv element
    // keeps its slashes with the name put in place of %NAME%.
    for (const auto &c : cases) {
        int found = -1;
        std::string out;
        EXPECT_EQ(c.seen, probe(c.name, c.list, c.ext, c.tried, c.accept, &found, &out)) << c.name;
        // found is expected to be 1 only when an accepted path was named.
        EXPECT_EQ(c.accept ? 1 : 0, found) << c.name;
        EXPECT_TRUE(!c.accept || out == c.accept) << out;
    }
    char out[kQvMaxPath];  // without a test the first candidate is taken
    EXPECT_EQ(1, path_search(out, "s", "a;b", ".ini", false, nullptr));
    EXPECT_STREQ("a\\s.ini", out);
}

TEST(PathSearch, CandidatesThatDoNotFitAreSkipped) {
    // The element fits, but with "\" and "s.ini" the candidate would be kQvMaxPath + 2 characters,
    // so it is skipped untested.
    std::string longDir(kQvMaxPath - 4, 'd');
    std::string list = longDir + ";ok";
    EXPECT_EQ((Seen{"ok\\s.ini"}), probe("s", list.c_str(), ".ini", false, nullptr));
    std::string longName(kQvMaxPath, 'n');
    int found = -1;
    // A name of kQvMaxPath characters cannot fit with its NUL, so nothing is tested and 0 comes
    // back.
    EXPECT_EQ(Seen{}, probe(longName.c_str(), "a", nullptr, false, nullptr, &found));
    EXPECT_EQ(0, found);
    // The element fits, the name put into it does not.
    std::string btrv = "btrv:" + std::string(kQvMaxPath - 12, 'b') + "%NAME%;x";
    // "btrv:" plus kQvMaxPath - 12 characters plus "%NAME%" is kQvMaxPath - 1 long; putting the
    // 10-character "longer.ini" in place of the 6-character token needs kQvMaxPath + 4 bytes.
    EXPECT_EQ((Seen{"x\\longer.ini"}), probe("longer", btrv.c_str(), ".ini", false, nullptr));
}

}  // namespace
