// The environment a conversion worker starts with: the job's own, with the C library told to back
// large allocations with huge pages. The library's pixel buffers are large and short-lived; with
// ordinary pages each one costs tens of thousands of page faults, and two workers faulting at once
// slow each other down. A worker also skips the TLS library's set-up when it is loaded (it comes
// with the PDF library, and a worker never uses it): a worker's start is a fixed cost of every job.
// The job's own environment is left as it is.
#pragma once

#include <string>
#include <vector>

namespace pixavo {

// The tunable that asks the C library's allocator to use transparent huge pages (glibc 2.35 and
// later; older ones ignore it).
inline constexpr const char* huge_pages_tunable = "glibc.malloc.hugetlb=1";

// The variable that keeps GnuTLS from setting itself up as it is loaded (about a third of the
// start of a process that loads it, here).
inline constexpr const char* no_tls_setup = "GNUTLS_NO_EXPLICIT_INIT=1";

// `environment` (NAME=VALUE entries, as `environ` holds them) with `huge_pages_tunable` added to
// GLIBC_TUNABLES: after the tunables already set there, or as a new entry. A hugetlb tunable that
// is already set is kept as it is. `no_tls_setup` is added unless the variable is set already.
std::vector<std::string> worker_environment(const char* const* environment);

} // namespace pixavo
