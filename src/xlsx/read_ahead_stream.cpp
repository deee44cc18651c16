#include "xlsx/read_ahead_stream.h"

#include <algorithm>
#include <cstring>

#include "xlsx/result_codes.h"

namespace {

// The most the worker asks of the source at once. A source that fails drops what the failing
// read had produced, so small steps keep nearly every byte before a failure readable, as when
// the XML reader reads the source itself in its 40000-byte blocks.
constexpr std::size_t kSourceStep = 16384;

}  // namespace

TReadAheadStream::TReadAheadStream(std::unique_ptr<ByteStream> source, std::size_t block_size,
                                   std::size_t max_blocks)
    : source_(std::move(source)),
      size_(source_->size()),
      block_size_(std::max<std::size_t>(block_size, 1)),
      max_blocks_(std::max<std::size_t>(max_blocks, 1)),
      worker_([this](std::stop_token stop) { run(stop); }) {}

// The worker is the last member: destroying it asks it to stop, which ends its wait for room,
// and joins it before anything it uses goes away.
TReadAheadStream::~TReadAheadStream() = default;

void TReadAheadStream::run(std::stop_token stop) {
    for (;;) {
        std::vector<std::uint8_t> block;
        {
            std::unique_lock lock(mutex_);
            if (!changed_.wait(lock, stop, [&] { return ready_.size() < max_blocks_; })) return;
            if (!spare_.empty()) {
                block = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        std::size_t filled = 0;
        std::exception_ptr failure;
        // Running out of memory for a block is a failure of the read like any other: it reaches
        // the reader, it must not end the program on this thread.
        try {
            block.resize(block_size_);
            while (filled < block.size() && !stop.stop_requested()) {
                const std::size_t step = std::min(block.size() - filled, kSourceStep);
                const std::size_t n = source_->read(std::span(block).subspan(filled, step));
                if (n == 0) break;
                filled += n;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        bool ended = failure || filled < block.size();
        block.resize(filled);
        {
            std::lock_guard lock(mutex_);
            try {
                if (filled > 0) ready_.push_back(std::move(block));
                failure_ = failure;
            } catch (...) {
                failure_ = std::current_exception();
            }
            ended = ended || failure_;
            source_ended_ = ended;
        }
        changed_.notify_all();
        if (ended) return;
    }
}

bool TReadAheadStream::next_block() {
    std::unique_lock lock(mutex_);
    if (current_.capacity() > 0) spare_.push_back(std::move(current_));
    current_.clear();
    current_at_ = 0;
    changed_.wait(lock, [&] { return !ready_.empty() || source_ended_; });
    if (ready_.empty()) {
        if (failure_) std::rethrow_exception(failure_);
        return false;
    }
    current_ = std::move(ready_.front());
    ready_.pop_front();
    lock.unlock();
    changed_.notify_all();  // room for one more block
    return true;
}

std::size_t TReadAheadStream::read(std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        if (current_at_ == current_.size()) {
            try {
                if (!next_block()) break;
            } catch (...) {
                if (done == 0) throw;
                break;  // the bytes before the failure first; the next read raises it
            }
        }
        const std::size_t n = std::min(buffer.size() - done, current_.size() - current_at_);
        std::memcpy(buffer.data() + done, current_.data() + current_at_, n);
        done += n;
        current_at_ += n;
    }
    position_ += static_cast<std::int64_t>(done);
    return done;
}

std::int64_t TReadAheadStream::seek(std::int64_t offset, SeekOrigin origin) {
    const bool stays = (origin == SeekOrigin::Current && offset == 0) ||
                       (origin == SeekOrigin::Begin && offset == position_) ||
                       (origin == SeekOrigin::End && size_ + offset == position_);
    if (!stays) throw XlsxError(xlsx_codes::kUnsupportedFeature, "Seek: Unsupported feature");
    return position_;
}
