// SPDX-License-Identifier: MIT
// What the virtual board writes to its uhid file, caught on the host: a pseudo-terminal in raw
// mode stands in for /dev/uhid (the board takes only a character device), and its other end
// gives back the uhid events one after another, as the kernel would have received them.
#pragma once

#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QProcess>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace uhid_capture {

/// A pseudo-terminal to hand the board as --uhid. The kernel holds only about 12 KiB of what
/// the board writes, under three events, until it is read: Take() reads it off.
class Capture {
public:
    Capture() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        path_ = QString::fromLocal8Bit(::ptsname(master_));
        // Held open here too, so the terminal stays up when the board closes it, and raw, so
        // the events pass unchanged.
        slave_ = ::open(path_.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios raw{};
        if (slave_ < 0 || ::tcgetattr(slave_, &raw) != 0) return;
        ::cfmakeraw(&raw);
        ready_ = ::tcsetattr(slave_, TCSANOW, &raw) == 0;
    }
    ~Capture() {
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    bool Ready() const { return ready_; }
    /// The terminal's path, for --uhid.
    const QString& Path() const { return path_; }

    /// Reads off everything the board has written so far; false if it does not come within
    /// 10 s.
    bool Take() {
        // Everything written before this mark has come through once the mark has.
        static constexpr char kMark[] = "\n-- end of capture --\n";
        const QByteArray mark(kMark, sizeof kMark - 1);
        if (::write(slave_, mark.constData(), std::size_t(mark.size())) != mark.size()) {
            return false;
        }
        QByteArray bytes;
        const QDeadlineTimer deadline(10000);
        while (!bytes.endsWith(mark)) {
            pollfd readable{master_, POLLIN, 0};
            const int remaining = int(deadline.remainingTime());
            if (remaining <= 0 || ::poll(&readable, 1, remaining) <= 0) return false;
            char buffer[8192];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            bytes.append(buffer, n);
        }
        bytes.chop(mark.size());
        taken_ += bytes;
        return true;
    }

    /// Hands the board the first @p size bytes of @p event, as the kernel hands it a request.
    bool Send(const uhid_event& event, std::size_t size) {
        return ::write(master_, &event, size) == static_cast<ssize_t>(size);
    }

    /// The events taken so far, or nothing when the bytes are not whole events.
    std::optional<std::vector<uhid_event>> Events() const {
        if (taken_.size() % qsizetype(sizeof(uhid_event)) != 0) return std::nullopt;
        std::vector<uhid_event> events(std::size_t(taken_.size()) / sizeof(uhid_event));
        std::memcpy(events.data(), taken_.constData(), std::size_t(taken_.size()));
        return events;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    QString path_;
    QByteArray taken_;
    bool ready_ = false;
};

/// The board @p program in script mode on @p capture with @p arguments added, given
/// @p commands one at a time: each once the board has answered the one before and what it
/// wrote for that has been taken, so that the terminal never fills. "quit" is added at the end.
struct ScriptRun {
    bool ok = false;  ///< every command answered, the board ended with 0, everything taken
    QByteArray out;
    QByteArray err;
};
inline ScriptRun RunScript(Capture& capture, const QString& program, const QStringList& arguments,
                           const QList<QByteArray>& commands) {
    ScriptRun run;
    QProcess board;
    board.start(program, QStringList{"--script", "--uhid", capture.Path()} + arguments);
    auto answered = [&](int lines) {
        const QDeadlineTimer deadline(10000);
        while (run.out.count('\n') < lines && !deadline.hasExpired()) {
            board.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
            run.out += board.readAllStandardOutput();
        }
        return run.out.count('\n') >= lines && capture.Take();
    };
    bool ok = answered(1);  // plugged
    for (qsizetype i = 0; ok && i < commands.size(); ++i) {
        board.write(commands[i] + '\n');
        ok = answered(int(i) + 2);
    }
    board.write("quit\n");
    board.closeWriteChannel();
    const bool ended = board.waitForFinished(10000);
    if (!ended) board.kill();
    board.waitForFinished();
    run.out += board.readAllStandardOutput();
    run.err = board.readAllStandardError();
    run.ok = ok && ended && board.exitCode() == 0 && capture.Take();
    return run;
}

/// One line per event: "create2 bus 0003 vendor 1fc9 product 0003", "input2 00 ...",
/// "destroy", or the event's type number.
inline QByteArray Describe(const uhid_event& event) {
    switch (event.type) {
        case UHID_CREATE2:
            return QStringLiteral("create2 bus %1 vendor %2 product %3")
                .arg(event.u.create2.bus, 4, 16, QChar('0'))
                .arg(event.u.create2.vendor, 4, 16, QChar('0'))
                .arg(event.u.create2.product, 4, 16, QChar('0'))
                .toLatin1();
        case UHID_INPUT2:
            return "input2 " + QByteArray(reinterpret_cast<const char*>(event.u.input2.data),
                                          qsizetype(event.u.input2.size))
                                   .toHex(' ');
        case UHID_DESTROY:
            return "destroy";
        default:
            return "type " + QByteArray::number(event.type);
    }
}

}  // namespace uhid_capture
