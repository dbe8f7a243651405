// SPDX-License-Identifier: MIT
// Starts virtual boards as root for a test program that runs as an ordinary user: a USB
// board is a configfs gadget, which only root can make, while the window under test must
// have no more rights than a desktop user.
//
//   board_spawner serve SOCKET            as root: start what clients ask for, as root
//   board_spawner run SOCKET PROGRAM ARG...  as the user: PROGRAM runs (as root) on this
//                                         process's standard input, output and error; this
//                                         process ends with its exit status, and passes on
//                                         SIGINT and SIGTERM to it
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kMaxMessage = 64 * 1024;

[[noreturn]] void Die(const char* what) {
    std::fprintf(stderr, "board_spawner: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

sockaddr_un Address(const char* path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path);
    return addr;
}

/// One client: receive the command line and three descriptors, run it, report its status.
[[noreturn]] void Serve(int conn) {
    signal(SIGCHLD, SIG_DFL);
    std::vector<char> message(kMaxMessage);
    iovec iov{message.data(), message.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))];
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(conn, &msg, MSG_CMSG_CLOEXEC);
    cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
    if (n <= 0 || cmsg == nullptr || cmsg->cmsg_type != SCM_RIGHTS ||
        cmsg->cmsg_len != CMSG_LEN(3 * sizeof(int))) {
        std::_Exit(1);
    }
    int fds[3];
    std::memcpy(fds, CMSG_DATA(cmsg), sizeof fds);
    std::vector<char*> argv;
    for (ssize_t i = 0; i < n; i += static_cast<ssize_t>(std::strlen(&message[i])) + 1) {
        argv.push_back(&message[i]);
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        for (int fd = 0; fd < 3; ++fd) dup2(fds[fd], fd);
        execv(argv[0], argv.data());
        std::_Exit(127);
    }
    for (int fd : fds) close(fd);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        pollfd p{conn, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            int sig = 0;
            if (recv(conn, &sig, sizeof sig, 0) == sizeof sig &&
                (sig == SIGINT || sig == SIGTERM)) {
                kill(child, sig);
            } else {
                p.fd = -1;  // the client has gone: the board still ends with its input
                poll(&p, 1, 50);
            }
        }
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    send(conn, &code, sizeof code, MSG_NOSIGNAL);
    std::_Exit(0);
}

int ServeForever(const char* path) {
    const int sock = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    const sockaddr_un addr = Address(path);
    unlink(path);
    if (sock < 0 || bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        chmod(path, 0666) != 0 || listen(sock, 16) != 0) {
        Die(path);
    }
    signal(SIGCHLD, SIG_IGN);  // the servers of clients reap themselves
    for (;;) {
        const int conn = accept4(sock, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0) {
            if (errno == EINTR) continue;
            Die("accept");
        }
        if (fork() == 0) {
            close(sock);
            Serve(conn);
        }
        close(conn);
    }
}

int Run(const char* path, int argc, char** argv) {
    const int sock = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    const sockaddr_un addr = Address(path);
    if (sock < 0 || connect(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        Die(path);
    }
    std::string message;
    for (int i = 0; i < argc; ++i) message.append(argv[i]).push_back('\0');
    if (message.size() > kMaxMessage) Die("command line too long");
    iovec iov{message.data(), message.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))] = {};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
    cmsg->cmsg_level = SOL_SOCKET;
    cmsg->cmsg_type = SCM_RIGHTS;
    cmsg->cmsg_len = CMSG_LEN(3 * sizeof(int));
    const int fds[3] = {0, 1, 2};
    std::memcpy(CMSG_DATA(cmsg), fds, sizeof fds);
    if (sendmsg(sock, &msg, 0) < 0) Die("sendmsg");

    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    const int sig_fd = signalfd(-1, &set, SFD_CLOEXEC);
    for (;;) {
        pollfd p[2] = {{sock, POLLIN, 0}, {sig_fd, POLLIN, 0}};
        if (poll(p, 2, -1) < 0) continue;
        if (p[1].revents & POLLIN) {
            signalfd_siginfo info{};
            if (read(sig_fd, &info, sizeof info) == sizeof info) {
                const int sig = static_cast<int>(info.ssi_signo);
                send(sock, &sig, sizeof sig, MSG_NOSIGNAL);
            }
        }
        if (p[0].revents & (POLLIN | POLLHUP)) {
            int code = 1;
            return recv(sock, &code, sizeof code, 0) == sizeof code ? code : 1;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "serve") == 0) return ServeForever(argv[2]);
    if (argc >= 4 && std::strcmp(argv[1], "run") == 0) return Run(argv[2], argc - 3, argv + 3);
    std::fprintf(stderr, "usage: board_spawner serve SOCKET | run SOCKET PROGRAM [ARG...]\n");
    return 2;
}
