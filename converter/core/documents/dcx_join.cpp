/*
 * Joins DCX page files by copying their page data one after another into the output and building a
 * new offset table for it. Each input's table is checked first, since the copy and the new offsets
 * rely on its order and bounds. A running output position links the two: it turns a page's old
 * offset into its new one and says where the next bytes go. The header stays in memory until all
 * pages are copied.
 */
#include "documents/dcx_join.h"

#include "documents/join_output.h"
#include "file_io.h"
#include "unique_fd.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pixavo {

namespace {

constexpr std::uint32_t dcx_magic = 987654321; // 0x3ADE68B1
constexpr std::size_t table_entries = 1024;
constexpr std::size_t header_size = 4 + 4 * table_entries;
constexpr std::size_t copy_buffer_size = std::size_t{1} << 20;

using Header = std::array<unsigned char, header_size>;

std::uint32_t read_le32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void write_le32(unsigned char* bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

// Where the pages of one page file lie: their offsets, as its own table gives them. The pages
// follow one another up to the end of the file.
struct PageTable {
    // Entries of offsets from count onwards mean nothing.
    std::size_t count = 0;
    std::array<std::uint32_t, table_entries> offsets{};
};

// Reads the table of a page file of `size` bytes. The reason when the file is not a DCX file
// whose pages lie in order after its table and before its end.
Result<> read_page_table(int fd, std::uint64_t size, PageTable& table) {
    Header header{};
    const Result<std::size_t> got = read_at(fd, header.data(), header.size(), 0);
    if (!got) {
        return fail(std::strerror(got.error().code), got.error().code);
    }
    // A short file may end before a full 1024-entry table would, so the scan is bounded by the
    // bytes actually read; 8 bytes hold the magic and one entry.
    const std::size_t length = *got;
    if (length < 8 || read_le32(header.data()) != dcx_magic) {
        return fail("not a DCX file");
    }
    table.count = 0;
    std::size_t at = 4;
    for (;; at += 4) {
        // This also keeps count within the array: 1024 nonzero entries bring at to 4100, the
        // header's size, and are refused for lack of a closing zero.
        if (at + 4 > length) {
            return fail("the DCX page table has no end");
        }
        const std::uint32_t offset = read_le32(header.data() + at);
        if (offset == 0) {
            break;
        }
        // Strictly rising offsets below size mean no page is empty and that size minus the first
        // offset is never negative.
        if (offset >= size || (table.count > 0 && offset <= table.offsets[table.count - 1])) {
            return fail("the DCX page table is damaged");
        }
        table.offsets[table.count++] = offset;
    }
    if (table.count == 0) {
        return fail("the DCX file holds no page");
    }
    // Here at is the place of the zero entry, so page data may start at at + 4 at the earliest:
    // byte 12 for a one-page table.
    if (table.offsets[0] < at + 4) {
        return fail("the DCX page table is damaged");
    }
    return {};
}

std::string limit_message() {
    return "a DCX document holds at most " + std::to_string(dcx_page_limit) + " pages";
}

} // namespace

Result<> join_dcx_pages(const std::vector<std::string>& page_files, int out_fd) {
    if (page_files.size() > dcx_page_limit) {
        return fail(limit_message());
    }
    if (page_files.empty()) {
        return fail("no page to put in the document");
    }
    if (Result<> empty = check_empty_output(out_fd); !empty) {
        return empty;
    }

    // The pages are written after the room of the header, which is written last, once every
    // page's place is known.
    Header header{};
    write_le32(header.data(), dcx_magic);
    std::size_t pages = 0;
    std::uint64_t position = header_size;
    std::vector<unsigned char> buffer(copy_buffer_size);
    for (const std::string& path : page_files) {
        const UniqueFd page(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat page_facts {};
        if (!page || ::fstat(page.get(), &page_facts) != 0) {
            return fail(path + ": " + std::strerror(errno), errno);
        }
        const auto size = static_cast<std::uint64_t>(page_facts.st_size);
        PageTable table;
        if (const Result<> read = read_page_table(page.get(), size, table); !read) {
            return fail(path + ": " + read.error().message, read.error().code);
        }
        // A page file can hold several pages, so the earlier check on the number of files is not
        // enough. This one also leaves the last table slot zero, as the end mark.
        if (pages + table.count > dcx_page_limit) {
            return fail(limit_message());
        }
        const std::uint64_t first = table.offsets[0];
        if (position + (size - first) > UINT32_MAX) {
            // Offsets in the table are 32-bit.
            return fail("the DCX document would pass 4 GiB");
        }
        for (std::size_t i = 0; i < table.count; ++i) {
            // Moves each offset by the distance its file's data moves: with data from 12 to 912
            // and position 4100, the page gets 4100 and the next file starts at 5000.
            write_le32(header.data() + 4 + 4 * pages++,
                       static_cast<std::uint32_t>(position + table.offsets[i] - first));
        }
        for (std::uint64_t at = first; at < size;) {
            const auto piece =
                static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - at));
            const Result<std::size_t> got = read_at(page.get(), buffer.data(), piece, at);
            if (!got) {
                return fail(path + ": " + std::strerror(got.error().code), got.error().code);
            }
            // Fewer bytes than fstat promised would leave a gap that the offsets already set do
            // not allow for.
            if (*got != piece) {
                return fail(path + ": the file is truncated");
            }
            if (const Result<> put = write_at(out_fd, buffer.data(), piece, position); !put) {
                return fail(std::strerror(put.error().code), put.error().code);
            }
            at += piece;
            position += piece;
        }
    }
    // A join that fails earlier has written no magic number, so its partial output does not pass
    // for a DCX file.
    if (const Result<> put = write_at(out_fd, header.data(), header.size(), 0); !put) {
        return fail(std::strerror(put.error().code), put.error().code);
    }
    return {};
}

} // namespace pixavo
