// The launcher's process entry.
#include <unistd.h>

#include <cstdio>

#include "commands/command_table.h"
#include "main/launcher.h"
#include "main/startup.h"

int main(int argc, char** argv) {
    qelm::launcher::run_launcher(qelm::launcher::argument_list(argc, argv), qelm::ipc::command_table());
    // The event loop ended because the last window closed. Nothing of the
    // program runs at exit: an engine, its watcher threads and the workers
    // may still be running, and no destructor may pull state from under them.
    std::fflush(nullptr);
    _exit(0);
}
