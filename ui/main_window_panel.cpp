// SPDX-License-Identifier: MIT
// What the window does for the clients of its endpoint: a report goes onto the controls and
// then to the board, as if the user had set them; a raise shows the window.
#include <QCheckBox>
#include <QRadioButton>
#include <QScopedValueRollback>

#include "main_window.h"
#include "ui/panel_endpoint_link.h"
#include "ui_main_window.h"

void TfrmMain::ServePanelEndpoint() {
    PanelLink = std::make_unique<PanelEndpointLink>(
        EventLoop,
        [this](const board::ControlReport::Bytes& report) { return ApplyReport(report); },
        [this](const std::string& token) { RaiseForClient(token); });
    UpdateControls();
}

std::string TfrmMain::ApplyReport(const board::ControlReport::Bytes& report) {
    if (report[0] != 0) {
        return "refused the window shows only reports of ID 0: use --direct to send this one";
    }
    const int mode = report[1] & 0x03;
    if (mode == 3) {
        return "refused the window has no mode 3: use --direct to send this report";
    }
    if (HidDev == nullptr) return "detached the panel has no board now";
    const int speed = report[1] >> 2;
    const std::uint32_t mask =
        static_cast<std::uint32_t>(report[2]) | static_cast<std::uint32_t>(report[3]) << 8 |
        static_cast<std::uint32_t>(report[4]) << 16 | static_cast<std::uint32_t>(report[5]) << 24;
    {
        // The controls' handlers patch the report as the user's moves would; the report goes
        // to the board once, below, whether auto-send is on or not.
        const QScopedValueRollback hold(HoldAutoSend, true);
        QRadioButton* const items[] = {ui->rdgSequenceItem0, ui->rdgSequenceItem1,
                                       ui->rdgSequenceItem2};
        items[mode]->setChecked(true);
        ui->whlSpeed->setValue(speed);
        ui->trbRed->setValue(report[6]);
        ui->trbGreen->setValue(report[7]);
        ui->trbBlue->setValue(report[8]);
        ui->trbIntensity->setValue(report[9]);
        for (int n = 0; n < kLedCount; ++n) {
            LedBoxes[static_cast<std::size_t>(n)]->setChecked(((mask >> n) & 1U) != 0);
        }
        // A mode chosen clears the speed, and a knob already at its place says nothing: the
        // fields are set once more, so that the report is exactly the one asked for.
        ControlReport.SetMode(mode);
        ControlReport.SetSpeed(speed);
        ControlReport.SetLedMask(mask);
        ControlReport.SetLevel(board::Channel::Red, report[6]);
        ControlReport.SetLevel(board::Channel::Green, report[7]);
        ControlReport.SetLevel(board::Channel::Blue, report[8]);
        ControlReport.SetLevel(board::Channel::Intensity, report[9]);
    }
    SendReport();
    // The controls show the report and it stays owed to the board; but a board that is not
    // taking reports has not got it, and the client is not told it has.
    switch (HidDev->WriteState()) {
        case board::WriteStatus::Responding:
            return {};
        case board::WriteStatus::Stalled:
            return "notresponding the board is not taking reports: the window shows this report "
                   "and "
                   "sends it as soon as the board takes reports again";
        case board::WriteStatus::Failed:
            return "notresponding writing to the board fails (" + HidDev->WriteErrorText() +
                   "): the window shows this report and tries it again until it goes through";
    }
    return {};
}

void TfrmMain::RaiseForClient(const std::string& token) {
    // On Wayland the compositor lets a window take focus only with the token of the program
    // that asked for it.
    if (!token.empty()) qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(token));
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}
