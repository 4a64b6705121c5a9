#include "ipc/command_table.h"

#include <vector>

#include "ipc/page_ready.h"

namespace qelm::ipc {

std::span<const CommandRow> command_table() {
    static const std::vector<CommandRow> rows = {
        {"qelm_page_ready", Mode::sync, bind_body(qelm_page_ready)},
    };
    return rows;
}

}  // namespace qelm::ipc
