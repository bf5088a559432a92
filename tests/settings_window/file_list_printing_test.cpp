// Printing the selection dialog's list into a PDF file: the places of the heading and of the
// lines in layout dots (those of a 300-dots-per-inch printer), their size on paper at every
// printer resolution, page breaks, and the rows in display order.
#include "picker_fixture.h"
#include "view/file_list_printing.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

// qpdf's own smart pointers are std::shared_ptr.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace pixavo::testing {
namespace {

// The list is laid out in dots of a 300-dots-per-inch printer; the printers of these tests have
// other resolutions unless a test says otherwise.
constexpr double points_per_dot = 72.0 / 300;
// A value other than 300 shows whether layout dots are converted to printer dots: 140 layout dots
// are 33.6 points, but taken as printer dots they would come out as 14 points.
constexpr int printer_dots_per_inch = 720;

// A box on a page in points, from the page's top left corner.
struct Box {
    double left;
    double top;
    double right;
    double bottom;
};

// x and y repeat the left and top of the box, for the tests that look only at where a word begins.
struct Word {
    double x;
    double y;
    std::string text;
    Box box;
};

struct PrintedPage {
    double width;
    double height;
    std::vector<Word> words;
};

// Collects what a shell command writes to standard output. The exit status is not looked at: a
// command that cannot run gives empty output, which the tests notice as missing pages or text.
std::string run_output(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        // Appending by length keeps exactly the bytes read; the buffer has no terminating zero.
        output.append(buffer, n);
    }
    ::pclose(pipe);
    return output;
}

// The value of the attribute `name="..."` of an XML start tag; empty when the tag has none.
std::string attribute(std::string_view tag, std::string_view name) {
    // The space before the name and the =" after it make the whole name match, not the end of a
    // longer one.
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
        // stod throws for text without a number and for one out of range; zero used characters
        // then lead to the failure below.
        used = 0;
    }
    // Text after the number counts as an error too: for "12pt" stod uses 2 of 4 characters. Empty
    // text needs its own check, because there both counts are 0.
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
    // Every '<' is visited in turn, so closing tags and other elements are met as well and simply
    // match neither case below.
    for (auto open = html.find('<'); open != std::string::npos; open = html.find('<', open + 1)) {
        const auto close = html.find('>', open);
        if (close == std::string::npos) {
            break;
        }
        // The view points into `html`, which must not change while the loop runs.
        const std::string_view tag(html.data() + open, close + 1 - open);
        // With the space in the pattern only start tags with attributes match, so "</page>" is
        // passed over.
        if (tag.starts_with("<page ")) {
            pages.push_back({number(tag, "width"), number(tag, "height"), {}});
        } else if (tag.starts_with("<word ") && !pages.empty()) {
            const auto end = html.find("</word>", close);
            if (end == std::string::npos) {
                ADD_FAILURE() << "a word without its end: " << tag;
                break;
            }
            const Box box{number(tag, "xMin"), number(tag, "yMin"), number(tag, "xMax"),
                          number(tag, "yMax")};
            // The word goes to the page opened last. Its text is taken as it stands in the HTML,
            // without decoding entities.
            pages.back().words.push_back(
                {box.left, box.top, html.substr(close + 1, end - close - 1), box});
        }
    }
    return pages;
}

// Finds the first word that equals the text as a whole, so "3" does not match "1003". When there
// is none it records a failure and returns null, which callers have to check before use. The
// pointer is valid only as long as the page is.
const Word* word(const PrintedPage& page, const std::string& text) {
    for (const auto& w : page.words) {
        if (w.text == text) {
            return &w;
        }
    }
    ADD_FAILURE() << "not printed: " << text;
    return nullptr;
}

// The boxes of the pictures drawn on every page, in points: each picture is the unit square
// mapped by the transformation in force where the page's content stream draws it.
class PictureBoxes : public QPDFObjectHandle::ParserCallbacks {
public:
    PictureBoxes(QPDFObjectHandle resources, double page_height)
        : resources_(std::move(resources)), page_height_(page_height) {}

    // In a content stream the operands come before their operator. They are gathered here until an
    // operator arrives, which then uses them.
    void handleObject(QPDFObjectHandle object) override {
        if (!object.isOperator()) {
            operands_.push_back(object);
            return;
        }
        const std::string op = object.getOperatorValue();
        if (op == "q") {
            // q and Q nest, so the matrices are kept on a stack; a Q without its q is ignored.
            saved_.push_back(matrix_);
        } else if (op == "Q" && !saved_.empty()) {
            matrix_ = saved_.back();
            saved_.pop_back();
        } else if (op == "cm" && operands_.size() == 6) {
            Matrix m{};
            for (std::size_t i = 0; i < 6; ++i) {
                m[i] = operands_[i].getNumericValue();
            }
            // The new matrix is applied before the one in force, so the order of the arguments
            // matters: under a scale of 0.1, a shift by 100 moves the picture by 10 points.
            matrix_ = multiply(m, matrix_);
        } else if (op == "Do" && operands_.size() == 1 && operands_[0].isName()) {
            QPDFObjectHandle picture = resources_.getKey("/XObject").getKey(operands_[0].getName());
            EXPECT_TRUE(picture.isStream()) << operands_[0].getName();
            // Do also draws forms; those are left out, and pictures inside them are not looked
            // for.
            if (picture.isStream() && picture.getDict().getKey("/Subtype").isName() &&
                picture.getDict().getKey("/Subtype").getName() == "/Image") {
                boxes.push_back(unit_square());
            }
        }
        // This has to follow every operator, also those not handled above, or left-over operands
        // would spoil the counts for the next cm or Do.
        operands_.clear();
    }
    void handleEOF() override {}

    // The boxes are in drawing order, which the resolution test relies on to tell the logo from
    // the rules.
    std::vector<Box> boxes;

private:
    using Matrix = std::array<double, 6>; // a b c d e f, as the cm operator takes them

    // Points are row vectors, so the product applies m first and then n. The third column is
    // always 0 0 1 and is left out, which is why only e and f have n's shift added.
    static Matrix multiply(const Matrix& m, const Matrix& n) {
        return {m[0] * n[0] + m[1] * n[2],        m[0] * n[1] + m[1] * n[3],
                m[2] * n[0] + m[3] * n[2],        m[2] * n[1] + m[3] * n[3],
                m[4] * n[0] + m[5] * n[2] + n[4], m[4] * n[1] + m[5] * n[3] + n[5]};
    }

    Box unit_square() const {
        // The box starts inside out, so the first corner replaces all four sides.
        Box box{1e9, 1e9, -1e9, -1e9};
        // All four corners are mapped because the matrix may flip or turn the square, and then no
        // fixed corner is the top left one.
        for (const auto& [u, v] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}}) {
            const double x = u * matrix_[0] + v * matrix_[2] + matrix_[4];
            // PDF measures y upwards from the bottom, while Box measures downwards from the top.
            // On a page 842 points high, a picture from y = 700 to y = 750 has its top at 92 and
            // its bottom at 142.
            const double y = page_height_ - (u * matrix_[1] + v * matrix_[3] + matrix_[5]);
            box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                   std::max(box.bottom, y)};
        }
        return box;
    }

    QPDFObjectHandle resources_;
    double page_height_;
    Matrix matrix_{1, 0, 0, 1, 0, 0};
    std::vector<Matrix> saved_;
    std::vector<QPDFObjectHandle> operands_;
};

// Gives one entry for each page, empty for a page without pictures, so the index agrees with that
// of printed_pages.
std::vector<std::vector<Box>> printed_pictures(const fs::path& pdf) {
    QPDF document;
    document.processFile(pdf.c_str());
    std::vector<std::vector<Box>> pages;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(document).getAllPages()) {
        const QPDFObjectHandle::Rectangle media = page.getMediaBox().getArrayAsRectangle();
        // A page may inherit its resources from its parent in the page tree; getAttribute finds
        // those too.
        PictureBoxes pictures(page.getAttribute("/Resources", false), media.ury - media.lly);
        page.parseContents(&pictures);
        pages.push_back(pictures.boxes);
    }
    return pages;
}

// Without margins, the default, positions on paper count from the corner of the sheet, so the
// tests can compare them with layout dots directly.
void pdf_printer(QPrinter& printer, const fs::path& file, int dots_per_inch = printer_dots_per_inch,
                 QMarginsF margins = {}) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(file.string()));
    printer.setResolution(dots_per_inch);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(margins, QPageLayout::Point);
}

std::vector<PrintedPage> print(const std::vector<PrintedRow>& rows, const fs::path& file) {
    QPrinter printer(QPrinter::HighResolution);
    pdf_printer(printer, file);
    // An ASSERT cannot be used in a function that returns a value, so after a failure the pages
    // are still read.
    EXPECT_TRUE(print_file_list(printer, rows));
    return printed_pages(file);
}

std::vector<PrintedRow> numbered_rows(int count) {
    std::vector<PrintedRow> rows;
    for (int i = 0; i < count; ++i) {
        // Row 7 becomes "/photos/p0007.jpg" with size "1007". Neither has a space, so pdftotext
        // gives each as one word, and every word differs from the others.
        rows.push_back(
            {QString("/photos/p%1.jpg").arg(i, 4, 10, QChar('0')), QString::number(1000 + i)});
    }
    return rows;
}

// Positions in points agree with layout dots within a little over one point (the font's
// side bearing and ascent rounding).
constexpr double near = 1.5;

class FileListPrintingTest : public PickerTest {};

TEST_F(FileListPrintingTest, TheHeadingAndTheLinesAreAtTheirDots) {
    const auto pages = print(numbered_rows(3), dir / "list.pdf");
    ASSERT_EQ(pages.size(), 1u);
    const PrintedPage& page = pages[0];
    // The second column begins at a third of the page width in whole dots. A4 is about 595 points
    // or 2480 dots wide, which gives dot 826, or 198.24 points.
    const int third = int(std::lround(page.width / points_per_dot)) / 3;

    const Word* title = word(page, "Pixavo_imgmill");
    ASSERT_TRUE(title);
    EXPECT_NEAR(title->x, 0, near);
    EXPECT_NEAR(title->y, 0, near);

    // Dots 140 and 200 are 33.6 and 48 points.
    const Word* label = word(page, "#");
    ASSERT_TRUE(label);
    EXPECT_NEAR(label->x, 140 * points_per_dot, near);
    EXPECT_NEAR(label->y, 200 * points_per_dot, near);
    const Word* count = word(page, "3");
    ASSERT_TRUE(count);
    EXPECT_NEAR(count->x, third * points_per_dot, near);
    EXPECT_NEAR(count->y, 200 * points_per_dot, near);

    // The distance between lines depends on the font, so it is measured from the first two lines,
    // and the third has to lie at twice that distance.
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

// At every printer resolution the list has the same size and places on paper, its lines are of a
// readable size (a 40-dot cell is 9.6 points), and every word and picture lies on the page, also
// with margins around the printable area.
TEST_F(FileListPrintingTest, EveryResolutionGivesTheSameReadablePageThatStaysOnThePaper) {
    // 36 points are 150 layout dots, by which everything moves right and down compared with the
    // tests without margins.
    constexpr double margin = 36; // half an inch on every side
    struct Printed {
        int dots_per_inch;
        std::vector<PrintedPage> pages;
        std::vector<std::vector<Box>> pictures;
    };
    // All four resolutions are printed before any comparison, because the reference is the second
    // one.
    std::vector<Printed> printed;
    for (const int dots_per_inch : {72, 300, 600, 1200}) {
        const fs::path file = dir / ("list-" + std::to_string(dots_per_inch) + ".pdf");
        QPrinter printer(QPrinter::HighResolution);
        pdf_printer(printer, file, dots_per_inch, {margin, margin, margin, margin});
        // If the printer had not taken the resolution, the runs would be alike and their agreement
        // would prove nothing.
        ASSERT_EQ(printer.resolution(), dots_per_inch);
        EXPECT_TRUE(print_file_list(printer, numbered_rows(250)));
        printed.push_back({dots_per_inch, printed_pages(file), printed_pictures(file)});
    }

    for (const Printed& p : printed) {
        SCOPED_TRACE(std::to_string(p.dots_per_inch) + " dots per inch");
        ASSERT_GE(p.pages.size(), 2u);
        // The pictures are looked up by page number below, so both lists need the same length.
        ASSERT_EQ(p.pictures.size(), p.pages.size());
        for (std::size_t n = 0; n < p.pages.size(); ++n) {
            const PrintedPage& page = p.pages[n];
            const auto on_page = [&](const Box& box, const std::string& what) {
                EXPECT_GE(box.left, 0) << what;
                EXPECT_GE(box.top, 0) << what;
                EXPECT_LE(box.right, page.width) << what;
                EXPECT_LE(box.bottom, page.height) << what;
            };
            for (const Word& w : page.words) {
                on_page(w.box, w.text);
                if (w.text.starts_with("/photos/")) {
                    // The bounds lie around the 9.6 points of a cell. Using layout dots as printer
                    // dots would miss them widely: 40 dots are 40 points at 72 dots per inch and
                    // 2.4 points at 1200.
                    const double height = w.box.bottom - w.box.top;
                    EXPECT_GT(height, 8.0) << w.text;
                    EXPECT_LT(height, 11.5) << w.text;
                }
            }
            for (const Box& picture : p.pictures[n]) {
                on_page(picture, "a picture");
            }
        }

        // The heading's places in layout dots from the printable area's corner.
        const PrintedPage& first = p.pages[0];
        const Word* label = word(first, "#");
        ASSERT_TRUE(label);
        EXPECT_NEAR(label->x, margin + 140 * points_per_dot, near);
        EXPECT_NEAR(label->y, margin + 200 * points_per_dot, near);
        // The count must be right before the three entries are used by index.
        ASSERT_EQ(p.pictures[0].size(), 3u) << "the logo and two rules";
        // The logo begins 100 dots below the margin, at 36 + 24 = 60 points, and is 90 dots or
        // 21.6 points wide.
        const Box& logo = p.pictures[0][0];
        EXPECT_NEAR(logo.left, margin, 0.1);
        EXPECT_NEAR(logo.top, margin + 100 * points_per_dot, 0.1);
        EXPECT_NEAR(logo.right - logo.left, 90 * points_per_dot, 0.1);
        // Both rules begin at 36 + 33.6 = 69.6 points and are 10 dots or 2.4 points thick. They
        // end 60 dots or 14.4 points before the right margin, at about 544.6 points on A4.
        for (const Box& rule : {p.pictures[0][1], p.pictures[0][2]}) {
            EXPECT_NEAR(rule.left, margin + 140 * points_per_dot, 0.1);
            EXPECT_NEAR(rule.bottom - rule.top, 10 * points_per_dot, 0.1);
            EXPECT_NEAR(rule.right, first.width - margin - 60 * points_per_dot, 0.5)
                << "a rule ends short of the printable area's right edge";
        }
    }

    // The same words and pictures at the same places, whatever the resolution.
    const Printed& reference = printed[1]; // 300 dots per inch
    for (const Printed& p : printed) {
        SCOPED_TRACE(std::to_string(p.dots_per_inch) + " dots per inch");
        ASSERT_EQ(p.pages.size(), reference.pages.size());
        for (std::size_t n = 0; n < p.pages.size(); ++n) {
            // Equal counts are required first, because the words are then compared pair by pair
            // through the same index.
            ASSERT_EQ(p.pages[n].words.size(), reference.pages[n].words.size());
            for (std::size_t i = 0; i < p.pages[n].words.size(); ++i) {
                const Word& w = p.pages[n].words[i];
                const Word& r = reference.pages[n].words[i];
                EXPECT_EQ(w.text, r.text);
                EXPECT_NEAR(w.box.left, r.box.left, 0.5) << w.text;
                EXPECT_NEAR(w.box.top, r.box.top, 0.5) << w.text;
                EXPECT_NEAR(w.box.right, r.box.right, 0.5) << w.text;
                EXPECT_NEAR(w.box.bottom, r.box.bottom, 0.5) << w.text;
            }
            ASSERT_EQ(p.pictures[n].size(), reference.pictures[n].size());
            for (std::size_t i = 0; i < p.pictures[n].size(); ++i) {
                EXPECT_NEAR(p.pictures[n][i].left, reference.pictures[n][i].left, 0.1);
                EXPECT_NEAR(p.pictures[n][i].top, reference.pictures[n][i].top, 0.1);
                EXPECT_NEAR(p.pictures[n][i].right, reference.pictures[n][i].right, 0.1);
                EXPECT_NEAR(p.pictures[n][i].bottom, reference.pictures[n][i].bottom, 0.1);
            }
        }
    }
}

TEST_F(FileListPrintingTest, ALongListIsOneDocumentWithEveryPage) {
    constexpr int count = 700;
    const auto pages = print(numbered_rows(count), dir / "long.pdf");
    ASSERT_GE(pages.size(), 3u);
    // The number runs on across the pages, so a row that is lost, repeated or out of order at a
    // page break shows up as a wrong text.
    int next = 0;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        bool first = true;
        for (const Word& w : pages[p].words) {
            // This passes over the heading and the sizes; only paths begin this way.
            if (w.text.rfind("/photos/", 0) != 0) {
                continue;
            }
            char expected[32];
            std::snprintf(expected, sizeof expected, "/photos/p%04d.jpg", next);
            EXPECT_EQ(w.text, expected);
            ++next;
            if (first && p > 0) {
                // Dot 50 is 12 points. The first page is left out because its lines start below
                // the heading, at dot 300.
                EXPECT_NEAR(w.y, 50 * points_per_dot, near) << "later pages begin at dot 50";
            }
            first = false;
            // y is the top of the word, so 4 points of its height are added before comparing with
            // the page's end.
            EXPECT_LT(w.y + 4, pages[p].height) << "no line runs past the page";
        }
        if (p > 0) {
            // The title belongs to the first page only.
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
        // The first line would begin at dot 300, which is 72 points; every word has to begin above
        // 70.5 points, so nothing is printed where files would be.
        EXPECT_LT(w.y, 300 * points_per_dot - near) << w.text;
    }
}

TEST_F(FileListPrintingTest, TheDialogPrintsEveryRowInDisplayOrder) {
    // By size the files run b, c, a, which is neither the order of their names nor the order in
    // which they are made, so the printed order can be told from both.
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
        // The paths begin with the temporary folder, so the marker is looked for anywhere in the
        // word and not only at its beginning.
        if (w.text.find("/src/") != std::string::npos) {
            printed.push_back(w.text);
        }
    }
    // The dialog's own order is the measure here, so the test does not depend on which way the
    // click sorts.
    EXPECT_EQ(printed, shown_paths());
    EXPECT_EQ(printed.size(), 3u) << "unticked rows are printed too";
    // The number in the heading counts the unticked row as well.
    ASSERT_TRUE(word(pages[0], "3"));
}

} // namespace
} // namespace pixavo::testing
