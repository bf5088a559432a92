// The messages between a job and its conversion workers. Each message is a 32-bit length, then its
// bytes. The job sends a worker the settings text first, then one message per task: a plan to
// convert or a document to join (protocol_tasks.h). The worker says it is ready once it has the
// settings (ready_text), then answers each task with one message, in the order of the tasks (what
// the answers carry: protocol_answers.h). Every message's text is made and read here and in
// those two, of fields that keep any byte (protocol_fields.h); the values they carry know nothing
// of it.
#pragma once

#include "conversions/conversion.h"
#include "conversions/document_page.h"
#include "workers/protocol_answers.h"
#include "workers/protocol_tasks.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pixavo {

// The longest message either side accepts.
inline constexpr std::uint32_t longest_message = 64u << 20;

// What the job sends a worker: a plan to convert, or a document to join.
inline constexpr char plan_message = 'P';
inline constexpr char join_message = 'J';

// The worker's first message: it has the settings and can convert.
inline constexpr std::string_view ready_text = "R";

// `text` as one message.
std::string framed(const std::string& text);

// Reads one whole message from `fd`, waiting for it. None when the input ends first or what
// arrives is no message.
std::optional<std::string> receive_message(int fd);

// Takes the first whole message off the front of `arrived` (bytes received so far); none while
// it has not all arrived.
std::optional<std::string> take_message(std::string& arrived);

// What the conversion of one source answers: its log lines, and when its output was written, what
// the step after it needs. That step (the move or delete, and the "converted" line) is the job's,
// so that every line is in the job's log before a source is removed.
struct SourceAnswer {
    std::string lines;
    std::optional<Converted> converted;
    std::optional<SourceState> unreadable; // the source as read, when it was no picture

    std::string encode() const;
    // Text that is no encoded answer is taken as lines alone.
    static SourceAnswer decode(const std::string& text);
};

// A page's result from its answer, also when its worker could not give one.
PageResult page_result(const std::string& answer);

// The answers the job gives itself for a source whose worker could not be reached, or ended
// before it answered.
std::string not_reached(const std::string& source);
std::string ended_unexpectedly(const std::string& source);
// The answers the job gives itself for a source, or a page, whose worker was ended because it had
// not answered within the source's time limit `limit`.
std::string out_of_time(const std::string& source, std::chrono::seconds limit);
std::string page_out_of_time(std::chrono::seconds limit);

} // namespace pixavo
