// Fuzz target for task files: arbitrary bytes read as a task file, then the mapping written and
// read again. Only TaskFileError may come out, and what reads back must be what was read.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "batch/task_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const std::vector<RecTaskwell> map = parse_task_file(bytes, "fuzz.tsk");
        // A value holding "|" or a line break does not read back; others must.
        bool plain = true;
        for (const RecTaskwell& e : map)
            for (const std::string* piece :
                 {&e.ExcelCol, &e.FieldName, &e.FieldType, &e.Width, &e.Decimals})
                plain = plain && piece->find_first_of("|\r\n") == std::string::npos;
        if (plain && parse_task_file(format_task_file(map), "again.tsk") != map) std::abort();
    } catch (const TaskFileError&) {
    }
    return 0;
}
