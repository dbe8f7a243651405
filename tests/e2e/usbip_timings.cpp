// SPDX-License-Identifier: MIT
// Figures of a board reached over USB/IP against the same board plugged in directly, in one
// guest (usbip-link.sh setup both): a USB board on dummy_hcd read directly; one exported by
// usbip-host and attached through vhci-hcd; one exported by usbip-vudc. For each, with the
// window running:
// - set -> board received: a slider step to the report arriving at the board;
// - press -> label: SW5 pressed on the board to the window's switch label;
// - plug (direct) or attach (over USB/IP) -> the first report the board receives.
// Prints the figures; fails only when the link itself fails.
#include <QApplication>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "outcome_wait.h"
#include "spin_until.h"
#include "system_window.h"
#include "virtual_board_process.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kConnects = 5;
constexpr int kSets = 20;
constexpr int kPresses = 10;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

QString Summary(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return QString("median %1 ms (range %2-%3, n=%4)")
        .arg(values[values.size() / 2], 0, 'f', 2)
        .arg(values.front(), 0, 'f', 2)
        .arg(values.back(), 0, 'f', 2)
        .arg(values.size());
}

[[noreturn]] void Fail(const QString& what) {
    std::fprintf(stderr, "usbip_timings: %s\n", qPrintable(what));
    std::exit(1);
}

/// Runs usbip-link.sh with @p args and returns what it printed, or fails.
QByteArray Link(const QStringList& args) {
    QProcess link;
    link.start("sh", QStringList{QStringLiteral(E2E_USBIP_LINK)} + args);
    if (!link.waitForFinished(30000) || link.exitCode() != 0) {
        Fail("usbip-link.sh " + args.join(' ') + ": " + link.readAllStandardError());
    }
    return link.readAllStandardOutput().trimmed();
}

/// Detaches on the user's side, then waits for the board's side to offer @p id again: it lets
/// go of the old connection a moment after the user's side has, and refuses an attach until
/// then ("Device busy").
void DetachAndWaitForExport(const QString& id) {
    Link({"detach"});
    QDeadlineTimer deadline(kOutcomeWaitMs);
    while (Link({"status", id}) != "1") {
        if (deadline.hasExpired()) Fail("the board's side did not offer " + id + " again");
        QTest::qWait(20);
    }
}

/// Time of the first "report" line at @p from or later (waiting for it), or fails.
Clock::time_point FirstReportAt(VirtualBoardProcess& board, qsizetype from) {
    qsizetype at = -1;
    if (!SpinUntil([&] {
            for (qsizetype i = from; i < board.Lines().size() && at < 0; ++i) {
                if (board.Lines()[i].text.startsWith("report ")) at = i;
            }
            return at >= 0;
        })) {
        Fail("no report reached the board");
    }
    return board.Lines()[at].received;
}

struct Way {
    const char* name;
    std::function<void()> connect;     ///< plug or attach
    std::function<void()> disconnect;  ///< unplug or detach
};

void Measure(SystemWindow& w, VirtualBoardProcess& board, const Way& way) {
    std::vector<double> connect_ms, set_ms, press_ms;
    for (int round = 0; round < kConnects; ++round) {
        if (!SpinUntil([&] { return w.Status() == kNotDetected; })) Fail("still detected");
        const qsizetype from = board.Lines().size();
        const auto start = Clock::now();
        way.connect();
        connect_ms.push_back(Ms(FirstReportAt(board, from) - start));
        if (!SpinUntil([&] { return w.Status() == kDetected; })) Fail("not detected");
        if (round + 1 < kConnects) way.disconnect();
    }
    QTest::qWait(300);
    for (int step = 0; step < kSets; ++step) {
        const qsizetype from = board.Lines().size();
        const auto start = Clock::now();
        w.StepSlider("trbGreen", step % 2 == 0 ? 1 : -1);
        set_ms.push_back(Ms(FirstReportAt(board, from) - start));
        QTest::qWait(20);
    }
    for (int press = 0; press < kPresses; ++press) {
        const QString wanted = press % 2 == 0 ? "SW5 Pressed" : "SW5 Not Pressed";
        const auto start = Clock::now();
        board.Command(press % 2 == 0 ? "press" : "release");
        if (!SpinUntil([&] { return w.Text("lblButtonStatus") == wanted; })) Fail("no label");
        press_ms.push_back(Ms(Clock::now() - start));
        QTest::qWait(20);
    }
    way.disconnect();
    if (!SpinUntil([&] { return w.Status() == kNotDetected; })) Fail("still detected");
    std::printf("[%s]\n", way.name);
    std::printf("  %-26s%s\n", "set -> board received:", qPrintable(Summary(set_ms)));
    std::printf("  %-26s%s\n", "press -> label:", qPrintable(Summary(press_ms)));
    std::printf("  %-26s%s\n",
                QByteArray(way.name).startsWith("direct") ? "plug -> first report:"
                                                          : "attach -> first report:",
                qPrintable(Summary(connect_ms)));
}

void Command(VirtualBoardProcess& board, const QByteArray& command, const QByteArray& answer) {
    const qsizetype from = board.Lines().size();
    board.Command(command);
    if (board.WaitForLine(answer, from) < 0) Fail("the board did not answer " + command);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    SystemWindow w;
    w.Start();

    VirtualBoardProcess direct;
    if (!direct.Start({"--unplugged", "--udc", "dummy_udc.0", "--serial", "0001"})) {
        Fail("the direct board did not start");
    }
    Measure(w, direct,
            {"direct: USB board on dummy_hcd", [&] { direct.Command("plug"); },
             [&] { Command(direct, "unplug", "unplugged"); }});
    direct.Quit();

    VirtualBoardProcess host;
    if (!host.Start({"--unplugged", "--udc", "dummy_udc.1", "--serial", "0002"})) {
        Fail("the usbip-host board did not start");
    }
    // Exported before the window can claim it where it is plugged in.
    Command(host, "plug", "plugged");
    QByteArray busid;
    SpinUntil([&] {
        QProcess find;
        find.start("sh", {QStringLiteral(E2E_USBIP_LINK), "busid", "0002"});
        find.waitForFinished();
        busid = find.readAllStandardOutput().trimmed();
        return !busid.isEmpty();
    });
    if (busid.isEmpty()) Fail("no bus ID for the usbip-host board");
    Link({"export", busid});
    Measure(w, host,
            {"usbip-host + vhci-hcd", [&] { Link({"attach", busid}); },
             [&] { DetachAndWaitForExport(busid); }});
    host.Quit();

    VirtualBoardProcess vudc;
    if (!vudc.Start({"--udc", "usbip-vudc.0", "--serial", "0003"})) {
        Fail("the usbip-vudc board did not start");
    }
    Measure(w, vudc,
            {"usbip-vudc + vhci-hcd", [&] { Link({"attach", "usbip-vudc.0", "3241"}); },
             [&] { DetachAndWaitForExport("usbip-vudc.0"); }});
    vudc.Quit();
    w.Close();
    return 0;
}
