/*
 * Checks two things about Result: what it holds after a success and after a failure, and that the
 * file helpers hand on the system's error number in it. Two small functions make results with and
 * without a value for the first test. The second brings about real failures with descriptors
 * opened for the wrong direction, a missing folder and a full device, and compares the code in
 * each result.
 */
#include "file_io.h"
#include "result.h"
#include "temp_dir.h"
#include "unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace pixavo {
namespace {

using testing::TempDir;

Result<int> halved(int number) {
    if (number % 2 != 0) {
        return fail(std::to_string(number) + " is odd");
    }
    return number / 2;
}

Result<> checked(bool ok) {
    if (!ok) {
        return fail("not ok", EINVAL);
    }
    return {};
}

TEST(Result, HoldsAValueOrWhatWentWrongAndTheVoidFormHoldsNone) {
    const Result<int> four = halved(8);
    // ASSERT ends the test here on failure, so that *four is not read from a result without a
    // value.
    ASSERT_TRUE(four);
    EXPECT_EQ(*four, 4);
    const Result<int> odd = halved(7);
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error().message, "7 is odd");
    EXPECT_EQ(odd.error().code, 0) << "a failure of the suite's own has no error number";

    EXPECT_TRUE(Result<>());
    EXPECT_TRUE(checked(true));
    const Result<> refused = checked(false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "not ok");
    EXPECT_EQ(refused.error().code, EINVAL);
    EXPECT_EQ(fail_with_code(ENOSPC).value().code, ENOSPC);
}

// The file helpers keep the system's reason in their result, so that nothing reads errno after
// them; a full device stands for a full disk.
TEST(Result, FileHelpersCarryTheSystemsErrorNumber) {
    const TempDir dir;
    const std::string file = (dir / "file").string();
    // O_CREAT makes the file here, and the next open, which has no O_CREAT, relies on it. The two
    // descriptors allow one direction each, so a write to the first and a read from the second
    // fail with EBADF.
    UniqueFd read_only(::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600));
    UniqueFd write_only(::open(file.c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(read_only);
    ASSERT_TRUE(write_only);
    unsigned char byte = 'x';

    const Result<> written = write_all(read_only.get(), "data");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, EBADF);
    const Result<> written_at = write_at(read_only.get(), &byte, 1, 0);
    ASSERT_FALSE(written_at);
    EXPECT_EQ(written_at.error().code, EBADF);
    const Result<std::string> read = read_all(write_only.get());
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().code, EBADF);
    const Result<std::size_t> read_at_start = read_at(write_only.get(), &byte, 1, 0);
    ASSERT_FALSE(read_at_start);
    EXPECT_EQ(read_at_start.error().code, EBADF);

    struct stat like {};
    ASSERT_EQ(::fstat(read_only.get(), &like), 0);
    // The folder "missing" was not made, hence ENOENT; the attributes in like come from a real
    // file.
    const Result<> replaced = replace_file_atomically(dir / "missing" / "file", "text", like);
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().code, ENOENT);

    const Result<std::size_t> read_some = read_at(read_only.get(), &byte, 1, 0);
    ASSERT_TRUE(read_some);
    EXPECT_EQ(*read_some, 0u) << "nothing at the end of an empty file";

    // A write to this device fails with ENOSPC. The skip comes last, so the checks above have run
    // even where the device is absent.
    UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    if (!full) {
        GTEST_SKIP() << "no /dev/full here";
    }
    const Result<> no_room = write_all(full.get(), "data");
    ASSERT_FALSE(no_room);
    EXPECT_EQ(no_room.error().code, ENOSPC);
}

} // namespace
} // namespace pixavo
