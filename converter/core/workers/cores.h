// How many conversions a job runs at once.
#pragma once

namespace pixavo {

// The cores this process may run on.
unsigned available_cores();

// The number of conversions at once for the PARAMS/threads setting: 0 (or less) means one per
// core, and it is never more than the cores.
unsigned conversions_at_once(int threads_setting);

} // namespace pixavo
