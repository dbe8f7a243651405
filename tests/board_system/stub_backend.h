// SPDX-License-Identifier: MIT
// A backend whose device list the test sets, counting how often it is enumerated.
#pragma once

#include <cerrno>
#include <vector>

#include "board/hid_backend.h"

class StubBackend final : public board::HidBackend {
public:
    std::vector<board::HidDeviceInfo> devices;
    int enumerations = 0;

    std::vector<board::HidDeviceInfo> Enumerate() override {
        ++enumerations;
        return devices;
    }
    board::OpenResult Open(const std::string&) override { return {nullptr, ENODEV}; }
};
