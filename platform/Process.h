#pragma once
// Starting another program with an argument vector. No shell is involved,
// so nothing in an argument is ever interpreted.

#include <sys/types.h>

#include <string>
#include <vector>

// Starts `program` (an absolute path, or a name looked up in PATH) with
// `args` after the program's own name. Returns the process id, or -1 with
// the reason in `error` and its code in errno.
pid_t StartProcess(const std::string& program, const std::vector<std::string>& args, std::string* error = nullptr);

// Waits for a started process; returns its exit status, or -1.
int WaitProcess(pid_t pid);
