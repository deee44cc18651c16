// A stream read ahead on a worker thread: the worker reads the source (typically an entry being
// inflated) into a few blocks while the owner of this stream parses the blocks already read.
// The source must be the worker's alone (a detached entry stream). What the source raises is
// raised again by read() once every byte read before the failure has been handed out.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "xlsx/byte_stream.h"

class TReadAheadStream final : public ByteStream {
public:
    // Starts the worker, which keeps at most `max_blocks` blocks of `block_size` bytes read
    // ahead.
    explicit TReadAheadStream(std::unique_ptr<ByteStream> source,
                              std::size_t block_size = kDefaultBlockSize,
                              std::size_t max_blocks = kDefaultMaxBlocks);
    // Stops the worker (it finishes the block it is reading) and waits for it.
    ~TReadAheadStream() override;
    TReadAheadStream(const TReadAheadStream&) = delete;
    TReadAheadStream& operator=(const TReadAheadStream&) = delete;

    std::size_t read(std::span<std::uint8_t> buffer) override;
    // Only a seek to the current position is accepted; others raise kUnsupportedFeature.
    std::int64_t seek(std::int64_t offset, SeekOrigin origin) override;
    std::int64_t size() const override { return size_; }
    std::int64_t position() const override { return position_; }

    static constexpr std::size_t kDefaultBlockSize = std::size_t{1} << 20;
    static constexpr std::size_t kDefaultMaxBlocks = 4;

private:
    void run(std::stop_token stop);
    // The next block from the worker into current_; false at the end of the source.
    bool next_block();

    std::unique_ptr<ByteStream> source_;
    const std::int64_t size_;
    const std::size_t block_size_;
    const std::size_t max_blocks_;
    std::int64_t position_ = 0;

    // The block being handed out, owned by the reading side.
    std::vector<std::uint8_t> current_;
    std::size_t current_at_ = 0;

    // Shared with the worker, under mutex_.
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<std::vector<std::uint8_t>> ready_;   // read, not yet handed out
    std::vector<std::vector<std::uint8_t>> spare_;  // handed out, to be filled again
    bool source_ended_ = false;
    std::exception_ptr failure_;

    std::jthread worker_;  // last: started once everything above exists, stopped first
};
