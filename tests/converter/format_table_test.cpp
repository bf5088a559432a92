// Each output format's row in the converter's table: the document a job of the format can make of
// all its sources, and whether its PDF pages keep their source's JPEG data.
#include "documents/dcx_join.h"
#include "documents/tiff_join.h"
#include "formats/format_table.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string_view>

namespace pixavo {
namespace {

// What the table must hold for a format that can make a document. `joined` tells whether its row
// has a join function, which the streamed kind goes without.
struct DocumentCase {
    int number;
    DocumentKind kind;
    std::size_t page_limit;
    std::string_view page_writer;
    bool joined;
};

TEST(FormatTable, OnlyPdfTiffAndDcxMakeADocumentEachByItsKind) {
    const DocumentCase cases[] = {
        {format::pdf, DocumentKind::streamed, std::numeric_limits<std::size_t>::max(), "PDF",
         false},
        {format::tiff, DocumentKind::joined, tiff_page_limit, "TIFF", true},
        {format::dcx, DocumentKind::joined, dcx_page_limit, "DCX", true},
    };
    // Walks the whole table and not just the cases, so a format that gains a document without a
    // case here fails the test.
    for (const OutputFormat& format : output_formats) {
        SCOPED_TRACE(std::string(format.label));
        const FormatRules& rules = format_rules(format);
        // Addresses are compared: the row must refer to the very entry of output_formats, and the
        // lookup by number must lead to the same row.
        EXPECT_EQ(&rules.basics, &format);
        EXPECT_EQ(format_rules(format.number), &rules);
        std::optional<DocumentCase> expected;
        for (const DocumentCase& c : cases) {
            if (c.number == format.number) {
                expected = c;
            }
        }
        if (!expected) {
            EXPECT_EQ(format.document, DocumentKind::none);
            EXPECT_EQ(rules.document, nullptr);
            continue;
        }
        EXPECT_EQ(format.document, expected->kind);
        // Stops the test on null, because the next lines read through the pointer.
        ASSERT_NE(rules.document, nullptr);
        EXPECT_EQ(rules.document->page_limit, expected->page_limit);
        EXPECT_EQ(rules.document->page_writer, expected->page_writer);
        EXPECT_EQ(rules.document->join != nullptr, expected->joined);
    }
    // The numbers just outside both ends of the table give null and not a row.
    EXPECT_EQ(format_rules(-1), nullptr);
    EXPECT_EQ(format_rules(static_cast<int>(output_formats.size())), nullptr);
}

TEST(FormatTable, OnlyPdfPagesWithoutAResizeKeepTheirJpegData) {
    JobSettings keeping;
    keeping.pdf_keep_jpeg = 1;
    JobSettings resized = keeping;
    resized.size = "640x480";
    const JobSettings not_asked;
    for (const OutputFormat& format : output_formats) {
        SCOPED_TRACE(std::string(format.label));
        const FormatRules& rules = format_rules(format);
        // Keeping the JPEG data takes all three: the PDF format, the setting, and no resize.
        // `resized` differs from `keeping` only in its size, so the size alone must turn it off.
        EXPECT_EQ(rules.keeps_jpeg(keeping), format.number == format::pdf);
        EXPECT_FALSE(rules.keeps_jpeg(resized));
        EXPECT_FALSE(rules.keeps_jpeg(not_asked));
    }
}

} // namespace
} // namespace pixavo
