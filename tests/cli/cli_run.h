// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the built korvel-find with arguments and captures what it prints.
#pragma once
#include <string>
#include <ctime>
#include <sys/types.h>
#include <vector>

namespace clitest {

struct Result {
    int status = -1; // exit status; 128 + signal when killed
    std::string out, err;
    std::vector<std::string> lines() const; // stdout split at LF
};

// The korvel-find of this build.
std::string Binary();
// Runs it with args (UTF-8), KORVEL_HOME = home, in directory cwd.
Result Run(const std::vector<std::string>& args, const std::string& home, const std::string& cwd = "");

// The same with standard input read from a file holding `input`.
Result RunWithInput(const std::vector<std::string>& args, const std::string& home, const std::string& cwd,
                    const std::string& input);
// Runs it with the locale variables given ("LC_ALL=ja_JP.UTF-8",
// "LANGUAGE=en", ...) in place of Run's LC_ALL=C.UTF-8.
Result RunInLocale(const std::vector<std::string>& args, const std::string& home,
                   const std::vector<std::string>& localeVars);

// A resource limit (setrlimit) the child sets on itself before it starts
// the program, soft and hard alike: RLIMIT_NOFILE, RLIMIT_DATA.
struct Limit {
    int resource;
    unsigned long value;
};
// Runs it under the limits, with no descriptor of the caller's but its
// standard ones, so that what it may open does not depend on the caller.
Result RunLimited(const std::vector<std::string>& args, const std::string& home, const std::vector<Limit>& limits);

// Runs it with stdout on the descriptor given (the caller's; out stays empty).
Result RunToFd(const std::vector<std::string>& args, const std::string& home, const std::string& cwd, int outFd);

// Starts it without waiting; stdout and stderr go to the files given.
pid_t Start(const std::vector<std::string>& args, const std::string& home, const std::string& outFile,
            const std::string& errFile);
int Wait(pid_t pid);
// Waits up to five seconds for a file to hold the text given; false when it
// never does.
bool WaitForText(const std::string& file, const std::string& part);

// 1995-07-09 12:34:56 local time, and a file or folder set to it.
time_t FixedTime();
void Touch(const std::string& path);
// The DOS form of a host path under the default drive map c=/, lower case
// as the rows show it.
std::string Dos(const std::string& host);

// Runs any program (for the oracle), stdout captured.
Result RunProgram(const std::vector<std::string>& argv, const std::string& cwd = "");

} // namespace clitest
