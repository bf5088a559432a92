// The files picked for the next launch, in the order they were picked. The file selection dialog
// fills it; a launch hands it to the converter through the selection file.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace pixavo {

class SelectionList {
public:
    void clear() { paths_.clear(); }
    void add(std::string path) { paths_.push_back(std::move(path)); }
    void assign(std::vector<std::string> paths) { paths_ = std::move(paths); }

    const std::vector<std::string>& paths() const { return paths_; }
    bool empty() const { return paths_.empty(); }
    std::size_t size() const { return paths_.size(); }

private:
    std::vector<std::string> paths_;
};

} // namespace pixavo
