// SPDX-License-Identifier: MIT
// Drives the Windows panel under Wine as a user would, from a scenario file: starts it, clicks
// its controls with the system's own input (SendInput), reads what its window shows (the
// pixels of its client area), commands the virtual board through its FIFO and waits for what
// the board's log says it received. Every wait prints how long it took since the step before
// it, by one clock, so that the figures need no clock shared with Linux.
//
// Usage: windows_panel_driver.exe PANEL.exe BOARD_FIFO BOARD_LOG SCENARIO
// (Windows paths; Wine gives the Linux files as Z:\...). Scenario lines, # for comments:
//   start [ARG...]              start the panel with ARGs; the step's clock starts
//   noop-process                start and end a program that does nothing (Wine's own cost)
//   window                      wait until the panel's window is shown
//   use FIFO LOG                the board the following steps command and read
//   board COMMAND               give the board COMMAND (plug, unplug, press, stall, ...)
//   click X Y                   click the client point X,Y
//   log N LINE...               wait until the board's log has LINE N times or more
//   log-stays N LINE... / MS    for MS milliseconds, the log has LINE no more than N times
//   colour X Y RRGGBB           wait until the client point X,Y shows RRGGBB
//   colour-count X0 Y0 X1 Y1 RRGGBB MIN   wait until MIN pixels of the rectangle show RRGGBB
//   responsive MS               the window answers a message within MS milliseconds
//   sleep MS
//   quit                        close the window and wait for the panel to end
// Each wait gives up after 30 s, or after as long as this run's Wine took to show the panel's
// window (or twice what it took to start a program) where that is longer. After every step the
// panel must still run and, once its window is shown, answer a message within 10 s: a panel that
// crashed or whose window thread died fails there, as a crash, not later as a click that seemed
// lost. Prints "ok LINE: N ms" for each step, and on the first failure "FAIL LINE: what" and exits
// 1 (the panel is ended then).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = LARGE_INTEGER;

double NowMs() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

struct Driver {
    std::string panel;
    std::string fifo;
    std::string log;
    PROCESS_INFORMATION process{};
    HWND window = nullptr;
    double mark = NowMs();
    static constexpr double kLimitMs = 30000;
    // Wine's first start of a Qt program in an emulated guest, on a loaded machine, has taken
    // over 20 s before its window showed; a window that never comes still fails, only later.
    static constexpr double kWindowLimitMs = 120000;
    // What a wait for an outcome allows: at least kLimitMs, and no less than this run's Wine took
    // to start a program and show the panel's window, since a machine that slow is as slow for
    // Wine's device notifications and the panel's answer to them.
    static inline double outcome_limit_ms = kLimitMs;

    ~Driver() {
        if (process.hProcess != nullptr) {
            if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(process.hProcess, 1);
            }
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
    }

    bool quit = false;
    static constexpr UINT kAliveLimitMs = 10000;

    /// An empty text while the started panel runs and its window answers; otherwise what is
    /// wrong with it.
    std::string Alive() const {
        if (process.hProcess == nullptr || quit) return "";
        DWORD code = 0;
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
            GetExitCodeProcess(process.hProcess, &code);
            char text[64];
            std::snprintf(text, sizeof text, "the panel ended (exit code 0x%08lX)",
                          static_cast<unsigned long>(code));
            return text;
        }
        if (window == nullptr) return "";
        DWORD_PTR result = 0;
        if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kAliveLimitMs, &result) == 0) {
            return IsWindow(window) ? "the panel's window did not answer within 10 s"
                                    : "the panel's window is gone";
        }
        return "";
    }

    /// Runs @p done until it is true or the limit passes; returns whether it became true.
    static bool Until(const std::function<bool()>& done, double limit_ms = 0) {
        const double end = NowMs() + (limit_ms > 0 ? limit_ms : outcome_limit_ms);
        while (!done()) {
            if (NowMs() > end) return false;
            Sleep(2);
        }
        return true;
    }

    bool Start(const std::string& arguments, PROCESS_INFORMATION& started,
               const std::string& program) {
        std::string line = "\"" + program + "\"" + (arguments.empty() ? "" : " " + arguments);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        return CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &startup, &started) != 0;
    }

    HWND FindWindowOfPanel() const {
        struct Search {
            DWORD pid;
            HWND found;
        } search{process.dwProcessId, nullptr};
        EnumWindows(
            [](HWND hwnd, LPARAM param) -> BOOL {
                auto* s = reinterpret_cast<Search*>(param);
                DWORD pid = 0;
                GetWindowThreadProcessId(hwnd, &pid);
                if (pid == s->pid && IsWindowVisible(hwnd) &&
                    (GetWindowLongW(hwnd, GWL_STYLE) & WS_CAPTION) == WS_CAPTION) {
                    s->found = hwnd;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    int LogCount(const std::string& wanted) const {
        std::ifstream in(log);
        int count = 0;
        for (std::string line; std::getline(in, line);) {
            if (line == wanted) ++count;
        }
        return count;
    }

    COLORREF Pixel(int x, int y) const {
        HDC dc = GetDC(window);
        const COLORREF colour = GetPixel(dc, x, y);
        ReleaseDC(window, dc);
        return colour;
    }

    int CountColour(int x0, int y0, int x1, int y1, COLORREF wanted) const {
        HDC dc = GetDC(window);
        int count = 0;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) count += GetPixel(dc, x, y) == wanted;
        }
        ReleaseDC(window, dc);
        return count;
    }

    void Click(int x, int y) const {
        POINT point{x, y};
        ClientToScreen(window, &point);
        const int width = GetSystemMetrics(SM_CXSCREEN);
        const int height = GetSystemMetrics(SM_CYSCREEN);
        INPUT inputs[3] = {};
        for (INPUT& input : inputs) {
            input.type = INPUT_MOUSE;
            input.mi.dx = MulDiv(point.x, 65535, width - 1);
            input.mi.dy = MulDiv(point.y, 65535, height - 1);
            input.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
        }
        inputs[1].mi.dwFlags |= MOUSEEVENTF_LEFTDOWN;
        inputs[2].mi.dwFlags |= MOUSEEVENTF_LEFTUP;
        SendInput(3, inputs, sizeof(INPUT));
    }

    static COLORREF ColourOf(const std::string& hex) {
        const unsigned long rgb = std::stoul(hex, nullptr, 16);
        return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    }

    /// Runs one scenario line; returns an empty text or what failed.
    std::string Step(const std::string& line) {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        std::string rest;
        std::getline(words, rest);
        if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        if (verb == "start") {
            mark = NowMs();
            return Start(rest, process, panel) ? "" : "the panel did not start";
        }
        if (verb == "noop-process") {
            PROCESS_INFORMATION noop{};
            char self[MAX_PATH];
            GetModuleFileNameA(nullptr, self, MAX_PATH);
            mark = NowMs();
            if (!Start("--noop", noop, self)) return "cannot start a program";
            WaitForSingleObject(noop.hProcess, INFINITE);
            CloseHandle(noop.hProcess);
            CloseHandle(noop.hThread);
            outcome_limit_ms = std::max(outcome_limit_ms, 2 * (NowMs() - mark));
            return "";
        }
        if (verb == "window") {
            if (!Until([&] { return (window = FindWindowOfPanel()) != nullptr; }, kWindowLimitMs)) {
                return "no window";
            }
            outcome_limit_ms = std::max(outcome_limit_ms, NowMs() - mark);
            return "";
        }
        if (verb == "use") {
            std::istringstream(rest) >> fifo >> log;
            return "";
        }
        if (verb == "board") {
            mark = NowMs();
            std::ofstream out(fifo);
            out << rest << '\n';
            return out ? "" : "cannot command the board";
        }
        if (verb == "click") {
            int x = 0, y = 0;
            std::istringstream(rest) >> x >> y;
            mark = NowMs();
            Click(x, y);
            return "";
        }
        if (verb == "log" || verb == "log-stays") {
            int count = 0;
            std::istringstream numbers(rest);
            numbers >> count;
            std::string text;
            std::getline(numbers, text);
            if (!text.empty() && text[0] == ' ') text.erase(0, 1);
            if (verb == "log") {
                return Until([&] { return LogCount(text) >= count; })
                           ? ""
                           : "the board's log has \"" + text + "\" " +
                                 std::to_string(LogCount(text)) + " times";
            }
            const std::size_t slash = text.rfind(" / ");
            const double ms = std::stod(text.substr(slash + 3));
            text.resize(slash);
            Until([&] { return LogCount(text) > count; }, ms);
            const int seen = LogCount(text);
            return seen <= count
                       ? ""
                       : "the board's log has \"" + text + "\" " + std::to_string(seen) + " times";
        }
        if (verb == "colour") {
            int x = 0, y = 0;
            std::string hex;
            std::istringstream(rest) >> x >> y >> hex;
            const COLORREF wanted = ColourOf(hex);
            if (Until([&] { return Pixel(x, y) == wanted; })) return "";
            char seen[16];
            const COLORREF c = Pixel(x, y);
            std::snprintf(seen, sizeof seen, "%02X%02X%02X", GetRValue(c), GetGValue(c),
                          GetBValue(c));
            return std::string("the point shows ") + seen;
        }
        if (verb == "colour-count") {
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0, least = 0;
            std::string hex;
            std::istringstream(rest) >> x0 >> y0 >> x1 >> y1 >> hex >> least;
            const COLORREF wanted = ColourOf(hex);
            if (Until([&] { return CountColour(x0, y0, x1, y1, wanted) >= least; })) return "";
            return "only " + std::to_string(CountColour(x0, y0, x1, y1, wanted)) + " pixels";
        }
        if (verb == "responsive") {
            const UINT ms = static_cast<UINT>(std::stoul(rest));
            DWORD_PTR result = 0;
            mark = NowMs();
            return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, ms, &result) != 0
                       ? ""
                       : "the window did not answer within " + rest + " ms";
        }
        if (verb == "sleep") {
            Sleep(static_cast<DWORD>(std::stoul(rest)));
            return "";
        }
        if (verb == "quit") {
            quit = true;
            mark = NowMs();
            PostMessageW(window, WM_CLOSE, 0, 0);
            return WaitForSingleObject(process.hProcess, 20000) == WAIT_OBJECT_0
                       ? ""
                       : "the panel did not end";
        }
        return "unknown step";
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    if (argc == 2 && std::string(argv[1]) == "--noop") return 0;
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: windows_panel_driver PANEL.exe BOARD_FIFO BOARD_LOG SCENARIO\n");
        return 2;
    }
    Driver driver;
    driver.panel = argv[1];
    driver.fifo = argv[2];
    driver.log = argv[3];
    std::ifstream scenario(argv[4]);
    for (std::string line; std::getline(scenario, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::string failed = driver.Step(line);
        const double step_ms = NowMs() - driver.mark;
        // A dead panel is the cause of whatever the step found amiss.
        if (const std::string dead = driver.Alive(); !dead.empty()) failed = dead;
        if (!failed.empty()) {
            std::printf("FAIL %s: %s\n", line.c_str(), failed.c_str());
            std::fflush(stdout);
            return 1;
        }
        std::printf("ok %s: %.1f ms\n", line.c_str(), step_ms);
        std::fflush(stdout);
    }
    return 0;
}
