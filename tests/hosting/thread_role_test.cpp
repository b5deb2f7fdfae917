// The thread roles: set where a thread enters our code, restored on the way out, and checked.
#include "threads/thread_role.h"

#include <gtest/gtest.h>

#include <thread>

using orvane::onThread;
using orvane::ThreadRole;
using orvane::ThreadRoleScope;

namespace {

// Nests two scopes on one thread. Leaving the inner one must bring back settings, not unknown, so
// a scope has to remember the role it replaced.
TEST(ThreadRoles, ScopesSetTheRoleAndGiveThePreviousOneBack) {
    EXPECT_EQ(orvane::currentThreadRole(), ThreadRole::unknown);
    {
        const ThreadRoleScope settings(ThreadRole::settings);
        EXPECT_EQ(orvane::currentThreadRole(), ThreadRole::settings);
        {
            const ThreadRoleScope main(ThreadRole::main);
            EXPECT_EQ(orvane::currentThreadRole(), ThreadRole::main);
        }
        EXPECT_EQ(orvane::currentThreadRole(), ThreadRole::settings);
    }
    EXPECT_EQ(orvane::currentThreadRole(), ThreadRole::unknown);
}

// Each role is tried on a fresh thread, which starts without one, so the test's own thread keeps
// its state.
TEST(ThreadRoles, ARoleOnlyPassesItsOwnChecks) {
    std::thread audio([] {
        const ThreadRoleScope role(ThreadRole::audio);
        EXPECT_TRUE(onThread(ThreadRole::audio));
        EXPECT_FALSE(onThread(ThreadRole::settings));
        // With several roles given, one match is enough; audio is neither of these two, so the
        // check fails.
        EXPECT_FALSE(onThread(ThreadRole::settings, ThreadRole::main));
        EXPECT_FALSE(onThread(ThreadRole::main));
        EXPECT_FALSE(onThread(ThreadRole::video));
    });
    audio.join();
    std::thread settings([] {
        const ThreadRoleScope role(ThreadRole::settings);
        EXPECT_TRUE(onThread(ThreadRole::settings, ThreadRole::main));
        EXPECT_FALSE(onThread(ThreadRole::audio));
    });
    settings.join();
}

// The module does not trust threads without a role; this test process does (its main), so
// the module's rule is tried with the trust withdrawn for a while.
class WithoutTrust {
  public:
    WithoutTrust() : before(orvane::detail::rolelessThreadsTrusted.exchange(false)) {}
    ~WithoutTrust() { orvane::detail::rolelessThreadsTrusted = before; }
    WithoutTrust(const WithoutTrust&) = delete;
    WithoutTrust& operator=(const WithoutTrust&) = delete;

  private:
    bool before;
};

TEST(ThreadRoles, AThreadWithoutARoleIsTheMainThreadWhenQtSaysSoAndNothingElse) {
    const WithoutTrust moduleRules;
    // This test's thread owns the Qt application.
    EXPECT_TRUE(onThread(ThreadRole::main));
    EXPECT_TRUE(onThread(ThreadRole::settings, ThreadRole::main)) << "e.g. the destructor";
    EXPECT_FALSE(onThread(ThreadRole::settings)) << "UI code calling settings-thread code";
    EXPECT_FALSE(onThread(ThreadRole::audio));
    std::thread other([] {
        EXPECT_FALSE(onThread(ThreadRole::main)) << "not the application's thread";
        EXPECT_FALSE(onThread(ThreadRole::audio));
        EXPECT_FALSE(onThread(ThreadRole::settings, ThreadRole::main));
    });
    other.join();
}

TEST(ThreadRoles, TrustedThreadsWithoutARolePassAllButMainOnlyChecks) {
    // What tests and tools that drive the core directly get (trustThreadsWithoutRole).
    std::thread other([] {
        EXPECT_FALSE(onThread(ThreadRole::main)) << "not the application's thread";
        EXPECT_TRUE(onThread(ThreadRole::audio));
        EXPECT_TRUE(onThread(ThreadRole::settings, ThreadRole::main));
    });
    other.join();
}

} // namespace
