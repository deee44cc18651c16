// An output stream over an open file descriptor (a new file, a pipe, standard output) that stops
// at a byte limit and keeps the reason a write failed, so that a command can tell "too large",
// "the disk is full" and other failures apart instead of a bare "cannot write".
#pragma once

#include <cstdint>
#include <limits>
#include <ostream>
#include <streambuf>
#include <vector>

class DescriptorBuffer final : public std::streambuf {
public:
    // Writes to `fd`, which stays the caller's; at most `limit` bytes pass.
    DescriptorBuffer(int fd, std::uint64_t limit);
    ~DescriptorBuffer() override;
    DescriptorBuffer(const DescriptorBuffer&) = delete;
    DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

    // Bytes handed to the system so far.
    std::uint64_t written() const { return written_; }
    // More bytes were offered than the limit lets pass; none of them went out.
    bool over_limit() const { return over_limit_; }
    // The errno of the write that failed (ENOSPC for a full disk); 0 when none did.
    int write_error() const { return write_error_; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    // Hands the buffered bytes and then `tail` to the system; false once a write failed.
    bool drain(const char* tail, std::size_t tail_size);
    bool admit(std::uint64_t more);

    int fd_;
    std::uint64_t limit_;
    std::uint64_t written_ = 0;
    bool over_limit_ = false;
    int write_error_ = 0;
    std::vector<char> buffer_;
};

// A std::ostream over a DescriptorBuffer: it goes bad when the limit is reached or a write fails.
class DescriptorOutput final : public std::ostream {
public:
    explicit DescriptorOutput(int fd,
                              std::uint64_t limit = std::numeric_limits<std::uint64_t>::max())
        : std::ostream(nullptr), buffer_(fd, limit) {
        rdbuf(&buffer_);
    }
    // Writes what is buffered; true when every byte offered so far went out.
    bool finish();
    const DescriptorBuffer& buffer() const { return buffer_; }

private:
    DescriptorBuffer buffer_;
};
