// Creating a workbook file for writing: the compound file on disk or in memory, the padded
// "Workbook"/"Book" stream, the write-back of the kept VBA storage and controls stream, and the
// copy of an in-memory file to a caller's stream.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>

class CompoundStream;
class TXLSFileStorage;
class TXLSFileStream;

// The BIFF writer's side of a save.
class WorkbookRecordWriter {
public:
    virtual ~WorkbookRecordWriter() = default;
    // Builds every record list in memory: 1 or the first failure code.
    virtual int WriteBiff() = 0;
    // Writes the lists in stream order: 1, or -1 when a write comes up short.
    virtual int WriteLists(CompoundStream& stream) = 0;
};

// What a save writes back beside the workbook stream: the caller passes them only when the
// format written equals the format they were read from.
struct WorkbookWriteBack {
    const TXLSFileStorage* VBAStorage = nullptr;
    const TXLSFileStream* ControlsStream = nullptr;
};

// Saves a workbook as a compound file: at `file_name` (replacing a file there) when no
// `destination` is given, else in memory and then copied whole to `destination` at its current
// position. The workbook stream is "Workbook" for BIFF8 (version 0x0600) and "Book" otherwise,
// padded with zero bytes to a multiple of 512. Result: the writer's result; -1 when there is no
// file name and no destination, or the workbook stream cannot be created or written, or the
// file or destination cannot be written; -2 when the file cannot be created; -3 when the
// compound file cannot be created in memory.
int create_workbook_file(const std::filesystem::path& file_name, std::ostream* destination,
                         std::uint16_t biff_version, WorkbookRecordWriter& writer,
                         const WorkbookWriteBack& write_back = {});

// Pads a stream with zero bytes from its current position to the next multiple of 512: 1, or -1.
int pad_workbook_stream(CompoundStream& stream);
