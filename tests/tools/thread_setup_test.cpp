// How the tool sets up the OpenMP runtime before it loads: the wait policy it lends an
// environment slot for, and the environment it gives back.
#include "parallel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using bcforge::tools::prefer_passive_waiting;
using bcforge::tools::return_lent_environment_entry;

std::vector<std::string> texts(char** envp)
{
    std::vector<std::string> out;
    for (; *envp; ++envp) out.emplace_back(*envp);
    return out;
}

TEST(ThreadSetup, PassiveWaitingBorrowsOneSlotAndGivesItBack)
{
    struct Case {
        std::vector<const char*> env;
        bool lends;
    };
    const Case cases[] = {
        {{"HOME=/root", "PATH=/bin", "OMP_NUM_THREADS=4"}, true},
        {{"OMP_PROC_BIND=true", "LD_LIBRARY_PATH=/x", "TERM=xterm"}, true},
        {{"HOME=/root", "OMP_WAIT_POLICY=active"}, false},  // the user's choice stays
        {{"GOMP_SPINCOUNT=1000", "HOME=/root"}, false},
        {{"HOME=/root", "KMP_BLOCKTIME=200"}, false},
        {{"OMP_NUM_THREADS=2", "GLIBC_TUNABLES=x", "MALLOC_ARENA_MAX=2"}, false},  // no entry to lend
        {{}, false},
    };
    for (const Case& c : cases) {
        std::vector<char*> env;
        std::vector<std::string> storage(c.env.begin(), c.env.end());
        for (std::string& s : storage) env.push_back(s.data());
        env.push_back(nullptr);
        const std::vector<std::string> before = texts(env.data());
        SCOPED_TRACE(::testing::PrintToString(before));

        prefer_passive_waiting(env.data());
        std::vector<std::string> lent = texts(env.data());
        ASSERT_EQ(lent.size(), before.size());
        int passive = 0;
        for (size_t i = 0; i < lent.size(); ++i) {
            if (lent[i] == before[i]) continue;
            ++passive;
            EXPECT_EQ(lent[i], "OMP_WAIT_POLICY=passive");
            // Never an entry that a runtime reads as it loads.
            EXPECT_TRUE(before[i].rfind("OMP_", 0) && before[i].rfind("LD_", 0) && before[i].rfind("GLIBC_", 0)) << before[i];
        }
        EXPECT_EQ(passive, c.lends ? 1 : 0);

        return_lent_environment_entry();
        EXPECT_EQ(texts(env.data()), before);
    }
}

} // namespace
