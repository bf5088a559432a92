// Owner of a folder's listing (a DIR* of <dirent.h>): closed exactly once, on every path, and with
// it the descriptor it was made from.
#pragma once

#include "unique_fd.h"

#include <dirent.h>

#include <utility>

namespace pixavo {

class FolderListing {
public:
    // Lists the folder open at `folder`, which the listing then owns. Empty, with `folder`
    // closed, when `folder` is empty or cannot be listed. A listing reads from the descriptor's
    // position: give it a descriptor of its own (a new open of the folder, or a copy that
    // nothing else reads from).
    explicit FolderListing(UniqueFd folder) {
        if (folder) {
            listing_ = ::fdopendir(folder.get());
            if (listing_ != nullptr) {
                folder.release(); // closed with the listing now
            }
        }
    }
    FolderListing(FolderListing&& other) noexcept
        : listing_(std::exchange(other.listing_, nullptr)) {}
    FolderListing& operator=(FolderListing&& other) noexcept {
        if (this != &other) {
            close();
            listing_ = std::exchange(other.listing_, nullptr);
        }
        return *this;
    }
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;
    ~FolderListing() { close(); }

    explicit operator bool() const { return listing_ != nullptr; }
    // The next entry ("." and ".." included), or none at the end of the listing.
    const dirent* next() { return listing_ != nullptr ? ::readdir(listing_) : nullptr; }

private:
    void close() {
        if (listing_ != nullptr) {
            ::closedir(listing_);
            listing_ = nullptr;
        }
    }

    DIR* listing_ = nullptr;
};

} // namespace pixavo
