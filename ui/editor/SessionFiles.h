#pragma once
// The session files of the windows in the user's state folder: every running window keeps its own,
//
//   session-<pid>-<n>        the session (PatchSession.h), rewritten through the safe writer
//   session-<pid>-<n>.lock   empty, locked (flock) by its window for as long as it runs
//
// so that two windows at once never write over each other, and a start can tell the sessions of
// windows that are gone (their lock is free: they closed or crashed) from those still running.
// The file "session" of earlier versions belongs to no running window either. A window reads,
// takes over or deletes another's session only while it holds that session's lock.

#include <memory>
#include <string>
#include <vector>

// The lock of a session file: held from creation (the window's own) or from being taken over (a
// gone window's) until it is destroyed.
class SessionLock {
  public:
    SessionLock(std::string path, int fd);
    ~SessionLock();
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;

    // The session file this lock guards.
    const std::string& Path() const { return path; }
    // Deletes the session file and its lock file (the lock is then released).
    void Discard();

  private:
    std::string path;
    int fd = -1;
};

// Makes the state folder and the folders above it that are missing, each new one readable by the
// user alone (folders that exist, and what a symlink leads to, keep their modes). 0 or the errno.
int MakeStateFolder(const std::string& folder);

// A new session file of this window in folder, locked: null with the errno in error when the
// folder cannot take one (made first, as MakeStateFolder does).
std::unique_ptr<SessionLock> ClaimSession(const std::string& folder, int& error);

// The sessions in folder whose windows are gone, each locked now, oldest name first; own (the
// window's own session file, if any) is passed over, and so are sessions of running windows.
std::vector<std::unique_ptr<SessionLock>> TakeOverGoneSessions(const std::string& folder,
                                                               const std::string& own = {});

// How many other windows run now, by the sessions in folder whose locks are held (own, the
// window's own session file, is not counted). Nothing is taken over.
int RunningWindows(const std::string& folder, const std::string& own);

// Renames a session file that could not be read to "<path>.damaged", or "<path>.damaged.2" and
// on when that name is taken, so that an earlier damaged copy stays. The name it got, or empty.
std::string SetSessionAside(const std::string& path);
