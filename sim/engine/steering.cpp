/*
 * Turns INI-like text into key maps and finds the files that hold it. Steering and single values
 * both go through one section reader, which looks only at the first section of the wanted name.
 * The retail path leads from the config text to a folder, then to its sim-spawn.ini. A missing
 * file or section gives an empty map, so callers can test for that and try another source.
 */
#include "steering.h"

#include <fstream>
#include <sstream>

namespace sim {
namespace {

std::string trim(std::string text) {
    // Removing the CR as well lets files with CR LF line ends match.
    auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::map<std::string, std::string> section_of(const std::string& text, const std::string& name) {
    std::map<std::string, std::string> keys;
    std::istringstream lines(text);
    std::string line;
    bool inside = false, seen = false;
    while (std::getline(lines, line)) {
        line = trim(line);
        if (!line.empty() && line.front() == '[') {
            // Any header after the wanted section ends the search, so a second section of the same
            // name is ignored.
            if (seen) break;
            inside = line == "[" + name + "]";
            seen = inside;
            continue;
        }
        // Splits at the first equals sign, so "Token=a=b" gives the value "a=b". When a key
        // repeats, emplace keeps the first value.
        auto equals = line.find('=');
        if (inside && equals != std::string::npos)
            keys.emplace(trim(line.substr(0, equals)), trim(line.substr(equals + 1)));
    }
    return keys;
}

}  // namespace

Steering read_steering(const std::string& text) { return section_of(text, "QelmSim"); }

std::optional<std::string> read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    // An empty file gives an empty string; nullopt is kept for a file that cannot be opened.
    content << in.rdbuf();
    return content.str();
}

namespace {

// The retail folder of `ra2_dir = "..."`, with the launcher's escapes undone.
std::optional<std::string> retail_folder(const std::string& config_toml) {
    const std::string key = "ra2_dir = \"";
    auto start = config_toml.find(key);
    if (start == std::string::npos) return std::nullopt;
    std::string folder;
    for (auto at = start + key.size(); at < config_toml.size(); ++at) {
        char c = config_toml[at];
        if (c == '"') return folder;
        // A backslash makes the next character literal: two become one, and an escaped quote does
        // not end the value.
        if (c == '\\' && at + 1 < config_toml.size()) c = config_toml[++at];
        folder.push_back(c);
    }
    // The closing quote never came, so the partial folder is dropped.
    return std::nullopt;
}

}  // namespace

Steering retail_steering(const std::string& config_toml) {
    auto folder = retail_folder(config_toml);
    if (!folder) return {};
    return read_steering(read_text(std::filesystem::path(*folder) / "sim-spawn.ini").value_or(""));
}

std::optional<std::string> ini_value(const std::string& text, const std::string& section,
                                     const std::string& key) {
    auto keys = section_of(text, section);
    auto found = keys.find(key);
    if (found == keys.end()) return std::nullopt;
    return found->second;
}

}  // namespace sim
