// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/handoff.h"
#include <filesystem>
#include <wx/app.h>
#include <wx/ipc.h>
#include <wx/snglinst.h>

namespace {

// The second start's request: a host path (or nothing) to open.
constexpr size_t kMaxPeerBytes = 4096;

class CPeerConnection : public wxConnection {
public:
    explicit CPeerConnection(CInstanceHandoff::Request onRequest) : m_onRequest(std::move(onRequest)) {}

    // Missing data or more than kMaxPeerBytes leaves the path empty, and the handler still runs
    // with "".
    bool OnExecute(const wxString&, const void* data, size_t size, wxIPCFormat) override {
        std::string path;
        if (data && size > 0 && size <= kMaxPeerBytes) {
            path.assign(static_cast<const char*>(data), size);
            while (!path.empty() && path.back() == '\0') path.pop_back();
        }
        // The handler and path are copied, since the connection may be gone when the event loop
        // makes the call.
        wxTheApp->CallAfter([fn = m_onRequest, path] { fn(path); });
        return true;
    }

private:
    CInstanceHandoff::Request m_onRequest;
};

class CPeerServer : public wxServer {
public:
    explicit CPeerServer(CInstanceHandoff::Request onRequest) : m_onRequest(std::move(onRequest)) {}

    wxConnectionBase* OnAcceptConnection(const wxString& topic) override {
        return topic == "open" ? new CPeerConnection(m_onRequest) : nullptr;
    }

private:
    CInstanceHandoff::Request m_onRequest;
};

class CPeerClient : public wxClient {
public:
    wxConnectionBase* OnMakeConnection() override { return new wxConnection; }
};

} // namespace

CInstanceHandoff::CInstanceHandoff() = default;

CInstanceHandoff::~CInstanceHandoff() {
    StopServer();
    ReleaseLock();
}

bool CInstanceHandoff::FAnotherRunning(const std::string& dir) {
    m_pChecker = std::make_unique<wxSingleInstanceChecker>();
    // When the lock cannot be created the answer is false, so this start goes on as the first one.
    return m_pChecker->Create("korvel.lock", wxString::FromUTF8(dir.c_str())) && m_pChecker->IsAnotherRunning();
}

void CInstanceHandoff::ReleaseLock() { m_pChecker.reset(); }

bool CInstanceHandoff::StartServer(const std::string& socketPath, Request onRequest) {
    StopServer();
    std::error_code ec;
    std::filesystem::remove(socketPath, ec); // left by a program that died
    m_strSocket = socketPath;
    m_pServer = std::make_unique<CPeerServer>(std::move(onRequest));
    if (!m_pServer->Create(wxString::FromUTF8(socketPath.c_str()))) {
        m_pServer.reset();
        return false;
    }
    return true;
}

// Without a server of its own it leaves the socket file alone, which may belong to another
// instance.
void CInstanceHandoff::StopServer() {
    if (!m_pServer) return;
    m_pServer.reset();
    std::error_code ec;
    if (!m_strSocket.empty()) std::filesystem::remove(m_strSocket, ec);
}

bool CInstanceHandoff::SendToRunningInstance(const std::string& socketPath, const std::string& hostPath) {
    CPeerClient client;
    std::unique_ptr<wxConnectionBase> conn(
        client.MakeConnection("localhost", wxString::FromUTF8(socketPath.c_str()), "open"));
    if (!conn) return false;
    // The closing zero is sent too, so "/a/b" goes out as 5 bytes and an empty path as 1;
    // OnExecute strips it.
    bool ok = conn->Execute(hostPath.data(), hostPath.size() + 1);
    conn->Disconnect();
    return ok;
}
