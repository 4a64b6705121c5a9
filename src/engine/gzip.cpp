/*
 * Compresses a file into one gzip member, and decodes the first member of data held in memory,
 * both through zlib. gzip_file feeds a Deflater chunk by chunk until an empty read finishes the
 * member. gunzip_first_member gets its input whole and holds the growing output against a limit.
 * Both collect their result in memory.
 */
#include "engine/gzip.h"

#include <zlib.h>

#include <vector>

#include "platform/whole_file.h"

namespace qelm::engine {
namespace {

// Owns one zlib stream. start must succeed before push, and the push with `last` is the final one.
// Copying is barred because two owners would end the same stream.
class Deflater {
public:
    Deflater() = default;
    ~Deflater() {
        if (ready_) deflateEnd(&stream_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    Status start() {
        // Adding 16 to the window bits of 15 selects the gzip wrapper instead of zlib's own.
        if (deflateInit2(&stream_, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return fail("cannot start compression");
        // Set before the header call, so the destructor frees the stream even if that call fails.
        ready_ = true;
        // zlib keeps a pointer to the header, which is why it is a member and not a local.
        header_.os = 255;  // unknown; time 0, no name, comment or extra field
        if (deflateSetHeader(&stream_, &header_) != Z_OK) return fail("cannot start compression");
        return {};
    }

    // Compresses the chunk into `out`; `last` finishes the member.
    Status push(std::span<const char> chunk, bool last, Bytes& out) {
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
        stream_.avail_in = static_cast<uInt>(chunk.size());
        int flush = last ? Z_FINISH : Z_NO_FLUSH;
        unsigned char buffer[gzip_buffer_size];
        for (;;) {
            stream_.next_out = buffer;
            stream_.avail_out = sizeof buffer;
            int result = deflate(&stream_, flush);
            if (result == Z_STREAM_ERROR) return fail("compression failed");
            out.insert(out.end(), buffer, buffer + (sizeof buffer - stream_.avail_out));
            // Before the end, room left in the buffer shows that all input was taken; a full
            // buffer needs another turn. That turn may give Z_BUF_ERROR when nothing was left,
            // which is no failure here. With `last`, only Z_STREAM_END shows that the trailer is
            // written.
            if (last ? result == Z_STREAM_END : stream_.avail_out != 0) return {};
        }
    }

private:
    z_stream stream_{};
    gz_header header_{};
    bool ready_ = false;
};

}  // namespace

Result<std::optional<Bytes>> gzip_file(const std::filesystem::path& file) {
    auto in = platform::InputFile::open(file);
    if (!in) return std::optional<Bytes>();
    Deflater deflater;
    if (auto started = deflater.start(); !started) return pass_on(started);
    Bytes out;
    std::vector<char> buffer(gzip_buffer_size);
    for (;;) {
        auto got = in->read(buffer);
        if (!got) return pass_on(got);
        // The empty chunk finishes the member, so an empty file still gives a complete one.
        const bool last = *got == 0;
        auto pushed = deflater.push(std::span(buffer.data(), *got), last, out);
        if (!pushed) return pass_on(pushed);
        if (last) break;
    }
    return std::optional<Bytes>(std::move(out));
}

Result<Bytes> gunzip_first_member(std::span<const std::uint8_t> data, std::size_t limit) {
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK) return fail("cannot start decompression");
    struct End {
        z_stream* stream;
        ~End() { inflateEnd(stream); }
    } end{&stream};
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    Bytes out;
    unsigned char buffer[gzip_buffer_size];
    for (;;) {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        int result = inflate(&stream, Z_NO_FLUSH);
        std::size_t produced = sizeof buffer - stream.avail_out;
        // Tested before appending, so out never exceeds the limit; exactly `limit` bytes are
        // accepted.
        if (out.size() + produced > limit) return fail("replay data too large");
        out.insert(out.end(), buffer, buffer + produced);
        if (result == Z_STREAM_END) return out;
        // The input ran out before the member's end.
        if (result == Z_BUF_ERROR || (result == Z_OK && stream.avail_in == 0 && produced == 0))
            return fail("unexpected end of file");
        if (result != Z_OK) return fail(stream.msg ? stream.msg : "invalid gzip data");
    }
}

}  // namespace qelm::engine
