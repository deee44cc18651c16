/*
 * Saves a workbook as a compound file, either on disk or in memory and then copied to an output
 * stream. The record writer first builds its lists with WriteBiff. It then writes them into a
 * Workbook stream (BIFF8) or a Book stream, padded with zeros to a 512-byte boundary. VBA storage
 * and controls are copied in after that, and the compound file is committed last.
 */
#include "biff/workbook_file.h"

#include <ostream>
#include <vector>

#include "biff/biff_format.h"
#include "biff/file_items.h"
#include "biff/result_codes.h"
#include "platform/compound_file.h"

int pad_workbook_stream(CompoundStream& stream) {
    std::uint64_t position = 0;
    if (!CompoundFile::succeeded(stream.seek(0, CompoundSeek::current, position)))
        return biff_codes::kFail;
    // Example: at position 1300, 1300 % 512 is 276, so 236 zeros take the stream to 1536. At 1024
    // the outer % 512 turns 512 into 0, and nothing is written.
    std::vector<std::uint8_t> zeros((512 - position % 512) % 512, 0);
    if (zeros.empty()) return biff_codes::kOk;
    std::size_t written = 0;
    bool ok = CompoundFile::succeeded(stream.write(zeros, written)) && written == zeros.size();
    return ok ? biff_codes::kOk : biff_codes::kFail;
}

namespace {

bool blank_name(const std::filesystem::path& file_name) {
    const std::string& text = file_name.native();
    // An empty name, or one made only of spaces, tabs and line breaks, counts as no name.
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

int write_workbook(CompoundStorage& root, std::uint16_t biff_version, WorkbookRecordWriter& writer,
                   const WorkbookWriteBack& write_back) {
    int result = writer.WriteBiff();
    if (result != biff_codes::kOk) return result;
    {
        std::unique_ptr<CompoundStream> stream;
        if (!CompoundFile::succeeded(root.create_stream(
                biff_version == bof_version::kBiff8 ? u"Workbook" : u"Book", stream)))
            return biff_codes::kFail;
        result = writer.WriteLists(*stream);
        if (result == biff_codes::kOk) result = pad_workbook_stream(*stream);
    }
    // The write-back's own results do not change the save's.
    if (write_back.VBAStorage) {
        // The VBA storage is copied even when writing the stream failed; the controls stream is
        // written only along with it.
        write_back.VBAStorage->WriteTo(root);
        if (write_back.ControlsStream) write_back.ControlsStream->WriteTo(root);
    }
    return result;
}

}  // namespace

int create_workbook_file(const std::filesystem::path& file_name, std::ostream* destination,
                         std::uint16_t biff_version, WorkbookRecordWriter& writer,
                         const WorkbookWriteBack& write_back) {
    if (!destination && blank_name(file_name)) return biff_codes::kFail;
    std::unique_ptr<CompoundStorage> root;
    if (destination) {
        if (!CompoundFile::succeeded(CompoundFile::create_memory(root)))
            return biff_codes::kNoWorkbook;
    } else if (!CompoundFile::succeeded(CompoundFile::create_file(file_name, root))) {
        return biff_codes::kNoCompoundFile;
    }
    int result = write_workbook(*root, biff_version, writer, write_back);
    // A file or stream that cannot take the bytes fails the save instead of passing silently.
    if (!CompoundFile::succeeded(root->commit()))
        return result == biff_codes::kOk ? biff_codes::kFail : result;
    // Only a successful save reaches the destination, and a stream that fails on write turns the
    // result into kFail.
    if (destination && result == biff_codes::kOk) {
        std::span<const std::uint8_t> image = root->memory_image();
        destination->write(reinterpret_cast<const char*>(image.data()),
                           static_cast<std::streamsize>(image.size()));
        if (!*destination) result = biff_codes::kFail;
    }
    return result;
}
