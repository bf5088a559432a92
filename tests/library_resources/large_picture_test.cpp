// Pictures of about 100 megapixels through the converter program: they convert whole (also white
// ones in the smallest files their coding allows), and the library's pixel-cache files (magick-*)
// are gone after a normal end, after a stop, and after a kill once the next converter has started.
// Heavy: each picture is about 1 GB in the library.
#include "child_process.h"
#include "gradient_jpeg.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sstream>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::eventually;
using testing::read_file;
using testing::TempDir;
using testing::write_file;
using testing::write_gradient_jpeg;

constexpr auto conversion_time = std::chrono::minutes(30);

struct PixelSize {
    unsigned width = 0;
    unsigned height = 0;
    bool operator==(const PixelSize&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PixelSize& size) {
    return out << size.width << "x" << size.height;
}

std::string output_of(const std::string& command) {
    std::string text;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
            text += buffer.data();
        }
        ::pclose(pipe);
    }
    return text;
}

// The size of the picture in an output, found without the image library: the PNG header, what
// tiffinfo says of a TIFF, what pdfimages says of the picture on a PDF page.
PixelSize pixel_size(const fs::path& file) {
    PixelSize size;
    const std::string quoted = std::string("'").append(file.string()).append("'");
    if (file.extension() == ".png") {
        const std::string head = read_file(file).substr(0, 24);
        auto number = [&](std::size_t at) {
            unsigned value = 0;
            for (std::size_t i = at; i < at + 4 && i < head.size(); ++i) {
                value = value << 8 | static_cast<unsigned char>(head[i]);
            }
            return value;
        };
        if (head.size() == 24 && head.substr(12, 4) == "IHDR") {
            size = {number(16), number(20)};
        }
    } else if (file.extension() == ".tif") {
        const std::string info = output_of("tiffinfo " + quoted + " 2>/dev/null");
        if (const auto at = info.find("Image Width:"); at != std::string::npos) {
            std::sscanf(info.c_str() + at, "Image Width: %u Image Length: %u", &size.width,
                        &size.height);
        }
    } else if (file.extension() == ".pdf") {
        // page num type width height ...; the first two lines are the heading.
        std::istringstream lines(output_of("pdfimages -list " + quoted + " 2>/dev/null"));
        std::string line;
        for (int i = 0; i < 3 && std::getline(lines, line); ++i) {
        }
        std::istringstream fields(line);
        std::string page, num, type;
        fields >> page >> num >> type >> size.width >> size.height;
    }
    return size;
}

// An installed converter with a source, a target and a temporary folder of its own.
class LargePictures : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& folder : {install(), src(), out(), tmp()}) {
            fs::create_directories(folder);
        }
        fs::copy_file(PIXAVO_CONVERTER, install() / "Pixavo_imgmill");
        write_file(install() / "Pixavo_imgmill.ini", "[FOLDERS]\nsource=" + src().string() +
                                                         "\ntarget=" + out().string() +
                                                         "\n[PARAMS]\nimage_type=7\n");
    }

    fs::path install() const { return dir / "install"; }
    fs::path src() const { return dir / "src"; }
    fs::path out() const { return dir / "out"; }
    fs::path tmp() const { return dir / "tmp"; }
    fs::path private_folder() const {
        return tmp() / ("pixavo_imgmill-" + std::to_string(::geteuid()));
    }
    std::string log_text() const {
        const fs::path log = private_folder() / "pixavo_imgmill.log";
        return fs::exists(log) ? read_file(log) : "";
    }

    // `extra` variables besides PATH, HOME and TMPDIR.
    std::unique_ptr<ChildProcess> start(const std::vector<std::string>& args,
                                        const std::vector<std::string>& extra = {}) {
        std::vector<std::string> variables = {"PATH=/usr/bin:/bin", "HOME=" + dir.path().string(),
                                              "TMPDIR=" + tmp().string()};
        variables.insert(variables.end(), extra.begin(), extra.end());
        return std::make_unique<ChildProcess>((install() / "Pixavo_imgmill").string(), args,
                                              variables, (dir / "stderr.txt").string());
    }

    // The library's temporary files anywhere in the temporary folder, save `foreign`.
    std::vector<fs::path> cache_files(const std::string& foreign = {}) const {
        std::vector<fs::path> found;
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(tmp(), error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (name.rfind("magick-", 0) == 0 && name != foreign) {
                found.push_back(it->path());
            }
        }
        return found;
    }
    bool library_folder_left() const {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(private_folder(), error)) {
            if (entry.path().filename().string().rfind("imagemagick-", 0) == 0) {
                return true;
            }
        }
        return false;
    }

    TempDir dir;
};

// Kept out of memory so that the pixel cache is a file, as it is on a machine with less memory.
const std::vector<std::string> cache_in_files = {"MAGICK_MEMORY_LIMIT=16MiB"};

TEST_F(LargePictures, ConvertWholeAndLeaveNoPixelCache) {
    struct Case {
        const char* name;
        unsigned width;
        unsigned height;
        bool grey;
        std::vector<const char*> outputs;
    };
    const Case cases[] = {
        {"photo", 10000, 10000, false, {".png", ".tif", ".pdf"}},
        // Wider than the system policy allows, and kept as a palette picture (10 bytes a pixel).
        {"panorama", 20000, 5000, true, {".tif"}},
    };
    for (const Case& c : cases) {
        const fs::path source = src() / (std::string(c.name) + ".jpg");
        ASSERT_TRUE(write_gradient_jpeg(source, c.width, c.height, c.grey));
        for (const char* extension : c.outputs) {
            const fs::path output = out() / (std::string(c.name) + extension);
            SCOPED_TRACE(output.string());
            auto converter = start({source.string(), output.string()});
            EXPECT_EQ(converter->wait(conversion_time), 0);
            EXPECT_NE(log_text().find(source.string() + " converted\r\n"), std::string::npos)
                << log_text() << read_file(dir / "stderr.txt");
            EXPECT_EQ(pixel_size(output), (PixelSize{c.width, c.height}));
            EXPECT_TRUE(cache_files().empty());
            EXPECT_FALSE(library_folder_left());
        }
        fs::remove(source);
    }
}

// White pictures coded as the image library codes them (quality 75, Huffman tables made for the
// picture): their files are as small as 64 megapixels can be, and still convert.
TEST_F(LargePictures, UniformPicturesInTheSmallestFilesConvert) {
    for (const bool progressive : {false, true}) {
        const fs::path source = src() / (progressive ? "progressive.jpg" : "baseline.jpg");
        ASSERT_TRUE(testing::write_test_jpeg(
            source, 8000, 8000,
            {.uniform = true, .progressive = progressive, .optimize = true, .quality = 75}));
        const fs::path output = out() / (source.stem().string() + ".png");
        SCOPED_TRACE(output.string());
        auto converter = start({source.string(), output.string()});
        EXPECT_EQ(converter->wait(conversion_time), 0);
        EXPECT_NE(log_text().find(source.string() + " converted\r\n"), std::string::npos)
            << log_text() << read_file(dir / "stderr.txt");
        EXPECT_EQ(pixel_size(output), (PixelSize{8000, 8000}));
    }
}

TEST_F(LargePictures, StopDuringAConversionLeavesNoPixelCache) {
    // Two sources, so that a job with workers is stopped with theirs.
    ASSERT_TRUE(write_gradient_jpeg(src() / "one.jpg", 10000, 10000));
    fs::copy_file(src() / "one.jpg", src() / "two.jpg");
    auto converter = start({}, cache_in_files);
    ASSERT_TRUE(eventually([&] { return !cache_files().empty(); }, conversion_time))
        << log_text() << read_file(dir / "stderr.txt");
    ::kill(converter->pid(), SIGTERM);
    EXPECT_EQ(converter->wait(2min), 0);
    EXPECT_TRUE(cache_files().empty()) << cache_files().front();
    EXPECT_FALSE(library_folder_left());
}

TEST_F(LargePictures, AKilledConvertersPixelCacheGoesAtTheNextStart) {
    const std::string foreign = "magick-not-ours";
    write_file(tmp() / foreign, "a file of another program in the same temporary folder");
    ASSERT_TRUE(write_gradient_jpeg(src() / "one.jpg", 10000, 10000));
    auto killed =
        start({(src() / "one.jpg").string(), (out() / "one.png").string()}, cache_in_files);
    ASSERT_TRUE(eventually([&] { return !cache_files(foreign).empty(); }, conversion_time))
        << log_text() << read_file(dir / "stderr.txt");
    ::kill(killed->pid(), SIGKILL);
    EXPECT_EQ(killed->wait(2min), -SIGKILL);
    ASSERT_FALSE(cache_files(foreign).empty()) << "the kill left the pixel cache behind";

    ASSERT_TRUE(write_gradient_jpeg(src() / "small.jpg", 64, 48));
    auto next = start({(src() / "small.jpg").string(), (out() / "small.png").string()});
    EXPECT_EQ(next->wait(conversion_time), 0);
    EXPECT_TRUE(fs::exists(out() / "small.png"));
    EXPECT_TRUE(cache_files(foreign).empty()) << cache_files(foreign).front();
    EXPECT_FALSE(library_folder_left());
    EXPECT_TRUE(fs::exists(tmp() / foreign)) << "only the converter's own files are removed";
}

} // namespace
} // namespace pixavo
