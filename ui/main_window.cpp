// SPDX-License-Identifier: MIT
#include "main_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QResizeEvent>
#include <cerrno>
#include <chrono>
#include <functional>
#include <system_error>

#include "board/access_advice.h"
#include "board/board_model.h"
#include "ui/announce.h"
#include "ui/fit_to_text.h"
#include "ui/font_substitutes.h"
#include "ui/form_style.h"
#include "ui/group_items.h"
#include "ui/initial_placement.h"
#include "ui/panel_endpoint_link.h"
#include "ui_main_window.h"

namespace {

constexpr int kGridRows = 8;
constexpr int kColumnGap = 8;
constexpr int kRowGap = 2;
constexpr QPoint kDesignedPosition(364, 372);

const char* const kAutoOnCaption = "Send update when a control is changed";
const char* const kAutoOffCaption = "Send update when \"Send Messages\" is pressed";

}  // namespace

TfrmMain::TfrmMain(board::HidBackend& backend, board::DeviceWatcher& watcher, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TfrmMain>()) {
    InstallFontSubstitutes();
    ui->setupUi(this);
    // The controls keep their designed places: a window that grew would show blank room, one
    // that shrank would cut controls off. (A window manager that sizes windows itself still
    // finds the status bar at the bottom edge.)
    setFixedSize(size());
    // The title names the board too; the name stays the window's caption.
    Caption = windowTitle();
    setAccessibleName(Caption);
    StyleForm(*this, *ui);
    PlaceGroupItems(*ui->rdgSequence,
                    {ui->rdgSequenceItem0, ui->rdgSequenceItem1, ui->rdgSequenceItem2});
    StyleSwitchLabel();
    PlaceInitially(*this, kDesignedPosition);
    QIcon icon = windowIcon();
    icon.addFile(QStringLiteral(":/assets/icon/rgb-led-control-64.png"));
    setWindowIcon(icon);
    HidCtl = std::make_unique<board::HidController>(backend, watcher, EventLoop);
    board::BoardClaim::Handlers claim_handlers;
    claim_handlers.claimed = std::bind_front(&TfrmMain::Claim, this);
    // The claim's first report could not reach the board; now it can.
    claim_handlers.opened = [this](board::HidDevice& /*board*/) { SendReport(); };
    claim_handlers.gone = [this] { HidDev = nullptr; };
    HidClaim = std::make_unique<board::BoardClaim>(*HidCtl, board::BoardChoice{}, nullptr,
                                                   std::move(claim_handlers));
    BindEvents();
    FormCreate();
}

TfrmMain::~TfrmMain() {
    // The controller's readers call back into this window: stop them before it goes.
    PanelLink.reset();
    HidClaim.reset();
    HidCtl.reset();
}

void TfrmMain::StyleSwitchLabel() {
    // Colours by palette rather than style sheet: a flood of switch changes repaints the label
    // without polishing it again for each one.
    QLabel& label = *ui->lblButtonStatus;
    SwitchPressedPalette = LabelPalette(label.palette(), "#FFFBF0", "#FF0000");
    SwitchNotPressedPalette = LabelPalette(label.palette(), "#000080", "#FFFBF0");
}

void TfrmMain::BindEvents() {
    connect(ui->trbRed, &QSlider::valueChanged, this, &TfrmMain::trbRedChange);
    connect(ui->trbGreen, &QSlider::valueChanged, this, &TfrmMain::trbGreenChange);
    connect(ui->trbBlue, &QSlider::valueChanged, this, &TfrmMain::trbBlueChange);
    connect(ui->trbIntensity, &QSlider::valueChanged, this, &TfrmMain::trbIntensityChange);

    auto* sequence_items = new QButtonGroup(this);
    sequence_items->addButton(ui->rdgSequenceItem0, 0);
    sequence_items->addButton(ui->rdgSequenceItem1, 1);
    sequence_items->addButton(ui->rdgSequenceItem2, 2);
    connect(sequence_items, &QButtonGroup::idToggled, this, [this](int item, bool checked) {
        if (checked) {
            rdgSequenceClick(item);
        }
    });

    connect(ui->whlSpeed, &SpeedKnob::valueChanged, this, &TfrmMain::whlSpeedChange);
    connect(ui->chbAuto, &QCheckBox::clicked, this, &TfrmMain::chbAutoClick);
    connect(ui->btnSend, &QPushButton::clicked, this, &TfrmMain::btnSendClick);

    HidCtl->SetOnDeviceChange(std::bind_front(&TfrmMain::HidCtlDeviceChange, this));
    HidCtl->SetOnEnumerate(std::bind_front(&TfrmMain::HidCtlEnumerate, this));
    HidCtl->SetOnDeviceData(std::bind_front(&TfrmMain::HidCtlDeviceData, this));
    HidCtl->SetOnWriteStatusChange(std::bind_front(&TfrmMain::HidCtlWriteStatusChange, this));
}

void TfrmMain::FormCreate() {
    if (!GridBuilt) {
        GridBuilt = true;
        BuildLedGrid();
    }
    ControlReport = board::StartupReport();
}

void TfrmMain::BuildLedGrid() {
    QCheckBox* const box_template = ui->CheckBox0;
    LedBoxes[0] = box_template;
    for (int k = 1; k < kLedCount; ++k) {
        auto* box = new QCheckBox;
        box->resize(97, 17);
        LedBoxes[static_cast<std::size_t>(k)] = box;
    }
    const QRect place = box_template->geometry();
    const int columns = kLedCount / kGridRows;
    for (int i = 0; i < kGridRows; ++i) {
        for (int j = 0; j < columns; ++j) {
            const int n = kGridRows * j + i;
            QCheckBox* box = LedBoxes[static_cast<std::size_t>(n)];
            box->setChecked(true);
            if (box->parentWidget() == nullptr) {
                box->setParent(this);
                box->show();
            }
            box->setGeometry(place.left() + j * (place.width() + kColumnGap),
                             place.top() + i * (place.height() + kRowGap), place.width(),
                             box->height());
            box->setText(QStringLiteral("LED%1").arg(n));
            box->setProperty("tag", n);
            if (n != 0) {
                box->setObjectName(QStringLiteral("LED%1").arg(n));
            }
            connect(box, &QCheckBox::clicked, this, [this, box] { CheckBoxClick(box); });
        }
    }

    ChainFocusOrder();
}

/// Tab walks the LED grid row by row. The first row leads on to the four sliders, the second to
/// the sequence items, the send button and the auto-send box.
void TfrmMain::ChainFocusOrder() {
    const int columns = kLedCount / kGridRows;
    QList<QWidget*> chain;
    for (int row = 0; row < kGridRows; ++row) {
        for (int column = 0; column < columns; ++column) {
            chain << LedBoxes[static_cast<std::size_t>(kGridRows * column + row)];
        }
        if (row == 0) {
            chain << ui->trbRed << ui->trbGreen << ui->trbBlue << ui->trbIntensity;
        } else if (row == 1) {
            chain << ui->rdgSequenceItem0 << ui->rdgSequenceItem1 << ui->rdgSequenceItem2
                  << ui->btnSend << ui->chbAuto;
        }
    }
    for (qsizetype k = 1; k < chain.size(); ++k) {
        setTabOrder(chain[k - 1], chain[k]);
    }
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int bar_height = ui->lblHIDstatus->height();
    ui->lblHIDstatus->setGeometry(0, height() - bar_height, width(), bar_height);
}

void TfrmMain::trbRedChange(int position) {
    ChangeLevel(board::Channel::Red, ui->lblR, position);
}
void TfrmMain::trbGreenChange(int position) {
    ChangeLevel(board::Channel::Green, ui->lblG, position);
}
void TfrmMain::trbBlueChange(int position) {
    ChangeLevel(board::Channel::Blue, ui->lblB, position);
}
void TfrmMain::trbIntensityChange(int position) {
    ChangeLevel(board::Channel::Intensity, ui->lblI, position);
}

void TfrmMain::ChangeLevel(board::Channel channel, QLabel* label, int position) {
    static const std::array<QString, 256> kHexTexts = [] {
        std::array<QString, 256> texts;
        for (int value = 0; value < 256; ++value) {
            texts[static_cast<std::size_t>(value)] =
                QStringLiteral("0x") +
                QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
        }
        return texts;
    }();
    label->setText(kHexTexts[static_cast<std::size_t>(position & 0xFF)]);
    FitWidthToText(*label);
    ControlReport.SetLevel(channel, position);
    AutoSend();
}

void TfrmMain::CheckBoxClick(QCheckBox* sender) {
    const int n = sender->property("tag").toInt();
    ControlReport.SetLed(n, sender->isChecked());
    AutoSend();
}

void TfrmMain::rdgSequenceClick(int item) {
    if (item < 0 || item > 2) {
        return;
    }
    ControlReport.SetMode(item);
    ui->whlSpeed->setVisible(item != 0);
}

void TfrmMain::whlSpeedChange(int position) {
    ui->lblSpeed->setText(QStringLiteral("%1 %").arg(position * 100 / 63));
    ControlReport.SetSpeed(position);
    AutoSend();
}

void TfrmMain::chbAutoClick() {
    ui->chbAuto->setText(
        QString::fromLatin1(ui->chbAuto->isChecked() ? kAutoOnCaption : kAutoOffCaption));
}

void TfrmMain::btnSendClick() {
    SendReport();
}

void TfrmMain::HidCtlDeviceChange() {
    HidClaim->DeviceChange();
    UpdateControls();
}

bool TfrmMain::HidCtlEnumerate(board::HidDevice& device, int idx) {
    return HidClaim->Visit(device, idx);
}

void TfrmMain::Claim(board::HidDevice& device) {
    HidDev = &device;
    HidClaim->NoteAccess();
    ControlReport.SetReportID(0);
    SendReport();
}

void TfrmMain::HidCtlWriteStatusChange(board::HidDevice& device) {
    if (&device == HidDev) {
        UpdateControls();
    }
}

void TfrmMain::HidCtlDeviceData(board::HidDevice& /*device*/, std::uint8_t report_id,
                                const std::uint8_t* data, std::size_t size) {
    if (PanelLink) PanelLink->Input(report_id, data, size);
    const std::optional<board::SwitchState> state = board::DecodeSwitchReport(data, size);
    // A flood of equal reports changes nothing.
    if (!state || state == ShownSwitch) {
        return;
    }
    ShownSwitch = state;
    if (*state == board::SwitchState::Pressed) {
        ShowAnnounced(*ui->lblButtonStatus, QStringLiteral("SW5 Pressed"));
        ui->lblButtonStatus->setPalette(SwitchPressedPalette);
    } else {
        ShowAnnounced(*ui->lblButtonStatus, QStringLiteral("SW5 Not Pressed"));
        ui->lblButtonStatus->setPalette(SwitchNotPressedPalette);
    }
}

void TfrmMain::ShowClaimedBoard(const QString& cause) {
    const bool opened = HidDev != nullptr && HidDev->AccessState() == board::Access::ReadWrite;
    if (HidDev == nullptr || HidDev->Path() != NamedPath) {
        Mark.reset();
        NamedPath = HidDev != nullptr ? HidDev->Path() : std::string();
        NamedSerial = HidDev != nullptr && SerialOf ? SerialOf(NamedPath) : std::string();
    }
    if (!opened) {
        Mark.reset();
    } else if (Mark == nullptr) {
        Mark = std::make_unique<board::DriveMark>(NamedPath);
    }
    // Clients reach the board through the window while it holds the mark.
    if (PanelLink) PanelLink->Follow(Mark != nullptr ? NamedPath : std::string());
    const bool shared = Mark != nullptr && Mark->DrivenByOthers();
    const QString path = QString::fromStdString(NamedPath);
    const QString serial = QString::fromStdString(NamedSerial);
    QString title = Caption;
    QString description = QStringLiteral("No board claimed");
    if (HidDev != nullptr) {
        title = Caption + QStringLiteral(" \u2014 ") + (serial.isEmpty() ? path : serial);
        description = serial.isEmpty()
                          ? QStringLiteral("The board at %1").arg(path)
                          : QStringLiteral("The board with serial %1, at %2").arg(serial, path);
    }
    QStringList notes;
    if (!cause.isEmpty()) {
        notes << cause;
    }
    if (shared) {
        title += QStringLiteral(", also driven by another program");
        notes << QStringLiteral(
            "Another program drives this board too: what either of them sends reaches it.");
    }
    QString tip;
    for (const QString& note : notes) {
        description += QStringLiteral(". ") + note;
        // As rich text, a tooltip wraps its lines: the advice's commands are long.
        tip += QStringLiteral("<p>") + note.toHtmlEscaped() + QStringLiteral("</p>");
    }
    setWindowTitle(title);
    setAccessibleDescription(description);
    ui->lblHIDstatus->setToolTip(tip);
}

void TfrmMain::UpdateControls() {
    const bool attached = HidDev != nullptr;
    QString caption = QStringLiteral(" RGB Demo Board not Detected");
    // Why the board is not driven, where the caption leaves it out: for the bar's tooltip and
    // the window's accessible description.
    QString cause;
    const char* background = "#FF0000";
    if (attached && HidDev->AccessState() == board::Access::Denied) {
        const board::AccessAdvice advice = HidDev->NoPermissionAdvice();
        caption = QStringLiteral(" RGB Demo Board found, but no permission to open it");
        cause = QStringLiteral("There is no permission to open it");
        if (!advice.brief.empty()) {
            caption += QStringLiteral(" \u2014 ") + QString::fromStdString(advice.brief);
        }
        if (!advice.diagnosis.empty()) {
            cause += QStringLiteral(": ") + QString::fromStdString(advice.diagnosis);
        }
        background = "#C87800";
    } else if (attached && HidDev->AccessState() == board::Access::Failed) {
        caption = QStringLiteral(" RGB Demo Board found, but it cannot be opened (%1)")
                      .arg(QString::fromStdString(HidDev->AccessErrorText()));
        background = "#C87800";
    } else if (attached && HidDev->AccessState() == board::Access::Opening) {
        // The system holds the open back, as it does while a write waits in it.
        caption = QStringLiteral(" RGB Demo Board not responding");
        cause = QStringLiteral(
            "The system holds the opening of the board back (as it does while a write waits in "
            "it): it is opened as soon as the system lets it");
        background = "#C87800";
    } else if (attached && HidDev->WriteState() == board::WriteStatus::Stalled) {
        caption = QStringLiteral(" RGB Demo Board not responding");
        cause =
            QStringLiteral(
                "The board has not taken a report for %1 s (halted, or its USB "
                "link stalled): the newest report goes to it once it does")
                .arg(std::chrono::duration<double>(board::HidController::kWriteStallTime).count());
        background = "#C87800";
    } else if (attached && HidDev->WriteState() == board::WriteStatus::Failed) {
        caption = QStringLiteral(" RGB Demo Board not responding");
        const int error = HidDev->WriteError();
        cause = QStringLiteral(
                    "Writing to the board fails (%1): the newest report is tried "
                    "again until it goes through")
                    .arg(QString::fromStdString(
                        std::generic_category().message(error != 0 ? error : EIO)));
        background = "#C87800";
    } else if (attached) {
        caption = QStringLiteral(" RGB Demo Board Detected");
        background = "#008000";
    }
    ShowClaimedBoard(cause);
    ShowAnnounced(*ui->lblHIDstatus, caption);
    ui->lblHIDstatus->setAutoFillBackground(true);
    ui->lblHIDstatus->setPalette(LabelPalette(ui->lblHIDstatus->palette(), "#FFFFFF", background));
    for (QCheckBox* box : LedBoxes) {
        box->setEnabled(attached);
    }
    ui->btnSend->setEnabled(attached);
    ui->trbRed->setEnabled(attached);
    ui->trbGreen->setEnabled(attached);
    ui->trbBlue->setEnabled(attached);
    ui->trbIntensity->setEnabled(attached);
    ui->rdgSequence->setEnabled(attached);
    ui->whlSpeed->setEnabled(attached);
}

void TfrmMain::AutoSend() {
    if (HoldAutoSend) return;
    if (ui->chbAuto->isChecked() && HidDev != nullptr) {
        SendReport();
    }
}

void TfrmMain::SendReport() {
    if (HidDev == nullptr) {
        return;
    }
    const board::ControlReport::Bytes& bytes = ControlReport.bytes();
    HidDev->SubmitOutputReport(bytes.data(), bytes.size());
    // A board that could not be opened is tried again by the write.
    if (HidClaim->NoteAccess()) {
        UpdateControls();
    }
}
