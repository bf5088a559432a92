// The image library's limits and folder: the limits the converter chooses, the policy that sets
// them, the folder that holds the pixel caches and its removal, and the message of a failed write.
#include "gradient_jpeg.h"
#include "library/jpeg_reader.h"
#include "library/library_folder.h"
#include "library/magick_handles.h"
#include "library/resource_limits.h"
#include "placing/output_writer.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <optional>

namespace pixavo::testing {
// This points at a local object of main in library_resources_main.cpp, set before the tests run,
// so it is valid for as long as any test runs.
extern const LibraryResources* started_resources;
} // namespace pixavo::testing

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::entry_names;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The 64-bit suffix matters for the products below: 16 * GiB is 2^34, more than 32 bits can hold.
constexpr std::uint64_t GiB = 1ull << 30;
constexpr std::uint64_t MiB = 1ull << 20;

// Files whose names begin with "magick-", the library's temporary files, anywhere in `folder`.
std::vector<fs::path> cache_files_in(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code error;
    // The calls with an error code do not throw. The walk ends at the first error with what it has
    // found so far, so an empty result can also mean that the folder could not be read.
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // Searching backwards from position 0 makes this a test of the beginning only:
        // "magick-AbCd" matches, while "imagemagick-Stale1" does not, although it has "magick-"
        // inside.
        if (it->path().filename().string().rfind("magick-", 0) == 0) {
            found.push_back(it->path());
        }
    }
    return found;
}

// Puts an environment variable back as it was when the scope ends.
class KeptVariable {
public:
    explicit KeptVariable(const char* name) : name_(name) {
        // The value is copied because a later setenv may overwrite the text that getenv points to.
        // A variable that is not set leaves value_ empty, which differs from one set to empty
        // text.
        if (const char* value = std::getenv(name)) {
            value_ = value;
        }
    }
    ~KeptVariable() {
        // A variable that did not exist is removed again, not set to empty text.
        if (value_) {
            ::setenv(name_, value_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive this object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> value_;
};

// Lowers the library's limits in this process for one test, then puts them back.
class LoweredLimits {
public:
    LoweredLimits(MagickSizeType memory, MagickSizeType map, MagickSizeType disk) {
        for (const auto& [type, value] :
             {std::pair{MemoryResource, memory}, std::pair{MapResource, map},
              std::pair{DiskResource, disk}}) {
            // The old limit has to be read before the new one is set, or the destructor would put
            // back the lowered value.
            kept_.emplace_back(type, GetMagickResourceLimit(type));
            SetMagickResourceLimit(type, value);
        }
    }
    // The limits hold for the whole process, so this also has to run when a failed ASSERT leaves a
    // test early; otherwise later tests would work with the lowered values.
    ~LoweredLimits() {
        for (const auto& [type, value] : kept_) {
            SetMagickResourceLimit(type, value);
        }
    }

private:
    std::vector<std::pair<ResourceType, MagickSizeType>> kept_;
};

TEST(ResourceLimits, FollowTheMachineAndTheConversionsAtOnce) {
    struct Case {
        MachineFigures machine;
        unsigned conversions;
        ResourceLimits expected;
    };
    // The expected values follow from half the memory and all of the free disk, shared among the
    // conversions: 16 GiB and 4 conversions give 8 / 4 = 2 GiB of memory and map, and 100 / 4 = 25
    // GiB of disk. The area is the memory limit divided by 8 bytes a pixel, here GiB / 4 pixels.
    // Zero conversions count as one.
    const Case cases[] = {
        {{16 * GiB, 100 * GiB}, 1, {8 * GiB, 8 * GiB, GiB, 100 * GiB, 65500, 65500}},
        {{16 * GiB, 100 * GiB}, 4, {2 * GiB, 2 * GiB, GiB / 4, 25 * GiB, 65500, 65500}},
        {{16 * GiB, 100 * GiB}, 0, {8 * GiB, 8 * GiB, GiB, 100 * GiB, 65500, 65500}},
        // Unknown figures leave the system's limits; the sides are always those of a JPEG.
        {{std::nullopt, 10 * GiB},
         2,
         {std::nullopt, std::nullopt, std::nullopt, 5 * GiB, 65500, 65500}},
        {{4 * GiB, std::nullopt}, 2, {GiB, GiB, GiB / 8, std::nullopt, 65500, 65500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.conversions));
        const ResourceLimits limits = limits_for(c.machine, c.conversions);
        EXPECT_EQ(limits.memory, c.expected.memory);
        EXPECT_EQ(limits.map, c.expected.map);
        EXPECT_EQ(limits.area, c.expected.area);
        EXPECT_EQ(limits.disk, c.expected.disk);
        EXPECT_EQ(limits.width, c.expected.width);
        EXPECT_EQ(limits.height, c.expected.height);
    }
    // Two conversions on a machine with 2 GiB to give: a 120-megapixel photo (8 bytes a pixel)
    // does not fit in memory, so it goes to a file; with 4 GiB it stays in memory.
    EXPECT_LT(*limits_for({2 * GiB, 100 * GiB}, 2).memory, 120'000'000ull * 8);
    // The photo needs 960,000,000 bytes. From 2 GiB each of the two conversions gets 536,870,912
    // bytes, too few; from 4 GiB each gets 1,073,741,824 bytes and an area of 134,217,728 pixels,
    // enough for both checks.
    EXPECT_GE(*limits_for({4 * GiB, 100 * GiB}, 2).memory, 120'000'000ull * 8);
    EXPECT_GE(*limits_for({4 * GiB, 100 * GiB}, 2).area, 120'000'000ull);
}

TEST(ResourceLimits, MachineMemoryFromMeminfo) {
    // MemAvailable is preferred and MemTotal is the fallback, also when the first name is merely
    // the beginning of a longer one or has no number after it. The figures are in units of 1024
    // bytes. A number too large for 64 bits gives no value, as an empty text does.
    const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
        {"MemTotal:       24683500 kB\nMemFree:        23944168 kB\nMemAvailable:   24232260 kB\n",
         24232260ull * 1024},
        {"MemTotal:        2000000 kB\nMemFree:          100000 kB\n", 2000000ull * 1024},
        {"MemAvailableX:  5 kB\nMemTotal: 7 kB", 7 * 1024},
        {"MemAvailable: lots\nMemTotal: 7 kB\n", 7 * 1024},
        {"MemTotal: 99999999999999999999 kB\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(memory_from_meminfo(text), expected);
    }
    // The figures of the machine that runs the test are not known beforehand, so only their
    // presence is checked, and that the memory is not zero.
    const MachineFigures here = measure_machine(fs::temp_directory_path());
    EXPECT_TRUE(here.memory && *here.memory > 0);
    EXPECT_TRUE(here.free_disk.has_value());
}

TEST(ResourceLimits, PolicyNamesTheFolderAndTheKnownLimitsOnly) {
    // The disk limit is left unknown here, so the policy must have no line for it, not a line with
    // a zero.
    const ResourceLimits limits{2 * GiB, 3 * GiB, 250'000'000, std::nullopt, 65500, 65500};
    const std::string text = policy_text(limits, "/tmp/a&b \"c\" <d> \\e\\");
    // In the path only the double quote and the backslash get a backslash before them; &, < and >
    // stay as they are. Limits are written as plain numbers, 2 * GiB as 2147483648.
    EXPECT_EQ(text, "<policymap>\n"
                    "  <policy domain=\"resource\" name=\"temporary-path\" "
                    "value=\"/tmp/a&b \\\"c\\\" <d> \\\\e\\\\\"/>\n"
                    "  <policy domain=\"resource\" name=\"memory\" value=\"2147483648\"/>\n"
                    "  <policy domain=\"resource\" name=\"map\" value=\"3221225472\"/>\n"
                    "  <policy domain=\"resource\" name=\"area\" value=\"250000000\"/>\n"
                    "  <policy domain=\"resource\" name=\"width\" value=\"65500\"/>\n"
                    "  <policy domain=\"resource\" name=\"height\" value=\"65500\"/>\n"
                    "</policymap>\n");
}

// This program started the library as the converter does (library_resources_main.cpp).
TEST(StartedLibrary, TakesTheLimitsOfItsPolicyAndKeepsTheSystemRules) {
    ASSERT_NE(testing::started_resources, nullptr);
    const LibraryFolder& folder = testing::started_resources->folder();
    ASSERT_TRUE(folder.ready()) << folder.message();
    const ResourceLimits& limits = testing::started_resources->limits();
    // Each of these is dereferenced below, so an unknown figure has to stop the test here.
    ASSERT_TRUE(limits.memory && limits.map && limits.area && limits.disk);
    EXPECT_EQ(GetMagickResourceLimit(MemoryResource), *limits.memory);
    EXPECT_EQ(GetMagickResourceLimit(MapResource), *limits.map);
    EXPECT_EQ(GetMagickResourceLimit(AreaResource), *limits.area);
    EXPECT_EQ(GetMagickResourceLimit(DiskResource), *limits.disk);
    EXPECT_EQ(GetMagickResourceLimit(WidthResource), 65500u);
    EXPECT_EQ(GetMagickResourceLimit(HeightResource), 65500u);
    // The coder rules of the system policy still hold: PDF may be written (the converter grants
    // that itself) but not read.
    EXPECT_TRUE(IsRightsAuthorized(CoderPolicyDomain, WritePolicyRights, "PDF"));
    // Nothing in this program denies reading PDF, so the refusal has to come from the policy of
    // the system the test runs on.
    EXPECT_FALSE(IsRightsAuthorized(CoderPolicyDomain, ReadPolicyRights, "PDF"));

    // A picture that is not kept in memory is cached in a file of the library folder, which goes
    // with the picture.
    const std::unique_ptr<char, void* (*)(void*)> temporary_path(GetPolicyValue("temporary-path"),
                                                                 RelinquishMagickMemory);
    ASSERT_NE(temporary_path, nullptr);
    // The folder's name has quotes, backslashes and angle brackets in it (see main), so equality
    // here shows that the escaping in the policy survives the library's own parser.
    EXPECT_EQ(temporary_path.get(), folder.path().string());
    // Only the memory limit drops to zero; map and disk keep their present values, so the pixels
    // still have a file to go to. Being declared before the picture, the limits are put back after
    // it is gone.
    const LoweredLimits no_memory(0, GetMagickResourceLimit(MapResource),
                                  GetMagickResourceLimit(DiskResource));
    const auto info = magick::make_image_info();
    magick::ImageList picture(AcquireImage(info.get()));
    ASSERT_NE(SetImageExtent(picture.first(), 1000, 1000), MagickFalse);
    ASSERT_NE(SetImageBackgroundColor(picture.first()), MagickFalse);
    const auto files = cache_files_in(folder.path());
    ASSERT_EQ(files.size(), 1u);
    // At 8 bytes a pixel the cache of 1000 by 1000 pixels takes at least 8,000,000 bytes.
    EXPECT_GE(fs::file_size(files[0]), 1000u * 1000u * 8u);
    // The picture is released by hand because its file can be seen to go only while the test is
    // still running.
    picture.reset();
    EXPECT_TRUE(cache_files_in(folder.path()).empty());
}

TEST(LibraryFolder, HoldsThePolicyAndGoesWithEverythingInIt) {
    // This comes before the setenv and before any folder is made, because both change the
    // variable. As the first local it is also destroyed last.
    const KeptVariable kept("MAGICK_CONFIGURE_PATH");
    ::setenv("MAGICK_CONFIGURE_PATH", "/etc/mine", 1);
    TempDir temp;
    const ResourceLimits limits = limits_for({8 * GiB, 10 * GiB}, 2);
    fs::path made;
    {
        // The inner scope ends the folder's life before the test does, so that its removal can be
        // checked; `made` keeps the path for that.
        const LibraryFolder folder(temp.path(), limits);
        ASSERT_TRUE(folder.ready()) << folder.message();
        made = folder.path();
        EXPECT_EQ(made.parent_path(), temp.path());
        EXPECT_EQ(made.filename().string().rfind("imagemagick-", 0), 0u);
        struct stat st {};
        // lstat does not follow links, so a link to a folder would fail the check for a folder
        // that comes next.
        ASSERT_EQ(::lstat(made.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(read_file(made / "policy.xml"), policy_text(limits, made));
        // The new folder comes first in the search path and the user's own entry stays behind it,
        // after a colon.
        EXPECT_EQ(std::string(std::getenv("MAGICK_CONFIGURE_PATH")), made.string() + ":/etc/mine");
        // This stands for a pixel cache the library left behind: the destructor has to remove a
        // folder that holds files it did not write itself.
        write_file(made / "magick-AbCd", "pixels");
    }
    EXPECT_FALSE(fs::exists(made));
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

TEST(LibraryFolder, StaleFoldersAreRemovedAndNothingElse) {
    const KeptVariable kept("MAGICK_CONFIGURE_PATH");
    TempDir temp;
    TempDir elsewhere;
    // The live folder has the same kind of name and the same parent as the stale ones below, so a
    // name alone must not be enough for removal.
    const LibraryFolder live(temp.path(), limits_for({8 * GiB, 10 * GiB}, 1));
    ASSERT_TRUE(live.ready()) << live.message();
    write_file(live.path() / "magick-live", "pixels");

    fs::create_directory(temp / "imagemagick-Stale1");
    write_file(temp / "imagemagick-Stale1" / "magick-old", "pixels");
    write_file(temp / "imagemagick-Stale1" / "policy.xml", "<policymap/>");
    fs::create_directory(temp / "imagemagick-Stale2");
    write_file(elsewhere / "magick-keep", "not ours");
    // The link has a matching name but leads to a folder outside; following it would delete
    // magick-keep there.
    fs::create_directory_symlink(elsewhere.path(), temp / "imagemagick-Link");
    write_file(temp / "imagemagick-File", "a file");
    write_file(temp / "magick-Other", "not in a library folder");

    // The result counts folders, not files: Stale1 with its two files and the empty Stale2 make 2.
    EXPECT_EQ(remove_stale_library_folders(temp.path()), 2);
    EXPECT_EQ(entry_names(temp.path()),
              (std::set<std::string>{live.path().filename().string(), "imagemagick-Link",
                                     "imagemagick-File", "magick-Other"}));
    EXPECT_TRUE(fs::exists(live.path() / "magick-live")) << "a living converter's folder stays";
    EXPECT_TRUE(fs::exists(elsewhere / "magick-keep")) << "a link is not followed";

    // A converter that starts removes the stale folders before it makes its own.
    fs::create_directory(temp / "imagemagick-Stale3");
    const LibraryFolder next(temp.path(), limits_for({8 * GiB, 10 * GiB}, 1));
    EXPECT_FALSE(fs::exists(temp / "imagemagick-Stale3"));
    EXPECT_TRUE(fs::exists(live.path()));
}

TEST(LibraryMessage, IsTheFirstErrorNotALaterConsequence) {
    struct Entry {
        ExceptionType severity;
        const char* reason;
    };
    struct Case {
        std::vector<Entry> thrown;
        std::string expected;
    };
    // The first error wins, warnings before it are passed over, and a warning is used only when
    // there is no error. The library numbers CoderError higher than CacheError and
    // ResourceLimitError, so choosing by the highest severity would report the consequence in the
    // first two cases.
    const Case cases[] = {
        {{{CacheError, "cache resources exhausted"}, {CoderError, "No IDATs written"}},
         "cache resources exhausted `x.png'"},
        {{{CorruptImageWarning, "premature end"},
          {ResourceLimitError, "memory allocation failed"},
          {CoderError, "No IDATs written"}},
         "memory allocation failed `x.png'"},
        {{{CoderWarning, "a warning"}}, "a warning `x.png'"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const auto exception = magick::make_exception();
        for (const Entry& entry : c.thrown) {
            ThrowMagickException(exception.get(), GetMagickModule(), entry.severity, entry.reason,
                                 "`%s'", "x.png");
        }
        const std::string message = magick::message_of(exception.get());
        // The library adds its source position after " @ ", which is cut off here. Without that
        // mark find gives npos and substr keeps the whole text, as in the case with nothing
        // thrown.
        EXPECT_EQ(message.substr(0, message.find(" @ ")), c.expected);
    }
}

TEST(LibraryMessage, AWriteThatRunsOutOfPixelCacheSaysSo) {
    TempDir dir;
    // A grey picture is read as a palette picture, which the PNG writer copies before it writes.
    ASSERT_TRUE(testing::write_gradient_jpeg(dir / "grey.jpg", 1000, 1000, true));
    const auto info = magick::make_image_info();
    JpegRead read = read_jpeg(info.get(), (dir / "grey.jpg").string());
    ASSERT_FALSE(read.images.empty()) << read.message;
    // The test depends on this: without a palette picture the writer would not need the copy that
    // is meant to fail.
    ASSERT_EQ(read.images.first()->storage_class, PseudoClass);

    // This failure is only a starting value, so that the result can be assigned inside the scope
    // below and read after the limits are back.
    Result<std::string> written = fail("not written");
    {
        // Room in memory for the picture that was read, and for nothing more anywhere.
        const LoweredLimits tight(GetMagickResource(MemoryResource) + 5 * MiB, 0, 0);
        // The copy needs about 1000 * 1000 * 8 = 8,000,000 bytes, but only 5 MiB (5,242,880 bytes)
        // are left in memory, and map and disk allow nothing.
        written = write_output(info.get(), read.images, {"PNG", (dir / "out.png").string()},
                               PlaceOptions{}, {});
    }
    ASSERT_FALSE(written);
    const std::string& message = written.error().message;
    // The message has to begin with the cause; the missing IDAT that the PNG writer reports
    // afterwards must not appear in it.
    EXPECT_EQ(message.rfind("cache resources exhausted", 0), 0u) << message;
    EXPECT_EQ(message.find("IDAT"), std::string::npos) << message;
    EXPECT_EQ(entry_names(dir.path()), std::set<std::string>{"grey.jpg"}) << "no output is left";
}

} // namespace
} // namespace pixavo
