// SPDX-License-Identifier: MIT
#include "access_facts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace board {
namespace {

/// Where udev reads rules from, the administrator's and the runtime's first.
constexpr const char* kRulesDirectories[] = {"/etc/udev/rules.d", "/run/udev/rules.d",
                                             "/usr/lib/udev/rules.d", "/lib/udev/rules.d",
                                             "/usr/local/lib/udev/rules.d"};

bool RuleInstalled() {
    for (const char* dir : kRulesDirectories) {
        struct stat st{};
        const std::string rule = std::string(dir) + "/" + kUdevRuleName;
        if (::stat(rule.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
    }
    return false;
}

std::vector<gid_t> SupplementaryGroups() {
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return {};
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    groups.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return groups;
}

}  // namespace

bool ProcessHasGroup(gid_t gid, gid_t effective, const std::vector<gid_t>& supplementary) {
    return effective == gid ||
           std::find(supplementary.begin(), supplementary.end(), gid) != supplementary.end();
}

bool GroupListsUser(const group& entry, const passwd& user) {
    if (user.pw_gid == entry.gr_gid) return true;
    for (char** member = entry.gr_mem; member != nullptr && *member != nullptr; ++member) {
        if (std::string(*member) == user.pw_name) return true;
    }
    return false;
}

AccessFacts SystemAccessFacts(const std::string& path) {
    AccessFacts facts;
    facts.rule_installed = RuleInstalled();
    const passwd* user = ::getpwuid(::geteuid());
    if (user != nullptr) facts.user = user->pw_name;
    const group* entry = ::getgrnam(kAccessGroup);
    if (entry == nullptr) return facts;
    facts.group_exists = true;
    const gid_t gid = entry->gr_gid;
    facts.user_in_group = user != nullptr && GroupListsUser(*entry, *user);
    facts.process_in_group = ProcessHasGroup(gid, ::getegid(), SupplementaryGroups());
    struct stat st{};
    facts.node_in_group = ::stat(path.c_str(), &st) == 0 && st.st_gid == gid;
    return facts;
}

}  // namespace board
