#include "ui/editor/SessionFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr const char* kLockSuffix = ".lock";
constexpr const char* kOldSession = "session";

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether fd is still the file at path: a lock file deleted and made anew under the same name
// between the open and the lock is another file.
bool StillThere(int fd, const std::string& path) {
    struct stat held {};
    struct stat named {};
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && S_ISREG(held.st_mode) &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// The lock file of path, locked without waiting: -1 with error set when it cannot be opened (the
// errno), when another window holds it, or when it is no regular file (EWOULDBLOCK for both; a pipe
// or device is opened without waiting on it).
int LockSession(const std::string& path, bool create, int& error) {
    const std::string lockPath = path + kLockSuffix;
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_CREAT | (create ? O_EXCL : 0);
    const int fd = open(lockPath.c_str(), flags, 0600);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !StillThere(fd, lockPath)) {
        close(fd);
        error = EWOULDBLOCK;
        return -1;
    }
    error = 0;
    return fd;
}

// The names of the sessions in folder: every "session-..." (its lock file or itself) and the
// file of earlier versions, set-aside copies and the safe writer's temp files passed over.
std::vector<std::string> SessionNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (EndsWith(name, kLockSuffix)) name.resize(name.size() - std::string(kLockSuffix).size());
        const bool ours =
            name == kOldSession || (name.rfind("session-", 0) == 0 && name.find('.') == std::string::npos);
        if (ours && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

SessionLock::SessionLock(std::string path_, int fd_) : path(std::move(path_)), fd(fd_) {}

SessionLock::~SessionLock() {
    if (fd >= 0) close(fd);
}

void SessionLock::Discard() {
    // Deleted while locked: no other window is reading it now.
    unlink(path.c_str());
    unlink((path + kLockSuffix).c_str());
    if (fd >= 0) close(fd);
    fd = -1;
}

int MakeStateFolder(const std::string& folder) {
    if (folder.empty()) return ENOENT;
    for (size_t at = 1; at != std::string::npos;) {
        at = folder.find('/', at + 1);
        const std::string part = folder.substr(0, at);
        // Only a folder made here gets the mode; one that exists is the user's as it is.
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

std::unique_ptr<SessionLock> ClaimSession(const std::string& folder, int& error) {
    error = MakeStateFolder(folder);
    if (error != 0) return nullptr;
    const std::string stem = folder + "/session-" + std::to_string(getpid()) + "-";
    for (int n = 1; n < 1000; ++n) {
        const std::string path = stem + std::to_string(n);
        const int fd = LockSession(path, true, error);
        if (fd >= 0) return std::make_unique<SessionLock>(path, fd);
        // A name taken, or a lock another window took from under a new file: the next name.
        if (error != EEXIST && error != EWOULDBLOCK) return nullptr;
    }
    error = EEXIST;
    return nullptr;
}

std::vector<std::unique_ptr<SessionLock>> TakeOverGoneSessions(const std::string& folder,
                                                               const std::string& own) {
    std::vector<std::unique_ptr<SessionLock>> gone;
    for (const std::string& name : SessionNames(folder)) {
        const std::string path = folder + "/" + name;
        if (path == own) continue;
        int error = 0;
        const int fd = LockSession(path, false, error);
        if (fd >= 0) gone.push_back(std::make_unique<SessionLock>(path, fd));
    }
    return gone;
}

int RunningWindows(const std::string& folder, const std::string& own) {
    int running = 0;
    for (const std::string& name : SessionNames(folder)) {
        const std::string path = folder + "/" + name;
        if (path == own) continue;
        int error = 0;
        const int fd = LockSession(path, false, error);
        if (fd >= 0) close(fd);
        else if (error == EWOULDBLOCK) ++running;
    }
    return running;
}

std::string SetSessionAside(const std::string& path) {
    for (int n = 1; n < 1000; ++n) {
        const std::string aside = path + ".damaged" + (n == 1 ? std::string() : "." + std::to_string(n));
        struct stat info {};
        if (lstat(aside.c_str(), &info) == 0) continue;
        return rename(path.c_str(), aside.c_str()) == 0 ? aside : std::string();
    }
    return {};
}
