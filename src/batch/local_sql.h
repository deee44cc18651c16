// LocalSql: the batch converter's local SQL on dBASE tables named by their path, run by the
// project's DBF engine. It executes exactly two statement forms (sql_statement.h): create table,
// which creates a new dBASE table with char(n), numeric(p, s) and date fields in statement order,
// and INSERT INTO, which appends one record. Anything else, a field or value that does not fit
// and a literal that does not convert is rejected with LocalSqlError naming the field and the
// value; a rejected statement changes no file. A table is created only where no file is, or into
// an empty file (one its caller made for it).
//
// A table that receives rows stays open between statements, held exclusively, so that its
// records go out in large writes: other programs can read it completely once close() ran or the
// object is gone.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "batch/sql_statement.h"

class DbfTableFile;

class LocalSql {
public:
    LocalSql();
    // Closes the open table; a failure to write it out is lost here (call close() to see it).
    ~LocalSql();
    LocalSql(const LocalSql&) = delete;
    LocalSql& operator=(const LocalSql&) = delete;

    // Executes one statement (bytes of the ANSI code page; the path inside is a file name in
    // that code page). LocalSqlError for a statement that is not accepted, EQuarryError passed
    // on from the engine for a table it cannot create, open or write.
    void execute(std::string_view statement);
    // Writes out and closes the table kept open; EQuarryError when that fails.
    void close();

private:
    void create_table(std::string_view statement);
    void insert(std::string_view statement);
    // The table the path names, opened when it is not the one kept open.
    DbfTableFile& table_for(std::string_view statement_path);

    CreateTableStatement create_;
    InsertStatement insert_;
    std::string open_path_;  // the statement's path of the open table
    std::unique_ptr<DbfTableFile> table_;
    std::string scratch_;
};

// The file name of a table path of a statement: the path converted from the ANSI code page, with
// ".DBF" added when it has no extension (the engine's rule).
std::string sql_table_file_name(std::string_view statement_path);
