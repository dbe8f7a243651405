// SPDX-License-Identifier: MIT
// The board core on the in-memory backend, driven by rgb-led-ctl's event loop: its threads,
// locks and posted calls as the system's runtime (on Windows, mingw-w64's) gives them.
#include <cerrno>

#include "board/control_report.h"
#include "board/hid_controller.h"
#include "check.h"
#include "run_until.h"
#include "tests/fakes/fake_device_watcher.h"
#include "tests/fakes/fake_hid_backend.h"

namespace {

constexpr std::uint16_t kVendor = 0x1FC9;
constexpr std::uint16_t kProduct = 0x0003;

/// The in-memory system with a controller on it.
struct Rig {
    const std::shared_ptr<fakes::FakeHidBackend> shared_backend =
        std::make_shared<fakes::FakeHidBackend>();
    fakes::FakeHidBackend& backend = *shared_backend;
    fakes::FakeDeviceWatcher watcher;
    board::PollEventLoop loop;
    std::unique_ptr<board::HidController> controller;
    int changes = 0;

    board::HidController& Controller() {
        if (!controller) {
            controller = std::make_unique<board::HidController>(shared_backend, watcher, loop);
            controller->SetOnDeviceChange([this] { ++changes; });
        }
        return *controller;
    }
    board::HidDevice* CheckOut(int index = 0) {
        board::HidDevice* device = nullptr;
        Controller().CheckOutByIndex(device, index);
        return device;
    }
};

TEST_CASE(written_reports_reach_the_board_in_order) {
    Rig rig;
    const std::string path = rig.backend.Plug(kVendor, kProduct);
    board::HidDevice* device = rig.CheckOut();
    CHECK(device != nullptr);
    CHECK_EQ(device->AccessState(), board::Access::ReadWrite);

    const std::vector<std::uint8_t> first{0, 0, 0xff, 0, 0, 0, 0xff, 0, 0, 0xff};
    CHECK(device->WriteOutputReport(first.data(), first.size()));
    const std::vector<std::uint8_t> second{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    device->SubmitOutputReport(second.data(), second.size());
    CHECK(check::RunUntil(rig.loop, [&] { return rig.backend.WriteCount(path) == 2; }));
    CHECK_EQ(rig.backend.Writes(path), (std::vector<fakes::Report>{first, second}));
    rig.Controller().CheckIn(device);
}

TEST_CASE(switch_reports_reach_the_loop_thread) {
    Rig rig;
    const std::string path = rig.backend.Plug(kVendor, kProduct);
    std::vector<std::vector<std::uint8_t>> received;
    rig.Controller().SetOnDeviceData(
        [&](board::HidDevice&, std::uint8_t id, const std::uint8_t* data, std::size_t size) {
            std::vector<std::uint8_t> report{id};
            report.insert(report.end(), data, data + size);
            received.push_back(report);
        });
    board::HidDevice* device = rig.CheckOut();
    CHECK(device != nullptr);
    rig.backend.PushInput(path, {0, 0, 0});
    CHECK(check::RunUntil(rig.loop, [&] { return !received.empty(); }));
    CHECK_EQ(received.back(), (std::vector<std::uint8_t>{0, 0, 0}));
    CHECK(board::DecodeSwitchReport(received.back().data() + 1, 2) == board::SwitchState::Pressed);
    rig.backend.PushInput(path, {0, 1, 0});
    CHECK(check::RunUntil(rig.loop, [&] { return received.size() >= 2; }));
    CHECK(board::DecodeSwitchReport(received.back().data() + 1, 2) ==
          board::SwitchState::NotPressed);
    rig.Controller().CheckIn(device);
}

TEST_CASE(an_unplugged_board_leaves_the_list_and_a_refused_one_is_denied) {
    Rig rig;
    const std::string path = rig.backend.Plug(kVendor, kProduct);
    board::HidDevice* device = rig.CheckOut();
    CHECK(device != nullptr);
    CHECK(check::RunUntil(rig.loop, [&] { return rig.changes >= 1; }));
    const int before = rig.changes;
    rig.backend.Unplug(path);
    rig.watcher.Notify();
    CHECK(check::RunUntil(rig.loop, [&] { return rig.changes > before; }));
    CHECK(!device->PluggedIn());
    const std::vector<std::uint8_t> report{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    CHECK(!device->WriteOutputReport(report.data(), report.size()));
    rig.Controller().CheckIn(device);
    CHECK_EQ(rig.Controller().Count(), std::size_t{0});

    fakes::PlugOptions refused;
    refused.open_error = EACCES;
    rig.backend.Plug(kVendor, kProduct, refused);
    rig.watcher.Notify();
    CHECK(check::RunUntil(rig.loop, [&] { return rig.Controller().Count() == 1; }));
    device = rig.CheckOut();
    CHECK(device != nullptr);
    CHECK_EQ(device->AccessState(), board::Access::Denied);
    CHECK_EQ(device->AccessError(), EACCES);
    rig.Controller().CheckIn(device);
}

}  // namespace
