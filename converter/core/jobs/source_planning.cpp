/*
 * Plans where a source's output and moved copy go, and marks in a batch of plans the outputs that
 * would land on a file some plan still reads.
 */
#include "jobs/source_planning.h"

#include "formats/option_vector.h"
#include "placing/after_conversion.h"
#include "placing/file_placement.h"
#include "placing/output_naming.h"

#include <set>

namespace pixavo {

SourcePlan plan_source(const JobSettings& settings, const OutputFormat& format,
                       const std::string& source) {
    SourcePlan plan;
    plan.source = source;
    // The plan keeps only the address, so the format must outlive it.
    plan.format = &format;
    plan.output = output_path(format, settings, settings.target, source);
    plan.writer = output_writer_name(format, settings);
    if (settings.move) {
        plan.move_to = move_destination(settings, source);
    }
    return plan;
}

// All sources are gathered before any output is checked, since the first plan's output may be the
// last plan's source. Files are compared by identity, so a differently spelled path still matches.
void protect_sources(std::vector<SourcePlan>& plans) {
    std::set<FileIdentity> sources;
    for (const SourcePlan& plan : plans) {
        if (const auto file = plan.listed ? plan.listed : identity_of(plan.source)) {
            sources.insert(*file);
        }
    }
    for (SourcePlan& plan : plans) {
        const auto there = identity_of(plan.output);
        if (there && sources.contains(*there)) {
            plan.protect.push_back(*there);
        }
    }
}

} // namespace pixavo
