// The old table a run replaces, held while the run builds its successor beside it: opened as the
// table engine opens a shared table, with the whole file locked, so that programs honouring the
// engine's locks see it busy until the run ends, and a second run that reaches the same file by
// another name (a hard link) is refused.
#pragma once

#include <memory>
#include <string>

class DiskFile;

class OldTableHold {
public:
    enum class Result {
        held,      // the old table is held until release()
        not_held,  // there is none, or we cannot open it (then nobody else can write it either)
        busy,      // another program holds it
    };
    OldTableHold();
    ~OldTableHold();
    OldTableHold(const OldTableHold&) = delete;
    OldTableHold& operator=(const OldTableHold&) = delete;

    // Takes the table at `path` (links followed) when it is a regular file.
    Result take(const std::string& path);
    // Lets it go (also done when the object goes).
    void release();

private:
    std::unique_ptr<DiskFile> file_;
};
