// SPDX-License-Identifier: MIT
#include "virtual_board_process.h"

#include <QDeadlineTimer>
#include <QTest>

QString VirtualBoardProcess::Program() {
    return QStringLiteral(E2E_VIRTUAL_BOARD);
}

bool VirtualBoardProcess::Usb() {
    return qEnvironmentVariable("E2E_TRANSPORT") == QLatin1String("usb");
}

VirtualBoardProcess::VirtualBoardProcess(QObject* parent) : QObject(parent) {
    connect(&process_, &QProcess::readyReadStandardOutput, this, &VirtualBoardProcess::ReadOutput);
    connect(&process_, &QProcess::readyReadStandardError, this,
            [this] { errors_ += process_.readAllStandardError(); });
}

VirtualBoardProcess::~VirtualBoardProcess() {
    if (process_.state() != QProcess::NotRunning) Quit();
}

bool VirtualBoardProcess::Start(const QStringList& args) {
    QStringList full = QStringList{"--script", "--timestamps"} +
                       (Usb() ? QStringList{"--usb"} : QStringList{}) + args;
    const QString spawner = qEnvironmentVariable("E2E_BOARD_SPAWNER");
    if (Usb() && !spawner.isEmpty()) {
        process_.start(QStringLiteral(E2E_BOARD_SPAWNER_PROGRAM),
                       QStringList{"run", spawner, Program()} + full);
    } else {
        process_.start(Program(), full);
    }
    if (!process_.waitForStarted(kOutcomeWaitMs)) return false;
    if (args.contains("--unplugged")) return true;
    return WaitForLine("plugged") >= 0;
}

void VirtualBoardProcess::Command(const QByteArray& command) {
    process_.write(command + '\n');
    process_.waitForBytesWritten(1000);
}

void VirtualBoardProcess::Quit() {
    Command("quit");
    if (!process_.waitForFinished(kOutcomeWaitMs)) process_.kill();
    ReadOutput();
}

void VirtualBoardProcess::ReadOutput() {
    pending_ += process_.readAllStandardOutput();
    const auto now = Clock::now();
    qsizetype eol;
    while ((eol = pending_.indexOf('\n')) >= 0) {
        const QByteArray line = pending_.left(eol);
        pending_.remove(0, eol + 1);
        const qsizetype space = line.indexOf(' ');
        bool stamped = false;
        const qint64 ns = space > 0 ? line.left(space).toLongLong(&stamped) : 0;
        if (stamped) {
            lines_.append(
                {line.mid(space + 1), now, Clock::time_point{std::chrono::nanoseconds(ns)}});
        } else {
            lines_.append({line, now, now});
        }
    }
}

QList<QByteArray> VirtualBoardProcess::Reports() const {
    QList<QByteArray> reports;
    for (const Line& line : lines_) {
        if (line.text.startsWith("report ")) reports.append(line.text.mid(7));
    }
    return reports;
}

qsizetype VirtualBoardProcess::WaitForLine(const QByteArray& text, qsizetype from, int timeout_ms) {
    QDeadlineTimer deadline(timeout_ms);
    for (;;) {
        for (qsizetype i = from; i < lines_.size(); ++i) {
            if (lines_[i].text == text) return i;
        }
        if (deadline.hasExpired()) return -1;
        QTest::qWait(5);
    }
}

bool VirtualBoardProcess::WaitForReports(qsizetype count, int timeout_ms) {
    QDeadlineTimer deadline(timeout_ms);
    while (Reports().size() < count) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(5);
    }
    return true;
}
