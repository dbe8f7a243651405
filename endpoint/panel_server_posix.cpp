// SPDX-License-Identifier: MIT
// The endpoint on Linux: a Unix socket, mode 0600, in the user's private directory. A lock file
// beside it, flock()ed by the serving panel, tells a live panel's socket from one a dead panel
// left behind: the next panel that takes the lock takes the name over.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "endpoint/panel_address.h"
#include "endpoint/panel_protocol.h"
#include "endpoint/panel_server.h"
#include "endpoint/panel_session.h"

namespace endpoint {
namespace {

/// How much is read from one client per wake-up: a flooding client cannot keep the loop to
/// itself, as the loop wakes the others (and the window) in between.
constexpr std::size_t kReadSlice = 4096;
/// How often idle clients and backlogs are looked at.
constexpr std::chrono::milliseconds kTick{200};

using Clock = std::chrono::steady_clock;

struct Client {
    int fd = -1;
    Session session;
    std::string backlog;  ///< answers the client has not taken yet
    Clock::time_point since;
    std::unique_ptr<board::Subscription> readable;
};

}  // namespace

struct PanelServer::State {
    board::EventLoop& loop;
    Handlers handlers;
    std::string node;
    std::string socket_path;
    int lock_fd = -1;
    int listen_fd = -1;
    std::unique_ptr<board::Subscription> accepting;
    std::unique_ptr<board::Subscription> ticking;
    std::map<int, std::unique_ptr<Client>> clients;
    int next_id = 0;

    State(board::EventLoop& l, Handlers h) : loop(l), handlers(std::move(h)) {}

    void Drop(int id) {
        const auto it = clients.find(id);
        if (it == clients.end()) return;
        it->second->readable.reset();
        ::close(it->second->fd);
        clients.erase(it);
    }

    /// Queues @p line for client @p id and sends what the socket takes; drops a client whose
    /// backlog grew too long. Returns false when the client was dropped.
    bool Send(int id, Client& client, const std::string& line) {
        client.backlog += line;
        return Flush(id, client);
    }

    bool Flush(int id, Client& client) {
        while (!client.backlog.empty()) {
            const ssize_t sent = ::send(client.fd, client.backlog.data(), client.backlog.size(),
                                        MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                client.backlog.erase(0, static_cast<std::size_t>(sent));
                continue;
            }
            if (sent < 0 && errno == EINTR) continue;
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            Drop(id);
            return false;
        }
        if (client.backlog.size() > kMaxBacklog) {
            Drop(id);
            return false;
        }
        return true;
    }

    void Accept() {
        for (;;) {
            const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EINTR) continue;
                return;
            }
            struct ucred peer{};
            socklen_t length = sizeof peer;
            if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
                peer.uid != ::geteuid()) {
                ::close(fd);
                continue;
            }
            const int id = next_id++;
            auto client = std::make_unique<Client>();
            client->fd = fd;
            client->since = Clock::now();
            client->readable = loop.WatchReadable(fd, [this, id] { Read(id); });
            clients.emplace(id, std::move(client));
        }
    }

    void Read(int id) {
        const auto it = clients.find(id);
        if (it == clients.end()) return;
        Client& client = *it->second;
        char data[kReadSlice];
        const ssize_t got = ::recv(client.fd, data, sizeof data, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (got <= 0) {
            Drop(id);
            return;
        }
        std::vector<LineSplitter::Line> lines;
        client.session.splitter.Feed(data, static_cast<std::size_t>(got), lines);
        for (const LineSplitter::Line& line : lines) {
            // A handler may end the server (the window closing): look the client up again.
            if (!clients.contains(id)) return;
            if (!Answer(id, client, line)) return;
        }
    }

    /// Answers one line. Returns false when the client was dropped.
    bool Answer(int id, Client& client, const LineSplitter::Line& line) {
        const std::string answer = AnswerLine(client.session, line, handlers, ::getpid());
        // A handler may have ended the server (the window closing), and the client with it.
        if (!clients.contains(id)) return false;
        return Send(id, client, answer);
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
        while (!clients.empty()) Drop(clients.begin()->first);
        accepting.reset();
        ticking.reset();
        if (listen_fd >= 0) {
            // Only while the lock is held is the name ours to remove.
            ::unlink(socket_path.c_str());
            ::close(listen_fd);
            listen_fd = -1;
        }
        if (lock_fd >= 0) ::close(lock_fd);
        lock_fd = -1;
        node.clear();
        socket_path.clear();
    }

    Outcome Serve(const std::string& board_node) {
        const std::string dir = SocketDirectory();
        if (dir.empty()) return Outcome::Unavailable;
        const std::string base = dir + '/' + PanelKey(board_node);
        const std::string path = base + ".sock";
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path) return Outcome::Unavailable;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

        const int lock =
            ::open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock < 0) return Outcome::Unavailable;
        if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
            ::close(lock);
            return errno == EWOULDBLOCK ? Outcome::ServedAlready : Outcome::Unavailable;
        }
        // What is at the name now, if anything, was left by a panel that died.
        ::unlink(path.c_str());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            ::close(lock);
            return Outcome::Unavailable;
        }
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
            ::unlink(path.c_str());
            ::close(fd);
            ::close(lock);
            return Outcome::Unavailable;
        }
        lock_fd = lock;
        listen_fd = fd;
        node = board_node;
        socket_path = path;
        accepting = loop.WatchReadable(fd, [this] { Accept(); });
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
