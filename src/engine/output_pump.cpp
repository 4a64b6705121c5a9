/*
 * Cuts the chunks read from one engine output stream into lines, writes each to the log and then
 * queues it on the relay. The splitter carries an unfinished line over from one chunk to the next.
 * Both ways out of the read loop end by telling the relay, which counts the pumps still open
 * before it sends the exit.
 */
#include "engine/output_pump.h"

#include <array>

#include "content/unicode_text.h"

namespace qelm::engine {

void LineSplitter::keep(std::string_view bytes) {
    if (cut_) return;
    std::size_t room = limit_ - partial_.size();
    // With a limit of 10 and 8 bytes pending, 5 more bytes add 2 and mark the line cut; exactly 2
    // would fill it uncut.
    partial_.append(bytes.substr(0, room));
    if (bytes.size() > room) cut_ = true;
}

// A line cut at the limit may end inside a character: its first bytes go.
void LineSplitter::trim_cut_character() {
    std::size_t back = 0;
    while (back < partial_.size() && back < 4 &&
           (static_cast<unsigned char>(partial_[partial_.size() - 1 - back]) & 0xC0) == 0x80)
        ++back;
    if (back < partial_.size()) {
        unsigned char lead = static_cast<unsigned char>(partial_[partial_.size() - 1 - back]);
        // Two bytes left of a three-byte character give back 1 and length 3, so both go; a
        // complete one gives back 2 and stays.
        std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (length > back + 1) partial_.resize(partial_.size() - 1 - back);
    }
}

void pump_engine_output(shell::App& app, std::unique_ptr<platform::ReadStream> stream,
                        std::shared_ptr<EngineLog> log, std::shared_ptr<StatusRelay> relay) {
    if (!relay) relay = StatusRelay::create(app, 1);
    LineSplitter splitter;
    bool relaying = true;
    auto take = [&](std::string_view line) {
        if (!relaying) return;
        if (!content::is_valid_utf8(line)) {
            relaying = false;
            return;
        }
        log->write_line(line);
        relay->push_line(std::string(line));
    };
    std::array<char, pump_buffer_size> buffer;
    for (;;) {
        auto got = stream->read(buffer);
        if (!got) break;  // a read error ends the stream; its unfinished line is lost
        if (*got == 0) {
            splitter.finish(take);
            break;
        }
        if (relaying) splitter.feed(std::string_view(buffer.data(), *got), take);
    }
    relay->pump_ended();
}

}  // namespace qelm::engine
