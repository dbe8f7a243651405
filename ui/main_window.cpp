// SPDX-License-Identifier: MIT
#include "main_window.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QResizeEvent>
#include <functional>

#include "board/board_model.h"
#include "ui/about_box.h"
#include "ui/announce.h"
#include "ui/fit_to_text.h"
#include "ui/font_substitutes.h"
#include "ui/form_style.h"
#include "ui/group_items.h"
#include "ui/initial_placement.h"
#include "ui/link_status.h"
#include "ui/panel_endpoint_link.h"
#include "ui_main_window.h"

namespace {

constexpr int kGridRows = 8;
constexpr int kGridColumns = TfrmMain::kLedCount / kGridRows;
constexpr int kColumnGap = 8;
constexpr int kRowGap = 2;
constexpr QPoint kDesignedPosition(364, 372);

// "&u": Alt+U toggles the box.
const char* const kAutoOnCaption = "Send &update when a control is changed";
const char* const kAutoOffCaption = "Send &update when \"Send Messages\" is pressed";

}  // namespace

TfrmMain::TfrmMain(std::shared_ptr<board::HidBackend> backend, board::DeviceWatcher& watcher,
                   QWidget* parent)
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
    HidCtl = std::make_unique<board::HidController>(std::move(backend), watcher, EventLoop);
    board::BoardClaim::Handlers claim_handlers;
    claim_handlers.claimed = std::bind_front(&TfrmMain::Claim, this);
    // The claim's first report could not reach the board; now it can.
    claim_handlers.opened = [this](board::HidDevice& /*board*/) { SendReport(); };
    claim_handlers.gone = [this] { HidDev = nullptr; };
    HidClaim = std::make_unique<board::BoardClaim>(*HidCtl, board::BoardChoice{}, nullptr,
                                                   std::move(claim_handlers));
    BindEvents();
    BindKeys();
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
    // The bar's tooltip tells why a read failed, until reads work again; the caption stays as
    // the writes have it.
    HidCtl->SetOnReadStatusChange([this](board::HidDevice& device) {
        if (&device == HidDev) {
            UpdateControls();
        }
    });
    HidCtl->SetOnWriteStatusChange(std::bind_front(&TfrmMain::HidCtlWriteStatusChange, this));
}

void TfrmMain::BindKeys() {
    auto* about = new QAction(QStringLiteral("&About RGB LED Control"), this);
    about->setObjectName(QStringLiteral("actAbout"));
    about->setShortcut(QKeySequence(Qt::Key_F1));
    connect(about, &QAction::triggered, this, [this] { ShowAboutBox(*this); });
    // Escape closes nothing: it would throw the settings away with one stray key.
    auto* close_window = new QAction(QStringLiteral("&Close"), this);
    close_window->setObjectName(QStringLiteral("actClose"));
    close_window->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence(Qt::CTRL | Qt::Key_W)});
    connect(close_window, &QAction::triggered, this, &QWidget::close);
    for (QAction* action : {about, close_window}) {
        action->setShortcutVisibleInContextMenu(true);
        addAction(action);
    }
    setContextMenuPolicy(Qt::ActionsContextMenu);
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
    const int columns = kGridColumns;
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

/// Tab walks the whole LED grid row by row (LED0, LED8, LED16, LED24, LED1, …), then the
/// sliders, the mode, Send and the auto-send box. The boxes' requested places would put the
/// sliders and the mode between the first rows; the grid is kept whole instead.
void TfrmMain::ChainFocusOrder() {
    QList<QWidget*> chain;
    for (int row = 0; row < kGridRows; ++row) {
        for (int column = 0; column < kGridColumns; ++column) {
            const std::size_t index = std::size_t{kGridRows} * column + row;
            chain << LedBoxes[index];
        }
    }
    chain << ui->trbRed << ui->trbGreen << ui->trbBlue << ui->trbIntensity << ui->rdgSequenceItem0
          << ui->rdgSequenceItem1 << ui->rdgSequenceItem2 << ui->btnSend << ui->chbAuto;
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

namespace {

/// The board that --device and --serial ask for, as the title and the tooltip name it; empty
/// when any board will do.
QString AwaitedBoard(const board::BoardChoice& choice) {
    const QString device = QString::fromStdString(choice.device);
    const QString serial = QString::fromStdString(choice.serial);
    if (!serial.isEmpty() && !device.isEmpty()) {
        return QStringLiteral("%1 at %2").arg(serial, device);
    }
    return serial.isEmpty() ? device : serial;
}

/// What to do while no board is claimed: plug one in, see what is there, or use the virtual
/// board.
QStringList NoBoardNotes(const board::BoardChoice& choice) {
    const QString ids = QStringLiteral("%1:%2")
                            .arg(choice.vendor_id, 4, 16, QLatin1Char('0'))
                            .arg(choice.product_id, 4, 16, QLatin1Char('0'))
                            .toUpper();
    QStringList notes;
    if (!choice.serial.empty() && !choice.device.empty()) {
        notes << QStringLiteral(
                     "Waiting for the board with serial %1 at %2 (USB ID %3): no such "
                     "board is there, and no other board is claimed")
                     .arg(QString::fromStdString(choice.serial),
                          QString::fromStdString(choice.device), ids);
    } else if (!choice.serial.empty()) {
        notes << QStringLiteral(
                     "Waiting for the board with serial %1 (USB ID %2): no board with "
                     "that serial is there, and no other board is claimed")
                     .arg(QString::fromStdString(choice.serial), ids);
    } else if (!choice.device.empty()) {
        notes << QStringLiteral(
                     "Waiting for a board at %1 (USB ID %2): no board is there, and "
                     "no other board is claimed")
                     .arg(QString::fromStdString(choice.device), ids);
    } else {
        notes << QStringLiteral(
                     "Plug the RGB LED demo board (USB ID %1) in: the panel takes it "
                     "as soon as it appears")
                     .arg(ids);
    }
    notes << QStringLiteral(
                 "rgb-led-ctl list shows the boards the system sees, with their nodes "
                 "and serials")
          << QStringLiteral(
                 "Without a board, rgb-led-virtual-board makes one for trying the "
                 "panel out (man rgb-led-virtual-board)");
    return notes;
}

}  // namespace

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
    // The board first, the program's name last, as the desktop shows a document's window.
    QString board_title;
    QString description = QStringLiteral("No board claimed");
    QStringList notes;
    if (HidDev != nullptr) {
        board_title = QStringLiteral("RGB Demo Board ") + (serial.isEmpty() ? path : serial);
        description = serial.isEmpty()
                          ? QStringLiteral("The board at %1").arg(path)
                          : QStringLiteral("The board with serial %1, at %2").arg(serial, path);
    } else {
        const QString awaited = AwaitedBoard(Choice);
        if (!awaited.isEmpty()) {
            board_title = QStringLiteral("Waiting for RGB Demo Board ") + awaited;
        }
        notes << NoBoardNotes(Choice);
    }
    if (!cause.isEmpty()) {
        notes << cause;
    }
    if (shared) {
        board_title += QStringLiteral(", also driven by another program");
        notes << QStringLiteral(
            "Another program drives this board too: what either of them sends reaches it.");
    }
    QString tip;
    for (const QString& note : notes) {
        description += QStringLiteral(". ") + note;
        // As rich text, a tooltip wraps its lines: the advice's commands are long.
        tip += QStringLiteral("<p>") + note.toHtmlEscaped() + QStringLiteral("</p>");
    }
    // Ending in the application's display name, the title is shown as it is (Qt appends that
    // name to any other).
    setWindowTitle(board_title.isEmpty() ? Caption
                                         : board_title + QStringLiteral(" \u2014 ") + Caption);
    setAccessibleDescription(description);
    ui->lblHIDstatus->setToolTip(tip);
}

void TfrmMain::UpdateControls() {
    const bool attached = HidDev != nullptr;
    const LinkStatus status = LinkStatusOf(LinkFactsOf(HidDev));
    // Why the board is not driven, where the caption leaves it out: for the bar's tooltip and
    // the window's accessible description.
    ShowClaimedBoard(status.cause);
    ShowAnnounced(*ui->lblHIDstatus, status.caption);
    ui->lblHIDstatus->setAutoFillBackground(true);
    ui->lblHIDstatus->setPalette(
        LabelPalette(ui->lblHIDstatus->palette(), "#FFFFFF", status.background));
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
