// SPDX-License-Identifier: MIT
// A stand-in panel for the tests: serves the endpoint of the board named on its command line
// until it is killed, and says "serving" once it does.
#include <cstdio>

#include "board/poll_event_loop.h"
#include "endpoint/panel_server.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    board::PollEventLoop loop;
    endpoint::PanelServer server(loop,
                                 {[](const board::ControlReport::Bytes&) { return std::string(); },
                                  [](const std::string&) {}});
    if (server.Serve(argv[1]) != endpoint::PanelServer::Outcome::Serving) return 1;
    std::puts("serving");
    std::fflush(stdout);
    loop.Run();
    return 0;
}
