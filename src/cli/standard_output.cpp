#include "cli/standard_output.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "cli/command_line.h"
#include "platform/file_access.h"

int standard_output_failure(int error_number) {
    if (error_number == 0) {
        // The write that failed is long past: a file system with no room left is the likely why.
        struct statvfs fs {};
        error_number = ::fstatvfs(STDOUT_FILENO, &fs) == 0 && fs.f_bavail == 0 ? ENOSPC : EIO;
    }
    std::cerr << "xls2dbf: cannot write standard output: " << system_reason(error_number) << "\n";
    return kExitFailed;
}

int flush_standard_output(int code) {
    errno = 0;
    std::cout.flush();
    const bool failed = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout);
    if (!failed || code != kExitOk) return code;
    return standard_output_failure(errno);
}
