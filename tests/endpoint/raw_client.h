// SPDX-License-Identifier: MIT
// A client of the panel's socket (its named pipe on Windows) that says exactly what a test tells
// it, well-formed or not.
#pragma once

#ifdef _WIN32
#include "endpoint/panel_pipe_windows.h"
#else
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "endpoint/panel_address.h"
#include "tests/endpoint/off_loop.h"

namespace endpoint_tests {

#ifdef _WIN32
class RawClient {
public:
    explicit RawClient(const std::string& node) {
        const std::wstring name = endpoint::PipeName(node);
        pipe_ = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            0, nullptr);
    }
    ~RawClient() {
        if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool Connected() const { return pipe_ != INVALID_HANDLE_VALUE; }

    bool Send(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            DWORD sent = 0;
            if (!WriteFile(pipe_, bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                           &sent, nullptr) ||
                sent == 0) {
                return false;
            }
            done += sent;
        }
        return true;
    }
    std::optional<std::string> Line(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
            if (!ReadSome()) return std::nullopt;
        }
    }
    bool Closed(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (!ReadSome()) return closed_;
            buffer_.clear();
        }
        return false;
    }

private:
    /// Reads what is there, waiting a moment when nothing is; false once the pipe is closed.
    bool ReadSome() {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe_, nullptr, 0, nullptr, &available, nullptr)) {
            closed_ = true;
            return false;
        }
        if (available == 0) {
            Sleep(5);
            return true;
        }
        char data[4096];
        DWORD got = 0;
        if (!ReadFile(pipe_, data, std::min<DWORD>(available, sizeof data), &got, nullptr)) {
            closed_ = true;
            return false;
        }
        buffer_.append(data, got);
        return true;
    }

    HANDLE pipe_ = INVALID_HANDLE_VALUE;
    std::string buffer_;
    bool closed_ = false;
};

#else
class RawClient {
public:
    explicit RawClient(const std::string& node) {
        const std::string path =
            endpoint::SocketDirectory() + '/' + endpoint::PanelKey(node) + ".sock";
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~RawClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool Connected() const { return fd_ >= 0; }
    int Fd() const { return fd_; }

    /// Sends all of @p bytes; false once the panel has closed the connection.
    bool Send(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t sent =
                ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (sent <= 0) return false;
            done += static_cast<std::size_t>(sent);
        }
        return true;
    }
    /// The next line from the panel, without its LF; nothing when it closed or was silent for
    /// @p timeout.
    std::optional<std::string> Line(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd waiting{fd_, POLLIN, 0};
            if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
            char data[4096];
            const ssize_t got = ::recv(fd_, data, sizeof data, 0);
            if (got <= 0) return std::nullopt;
            buffer_.append(data, static_cast<std::size_t>(got));
        }
    }
    /// Whether the panel closed the connection within @p timeout (what it sent before is read
    /// and dropped).
    bool Closed(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd waiting{fd_, POLLIN, 0};
            if (::poll(&waiting, 1, 100) <= 0) continue;
            char data[4096];
            const ssize_t got = ::recv(fd_, data, sizeof data, 0);
            if (got <= 0) return true;
        }
        return false;
    }

private:
    int fd_ = -1;
    std::string buffer_;
};

#endif

}  // namespace endpoint_tests
