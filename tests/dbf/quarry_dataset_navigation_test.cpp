// TQuarryDataSet as a grid sees it: moving over visible records, record counts, record numbers
// and bookmarks; editing, cancelling, deleting and recalling; the errors of the dataset states.
#include <gtest/gtest.h>

#include <filesystem>

#include "dbf/quarry_dataset.h"
#include "dbf/quarry_error.h"
#include "dbf_test_tables.h"
#include "support/test_support.h"

using dbf_test::error_of;
using dbf_test::lettered_table;
using dbf_test::make_table;
using dbf_test::open_dataset;
using test_support::read_file;
using test_support::TempDir;

namespace {

// Every test identifies the current record by its NAME text; in the lettered tables record n holds
// the n-th letter, and the letters passed to lettered_table are the deleted ones.
std::string name_of(TQuarryDataSet& ds) {
    return ds.FieldByName("NAME").AsString();
}

// Concatenates the NAME of each visible record from First until Eof, so the cursor ends on the
// last visible record rather than past it.
std::string forwards(TQuarryDataSet& ds) {
    std::string seen;
    for (ds.First(); !ds.Eof(); ds.Next())
        seen += name_of(ds);
    return seen;
}

// Mirror of forwards: from Last back until Bof, leaving the cursor on the first visible record.
std::string backwards(TQuarryDataSet& ds) {
    std::string seen;
    for (ds.Last(); !ds.Bof(); ds.Prior())
        seen += name_of(ds);
    return seen;
}

// The deletion flag of record n of a lettered table (header 65 bytes, records 11).
char flag_of(const std::string& path, int n) {
    // Each record begins with its flag byte, so record n's flag sits at 65 + 11 * (n - 1): record
    // 2 is at 76. The whole file is read again on each call, so the result reflects what is on
    // disk now.
    return static_cast<char>(read_file(path)[static_cast<std::size_t>(65 + 11 * (n - 1))]);
}

}  // namespace

TEST(DatasetNavigation, WalksVisibleRecordsBothWays) {
    TempDir dir;
    TQuarryDataSet ds;
    open_dataset(ds, lettered_table(dir.path(), "ABE"));
    // Opening lands on the first visible record with Bof already set; A and B are deleted, so that
    // record is C.
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(name_of(ds), "C");
    EXPECT_EQ(forwards(ds), "CD");
    EXPECT_EQ(name_of(ds), "D");  // a move off the end keeps the record
    EXPECT_EQ(backwards(ds), "DC");
    EXPECT_EQ(name_of(ds), "C");
    ds.Last();
    // Last sets Eof as well as moving to the last visible record.
    EXPECT_TRUE(ds.Eof());
    // Only C lies before D, so the move stops after one step, returns -1 rather than -5, and sets
    // Bof.
    EXPECT_EQ(ds.MoveBy(-5), -1);
    EXPECT_TRUE(ds.Bof());
    // From C only D follows, so one step of the three is made and Eof is set.
    EXPECT_EQ(ds.MoveBy(3), 1);
    EXPECT_TRUE(ds.Eof());

    // With deleted records in use the walks pass every record, deleted or not.
    ds.SetUseDeleted(true);
    EXPECT_EQ(forwards(ds), "ABCDE");
    EXPECT_EQ(backwards(ds), "EDCBA");
}

TEST(DatasetNavigation, EmptyAndAllDeletedTablesHaveNoRecord) {
    TempDir dir;
    // Runs twice: a table whose five records are all deleted, and a table with no records at all.
    for (const std::string& deleted : {std::string("ABCDE"), std::string()}) {
        SCOPED_TRACE(deleted);
        TQuarryDataSet ds;
        const std::string path =
            deleted.empty() ? make_table((dir / "empty.dbf").string(), {{"NAME", 'C', 10, 0}})
                            : lettered_table(dir.path(), deleted);
        open_dataset(ds, path);
        EXPECT_TRUE(ds.IsEmpty());
        // With nothing visible both ends are reached at once, fields read as null and the bookmark
        // is empty.
        EXPECT_TRUE(ds.Bof() && ds.Eof());
        EXPECT_TRUE(ds.FieldByName("NAME").IsNull());
        EXPECT_EQ(ds.GetBookmark(), "");
        EXPECT_EQ(ds.RecNo(), 0);
        // Moving on an empty dataset is allowed and changes nothing; only Delete raises.
        ds.Last();
        ds.Next();
        EXPECT_TRUE(ds.IsEmpty());
        EXPECT_EQ(error_of([&] { ds.Delete(); }),
                  "Cannot perform this operation on an empty dataset");
    }
}

TEST(DatasetNavigation, RecordCountIncludesDeletedRecordsUnlessExact) {
    TempDir dir;
    TQuarryDataSet ds;
    // Before Open both the count and the record number raise instead of returning 0.
    EXPECT_EQ(error_of([&] { (void)ds.RecordCount(); }),
              "Cannot perform this operation on a closed dataset");
    EXPECT_EQ(error_of([&] { (void)ds.RecNo(); }),
              "Cannot perform this operation on a closed dataset");
    open_dataset(ds, lettered_table(dir.path(), "BD"));
    ds.SetRecNo(3);
    // B and D are deleted; the plain count is the five records the table holds, deleted ones
    // included.
    EXPECT_EQ(ds.RecordCount(), 5);
    ds.SetExactCount(true);
    // The exact count walks the visible records A, C and E and then puts the cursor back.
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.RecNo(), 3);
    // D is deleted, so the step from C lands on E.
    ds.Next();  // the count returned the cursor to record 3
    EXPECT_EQ(name_of(ds), "E");
    ds.SetUseDeleted(true);
    EXPECT_EQ(ds.RecordCount(), 5);
}

TEST(DatasetNavigation, ARecordTheHandlerCannotReadIsBeyondRange) {
    TempDir dir;
    const std::string path = lettered_table(dir.path(), "");
    TQuarryDataSet ds;
    open_dataset(ds, path);
    // Header plus one 11-byte record: only record 1 is left in the file.
    std::filesystem::resize_file(path, 65 + 11);  // another program cut the table short
    // Next must read record 2, which is past the end now; the error leaves the cursor on A.
    EXPECT_EQ(error_of([&] { ds.Next(); }), "Record request beyond range of table");
    EXPECT_EQ(name_of(ds), "A");
    ds.Refresh();  // unchecked reads keep the record they can
    EXPECT_EQ(name_of(ds), "A");
}

TEST(DatasetNavigation, RecordNumbersAndBookmarks) {
    TempDir dir;
    TQuarryDataSet ds;
    open_dataset(ds, lettered_table(dir.path(), "B"));
    // Record numbers count deleted records too, so A is 1 even though B is deleted.
    EXPECT_EQ(ds.RecNo(), 1);
    ds.SetRecNo(4);
    EXPECT_EQ(name_of(ds), "D");
    const std::string d = ds.GetBookmark();
    // A bookmark is the record number right-aligned in ten characters followed by a NUL byte.
    EXPECT_EQ(d, std::string("         4") + '\0');
    ds.SetRecNo(2);  // deleted and invisible: the next visible record shows
    EXPECT_EQ(name_of(ds), "C");
    const std::string c = ds.GetBookmark();
    // Past the last record SetRecNo raises with the table's full path, unlike the bookmark error
    // below, which names only the file.
    EXPECT_EQ(error_of([&] { ds.SetRecNo(6); }),
              "Record number 6 is not in table " + ds.handler()->path());

    ds.First();
    ds.GotoBookmark(d);
    EXPECT_EQ(name_of(ds), "D");
    ds.Next();
    EXPECT_EQ(name_of(ds), "E");
    // Bookmarks order by record number, 3 before 4, and an empty bookmark sorts before any other.
    EXPECT_LT(ds.CompareBookmarks(c, d), 0);
    EXPECT_GT(ds.CompareBookmarks(d, c), 0);
    EXPECT_EQ(ds.CompareBookmarks(d, d), 0);
    EXPECT_LT(ds.CompareBookmarks("", c), 0);
    EXPECT_EQ(ds.CompareBookmarks("", ""), 0);
    EXPECT_TRUE(ds.BookmarkValid(d));
    // A number past the table and text that is no number are both invalid.
    EXPECT_FALSE(ds.BookmarkValid("         6"));
    EXPECT_FALSE(ds.BookmarkValid("x"));
    // Text, record 0 and record 6 all raise the same error, and none of them moves the cursor off
    // E.
    for (const char* bad : {"abc", "         0", "         6"})
        EXPECT_EQ(error_of([&] { ds.GotoBookmark(bad); }),
                  "Bookmark is invalid for table letters.dbf");
    EXPECT_EQ(name_of(ds), "E");
}

TEST(DatasetNavigation, WalkingTheBookmarksPassesWhatNextPassesAndStaysPut) {
    TempDir dir;
    TQuarryDataSet ds;
    // Records 2, 3 and 5 stay visible while deleted records are hidden.
    open_dataset(ds, lettered_table(dir.path(), "AD"));  // A and D deleted
    ds.SetRecNo(3);
    const auto bookmark = [](int record) {
        // Builds the bookmark of a one-digit record number, enough for five records.
        return std::string("         ") + static_cast<char>('0' + record) + '\0';
    };
    for (const bool use_deleted : {false, true}) {
        SCOPED_TRACE(use_deleted);
        ds.SetUseDeleted(use_deleted);
        ds.SetRecNo(3);
        // The overridden walk gives one bookmark per visible record and restores the cursor, which
        // the checks below require.
        const std::vector<std::string> walked = ds.walk_bookmarks();
        const std::vector<std::string> visible =
            use_deleted ? std::vector<std::string>{bookmark(1), bookmark(2), bookmark(3),
                                                   bookmark(4), bookmark(5)}
                        : std::vector<std::string>{bookmark(2), bookmark(3), bookmark(5)};
        EXPECT_EQ(walked, visible);
        EXPECT_EQ(walked, ds.DataSet::walk_bookmarks());  // what First and Next pass
        EXPECT_EQ(ds.RecNo(), 3);
        EXPECT_EQ(name_of(ds), "C");
    }
}

TEST(DatasetEditing, PostWritesCancelDropsAndLeavingEditPostsOnlyWhenModified) {
    TempDir dir;
    const std::string path = lettered_table(dir.path(), "");
    TQuarryDataSet ds;
    open_dataset(ds, path);
    Field& name = ds.FieldByName("NAME");
    // Outside edit or insert state a field refuses assignment.
    EXPECT_EQ(error_of([&] { name.SetAsString("X"); }), "Dataset not in edit or insert mode");

    ds.SetRecNo(3);
    ds.Edit();
    name.SetAsString("X");
    EXPECT_TRUE(ds.Modified());
    // Post writes the modified value into record 3.
    ds.Post();
    EXPECT_EQ(name.AsString(), "X");

    ds.Edit();
    name.SetAsString("Y");
    // Cancel drops the Y and shows the posted X again.
    ds.Cancel();
    EXPECT_EQ(name.AsString(), "X");

    ds.Edit();
    name.SetAsString("Z");
    // Moving while the edit is modified posts Z first, so the cursor then shows record 4.
    ds.Next();  // leaving the modified edit posts it
    EXPECT_EQ(name.AsString(), "D");

    ds.Edit();
    // PutFieldString writes the buffer without setting Modified, so Prior cancels the edit and
    // record 4 keeps D.
    ds.PutFieldString("NAME", "raw");  // not a modification: leaving the edit cancels it
    ds.Prior();
    EXPECT_EQ(forwards(ds), "ABZDE");
    // No edit added a record: there are still five.
    EXPECT_EQ(ds.RecordCount(), 5);

    // A read-only field raises on assignment even in edit state; Cancel then returns to browse.
    name.SetReadOnly(true);
    ds.Edit();
    EXPECT_EQ(error_of([&] { name.SetAsString("Q"); }), "Field 'NAME' cannot be modified");
    ds.Cancel();
    // An unknown field name is reported as the table path, an arrow and the name.
    EXPECT_EQ(error_of([&] { ds.PutFieldString("NOPE", "1"); }),
              "There is no field name " + ds.handler()->path() + "->NOPE");
}

TEST(DatasetEditing, DeleteShowsTheNextRecordOrThePriorOneAtTheEnd) {
    TempDir dir;
    const std::string path = lettered_table(dir.path(), "");
    TQuarryDataSet ds;
    open_dataset(ds, path);
    ds.SetRecNo(2);
    // Deleting in browse sets the flag to '*' and shows the following visible record, C.
    ds.Delete();
    EXPECT_EQ(name_of(ds), "C");
    EXPECT_EQ(flag_of(path, 2), '*');
    ds.Last();
    ds.Edit();  // deleting in edit state lets go of the edit's lock
    // At the last record there is no following one, so D, the prior visible record, shows; the
    // state drops back to browse.
    ds.Delete();
    EXPECT_EQ(ds.State(), DataSetState::browse);
    EXPECT_EQ(name_of(ds), "D");
    // The lock succeeding shows the edit's lock was released; unlock_table then gives it back up.
    EXPECT_TRUE(ds.handler()->lock_record());
    ds.handler()->unlock_table();
    ds.Append();
    // Deleting an unposted append cancels it: no record is added and the visible records stay A, C
    // and D.
    ds.Delete();  // in insert state: cancels
    EXPECT_EQ(ds.RecordCount(), 5);
    EXPECT_EQ(forwards(ds), "ACD");

    ds.SetUseDeleted(true);
    ds.SetRecNo(5);
    EXPECT_TRUE(ds.IsDeleted());
    // Recall writes a blank flag byte back to record 5, so E shows again once deleted records are
    // hidden.
    ds.Recall();
    EXPECT_FALSE(ds.IsDeleted());
    EXPECT_EQ(flag_of(path, 5), ' ');
    ds.SetUseDeleted(false);
    EXPECT_EQ(forwards(ds), "ACDE");
}

TEST(DatasetEditing, AFailedBlankRecordLeavesTheRecordOnShow) {
    TempDir dir;
    const std::string path =
        make_table((dir / "narrow.dbf").string(), {{"NAME", 'C', 5, 0}, {"N", 'N', 3, 2}});
    {
        // The handler writes one record with NAME "abc" straight to the file before any dataset
        // opens it.
        DbfTableHandler t(path, "", false, true);
        t.put_raw(1, "abc");
        t.append_record();
    }
    TQuarryDataSet ds;
    open_dataset(ds, path);
    // N is three characters wide with two decimals, so the blank record's 0.00 does not fit and
    // Append fails.
    EXPECT_EQ(error_of([&] { ds.Append(); }), "numeric value too big in field N - 0.00");
    // The failed Append leaves browse state and the existing record in place.
    EXPECT_EQ(ds.State(), DataSetState::browse);
    EXPECT_EQ(name_of(ds), "abc");
}

TEST(DatasetEditing, ReadOnlyDatasetRefusesChanges) {
    TempDir dir;
    const std::string path = lettered_table(dir.path(), "");
    TQuarryDataSet ds;
    ds.SetReadOnly(true);
    open_dataset(ds, path);
    EXPECT_FALSE(ds.CanModify());
    // Edit, Append and Delete each raise the same read-only error.
    for (auto action : {&DataSet::Edit, &DataSet::Append, &DataSet::Delete})
        EXPECT_EQ(error_of([&] { (ds.*action)(); }), "Cannot modify a read-only dataset");
    // Read-only is fixed at Open: clearing it while open changes nothing, and only a Close and
    // reopen make the dataset editable.
    ds.SetReadOnly(false);  // opened read-only, it stays so
    EXPECT_TRUE(ds.ReadOnly());
    ds.Close();
    ds.SetReadOnly(false);
    ds.Open();
    ds.Edit();
    EXPECT_EQ(ds.State(), DataSetState::edit);
}

TEST(DatasetEvents, ListenersHearChangesAndNothingWhileControlsAreDisabled) {
    struct Recorder : DataSetListener {
        std::vector<DataEvent> events;
        void data_event(DataSet&, DataEvent e) override { events.push_back(e); }
    } recorder;
    TempDir dir;
    TQuarryDataSet ds;
    ds.add_listener(&recorder);
    open_dataset(ds, lettered_table(dir.path(), ""));
    // Opening reports the state change first, then the new data.
    EXPECT_EQ(recorder.events,
              (std::vector<DataEvent>{DataEvent::state_changed, DataEvent::data_set_changed}));
    recorder.events.clear();
    ds.Next();
    ds.Edit();
    ds.FieldByName("NAME").SetAsString("q");
    // Next scrolls, Edit changes the state, and the assignment changes the record, in that order.
    EXPECT_EQ(recorder.events,
              (std::vector<DataEvent>{DataEvent::scrolled, DataEvent::state_changed,
                                      DataEvent::record_changed}));
    recorder.events.clear();
    ds.DisableControls();
    ds.Post();
    ds.Last();
    // While controls are disabled, Post and Last notify nothing.
    EXPECT_TRUE(recorder.events.empty());
    ds.EnableControls();
    // Enabling controls again sends one data_set_changed in place of what was held back.
    EXPECT_EQ(recorder.events, std::vector<DataEvent>{DataEvent::data_set_changed});
    ds.remove_listener(&recorder);
}
