// A small conversion setup for tests: a source folder with sample JPEGs, a target folder, a job
// log and settings that tests adjust.
#pragma once

#include "conversions/conversion.h"
#include "jobs/source_planning.h"
#include "model/job_log.h"
#include "model/job_settings.h"
#include "model/progress.h"
#include "sample_images.h"
#include "temp_dir.h"
#include "workers/scheduler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace pixavo::testing {

// The row of an output format number of the table.
inline const OutputFormat& format_row(int number) {
    return output_formats.at(static_cast<std::size_t>(number));
}

// Converts one planned source as a job does in its own process: the conversion, then the move or
// delete the settings ask for, with the source's lines in the context's log.
inline void convert_as_job(ConversionContext& context, const SourcePlan& plan) {
    convert_planned(context, {plan}, ConversionRun{});
}

// The same for a source as a job lists it, planned from the context's settings and format.
inline void convert_listed(ConversionContext& context, const std::string& source) {
    convert_as_job(context, plan_source(context.settings, *context.format, source));
}

class ConversionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(src());
        std::filesystem::create_directories(out());
        settings.target = out().string();
        settings.source = src().string();
        log.emplace(*JobLog::open_append(dir / "job.log"));
    }

    std::filesystem::path src() const { return dir / "src"; }
    std::filesystem::path out() const { return dir / "out"; }

    // A sample JPEG in the source folder.
    std::string sample(const std::string& name, std::size_t width = 64, std::size_t height = 48) {
        const auto path = src() / name;
        EXPECT_TRUE(make_jpeg(path, width, height));
        return path.string();
    }

    ConversionContext context(int format) {
        return ConversionContext{settings, &format_row(format), *log, progress};
    }

    // Converts `source` as a job does, into the output `output_name` of the target folder, with a
    // job log emptied first that then says only that it was converted.
    std::filesystem::path convert_alone(int format, const std::string& source,
                                        const std::string& output_name) {
        auto ctx = context(format);
        std::filesystem::resize_file(dir / "job.log", 0);
        convert_listed(ctx, source);
        EXPECT_EQ(log_text(), source + " converted\r\n");
        return out() / output_name;
    }

    // Everything the job log holds so far.
    std::string log_text() {
        log->flush();
        return read_file(dir / "job.log");
    }

    // Names of the entries of a folder, hidden ones included.
    static std::set<std::string> names_in(const std::filesystem::path& folder) {
        return entry_names(folder);
    }

    TempDir dir;
    JobSettings settings;
    NullProgress progress;
    std::optional<JobLog> log;
};

} // namespace pixavo::testing
