// A distribution folder copied from the build, an install folder whose name has blanks, and menu
// folders of the test's own.
#pragma once

#include "file_installation.h"
#include "program_group.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace pixavo::testing {

namespace fs = std::filesystem;

class InstallerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(source());
        for (const std::string& name : installed_files()) {
            fs::copy_file(fs::path(PIXAVO_DIST_DIR) / name, source() / name);
        }
    }

    fs::path source() const { return dir / "dist"; }
    fs::path install() const { return dir / "Program Files" / "Pixavo imgmill"; }
    MenuLocations menus() const { return {dir / "data", dir / "config"}; }
    fs::path applications() const { return dir / "data" / "applications"; }
    fs::path merged_menus() const { return dir / "config" / "menus" / "applications-merged"; }
    fs::path directories() const { return dir / "data" / "desktop-directories"; }

    static bool executable(const fs::path& file) {
        struct stat status {};
        return ::stat(file.c_str(), &status) == 0 && (status.st_mode & S_IXUSR) != 0;
    }

    // Every installed file is there with its source's content and permission bits.
    void expect_installed_copy(const fs::path& folder) const {
        for (const std::string& name : installed_files()) {
            ASSERT_TRUE(fs::exists(folder / name)) << name;
            EXPECT_EQ(read_file(folder / name), read_file(source() / name)) << name;
            EXPECT_EQ(fs::status(folder / name).permissions(),
                      fs::status(source() / name).permissions())
                << name;
        }
    }

    TempDir dir;
};

// The arguments of a desktop entry's Exec value: the value's own escapes undone, then the
// command line split at blanks outside double quotes, with the quoting's escapes undone.
inline std::vector<std::string> exec_arguments(const std::string& value) {
    std::string line;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            ++i;
            line += value[i] == 's' ? ' ' : value[i] == 'n' ? '\n' : value[i];
            continue;
        }
        line += value[i];
    }
    std::vector<std::string> arguments;
    std::string current;
    bool quoted = false;
    bool any = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '\\' && i + 1 < line.size()) {
            current += line[++i];
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == '%' && i + 1 < line.size() && line[i + 1] == '%') {
            current += line[++i];
        } else if (c == ' ' && !quoted) {
            if (any || !current.empty()) {
                arguments.push_back(current);
            }
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    if (any || !current.empty()) {
        arguments.push_back(current);
    }
    return arguments;
}

// The value of a key in a desktop entry file; empty when it has none.
inline std::string entry_value(const fs::path& file, const std::string& key) {
    const std::string text = read_file(file);
    const std::string start = key + "=";
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        if (line.rfind(start, 0) == 0) {
            return line.substr(start.size());
        }
        if (end == std::string::npos) {
            break;
        }
        at = end + 1;
    }
    return {};
}

} // namespace pixavo::testing
