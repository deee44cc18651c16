#include "xlsx/read_ahead_stream.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "xlsx/result_codes.h"

namespace {

std::vector<std::uint8_t> pattern(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

// Hands out its bytes in small steps, then fails the way a damaged entry does.
class FailingStream final : public ByteStream {
public:
    explicit FailingStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::size_t read(std::span<std::uint8_t> buffer) override {
        if (at_ == bytes_.size())
            throw XlsxError(xlsx_codes::kDecompressionError,
                            "Decompression error: unexpected end of compressed data");
        const std::size_t n = std::min({buffer.size(), bytes_.size() - at_, std::size_t{3}});
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, buffer.begin());
        at_ += n;
        return n;
    }
    std::int64_t seek(std::int64_t, SeekOrigin) override { return static_cast<std::int64_t>(at_); }
    std::int64_t size() const override { return 1 << 20; }
    std::int64_t position() const override { return static_cast<std::int64_t>(at_); }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// Everything read through buffers of `chunk` bytes until the end or a failure.
std::vector<std::uint8_t> read_all(ByteStream& s, std::size_t chunk, std::string* failure) {
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> buffer(chunk);
    try {
        while (const std::size_t n = s.read(buffer))
            out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    } catch (const XlsxError& e) {
        if (failure) *failure = std::to_string(e.code()) + " " + e.what();
    }
    return out;
}

}  // namespace

TEST(ReadAheadStream, HandsOutEveryByteInOrder) {
    const std::vector<std::uint8_t> source = pattern(30000);
    struct Case {
        std::size_t block, max_blocks, chunk;
    };
    for (const Case& c : {Case{1, 1, 5}, Case{7, 3, 1000}, Case{4096, 2, 40000},
                          Case{1 << 20, 4, 3}, Case{30000, 1, 30000}}) {
        TReadAheadStream s(std::make_unique<MemoryStream>(source), c.block, c.max_blocks);
        EXPECT_EQ(s.size(), 30000);
        std::string failure;
        EXPECT_EQ(read_all(s, c.chunk, &failure), source) << c.block << " " << c.chunk;
        EXPECT_EQ(failure, "");
        EXPECT_EQ(s.position(), 30000);
        EXPECT_EQ(s.seek(0, SeekOrigin::Current), 30000);
        EXPECT_THROW(s.seek(0, SeekOrigin::Begin), XlsxError);
    }
}

TEST(ReadAheadStream, RaisesTheSourceFailureAfterTheBytesBeforeIt) {
    const std::vector<std::uint8_t> good = pattern(10000);
    for (std::size_t block : {std::size_t{1}, std::size_t{64}, std::size_t{1} << 20}) {
        TReadAheadStream s(std::make_unique<FailingStream>(good), block, 2);
        std::string failure;
        EXPECT_EQ(read_all(s, 1000, &failure), good) << block;
        EXPECT_EQ(failure, std::to_string(xlsx_codes::kDecompressionError) +
                               " Decompression error: unexpected end of compressed data");
        // Reading on raises it again rather than reporting a clean end.
        std::uint8_t one = 0;
        EXPECT_THROW(s.read(std::span(&one, 1)), XlsxError);
    }
}

TEST(ReadAheadStream, StopsTheWorkerWhenLeftUnread) {
    // The worker waits for room after two blocks; destroying the stream must end that wait.
    for (int i = 0; i < 20; ++i) {
        TReadAheadStream s(std::make_unique<OwnedMemoryStream>(pattern(1 << 16)), 256, 2);
        std::uint8_t some[10];
        if (i % 2) {
            EXPECT_EQ(s.read(some), 10u);
        }
    }
}

// A block the worker cannot get memory for fails the read on the reader's thread; it must not
// end the program from the worker.
TEST(ReadAheadStream, ABlockThatCannotBeAllocatedFailsTheRead) {
    TReadAheadStream stream(std::make_unique<FailingStream>(pattern(100)),
                            std::numeric_limits<std::size_t>::max(), 2);
    std::vector<std::uint8_t> buffer(16);
    EXPECT_THROW(stream.read(buffer), std::length_error);
}
