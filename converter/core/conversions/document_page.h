// One page of a combined document: one source made into one page file, which the document is
// later joined from. Pages are made side by side by the job's workers or one after another in the
// job's process; either way the result says what became of the source.
#pragma once

#include "conversions/conversion_outcome.h"
#include "model/job_log.h"
#include "model/job_settings.h"
#include "model/source_plan.h"
#include "placing/open_source.h"

#include <optional>
#include <string>

namespace pixavo {

// What became of a page's source: an unreadable one is left out of the document; a refusal's
// lines say why.
struct PageResult {
    ConversionOutcome outcome = ConversionOutcome::Failed;
    std::string message; // why the source could not be read, or why the page was not written
    std::string lines;   // log lines of a refusal
    std::optional<SourceState> source; // of a written page: the source as it was read
};

// The plan of the page made of `source` into `page_file` for a document of output format `format`,
// one whose document kind is not none (PDF, TIFF or DCX).
SourcePlan page_plan(const JobSettings& settings, const OutputFormat& format,
                     const std::string& source, const std::string& page_file);

// Makes the page of a page plan. A PDF page carries the document's options (run-length
// compression at the PDF resolution, the picture's own size); a TIFF or DCX page is exactly what a
// single conversion of the source writes. The page file is made new, never replacing a file; it is
// not made durable (the document is). Nothing but the page file is touched.
PageResult make_document_page(const JobSettings& settings, const SourcePlan& plan);

} // namespace pixavo
