// A pipe end from a child process, read until the child closes it.
#pragma once

#include "base/child_process.h"
#include "platform/win32/win32_text.h"

namespace qelm::platform::win32 {

class HandleReader : public ReadStream {
public:
    explicit HandleReader(Handle handle) : handle_(std::move(handle)) {}
    Result<std::size_t> read(std::span<char> buffer) override;

private:
    Handle handle_;
};

}  // namespace qelm::platform::win32
