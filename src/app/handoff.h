// SPDX-License-Identifier: GPL-3.0-or-later
// The single-instance handoff: the first start holds a lock in the program
// directory and listens on a local socket there; a second start finds the
// lock taken, hands its command line (a host path, or nothing) to the
// running program through the socket and ends. The running program gets the
// request from its event loop.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <wx/ipc.h>

class wxSingleInstanceChecker;

class CInstanceHandoff {
public:
    // What the running program does with a request (a UTF-8 host path or "").
    using Request = std::function<void(const std::string& hostPath)>;

    CInstanceHandoff();
    ~CInstanceHandoff();

    // Takes the lock in dir (a host folder); true when another program
    // holds it already.
    bool FAnotherRunning(const std::string& dir);
    void ReleaseLock();

    // Listens on the socket (a host path; one left by a program that died is
    // replaced); false when it cannot be made.
    bool StartServer(const std::string& socketPath, Request onRequest);
    void StopServer();
    // Hands a host path to the program listening on the socket; false when
    // none answers.
    static bool SendToRunningInstance(const std::string& socketPath, const std::string& hostPath);

private:
    std::unique_ptr<wxSingleInstanceChecker> m_pChecker;
    std::unique_ptr<wxServer> m_pServer;
    std::string m_strSocket;
};
