/*
 * Counts the cores in the calling thread's affinity mask and caps the threads setting by them: 16
 * on 8 cores gives 8.
 */
#include "workers/cores.h"

#include <algorithm>
#include <sched.h>
#include <thread>

namespace pixavo {

unsigned available_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
    // hardware_concurrency may return 0 when unknown.
    return std::max(1u, std::thread::hardware_concurrency());
}

unsigned conversions_at_once(int threads_setting) {
    const unsigned cores = available_cores();
    return threads_setting > 0 ? std::min(static_cast<unsigned>(threads_setting), cores) : cores;
}

} // namespace pixavo
