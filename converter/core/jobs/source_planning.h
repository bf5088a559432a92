// Planning a job's sources: what each one's conversion will do, from the settings.
#pragma once

#include "model/job_settings.h"
#include "model/source_plan.h"

#include <string>
#include <vector>

namespace pixavo {

// Keeps the outputs of a list of plans off its sources: a source of the list that lies at a plan's
// output name is added to the files that plan's output never replaces.
void protect_sources(std::vector<SourcePlan>& plans);

// The plan of a settings-driven conversion of `source` with output format `format`.
SourcePlan plan_source(const JobSettings& settings, const OutputFormat& format,
                       const std::string& source);

} // namespace pixavo
