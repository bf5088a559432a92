// The one conversion of a source: each kind of conversion gives the same four outcomes, the
// writer is reached only with pictures to write, and nothing but the option loop's lines is
// logged, whatever the outcome.
#include "conversion_fixture.h"
#include "conversions/source_conversion.h"
#include "formats/option_vector.h"
#include "output_formats.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pixavo {
namespace {

using testing::read_back;
using testing::write_file;

class SourceConversionTest : public testing::ConversionFixture {
protected:
    // Single and CommandLine build their options from the settings and the PNG format, PdfPage
    // from a list of one source and the PDF resolution. The output path has to come last in each,
    // because the test inserts extra options just before the final element.
    OptionVector vector_for(ConversionKind kind, const std::string& source,
                            const std::string& output) {
        switch (kind) {
        case ConversionKind::Single:
            return settings_vector(output_formats[format::png], settings, source, output);
        case ConversionKind::CommandLine:
            return command_line_vector(output_formats[format::png], settings, source, output);
        case ConversionKind::PdfPage:
            return combined_vector({source}, settings.pdf_dpi, output);
        }
        return {};
    }

    enum class Source { Picture, Missing, NoPicture };
    // Missing matches neither branch, so its path is returned without a file being made there.
    std::string make(Source kind, const std::string& name) {
        if (kind == Source::Picture) {
            return sample(name);
        }
        if (kind == Source::NoPicture) {
            write_file(src() / name, "not a picture");
        }
        return (src() / name).string();
    }
};

TEST_F(SourceConversionTest, EveryKindGivesTheSameOutcomesAndLogsOnlyTheOptionLines) {
    struct Case {
        const char* name;
        Source source;
        OptionVector extra; // put before the output

        bool writer_fails;
        ConversionOutcome expected;
    };
    const Case cases[] = {
        {"a picture is written", Source::Picture, {}, false, ConversionOutcome::Written},
        {"a missing source", Source::Missing, {}, false, ConversionOutcome::Unreadable},
        {"a source that is no picture",
         Source::NoPicture,
         {},
         false,
         ConversionOutcome::Unreadable},
        {"an option check that fails",
         Source::Picture,
         {"-size", "huge"},
         false,
         ConversionOutcome::Refused},
        {"a writer that fails", Source::Picture, {}, true, ConversionOutcome::Failed},
    };
    // Five cases for each of three kinds make 15 conversions. The kinds reuse the same source
    // names and the same output path.
    for (const ConversionKind kind :
         {ConversionKind::Single, ConversionKind::CommandLine, ConversionKind::PdfPage}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", kind " + std::to_string(static_cast<int>(kind)));
            const std::string source = make(c.source, std::string(c.name) + ".jpg");
            const std::string output = (out() / "page.png").string();
            OptionVector vector = vector_for(kind, source, output);
            // With "-size", "huge" a vector ending in the output becomes one ending in "-size",
            // "huge", output. An empty vector would have no element to step back to.
            vector.insert(vector.end() - 1, c.extra.begin(), c.extra.end());

            // A fresh log for each conversion, so the text compared below holds nothing from an
            // earlier row.
            JobLog lines = JobLog::in_memory();
            int writes = 0;
            // The lambda takes the writer's place and counts its calls. A failing row returns
            // before write_output, so it leaves no file behind.
            const ConversionResult result = convert_one(
                {settings, output_formats[format::png], source, std::nullopt, vector, kind}, lines,
                progress,
                [&](ImageInfo* info, magick::ImageList& images,
                    const OpenSource&) -> Result<std::string> {
                    ++writes;
                    if (c.writer_fails) {
                        return fail("no room");
                    }
                    return write_output(info, images, target_for_destination(output), {}, {});
                });

            EXPECT_EQ(result.outcome, c.expected);
            // The comparisons and the "or" bind tighter than the conditional, so the whole test
            // picks 1 or 0. Written and Failed both mean the writer ran once; Unreadable and
            // Refused end before it.
            EXPECT_EQ(writes, c.expected == ConversionOutcome::Written ||
                                      c.expected == ConversionOutcome::Failed
                                  ? 1
                                  : 0);
            lines.flush();
            const std::string logged = lines.take_text();
            if (c.expected == ConversionOutcome::Refused) {
                // Comparing the whole text also proves that the refusal is logged once, as a
                // single line ending in CR LF.
                EXPECT_EQ(logged, "Bad size argument\r\n");
            } else {
                EXPECT_EQ(logged, "");
            }
            if (c.expected == ConversionOutcome::Written) {
                EXPECT_EQ(result.output, output);
                ASSERT_TRUE(result.source.has_value());
                EXPECT_TRUE(read_back(output).readable);
                // Every row writes to the same page.png. Left in place, it would let the next
                // kind's read-back succeed even if that conversion wrote nothing.
                std::filesystem::remove(output);
            } else {
                // A file that was opened but holds no picture tells what it was when it was read,
                // so that a scan can pass over it while it stays so.
                EXPECT_EQ(result.source.has_value(), c.source == Source::NoPicture);
                // Nothing touches the source after the conversion, so a stat taken now must give
                // the same state as the one recorded at reading.
                if (result.source) {
                    struct stat info {};
                    ASSERT_EQ(::stat(source.c_str(), &info), 0);
                    EXPECT_EQ(*result.source, SourceState::of(info));
                }
                // Two booleans that must differ: the message is non-empty exactly for Unreadable
                // and Failed. A refused conversion returns an empty message, its reason being in
                // the log alone.
                EXPECT_NE(result.message.empty(), c.expected == ConversionOutcome::Unreadable ||
                                                      c.expected == ConversionOutcome::Failed);
            }
            if (c.writer_fails) {
                // The writer's own error text has to arrive unchanged, with nothing added around
                // it.
                EXPECT_EQ(result.message, "no room");
            }
        }
    }
}

} // namespace
} // namespace pixavo
