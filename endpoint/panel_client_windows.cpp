// SPDX-License-Identifier: MIT
// The client on Windows: the panel's named pipe, opened with identification-only rights (the
// panel cannot act as this user) and used only when this user owns it.
#include <windows.h>

#include <algorithm>

#include "endpoint/panel_client.h"
#include "endpoint/panel_pipe_windows.h"
#include "endpoint/panel_protocol.h"

namespace endpoint {
namespace {

using Clock = std::chrono::steady_clock;

HANDLE Handle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

DWORD MsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<DWORD>(std::max<long long>(0, left));
}

/// Waits for the overlapped operation @p op until @p deadline; cancels it when time runs out.
/// Returns the bytes it moved, or -1 when it failed or timed out.
long Finish(HANDLE pipe, OVERLAPPED& op, Clock::time_point deadline) {
    DWORD done = 0;
    if (WaitForSingleObject(op.hEvent, MsLeft(deadline)) != WAIT_OBJECT_0) {
        CancelIoEx(pipe, &op);
        GetOverlappedResult(pipe, &op, &done, TRUE);
        return -1;
    }
    if (!GetOverlappedResult(pipe, &op, &done, FALSE)) return -1;
    return static_cast<long>(done);
}

}  // namespace

std::unique_ptr<PanelClient> PanelClient::Connect(const std::string& node) {
    if (UserSidText().empty()) return nullptr;
    const std::wstring name = PipeName(node);
    HANDLE pipe = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 2 && pipe == INVALID_HANDLE_VALUE; ++attempt) {
        pipe = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                           nullptr);
        // Every instance busy with another client: the panel makes the next one at once.
        if (pipe == INVALID_HANDLE_VALUE &&
            (GetLastError() != ERROR_PIPE_BUSY || !WaitNamedPipeW(name.c_str(), 2000))) {
            return nullptr;
        }
    }
    if (pipe == INVALID_HANDLE_VALUE) return nullptr;
    ULONG pid = 0;
    if (!OwnedByUser(pipe) || !GetNamedPipeServerProcessId(pipe, &pid)) {
        CloseHandle(pipe);
        return nullptr;
    }
    std::unique_ptr<PanelClient> client(
        new PanelClient(reinterpret_cast<std::intptr_t>(pipe), static_cast<long>(pid)));
    const Answer hello = client->Ask(HelloLine());
    if (!hello.ok) return nullptr;
    if (const long said = PidOf(hello.text); said > 0) client->pid_ = said;
    return client;
}

PanelClient::~PanelClient() {
    CloseHandle(Handle(handle_));
}

int PanelClient::Descriptor() const {
    return -1;  // no descriptor to poll on Windows: watch reads the board itself
}

bool PanelClient::Send(const std::string& line) {
    const Clock::time_point deadline = Clock::now() + kAnswerTime;
    std::size_t done = 0;
    while (done < line.size()) {
        OVERLAPPED op{};
        op.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        const bool started = WriteFile(Handle(handle_), line.data() + done,
                                       static_cast<DWORD>(line.size() - done), nullptr, &op) ||
                             GetLastError() == ERROR_IO_PENDING;
        const long sent = started ? Finish(Handle(handle_), op, deadline) : -1;
        CloseHandle(op.hEvent);
        if (sent <= 0) {
            gone_ = true;
            return false;
        }
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

std::optional<std::string> PanelClient::ReadLine(std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        if (std::optional<std::string> line = TakeLine(); line || gone_) return line;
        char data[512];
        OVERLAPPED op{};
        op.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        const bool started = ReadFile(Handle(handle_), data, sizeof data, nullptr, &op) ||
                             GetLastError() == ERROR_IO_PENDING;
        const long got = started ? Finish(Handle(handle_), op, deadline) : -2;
        CloseHandle(op.hEvent);
        if (got == -1 && Clock::now() >= deadline) return std::nullopt;  // timed out
        if (got <= 0) {
            gone_ = true;
            return std::nullopt;
        }
        buffer_.append(data, static_cast<std::size_t>(got));
    }
}

}  // namespace endpoint
