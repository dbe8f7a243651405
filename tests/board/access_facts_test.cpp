// SPDX-License-Identifier: MIT
// Which groups count for a refused node's advice on a system with udev: this session's (its
// effective group as well as its supplementary ones) and a new login's (the group's members
// and the users whose login group it is).
#include "board/linux/access_facts.h"

#include <QtTest>

namespace {

constexpr gid_t kPlugdev = 46;
constexpr gid_t kUsers = 100;
constexpr gid_t kTester = 1000;

}  // namespace

class AccessFactsTest : public QObject {
    Q_OBJECT
private slots:
    void thisSessionsGroups_data() {
        QTest::addColumn<gid_t>("effective");
        QTest::addColumn<QList<gid_t>>("supplementary");
        QTest::addColumn<bool>("has");
        QTest::newRow("supplementary") << kTester << QList<gid_t>{kUsers, kPlugdev} << true;
        // After `newgrp plugdev`, as the advice suggests: the group is the effective one.
        QTest::newRow("effective, after newgrp") << kPlugdev << QList<gid_t>{kTester} << true;
        QTest::newRow("effective, no supplementary groups") << kPlugdev << QList<gid_t>{} << true;
        QTest::newRow("neither") << kTester << QList<gid_t>{kUsers} << false;
        QTest::newRow("none at all") << kTester << QList<gid_t>{} << false;
    }
    void thisSessionsGroups() {
        QFETCH(gid_t, effective);
        QFETCH(QList<gid_t>, supplementary);
        QFETCH(bool, has);
        const std::vector<gid_t> groups(supplementary.begin(), supplementary.end());
        QCOMPARE(board::ProcessHasGroup(kPlugdev, effective, groups), has);
    }

    void aNewLoginsGroups_data() {
        QTest::addColumn<gid_t>("loginGroup");
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<bool>("listed");
        QTest::newRow("a member") << kTester << QStringList{"other", "tester"} << true;
        // Told to `adduser tester plugdev` it would already be there.
        QTest::newRow("the login group, no members") << kPlugdev << QStringList{} << true;
        QTest::newRow("the login group, other members") << kPlugdev << QStringList{"other"} << true;
        QTest::newRow("not a member") << kTester << QStringList{"other", "tester2"} << false;
        QTest::newRow("no members") << kTester << QStringList{} << false;
    }
    void aNewLoginsGroups() {
        QFETCH(gid_t, loginGroup);
        QFETCH(QStringList, members);
        QFETCH(bool, listed);
        std::vector<QByteArray> names;
        for (const QString& member : members) names.push_back(member.toUtf8());
        std::vector<char*> member_list;
        for (QByteArray& name : names) member_list.push_back(name.data());
        member_list.push_back(nullptr);
        char group_name[] = "plugdev";
        group entry{};
        entry.gr_name = group_name;
        entry.gr_gid = kPlugdev;
        entry.gr_mem = member_list.data();
        char user_name[] = "tester";
        passwd user{};
        user.pw_name = user_name;
        user.pw_uid = 1000;
        user.pw_gid = loginGroup;
        QCOMPARE(board::GroupListsUser(entry, user), listed);
    }
};

QTEST_GUILESS_MAIN(AccessFactsTest)
#include "access_facts_test.moc"
