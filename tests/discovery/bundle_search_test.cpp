// The bundle search rules: what counts as a bundle, which roots are walked, and how the two
// operations differ on folders they cannot read.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <grp.h>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_set>

#include <gtest/gtest.h>

#include "child_process.h"
#include "discovery/bundle_search.h"
#include "log_capture.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Sets or unsets environment variables for one test and restores them afterwards.
class ScopedEnv {
  public:
    void set(const char* name, const char* value) {
        remember(name);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value.first)
                setenv(name.c_str(), value.second.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

  private:
    void remember(const char* name) {
        if (saved_.count(name))
            return;
        const char* old = getenv(name);
        saved_[name] = {old != nullptr, old ? old : ""};
    }
    std::map<std::string, std::pair<bool, std::string>> saved_;
};

std::set<std::string> sorted(const std::unordered_set<std::string>& paths) {
    return {paths.begin(), paths.end()};
}

// One layout element below a root.
struct Item {
    enum Kind { Dir, File, LinkToDir, DanglingLink } kind;
    std::string path;   // below the root
    std::string target; // links: below the root
};

struct LayoutCase {
    const char* what;
    std::vector<Item> items;
    std::vector<std::string> found; // below the root
};

// Test names stay readable in ctest.
void PrintTo(const LayoutCase& param, std::ostream* os) {
    *os << param.what;
}

void build(const fs::path& root, const std::vector<Item>& items) {
    for (const Item& item : items) {
        const fs::path at = root / item.path;
        fs::create_directories(at.parent_path());
        switch (item.kind) {
        case Item::Dir:
            fs::create_directories(at);
            break;
        case Item::File:
            writeFile(at.string(), "not a bundle");
            break;
        case Item::LinkToDir:
            fs::create_directories(root / item.target);
            fs::create_directory_symlink(root / item.target, at);
            break;
        case Item::DanglingLink:
            fs::create_directory_symlink(root / "nowhere", at);
            break;
        }
    }
}

class BundleLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(BundleLayout, FindsExactlyTheBundles) {
    TempDir dir;
    const fs::path root = dir.path() / "vst3";
    fs::create_directories(root);
    build(root, GetParam().items);
    ScopedEnv env;
    env.set("VST3_PATH", root.c_str());

    std::set<std::string> expected;
    for (const std::string& below : GetParam().found)
        expected.insert(root.string() + "/" + below);
    EXPECT_EQ(sorted(findVST3Bundles()), expected);
    EXPECT_EQ(hasVST3Bundles(), !expected.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rules, BundleLayout,
    testing::Values(
        LayoutCase{"plain", {{Item::Dir, "Echo.vst3", ""}}, {"Echo.vst3"}},
        LayoutCase{"upper_case_extension", {{Item::Dir, "Echo.VST3", ""}}, {}},
        LayoutCase{"dot_only_name", {{Item::Dir, ".vst3", ""}}, {}},
        LayoutCase{"two_dots", {{Item::Dir, "A.b.vst3", ""}}, {"A.b.vst3"}},
        LayoutCase{"vendor_subfolder", {{Item::Dir, "Vendor/Echo.vst3", ""}}, {"Vendor/Echo.vst3"}},
        LayoutCase{"plain_file", {{Item::File, "Echo.vst3", ""}}, {}},
        LayoutCase{
            "link_to_directory", {{Item::LinkToDir, "Echo.vst3", "elsewhere/Real"}}, {"Echo.vst3"}},
        LayoutCase{"dangling_link", {{Item::DanglingLink, "Gone.vst3", ""}}, {}},
        // The link's target folder lies inside the root too, so its bundle is found once,
        // by its real path only.
        LayoutCase{"link_to_folder_not_descended",
                   {{Item::Dir, "real/Inner.vst3", ""}, {Item::LinkToDir, "linked", "real"}},
                   {"real/Inner.vst3"}},
        LayoutCase{"nested_bundle",
                   {{Item::Dir, "Outer.vst3/Contents/Inner.vst3", ""}},
                   {"Outer.vst3", "Outer.vst3/Contents/Inner.vst3"}},
        LayoutCase{"empty_root", {}, {}}),
    [](const testing::TestParamInfo<LayoutCase>& paramInfo) { return paramInfo.param.what; });

TEST(BundleSearch, LinkedFolderOutsideRootIsNotDescendedInto) {
    TempDir dir;
    const fs::path root = dir.path() / "vst3";
    fs::create_directories(root);
    fs::create_directories(dir.path() / "outside/Hidden.vst3");
    fs::create_directory_symlink(dir.path() / "outside", root / "linked");
    ScopedEnv env;
    env.set("VST3_PATH", root.c_str());
    EXPECT_TRUE(findVST3Bundles().empty());
    EXPECT_FALSE(hasVST3Bundles());
}

// The scanner's warm walk declines bundles it knows unchanged: such a bundle is still found,
// but the walk does not go into it; every other bundle is walked as before. The visit can
// look at the bundle through the folder descriptor and name it is given.
TEST(BundleSearch, DeclinedBundleIsFoundButNotWalkedInto) {
    TempDir dir;
    const fs::path root = dir.path() / "vst3";
    build(root, {{Item::Dir, "Known.vst3/Contents/Inner.vst3", ""},
                 {Item::Dir, "Vendor/New.vst3/Contents/Deep.vst3", ""},
                 {Item::LinkToDir, "Linked.vst3", "elsewhere/Real"}});
    ScopedEnv env;
    env.set("VST3_PATH", root.c_str());

    std::set<std::string> visited;
    bool looked = true;
    const auto found =
        findVST3Bundles([&](const std::string& path, int folderFd, const char* name) {
            visited.insert(path);
            struct stat status;
            looked = looked && fstatat(folderFd, name, &status, 0) == 0 && S_ISDIR(status.st_mode);
            return path != root.string() + "/Known.vst3";
        });
    const std::string at = root.string() + "/";
    const std::set<std::string> expected{at + "Known.vst3", at + "Vendor/New.vst3",
                                         at + "Vendor/New.vst3/Contents/Deep.vst3",
                                         at + "Linked.vst3"};
    EXPECT_EQ(sorted(found), expected);
    EXPECT_EQ(visited, expected);
    EXPECT_TRUE(looked);
}

TEST(SearchPaths, DefaultRootsFollowHome) {
    ScopedEnv env;
    env.set("VST3_PATH", nullptr);
    env.set("HOME", "/home/someone");
    EXPECT_EQ(
        getVST3SearchPaths(),
        (std::vector<std::string>{"/usr/lib/vst3", "/usr/local/lib/vst3", "/home/someone/.vst3"}));
    env.set("HOME", nullptr);
    EXPECT_EQ(getVST3SearchPaths(),
              (std::vector<std::string>{"/usr/lib/vst3", "/usr/local/lib/vst3"}));
    env.set("HOME", "");
    EXPECT_EQ(getVST3SearchPaths().back(), "/.vst3");
}

TEST(SearchPaths, Vst3PathReplacesTheDefaults) {
    ScopedEnv env;
    env.set("HOME", "/home/someone");
    env.set("VST3_PATH", "/a:/b::/c:");
    EXPECT_EQ(getVST3SearchPaths(), (std::vector<std::string>{"/a", "/b", "/c"}));
    env.set("VST3_PATH", "");
    EXPECT_EQ(getVST3SearchPaths().size(), 3u);
}

TEST(BundleSearch, SameRootTwiceGivesEachBundleOnce) {
    TempDir dir;
    fs::create_directories(dir.path() / "Echo.vst3");
    const std::string twice = dir.path().string() + ":" + dir.path().string();
    ScopedEnv env;
    env.set("VST3_PATH", twice.c_str());
    EXPECT_EQ(findVST3Bundles().size(), 1u);
}

TEST(BundleSearch, MissingRootsAreNoError) {
    ScopedEnv env;
    env.set("VST3_PATH", "/nonexistent/orvane/a:/nonexistent/orvane/b");
    EXPECT_NO_THROW(EXPECT_TRUE(findVST3Bundles().empty()));
    EXPECT_FALSE(hasVST3Bundles());
}

// Root reads everything, so the unreadable folder is only unreadable for another user: the
// checks run in a child process that drops to "nobody".
class UnreadableFolder : public testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() == 0) {
            unsigned uid, gid;
            if (!unprivilegedIds(uid, gid))
                GTEST_SKIP() << "running as root without a user 'nobody' to drop to";
        }
        // first root: a bundle, then a folder nobody may read; second root: one bundle
        fs::create_directories(dir.path() / "first/A.vst3");
        fs::create_directories(dir.path() / "first/locked/B.vst3");
        fs::create_directories(dir.path() / "second/C.vst3");
        fs::permissions(dir.path() / "first/locked", fs::perms::none);
    }

    // Runs check in a child (as nobody when we are root); its exit status is the result.
    int inChild(const std::string& roots, int (*check)()) {
        const pid_t pid = fork();
        if (pid == 0) {
            if (geteuid() == 0) {
                unsigned uid, gid;
                unprivilegedIds(uid, gid);
                if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
                    _exit(90);
            }
            setenv("VST3_PATH", roots.c_str(), 1);
            _exit(check());
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
    }

    TempDir dir;
};

// One locked folder must not cost the bundles of every other folder: it is passed over with
// a warning that names it, and the rest is listed.
TEST_F(UnreadableFolder, FindPassesOverTheLockedFolderAndListsTheRest) {
    const std::string both =
        (dir.path() / "first").string() + ":" + (dir.path() / "second").string();
    const std::string first = (dir.path() / "first").string();
    setenv("ORVANE_TEST_FIRST", first.c_str(), 1);
    const int result = inChild(both, [] {
        const std::string root = std::getenv("ORVANE_TEST_FIRST");
        LogCapture log;
        const auto found = findVST3Bundles();
        const std::unordered_set<std::string> expected{
            root + "/A.vst3", root.substr(0, root.size() - 5) + "second/C.vst3"};
        if (found != expected)
            return 1;
        return log.contains("[VST3 Scanner] Cannot read folder " + root + "/locked: ") ? 0 : 2;
    });
    EXPECT_EQ(result, 0);
}

// The start check walks as the scan does: a locked folder in the only root does not hide the
// bundles beside it (it used to answer "no bundles" at the first unreadable entry).
TEST_F(UnreadableFolder, HasPassesOverTheLockedFolderAndFindsTheRest) {
    const std::string first = (dir.path() / "first").string();
    EXPECT_EQ(inChild(first, [] { return hasVST3Bundles() ? 0 : 1; }), 0);
    // Only the locked folder: nothing found, and no error either.
    fs::remove_all(dir.path() / "first/A.vst3");
    EXPECT_EQ(inChild(first, [] { return hasVST3Bundles() ? 1 : 0; }), 0);
    const std::string both = first + ":" + (dir.path() / "second").string();
    EXPECT_EQ(inChild(both, [] { return hasVST3Bundles() ? 0 : 1; }), 0);
}

// A link that loops (or points nowhere) is passed over by every walk, whatever order the
// folder lists its entries in.
TEST(BundleSearch, LoopingAndDanglingLinksHideNothing) {
    TempDir dir;
    const fs::path root = dir.path() / "root";
    fs::create_directories(root / "a");
    fs::create_directories(dir.path() / "Real.vst3");
    fs::create_directory_symlink(dir.path() / "Real.vst3", root / "a/Linked.vst3");
    for (const char* name : {"zz", "aa", "Loop.vst3"})
        fs::create_symlink(name, root / name); // each one names itself
    fs::create_symlink("gone", root / "Dangling.vst3");
    ScopedEnv env;
    env.set("VST3_PATH", root.c_str());
    EXPECT_TRUE(hasVST3Bundles());
    std::unordered_set<std::string> found;
    EXPECT_NO_THROW(found = findVST3Bundles());
    EXPECT_EQ(sorted(found), (std::set<std::string>{(root / "a/Linked.vst3").string()}));
}

} // namespace
