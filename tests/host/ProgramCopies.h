#pragma once

// Copies of this test program, each a host process of its own: what one does to its process (a
// crash, a bundle loaded for good) leaves the test that started it standing.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace hosttest
{
// Starts this program again with the arguments, its output going to the file, with this process's
// environment where variables ("NAME=value") replace or add to it; the process id, or -1 when it
// could not start.
inline pid_t startCopy (const std::vector<std::string>& arguments, const std::string& outputFile,
                        const std::vector<std::string>& variables = {})
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    std::vector<std::string> args { "/proc/self/exe" };
    args.insert (args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    std::vector<std::string> env (variables);
    for (char** e = environ; *e != nullptr; ++e)
    {
        const auto nameEnd = std::strchr (*e, '=');
        const auto name = std::string (*e, nameEnd != nullptr ? (size_t) (nameEnd - *e) + 1 : std::strlen (*e));
        bool replaced = false;
        for (const auto& v : variables)
            replaced = replaced || v.compare (0, name.size(), name) == 0;
        if (! replaced)
            env.emplace_back (*e);
    }
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    pid_t pid = -1;
    const int failed = posix_spawn (&pid, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    return failed == 0 ? pid : -1;
}

inline std::string contentsOf (const std::string& file)
{
    std::ifstream in (file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits for a copy to end: empty when it ended normally with 0, else how it ended.
inline std::string copyFailure (pid_t pid)
{
    int status = 0;
    if (waitpid (pid, &status, 0) != pid)
        return "it could not be waited for";
    if (WIFEXITED (status))
        return WEXITSTATUS (status) == 0 ? std::string() : "it ended with " + std::to_string (WEXITSTATUS (status));
    return WIFSIGNALED (status) ? "it was ended by signal " + std::to_string (WTERMSIG (status)) : "it ended abnormally";
}
} // namespace hosttest
