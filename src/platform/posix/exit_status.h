// The exit code that a wait status stands for.
#pragma once

#include <sys/wait.h>

namespace qelm::platform::posix {

// A normal exit gives its status; a death by signal gives 128 plus the
// signal's number, as shells report it.
inline int exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace qelm::platform::posix
