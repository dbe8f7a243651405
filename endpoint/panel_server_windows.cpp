// SPDX-License-Identifier: MIT
// The endpoint on Windows: a named pipe that only this user may open and that refuses remote
// clients; a mutex in the session, held while serving, decides which panel holds the name (the
// pipe's first-instance flag alone does not: Wine grants it twice). The loop cannot wait on
// handles, so threads wait: one for connections, one per client for its lines, each handing
// what it got to the loop and waiting until the loop has taken it. Answers are written from the
// loop, overlapped, with the same backlog rule as on Linux.
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "endpoint/panel_pipe_windows.h"
#include "endpoint/panel_protocol.h"
#include "endpoint/panel_server.h"
#include "endpoint/panel_session.h"

namespace endpoint {
namespace {

constexpr DWORD kReadSlice = 4096;
constexpr std::chrono::milliseconds kTick{200};
using Clock = std::chrono::steady_clock;

/// An event of our own, closed with the object.
struct Event {
    HANDLE handle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    ~Event() {
        if (handle != nullptr) CloseHandle(handle);
    }
};

/// A pipe instance that only this user may open, refusing remote clients.
HANDLE NewInstance(const std::wstring& name, bool first) {
    // Owned by this user (an administrator's objects are owned by the Administrators group by
    // default): the client checks the owner.
    const std::wstring sid = UserSidText();
    const std::wstring sddl = L"O:" + sid + L"D:P(A;;GA;;;" + sid + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        return INVALID_HANDLE_VALUE;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const HANDLE pipe = CreateNamedPipeW(
        name.c_str(),
        PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
        PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0, &attributes);
    LocalFree(descriptor);
    return pipe;
}

/// What a client's reader thread and the loop share.
struct Client {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    Event stop;   ///< the reader is to end
    Event taken;  ///< the loop has taken what the reader handed it
    Session session;
    std::string backlog;    ///< answers not yet handed to the system
    std::string in_flight;  ///< the answers being written
    OVERLAPPED write{};
    Event write_done;
    bool writing = false;
    Clock::time_point since = Clock::now();
    std::thread reader;
};

}  // namespace

struct PanelServer::State {
    board::EventLoop& loop;
    Handlers handlers;
    std::string node;
    std::wstring name;
    HANDLE serving_mutex = nullptr;
    Event stop_accepting;
    std::thread accepter;
    std::unique_ptr<board::Subscription> ticking;
    std::map<int, std::unique_ptr<Client>> clients;
    int next_id = 0;
    /// Handed to every Post(): false once the server is stopped, so that what a thread handed
    /// over late finds nothing.
    std::shared_ptr<bool> alive;

    State(board::EventLoop& l, Handlers h) : loop(l), handlers(std::move(h)) {}

    void Drop(int id) {
        const auto it = clients.find(id);
        if (it == clients.end()) return;
        Client& client = *it->second;
        SetEvent(client.stop.handle);
        if (client.reader.joinable()) client.reader.join();
        if (client.writing) {
            CancelIoEx(client.pipe, &client.write);
            DWORD done = 0;
            GetOverlappedResult(client.pipe, &client.write, &done, TRUE);
        }
        CloseHandle(client.pipe);
        clients.erase(it);
    }

    bool Send(int id, Client& client, const std::string& line) {
        client.backlog += line;
        return Flush(id, client);
    }

    bool Flush(int id, Client& client) {
        if (client.writing) {
            DWORD done = 0;
            if (!GetOverlappedResult(client.pipe, &client.write, &done, FALSE)) {
                if (GetLastError() != ERROR_IO_INCOMPLETE) {
                    Drop(id);
                    return false;
                }
            } else {
                client.writing = false;
                client.in_flight.erase(0, done);
                client.backlog.insert(0, client.in_flight);
                client.in_flight.clear();
            }
        }
        if (!client.writing && !client.backlog.empty()) {
            client.in_flight = std::move(client.backlog);
            client.backlog.clear();
            client.write = OVERLAPPED{};
            ResetEvent(client.write_done.handle);
            client.write.hEvent = client.write_done.handle;
            if (!WriteFile(client.pipe, client.in_flight.data(),
                           static_cast<DWORD>(client.in_flight.size()), nullptr, &client.write) &&
                GetLastError() != ERROR_IO_PENDING) {
                Drop(id);
                return false;
            }
            client.writing = true;
        }
        if (client.backlog.size() + (client.writing ? client.in_flight.size() : 0) > kMaxBacklog) {
            Drop(id);
            return false;
        }
        return true;
    }

    /// Loop thread: @p bytes from client @p id, or its end when @p gone.
    void Take(int id, const std::string& bytes, bool gone) {
        const auto it = clients.find(id);
        if (it == clients.end()) return;
        Client& client = *it->second;
        if (gone) {
            Drop(id);
            return;
        }
        std::vector<LineSplitter::Line> lines;
        client.session.splitter.Feed(bytes.data(), bytes.size(), lines);
        for (const LineSplitter::Line& line : lines) {
            const std::string answer = AnswerLine(client.session, line, handlers,
                                                  static_cast<long>(GetCurrentProcessId()));
            if (!clients.contains(id)) return;
            if (!Send(id, client, answer)) return;
        }
        SetEvent(client.taken.handle);
    }

    void StartReader(int id, Client& client) {
        client.reader = std::thread([this, id, &client, token = alive] {
            Event read_done;
            char data[kReadSlice];
            for (;;) {
                OVERLAPPED read{};
                read.hEvent = read_done.handle;
                ResetEvent(read_done.handle);
                DWORD got = 0;
                bool ok = ReadFile(client.pipe, data, sizeof data, nullptr, &read) ||
                          GetLastError() == ERROR_IO_PENDING;
                if (ok) {
                    const HANDLE waits[] = {read_done.handle, client.stop.handle};
                    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
                        CancelIoEx(client.pipe, &read);
                        GetOverlappedResult(client.pipe, &read, &got, TRUE);
                        return;
                    }
                    ok = GetOverlappedResult(client.pipe, &read, &got, FALSE) && got > 0;
                }
                std::string bytes = ok ? std::string(data, got) : std::string();
                ResetEvent(client.taken.handle);
                loop.Post([this, id, bytes = std::move(bytes), gone = !ok, token] {
                    if (*token) Take(id, bytes, gone);
                });
                if (!ok) return;
                // One slice at a time: a flood waits for the loop, the loop for no one.
                const HANDLE waits[] = {client.taken.handle, client.stop.handle};
                if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) return;
            }
        });
    }

    /// Loop thread: a client connected on @p pipe.
    void Accepted(HANDLE pipe) {
        const int id = next_id++;
        auto client = std::make_unique<Client>();
        client->pipe = pipe;
        Client& added = *client;
        clients.emplace(id, std::move(client));
        StartReader(id, added);
    }

    void Accept(HANDLE first) {
        HANDLE pipe = first;
        Event connected;
        while (pipe != INVALID_HANDLE_VALUE) {
            OVERLAPPED connect{};
            connect.hEvent = connected.handle;
            ResetEvent(connected.handle);
            bool ok = ConnectNamedPipe(pipe, &connect) != FALSE;
            DWORD error = GetLastError();
            if (!ok && error == ERROR_IO_PENDING) {
                const HANDLE waits[] = {connected.handle, stop_accepting.handle};
                if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
                    CancelIoEx(pipe, &connect);
                    DWORD done = 0;
                    GetOverlappedResult(pipe, &connect, &done, TRUE);
                    CloseHandle(pipe);
                    return;
                }
                DWORD done = 0;
                ok = GetOverlappedResult(pipe, &connect, &done, FALSE) != FALSE;
            } else if (!ok && error == ERROR_PIPE_CONNECTED) {
                ok = true;
            }
            if (ok) {
                loop.Post([this, pipe, token = alive] {
                    if (*token) {
                        Accepted(pipe);
                    } else {
                        CloseHandle(pipe);
                    }
                });
            } else {
                CloseHandle(pipe);
            }
            if (WaitForSingleObject(stop_accepting.handle, 0) == WAIT_OBJECT_0) return;
            pipe = NewInstance(name, false);
        }
    }

    void Tick() {
        const Clock::time_point now = Clock::now();
        std::vector<int> ids;
        for (const auto& [id, client] : clients) ids.push_back(id);
        for (const int id : ids) {
            Client& client = *clients.at(id);
            if (!client.session.greeted && now - client.since > kHelloTime) {
                Drop(id);
                continue;
            }
            Flush(id, client);
        }
    }

    void Stop() {
        if (alive) *alive = false;
        SetEvent(stop_accepting.handle);
        if (accepter.joinable()) accepter.join();
        ResetEvent(stop_accepting.handle);
        while (!clients.empty()) Drop(clients.begin()->first);
        ticking.reset();
        if (serving_mutex != nullptr) CloseHandle(serving_mutex);
        serving_mutex = nullptr;
        node.clear();
    }

    Outcome Serve(const std::string& board_node) {
        if (UserSidText().empty()) return Outcome::Unavailable;
        const HANDLE mutex = CreateMutexW(nullptr, FALSE, ServingMutexName(board_node).c_str());
        if (mutex == nullptr) return Outcome::Unavailable;
        if (GetLastError() == ERROR_ALREADY_EXISTS) {
            CloseHandle(mutex);
            return Outcome::ServedAlready;
        }
        name = PipeName(board_node);
        const HANDLE first = NewInstance(name, true);
        if (first == INVALID_HANDLE_VALUE) {
            CloseHandle(mutex);
            return GetLastError() == ERROR_ACCESS_DENIED ? Outcome::ServedAlready
                                                         : Outcome::Unavailable;
        }
        serving_mutex = mutex;
        node = board_node;
        alive = std::make_shared<bool>(true);
        accepter = std::thread([this, first] { Accept(first); });
        ticking = loop.Every(kTick, [this] { Tick(); });
        return Outcome::Serving;
    }
};

PanelServer::PanelServer(board::EventLoop& loop, Handlers handlers)
    : state_(std::make_unique<State>(loop, std::move(handlers))) {}

PanelServer::~PanelServer() {
    state_->Stop();
}

PanelServer::Outcome PanelServer::Serve(const std::string& node) {
    state_->Stop();
    return state_->Serve(node);
}

void PanelServer::Stop() {
    state_->Stop();
}

const std::string& PanelServer::Node() const {
    return state_->node;
}

std::size_t PanelServer::ClientCount() const {
    return state_->clients.size();
}

std::size_t PanelServer::WatcherCount() const {
    std::size_t watching = 0;
    for (const auto& [id, client] : state_->clients) watching += client->session.watching ? 1 : 0;
    return watching;
}

void PanelServer::SendInput(const std::uint8_t* report, std::size_t size) {
    const std::string line = InputLine(report, size);
    std::vector<int> ids;
    for (const auto& [id, client] : state_->clients) {
        if (client->session.watching) ids.push_back(id);
    }
    for (const int id : ids) state_->Send(id, *state_->clients.at(id), line);
}

}  // namespace endpoint
