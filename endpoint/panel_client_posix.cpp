// SPDX-License-Identifier: MIT
// The client on Linux: the panel's Unix socket, accepted only when the process behind it is of
// this user.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "endpoint/panel_address.h"
#include "endpoint/panel_client.h"
#include "endpoint/panel_protocol.h"

namespace endpoint {
namespace {

using Clock = std::chrono::steady_clock;

int Fd(std::intptr_t handle) {
    return static_cast<int>(handle);
}

}  // namespace

std::unique_ptr<PanelClient> PanelClient::Connect(const std::string& node) {
    const std::string dir = SocketDirectory();
    if (dir.empty()) return nullptr;
    const std::string path = dir + '/' + PanelKey(node) + ".sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return nullptr;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    // A dead panel's socket refuses at once; nothing at the name is ENOENT.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return nullptr;
    }
    struct ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<PanelClient> client(new PanelClient(fd, peer.pid));
    const Answer hello = client->Ask(HelloLine());
    if (!hello.ok) return nullptr;
    if (const long pid = PidOf(hello.text); pid > 0) client->pid_ = pid;
    return client;
}

PanelClient::~PanelClient() {
    ::close(Fd(handle_));
}

int PanelClient::Descriptor() const {
    return Fd(handle_);
}

bool PanelClient::Send(const std::string& line) {
    std::size_t done = 0;
    const Clock::time_point deadline = Clock::now() + kAnswerTime;
    while (done < line.size()) {
        const ssize_t sent = ::send(Fd(handle_), line.data() + done, line.size() - done,
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            done += static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd waiting{Fd(handle_), POLLOUT, 0};
            if (left.count() > 0 && ::poll(&waiting, 1, static_cast<int>(left.count())) >= 0) {
                continue;
            }
        }
        gone_ = true;
        return false;
    }
    return true;
}

std::optional<std::string> PanelClient::ReadLine(std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        if (std::optional<std::string> line = TakeLine(); line || gone_) return line;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd waiting{Fd(handle_), POLLIN, 0};
        const int ready =
            ::poll(&waiting, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return std::nullopt;
        char data[512];
        const ssize_t got = ::recv(Fd(handle_), data, sizeof data, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) {
            gone_ = true;
            return std::nullopt;
        }
        buffer_.append(data, static_cast<std::size_t>(got));
    }
}

}  // namespace endpoint
