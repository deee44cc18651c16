// Table builders: write a new, empty table file (header, field descriptors, terminator and
// end-of-file mark) and, when a memo field is present, the empty memo file of the dialect.
// DbfBuilder writes the dBASE III memo layout, DbfBuilderDb4 the dBASE IV one and DbfBuilderFox
// the FoxPro one; without memo fields all three write the same table.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/dbf_format.h"
#include "dbf/disk_file.h"

class DbfBuilder {
public:
    // The path is trimmed of blanks and given ".DBF" when it has no extension. Without a clock
    // the table carries today's date.
    explicit DbfBuilder(const std::string& path, DbfClock clock = {});
    // Writes the table when WriteTable was never called, then closes the file.
    virtual ~DbfBuilder();
    DbfBuilder(const DbfBuilder&) = delete;
    DbfBuilder& operator=(const DbfBuilder&) = delete;

    // Appends a field descriptor: the name upper-cased and cut to the whole characters that fit
    // in its 10 bytes, the type letter upper-cased, width and decimals settled by type. An empty
    // name adds nothing.
    void AddField(std::string_view name, char type, int width, int decimals);
    // Creates the table file (and the memo file) and writes it. "Could not create file %s",
    // "Error writing to %s"; a character field wider than its two width bytes can state, a
    // record longer than 65535 bytes or more fields than the header length can count raise
    // EQuarryError before anything is written.
    void WriteTable();

    const std::string& path() const { return file_.path(); }
    std::uint32_t record_length() const { return record_length_; }
    bool has_memo() const { return has_memo_; }
    std::size_t field_count() const { return descriptors_.size(); }

protected:
    DbfBuilder(const std::string& path, DbfClock clock, std::uint8_t memo_version,
               MemoKind memo_kind);

private:
    std::vector<std::array<std::uint8_t, kDbfDescriptorSize>> descriptors_;
    std::uint8_t memo_version_;
    MemoKind memo_kind_;
    bool has_memo_ = false;
    std::uint32_t record_length_ = 1;  // the deletion flag
    std::string too_wide_;             // the first character field too wide to state
    std::string base_name_;
    DbfClock clock_;
    DiskFile file_;
    bool written_ = false;
};

class DbfBuilderDb4 : public DbfBuilder {
public:
    explicit DbfBuilderDb4(const std::string& path, DbfClock clock = {});
};

class DbfBuilderFox : public DbfBuilder {
public:
    explicit DbfBuilderFox(const std::string& path, DbfClock clock = {});
};

// The builder of a dialect: Clipper and DBaseIII give DbfBuilder, DBaseIV DbfBuilderDb4,
// FoxPro2 DbfBuilderFox.
std::unique_ptr<DbfBuilder> make_dbf_builder(TDBFTypes dialect, const std::string& path,
                                             DbfClock clock = {});
// The builder a copy of a table of this version uses: 0x8B DbfBuilderDb4, 0xF5 DbfBuilderFox,
// any other DbfBuilder.
std::unique_ptr<DbfBuilder> dbf_builder_for_version(std::uint8_t version, const std::string& path,
                                                    DbfClock clock = {});
