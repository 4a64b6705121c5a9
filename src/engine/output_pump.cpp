#include "engine/output_pump.h"

#include <array>

#include "content/unicode_text.h"

namespace qelm::engine {

void pump_engine_output(shell::App& app, std::unique_ptr<platform::ReadStream> stream,
                        std::shared_ptr<EngineLog> log) {
    LineSplitter splitter;
    bool relaying = true;
    auto relay = [&](std::string_view line) {
        if (!relaying) return;
        if (!content::is_valid_utf8(line)) {
            relaying = false;
            return;
        }
        log->write_line(line);
        (void)app.emit("qelm://status", Json(std::string(line)));
    };
    std::array<char, pump_buffer_size> buffer;
    for (;;) {
        auto got = stream->read(buffer);
        if (!got) return;  // a read error ends the stream; its unfinished line is lost
        if (*got == 0) break;
        if (relaying) splitter.feed(std::string_view(buffer.data(), *got), relay);
    }
    splitter.finish(relay);
}

}  // namespace qelm::engine
