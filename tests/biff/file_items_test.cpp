/*
 * Checks capture_vba_and_controls. Given an opened TXLSReadStream and a BIFF version, it copies
 * the VBA project storage and the "Ctls" stream into WorkbookCaptures, which create_workbook_file
 * then writes into a new compound file. Source workbooks are built in memory with CompoundFile.
 * listing flattens a storage tree into lines holding each item's path, type or size, and contents,
 * so a written tree can be compared whole with its source. The captures are used after
 * ReleaseStorage, so they have to stand without the stream's storage.
 */
#include "biff/file_items.h"

#include <gtest/gtest.h>

#include <sstream>

#include "biff/read_stream.h"
#include "biff/result_codes.h"
#include "biff/workbook_file.h"
#include "record_fixtures.h"
#include "support/test_support.h"

using namespace fixtures;

namespace {

// ASSERT_ in a void helper returns only from the helper, so a failed create or write is recorded
// but the caller carries on.
void put(CompoundStorage& storage, const std::u16string& name, const Bytes& bytes) {
    std::unique_ptr<CompoundStream> s;
    ASSERT_EQ(storage.create_stream(name, s), CompoundFile::kOk);
    std::size_t n = 0;
    ASSERT_EQ(s->write(bytes, n), CompoundFile::kOk);
}

// Worked: byte i is (i*31 + seed) mod 256, so seed 1 gives 1, 32, 63, 94, and at i = 9, 280 wraps
// to 24. Bytes that vary make a stream whose data is misplaced or cut short show up in the
// comparison.
Bytes pattern(std::size_t size, std::uint8_t seed) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<std::uint8_t>(i * 31 + seed);
    return out;
}

// A BIFF8 workbook file with a VBA project storage (nested, with an empty storage) and a
// "Ctls" stream beside the workbook stream.
Bytes workbook_with_macros(const std::u16string& vba_name) {
    std::unique_ptr<CompoundStorage> root, vba, sub, empty;
    CompoundFile::create_memory(root);
    put(*root, u"Workbook", concat({record(kBof, bof_body(kGlobals)), record(kEof, {})}));
    put(*root, u"Ctls", pattern(5000, 1));
    // The project storage's name is a parameter, so both the BIFF8 and BIFF5 names can be built
    // from one function.
    root->create_storage(vba_name, vba);
    put(*vba, u"PROJECT", pattern(400, 2));
    put(*vba, u"PROJECTwm", pattern(60, 3));
    vba->create_storage(u"VBA", sub);
    put(*sub, u"_VBA_PROJECT", pattern(4500, 4));
    put(*sub, u"dir", pattern(700, 5));
    // An empty stream here and the empty storage below cover items with no data.
    put(*sub, u"ThisWorkbook", {});
    vba->create_storage(u"Empty", empty);
    // The tree is committed before its memory image is taken.
    root->commit();
    auto image = root->memory_image();
    return {image.begin(), image.end()};
}

// "path|type|size" lines and contents of everything below a storage, in enumeration order.
void listing(CompoundStorage& storage, const std::string& prefix, std::vector<std::string>& out) {
    std::vector<CompoundElement> elements;
    storage.elements(elements);
    for (const auto& e : elements) {
        // Names are narrowed one char16_t to one char, which keeps the plain ASCII names used here
        // intact.
        std::string path = prefix + std::string(e.name.begin(), e.name.end());
        if (e.type == CompoundElementType::storage) {
            out.push_back(path + "|storage");
            std::unique_ptr<CompoundStorage> sub;
            // Depth first: a storage's contents follow its own line, with the path extended by
            // "/".
            storage.open_storage(e.name, sub);
            listing(*sub, path + "/", out);
        } else {
            std::unique_ptr<CompoundStream> s;
            storage.open_stream(e.name, s);
            // The whole stream is read in one call sized by s->size(), and its bytes go verbatim
            // into the line, so comparing lines compares contents.
            Bytes bytes(static_cast<std::size_t>(s->size()));
            std::size_t n = 0;
            s->read(bytes, n);
            out.push_back(path + "|" + std::to_string(bytes.size()) + "|" +
                          std::string(bytes.begin(), bytes.end()));
        }
    }
}

std::vector<std::string> listing_of(std::span<const std::uint8_t> image,
                                    const std::u16string& storage_name) {
    std::unique_ptr<CompoundStorage> root, sub;
    EXPECT_EQ(CompoundFile::open_bytes(image, root), CompoundFile::kOk);
    std::vector<std::string> out;
    // An empty name lists from the root. A storage that cannot be opened gives an empty listing,
    // which then differs from any non-empty source.
    if (storage_name.empty()) {
        listing(*root, "", out);
    } else if (CompoundFile::succeeded(root->open_storage(storage_name, sub))) {
        listing(*sub, "", out);
    }
    return out;
}

}  // namespace

TEST(FileItems, CapturedMacrosAreWrittenBackUnchanged) {
    Bytes source = workbook_with_macros(u"_VBA_PROJECT_CUR");
    TXLSReadStream stream;
    ASSERT_EQ(stream.open_bytes(source), biff_codes::kOk);
    // The workbook stream is closed but the root storage stays open for the capture;
    // ReleaseStorage right after it shows the captures no longer depend on that storage.
    stream.CloseWorkbookStream();
    WorkbookCaptures captures = capture_vba_and_controls(stream, 0x0600);
    stream.ReleaseStorage();
    ASSERT_NE(captures.VBAStorage, nullptr);
    ASSERT_NE(captures.ControlsStream, nullptr);
    EXPECT_EQ(captures.ControlsStream->Size(), 5000u);
    EXPECT_TRUE(captures.ControlsStream->SizeUnknown());
    // The 4 items are the direct children of the project storage: PROJECT, PROJECTwm, the VBA
    // storage and Empty.
    EXPECT_EQ(captures.VBAStorage->Count(), 4u);
    // FindItem matches names in any letter case: "vba" finds the item named "VBA".
    const TXLSFileItem* vba = captures.VBAStorage->FindItem(u"vba");
    ASSERT_NE(vba, nullptr);
    EXPECT_EQ(vba->Name(), u"VBA");
    EXPECT_EQ(captures.VBAStorage->FindItem(u"nothing"), nullptr);

    // Saved twice from the same captures, both copies carry the same tree.
    FixedWriter writer(Bytes(700, 0x11));
    // Two saves from the same captures check that writing leaves them usable; the second copy must
    // match the source as well.
    for (int save = 0; save < 2; ++save) {
        std::ostringstream out;
        ASSERT_EQ(create_workbook_file({}, &out, 0x0600, writer,
                                       {captures.VBAStorage.get(), captures.ControlsStream.get()}),
                  biff_codes::kOk);
        std::string written = out.str();
        std::span<const std::uint8_t> image(reinterpret_cast<const std::uint8_t*>(written.data()),
                                            written.size());
        // The project storage is compared whole; at the root, only the Ctls line is looked for,
        // with its size and all 5000 bytes.
        EXPECT_EQ(listing_of(image, u"_VBA_PROJECT_CUR"), listing_of(source, u"_VBA_PROJECT_CUR"));
        std::vector<std::string> top = listing_of(image, u"");
        Bytes ctls = pattern(5000, 1);
        EXPECT_NE(
            std::find(top.begin(), top.end(), "Ctls|5000|" + std::string(ctls.begin(), ctls.end())),
            top.end());
    }
}

TEST(FileItems, CapturesFollowTheBiffVersionAndTheSource) {
    // BIFF5 looks for "_VBA_PROJECT"; a BIFF8 name is not taken.
    TXLSReadStream stream;
    ASSERT_EQ(stream.open_bytes(workbook_with_macros(u"_VBA_PROJECT")), biff_codes::kOk);
    EXPECT_EQ(capture_vba_and_controls(stream, 0x0600).VBAStorage, nullptr);
    WorkbookCaptures biff5 = capture_vba_and_controls(stream, 0x0500);
    ASSERT_NE(biff5.VBAStorage, nullptr);
    EXPECT_EQ(biff5.VBAStorage->Name(), u"_VBA_PROJECT");

    // Plain mode captures nothing.
    TXLSReadStream plain;
    ASSERT_EQ(plain.open_bytes(concat({record(kBof, bof_body(kGlobals)), record(kEof, {})})),
              biff_codes::kOk);
    // A bare BIFF stream has no compound storage, so there is nothing to capture.
    WorkbookCaptures none = capture_vba_and_controls(plain, 0x0600);
    EXPECT_EQ(none.VBAStorage, nullptr);
    EXPECT_EQ(none.ControlsStream, nullptr);

    // A storage nested deeper than any VBA project is not captured.
    std::unique_ptr<CompoundStorage> root, level;
    CompoundFile::create_memory(root);
    put(*root, u"Workbook", concat({record(kBof, bof_body(kGlobals)), record(kEof, {})}));
    root->create_storage(u"_VBA_PROJECT_CUR", level);
    // Nests 40 storages named "D" under _VBA_PROJECT_CUR; level is replaced each time, so only the
    // innermost handle is held.
    for (int i = 0; i < 40; ++i) {
        std::unique_ptr<CompoundStorage> next;
        level->create_storage(u"D", next);
        level = std::move(next);
    }
    root->commit();
    TXLSReadStream deep;
    ASSERT_EQ(deep.open_bytes(root->memory_image()), biff_codes::kOk);
    // Even though the project storage itself is present, its too-deep tree yields no capture at
    // all rather than a cut-off one.
    EXPECT_EQ(capture_vba_and_controls(deep, 0x0600).VBAStorage, nullptr);
}
