/*
 * Carries the launcher through the early steps of starting: argv becomes owned strings that can be
 * searched for flags, work that needs a deep stack runs on a thread while the caller blocks, and a
 * failed start ends the process. The pthread calls return their error number rather than set
 * errno, so one variable carries a failure to the message.
 */
#include "main/startup.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qelm::launcher {

bool has_argument(std::span<const std::string> arguments, std::string_view flag) {
    for (const std::string& argument : arguments)
        if (argument == flag) return true;
    return false;
}

namespace {

void* run_work(void* work) {
    (*static_cast<const std::function<void()>*>(work))();
    return nullptr;
}

}  // namespace

Status run_on_large_stack(const std::function<void()>& work, int creation_error) {
    pthread_attr_t attributes;
    int error = pthread_attr_init(&attributes);
    if (error == 0) error = pthread_attr_setstacksize(&attributes, kContextThreadStack);
    pthread_t thread{};
    if (error == 0) {
        error = creation_error;
        // A non-zero creation_error skips the real call, so `work` never runs and the caller gets
        // the text a real failure would give.
        if (error == 0)
            error = pthread_create(&thread, &attributes, run_work, const_cast<std::function<void()>*>(&work));
        pthread_attr_destroy(&attributes);
    }
    if (error != 0)
        return fail(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
    // The thread holds only a pointer to the caller's `work`, so it must finish before this
    // returns.
    pthread_join(thread, nullptr);
    return {};
}

ForcedFailure forced_failure_from(const char* value) {
    if (!value) return ForcedFailure::none;
    if (std::strcmp(value, "thread") == 0) return ForcedFailure::thread;
    if (std::strcmp(value, "context") == 0) return ForcedFailure::context;
    return ForcedFailure::none;
}

void abandon_start_up(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(nullptr);
    // _exit runs no destructors or atexit handlers and flushes no stdio buffers, hence the flush
    // before it.
    _exit(101);
}

std::vector<std::string> argument_list(int argc, char** argv) {
    std::vector<std::string> arguments;
    // A null entry becomes an empty string, so positions still match argv.
    for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i] ? argv[i] : "");
    return arguments;
}

}  // namespace qelm::launcher
