/*
 * Works out how much memory and disk space one conversion may use and writes the result as policy
 * XML for the image library. Data runs one way: the machine is measured, the figures are divided
 * among the conversions that run side by side, and the shares are rendered as text. Memory and
 * disk figures are optional throughout, so a size without a value gets no policy line instead of a
 * limit of zero.
 */
#include "library/resource_limits.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <sys/statvfs.h>

namespace pixavo {

namespace {

// The value in kB of a line "<name>: <value> kB" of /proc/meminfo, in bytes.
std::optional<std::uint64_t> meminfo_value(std::string_view meminfo, std::string_view name) {
    std::size_t at = 0;
    while (at < meminfo.size()) {
        // The last line may lack a newline: find then gives npos, min cuts it to the text's size,
        // and the next start lies past the end, which stops the loop.
        const std::size_t end = std::min(meminfo.find('\n', at), meminfo.size());
        std::string_view line = meminfo.substr(at, end - at);
        at = end + 1;
        // The length test comes first so that the index of the colon stays in range; requiring the
        // colon keeps a longer name with the same beginning from matching.
        if (line.size() <= name.size() || line.substr(0, name.size()) != name ||
            line[name.size()] != ':') {
            continue;
        }
        line.remove_prefix(name.size() + 1);
        while (!line.empty() && line.front() == ' ') {
            line.remove_prefix(1);
        }
        std::uint64_t kilobytes = 0;
        const auto [rest, error] =
            std::from_chars(line.data(), line.data() + line.size(), kilobytes);
        // The bound keeps the multiplication by 1024 from wrapping round to a small figure.
        if (error != std::errc() || rest == line.data() || kilobytes > UINT64_MAX / 1024) {
            return std::nullopt;
        }
        return kilobytes * 1024;
    }
    return std::nullopt;
}

// A value in double quotes as the library reads it from a policy file: up to the closing quote,
// where \" stands for a quote and \\ for a backslash; no other character is special to it.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + '"';
}

void add_policy(std::ostringstream& out, std::string_view name, std::string_view value) {
    out << "  <policy domain=\"resource\" name=\"" << name << "\" value=" << quoted(value)
        << "/>\n";
}

} // namespace

ResourceLimits limits_for(const MachineFigures& machine, unsigned conversions) {
    // Zero conversions count as one, which also keeps the divisions below defined.
    const std::uint64_t count = conversions > 0 ? conversions : 1;
    ResourceLimits limits;
    if (machine.memory) {
        // With 16 GiB and 4 conversions the share is 4 GiB: 2 GiB each for memory and map, which
        // together never exceed the share, and 256 MiB for area.
        const std::uint64_t share = *machine.memory / count;
        limits.memory = share / 2;
        limits.map = share / 2;
        limits.area = *limits.memory / 8;
    }
    if (machine.free_disk) {
        limits.disk = *machine.free_disk / count;
    }
    limits.width = largest_jpeg_side;
    limits.height = largest_jpeg_side;
    return limits;
}

std::optional<std::uint64_t> memory_from_meminfo(std::string_view meminfo) {
    // The total is used also when the available figure is present but cannot be parsed.
    if (const auto available = meminfo_value(meminfo, "MemAvailable")) {
        return available;
    }
    return meminfo_value(meminfo, "MemTotal");
}

MachineFigures measure_machine(const std::filesystem::path& folder) {
    MachineFigures machine;
    // If the file cannot be opened, the text stays empty and the memory figure has no value.
    std::ifstream meminfo("/proc/meminfo");
    std::ostringstream text;
    text << meminfo.rdbuf();
    machine.memory = memory_from_meminfo(text.str());
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) == 0) {
        // Counts the blocks open to unprivileged users, in units of the fragment size; the cast
        // widens before multiplying.
        machine.free_disk = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
    }
    return machine;
}

std::string policy_text(const ResourceLimits& limits,
                        const std::filesystem::path& temporary_folder) {
    std::ostringstream out;
    out << "<policymap>\n";
    add_policy(out, "temporary-path", temporary_folder.string());
    const std::pair<std::string_view, const std::optional<std::uint64_t>&> sizes[] = {
        {"memory", limits.memory},
        {"map", limits.map},
        {"area", limits.area},
        {"disk", limits.disk}};
    for (const auto& [name, value] : sizes) {
        if (value) {
            add_policy(out, name, std::to_string(*value));
        }
    }
    add_policy(out, "width", std::to_string(limits.width));
    add_policy(out, "height", std::to_string(limits.height));
    out << "</policymap>\n";
    return out.str();
}

} // namespace pixavo
