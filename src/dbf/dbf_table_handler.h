// DbfTableHandler: the handler the dataset owns, one per open table. Adds record visibility
// (deleted records and the record filter), skipping, the read-ahead buffer of full-table passes
// and copying the table into a new file. DBFObject routes status reports and the record filter to
// its owner. Index files, filter expressions and table keys belong to a subsystem this engine
// does not provide: asking for them raises EQuarryError.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/dbf_field_access.h"

class DbfTableHandler : public DbfFieldAccess {
public:
    // Opens the table as DbfTableFile does.
    DbfTableHandler(const std::string& path, const std::string& key, bool shared, bool read_write);

    // Codes move to visible records only: first and current forward, last backward, next and
    // prior on in their direction, until a visible record or an end flag. A record asked for by
    // number is shown even when invisible; the number one past the end gives a blank record.
    void go_to_record(std::int64_t record) override;
    // A record is visible when it is not deleted (or use-deleted is on) and passes the filter.
    bool record_visible();
    // Moves n visible records forward (n > 0) or backward (n < 0), stopping at an end.
    void skip(std::int64_t n);
    // Whether the current record passes the record filter; every record does at this level.
    virtual bool record_passes_filter();

    // Index files are not supported: these raise EQuarryError naming the table.
    bool seek_key(std::string_view key);
    bool find_key(std::string_view tag, std::string_view key);
    void attach_index(const std::string& index_path);
    // With no index files open there is nothing to lock.
    bool lock_index_files() { return true; }
    // Filter expressions are not supported: EQuarryError naming the table.
    void set_filter_expression(std::string_view expression);
    // A shared table raises "%s requires full access to file %s" ("SetPassword"); the empty key
    // leaves the table unencrypted; any other key raises EQuarryError (no table encryption).
    void set_key(std::string_view key);

    // While on, positioned reads are served from a buffer of 32768 bytes (whole records, at
    // least one) filled ahead; writes through the handler keep it current.
    void set_read_ahead(bool on);
    bool read_ahead() const { return read_ahead_on_; }
    void read_at(std::uint64_t offset, std::span<std::uint8_t> bytes) override;
    void write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;

    // Writes the visible records, in order, into a new table at the path (".DBF" added when it
    // has no extension; an existing file is replaced) with the same fields, memo contents
    // included, reporting status (-1, 6, count), (6, record, 0) ... (0, 0, 0). A shared table
    // locked elsewhere is retried for 5 s, then "%s requires full access to file %s" ("CopyFile").
    void copy_to(const std::string& target_path, const std::string& key);

private:
    void copy_record_to(DbfTableHandler& target);

    bool read_ahead_on_ = false;
    std::vector<std::uint8_t> read_ahead_;
    std::uint64_t read_ahead_start_ = 0;
    std::size_t read_ahead_length_ = 0;
};

// What a DBFObject asks of the dataset that owns it.
class DbfObjectOwner {
public:
    virtual ~DbfObjectOwner() = default;
    // Progress of a long operation (the dataset's OnStatus event).
    virtual void on_status(int stat1, int stat2, int stat3) = 0;
    // Whether the dataset's record filter accepts the handler's current record.
    virtual bool record_filter() = 0;
};

class DBFObject : public DbfTableHandler {
public:
    // Without an owner, status reports go nowhere and every record passes.
    DBFObject(const std::string& path, const std::string& key, bool shared, bool read_write,
              DbfObjectOwner* owner);

    void report_status(int stat1, int stat2, int stat3) override;
    bool record_passes_filter() override;
    DbfObjectOwner* owner() const { return owner_; }

private:
    DbfObjectOwner* owner_;  // not owned; the dataset outlives its handler
};
