// SPDX-License-Identifier: MIT
// The claim rule: which board among the HID devices present is driven, and how the claim is
// followed as boards come, go and change access. The window and rgb-led-ctl both claim by it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "board_model.h"
#include "hid_backend.h"
#include "hid_controller.h"

namespace board {

/// Reads the serial number of the device at a path ("" when it has none or has gone).
using SerialOf = std::function<std::string(const std::string& path)>;

/// Which devices count as the board to claim: the board's IDs, and at most one node and one
/// serial when the user names them.
struct BoardChoice {
    std::uint16_t vendor_id = kBoardVendorId;
    std::uint16_t product_id = kBoardProductId;
    std::string device;  ///< only this node, or a link to it; empty: any node
    std::string serial;  ///< only the board whose serial is exactly this; empty: any serial

    /// Whether @p info is at the chosen node, whatever its IDs: the same path, or the same
    /// file once links are resolved on both sides. Always true with no node chosen.
    bool AtDevice(const HidDeviceInfo& info) const;
    /// Whether @p info is at the chosen node and has the chosen serial, whatever its IDs. The
    /// serial is asked of @p serial_of only when one is chosen; without @p serial_of nothing
    /// has it.
    bool Chosen(const HidDeviceInfo& info, const SerialOf& serial_of) const;
    /// Whether @p info has the IDs and is Chosen().
    bool Matches(const HidDeviceInfo& info, const SerialOf& serial_of) const;
};

/// Which devices SharingSerial() counts.
enum class SerialSharers {
    Boards,      ///< those with the board's IDs
    AnyDevices,  ///< any device, look-alikes of other IDs too
};

/// With a serial chosen, the devices among @p devices (in their order) that are at the chosen
/// node and have that serial, when there is more than one of them: the claim then takes the
/// first of them that opens, which the front ends tell the user. Empty otherwise.
std::vector<HidDeviceInfo> SharingSerial(const BoardChoice& choice,
                                         const std::vector<HidDeviceInfo>& devices,
                                         const SerialOf& serial_of, SerialSharers sharers);

/// Claims one board from a HID controller's list and follows it. The claim is the first board
/// in list order that BoardChoice takes and that opens for reading and writing; boards that do
/// not open are walked past, and while none opens the first of them stays claimed, so that
/// its access is followed (a permission granted later is picked up). A claimed board that
/// has gone is checked in and the list walked again; a claimed board that does not open is
/// replaced by one that does whenever the list is walked. While a board that opens is claimed,
/// no other is looked at.
///
/// The claim does not set the controller's events: its owner forwards OnDeviceChange to
/// DeviceChange() and OnEnumerate to Visit(), or lets Follow() set both. Loop thread only.
class BoardClaim {
public:
    struct Handlers {
        /// A board has just been checked out as the claim, whether it opened or not; within
        /// the same walk a later board that opens may still take the place of one that did not.
        std::function<void(HidDevice& board)> claimed;
        /// At the end of a notification: the claimed board is open for reading and writing
        /// and was not when its access was last noted (by NoteAccess() or at the end of an
        /// earlier notification; a board just claimed has none noted).
        std::function<void(HidDevice& board)> opened;
        /// At the end of a notification: no board that opens was found, and the claimed one's
        /// access (Denied, Failed or Opening) differs from when it was last noted.
        std::function<void(HidDevice& board)> refused;
        /// The claimed board has gone and was checked in; the list is walked again next.
        std::function<void()> gone;
        /// At the end of a notification: no board is claimed.
        std::function<void()> none;
    };

    /// A claim on @p controller's list, which must outlive it; @p serial_of reads serials
    /// when the choice names one.
    BoardClaim(HidController& controller, BoardChoice choice, SerialOf serial_of,
               Handlers handlers);
    BoardClaim(const BoardClaim&) = delete;
    BoardClaim& operator=(const BoardClaim&) = delete;

    /// Replaces the choice; for the next walk.
    void Choose(BoardChoice choice) { choice_ = std::move(choice); }
    void ReadSerialsWith(SerialOf serial_of) { serial_of_ = std::move(serial_of); }
    /// Makes the controller's device-change notifications and visits this claim's.
    void Follow();

    /// A device-change notification: checks in a claimed board that has gone, walks the list
    /// (Enumerate) unless a claimed board is open for reading and writing, then tells the
    /// handlers how the claim stands.
    void DeviceChange();
    /// One visit of the walk; returns whether the walk goes on.
    bool Visit(HidDevice& device, int idx);
    /// Notes the claimed board's access as it is now, as after a write (which may have opened
    /// it). Returns whether it differs from the access noted before.
    bool NoteAccess();

    /// The claimed board, or nullptr.
    HidDevice* Claimed() const { return claimed_; }

private:
    HidController& controller_;
    BoardChoice choice_;
    SerialOf serial_of_;
    Handlers handlers_;
    HidDevice* claimed_ = nullptr;
    std::optional<Access> access_;  ///< of the claim, as last noted
};

}  // namespace board
