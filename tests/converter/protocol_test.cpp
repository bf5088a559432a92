// The messages between a job and its workers: every value they carry survives the trip, whatever
// bytes its paths and messages hold, text that is no such message is refused, and a message
// arrives whole or not at all.
#include "conversions/document_page.h"
#include "model/job_settings.h"
#include "workers/protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pixavo {
namespace {

// Pages travel to worker processes as encoded plans and come back as encoded results: any byte of
// a path or a message survives, and text that is not one is refused.
TEST(PageMessages, PlansAndResultsSurviveTheTripAndBrokenTextIsRefused) {
    JobSettings page_settings;
    const std::string odd = std::string("/tmp/a\nb:3:c\r\0d", 16) + "/page-000001.tif";
    SourcePlan plan = page_plan(page_settings, output_formats[10], "/src/x 1:2.jpg", odd);
    plan.listed = FileIdentity{2049, 123456789012};
    plan.protect = {{1, 2}, {3, 4}};
    const auto back = decode_source_plan(encode_source_plan(plan));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->listed, plan.listed);
    EXPECT_EQ(back->protect, plan.protect);
    EXPECT_TRUE(back->page);
    EXPECT_EQ(back->output, odd);
    EXPECT_EQ(back->source, "/src/x 1:2.jpg");
    EXPECT_EQ(back->writer, "TIFF");
    EXPECT_TRUE(back->collision_keys().empty()) << "a page writes only its own page file";

    for (const ConversionOutcome outcome :
         {ConversionOutcome::Written, ConversionOutcome::Unreadable, ConversionOutcome::Refused,
          ConversionOutcome::Failed}) {
        PageResult result{outcome, "why: 12:\r\n", "line one\r\nline two\r\n", std::nullopt};
        if (outcome == ConversionOutcome::Written) {
            result.source = SourceState{2049, 77, 5000, 1700000000, 123, 1700000001, 456};
        }
        const auto decoded = decode_page_result(encode_page_result(result));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->source, result.source);
        EXPECT_EQ(decoded->outcome, outcome);
        EXPECT_EQ(decoded->message, result.message);
        EXPECT_EQ(decoded->lines, result.lines);
    }
    const JoinPlan join{1, "/out/a:1.dcx", {"/p/1", std::string("/p/\0:2", 6)}};
    const auto join_back = decode_join_plan(encode_join_plan(join));
    ASSERT_TRUE(join_back);
    EXPECT_EQ(join_back->format, 1);
    EXPECT_EQ(join_back->document, join.document);
    EXPECT_EQ(join_back->page_files, join.page_files);
    EXPECT_FALSE(decode_join_plan("1:x5:/o/a3:/p"));

    for (const char* broken :
         {"", "1:40:0:", "1:0", "2:000:0:", "1:00:5:abc", "1:01:0:0:", "The file x could"}) {
        EXPECT_FALSE(decode_page_result(broken)) << broken;
    }
}

// An answer carries the lines of its source and, when the output was written, what the step after
// the conversion needs; text that is no answer is taken as lines alone.
TEST(SourceAnswers, SurviveTheTripAndOtherTextIsTakenAsLines) {
    const SourceState state{2049, 77, 5000, 1700000000, 123, 1700000001, 456, 2};
    const std::string odd_path = std::string("/out/a\nb:3:\0c.png", 17);
    const SourceAnswer answers[] = {
        {"The file a converted\r\n", Converted{state, FileIdentity{2049, 99}, odd_path},
         std::nullopt},
        {"lines", Converted{state, std::nullopt, "/out/b.png"}, std::nullopt},
        {"The file c could not be read\r\n", std::nullopt, state},
        {"", std::nullopt, std::nullopt},
    };
    for (const SourceAnswer& answer : answers) {
        const SourceAnswer back = SourceAnswer::decode(answer.encode());
        EXPECT_EQ(back.lines, answer.lines);
        EXPECT_EQ(back.unreadable, answer.unreadable);
        ASSERT_EQ(back.converted.has_value(), answer.converted.has_value()) << answer.lines;
        if (answer.converted) {
            EXPECT_EQ(back.converted->source, answer.converted->source);
            EXPECT_EQ(back.converted->output, answer.converted->output);
            EXPECT_EQ(back.converted->output_path, answer.converted->output_path);
        }
    }
    for (const char* other : {"The file x could not be converted\r\n", "5:lines", ""}) {
        const SourceAnswer taken = SourceAnswer::decode(other);
        EXPECT_EQ(taken.lines, other);
        EXPECT_FALSE(taken.converted);
        EXPECT_FALSE(taken.unreadable);
    }
    EXPECT_FALSE(decode_converted(encode_source_state(state)));
    EXPECT_FALSE(decode_source_state("1:1"));
    EXPECT_EQ(decode_identity(encode_identity({2049, 123456789012})),
              (FileIdentity{2049, 123456789012}));
    for (const char* broken : {"", ":", "1:", ":2", "1:2:3", "a:2", "99999999999999999999999:1"}) {
        EXPECT_FALSE(decode_identity(std::string(broken))) << broken;
    }
}

// Messages are taken off the bytes received so far only once each has arrived whole.
TEST(Framing, TakesEachMessageOnceItHasArrivedWhole) {
    const std::string first = std::string("P\0\r\n", 4);
    const std::string bytes = framed(first) + framed("") + framed("J3:abc");
    std::string arrived;
    std::vector<std::string> taken;
    for (const char byte : bytes) {
        arrived += byte;
        while (auto message = take_message(arrived)) {
            taken.push_back(std::move(*message));
        }
    }
    EXPECT_EQ(taken, (std::vector<std::string>{first, "", "J3:abc"}));
    EXPECT_TRUE(arrived.empty());
}

} // namespace
} // namespace pixavo
