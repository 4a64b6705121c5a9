// The launcher's process entry.
#include "main/launcher.h"
#include "main/startup.h"

int main(int argc, char** argv) {
    qelm::launcher::run_launcher(qelm::launcher::argument_list(argc, argv));
    return 0;
}
