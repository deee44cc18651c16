#include "batch/config_lib.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/code_page.h"
#include "platform/program_folder.h"
#include "platform/regional_settings.h"
#include "platform/text_case.h"

namespace fs = std::filesystem;

std::vector<RecTaskwell> FieldMap;

namespace {

// Task files are a few lines each; anything larger is no task file.
constexpr std::uintmax_t kMaxTaskFileBytes = std::uintmax_t{16} << 20;

bool has_task_extension(std::string_view name) {
    return name.size() >= kTaskExtension.size() &&
           ascii_equal_ignore_case(name.substr(name.size() - kTaskExtension.size()),
                                   kTaskExtension);
}

// A name that stays one file of the folder.
void check_file_name(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        throw TaskFileError("'" + name + "' cannot name a task file");
}

std::string with_separator(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::string system_message(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// A file written under a hidden temporary name in its folder and renamed over the target only
// once complete, so that a failed write leaves the old file as it was. Removed unless committed.
class ReplacingFile {
public:
    explicit ReplacingFile(const std::string& target) : target_(target) {
        const fs::path path(target);
        std::string pattern =
            (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
        const int fd = mkstemp(pattern.data());
        if (fd < 0) fail("cannot create task file " + target_, errno);
        fd_ = fd;
        temporary_ = pattern;
    }
    ~ReplacingFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!temporary_.empty()) std::remove(temporary_.c_str());
    }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    void write(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) fail("cannot write task file " + target_, n < 0 ? errno : EIO);
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    void commit() {
        // Task files get the mode a new file gets.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_, 0666 & ~mask);
        const int closed = ::close(fd_);
        fd_ = -1;
        if (closed != 0) fail("cannot write task file " + target_, errno);
        if (std::rename(temporary_.c_str(), target_.c_str()) != 0)
            fail("cannot write task file " + target_, errno);
        temporary_.clear();
    }

private:
    [[noreturn]] static void fail(const std::string& what, int error) {
        throw TaskFileError(what + ": " + system_message(error));
    }

    std::string target_;
    std::string temporary_;
    int fd_ = -1;
};

}  // namespace

std::string field_type_name(FieldKind kind) {
    const std::u16string_view name = kind == FieldKind::character ? kCharacterTypeName
                                     : kind == FieldKind::numeric ? kNumericTypeName
                                                                  : kDateTypeName;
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

void save_task(const std::string& folder, const std::string& name,
               const std::vector<RecTaskwell>& map) {
    check_file_name(name);
    // One level only: the data folder itself is made when the suite first uses it.
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
        throw TaskFileError("cannot create the task folder " + folder + ": " +
                            system_message(errno));
    ReplacingFile file(with_separator(folder) + name + std::string(kTaskExtension));
    file.write(format_task_file(map));
    file.commit();
}

void LoadTask(const std::string& FileName) {
    FieldMap.clear();
    FieldMap = load_task(task_folder(), FileName);
}

std::vector<RecTaskwell> load_task(const std::string& folder, const std::string& file_name) {
    check_file_name(file_name);
    const std::string path = with_separator(folder) + file_name;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw TaskFileError("cannot read task file " + path + ": " + system_message(errno));
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size > kMaxTaskFileBytes)
        throw TaskFileError("cannot read task file " + path +
                            (ec ? ": " + ec.message() : std::string(": too large for a task")));
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(size));
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) throw TaskFileError("cannot read task file " + path);
    return parse_task_file(bytes, file_name);
}
