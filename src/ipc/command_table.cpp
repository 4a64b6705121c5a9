#include "ipc/command_table.h"

#include <vector>

#include "content/content_commands.h"
#include "engine/build_identity.h"
#include "engine/probe.h"
#include "ipc/page_ready.h"

namespace qelm::ipc {

std::span<const CommandRow> command_table() {
    static const std::vector<CommandRow> rows = {
        {"qelm_detect_retail", Mode::async_pool, bind_body(content::qelm_detect_retail)},
        {"qelm_page_ready", Mode::sync, bind_body(qelm_page_ready)},
        {"qelm_build_identity", Mode::sync, bind_body(engine::qelm_build_identity)},
        {"qelm_read_settings", Mode::sync, bind_body(content::qelm_read_settings)},
        {"qelm_write_settings", Mode::sync, bind_body(content::qelm_write_settings, BytesArg{"bytes"})},
        {"qelm_probe", Mode::async_pool, bind_body(engine::qelm_probe)},
    };
    return rows;
}

}  // namespace qelm::ipc
