#include "run_control.h"

#include "instance_lock.h"
#include "job_log.h"
#include "library_folder.h"
#include "locations.h"
#include "magick_runtime.h"
#include "profile.h"
#include "settings_access.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace pixavo {

int run_converter(const CycleRunner& run_cycle, const WorkerCommand& worker) {
    const auto temp_folder = private_temp_folder();
    if (!temp_folder) {
        std::fprintf(stderr, "Pixavo_imgmill: %s\n", temp_folder.error().c_str());
        return job_end::log_unavailable;
    }
    const auto lock = InstanceLock::acquire(instance_lock_path(*temp_folder));
    if (!lock) {
        return converter_exit::already_running;
    }
    const std::filesystem::path folder = program_folder();
    const LibraryResources library_resources(
        *temp_folder,
        conversions_at_once(read_int(settings_file_path(folder), settings::threads.section,
                                     settings::threads.name, settings::threads.converter_default)));
    const MagickRuntime library((folder / "Pixavo_imgmill").string());
    const std::filesystem::path settings_file = settings_file_path(folder);
    if (!JobLog::empty_file(job_log_path(*temp_folder))) {
        return job_end::log_unavailable;
    }
    write_text(settings_file, settings::process_id.section, settings::process_id.name, "");
    flush_profile(settings_file);

    JobEnvironment environment{settings_file, *temp_folder, false, worker};
    if (read_int(settings_file, settings::scan.section, settings::scan.name,
                 settings::scan.converter_default) == 0) {
        return run_cycle(environment);
    }
    const int delay_minutes =
        read_int(settings_file, settings::scan_delay.section, settings::scan_delay.name,
                 settings::scan_delay.converter_default);
    environment.scan_cycle = true;
    for (;;) {
        settings::write(settings_file, settings::process_id, static_cast<int>(::getpid()));
        const int code = run_cycle(environment);
        if (code != job_end::normal) {
            return code;
        }
        std::this_thread::sleep_for(std::chrono::minutes(delay_minutes > 0 ? delay_minutes : 0));
    }
}

} // namespace pixavo
