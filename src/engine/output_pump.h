// Copies one engine output stream, line by line, to the run's log and to the
// page as `qelm://status`.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/child_process.h"
#include "engine/engine_log.h"
#include "engine/status_relay.h"
#include "shell/app.h"

namespace qelm::engine {

inline constexpr std::size_t pump_buffer_size = 8192;
// The longest line kept: the rest of a longer one, up to its line feed, is
// dropped, so output without line feeds never grows the pending line.
inline constexpr std::size_t longest_line = 64 * 1024;

// Cuts a byte stream into lines: everything up to a line feed, or up to the
// end of the stream. The line feed and one carriage return directly before it
// are removed; a carriage return anywhere else stays. A line is cut after
// `limit` bytes, back to the start of a character cut in two.
class LineSplitter {
public:
    explicit LineSplitter(std::size_t limit = longest_line) : limit_(limit) {}

    // Calls on_line(std::string_view) for each line completed by the chunk.
    template <class OnLine>
    void feed(std::string_view chunk, OnLine&& on_line) {
        while (!chunk.empty()) {
            auto end = chunk.find('\n');
            keep(chunk.substr(0, end));
            if (end == std::string_view::npos) return;
            if (!cut_ && !partial_.empty() && partial_.back() == '\r') partial_.pop_back();
            emit(on_line);
            chunk.remove_prefix(end + 1);
        }
    }
    // At the end of the stream: the last line when it had no line feed.
    template <class OnLine>
    void finish(OnLine&& on_line) {
        if (!partial_.empty()) emit(on_line);
    }

private:
    void keep(std::string_view bytes);
    template <class OnLine>
    void emit(OnLine& on_line) {
        if (cut_) trim_cut_character();
        on_line(std::string_view(partial_));
        partial_.clear();
        cut_ = false;
    }
    void trim_cut_character();

    std::size_t limit_;
    std::string partial_;
    bool cut_ = false;  // the line went past the limit
};

// Thread body. Ends at the end of the stream or at a read error. From the
// first line that is not valid UTF-8 on, nothing more of this stream is
// logged or relayed, but the stream is still read to its end, so the engine
// never blocks on a full pipe or dies writing to a closed one. Lines reach
// the page through the run's relay, or through one of the pump's own when
// none is given.
void pump_engine_output(shell::App& app, std::unique_ptr<platform::ReadStream> stream,
                        std::shared_ptr<EngineLog> log, std::shared_ptr<StatusRelay> relay = nullptr);

}  // namespace qelm::engine
