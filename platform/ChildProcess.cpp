#include "platform/ChildProcess.h"

#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace ChildProcess {

std::shared_mutex& FilesLock()
{
    static std::shared_mutex lock;
    return lock;
}

bool StartDetached(const QString& program, const QStringList& arguments)
{
    std::vector<QByteArray> bytes{program.toLocal8Bit()};
    for (const QString& argument : arguments)
        bytes.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's first step: it lets go of every file of ours. The call
    // returns once the child runs its program, after that step; until then
    // the lock keeps every share check waiting.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    int err = 0;
    {
        const std::unique_lock lock(FilesLock());
        err = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0)
        return false;
    // Reaped whenever it ends; an exit of ours meanwhile leaves it running.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}

} // namespace ChildProcess
