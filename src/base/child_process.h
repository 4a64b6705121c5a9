// A started engine (or probe) process, owned by whoever started it.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>

#include "base/result.h"

namespace qelm::platform {

// One end of a pipe from the child, read until it returns 0 (end of stream).
class ReadStream {
public:
    virtual ~ReadStream() = default;
    virtual Result<std::size_t> read(std::span<char> buffer) = 0;
};

class ChildProcess {
public:
    virtual ~ChildProcess() = default;
    // nullopt while the process runs; its exit code, read as a signed 32-bit
    // number, once it has ended.
    virtual Result<std::optional<int>> try_wait() = 0;
    // Ends the process so that it reports exit code 1.
    virtual Status terminate() = 0;
    // The output pipe ends; each can be taken once.
    virtual std::unique_ptr<ReadStream> take_stdout() = 0;
    virtual std::unique_ptr<ReadStream> take_stderr() = 0;
};

}  // namespace qelm::platform
