// The ZIP and XML readers against independent writers and readers: every workbook of the shared
// corpus (entries compared with python3's zipfile, every XML part read to the end), archives
// written by python3's zipfile (stored and deflated, with and without data descriptors) and
// workbooks written by openpyxl, whose own reading is the oracle for the text.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "support/test_support.h"
#include "xlsx/result_codes.h"
#include "xlsx/xml_reader.h"
#include "xlsx/zip_archive.h"

namespace {

namespace fs = std::filesystem;
using test_support::run_command;
using test_support::shell_quote;

const char* const kPython = "/usr/bin/python3";

// Empty when no corpus is configured, so callers can test for empty.
fs::path xlsx_corpus_dir() {
    const fs::path root = test_support::corpus_dir();
    return root.empty() ? root : root / "xlsx";
}

// Only the top level of the folder, .xlsx and .xlsm files; sorting makes the order of checks and
// traces the same on every run.
std::vector<fs::path> corpus_workbooks() {
    std::vector<fs::path> files;
    const fs::path dir = xlsx_corpus_dir();
    if (dir.empty()) return files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".xlsx" || ext == ".xlsm") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Reads the whole file but looks only at its first four bytes, which must equal the compound-file
// signature.
bool is_compound_file(const fs::path& path) {
    const std::vector<std::uint8_t> head = test_support::read_file(path);
    return head.size() >= 4 && head[0] == 0xD0 && head[1] == 0xCF && head[2] == 0x11 &&
           head[3] == 0xE0;
}

// Two lowercase digits per byte, the same form Python's bytes.hex() prints, so names can be
// compared as text.
std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string read_stream(ByteStream& s) {
    std::string out;
    std::vector<std::uint8_t> buf(65536);
    // Reads 64 KiB at a time until read returns zero.
    while (std::size_t n = s.read(buf))
        out.append(reinterpret_cast<const char*>(buf.data()), n);
    return out;
}

// Reads a part to its end; returns the error code (kOk when it reads cleanly) and collects the
// text of every element named `text_element`, joined per element.
int read_xml(std::unique_ptr<ByteStream> stream, std::string* message = nullptr,
             std::string_view text_element = {}, std::vector<std::u16string>* texts = nullptr) {
    // The reader owns the stream; only XlsxError is caught and turned into its code, and any other
    // exception reaches the test.
    try {
        TXMLReader reader(std::move(stream));
        bool in_text = false;
        while (reader.Read()) {
            // With no texts vector the part is only parsed to its end.
            if (!texts) continue;
            if (reader.NodeType() == XmlNodeType::StartElement && reader.Name() == text_element) {
                texts->emplace_back();
                // A self-closing element still adds an empty string, but no text is gathered for
                // it.
                in_text = !reader.IsEmptyElement();
            } else if (reader.NodeType() == XmlNodeType::EndElement &&
                       reader.Name() == text_element) {
                in_text = false;
            } else if (in_text && reader.NodeType() == XmlNodeType::Text) {
                // Several text nodes of one element are appended to the same string.
                texts->back() += reader.Value();
            }
        }
    } catch (const XlsxError& e) {
        if (message) *message = e.what();
        return e.code();
    }
    return xlsx_codes::kOk;
}

// Entries as python3's zipfile sees them: raw name (hex), size and CRC-32 of the data it extracts.
std::map<std::string, std::vector<std::string>> python_entries(const fs::path& script_dir,
                                                               const std::vector<fs::path>& files) {
    const fs::path script = script_dir / "entries.py";
    // Names are turned back into their stored bytes, UTF-8 when flag bit 0x800 is set and cp437
    // otherwise; folders give empty data, and each line is path, name hex, size and CRC-32, in the
    // archive's own entry order.
    test_support::write_file(script, std::string(R"(import sys, zipfile, zlib
for path in sys.argv[1:]:
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            raw = info.orig_filename.encode('utf-8' if info.flag_bits & 0x800 else 'cp437')
            data = b'' if info.is_dir() else z.read(info)
            print(path, raw.hex(), len(data), zlib.crc32(data), sep='\t')
)"));
    std::string args;
    for (const fs::path& f : files)
        args += " " + shell_quote(f.string());
    const auto result =
        run_command(std::string(kPython) + " " + shell_quote(script.string()) + args);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    std::map<std::string, std::vector<std::string>> lines;
    std::istringstream in(result.output);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t tab = line.find('\t');
        // Lines are grouped by the path exactly as it was passed, so lookups must use the same
        // path string.
        if (tab != std::string::npos) lines[line.substr(0, tab)].push_back(line.substr(tab + 1));
    }
    return lines;
}

// A case-sensitive suffix test for .xml, .rels and .vml.
bool is_xml_part(const std::u16string& name) {
    for (std::u16string_view ext : {u".xml", u".rels", u".vml"})
        if (name.size() >= ext.size() &&
            name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
            return true;
    return false;
}

}  // namespace

TEST(XlsxCorpus, EveryArchiveMatchesZipfileAndEveryXmlPartReads) {
    const std::vector<fs::path> files = corpus_workbooks();
    if (files.empty()) GTEST_SKIP() << "no corpus (set SHEETWELL_CORPUS)";
    std::vector<fs::path> archives;
    for (const fs::path& f : files) {
        // Files that start like a compound file are expected to fail to open as archives and are
        // left out of the zipfile comparison.
        if (!is_compound_file(f)) {
            archives.push_back(f);
            continue;
        }
        // The OOXML-encrypted workbook is a compound file, not an archive.
        TZipArchive zip;
        EXPECT_THROW(zip.open_file(f), XlsxError) << f;
    }
    // A floor on the number of archives, so a corpus that is not found cannot pass quietly.
    ASSERT_GE(archives.size(), 30u);
    test_support::TempDir dir;
    const auto oracle = python_entries(dir.path(), archives);

    int xml_parts = 0;
    for (const fs::path& f : archives) {
        SCOPED_TRACE(f.filename().string());
        TZipArchive zip;
        ASSERT_NO_THROW(zip.open_file(f));
        const auto it = oracle.find(f.string());
        ASSERT_NE(it, oracle.end());
        const std::vector<std::string>& expected = it->second;
        // Entry counts must agree before entries are compared one by one in archive order.
        ASSERT_EQ(zip.Entries().size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const TZipEntry& e = zip.Entries()[i];
            const std::string label = CodePage::utf16_to_utf8(e.name());
            std::string data;
            if (!e.is_folder()) {
                // Looked up by name: with equal keys the later entry would answer, so go by
                // position when the key is shared.
                ASSERT_EQ(zip.Entries().find(e.name()), &e) << label;
                auto s = zip.entry_stream(e.name());
                ASSERT_TRUE(s) << label;
                data = read_stream(*s);
            }
            // crc32 of no data is 0, which matches zipfile's value for folders and empty files.
            const auto crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                   static_cast<uInt>(data.size()));
            // Stored name bytes, extracted size and CRC are compared as one line, so any
            // difference shows the whole entry.
            EXPECT_EQ(hex(e.central().file_name) + "\t" + std::to_string(data.size()) + "\t" +
                          std::to_string(crc),
                      expected[i])
                << label;

            if (e.is_folder() || !is_xml_part(e.name())) continue;
            ++xml_parts;
            std::string message;
            const int code = read_xml(zip.entry_stream(e.name()), &message);
            // The one part stored as UTF-16 must fail with this exact message; every other XML
            // part must read to its end.
            if (f.filename() == "php_utf16be.xlsx" && e.name() == u"xl/workbook.xml") {
                EXPECT_EQ(code, xlsx_codes::kUtf16NotSupported);
                EXPECT_EQ(message, "UTF-16 encoding is not supported!");
            } else {
                EXPECT_EQ(code, xlsx_codes::kOk) << label << ": " << message;
            }
        }
    }
    // A floor on how many XML parts were parsed across the corpus.
    EXPECT_GT(xml_parts, 300);
}

TEST(XlsxCorpus, CasesThatNeedCare) {
    const fs::path dir = xlsx_corpus_dir();
    if (dir.empty()) GTEST_SKIP() << "no corpus (set SHEETWELL_CORPUS)";

    // Entry names stored with backslashes are found by package names.
    TZipArchive windows;
    windows.open_file(dir / "php_Zip-Windows-Directory-Separator.xlsx");
    // The sixth entry keeps its backslash as stored, yet the lookup below, with a leading slash
    // and forward slashes, still finds it.
    EXPECT_EQ(windows.Entries()[5].name(), u"xl\\workbook.xml");
    EXPECT_TRUE(windows.Entries().exists(u"/xl/workbook.xml"));
    std::vector<std::u16string> names;
    EXPECT_EQ(read_xml(windows.entry_stream(u"/xl/workbook.xml"), nullptr, "sheet", &names),
              xlsx_codes::kOk);
    std::vector<std::u16string> strings;
    EXPECT_EQ(read_xml(windows.entry_stream(u"/xl/sharedStrings.xml"), nullptr, "t", &strings),
              xlsx_codes::kOk);
    EXPECT_FALSE(strings.empty());

    // Streaming writers' data descriptors.
    TZipArchive google;
    google.open_file(dir / "edr_Test_googlesourced.xlsx");
    // The local header of the first entry records a compressed size of zero, and the part must
    // still read.
    EXPECT_EQ(google.Entries()[0].local().compressed_size, 0u);
    EXPECT_EQ(read_xml(google.entry_stream(u"/xl/worksheets/sheet1.xml")), xlsx_codes::kOk);

    // A stored CR LF after _x000D_ gives CR LF, not CR CR LF.
    TZipArchive x000d;
    x000d.open_file(dir / "cal_has_x000D_.xlsx");
    strings.clear();
    EXPECT_EQ(read_xml(x000d.entry_stream(u"/xl/sharedStrings.xml"), nullptr, "t", &strings),
              xlsx_codes::kOk);
    ASSERT_EQ(strings.size(), 1u);
    // The reader leaves _x000D_ as text; decode_xstring_escapes turns it into a CR.
    EXPECT_EQ(decode_xstring_escapes(strings[0]), u"ABC\r\nDEF");

    // A character reference outside the basic plane, with x:-prefixed elements.
    TZipArchive inline_strings;
    inline_strings.open_file(dir / "poi_InlineString.xlsx");
    strings.clear();
    // Names are matched with their prefix, so the element is asked for as "x:t".
    EXPECT_EQ(read_xml(inline_strings.entry_stream(u"/xl/worksheets/sheet1.xml"), nullptr, "x:t",
                       &strings),
              xlsx_codes::kOk);
    EXPECT_NE(std::find(strings.begin(), strings.end(), u"\U0001F61C"), strings.end());
}

TEST(PythonZipfile, StoredAndDeflatedWithAndWithoutDataDescriptors) {
    test_support::TempDir dir;
    const fs::path script = dir / "write.py";
    // plain.zip is written to a seekable file, streamed.zip through a stream that cannot seek or
    // tell, and the expected bytes of each part are written to the folder beside them.
    test_support::write_file(script, std::string(R"(import io, sys, zipfile
class Unseekable(io.RawIOBase):
    # zipfile writes data descriptors when it cannot seek back to the local header.
    def __init__(self, f): self.f = f
    def writable(self): return True
    def write(self, b): return self.f.write(b)
    def seekable(self): return False
    def tell(self): raise OSError('not seekable')
def content(i):
    return ''.join('<c r="A%d">%d 中文 &amp; text</c>\n' % (k, k * i) for k in range(i * 700)).encode()
def fill(z):
    for i, method in enumerate([zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED] * 2):
        z.writestr(zipfile.ZipInfo('xl/part%d.xml' % i), content(i), compress_type=method)
    with z.open('xl/streamed.xml', 'w') as w:
        w.write(content(5))
    z.writestr('xl/empty.xml', b'', compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('名前/中文.xml', b'<a/>')
with open(sys.argv[1], 'wb') as f:
    with zipfile.ZipFile(f, 'w') as z: fill(z)
with open(sys.argv[2], 'wb') as f:
    with zipfile.ZipFile(Unseekable(f), 'w') as z: fill(z)
for i in range(4):
    open(sys.argv[3] + '/part%d.xml' % i, 'wb').write(content(i))
open(sys.argv[3] + '/streamed.xml', 'wb').write(content(5))
)"));
    const auto result = run_command(std::string(kPython) + " " + shell_quote(script.string()) +
                                    " " + shell_quote((dir / "plain.zip").string()) + " " +
                                    shell_quote((dir / "streamed.zip").string()) + " " +
                                    shell_quote(dir.path().string()));
    ASSERT_EQ(result.exit_code, 0) << result.output;

    for (const char* archive : {"plain.zip", "streamed.zip"}) {
        SCOPED_TRACE(archive);
        TZipArchive zip;
        zip.open_file(dir / archive);
        // Four parts, streamed.xml, empty.xml and the non-ASCII name make seven entries.
        ASSERT_EQ(zip.Entries().size(), 7u);
        const bool descriptors = std::string(archive) == "streamed.zip";
        for (const TZipEntry& e : zip.Entries())
            EXPECT_EQ((e.central().flags & 0x8) != 0, descriptors)
                << CodePage::utf16_to_utf8(e.name());
        // part0 is empty, the parts alternate stored and deflated, and streamed.xml, 3500 lines,
        // is bigger than one 65536-byte read of read_stream.
        for (const std::string part :
             {"part0.xml", "part1.xml", "part2.xml", "part3.xml", "streamed.xml"}) {
            const std::vector<std::uint8_t> expected = test_support::read_file(dir / part);
            // Looked up with a leading slash, as package names are written.
            auto s = zip.entry_stream(u"/xl/" + CodePage::utf8_to_utf16(part));
            ASSERT_TRUE(s) << part;
            const std::string data = read_stream(*s);
            EXPECT_TRUE(test_support::bytes_equal(
                expected,
                std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size())))
                << part;
        }
        // Looked up without the leading slash; an empty deflated entry must give no bytes.
        auto empty = zip.entry_stream(u"xl/empty.xml");
        ASSERT_TRUE(empty);
        EXPECT_EQ(read_stream(*empty), "");
        // zipfile marks its non-ASCII names as UTF-8.
        EXPECT_TRUE(zip.Entries().exists(u"名前/中文.xml"));
    }
}

TEST(Openpyxl, WorkbookTextReadsAsOpenpyxlReadsIt) {
    test_support::TempDir dir;
    const fs::path script = dir / "book.py";
    // openpyxl writes inline strings with numeric character references for every non-ASCII
    // character; its own reading of the saved file is the oracle.
    test_support::write_file(script, std::string(R"(import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = '数据'
texts = ['plain', '中文字符', '😜 emoji', '<&>"\'', '  spaced  ', 'a\nb', 'c\r\nd', 'tab\there',
         'x_x000D_y', 'Ünïcödé', 'ends with CR\r']
for i, t in enumerate(texts):
    ws.cell(row=i + 1, column=1, value=t)
    ws.cell(row=i + 1, column=2, value=i * 1.5)
wb.create_sheet('Second').cell(row=3, column=3, value='second sheet')
wb.save(sys.argv[1])
back = openpyxl.load_workbook(sys.argv[1])
for sheet in back.worksheets:
    for row in sheet.iter_rows():
        for cell in row:
            if isinstance(cell.value, str):
                print(cell.value.encode('utf-8').hex())
)"));
    const fs::path book = dir / "book.xlsx";
    const auto result = run_command(std::string(kPython) + " " + shell_quote(script.string()) +
                                    " " + shell_quote(book.string()));
    ASSERT_EQ(result.exit_code, 0) << result.output;
    std::multiset<std::string> expected;
    std::istringstream in(result.output);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) expected.insert(line);
    // Twelve texts; a multiset keeps duplicates, should any occur.
    ASSERT_EQ(expected.size(), 12u);

    TZipArchive zip;
    zip.open_file(book);
    std::multiset<std::string> got;
    for (const TZipEntry& e : zip.Entries()) {
        if (!is_xml_part(e.name())) continue;
        std::string message;
        std::vector<std::u16string> texts;
        // Only worksheet parts have their t elements collected; the other XML parts are just
        // parsed to their end.
        const bool sheet = e.name().starts_with(u"xl/worksheets/");
        EXPECT_EQ(read_xml(zip.entry_stream(e.name()), &message, sheet ? "t" : "",
                           sheet ? &texts : nullptr),
                  xlsx_codes::kOk)
            << message;
        for (const std::u16string& t : texts)
            got.insert(hex(CodePage::utf16_to_utf8(t)));
    }
    EXPECT_EQ(got, expected);
}
