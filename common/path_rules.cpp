#include "path_rules.h"

#include <sys/stat.h>

namespace pixavo {

std::string collapse_separators(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        // The last '/' of a run is the one kept.
        if (path[i] == '/' && i + 1 < path.size() && path[i + 1] == '/') {
            continue;
        }
        out.push_back(path[i]);
    }
    return out;
}

std::string normal_path_form(std::string_view path) {
    return collapse_separators(path);
}

namespace {

void make_folder(const std::string& path) {
    if (!path.empty()) {
        ::mkdir(path.c_str(), 0777); // failures are reported by the later write, not here
    }
}

} // namespace

void create_parent_folders(std::string_view path) {
    for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
         slash = path.find('/', slash + 1)) {
        make_folder(std::string(path.substr(0, slash)));
    }
}

void create_folder_chain(std::string_view path) {
    create_parent_folders(path);
    make_folder(std::string(path));
}

std::string_view file_name_of(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

PathParts split_path(std::string_view path) {
    PathParts parts;
    const std::string_view name = file_name_of(path);
    parts.folder = std::string(path.substr(0, path.size() - name.size()));
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        parts.base = std::string(name);
    } else {
        parts.base = std::string(name.substr(0, dot));
        parts.extension = std::string(name.substr(dot));
    }
    return parts;
}

} // namespace pixavo
