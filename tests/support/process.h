// Runs a program of ours as a child process, as a user or a script would, and
// collects what it printed.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct process_result {
    int exit_code = -1; // -1 when the child did not exit normally
    std::string out;    // standard output
    std::string err;    // standard error
};

// env entries are "NAME=value" added to (or replacing in) the test's own
// environment; "NAME=" with nothing after it removes NAME. The child's leak
// checker gets the project's suppressions.
process_result run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                           const std::string& stdin_text = "");

std::string game_program(const char* name); // path of an executable in the build's game folder
std::string read_file_text(const std::string& path);
