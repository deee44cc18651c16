// Memo file of a table: the text of memo fields stored in blocks of a companion file (".DBT" in
// the dBASE III and IV layouts, ".fpt" in the FoxPro layout). Only what the handler needs: an
// empty file for a new table, reading a memo by its first block number and appending a new one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dbf/dbf_format.h"
#include "dbf/disk_file.h"

class MemoFile : public DiskFile {
public:
    MemoFile(const std::string& path, MemoKind kind);

    MemoKind kind() const { return kind_; }

    // The content stored from the block (0 gives the empty text). A block past the end of the
    // file or a length running past it raises "Error on Read of file %s".
    std::string read_memo(std::uint32_t block);
    // Stores the content in new blocks at the end of the file and returns the first block number;
    // in a shared file the writers take turns through a lock (EQuarryError after 5 s of waiting).
    std::uint32_t write_memo(std::string_view content);

    // Writes the header of an empty memo file for a table (name without path and extension).
    static void create_empty(const std::string& path, MemoKind kind, std::string_view table_name);
    // The memo file name of a table: its path with the extension of the layout (".DBT" or
    // ".fpt"); when a file exists under that name in other letter case, that one.
    static std::string path_for(const std::string& table_path, MemoKind kind);

private:
    std::uint32_t block_size();
    std::uint32_t next_free_block(std::uint64_t file_size, std::uint32_t block_size);

    MemoKind kind_;
};
