// SPDX-License-Identifier: MIT
#include "endpoint/panel_pipe_windows.h"

// After windows.h (in the header), which they need.
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <vector>

#include "endpoint/panel_address.h"

namespace endpoint {
namespace {

/// This user's token's user, or an empty buffer.
std::vector<unsigned char> TokenUser() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    GetTokenInformation(token, ::TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    if (size == 0 || !GetTokenInformation(token, ::TokenUser, user.data(), size, &size)) {
        user.clear();
    }
    CloseHandle(token);
    return user;
}

std::wstring Widened(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

}  // namespace

std::wstring UserSidText() {
    const std::vector<unsigned char> user = TokenUser();
    if (user.empty()) return {};
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid,
                                &text)) {
        return {};
    }
    std::wstring sid(text);
    LocalFree(text);
    return sid;
}

std::wstring PipeName(const std::string& node) {
    return L"\\\\.\\pipe\\rgb-led-control-" + UserSidText() + L"-" + Widened(PanelKey(node));
}

std::wstring ServingMutexName(const std::string& node) {
    return L"Local\\rgb-led-control-" + UserSidText() + L"-" + Widened(PanelKey(node));
}

bool OwnedByUser(HANDLE handle) {
    const std::vector<unsigned char> user = TokenUser();
    if (user.empty()) return false;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    const bool ours =
        owner != nullptr &&
        EqualSid(owner, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid) != FALSE;
    LocalFree(descriptor);
    return ours;
}

}  // namespace endpoint
