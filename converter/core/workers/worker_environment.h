// The environment a conversion worker starts with: the job's own, with the C library told to back
// large allocations with huge pages where they pay (huge_pages_rule.h). The library's pixel buffers
// are large and short-lived; with ordinary pages each one costs tens of thousands of page faults,
// and two workers faulting at once slow each other down. The job's own environment is left as it
// is.
#pragma once

#include <string>
#include <vector>

namespace pixavo {

// The tunable that asks the C library's allocator to use transparent huge pages (glibc 2.35 and
// later; older ones ignore it).
inline constexpr const char* huge_pages_tunable = "glibc.malloc.hugetlb=1";

// `environment` (NAME=VALUE entries, as `environ` holds them) with `huge_pages_tunable` added to
// GLIBC_TUNABLES: after the tunables already set there, or as a new entry. A hugetlb tunable that
// is already set is kept as it is. Without `huge_pages`, `environment` as it is.
std::vector<std::string> worker_environment(const char* const* environment, bool huge_pages = true);

} // namespace pixavo
