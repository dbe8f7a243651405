// SPDX-License-Identifier: MIT
#include "check.h"

#include <cstdio>
#include <exception>

namespace check {
namespace {

struct Case {
    const char* name;
    CaseFunction function;
};

std::vector<Case>& Cases() {
    static std::vector<Case> cases;
    return cases;
}

/// Thrown by Fail() to end the case; it has been reported already.
struct CaseFailed {};

std::vector<std::string>& MutableArguments() {
    static std::vector<std::string> arguments;
    return arguments;
}

}  // namespace

const std::vector<std::string>& Arguments() {
    return MutableArguments();
}

Register::Register(const char* name, CaseFunction function) {
    Cases().push_back(Case{name, function});
}

void Fail(const char* file, int line, const std::string& what) {
    std::printf("  %s:%d: %s\n", file, line, what.c_str());
    throw CaseFailed{};
}

}  // namespace check

int main(int argc, char** argv) {
    check::MutableArguments().assign(argv + 1, argv + argc);
    int failed = 0;
    for (const auto& [name, function] : check::Cases()) {
        bool passed = false;
        try {
            function();
            passed = true;
        } catch (const check::CaseFailed&) {
        } catch (const std::exception& error) {
            std::printf("  exception: %s\n", error.what());
        }
        std::printf("%s: %s\n", passed ? "PASS" : "FAIL", name);
        std::fflush(stdout);
        failed += passed ? 0 : 1;
    }
    std::printf("%d of %zu cases failed\n", failed, check::Cases().size());
    return failed == 0 ? 0 : 1;
}
