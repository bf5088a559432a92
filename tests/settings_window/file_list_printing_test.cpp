// Printing the selection dialog's list into a PDF file: the places of the heading and of the
// lines in printer dots, page breaks, and the rows in display order.
#include "file_list_printing.h"
#include "picker_fixture.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include <cmath>
#include <cstdio>
#include <string_view>

namespace pixavo::testing {
namespace {

// 720 dots per inch: one printer dot is a tenth of a PDF point.
constexpr int dots_per_inch = 720;
constexpr double points_per_dot = 72.0 / dots_per_inch;

struct Word {
    double x;
    double y;
    std::string text;
};

struct PrintedPage {
    double width;
    double height;
    std::vector<Word> words;
};

std::string run_output(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, n);
    }
    ::pclose(pipe);
    return output;
}

// The value of the attribute `name="..."` of an XML start tag; empty when the tag has none.
std::string attribute(std::string_view tag, std::string_view name) {
    const std::string key = " " + std::string(name) + "=\"";
    const auto start = tag.find(key);
    if (start == std::string_view::npos) {
        return {};
    }
    const auto from = start + key.size();
    const auto end = tag.find('"', from);
    return end == std::string_view::npos ? std::string()
                                         : std::string(tag.substr(from, end - from));
}

// An attribute's value as a number; a value that is no number fails the test.
double number(std::string_view tag, std::string_view name) {
    const std::string text = attribute(tag, name);
    std::size_t used = 0;
    double value = 0;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (text.empty() || used != text.size()) {
        ADD_FAILURE() << name << " is no number in " << tag;
    }
    return value;
}

// The words of every page with the top left corner of their boxes, in points. pdftotext writes
// each page as <page width=".." height=".."> and each word on it as
// <word xMin=".." yMin=".." xMax=".." yMax="..">text</word>.
std::vector<PrintedPage> printed_pages(const fs::path& pdf) {
    const std::string html = run_output("pdftotext -bbox '" + pdf.string() + "' -");
    std::vector<PrintedPage> pages;
    for (auto open = html.find('<'); open != std::string::npos; open = html.find('<', open + 1)) {
        const auto close = html.find('>', open);
        if (close == std::string::npos) {
            break;
        }
        const std::string_view tag(html.data() + open, close + 1 - open);
        if (tag.starts_with("<page ")) {
            pages.push_back({number(tag, "width"), number(tag, "height"), {}});
        } else if (tag.starts_with("<word ") && !pages.empty()) {
            const auto end = html.find("</word>", close);
            if (end == std::string::npos) {
                ADD_FAILURE() << "a word without its end: " << tag;
                break;
            }
            pages.back().words.push_back({number(tag, "xMin"), number(tag, "yMin"),
                                          html.substr(close + 1, end - close - 1)});
        }
    }
    return pages;
}

const Word* word(const PrintedPage& page, const std::string& text) {
    for (const auto& w : page.words) {
        if (w.text == text) {
            return &w;
        }
    }
    ADD_FAILURE() << "not printed: " << text;
    return nullptr;
}

void pdf_printer(QPrinter& printer, const fs::path& file) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(file.string()));
    printer.setResolution(dots_per_inch);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

std::vector<PrintedPage> print(const std::vector<PrintedRow>& rows, const fs::path& file) {
    QPrinter printer(QPrinter::HighResolution);
    pdf_printer(printer, file);
    EXPECT_TRUE(print_file_list(printer, rows));
    return printed_pages(file);
}

std::vector<PrintedRow> numbered_rows(int count) {
    std::vector<PrintedRow> rows;
    for (int i = 0; i < count; ++i) {
        rows.push_back(
            {QString("/photos/p%1.jpg").arg(i, 4, 10, QChar('0')), QString::number(1000 + i)});
    }
    return rows;
}

// Positions in points agree with printer dots within a little over one point (the font's
// side bearing and ascent rounding).
constexpr double near = 1.5;

class FileListPrintingTest : public PickerTest {};

TEST_F(FileListPrintingTest, TheHeadingAndTheLinesAreAtTheirDots) {
    const auto pages = print(numbered_rows(3), dir / "list.pdf");
    ASSERT_EQ(pages.size(), 1u);
    const PrintedPage& page = pages[0];
    const int third = int(std::lround(page.width / points_per_dot)) / 3;

    const Word* title = word(page, "Pixavo_imgmill");
    ASSERT_TRUE(title);
    EXPECT_NEAR(title->x, 0, near);
    EXPECT_NEAR(title->y, 0, near);

    const Word* label = word(page, "#");
    ASSERT_TRUE(label);
    EXPECT_NEAR(label->x, 140 * points_per_dot, near);
    EXPECT_NEAR(label->y, 200 * points_per_dot, near);
    const Word* count = word(page, "3");
    ASSERT_TRUE(count);
    EXPECT_NEAR(count->x, third * points_per_dot, near);
    EXPECT_NEAR(count->y, 200 * points_per_dot, near);

    double step = 0;
    for (int i = 0; i < 3; ++i) {
        const Word* path = word(page, "/photos/p000" + std::to_string(i) + ".jpg");
        const Word* size = word(page, std::to_string(1000 + i));
        ASSERT_TRUE(path && size);
        EXPECT_NEAR(path->x, 140 * points_per_dot, near);
        EXPECT_NEAR(size->x, third * points_per_dot, near);
        EXPECT_NEAR(size->y, path->y, 0.5);
        if (i == 0) {
            EXPECT_NEAR(path->y, 300 * points_per_dot, near);
        } else if (i == 1) {
            step = path->y - 300 * points_per_dot;
            EXPECT_GT(step, 4 * points_per_dot);
        } else {
            EXPECT_NEAR(path->y, 300 * points_per_dot + 2 * step, 0.5);
        }
    }
    EXPECT_EQ(run_output("pdfinfo '" + (dir / "list.pdf").string() + "' | grep '^Title:'"),
              "Title:           (Pixavo_imgmill)\n");
}

TEST_F(FileListPrintingTest, ALongListIsOneDocumentWithEveryPage) {
    constexpr int count = 700;
    const auto pages = print(numbered_rows(count), dir / "long.pdf");
    ASSERT_GE(pages.size(), 3u);
    int next = 0;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        bool first = true;
        for (const Word& w : pages[p].words) {
            if (w.text.rfind("/photos/", 0) != 0) {
                continue;
            }
            char expected[32];
            std::snprintf(expected, sizeof expected, "/photos/p%04d.jpg", next);
            EXPECT_EQ(w.text, expected);
            ++next;
            if (first && p > 0) {
                EXPECT_NEAR(w.y, 50 * points_per_dot, near) << "later pages begin at dot 50";
            }
            first = false;
            EXPECT_LT(w.y + 4, pages[p].height) << "no line runs past the page";
        }
        if (p > 0) {
            EXPECT_EQ(std::count_if(pages[p].words.begin(), pages[p].words.end(),
                                    [](const Word& w) { return w.text == "Pixavo_imgmill"; }),
                      0);
        }
    }
    EXPECT_EQ(next, count) << "every row, in order";
}

TEST_F(FileListPrintingTest, AnEmptyListPrintsTheHeadingPageWithNoFiles) {
    const auto pages = print({}, dir / "empty.pdf");
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_TRUE(word(pages[0], "Pixavo_imgmill"));
    const Word* count = word(pages[0], "0");
    ASSERT_TRUE(count);
    EXPECT_NEAR(count->y, 200 * points_per_dot, near);
    for (const Word& w : pages[0].words) {
        EXPECT_LT(w.y, 300 * points_per_dot - near) << w.text;
    }
}

TEST_F(FileListPrintingTest, TheDialogPrintsEveryRowInDisplayOrder) {
    file_of_size(dir / "src" / "a.jpg", 300);
    file_of_size(dir / "src" / "b.jpg", 100);
    file_of_size(dir / "src" / "c.jpg", 200);
    ASSERT_TRUE(pick(dir / "src", false));
    click_heading(1);
    row_of(dir / "src" / "c.jpg")->setCheckState(0, Qt::Unchecked);
    QPrinter printer(QPrinter::HighResolution);
    pdf_printer(printer, dir / "dialog.pdf");
    dialog->printTo(printer);
    const auto pages = printed_pages(dir / "dialog.pdf");
    ASSERT_EQ(pages.size(), 1u);
    std::vector<std::string> printed;
    for (const Word& w : pages[0].words) {
        if (w.text.find("/src/") != std::string::npos) {
            printed.push_back(w.text);
        }
    }
    EXPECT_EQ(printed, shown_paths());
    EXPECT_EQ(printed.size(), 3u) << "unticked rows are printed too";
    ASSERT_TRUE(word(pages[0], "3"));
}

} // namespace
} // namespace pixavo::testing
