// The environment a conversion worker starts with.
#include "workers/worker_environment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pixavo {
namespace {

// Takes the entries by value because it appends the null pointer that ends an environ-style array.
// An empty vector thus becomes an array holding only that null, which is not the same input as a
// null array.
std::vector<std::string> of(std::vector<const char*> entries) {
    entries.push_back(nullptr);
    return worker_environment(entries.data());
}

TEST(WorkerEnvironment, AddsHugePagesAndKeepsEverythingElse) {
    struct Case {
        const char* what;
        std::vector<const char*> job;
        // Compared as a whole vector, so order counts: an existing GLIBC_TUNABLES entry is
        // extended where it stands, and a new one comes last.
        std::vector<std::string> worker;
    };
    // The setting is joined to a non-empty list with a colon, so "hugetlbx=1" is followed by
    // ":glibc.malloc.hugetlb=1", while an empty list gets no leading colon.
    const Case cases[] = {
        {"no tunables yet",
         {"PATH=/usr/bin", "HOME=/root"},
         {"PATH=/usr/bin", "HOME=/root", "GLIBC_TUNABLES=glibc.malloc.hugetlb=1"}},
        {"other tunables are kept, in their place",
         {"A=1", "GLIBC_TUNABLES=glibc.malloc.arena_max=2:glibc.malloc.trim_threshold=0", "B=2"},
         {"A=1",
          "GLIBC_TUNABLES=glibc.malloc.arena_max=2:glibc.malloc.trim_threshold=0:"
          "glibc.malloc.hugetlb=1",
          "B=2"}},
        {"an empty list", {"GLIBC_TUNABLES="}, {"GLIBC_TUNABLES=glibc.malloc.hugetlb=1"}},
        {"a hugetlb setting of the job's own is kept",
         {"GLIBC_TUNABLES=glibc.malloc.hugetlb=0"},
         {"GLIBC_TUNABLES=glibc.malloc.hugetlb=0"}},
        {"also behind other tunables",
         {"GLIBC_TUNABLES=glibc.malloc.arena_max=2:glibc.malloc.hugetlb=2"},
         {"GLIBC_TUNABLES=glibc.malloc.arena_max=2:glibc.malloc.hugetlb=2"}},
        {"a tunable whose name only begins like it is another one",
         {"GLIBC_TUNABLES=glibc.malloc.hugetlbx=1"},
         {"GLIBC_TUNABLES=glibc.malloc.hugetlbx=1:glibc.malloc.hugetlb=1"}},
        {"variables whose names only begin like it are not it",
         {"GLIBC_TUNABLESX=1", "MY_GLIBC_TUNABLES=2"},
         {"GLIBC_TUNABLESX=1", "MY_GLIBC_TUNABLES=2", "GLIBC_TUNABLES=glibc.malloc.hugetlb=1"}},
        {"an empty environment", {}, {"GLIBC_TUNABLES=glibc.malloc.hugetlb=1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(of(c.job), c.worker);
    }
    // A null array gives the same result as an array without entries.
    EXPECT_EQ(worker_environment(nullptr),
              (std::vector<std::string>{"GLIBC_TUNABLES=glibc.malloc.hugetlb=1"}));
}

// With false as the second argument the entries come back unchanged and in order, even a hugetlb
// setting already there.
TEST(WorkerEnvironment, WithoutHugePagesIsTheJobsOwn) {
    const std::vector<std::vector<const char*>> jobs = {
        {"PATH=/usr/bin", "HOME=/root"},
        {"A=1", "GLIBC_TUNABLES=glibc.malloc.arena_max=2", "B=2"},
        {"GLIBC_TUNABLES=glibc.malloc.hugetlb=1"},
        {},
    };
    for (std::vector<const char*> job : jobs) {
        // Must be built before the null is appended, since a std::string cannot be constructed
        // from a null pointer.
        const std::vector<std::string> expected(job.begin(), job.end());
        job.push_back(nullptr);
        EXPECT_EQ(worker_environment(job.data(), false), expected);
    }
    EXPECT_TRUE(worker_environment(nullptr, false).empty());
}

} // namespace
} // namespace pixavo
