// Paths and library messages in the job log's lines: control characters are shown as escapes, so
// that no name can make a line of its own.
#include "conversions/job_report.h"
#include "model/job_log.h"

#include <gtest/gtest.h>

#include <string>

namespace pixavo {
namespace {

TEST(JobLogShown, EscapesControlCharactersOnly) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"/photos/img1.jpg", "/photos/img1.jpg"},
        {"", ""},
        {"Été 写真 back\\slash \"quoted\" ~", "Été 写真 back\\slash \"quoted\" ~"},
        {"a\nThe file x converted.jpg", "a\\nThe file x converted.jpg"},
        {"cr\rlf\ntab\t", "cr\\rlf\\ntab\\t"},
        {"\x1b[31mred", "\\x1b[31mred"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        {" !~\x80\xff", " !~\x80\xff"}, // bytes from 0x20 on, but for 0x7f, stay as they are
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shown(c.text), c.shown) << c.shown;
    }
}

// The log's lines, each with its line end; fails on a control character anywhere else than at a
// line end or in the tab after a label or before a message.
std::size_t count_lines(const std::string& text) {
    std::size_t lines = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (text.compare(at, 2, "\r\n") == 0) {
            ++lines;
            ++at;
        } else if (text[at] == '\t') {
            EXPECT_TRUE(text.compare(at - 2, 2, ": ") == 0 || text[at - 1] == '\n') << text;
        } else {
            EXPECT_TRUE(byte >= 0x20 && byte != 0x7f) << "byte " << int{byte} << ": " << text;
        }
    }
    return lines;
}

TEST(JobReportLines, PathsAndMessagesAreShownEscaped) {
    JobSettings settings;
    settings.source = "/in\nconverted files: 9";
    settings.target = "/out\r";
    settings.move_path = "/moved\x1b";
    JobLog log = JobLog::in_memory();

    write_report_header(log, settings, "/tmp\t/");
    const std::string header = log.take_text();
    EXPECT_NE(header.find("               source path: \t/in\\nconverted files: 9\r\n"),
              std::string::npos)
        << header;
    EXPECT_NE(header.find("               target path: \t/out\\r\r\n"), std::string::npos);
    EXPECT_NE(header.find("                 temp path: \t/tmp\\t/\r\n"), std::string::npos);
    EXPECT_NE(header.find("                 move path: \t/moved\\x1b\r\n"), std::string::npos);
    EXPECT_EQ(count_lines(header), 22u);

    write_unreadable(log, "/in/a\n.jpg", "unable to open image `/in/a\n.jpg'");
    EXPECT_EQ(log.take_text(), "The file /in/a\\n.jpg cannot be read by Pixavo\r\n"
                               "\tunable to open image `/in/a\\n.jpg'\r\n");
    write_unwritten(log, "/in/b\r.jpg", "/out/b\r.png", "no room\n");
    EXPECT_EQ(log.take_text(), "The file /in/b\\r.jpg could not be written to /out/b\\r.png\r\n"
                               "\tno room\\n\r\n");
    write_source_missing(log, "/etc/x\n.ini", "Y\nextra");
    EXPECT_EQ(log.take_text(),
              "Source key not found\r\niniPath: /etc/x\\n.ini\r\nCmdLine: Y\\nextra\r\n");
    write_target_missing(log, "a\x7f b");
    EXPECT_EQ(log.take_text(), "Target key not found\r\nCmdLine: a\\x7f b\r\n");
}

} // namespace
} // namespace pixavo
