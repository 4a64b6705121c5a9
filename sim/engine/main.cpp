// The stand-in engine's entry: picks the mode from the command line, plays
// it as the steering asks, and exits with the chosen code.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "probe.h"
#include "steering.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Uses the JSON library as the validator: in its default strict mode dump throws on a string that
// is not valid UTF-8.
bool valid_utf8(const std::string& text) {
    try {
        (void)json(text).dump();
        return true;
    } catch (const json::exception&) {
        return false;
    }
}

// Everything in the working folder, one level down into `replays`.
json listing(const fs::path& folder) {
    json files = json::object();
    std::error_code ec;
    // With the error code passed in, a folder that cannot be opened gives an empty walk instead of
    // an exception.
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
        auto relative = fs::relative(entry.path(), folder).generic_string();
        struct stat info {};
        // lstat describes a symbolic link itself, not its target, so a link is listed without size
        // or text. An entry that has vanished since the walk found it is skipped.
        if (::lstat(entry.path().c_str(), &info) != 0) continue;
        // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file
        // type. JSON shows the number in decimal, so mode 0644 appears as 420.
        json record = {{"mode", info.st_mode & 07777}, {"dir", S_ISDIR(info.st_mode)}};
        if (S_ISREG(info.st_mode)) {
            record["size"] = info.st_size;
            auto text = sim::read_text(entry.path());
            // Text is kept only up to 64 KiB and only when it is valid UTF-8, since a bad string
            // would make the later dump of the whole record throw.
            if (text && text->size() <= 65536 && valid_utf8(*text)) record["text"] = *text;
        }
        files[relative] = record;
    }
    return files;
}

void write_record(const std::string& target, const std::vector<std::string>& arguments) {
    struct stat folder {};
    ::stat(".", &folder);
    json record = {{"arguments", arguments},
                   {"cwd", fs::current_path().string()},
                   {"cwd_mode", folder.st_mode & 07777},
                   {"files", listing(fs::current_path())},
                   {"appdir", std::getenv("APPDIR") != nullptr},
                   {"appimage", std::getenv("APPIMAGE") != nullptr}};
    // The target is opened after the listing is taken, so a record written into the working folder
    // does not list the file it is just creating.
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << record.dump(2);
}

// Flushes each line, because output to a pipe is otherwise held in a buffer and would be lost when
// the process crashes or is killed.
void say(const std::string& line) { std::cout << line << "\n" << std::flush; }

void write_replay(const sim::Steering& steering, const std::string& scenario) {
    auto wanted = steering.find("Replay");
    // A replay is written by default; only the exact value "no" turns it off.
    if (wanted != steering.end() && wanted->second == "no") return;
    std::size_t size = 4096;
    if (auto bytes = steering.find("ReplayBytes"); bytes != steering.end())
        size = std::stoul(bytes->second);
    fs::create_directories("replays");
    json head = {{"engine", "qelm80z stand-in"}, {"scenario", scenario}};
    std::string text = head.dump();
    auto noise = steering.find("ReplayNoise");
    if (noise != steering.end() && noise->second == "yes") {
        // Random bytes after the head: no compressor makes them smaller.
        std::mt19937_64 random(std::random_device{}());
        while (text.size() < size) text.push_back(static_cast<char>(random() & 0xff));
        // The exact size wins here, even over the head: ReplayBytes=10 leaves just the first 10
        // bytes of the JSON.
        text.resize(size);
    } else {
        // Spaces and a final newline are JSON white space, so the padded file still parses. The
        // head is never cut: if it takes 50 bytes, ReplayBytes=10 gives a file of 52.
        text.resize(std::max(size, text.size() + 2), ' ');
        text.back() = '\n';
    }
    std::ofstream("replays/match.json", std::ios::binary) << text;
    // A smaller file beside it: the launcher keeps the largest.
    std::ofstream("replays/match.log.json", std::ios::binary) << "{}";
}

// Plays the ending in a fixed order: broken line, flood, hang, delay, exit code. The keys combine,
// but a hang never gets to the delay or the code. A missing key reads as empty text and leaves its
// step out.
int finish(const sim::Steering& steering) {
    auto get = [&](const char* key) -> std::string {
        auto found = steering.find(key);
        return found == steering.end() ? "" : found->second;
    };
    // The bytes 0xFF and 0xFE never occur in valid UTF-8; the good line after them shows whether a
    // reader carried on.
    if (get("NotUtf8") == "yes") {
        std::cout << "status \xff\xfe broken\n" << std::flush;
        say("after the broken line");
    }
    if (auto flood = get("FloodBytes"); !flood.empty()) {
        std::string length = get("FloodLineBytes");
        // The length counts the newline, and the minimum of 1 keeps the chunk from being empty,
        // which would make the loop below endless.
        std::string chunk(std::max<std::size_t>(1, length.empty() ? 1024 : std::stoul(length)) - 1, 'f');
        chunk += '\n';
        // FloodBytes=2500 with the default line of 1024 goes out as 1024, 1024 and 452 bytes. The
        // last piece has no newline then, so "flood done" continues its line.
        for (std::size_t left = std::stoul(flood); left > 0;) {
            std::size_t now = std::min(left, chunk.size());
            std::cout.write(chunk.data(), static_cast<std::streamsize>(now));
            left -= now;
        }
        std::cout << std::flush;
        say("flood done");
    }
    if (get("Hang") == "yes") {
        say("running until stopped");
        // pause returns after a handled signal, hence the loop; only a signal that ends the
        // process gets out of it.
        for (;;) pause();
    }
    if (auto delay = get("DelayMs"); !delay.empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stoul(delay)));
    std::string code = get("Exit");
    // Dies by a real SIGSEGV with the default action restored, so the parent sees a death by
    // signal and not an exit code.
    if (code == "crash") {
        std::cerr << "fatal: access violation\n" << std::flush;
        ::signal(SIGSEGV, SIG_DFL);
        ::raise(SIGSEGV);
    }
    // The system passes on only the low 8 bits of the code, so Exit=-1 is seen as 255 and Exit=256
    // as 0.
    return code.empty() ? 0 : std::stoi(code);
}

// Called before the run plays, so the record exists even if the run hangs or crashes, and its file
// list shows the folder before a replay is added.
void record_if_asked(const sim::Steering& steering, const std::vector<std::string>& arguments) {
    if (auto target = steering.find("Record"); target != steering.end())
        write_record(target->second, arguments);
}

int run_spawn(const std::vector<std::string>& arguments) {
    auto spawn = sim::read_text("spawn.ini");
    if (!spawn) {
        std::cerr << "cannot read spawn.ini\n";
        return 2;
    }
    // The sources are tried in turn and never merged: the first one that yields a key supplies the
    // whole steering.
    auto steering = sim::read_steering(*spawn);
    // A campaign's spawn file is the page's own: its runs are steered from the retail folder.
    if (steering.empty()) steering = sim::retail_steering(sim::read_text("config.toml").value_or(""));
    // A spawned game nothing steers ends as QELM_SIM_EXIT says (the local run: a mission won).
    if (steering.empty()) {
        // A variable that is set but empty counts as unset, which leaves the default exit code of
        // 0.
        if (const char* code = std::getenv("QELM_SIM_EXIT"); code && *code) steering["Exit"] = code;
    }
    record_if_asked(steering, arguments);
    std::string scenario = sim::ini_value(*spawn, "Settings", "Scenario").value_or("");
    auto config = sim::read_text("config.toml");
    say("qelm80z stand-in: spawn");
    say(config ? "config read" : "no config.toml");
    if (!scenario.empty()) say(fs::exists(scenario) ? "map " + scenario + " found" : "map " + scenario + " missing");
    say("connecting to relay");
    if (auto token = sim::ini_value(*spawn, "Relay", "Token")) say("relay Token=" + *token);
    say("waiting for players");
    say("loading map");
    // This line ends in CR LF, so a reader that splits at LF alone is left with a trailing CR.
    std::cerr << "warning: stand-in engine draws nothing\r\n" << std::flush;
    say("game running");
    // The replay has to be written before finish, which may hang or crash and not come back.
    write_replay(steering, scenario);
    return finish(steering);
}

int run_replay(const std::vector<std::string>& arguments) {
    fs::path replay = arguments.size() > 1 ? fs::path(arguments[1]) : fs::path("replay.json");
    auto text = sim::read_text(replay);
    if (!text) {
        std::cerr << "cannot read replay " << replay.string() << "\n";
        return 2;
    }
    // The replay text itself carries the steering section, whose header must stand on a line of
    // its own; there is no fallback source here.
    auto steering = sim::read_steering(*text);
    record_if_asked(steering, arguments);
    say("qelm80z stand-in: replay");
    say(fs::exists("spawnmap.ini") ? "map found" : "map missing");
    say("loading replay");
    say("replay running");
    sim::Steering quiet = steering;
    return finish(quiet);
}

int run_menus(const std::vector<std::string>& arguments) {
    // A missing sim.ini reads as empty text, which gives no steering and so a plain run that exits
    // with 0.
    auto steering = sim::read_steering(sim::read_text("sim.ini").value_or(""));
    record_if_asked(steering, arguments);
    say("qelm80z stand-in: menus");
    say("menu open");
    return finish(steering);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Each form is matched by its exact argument count as well as its words, so one argument too
    // many ends in the error with code 2.
    if (arguments.size() == 3 && arguments[0] == "--probe" && arguments[1] == "--ra2-dir")
        return sim::run_probe(arguments[2]);
    if (arguments.size() == 1 && arguments[0] == "-SPAWN") return run_spawn(arguments);
    // The folder in the fourth argument is accepted but not opened; it shows up only in the
    // record.
    if (arguments.size() == 4 && arguments[0] == "--replay" && arguments[2] == "--ra2-dir")
        return run_replay(arguments);
    if (arguments.empty()) return run_menus(arguments);
    std::cerr << "qelm80z stand-in: unknown command line\n";
    return 2;
}
