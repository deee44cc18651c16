// The end of every xls2dbf command: what it printed must have reached standard output, or the
// command fails (a full disk behind a redirection would otherwise read as success).
#pragma once

// Flushes standard output; `code` when all it was given was written, else kExitFailed after
// saying why on standard error (a command that failed already keeps its code and message).
int flush_standard_output(int code);

// Says that printing to standard output failed, with the errno taken right after the failure;
// kExitFailed.
int standard_output_failure(int error_number);
