// What the conversion of one source will do, decided once before it starts: where its output
// goes and with which writer, where the source is moved, and the names the conversion may meet
// another one on. The job, its workers and the log all use the same plan (the workers get it as
// a message, workers/protocol_tasks.h).
#pragma once

#include "model/file_identity.h"
#include "output_formats.h"

#include <optional>
#include <string>
#include <vector>

namespace pixavo {

struct SourcePlan {
    std::string source;                   // the source as it was listed
    const OutputFormat* format = nullptr; // the output format
    std::string
        writer; // the library's writer for the output ("BMP", "PS2" ...); empty: by extension
    std::string output;                 // the output path, before a free name is chosen
    std::optional<std::string> move_to; // the move destination, before a free name is chosen
    // A page of a combined document: `output` is a new page file in the document's private
    // folder; the source is neither moved nor deleted and no "converted" line is logged.
    bool page = false;
    // The file a walk listed under the source's name, when a walk listed it: only that file is
    // converted.
    std::optional<FileIdentity> listed;
    // Files the output never replaces besides its own source: sources of the job that lie at the
    // output's name.
    std::vector<FileIdentity> protect;

    // The names this conversion may write or remove, each with any " (n)" of a free name taken
    // off, so that two plans that share a key must not run at the same time. A page writes only
    // its own page file and removes nothing: it has none.
    std::vector<std::string> collision_keys() const;
};

} // namespace pixavo
