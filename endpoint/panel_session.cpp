// SPDX-License-Identifier: MIT
#include "endpoint/panel_session.h"

namespace endpoint {
namespace {

/// An ERR line from "<code> <text>".
std::string ErrLineOf(const std::string& code_and_text) {
    const std::size_t space = code_and_text.find(' ');
    if (space == std::string::npos) return ErrLine(code_and_text, "");
    return ErrLine(code_and_text.substr(0, space), code_and_text.substr(space + 1));
}

}  // namespace

std::string AnswerLine(Session& session, const LineSplitter::Line& line,
                       const PanelServer::Handlers& handlers, long pid) {
    if (line.bad) return ErrLineOf(line.text);
    const Request request = ParseRequest(line.text);
    switch (request.kind) {
        case Request::Kind::Bad:
            return ErrLineOf(request.error);
        case Request::Kind::Hello:
            if (request.version != kProtocolVersion) {
                return ErrLine("version", "this panel speaks version 1");
            }
            session.greeted = true;
            return OkLine("rgb-led-control " + std::to_string(kProtocolVersion) + " pid " +
                          std::to_string(pid));
        case Request::Kind::Write:
        case Request::Kind::Raise:
        case Request::Kind::Watch:
            break;
    }
    if (!session.greeted) return ErrLine("hello-first", "say HELLO 1 first");
    if (request.kind == Request::Kind::Watch) {
        session.watching = true;
        return OkLine("watching");
    }
    if (request.kind == Request::Kind::Raise) {
        if (handlers.raise) handlers.raise(request.token);
        return OkLine();
    }
    const std::string refusal =
        handlers.write ? handlers.write(request.report) : std::string("refused no window");
    return refusal.empty() ? OkLine() : ErrLineOf(refusal);
}

}  // namespace endpoint
