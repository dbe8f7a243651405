// SPDX-License-Identifier: MIT
// The system's backend with a gate in front of every read: the test holds the reader off the
// device for as long as it likes, as a machine too busy to run the reader's thread would, so
// that the system's own queue of input reports overflows for certain.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "board/hid_backend.h"

namespace fakes {

class HeldReaderBackend final : public board::HidBackend {
public:
    explicit HeldReaderBackend(std::shared_ptr<board::HidBackend> system);
    ~HeldReaderBackend() override;

    /// From now on every Read() that may wait does so, before it looks at the device, until
    /// ReleaseReads() or its handle's CancelRead(); one that may not finds nothing.
    void HoldReads();
    void ReleaseReads();
    /// Read() calls waiting at the gate now.
    int ReadsHeld() const;

    std::vector<board::HidDeviceInfo> Enumerate() override { return system_->Enumerate(); }
    std::optional<board::HidDeviceInfo> Describe(const std::string& path) override {
        return system_->Describe(path);
    }
    board::OpenResult Open(const std::string& path) override;
    board::AccessAdvice NoPermissionAdvice(const std::string& path) const override {
        return system_->NoPermissionAdvice(path);
    }

    /// What the handles share with the backend; they may outlive it.
    struct Gate {
        mutable std::mutex mutex;
        std::condition_variable opened;
        bool held = false;
        int waiting = 0;
    };

private:
    class Handle;

    std::shared_ptr<board::HidBackend> system_;
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

}  // namespace fakes
