// UConfigLib: the field mapping of the task being defined or run (FieldMap), the field type names,
// and the task store: the task folder "Task/" in the suite's data folder with one task file per
// task (task_file.h), listed, saved and loaded.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "batch/mapping_check.h"
#include "batch/task_file.h"

// The mapping of the task currently being defined or run: one entry per Excel column of the
// mapping, in column order, unimported columns included.
extern std::vector<RecTaskwell> FieldMap;

// The three field types and their names.
enum class FieldKind { character, numeric, date };
inline constexpr std::u16string_view kCharacterTypeName = u"字符型";
inline constexpr std::u16string_view kNumericTypeName = u"数值型";
inline constexpr std::u16string_view kDateTypeName = u"日期型";
// The name of a type in the ANSI code page, as FieldType holds it.
std::string field_type_name(FieldKind kind);
// The type a FieldType names; nothing for any other text.
std::optional<FieldKind> field_kind(std::string_view field_type);

// The task folder: "Task/" in the suite's data folder.
std::string task_folder();
// The extension of task files.
inline constexpr std::string_view kTaskExtension = ".tsk";

// The file names (with extension) of the tasks in the folder, sorted: its files whose name ends in
// ".tsk" in any letter case; hidden files (names beginning with "."), folders and other entries
// are not listed. A missing folder gives no tasks.
std::vector<std::string> LoadTaskList(const std::string& folder = task_folder());

// Why a text cannot name a task (the file name without ".tsk"): empty; beginning with "." (only
// dots, or a hidden file the list does not show); holding a character that file names cannot
// hold on one system or another (control characters and \ / : * ? " < > |).
enum class TaskNameProblem { empty, leading_dot, bad_character };
std::optional<TaskNameProblem> task_name_problem(std::string_view name);
// The characters a task name cannot hold besides control characters.
inline constexpr std::string_view kTaskNameBadCharacters = "\\/:*?\"<>|";

// A mapping that a table could not be created with, refused when it is saved.
class TaskMappingError : public TaskFileError {
public:
    TaskMappingError(const std::string& message, MappingProblem problem)
        : TaskFileError(message), problem_(std::move(problem)) {}
    const MappingProblem& problem() const { return problem_; }

private:
    MappingProblem problem_;
};

// Writes FieldMap as task Name (file Name + ".tsk") into the task folder, which is created (one
// level) when missing; an existing task of that name is replaced as a whole. TaskMappingError,
// naming the entry and why, when an imported entry is one the table could not be created with
// (mapping_problem); TaskFileError when the name cannot name a task (task_name_problem) or the
// file cannot be written.
void SaveTask(const std::string& Name);
void save_task(const std::string& folder, const std::string& name,
               const std::vector<RecTaskwell>& map);

// Reads the task file FileName (a listed name, with its extension) of the task folder into
// FieldMap; on failure FieldMap is left empty and TaskFileError names the file (and the line).
void LoadTask(const std::string& FileName);
std::vector<RecTaskwell> load_task(const std::string& folder, const std::string& file_name);

// Deletes the task file `file_name` (a listed name, with its extension) of the folder; false when
// it cannot be a file name there or is not deleted.
bool delete_task(const std::string& folder, const std::string& file_name);
// Renames the task file `from` of the folder to `to` (the whole new file name); false when either
// cannot be a file name in the folder, an entry named `to` exists already (it is never replaced)
// or the rename fails; `why`, when given, is then set to the system's reason (EINVAL for a name
// that cannot be one).
bool rename_task(const std::string& folder, const std::string& from, const std::string& to,
                 std::error_code* why = nullptr);
