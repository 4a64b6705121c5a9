/*
 * Prints a fixed campaign catalogue as JSON, or misbehaves in a way the retail folder selects. The
 * first word of sim-probe.txt there is the mode; without the file, or when the text starts with
 * white space, the plain answer is given. Most special modes end before the catalogue, but
 * big-stderr goes on to print it, and so does an unknown word.
 */
#include "probe.h"

#include <unistd.h>

#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "steering.h"

namespace sim {
namespace {

nlohmann::json campaign(const std::string& id, const std::string& name, const std::string& description,
                        bool debug_only, std::initializer_list<std::pair<const char*, const char*>> missions) {
    // Starts as an explicit array, so a campaign without missions would give [] and not null.
    nlohmann::json list = nlohmann::json::array();
    for (auto& [scenario, title] : missions) list.push_back({{"scenario", scenario}, {"name", title}});
    return {{"id", id}, {"name", name}, {"description", description}, {"debug_only", debug_only},
            {"missions", list}};
}

nlohmann::json catalogue() {
    return {{"campaigns",
             {campaign("allied", "Allied", "Allied Campaign", false,
                       {{"all01umd.map", "Lone Guardian"}, {"all02umd.map", "Hold the Line"},
                        {"all03umd.map", "Eagle Down"}}),
              campaign("soviet", "Soviet", "Soviet Campaign", false,
                       {{"sov01umd.map", "Red Dawn"}, {"sov02umd.map", "Hostile Shores"}}),
              campaign("yuri", "Yuri", "", false, {{"yr01umd.map", "Time Shift"}}),
              campaign("tests", "Test maps", "", true, {{"tst01.map", ""}})}}};
}

}  // namespace

int run_probe(const std::filesystem::path& retail_folder) {
    std::string mode = "ok";
    if (auto steering = read_text(retail_folder / "sim-probe.txt")) {
        auto end = steering->find_first_of(" \t\r\n");
        mode = steering->substr(0, end);
        if (mode.empty()) mode = "ok";
    }
    if (mode == "hang") {
        for (;;) pause();
    }
    if (mode == "empty") return 0;
    if (mode == "fail") {
        std::cerr << "probe failed: no game data in " << retail_folder.string() << "\n";
        return 1;
    }
    if (mode == "not-utf8") {
        // Written as raw text because the JSON library would refuse to dump these bytes.
        std::cout << "{\"campaigns\": \"\xff\xfe\"}" << std::flush;
        return 0;
    }
    if (mode == "big-stderr") {
        std::string line(1023, 'w');
        line += '\n';
        // 4096 lines of 1024 bytes make 4 MiB, far more than a pipe normally holds, so the
        // catalogue appears only if the parent drains stderr meanwhile.
        for (int i = 0; i < 4096; ++i) std::cerr << line;
        std::cerr << std::flush;
    }
    std::cout << catalogue().dump() << std::flush;
    return 0;
}

}  // namespace sim
