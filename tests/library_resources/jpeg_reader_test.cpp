// The JPEG reader: files whose bytes cannot hold the picture they declare are refused before they
// are decoded, genuine pictures however small their files still read, messages and images name
// the file, and a file changed while it is read never ends the process.
#include "child_process.h"
#include "file_io.h"
#include "gradient_jpeg.h"
#include "library/jpeg_frame.h"
#include "library/jpeg_reader.h"
#include "library/magick_handles.h"
#include "sample_images.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::JpegCoding;
using testing::read_file;
using testing::TempDir;
using testing::write_file;
using testing::write_test_jpeg;

// Makes the frame header of a JPEG file declare `width` x `height` pixels.
void declare_size(const fs::path& file, unsigned width, unsigned height) {
    ASSERT_TRUE(testing::declare_jpeg_size(file, width, height));
}

// Cuts a JPEG file `kept` bytes after the header of its first scan.
void cut_after_scan_header(const fs::path& file, std::size_t kept) {
    const std::string bytes = read_file(file);
    const std::size_t at =
        testing::jpeg_segment_at(bytes, [](unsigned marker) { return marker == 0xDA; });
    ASSERT_NE(at, std::string::npos);
    const std::size_t data = at + static_cast<unsigned char>(bytes[at]) * 256u +
                             static_cast<unsigned char>(bytes[at + 1]);
    ASSERT_LT(data + kept, bytes.size());
    write_file(file, bytes.substr(0, data + kept));
}

struct Sample {
    const char* label;
    std::function<void(const fs::path&)> make;
    unsigned width = 0; // of the picture read; 0: the file is refused
    unsigned height = 0;
    // How a refused file is refused: before it is decoded, because its bytes cannot hold its
    // picture (null), or with the decoder's report.
    const char* report = nullptr;
};

const Sample samples[] = {
    // Refused: a few hundred bytes that declare 900 megapixels, in each Huffman process; a
    // header with no data at all; a large picture cut short long before its end.
    {"tiny baseline declaring 30000x30000",
     [](const fs::path& p) {
         ASSERT_TRUE(write_test_jpeg(p, 16, 16, {}));
         declare_size(p, 30000, 30000);
     }},
    {"tiny progressive declaring 30000x30000",
     [](const fs::path& p) {
         ASSERT_TRUE(write_test_jpeg(p, 16, 16, {.progressive = true}));
         declare_size(p, 30000, 30000);
     }},
    {"tiny grey baseline declaring 65000x65000",
     [](const fs::path& p) {
         ASSERT_TRUE(write_test_jpeg(p, 8, 8, {.grey = true}));
         declare_size(p, 65000, 65000);
     }},
    {"headers without data",
     [](const fs::path& p) {
         ASSERT_TRUE(write_test_jpeg(p, 3000, 2000, {}));
         cut_after_scan_header(p, 0);
     }},
    {"large picture with its first 50 KB of data",
     [](const fs::path& p) {
         ASSERT_TRUE(write_test_jpeg(p, 4000, 3000, {}));
         cut_after_scan_header(p, 50'000);
         declare_size(p, 10000, 10000);
     }},
    // Refused by the decoder: a large picture that stops before its end.
    {"large picture cut short",
     [](const fs::path& p) {
         ASSERT_TRUE(write_test_jpeg(p, 3000, 2000, {}));
         fs::resize_file(p, fs::file_size(p) * 3 / 5);
     },
     0, 0, "Premature end of JPEG file"},
    // Read: uniform pictures, whose files are as small as the coding allows, and photo-like ones.
    {"uniform baseline with tables made for it",
     [](const fs::path& p) {
         ASSERT_TRUE(
             write_test_jpeg(p, 2400, 2400, {.uniform = true, .optimize = true, .quality = 75}));
     },
     2400, 2400},
    {"uniform progressive",
     [](const fs::path& p) {
         ASSERT_TRUE(write_test_jpeg(
             p, 2400, 2400,
             {.uniform = true, .progressive = true, .optimize = true, .quality = 75}));
     },
     2400, 2400},
    {"uniform grey baseline",
     [](const fs::path& p) {
         ASSERT_TRUE(
             write_test_jpeg(p, 2000, 2000, {.grey = true, .uniform = true, .optimize = true}));
     },
     2000, 2000},
    {"uniform arithmetic-coded, far smaller than any Huffman coding",
     [](const fs::path& p) {
         ASSERT_TRUE(write_test_jpeg(p, 2400, 2400, {.uniform = true, .arithmetic = true}));
     },
     2400, 2400},
    {"progressive arithmetic-coded gradient",
     [](const fs::path& p) {
         ASSERT_TRUE(write_test_jpeg(p, 1000, 800, {.progressive = true, .arithmetic = true}));
     },
     1000, 800},
    {"photo-like", [](const fs::path& p) { ASSERT_TRUE(testing::make_jpeg(p, 640, 480)); }, 640,
     480},
};

TEST(JpegReader, RefusesWhatItsBytesCannotHoldAndReadsGenuinePictures) {
    TempDir dir;
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.label);
        const fs::path file = dir / "picture.jpg";
        sample.make(file);
        const auto info = magick::make_image_info();
        const JpegRead read = read_jpeg(info.get(), file.string());
        if (sample.width == 0) {
            EXPECT_TRUE(read.images.empty());
            const std::string expected =
                sample.report != nullptr
                    ? sample.report + std::string(" `") + file.string() + "'"
                    : " cannot come from " + std::to_string(fs::file_size(file)) + " bytes `" +
                          file.string() + "'";
            EXPECT_NE(read.message.find(expected), std::string::npos) << read.message;
            continue;
        }
        ASSERT_FALSE(read.images.empty()) << read.message;
        EXPECT_EQ(read.message, "");
        EXPECT_EQ(read.images.size(), 1u);
        EXPECT_EQ(read.images.first()->columns, sample.width);
        EXPECT_EQ(read.images.first()->rows, sample.height);
    }
}

TEST(JpegReader, FrameOfAFileAndTheFewestBytesItsDataTakes) {
    TempDir dir;
    const fs::path file = dir / "picture.jpg";
    // 4:2:0 colour: the luma component has the most blocks, 125 x 63 of them.
    ASSERT_TRUE(write_test_jpeg(file, 1000, 500, {.progressive = true}));
    const std::string bytes = read_file(file);
    const auto frame = read_jpeg_frame(bytes);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->width, 1000u);
    EXPECT_EQ(frame->height, 500u);
    EXPECT_TRUE(frame->progressive);
    EXPECT_FALSE(frame->arithmetic);
    EXPECT_EQ(frame->blocks, 125u * 63u);
    EXPECT_GT(frame->coded_bytes, fewest_coded_bytes(*frame));
    EXPECT_LT(frame->coded_bytes, bytes.size());
    EXPECT_TRUE(frame->ends);
    EXPECT_FALSE(read_jpeg_frame(bytes.substr(0, bytes.size() - 1))->ends);
    EXPECT_FALSE(read_jpeg_frame(bytes.substr(0, bytes.size() / 2))->ends);
    EXPECT_TRUE(read_jpeg_frame(bytes + "trailing bytes")->ends);

    // Whatever does not lead to a frame and a scan is left to the decoder.
    const std::size_t scan =
        testing::jpeg_segment_at(bytes, [](unsigned marker) { return marker == 0xDA; });
    ASSERT_NE(scan, std::string::npos);
    for (const std::string& other :
         {std::string(), std::string("\xFF\xD8", 2), bytes.substr(0, scan - 2),
          std::string("GIF89a"), bytes.substr(2)}) {
        EXPECT_FALSE(read_jpeg_frame(other).has_value()) << other.size();
    }
    // Bytes between segments are skipped as the decoder skips them.
    std::string stray = bytes;
    stray.insert(2, "\x01\x02\x03");
    EXPECT_EQ(read_jpeg_frame(stray)->blocks, frame->blocks);
}

TEST(JpegReader, MessagesAndImagesNameTheFileAndTheSettingsStay) {
    TempDir dir;
    ASSERT_TRUE(testing::make_jpeg(dir / "good.jpg", 64, 48));
    ASSERT_TRUE(testing::make_picture(dir / "png.jpg", 20, 20, "PNG"));
    const std::string good = read_file(dir / "good.jpg");
    // A name the library would take apart (format prefix, frame range) if it were given it.
    const std::string path = "PNG:" + (dir / "x[1] %d.jpg").string();
    const auto info = magick::make_image_info();
    magick::set_text(info->filename, "kept.png");
    magick::set_text(info->magick, "PNG");

    const JpegRead read = read_jpeg(info.get(), good, path);
    ASSERT_FALSE(read.images.empty()) << read.message;
    EXPECT_EQ(std::string(read.images.first()->filename), path);
    EXPECT_EQ(std::string(read.images.first()->magick_filename), path);
    EXPECT_EQ(std::string(read.images.first()->magick), "JPEG");
    EXPECT_EQ(std::string(info->filename), "kept.png");
    EXPECT_EQ(std::string(info->magick), "PNG");

    const std::string unreadable[] = {"", good.substr(0, good.size() / 2),
                                      read_file(dir / "png.jpg"),
                                      "not a picture at all, but long enough to be looked at"};
    for (const std::string& data : unreadable) {
        SCOPED_TRACE(data.size());
        const JpegRead refused = read_jpeg(info.get(), data, path);
        EXPECT_TRUE(refused.images.empty());
        EXPECT_NE(refused.message.find("`" + path + "'"), std::string::npos) << refused.message;
        EXPECT_EQ(refused.message.find("pixavo-jpeg-source"), std::string::npos) << refused.message;
        EXPECT_EQ(std::string(info->filename), "kept.png");
    }
}

// Writers put the picture's dates in some outputs (PNG text chunks): they are the file's, as when
// the library reads the file itself, so that converting the same file twice gives the same bytes.
TEST(JpegReader, ThePicturesDatesAreTheFiles) {
    TempDir dir;
    const fs::path file = dir / "dated.jpg";
    ASSERT_TRUE(testing::make_jpeg(file, 64, 48));
    const struct timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    const auto info = magick::make_image_info();
    magick::set_text(info->filename, "JPEG:" + file.string());
    const auto exception = magick::make_exception();
    const magick::ImageList by_library(ReadImage(info.get(), exception.get()));
    ASSERT_FALSE(by_library.empty());
    const JpegRead read = read_jpeg(info.get(), file.string());
    ASSERT_FALSE(read.images.empty()) << read.message;
    for (const char* property : {"date:modify", "date:create"}) {
        SCOPED_TRACE(property);
        const char* expected = GetImageProperty(by_library.first(), property);
        const char* got = GetImageProperty(read.images.first(), property);
        ASSERT_NE(expected, nullptr);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(std::string(got), expected);
    }
    EXPECT_EQ(std::string(GetImageProperty(read.images.first(), "date:modify")).substr(0, 10),
              "2001-09-09");
}

// A file rewritten and cut short over and over while it is read: every read gives the picture or
// a message, and the process lives on (a reader that mapped the file would die of SIGBUS when a
// page it reads is cut off).
TEST(JpegReader, AFileChangedWhileReadNeverEndsTheProcess) {
    TempDir dir;
    const fs::path file = dir / "changing.jpg";
    ASSERT_TRUE(testing::make_jpeg(file, 1600, 1200));
    const std::string whole = read_file(file);
    ASSERT_GT(whole.size(), 300'000u);

    testing::ForkedChild reader([&] {
        std::atomic<bool> done = false;
        std::thread writer([&] {
            const UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CLOEXEC));
            // Whole for a moment, then cut short (at a different place each time) for another.
            for (std::size_t round = 0; !done; ++round) {
                const std::size_t cut = (round * 7919) % whole.size();
                if (!write_at(fd.get(), reinterpret_cast<const unsigned char*>(whole.data()),
                              whole.size(), 0)) {
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                if (::ftruncate(fd.get(), static_cast<off_t>(cut)) != 0) {
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        int wrong = 0;
        for (int i = 0; i < 30; ++i) {
            const auto info = magick::make_image_info();
            const JpegRead read = read_jpeg(info.get(), file.string());
            if (read.images.empty() == read.message.empty()) {
                ++wrong;
            }
        }
        done = true;
        writer.join();
        return wrong == 0 ? 0 : 1;
    });
    ASSERT_TRUE(reader.started());
    EXPECT_EQ(reader.wait(), 0)
        << "-1: ended by a signal; 1: a read gave neither picture nor message";
}

} // namespace
} // namespace pixavo
