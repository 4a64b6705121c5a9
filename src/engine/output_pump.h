// Copies one engine output stream, line by line, to the run's log and to the
// page as `qelm://status`.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/child_process.h"
#include "engine/engine_log.h"
#include "shell/app.h"

namespace qelm::engine {

inline constexpr std::size_t pump_buffer_size = 8192;

// Cuts a byte stream into lines: everything up to a line feed, or up to the
// end of the stream. The line feed and one carriage return directly before it
// are removed; a carriage return anywhere else stays.
class LineSplitter {
public:
    // Calls on_line(std::string_view) for each line completed by the chunk.
    template <class OnLine>
    void feed(std::string_view chunk, OnLine&& on_line) {
        while (!chunk.empty()) {
            auto end = chunk.find('\n');
            if (end == std::string_view::npos) {
                partial_.append(chunk);
                return;
            }
            partial_.append(chunk.substr(0, end));
            if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
            on_line(std::string_view(partial_));
            partial_.clear();
            chunk.remove_prefix(end + 1);
        }
    }
    // At the end of the stream: the last line when it had no line feed.
    template <class OnLine>
    void finish(OnLine&& on_line) {
        if (!partial_.empty()) on_line(std::string_view(partial_));
        partial_.clear();
    }

private:
    std::string partial_;
};

// Thread body. Ends at the end of the stream or at a read error. From the
// first line that is not valid UTF-8 on, nothing more of this stream is
// logged or relayed, but the stream is still read to its end, so the engine
// never blocks on a full pipe or dies writing to a closed one.
void pump_engine_output(shell::App& app, std::unique_ptr<platform::ReadStream> stream,
                        std::shared_ptr<EngineLog> log);

}  // namespace qelm::engine
