/*
 * Exercises reading and writing of settings files in INI form, from parsing one number up to
 * several processes sharing a file. Most tests write a file byte by byte, call the readers or
 * writers, and compare values or the whole file text, so that layout, line ends and untouched
 * lines are covered as well. Reading falls back to a default, while the checked variants also give
 * a message saying why a file was refused. Later tests use forked children for cases that need
 * another user, a guard against hanging, or true concurrency.
 */
#include "child_process.h"
#include "profile.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <set>
#include <string>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::entry_names;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(ParseProfileInt, Cases) {
    struct Case {
        const char* text;
        std::optional<int> expected;
    };
    // Blank text gives no value, whereas text without a leading number gives 0, and callers can
    // tell the two apart. Leading blanks are skipped and parsing stops at the first character that
    // does not fit, so "1.9" is 1. Numbers out of range stop at the limits: 99999999999 becomes
    // INT_MAX.
    const Case cases[] = {
        {"12", 12},
        {" 12abc", 12},
        {"\t7", 7},
        {"-3", -3},
        {"+4", 4},
        {"x", 0},
        {"-", 0},
        {"1.9", 1},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_profile_int(c.text), c.expected) << '"' << c.text << '"';
    }
}

// A file as a person would write it by hand.
constexpr const char* hand_written = "; settings written by hand\n"
                                     "[Folders]\n"
                                     "Source = /home/ann/photos \n"
                                     "TARGET=\"/home/ann/out\"\n"
                                     "\n"
                                     "[params]\n"
                                     "IMAGE_TYPE=7\n"
                                     "scan_delay= 12abc\n"
                                     "recurse=\n"
                                     "density=x\n"
                                     "unknown_key=kept\n"
                                     "size=640x480\n"
                                     "no equals sign here\n";

TEST(Profile, HandWrittenFileIsReadWithoutRegardToCase) {
    TempDir dir;
    const fs::path ini = dir / "settings.ini";
    write_file(ini, hand_written);

    // The file has a blank after `photos`, which is not part of the value.
    EXPECT_EQ(read_text(ini, "FOLDERS", "source"), "/home/ann/photos");
    // The quotes around the value in the file are taken off.
    EXPECT_EQ(read_text(ini, "folders", "Target"), "/home/ann/out");
    EXPECT_EQ(read_int(ini, "PARAMS", "image_type", 1), 7);
    // The stored text is " 12abc", so the number rules of `parse_profile_int` hold for values from
    // a file too.
    EXPECT_EQ(read_int(ini, "PARAMS", "scan_delay", 1), 12);
    EXPECT_EQ(read_int(ini, "PARAMS", "recurse", 5), 5);   // empty value: default
    EXPECT_EQ(read_int(ini, "PARAMS", "density", 150), 0); // no digit: 0
    EXPECT_EQ(read_int(ini, "PARAMS", "absent", -8), -8);
    EXPECT_EQ(read_text(ini, "PARAMS", "size"), "640x480");
    EXPECT_EQ(read_text(ini, "PARAMS", "recurse", "dflt"), "dflt");
    EXPECT_EQ(read_text(ini, "PARAMS", "source", "dflt"), "dflt"); // other section
    // A missing file is no error for this reader and just yields the default.
    EXPECT_EQ(read_text(dir / "missing.ini", "FOLDERS", "source", "none"), "none");
}

TEST(Profile, CrlfFileIsReadAndKeepsItsLineEnds) {
    TempDir dir;
    const fs::path ini = dir / "crlf.ini";
    write_file(ini, "[PARAMS]\r\nimage_type=10\r\n");
    EXPECT_EQ(read_int(ini, "PARAMS", "image_type", 1), 10);
    EXPECT_EQ(read_text(ini, "PARAMS", "image_type"), "10");

    ASSERT_TRUE(write_text(ini, "PARAMS", "scan", "1"));
    ASSERT_TRUE(write_text(ini, "PNG", "quality", "75"));
    // Added lines take over the CRLF of the file, including the empty line set before a new
    // section. A plain newline here would leave the file with mixed line ends.
    EXPECT_EQ(read_file(ini), "[PARAMS]\r\nimage_type=10\r\nscan=1\r\n\r\n[PNG]\r\nquality=75\r\n");
}

TEST(Profile, WriteKeepsEveryOtherLine) {
    TempDir dir;
    const fs::path ini = dir / "settings.ini";
    write_file(ini, hand_written);

    ASSERT_TRUE(write_text(ini, "params", "Image_Type", "10")); // replaced where it stands
    ASSERT_TRUE(write_text(ini, "FOLDERS", "move_path", "/m")); // appended to its section
    ASSERT_TRUE(write_text(ini, "PROCESS", "ID", ""));          // new section, empty value

    // The replaced key takes the spelling of the caller, `Image_Type`, while the header `[params]`
    // keeps its own. `move_path` goes right after the last key of its section, ahead of the empty
    // line, so the gap between sections stays.
    EXPECT_EQ(read_file(ini), "; settings written by hand\n"
                              "[Folders]\n"
                              "Source = /home/ann/photos \n"
                              "TARGET=\"/home/ann/out\"\n"
                              "move_path=/m\n"
                              "\n"
                              "[params]\n"
                              "Image_Type=10\n"
                              "scan_delay= 12abc\n"
                              "recurse=\n"
                              "density=x\n"
                              "unknown_key=kept\n"
                              "size=640x480\n"
                              "no equals sign here\n"
                              "\n"
                              "[PROCESS]\n"
                              "ID=\n");
    // A key written with an empty value reads like an absent one, so writing "" is a way to clear
    // a setting.
    EXPECT_EQ(read_text(ini, "PROCESS", "ID", "dflt"), "dflt");
    EXPECT_EQ(read_int(ini, "PROCESS", "ID", 0), 0);
}

TEST(Profile, MissingFileIsCreatedAtTheFirstWrite) {
    TempDir dir;
    const fs::path ini = dir / "new.ini";
    ASSERT_TRUE(write_text(ini, "PROCESS", "ID", ""));
    // The empty line before a new section is left out when the section opens the file.
    EXPECT_EQ(read_file(ini), "[PROCESS]\nID=\n");
    ASSERT_TRUE(write_text(ini, "PROCESS", "ID", "4242"));
    EXPECT_EQ(read_int(ini, "PROCESS", "ID", 0), 4242);
}

TEST(Profile, ValuesReadBackExactlyAsWritten) {
    TempDir dir;
    const fs::path ini = dir / "values.ini";
    // Reading strips outer blanks and a pair of quotes, so values that have these themselves are
    // the hard cases. The writer must store them in a form that survives the stripping, down to a
    // single quote character.
    const std::string values[] = {
        "plain", " leading and trailing ", "\"quoted\"", "a\"b",
        "x=y;z", "/Été/写真/[1] 100%",     "\"",
    };
    for (const auto& v : values) {
        ASSERT_TRUE(write_text(ini, "S", "k", v)) << v;
        EXPECT_EQ(read_text(ini, "S", "k"), v);
    }
}

TEST(Profile, RefusesWhatWouldBreakTheLayout) {
    TempDir dir;
    const fs::path ini = dir / "refuse.ini";
    // A line break would split the value over two lines, `a=b` would read back as key `a`, and
    // `S]` would close the header early. None of the calls may leave any text in the file.
    EXPECT_FALSE(write_text(ini, "S", "k", "two\nlines"));
    EXPECT_FALSE(write_text(ini, "S", "k", "cr\rhere"));
    EXPECT_FALSE(write_text(ini, "S", "a=b", "v"));
    EXPECT_FALSE(write_text(ini, "S]", "k", "v"));
    EXPECT_FALSE(write_text(ini, "S", "", "v"));
    EXPECT_EQ(read_file(ini), "");
}

TEST(Profile, WriteFailsWhereTheFolderCannotBeWritten) {
    TempDir dir;
    // Writing creates a missing file but not the folders above it.
    EXPECT_FALSE(write_text(dir / "no/such/folder/x.ini", "S", "k", "v"));
    fs::create_directory(dir / "is-a-folder.ini");
    EXPECT_FALSE(write_text(dir / "is-a-folder.ini", "S", "k", "v"));
}

TEST(Profile, ALinkIsNeitherFollowedNorReplaced) {
    TempDir dir;
    write_file(dir / "real.ini", "[S]\nk=real\n");
    fs::create_symlink(dir / "real.ini", dir / "link.ini");
    // The link counts as unreadable although its target is a good file, so the default comes back
    // instead of `real`.
    EXPECT_EQ(read_text(dir / "link.ini", "S", "k", "none"), "none");
    EXPECT_FALSE(write_text(dir / "link.ini", "S", "k", "changed"));
    EXPECT_EQ(read_file(dir / "real.ini"), "[S]\nk=real\n");
}

TEST(Profile, KeepsTheFilePermissions) {
    TempDir dir;
    const fs::path ini = dir / "perm.ini";
    write_file(ini, "[S]\n");
    ::chmod(ini.c_str(), 0640);
    ASSERT_TRUE(write_text(ini, "S", "k", "v"));
    struct stat st {};
    ASSERT_EQ(::stat(ini.c_str(), &st), 0);
    // The mask drops the file type from st_mode and keeps the permission bits with setuid, setgid
    // and sticky.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(Profile, ByteOrderMarkIsReadAndKept) {
    TempDir dir;
    const fs::path ini = dir / "bom.ini";
    // The three bytes of the mark stand directly before the first header. If they were taken as
    // part of that line, `[FOLDERS]` would not be recognised and its keys would be lost.
    write_file(ini, "\xEF\xBB\xBF[FOLDERS]\r\nsource=/photos\r\n");
    EXPECT_EQ(read_text(ini, "FOLDERS", "source"), "/photos");

    ASSERT_TRUE(write_text(ini, "folders", "target", "/out"));
    EXPECT_EQ(read_file(ini), "\xEF\xBB\xBF[FOLDERS]\r\nsource=/photos\r\ntarget=/out\r\n")
        << "the key joins the first section instead of a second one";
}

// A settings file of the size limit: a section, a key and comment lines up to the size.
std::string settings_text_of_size(std::size_t size) {
    std::string text = "[S]\nk=v\n";
    // Each round adds exactly 64 bytes: a semicolon, 62 letters and a newline.
    while (text.size() + 64 <= size) {
        text += ";" + std::string(62, 'x') + "\n";
    }
    // The last comment line fills the rest, less 2 bytes for its semicolon and newline. For size
    // 100 the text is 8 + 64 = 72 bytes, so the filling is 26 and 72 + 1 + 26 + 1 = 100. At least
    // 2 bytes must remain after the loop, or the unsigned subtraction wraps.
    const std::size_t filling = size - text.size() - 2;
    text.append(";").append(filling, 'x').append("\n");
    return text;
}

TEST(Profile, AFileThatCannotBeReadSaysWhy) {
    TempDir dir;
    write_file(dir / "real.ini", "[S]\nk=v\n");
    fs::create_symlink(dir / "real.ini", dir / "link.ini");
    fs::create_directory(dir / "folder.ini");
    ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0644), 0);
    // One byte over the limit is the smallest size to be refused. The file of exactly the limit,
    // further down, must still be read.
    write_file(dir / "large.ini", settings_text_of_size(largest_profile_size + 1));
    struct Case {
        const char* name;
        std::string says;
    };
    const Case cases[] = {
        {"link.ini", "is a link"},
        {"folder.ini", std::strerror(EISDIR)},
        {"fifo.ini", "not a regular file"},
        {"large.ini", "larger than 4 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto loaded = load_profile_checked(dir / c.name);
        ASSERT_FALSE(loaded);
        // The message has to give both the reason and the full path, so that it is of use on its
        // own.
        EXPECT_NE(loaded.error().message.find(c.says), std::string::npos) << loaded.error().message;
        EXPECT_NE(loaded.error().message.find((dir / c.name).string()), std::string::npos)
            << loaded.error().message;
        EXPECT_EQ(loaded.error().message.find('\n'), std::string::npos) << "one line";
        // The plain reader meets the same refusal but shows it only as the default.
        EXPECT_EQ(read_text(dir / c.name, "S", "k", "none"), "none");
    }
    write_file(dir / "limit.ini", settings_text_of_size(largest_profile_size));
    ASSERT_EQ(fs::file_size(dir / "limit.ini"), largest_profile_size);
    EXPECT_EQ(read_text(dir / "limit.ini", "S", "k"), "v") << "a file of the limit is read";
    // Absence is a success with an empty document, unlike the refusals above, so a first start
    // without settings needs no special handling.
    const auto absent = load_profile_checked(dir / "absent.ini");
    ASSERT_TRUE(absent) << "an absent file is an empty one";
    EXPECT_EQ(read_text(*absent, "S", "k", "none"), "none");
    const auto real = load_profile_checked(dir / "real.ini");
    ASSERT_TRUE(real) << real.error().message;
    EXPECT_EQ(read_text(*real, "S", "k"), "v");
}

using testing::ForkedChild;
using testing::nobody;

// A snapshot to compare before and after a write. The inode is included because replacing a file
// by rename gives the name a new inode, even where text, owner and mode are the same.
struct FileState {
    ino_t inode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    bool operator==(const FileState&) const = default;
};

// lstat describes the entry itself, so a link put in place of the file would not pass for its
// target.
FileState state_of(const fs::path& file) {
    struct stat st {};
    ::lstat(file.c_str(), &st);
    return {st.st_ino, st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777)};
}

// A FIFO or an oversized file is refused at once, by readers and writers alike: nothing waits for
// a FIFO's other end, and an oversized file is left as it is. The work runs in a child that an
// alarm ends should it wait.
TEST(Profile, AFifoOrAnOversizedFileIsRefusedWithoutWaiting) {
    TempDir dir;
    const fs::path fifo = dir / "fifo.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const fs::path large = dir / "large.ini";
    const std::string large_text = settings_text_of_size(largest_profile_size + 1);
    write_file(large, large_text);
    for (const fs::path& file : {fifo, large}) {
        SCOPED_TRACE(file.filename().string());
        ForkedChild refused([&] {
            ::alarm(30);
            const Result<> status = try_write_text(file, "S", "k", "new");
            const bool said =
                !status && status.error().message.find("cannot be used") != std::string::npos;
            // The child reports 0 only if both loading and writing were refused and the write gave
            // the expected reason. If it waits on the FIFO instead, SIGALRM ends it and the check
            // on `wait` fails.
            return !load_profile_checked(file) && !status && said ? 0 : 1;
        });
        EXPECT_EQ(refused.wait(), 0) << "refused, and not by the alarm";
    }
    EXPECT_EQ(read_file(large), large_text);
    // A refused write must leave no extra file in the folder.
    EXPECT_EQ(entry_names(dir.path()), (std::set<std::string>{"fifo.ini", "large.ini"}));
}

TEST(Profile, AReadOnlyFileIsNotReplaced) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "files of another user need root";
    }
    struct Case {
        const char* name;
        mode_t mode;
        uid_t writer;
    };
    // The folder lets every writer replace the file by renaming another one over it.
    const Case cases[] = {
        {"no write permission for anyone, written by root", 0444, 0},
        {"root's file, written by another user", 0644, nobody},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ::chmod(dir.path().c_str(), 0777);
        const fs::path ini = dir / "settings.ini";
        const std::string content = "; mine\n[PROCESS]\nID=12\n";
        write_file(ini, content);
        ::chmod(ini.c_str(), c.mode);
        const FileState before = state_of(ini);

        ForkedChild writer(
            [&] {
                const Result<> status = try_write_text(ini, "PROCESS", "ID", "");
                return !status && status.error().message.find("read-only") != std::string::npos &&
                               !write_text(ini, "PROCESS", "other", "1")
                           ? 0
                           : 1;
            },
            c.writer);
        EXPECT_EQ(writer.wait(), 0);
        EXPECT_EQ(read_file(ini), content);
        // An equal state includes the inode, so this also rules out a replacement with identical
        // content.
        EXPECT_EQ(state_of(ini), before);
        EXPECT_EQ(entry_names(dir.path()), std::set<std::string>{"settings.ini"});
    }
}

TEST(Profile, ARewriteKeepsModeAndOwner) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    TempDir dir;
    const fs::path ini = dir / "settings.ini";
    write_file(ini, "[PROCESS]\nID=\n");
    // The file goes to `nobody` while root does the writing. A file newly made by root would
    // belong to root, so a rewrite has to carry over owner and group as well as the mode.
    ASSERT_EQ(::chown(ini.c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chmod(ini.c_str(), 0640), 0);

    ASSERT_TRUE(write_text(ini, "PROCESS", "ID", "77"));
    EXPECT_EQ(read_file(ini), "[PROCESS]\nID=77\n");
    const FileState after = state_of(ini);
    EXPECT_EQ(after.owner, nobody);
    EXPECT_EQ(after.group, nobody);
    EXPECT_EQ(after.mode, 0640u);
}

TEST(Profile, TwoWritersLoseNoKeyAndAReaderNeverSeesATornFile) {
    TempDir dir;
    const fs::path ini = dir / "shared.ini";
    // The writers change nothing in these lines, and new keys and sections come after them, so
    // each complete state of the file begins with this text.
    const std::string head = "; first line\n[COMMON]\nseed=1\n";
    write_file(ini, head);
    constexpr int rounds = 150;

    auto writer = [&](const std::string& section, const std::string& prefix) {
        // Section and prefix are copied because the returned function outlives the call whose
        // parameters they are. `ini` lives as long as the test and can be held by reference.
        return [&ini, section, prefix] {
            for (int i = 0; i < rounds; ++i) {
                // Each writer goes through 15 keys, so in 150 rounds every key is written 10
                // times. Both writers also add to `COMMON`, where a write based on an outdated
                // copy of the file would drop the other one's key.
                if (!write_text(ini, section, prefix + std::to_string(i % 15), std::to_string(i)) ||
                    !write_text(ini, "COMMON", prefix + "_last", std::to_string(i))) {
                    return 1;
                }
            }
            return 0;
        };
    };
    // The children are separate processes with no shared memory, so the file is all they have in
    // common, and whatever keeps the writes in order must work between processes.
    ForkedChild a(writer("A", "a"));
    ForkedChild b(writer("B", "b"));
    ForkedChild reader([&] {
        for (int i = 0; i < 3000; ++i) {
            const std::string text = read_file(ini);
            // The start and the final newline together show a cut-off text. An empty read already
            // fails the first test, so `back` is not called on an empty string.
            if (text.rfind(head, 0) != 0 || text.back() != '\n') {
                return 1;
            }
        }
        return 0;
    });
    EXPECT_EQ(a.wait(), 0);
    EXPECT_EQ(b.wait(), 0);
    EXPECT_EQ(reader.wait(), 0) << "a reader saw a partial file";

    // The final state is read after all children have ended, so nothing can change it any more.
    const IniDocument doc = load_profile(ini);
    for (int k = 0; k < 15; ++k) {
        EXPECT_TRUE(doc.value("A", std::string("a").append(std::to_string(k)))) << k;
        EXPECT_TRUE(doc.value("B", std::string("b").append(std::to_string(k)))) << k;
    }
    // The last round has i = 149, which is the value each writer must leave behind.
    EXPECT_EQ(read_int(doc, "COMMON", "a_last", -1), rounds - 1);
    EXPECT_EQ(read_int(doc, "COMMON", "b_last", -1), rounds - 1);
    EXPECT_EQ(read_int(doc, "COMMON", "seed", -1), 1);
    // No temporary file is left beside it.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) {
        ++files;
    }
    EXPECT_EQ(files, 1);
}

} // namespace
} // namespace pixavo
