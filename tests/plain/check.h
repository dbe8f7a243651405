// SPDX-License-Identifier: MIT
// A few checks for tests that build where no Qt is (the Windows cross build): cases register
// themselves, a failed check ends its case, and the program's status says whether all passed.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace check {

using CaseFunction = void (*)();

/// Adds a case to the program's list; TEST_CASE does it.
struct Register {
    Register(const char* name, CaseFunction function);
};

/// The program's arguments, its name left out.
const std::vector<std::string>& Arguments();

/// Records a failed check and ends the running case.
[[noreturn]] void Fail(const char* file, int line, const std::string& what);

template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};

template <typename T>
std::string Show(const T& value) {
    std::ostringstream text;
    if constexpr (std::is_same_v<T, std::uint8_t>) {
        text << std::hex << static_cast<int>(value);
    } else if constexpr (IsVector<T>::value) {
        text << '{';
        for (std::size_t i = 0; i < value.size(); ++i) text << (i ? " " : "") << Show(value[i]);
        text << '}';
    } else if constexpr (std::is_enum_v<T>) {
        text << static_cast<long long>(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        text << '"' << value << '"';
    } else {
        text << value;
    }
    return text.str();
}

}  // namespace check

#define TEST_CASE(name)                                    \
    static void name();                                    \
    static const check::Register name##_case(#name, name); \
    static void name()

#define CHECK(condition)                                                            \
    do {                                                                            \
        if (!(condition)) check::Fail(__FILE__, __LINE__, "CHECK(" #condition ")"); \
    } while (false)

#define CHECK_EQ(actual, expected)                                                            \
    do {                                                                                      \
        const auto& actual_value = (actual);                                                  \
        const auto& expected_value = (expected);                                              \
        if (!(actual_value == expected_value)) {                                              \
            check::Fail(__FILE__, __LINE__,                                                   \
                        #actual " is " + check::Show(actual_value) + ", not " #expected " " + \
                            check::Show(expected_value));                                     \
        }                                                                                     \
    } while (false)
