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

/// The pid in the HELLO answer's text, "rgb-led-control 1 pid N".
long PidOf(const std::string& text) {
    const std::string marker = " pid ";
    const std::size_t at = text.rfind(marker);
    if (at == std::string::npos) return 0;
    return std::strtol(text.c_str() + at + marker.size(), nullptr, 10);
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
        if (const std::size_t end = buffer_.find('\n'); end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return line;
        }
        if (gone_) return std::nullopt;
        if (buffer_.size() > kMaxLine) {
            gone_ = true;  // not the panel's protocol
            return std::nullopt;
        }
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

PanelClient::Answer PanelClient::Ask(const std::string& line) {
    if (!Send(line)) return {false, "gone", "the panel went away"};
    // Input lines for a watcher may come before the answer.
    for (;;) {
        const std::optional<std::string> answer = ReadLine(kAnswerTime);
        if (!answer) {
            gone_ = true;
            return {false, "gone", "the panel went away or did not answer"};
        }
        if (answer->starts_with("INPUT ")) continue;
        if (*answer == "OK") return {true, {}, {}};
        if (answer->starts_with("OK ")) return {true, {}, answer->substr(3)};
        if (answer->starts_with("ERR ")) {
            const std::string rest = answer->substr(4);
            const std::size_t space = rest.find(' ');
            return {false, rest.substr(0, space),
                    space == std::string::npos ? std::string() : rest.substr(space + 1)};
        }
        gone_ = true;
        return {false, "gone", "the panel's answer is not of its protocol"};
    }
}

PanelClient::Answer PanelClient::Write(const board::ControlReport::Bytes& report) {
    return Ask(WriteLine(report));
}

PanelClient::Answer PanelClient::Raise(const std::string& token) {
    // A token that could not go into a line is left out: the panel still raises its window.
    const bool fits = Printable(token) && token.find(' ') == std::string::npos &&
                      token.size() < kMaxLine - sizeof("RAISE ");
    return Ask(RaiseLine(fits ? token : std::string()));
}

PanelClient::Answer PanelClient::Watch() {
    return Ask(WatchLine());
}

std::optional<std::vector<std::uint8_t>> PanelClient::NextInput(std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const std::optional<std::string> line =
            ReadLine(std::max(left, std::chrono::milliseconds(0)));
        if (!line) return std::nullopt;
        std::vector<std::uint8_t> bytes;
        if (line->starts_with("INPUT ") && BytesOfHex(std::string_view(*line).substr(6), bytes)) {
            return bytes;
        }
        if (Clock::now() >= deadline) return std::nullopt;
    }
}

}  // namespace endpoint
