/*
 * The loop of a worker process: it takes framed messages from one descriptor and writes one framed
 * answer to the other for each that it completes. The settings must come first and are read once;
 * the ready text goes out before any plan or join is taken. Plans share one record of stale
 * temporaries for the life of the process, while each gets its own log. Exit code 0 means that the
 * input ended or a stop came at the gate, and 1 that a message, the gate or a write failed.
 */
#include "workers/worker_main.h"

#include "conversions/combined_document.h"
#include "conversions/conversion.h"
#include "conversions/document_page.h"
#include "file_io.h"
#include "model/job_log.h"
#include "profile.h"
#include "workers/conversion_gate.h"
#include "workers/protocol.h"

#include <optional>

namespace pixavo {

std::string serve_plan(const JobSettings& settings, const SourcePlan& plan, Progress& progress,
                       StaleTemporaries* stale_temporaries, const std::stop_token& stop) {
    // A page returns before any log or context is made, so the progress, the stale temporaries and
    // the stop have no part in it.
    if (plan.page) {
        return encode_page_result(make_document_page(settings, plan));
    }
    JobLog log = JobLog::in_memory();
    ConversionContext context{settings, plan.format,       log, progress,
                              nullptr,  stale_temporaries, stop};
    SourceAnswer answer;
    SourceConverted converted = convert_source(context, plan);
    answer.converted = std::move(converted.converted);
    answer.unreadable = converted.unreadable;
    // Flushed before the text is taken, so that lines still held back by the log are in the
    // answer.
    log.flush();
    answer.lines = log.take_text();
    return answer.encode();
}

int serve_conversions(int input, int output, const std::stop_token& stop) {
    const auto settings_text = receive_message(input);
    if (!settings_text) {
        return 1;
    }
    const JobSettings settings = read_job_settings(IniDocument::parse(*settings_text));
    ConversionGate gate = ConversionGate::from_environment();
    if (!gate.usable()) {
        return 1;
    }
    if (!write_all(output, framed(std::string(ready_text)))) {
        return 1;
    }
    StaleTemporaries stale_temporaries; // the worker's part of the job
    while (const auto message = receive_message(input)) {
        std::string answer;
        // rfind with position 0 matches only at the start, so this tests the message's prefix
        // without searching the rest.
        if (message->rfind(join_message, 0) == 0) {
            const auto join = decode_join_plan(message->substr(1));
            if (!join) {
                return 1;
            }
            const Result<std::string> joined = join_document(*join, stop);
            // The first character tells the outcome: "1" is followed by the joined result, "0" by
            // the error message.
            answer = joined ? "1" + *joined : "0" + joined.error().message;
        } else {
            // A message with neither prefix and a plan that cannot be decoded both end up as
            // nullopt, and the process then exits with 1 without answering.
            const auto plan = message->rfind(plan_message, 0) == 0
                                  ? decode_source_plan(message->substr(1))
                                  : std::nullopt;
            if (!plan) {
                return 1;
            }
            if (!gate.pass(stop)) {
                return 0; // stopped before it began: the job has no use for an answer
            }
            NullProgress no_window;
            answer = serve_plan(settings, *plan, no_window, &stale_temporaries, stop);
        }
        if (!write_all(output, framed(answer))) {
            return 1;
        }
    }
    return 0;
}

} // namespace pixavo
