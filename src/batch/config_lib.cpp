/*
 * Holds the global FieldMap and keeps the task store on disk: it lists, saves, loads, deletes and
 * renames task files in a folder, with format_task_file writing the file text and parse_task_file
 * reading it. SaveTask and LoadTask tie FieldMap to the default task folder, while the lower-case
 * functions take the folder as an argument. A file name must pass is_file_name so that it stays
 * within the folder, and a task name must pass task_name_problem before a save.
 */
#include "batch/config_lib.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "batch/common_lib.h"
#include "platform/code_page.h"
#include "platform/file_access.h"
#include "platform/program_folder.h"
#include "platform/regional_settings.h"
#include "platform/text_case.h"

namespace fs = std::filesystem;

std::vector<RecTaskwell> FieldMap;

namespace {

// Task files are a few lines each; anything larger is no task file.
constexpr std::uint64_t kMaxTaskFileBytes = std::uint64_t{16} << 20;

// Compares the last bytes of the name with ".tsk" regardless of letter case, so "A.TSK" counts as
// a task file.
bool has_task_extension(std::string_view name) {
    return name.size() >= kTaskExtension.size() &&
           ascii_equal_ignore_case(name.substr(name.size() - kTaskExtension.size()),
                                   kTaskExtension);
}

// A name that stays one file of the folder.
bool is_file_name(const std::string& name) {
    // The name may hold no slash and no NUL byte and may be neither "." nor "..", so the path
    // built from the folder names an entry directly inside it.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

void check_file_name(const std::string& name) {
    if (!is_file_name(name)) throw TaskFileError("'" + name + "' cannot name a task file");
}

// Adds the slash that a file name is appended after. An empty folder stays empty, which leaves the
// name relative to the working folder.
std::string with_separator(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::string system_message(int error) {
    return std::error_code(error, std::generic_category()).message();
}

}  // namespace

std::string field_type_name(FieldKind kind) {
    const std::u16string_view name = kind == FieldKind::character ? kCharacterTypeName
                                     : kind == FieldKind::numeric ? kNumericTypeName
                                                                  : kDateTypeName;
    // Converts the UTF-16 type name to the ANSI code page, so field_kind matches the bytes that
    // FieldType holds in that code page.
    return CodePage::from_utf16(name, regional_settings().ansi_code_page);
}

std::optional<FieldKind> field_kind(std::string_view field_type) {
    for (FieldKind kind : {FieldKind::character, FieldKind::numeric, FieldKind::date})
        if (field_type == field_type_name(kind)) return kind;
    return std::nullopt;
}

std::string task_folder() {
    return suite_data_folder() + "Task/";
}

std::vector<std::string> LoadTaskList(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // A failure to open the folder or to step to the next entry ends the walk quietly, so a
    // missing or unreadable folder gives the names found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code type_ec;
        if (name.front() == '.' || !has_task_extension(name) || !it->is_regular_file(type_ec))
            continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void SaveTask(const std::string& Name) {
    save_task(task_folder(), Name, FieldMap);
}

std::optional<TaskNameProblem> task_name_problem(std::string_view name) {
    if (name.empty()) return TaskNameProblem::empty;
    if (name.front() == '.') return TaskNameProblem::leading_dot;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F ||
            kTaskNameBadCharacters.find(c) != std::string_view::npos)
            return TaskNameProblem::bad_character;
    return std::nullopt;
}

void save_task(const std::string& folder, const std::string& name,
               const std::vector<RecTaskwell>& map) {
    // The name and the mapping are both checked before anything touches the disk, so a refused
    // save leaves the folder unchanged.
    if (task_name_problem(name)) throw TaskFileError("'" + name + "' cannot name a task");
    const int code_page = regional_settings().ansi_code_page;
    if (auto problem = mapping_problem(map, code_page)) {
        const RecTaskwell& entry = map[problem->entry];
        throw TaskMappingError("task " + name + " is not saved: the field " +
                                   message_text(entry.FieldName) + " of column " +
                                   std::to_string(entry.ColNo) + ": " +
                                   CodePage::utf16_to_utf8(problem->message),
                               std::move(*problem));
    }
    // One level only: the data folder itself is made when the suite first uses it.
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
        throw TaskFileError("cannot create the task folder " + folder + ": " +
                            system_message(errno));
    // The whole file or nothing replaces an earlier task of the name.
    std::string error;
    // create fills `error` when it fails, and commit fills it when the write does not complete; in
    // either case that text becomes the TaskFileError.
    auto file = AtomicFileWriter::create(
        with_separator(folder) + name + std::string(kTaskExtension), error);
    if (file) {
        file->stream() << format_task_file(map);
        if (file->commit(error)) return;
    }
    throw TaskFileError(error);
}

void LoadTask(const std::string& FileName) {
    // FieldMap is cleared first, so when load_task throws, the assignment never happens and
    // FieldMap stays empty.
    FieldMap.clear();
    FieldMap = load_task(task_folder(), FileName);
}

std::vector<RecTaskwell> load_task(const std::string& folder, const std::string& file_name) {
    check_file_name(file_name);
    const std::string path = with_separator(folder) + file_name;
    std::vector<std::uint8_t> bytes;
    std::string error;
    // The limit passed is one byte above the largest task file allowed, so a larger file shows up
    // as bytes.size() above kMaxTaskFileBytes.
    if (!read_file(path, bytes, error, kMaxTaskFileBytes + 1)) throw TaskFileError(error);
    if (bytes.size() > kMaxTaskFileBytes)
        throw TaskFileError("cannot read " + path + ": too large for a task file");
    return parse_task_file(std::string(bytes.begin(), bytes.end()), file_name);
}

bool delete_task(const std::string& folder, const std::string& file_name) {
    if (!is_file_name(file_name)) return false;
    // Also returns false when the file is missing or the unlink is refused, leaving errno as the
    // call set it.
    return ::unlink((with_separator(folder) + file_name).c_str()) == 0;
}

bool rename_task(const std::string& folder, const std::string& from, const std::string& to,
                 std::error_code* why) {
    // Sets the reason when one is asked for and returns false, so each failing path ends in a
    // single return.
    const auto fail = [&](int error) {
        if (why != nullptr) *why = std::error_code(error, std::generic_category());
        return false;
    };
    // Both names are checked before the disk is touched, and a bad name gives EINVAL as the
    // reason.
    if (!is_file_name(from) || !is_file_name(to)) return fail(EINVAL);
    const std::string base = with_separator(folder);
    // A plain rename would silently replace a file of the new name, such as an unlisted task.
    if (::renameat2(AT_FDCWD, (base + from).c_str(), AT_FDCWD, (base + to).c_str(),
                    RENAME_NOREPLACE) != 0)
        return fail(errno);
    return true;
}
