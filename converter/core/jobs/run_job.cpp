#include "jobs/run_job.h"

#include "conversions/combined_document.h"
#include "conversions/conversion.h"
#include "conversions/job_report.h"
#include "file_io.h"
#include "jobs/source_discovery.h"
#include "jobs/source_planning.h"
#include "locations.h"
#include "model/job_log.h"
#include "model/job_settings.h"
#include "output_formats.h"
#include "placing/after_conversion.h"
#include "placing/output_naming.h"
#include "profile.h"
#include "selection_file.h"
#include "workers/job_timeline.h"
#include "workers/scheduler.h"

#include <filesystem>

namespace pixavo {

std::string RunArguments::text() const {
    std::string text;
    for (const auto& arg : args) {
        if (!text.empty()) {
            text += ' ';
        }
        text += arg;
    }
    return text;
}

RunKind run_kind(const RunArguments& arguments) {
    // Two arguments are always a source and its target, whatever the first begins with.
    if (arguments.args.size() == 2) {
        return RunKind::SingleFile;
    }
    const std::string text = arguments.text();
    if (text.empty()) {
        return RunKind::Silent;
    }
    return text.front() == 'Y' ? RunKind::Interactive : RunKind::SingleFile;
}

std::optional<std::pair<std::string, std::string>>
single_file_paths(const RunArguments& arguments) {
    if (arguments.args.size() == 2) {
        return std::pair{arguments.args[0], arguments.args[1]};
    }
    const std::string text = arguments.text();
    const auto blank = text.find(' ');
    if (blank == std::string::npos) {
        return std::nullopt;
    }
    return std::pair{text.substr(0, blank), text.substr(blank + 1)};
}

namespace {

// Which values of PDF/adjoin ask a PDF job for one document: any but 0, or only 1 (a job that
// walks only the source folder itself).
enum class PdfAdjoinSet { not_zero, only_one };

// Whether the job makes one document of all its sources: a PDF job with its adjoin setting, or a
// TIFF or DCX job with the window's adjoin box.
bool combined_choice(const ConversionContext& context, PdfAdjoinSet pdf_adjoin_set) {
    const JobSettings& settings = context.settings;
    switch (context.format->document) {
    case DocumentKind::joined:
        return settings.adjoin != 0;
    case DocumentKind::streamed:
        return pdf_adjoin_set == PdfAdjoinSet::only_one ? settings.pdf_adjoin == 1
                                                        : settings.pdf_adjoin != 0;
    case DocumentKind::none:
        break;
    }
    return false;
}

// What the progress window shows of each file of a list.
enum class FileDisplay {
    nothing, // no stage of a file
    stages,  // each file's stages
    // each file's stages, and the bar full once the file is done (the flat walk of an interactive
    // run)
    stages_then_full_bar,
};

ConversionRun conversion_run(const ConversionContext& context, const JobEnvironment& environment,
                             const std::string& settings_text, FileDisplay display) {
    return {conversions_at_once(context.settings.threads),
            environment.worker,
            settings_text,
            display == FileDisplay::stages_then_full_bar,
            display != FileDisplay::nothing,
            environment.stop,
            environment.memory_budget};
}

// What an interactive run shows of each file of a tree walk or a picked list; other runs show
// nothing.
FileDisplay stages_if_interactive(RunKind kind) {
    return kind == RunKind::Interactive ? FileDisplay::stages : FileDisplay::nothing;
}

// The stamp of each source as a conversion would open it (through a link of the user's own).
std::vector<std::optional<FileStamp>> stamps_of(const std::vector<ListedSource>& sources) {
    std::vector<std::optional<FileStamp>> stamps;
    stamps.reserve(sources.size());
    for (const ListedSource& source : sources) {
        stamps.push_back(stamp_of_listed(source.path, source.identity));
    }
    return stamps;
}

// The sources a scanning converter has yet to convert: a source it converted before with the same
// settings, unchanged since, whose output is still there unchanged, is done and left out; so is a
// source it could not read, unchanged since, which has been reported once.
std::vector<ListedSource> not_yet_converted(const WrittenFiles* done, const JobSettings& settings,
                                            const std::vector<ListedSource>& sources) {
    if (done == nullptr || (done->sources.empty() && done->unreadable.empty())) {
        return sources;
    }
    const std::string settings_text = output_settings_text(settings);
    const std::vector<std::optional<FileStamp>> stamps = stamps_of(sources);
    std::vector<ListedSource> left;
    for (std::size_t index = 0; index < sources.size(); ++index) {
        if (!stamps[index] ||
            (!done->converted_unchanged(sources[index].path, *stamps[index], settings_text) &&
             !done->unreadable_unchanged(sources[index].path, *stamps[index]))) {
            left.push_back(sources[index]);
        }
    }
    return left;
}

// Converts a list of sources: one plan per source, then the same conversion of the list for every
// `threads` value (one at a time or side by side in workers, or one after another here when no
// worker can be had; one at a time here too when a window shows each file's stages). Every source
// converted counts; one that a scanning converter converted before and that is unchanged is left
// out (not_yet_converted).
void convert_list(ConversionContext& context, const JobEnvironment& environment,
                  const std::string& settings_text, const std::vector<ListedSource>& listed,
                  JobTally& tally, FileDisplay display) {
    const JobTimeline& timeline = environment.worker.timeline;
    timeline.job(job_event::listed, listed.size());
    const std::vector<ListedSource> sources =
        not_yet_converted(environment.written, context.settings, listed);
    std::vector<SourcePlan> plans;
    plans.reserve(sources.size());
    for (const auto& source : sources) {
        plans.push_back(plan_source(context.settings, *context.format, source.path));
        plans.back().listed = source.identity;
    }
    protect_sources(plans);
    timeline.job(job_event::planned, plans.size());
    context.progress.set_total(static_cast<unsigned>(plans.size()));
    // A stop leaves the sources not begun uncounted: they are not handed to conversion.
    tally.files += convert_planned(context, plans,
                                   conversion_run(context, environment, settings_text, display));
}

// Makes the collected sources into one document, its pages made side by side like single
// conversions. A document that a scanning converter made before of exactly these files, unchanged
// since, with the same settings, and that is still there unchanged, is not made again: its files
// do not count.
void write_collected(ConversionContext& context, const JobEnvironment& environment,
                     const std::string& settings_text, const std::vector<ListedSource>& files,
                     JobTally& tally) {
    if (environment.written != nullptr &&
        environment.written->document_unchanged(
            combined_document_path(context.settings, *context.format), paths_of(files),
            stamps_of(files), output_settings_text(context.settings))) {
        tally.files -= static_cast<unsigned>(files.size());
        return;
    }
    const ConversionRun run =
        conversion_run(context, environment, settings_text, FileDisplay::nothing);
    const DocumentWork in_workers{
        [&](const std::vector<SourcePlan>& pages, const PageReady& ready) {
            return make_pages(context, pages, run, ready);
        },
        [&](const JoinPlan& plan) { return join_in_worker(run, plan); }, environment.stop};
    std::vector<std::optional<FileIdentity>> listed;
    for (const ListedSource& file : files) {
        listed.push_back(file.identity);
    }
    context.progress.set_total(static_cast<unsigned>(files.size()));
    write_combined_document(context, paths_of(files), in_workers, listed);
}

// The lines a conversion wrote to a log that nobody reads, as one line: the reason of a refusal
// that a run beside another converter cannot leave in the job log.
std::string as_one_line(const std::string& lines) {
    std::string line;
    std::size_t begin = 0;
    while (begin < lines.size()) {
        std::size_t end = lines.find("\r\n", begin);
        if (end == std::string::npos) {
            end = lines.size();
        }
        std::string part = lines.substr(begin, end - begin);
        part.erase(0, part.find_first_not_of('\t'));
        if (!part.empty()) {
            line += (line.empty() ? "" : "; ") + part;
        }
        begin = end + 2;
    }
    return line;
}

// The end of a single-file run from what its conversion came to (no value: the destination's
// extension names no format). `refusal` holds what the options' check said when the job log
// cannot say it.
JobEnd single_file_end(const std::optional<ConversionResult>& result, const std::string& source,
                       const std::string& destination, const std::string& refusal) {
    const auto because = [](const std::string& message) {
        return message.empty() ? std::string(".") : ": " + shown(message);
    };
    if (!result) {
        return {job_end::no_output_format,
                "the extension of " + shown(destination) + " names no output format."};
    }
    switch (result->outcome) {
    case ConversionOutcome::Written:
        break;
    case ConversionOutcome::Unreadable:
        return {job_end::source_unreadable,
                "the file " + shown(source) + " cannot be read" + because(result->message)};
    case ConversionOutcome::Refused: {
        std::string reason = "the options of the settings file refused the conversion of ";
        const std::string why =
            refusal.empty() ? "; the job log says why." : ": " + shown(refusal) + ".";
        return {job_end::options_refused, reason + shown(source) + why};
    }
    case ConversionOutcome::Failed:
        return {job_end::output_unwritten, "the file " + shown(source) +
                                               " could not be written to " + shown(destination) +
                                               because(result->message)};
    }
    return {};
}

// Why a job found no source or no target folder in its settings, for the user: which key of which
// settings file to set, and where the settings window sets it.
std::string folder_missing(const std::filesystem::path& settings_file, const char* key,
                           const char* window_field) {
    return "the settings file " + shown(settings_file.string()) + " names no " + key +
           " folder: set " + key + "= in its [FOLDERS] section, or " + window_field +
           " in the settings window.";
}

// Why a single-file run whose argument text holds no blank did nothing.
std::string no_target_given(const RunArguments& arguments) {
    return "nothing was done for " + shown(arguments.text()) +
           ": a run of one file needs SOURCE and TARGET, a run with a window Y in upper case.";
}

// Picks the sources, lists them once, and converts them (or collects them into one document); the
// tally counts them. A single-file run gives how it ended.
JobEnd convert_sources(ConversionContext& context, RunKind kind, const RunArguments& arguments,
                       const JobEnvironment& environment, const std::string& settings_text,
                       JobTally& tally) {
    const JobSettings& settings = context.settings;
    WalkRules rules = walk_rules(settings, environment.scan_cycle);
    if (environment.wait_for_second_look) {
        rules.wait_for_second_look = environment.wait_for_second_look;
    }
    rules.left_for_later = environment.left_for_later;
    rules.earlier_look = environment.earlier_look;
    // What this process wrote before is never a source again while it is there; what is gone is
    // forgotten.
    if (environment.written != nullptr) {
        environment.written->forget_gone();
        rules.written = environment.written;
    }

    if (kind == RunKind::Interactive) {
        if (const auto picked = read_selection_file(selection_file_path(environment.temp_folder))) {
            // Picked files were listed by the window, not by a walk of this job.
            std::vector<ListedSource> files;
            for (const std::string& path : *picked) {
                files.push_back({path, std::nullopt});
            }
            if (combined_choice(context, PdfAdjoinSet::not_zero)) {
                tally.collected = files;
                tally.files += static_cast<unsigned>(files.size());
                write_collected(context, environment, settings_text, files, tally);
            } else {
                convert_list(context, environment, settings_text, files, tally,
                             FileDisplay::stages);
            }
            return {};
        }
    }
    if (kind == RunKind::SingleFile) {
        const auto paths = single_file_paths(arguments);
        context.progress.set_total(1);
        context.progress.show_file(paths->first);
        if (environment.log_kept_out) {
            context.log.take_text(); // the report's header
        }
        const auto result = convert_by_extension(context, paths->first, paths->second);
        ++tally.files;
        const std::string refusal =
            environment.log_kept_out ? as_one_line(context.log.take_text()) : std::string();
        return single_file_end(result, paths->first, paths->second, refusal);
    }
    if (settings.recurse) {
        if (combined_choice(context, PdfAdjoinSet::not_zero)) {
            collect_tree(settings.source, tally, rules);
            write_collected(context, environment, settings_text, tally.collected, tally);
        } else {
            convert_list(context, environment, settings_text, tree_sources(settings.source, rules),
                         tally, stages_if_interactive(kind));
        }
    } else if (combined_choice(context, PdfAdjoinSet::only_one)) {
        collect_folder(settings.source, tally, rules);
        write_collected(context, environment, settings_text, tally.collected, tally);
    } else {
        // The flat walk of an interactive run shows each finished file with a full bar.
        convert_list(context, environment, settings_text, folder_sources(settings.source, rules),
                     tally,
                     kind == RunKind::Interactive ? FileDisplay::stages_then_full_bar
                                                  : FileDisplay::nothing);
    }
    return {};
}

} // namespace

JobEnd run_job(const JobEnvironment& environment, const RunArguments& arguments, JobWindow* window,
               Progress* quiet_progress) {
    const JobTimeline& timeline = environment.worker.timeline;
    timeline.job(job_event::start);
    const struct EndNoted {
        const JobTimeline& timeline;
        ~EndNoted() { timeline.job(job_event::end); }
    } end_noted{timeline};
    const RunKind kind = run_kind(arguments);
    if (kind == RunKind::SingleFile && !single_file_paths(arguments)) {
        return {job_end::normal, no_target_given(arguments)};
    }
    auto log = environment.log_kept_out
                   ? std::optional<JobLog>(JobLog::in_memory())
                   : JobLog::open_append(job_log_path(environment.temp_folder));
    if (!log) {
        return {job_end::log_unavailable, {}};
    }
    const IniDocument profile = load_profile(environment.settings_file);
    JobSettings settings = read_job_settings(profile);
    if (settings.source.empty()) {
        write_source_missing(*log, environment.settings_file.string(), arguments.text());
        return {job_end::no_source,
                folder_missing(environment.settings_file, "source", "\"Source path\" (Paths tab)")};
    }
    if (settings.target.empty()) {
        write_target_missing(*log, arguments.text());
        return {job_end::no_target,
                folder_missing(environment.settings_file, "target", "\"Target path\" (Misc tab)")};
    }
    const std::string temp_path =
        settings.temp_path.empty() ? shown_folder(environment.temp_folder) : settings.temp_path;

    NullProgress no_window;
    JobWindow* shown = kind == RunKind::Interactive ? window : nullptr;
    if (shown != nullptr) {
        shown->open();
    }
    Progress& progress = shown != nullptr            ? shown->progress()
                         : quiet_progress != nullptr ? *quiet_progress
                                                     : no_window;

    write_report_header(*log, settings, temp_path);

    JobTally tally;
    WrittenFiles this_job; // when the process keeps none
    StaleTemporaries stale_temporaries;
    ConversionContext context{settings,
                              find_output_format(settings.image_type),
                              *log,
                              progress,
                              environment.written != nullptr ? environment.written : &this_job,
                              &stale_temporaries,
                              environment.stop};
    unsigned converted = 0;
    context.converted = &converted;
    JobEnd single_file;
    if (context.format == nullptr && kind != RunKind::SingleFile) {
        write_unknown_format(*log, settings.image_type);
    } else {
        single_file = convert_sources(context, kind, arguments, environment, profile.text(), tally);
    }
    // Outputs placed without a flush of their own reach the disk together, stopped or not.
    if (outputs_flushed_together(settings)) {
        sync_file_system(
            kind == RunKind::SingleFile
                ? std::filesystem::path(single_file_paths(arguments)->second).parent_path()
                : std::filesystem::path(settings.target));
        timeline.job(job_event::synced);
    }
    if (environment.stop.stop_requested() && (shown == nullptr || !shown->cancelled())) {
        // Stopped from outside: the lines of the finished sources are in the log, and the job
        // ends there. A Cancel of the window goes on to the summary and the question.
        log->flush();
        timeline.job(job_event::log_flushed);
        return {job_end::normal, {}, tally.files, converted, settings.source, settings.target};
    }
    write_report_summary(*log, tally.files);
    log->flush();
    timeline.job(job_event::log_flushed);
    const std::string log_failure = log->failure();
    log.reset();

    if (shown != nullptr) {
        shown->finish(job_log_path(environment.temp_folder));
    }
    if (!log_failure.empty()) {
        // The log is the job's report: without it no source was moved or deleted after the
        // failure, and the converter ends.
        return {job_end::log_unavailable, "the job log " +
                                              job_log_path(environment.temp_folder).string() +
                                              " could not be written: " + log_failure};
    }
    single_file.handled = tally.files;
    single_file.converted = converted;
    single_file.source = settings.source;
    single_file.target = settings.target;
    return single_file;
}

} // namespace pixavo
