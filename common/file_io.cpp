#include "file_io.h"

#include "unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pixavo {

Result<std::string> read_all(int fd) {
    std::string data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail_with_code(errno);
        }
        if (n == 0) {
            return data;
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
}

std::optional<std::string> read_whole_file(const std::filesystem::path& file) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        return std::nullopt;
    }
    Result<std::string> data = read_all(fd.get());
    if (!data) {
        return std::nullopt;
    }
    return std::move(*data);
}

Result<std::size_t> read_at(int fd, unsigned char* buffer, std::size_t size, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return fail_with_code(errno);
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

Result<> write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail_with_code(errno);
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

void sync_folder(const std::filesystem::path& folder) {
    UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) {
        ::fsync(fd.get());
    }
}

void sync_file_system(const std::filesystem::path& folder) {
    UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) {
        ::syncfs(fd.get());
    }
}

Result<> replace_file_atomically(const std::filesystem::path& target, std::string_view data,
                                 const struct stat& like) {
    const std::filesystem::path folder = target.parent_path();
    std::string temp =
        (folder / (std::string(".").append(target.filename().string()).append(".XXXXXX"))).string();
    UniqueFd fd(::mkstemp(temp.data()));
    if (!fd) {
        return fail_with_code(errno);
    }
    if (like.st_uid != ::geteuid() || like.st_gid != ::getegid()) {
        // Keeps a file written on behalf of its owner (by root, say) in that owner's hands.
        [[maybe_unused]] const int ignored = ::fchown(fd.get(), like.st_uid, like.st_gid);
    }
    int error = 0;
    if (::fchmod(fd.get(), like.st_mode & 07777) != 0) {
        error = errno;
    } else if (const Result<> written = write_all(fd.get(), data); !written) {
        error = written.error().code;
    } else if (::fsync(fd.get()) != 0) {
        error = errno;
    }
    fd.reset();
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temp.c_str());
        return fail_with_code(error);
    }
    sync_folder(folder);
    return {};
}

Result<> write_at(int fd, const unsigned char* data, std::size_t size, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put =
            ::pwrite(fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return fail_with_code(put == 0 ? EIO : errno);
        }
        done += static_cast<std::size_t>(put);
    }
    return {};
}

} // namespace pixavo
