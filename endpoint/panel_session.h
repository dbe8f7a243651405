// SPDX-License-Identifier: MIT
// The panel's side of one client's conversation, whatever carries its bytes (a Unix socket, a
// named pipe): the lines it sent, whether it said HELLO and asks for input reports, and the
// answer to each line.
#pragma once

#include <string>

#include "endpoint/panel_protocol.h"
#include "endpoint/panel_server.h"

namespace endpoint {

struct Session {
    LineSplitter splitter;
    bool greeted = false;
    bool watching = false;
};

/// Does what @p line asks of the panel through @p handlers and returns the answer line. The
/// handlers may end the server, and @p session with it: nothing of @p session is touched after
/// a handler ran. @p pid is the panel's process ID, for the HELLO answer.
std::string AnswerLine(Session& session, const LineSplitter::Line& line,
                       const PanelServer::Handlers& handlers, long pid);

}  // namespace endpoint
