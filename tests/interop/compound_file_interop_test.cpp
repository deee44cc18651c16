// Our compound files read by python3-olefile, and compound files of other programs read by us.
#include <gtest/gtest.h>

#include "compound_oracles.h"
#include "platform/compound_file.h"

using namespace oracles;
using test_support::TempDir;

namespace {

// Builds deterministic bytes in which the seed makes each stream differ; i * 7 alone would repeat
// every 256 bytes, but the i / 509 term adds one every 509 bytes, so for seed 1 byte 0 is 13 while
// byte 509 is 249.
Bytes pattern(std::size_t size, unsigned seed) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<std::uint8_t>((i * 7 + seed * 13 + i / 509) & 0xFF);
    return out;
}

// The ASSERTs return only from this helper, so a failed create or write is recorded while the
// caller's fill goes on with the next element.
void put(CompoundStorage& storage, const std::u16string& name, const Bytes& bytes) {
    std::unique_ptr<CompoundStream> s;
    ASSERT_EQ(storage.create_stream(name, s), CompoundFile::kOk);
    std::size_t n = 0;
    ASSERT_EQ(s->write(bytes, n), CompoundFile::kOk);
}

// Collects the corpus files that begin with the compound-file signature D0 CF 11 E0, so bare BIFF
// and other files are skipped. With the error_code overload, a missing folder yields an empty list
// instead of throwing.
std::vector<std::filesystem::path> corpus_compound_files() {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(corpus_dir() / "xls", ec)) {
        Bytes head = test_support::read_file(entry.path());
        if (head.size() >= 4 && head[0] == 0xD0 && head[1] == 0xCF && head[2] == 0x11 &&
            head[3] == 0xE0)
            files.push_back(entry.path());
    }
    // Sorting gives a stable order, so failures name files in the same order on every run.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

TEST(CompoundFileInterop, OurFilesReadIdenticallyInOlefile) {
    TempDir dir;
    struct Sample {
        const char* name;
        std::function<void(CompoundStorage&)> fill;
    };
    // The tree sample covers a zero-length stream, a stream of exactly 4096 bytes, and modules of
    // 100 to 7800 bytes. Module 5 (3600) falls below 4096 and module 6 (4300) lies above it. With
    // 512-byte sectors, 109 FAT sectors map 109 × 128 × 512 = 7,143,424 bytes, which is less than
    // the 7,500,000 bytes of Big.
    const Sample samples[] = {
        {"empty.cfb", [](CompoundStorage&) {}},
        {"tree.cfb",
         [](CompoundStorage& root) {
             put(root, u"Workbook", pattern(33000, 1));
             put(root, u"\x05SummaryInformation", pattern(400, 2));
             put(root, u"Empty", {});
             put(root, u"Edge", pattern(4096, 3));
             std::unique_ptr<CompoundStorage> vba, inner, empty;
             root.create_storage(u"_VBA_PROJECT_CUR", vba);
             put(*vba, u"PROJECT", pattern(500, 4));
             vba->create_storage(u"VBA", inner);
             for (int i = 0; i < 12; ++i)
                 put(*inner, u"Module" + std::u16string(1, static_cast<char16_t>(u'A' + i)),
                     pattern(static_cast<std::size_t>(100 + i * 700),
                             static_cast<unsigned>(5 + i)));
             root.create_storage(u"Empty storage", empty);
         }},
        // More than 109 FAT sectors: the FAT is reached through DIFAT sectors.
        {"difat.cfb", [](CompoundStorage& root) { put(root, u"Big", pattern(7500000, 9)); }},
    };
    for (const auto& sample : samples) {
        std::filesystem::path path = dir / sample.name;
        {
            // This root is destroyed at the end of the block, after commit, so the file is
            // reopened from what was written, not from objects still held in memory.
            std::unique_ptr<CompoundStorage> root;
            ASSERT_EQ(CompoundFile::create_file(path, root), CompoundFile::kOk);
            sample.fill(*root);
            ASSERT_EQ(root->commit(), CompoundFile::kOk);
        }
        std::unique_ptr<CompoundStorage> root;
        ASSERT_EQ(CompoundFile::open_file(path, root), CompoundFile::kOk);
        int result = 0;
        Tree ours = our_tree(*root, result);
        ASSERT_EQ(result, CompoundFile::kOk);
        std::string error;
        // Only files that this test wrote are passed to olefile with the strict flag; the corpus
        // and xlwt files are not.
        Tree theirs = olefile_tree(path, true, error);
        ASSERT_EQ(error, "") << sample.name;
        // olefile's tree is the expected side, so any element it lists that we miss is reported
        // first.
        EXPECT_EQ(tree_difference(theirs, ours), "") << sample.name;
    }
}

TEST(CompoundFileInterop, CorpusWorkbooksReadAsOlefileReadsThem) {
    auto files = corpus_compound_files();
    // The test is skipped, not failed, when the corpus folder is missing or holds no compound
    // files.
    if (files.empty()) GTEST_SKIP() << "no corpus at " << corpus_dir();
    for (const auto& file : files) {
        std::unique_ptr<CompoundStorage> root;
        ASSERT_EQ(CompoundFile::open_file(file, root), CompoundFile::kOk) << file;
        int result = 0;
        Tree ours = our_tree(*root, result);
        // An EXPECT lets the comparison still run when one element fails to open, so the report
        // also names the path that differs.
        EXPECT_EQ(result, CompoundFile::kOk) << file;
        std::string error;
        Tree theirs = olefile_tree(file, false, error);
        ASSERT_EQ(error, "") << file;
        EXPECT_EQ(tree_difference(theirs, ours), "") << file;
    }
}

TEST(CompoundFileInterop, WorkbooksWrittenByXlwtOpen) {
    TempDir dir;
    const char* program = R"(
import sys, xlwt
book = xlwt.Workbook()
for s in range(3):
    sheet = book.add_sheet("Sheet %d" % (s + 1))
    for r in range(400 * (s + 1)):
        sheet.write(r, 0, r * 1.5)
        sheet.write(r, 1, "text %d" % r)
book.save(sys.argv[1])
small = xlwt.Workbook()
small.add_sheet("Only").write(0, 0, 1)
small.save(sys.argv[2])
)";
    test_support::write_file(dir / "make.py", std::string(program));
    // The script writes a large workbook with three sheets of 400, 800 and 1200 rows, and a small
    // one with a single cell, so both large and small streams are covered.
    auto run = test_support::run_command(
        "/usr/bin/python3 " + test_support::shell_quote((dir / "make.py").string()) + " " +
        test_support::shell_quote((dir / "big.xls").string()) + " " +
        test_support::shell_quote((dir / "small.xls").string()));
    ASSERT_EQ(run.exit_code, 0) << run.output;
    for (const char* name : {"big.xls", "small.xls"}) {
        std::unique_ptr<CompoundStorage> root;
        ASSERT_EQ(CompoundFile::open_file(dir / name, root), CompoundFile::kOk);
        int result = 0;
        Tree ours = our_tree(*root, result);
        std::string error;
        // The olefile error is not checked here: if olefile refuses the file, theirs is empty and
        // tree_difference reports an extra path from our side.
        Tree theirs = olefile_tree(dir / name, false, error);
        EXPECT_EQ(tree_difference(theirs, ours), "") << name;
        // The count check comes first because operator[] on the next line would otherwise insert
        // an empty entry.
        ASSERT_TRUE(ours.count("Workbook")) << name;
        EXPECT_GT(ours["Workbook"].second.size(), 100u);
    }
}
