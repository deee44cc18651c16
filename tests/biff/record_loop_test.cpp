/*
 * Drives read_record_groups over record streams and checks what a TrackingHandler is handed: which
 * records join into one group, the stream position at each hand-on, and the result the read ends
 * with. run() wraps each stream as the Workbook stream of a compound file and can force handler
 * results per record id, while the last test opens raw record bytes without that wrapper.
 */
#include "biff/record_loop.h"

#include <gtest/gtest.h>

#include "record_fixtures.h"

using namespace fixtures;

namespace {

struct LoopRun {
    int result;
    std::vector<Group> groups;
};

LoopRun run(const Bytes& workbook_stream, std::map<std::uint16_t, int> result_for = {}) {
    TXLSReadStream stream;
    EXPECT_EQ(stream.open_bytes(compound_with({{u"Workbook", workbook_stream}})), biff_codes::kOk);
    TrackingHandler handler(stream);
    handler.result_for = std::move(result_for);
    int result = read_record_groups(stream, handler);
    return {result, handler.groups};
}

std::vector<std::uint16_t> ids(const LoopRun& r) {
    std::vector<std::uint16_t> out;
    for (const auto& g : r.groups)
        out.push_back(g.id);
    return out;
}

// Each BOF record is 20 bytes, a 4-byte header and the 16-byte BIFF8 body; EOF is a bare 4-byte
// header.
const Bytes kGlobalsBof = record(kBof, bof_body(kGlobals));
const Bytes kSheetBof = record(kBof, bof_body(kWorksheet));
const Bytes kChartBof = record(kBof, bof_body(kChart));
const Bytes kEofRecord = record(kEof, {});

}  // namespace

TEST(RecordLoop, EndsCleanlyOnlyBetweenSubstreams) {
    struct Case {
        const char* what;
        Bytes stream;
        int expected;
    };
    // A header claiming 14 body bytes with only 3 present gives kFail, while a stream that stops
    // inside a worksheet without its EOF gives kEndOfStream; zeros after the last EOF finish
    // cleanly, even 10 of them that end inside a header.
    const Case cases[] = {
        {"complete", concat({kGlobalsBof, kEofRecord, kSheetBof, kEofRecord}), biff_codes::kOk},
        {"zero padding after the last EOF", concat({kGlobalsBof, kEofRecord, Bytes(500, 0)}),
         biff_codes::kOk},
        {"padding that ends in half a header", concat({kGlobalsBof, kEofRecord, Bytes(10, 0)}),
         biff_codes::kOk},
        {"no final EOF",
         concat({kGlobalsBof, kEofRecord, kSheetBof, record(0x0203, filled(14, 1))}),
         biff_codes::kEndOfStream},
        {"body cut off", concat({kGlobalsBof, Bytes{0x03, 0x02, 0x0E, 0x00, 1, 2, 3}}),
         biff_codes::kFail},
        {"empty stream", {}, biff_codes::kOk},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.stream).result, c.expected) << c.what;
}

TEST(RecordLoop, JoinsContinueAndDrawingGroupRecords) {
    // CONTINUE records, empty ones too, join the record before them; consecutive 0x00EB records
    // also join each other and the CONTINUE after them, while consecutive 0x00EC records stay
    // separate groups.
    LoopRun r = run(concat({kGlobalsBof, record(0x00FC, {1, 2}), record(kRecordContinue, {3}),
                            record(kRecordContinue, {}), record(0x00EB, {4}), record(0x00EB, {5}),
                            record(kRecordContinue, {6}), record(0x00EC, {7}), record(0x00EC, {8}),
                            kEofRecord}));
    ASSERT_EQ(r.result, biff_codes::kOk);
    EXPECT_EQ(ids(r), (std::vector<std::uint16_t>{kBof, 0x00FC, 0x00EB, 0x00EC, 0x00EC, kEof}));
    EXPECT_EQ(r.groups[1].bodies, (std::vector<Bytes>{{1, 2}, {3}, {}}));
    EXPECT_EQ(r.groups[2].bodies, (std::vector<Bytes>{{4}, {5}, {6}}));
    EXPECT_EQ(r.groups[5].bodies, (std::vector<Bytes>{{}}));  // an empty body is still a group
}

TEST(RecordLoop, JoinsNothingInsideAChartSheet) {
    // Inside the chart substream nothing joins, so the CONTINUE and each 0x00EB arrive as groups
    // of their own.
    LoopRun r = run(
        concat({kGlobalsBof, kEofRecord, kChartBof, record(0x1033, {}),
                record(kRecordContinue, {1}), record(0x00EB, {2}), record(0x00EB, {3}), kEofRecord,
                kSheetBof, record(0x0018, {9}), record(kRecordContinue, {10}), kEofRecord}));
    ASSERT_EQ(r.result, biff_codes::kOk);
    EXPECT_EQ(ids(r), (std::vector<std::uint16_t>{kBof, kEof, kBof, 0x1033, kRecordContinue, 0x00EB,
                                                  0x00EB, kEof, kBof, 0x0018, kEof}));
    EXPECT_EQ(r.groups[9].bodies.size(), 2u);  // joined again in the worksheet
}

TEST(RecordLoop, HandsAGroupOnAfterTheNextRecordIsRead) {
    Bytes stream =
        concat({kGlobalsBof, record(0x0042, {0xB0, 0x04}), record(0x0022, {0, 0}), kEofRecord});
    LoopRun r = run(stream);
    ASSERT_EQ(r.groups.size(), 4u);
    // Groups are handed on one record late: the BOF group sees position 26, its own 20 bytes plus
    // the 6-byte CODEPAGE already read, and CODEPAGE sees 32 once DATEMODE is read.
    EXPECT_EQ(r.groups[0].position, 20u + 6u);       // BOF handed on after CODEPAGE was read
    EXPECT_EQ(r.groups[1].position, 20u + 6u + 6u);  // CODEPAGE after DATEMODE
    EXPECT_EQ(r.groups[3].position, stream.size());  // EOF at the end
}

TEST(RecordLoop, AHandlerFailureEndsTheRead) {
    // The -7 given for the first 0x0031 stops the loop, so only BOF and that record are handed on.
    LoopRun r = run(concat({kGlobalsBof, record(0x0031, {1}), record(0x0031, {2}), kEofRecord}),
                    {{0x0031, -7}});
    EXPECT_EQ(r.result, -7);
    EXPECT_EQ(r.groups.size(), 2u);
    // A failure on the last group still wins over the end of the stream.
    r = run(concat({kGlobalsBof, kEofRecord}), {{kEof, -9}});
    EXPECT_EQ(r.result, -9);
}

TEST(RecordLoop, ReadsPlainStreams) {
    TXLSReadStream stream;
    // Raw record bytes also open; this BOF has the short 8-byte body, and the 3 zero bytes after
    // EOF are too few for a header.
    ASSERT_EQ(stream.open_bytes(concat({record(kBof, bof_body(kWorksheet, 8)),
                                        record(0x0203, filled(14, 0)), kEofRecord, Bytes(3, 0)})),
              biff_codes::kOk);
    TrackingHandler handler(stream);
    EXPECT_EQ(read_record_groups(stream, handler), biff_codes::kOk);
    EXPECT_EQ(handler.groups.size(), 3u);
}
