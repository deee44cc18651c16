/*
 * Buffers stream output 64 KiB at a time and hands it to a file descriptor with write(), counting
 * sent bytes against a limit and keeping the errno of the first failed write. admit() is asked
 * before bytes enter the buffer. drain() empties the buffer, plus any run too large for it,
 * through repeated writes. overflow, xsputn and sync are the std::streambuf hooks joining the two.
 * Both flags stick, so once either is set every later write is refused and the owning ostream goes
 * bad.
 */
#include "platform/descriptor_output.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr std::size_t kBufferSize = 65536;

}  // namespace

DescriptorBuffer::DescriptorBuffer(int fd, std::uint64_t limit)
    : fd_(fd), limit_(limit), buffer_(kBufferSize) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

// Bytes still buffered are dropped: finish() is where a caller learns whether they went out.
DescriptorBuffer::~DescriptorBuffer() = default;

bool DescriptorBuffer::admit(std::uint64_t more) {
    // Buffered bytes count as already spent: with limit 10, 4 written and 3 buffered, 3 more pass
    // (3 <= 10 - 4 - 3) but 4 set over_limit_ for good; the first test keeps the subtraction from
    // wrapping.
    const auto pending = static_cast<std::uint64_t>(pptr() - pbase());
    if (written_ + pending > limit_ || more > limit_ - written_ - pending) over_limit_ = true;
    return !over_limit_ && write_error_ == 0;
}

bool DescriptorBuffer::drain(const char* tail, std::size_t tail_size) {
    struct Piece {
        const char* data;
        std::size_t size;
    };
    const Piece pieces[] = {{pbase(), static_cast<std::size_t>(pptr() - pbase())},
                            {tail, tail_size}};
    // The put area is reset before the writes, so after a failed write the unsent bytes are
    // dropped rather than kept for a retry.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    for (Piece piece : pieces) {
        while (piece.size > 0 && write_error_ == 0) {
            const ssize_t n = ::write(fd_, piece.data, piece.size);
            if (n > 0) {
                piece.data += n;
                piece.size -= static_cast<std::size_t>(n);
                written_ += static_cast<std::uint64_t>(n);
            } else if (n < 0 && errno == EAGAIN) {
                // A descriptor someone else made non-blocking: wait until it takes bytes.
                pollfd p{fd_, POLLOUT, 0};
                ::poll(&p, 1, -1);
            } else if (n < 0 && errno != EINTR) {
                write_error_ = errno;
            } else if (n == 0) {
                write_error_ = EIO;
            }
        }
    }
    return write_error_ == 0;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
    // A flush request with no character: 0 on success, eof (which c is here) on failure.
    if (traits_type::eq_int_type(c, traits_type::eof())) return sync() == 0 ? 0 : c;
    if (!admit(1) || !drain(nullptr, 0)) return traits_type::eof();
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize DescriptorBuffer::xsputn(const char* s, std::streamsize n) {
    if (n <= 0) return 0;
    const auto size = static_cast<std::size_t>(n);
    if (!admit(size)) return 0;
    const auto room = static_cast<std::size_t>(epptr() - pptr());
    if (size <= room) {
        std::copy(s, s + size, pptr());
        pbump(static_cast<int>(size));
        return n;
    }
    // Past what the buffer holds: what is buffered, then these bytes, straight out.
    return drain(s, size) ? n : 0;
}

int DescriptorBuffer::sync() {
    return drain(nullptr, 0) ? 0 : -1;
}

bool DescriptorOutput::finish() {
    flush();
    return good() && !buffer_.over_limit() && buffer_.write_error() == 0;
}
