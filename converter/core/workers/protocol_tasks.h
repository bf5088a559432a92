// The tasks a job sends its workers, as message text: a plan to convert one source, or a document
// to join from its page files. Each decode gives back exactly what its encode was given, and no
// value for text that is not such a task.
#pragma once

#include "conversions/combined_document.h"
#include "model/file_identity.h"
#include "model/source_plan.h"

#include <optional>
#include <string>

namespace pixavo {

// A file's identity as text ("device:inode"), and back.
std::string encode_identity(const FileIdentity& file);
std::optional<FileIdentity> decode_identity(const std::optional<std::string>& text);

// A source's plan, one field after another.
std::string encode_source_plan(const SourcePlan& plan);
std::optional<SourcePlan> decode_source_plan(const std::string& text);

// A document to join: its format, its path and its page files.
std::string encode_join_plan(const JoinPlan& plan);
std::optional<JoinPlan> decode_join_plan(const std::string& text);

} // namespace pixavo
