// SPDX-License-Identifier: MIT
// The panel's one window: its controls, the report it keeps for the board, and the board link.
#pragma once

#include <QPalette>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "board/board_claim.h"
#include "board/control_report.h"
#include "board/drive_mark.h"
#include "board/hid_controller.h"
#include "ui/qt_event_loop.h"

class QCheckBox;
class PanelEndpointLink;
namespace Ui {
class TfrmMain;
}

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLedCount = 32;

    /// Creates the window, its controls and the HID controller on @p backend and @p watcher.
    /// @p watcher must outlive the window; the controller shares in owning @p backend. The
    /// controller's first device-change notification is handled once the event loop runs.
    TfrmMain(std::shared_ptr<board::HidBackend> backend, board::DeviceWatcher& watcher,
             QWidget* parent = nullptr);
    ~TfrmMain() override;

    /// Claims only the boards @p choice takes (a lab's choice of one among several); by
    /// default the first board as always. Call it before the event loop runs.
    void ClaimOnly(board::BoardChoice choice) {
        Choice = choice;
        HidClaim->Choose(std::move(choice));
    }

    /// Tells the window how to read a board's serial number from its path, to choose a board by
    /// its serial and to name the board it drives; without it, or where a board has none, the
    /// board is named by its path.
    void ReadSerialsWith(board::SerialOf serial_of) {
        SerialOf = serial_of;
        HidClaim->ReadSerialsWith(std::move(serial_of));
    }

    /// Serves the panel's endpoint for the board the window has open, so that other programs
    /// (a second panel, rgb-led-ctl) reach the board through the window.
    void ServePanelEndpoint();
    /// Puts @p report on the controls and sends it to the board once, auto-send on or off.
    /// Returns empty, or "<code> <text>" when the controls cannot show it (a report ID other
    /// than 0, mode 3) or no board is claimed.
    std::string ApplyReport(const board::ControlReport::Bytes& report);
    /// The endpoint, once ServePanelEndpoint() was called.
    const PanelEndpointLink* PanelEndpoint() const { return PanelLink.get(); }

    /// The report as it would be written to the board now.
    const board::ControlReport& Report() const { return ControlReport; }
    /// The claimed board, or nullptr while detached.
    board::HidDevice* ClaimedDevice() const { return HidDev; }
    /// Devices in the HID controller's list: those present, and a claimed one that has gone.
    std::size_t ListedDeviceCount() const { return HidCtl->Count(); }
    QCheckBox* LedBox(int n) const { return LedBoxes.at(static_cast<std::size_t>(n)); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void BindEvents();
    /// F1 for the About box, Ctrl+Q and Ctrl+W to close, also on the right-click menu.
    void BindKeys();
    void FormCreate();
    void BuildLedGrid();
    void ChainFocusOrder();

    void trbRedChange(int position);
    void trbGreenChange(int position);
    void trbBlueChange(int position);
    void trbIntensityChange(int position);
    void ChangeLevel(board::Channel channel, class QLabel* label, int position);
    void CheckBoxClick(QCheckBox* sender);
    void rdgSequenceClick(int item);
    void whlSpeedChange(int position);
    void chbAutoClick();
    void btnSendClick();

    void HidCtlDeviceChange();
    bool HidCtlEnumerate(board::HidDevice& device, int idx);
    void HidCtlDeviceData(board::HidDevice& device, std::uint8_t report_id,
                          const std::uint8_t* data, std::size_t size);
    void HidCtlWriteStatusChange(board::HidDevice& device);
    /// The board claim's word that @p device is the claimed board now: sends it the report.
    void Claim(board::HidDevice& device);

    void StyleSwitchLabel();
    void UpdateControls();
    /// Names the claimed board, or the one awaited, in the title and the accessible
    /// description, and holds the drive mark on it while it is open: says so when another
    /// program drives it too. The description and the status bar's tooltip tell @p cause, why
    /// the board is not driven now, when there is one; without a board, how to get one.
    void ShowClaimedBoard(const QString& cause);
    void AutoSend();
    void SendReport();
    /// Shows, raises and focuses the window for a client of the endpoint.
    void RaiseForClient(const std::string& token);

    std::unique_ptr<Ui::TfrmMain> ui;
    QtEventLoop EventLoop;
    std::unique_ptr<board::HidController> HidCtl;
    /// Which board of HidCtl's list is claimed, and when it is owed the report.
    std::unique_ptr<board::BoardClaim> HidClaim;
    bool GridBuilt = false;
    std::array<QCheckBox*, kLedCount> LedBoxes{};
    board::HidDevice* HidDev = nullptr;
    board::SerialOf SerialOf;
    /// The boards the window may claim, for saying which one it waits for.
    board::BoardChoice Choice;
    /// The window's caption as designed, which the title begins with.
    QString Caption;
    /// The board named in the title (its path, and its serial or nothing), and the mark held
    /// on it while it is open.
    std::string NamedPath;
    std::string NamedSerial;
    std::unique_ptr<board::DriveMark> Mark;
    /// What lblButtonStatus shows, once a report came, and its colours for either state.
    std::optional<board::SwitchState> ShownSwitch;
    QPalette SwitchPressedPalette;
    QPalette SwitchNotPressedPalette;
    board::ControlReport ControlReport;
    std::unique_ptr<PanelEndpointLink> PanelLink;
    /// While a client's report goes onto the controls: their handlers send nothing.
    bool HoldAutoSend = false;
};
