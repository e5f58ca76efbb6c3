// SPDX-License-Identifier: BSD-3-Clause
// Which temporary files a run may remove: those whose writer is provably gone.
#include <gtest/gtest.h>

#include <string>

#include "files/temporary_name.h"

namespace o3avk {
namespace {

enum class verdict { not_temporary, kept, removed };

const std::string boot = "9336d75d7c07420690cc768da4007247";
const std::string other_boot = "0000000000000000000000000000000a";
const writer_identity self{boot, "4026531836", 100, "vm"};

bool only_200_exists(long pid) { return pid == 200; }

verdict judge(const std::string& entry, double seconds_before_run, const writer_identity& who = self) {
    const auto owner = temporary_owner_of(entry, "out.dat", who.host);
    if (!owner) return verdict::not_temporary;
    return provably_abandoned(*owner, who, seconds_before_run, only_200_exists) ? verdict::removed : verdict::kept;
}

TEST(TemporaryName, OnlyAWriterProvablyGoneLosesItsFile) {
    constexpr double hour = 3600, day = 24 * hour;
    const std::string here = "out.dat.tmp." + boot + ".4026531836.";
    struct entry_case {
        std::string entry;
        double age;
        verdict expected;
    };
    const entry_case cases[] = {
        {here + "300.abcdefgh", 1, verdict::removed},
        {here + "300.abcdefgh", -1, verdict::kept},  // changed since the run started
        {here + "200.abcdefgh", hour, verdict::kept},  // its writer lives
        {here + "100.abcdefgh", hour, verdict::kept},  // this process's id
        {"out.dat.tmp." + other_boot + ".4026531836.300.abcdefgh", hour, verdict::kept},  // another machine or boot
        {"out.dat.tmp." + boot + ".4026532001.300.abcdefgh", hour, verdict::kept},       // another PID namespace
        {here + "300.abcdefg", hour, verdict::not_temporary},
        {here + "300.abcdefgh.x", hour, verdict::not_temporary},
        {here + "3x0.abcdefgh", hour, verdict::not_temporary},
        {"out.dat.tmp.unknown.300.abcdefgh", day * 2, verdict::not_temporary},
        {"other.dat.tmp." + boot + ".4026531836.300.abcdefgh", hour, verdict::not_temporary},
        {"out.dat", hour, verdict::not_temporary},
        // The earlier form: this host's exact name, and a day old.
        {"out.dat.tmp-vm-300-abcdefgh", day * 2, verdict::removed},
        {"out.dat.tmp-vm-300-abcdefgh", hour, verdict::kept},
        {"out.dat.tmp-vm-200-abcdefgh", day * 2, verdict::kept},
        {"out.dat.tmp-vm-424242-300-abcdefgh", day * 2, verdict::not_temporary},  // the host vm-424242's
        {"out.dat.tmp-vmx-300-abcdefgh", day * 2, verdict::not_temporary},
    };
    for (const entry_case& c : cases) EXPECT_EQ(judge(c.entry, c.age), c.expected) << c.entry;

    // Seen from the host vm-424242, the host vm's files are not its own either.
    writer_identity longer = self;
    longer.host = "vm-424242";
    EXPECT_EQ(judge("out.dat.tmp-vm-424242-abcdefgh", day * 2, longer), verdict::not_temporary);  // vm, PID 424242
    EXPECT_EQ(judge("out.dat.tmp-vm-424242-300-abcdefgh", day * 2, longer), verdict::removed);

    // Without a known identity nothing in the current form is provably gone.
    writer_identity unknown = self;
    unknown.boot.clear();
    EXPECT_EQ(judge(here + "300.abcdefgh", hour, unknown), verdict::kept);
}

TEST(TemporaryName, ANewNameNamesItsWriterAndNeverRepeats) {
    const std::string name = new_temporary_name("dir/out.dat", self);
    ASSERT_EQ(name.rfind("dir/out.dat.tmp." + boot + ".4026531836.100.", 0), 0u) << name;
    const auto owner = temporary_owner_of(name.substr(4), "out.dat", "vm");
    ASSERT_TRUE(owner);
    EXPECT_FALSE(owner->earlier_form);
    EXPECT_EQ(owner->boot, boot);
    EXPECT_EQ(owner->pid_namespace, "4026531836");
    EXPECT_EQ(owner->pid, 100);
    EXPECT_NE(new_temporary_name("dir/out.dat", self), name);

    writer_identity unknown = self;
    unknown.pid_namespace.clear();
    const std::string anonymous = new_temporary_name("out.dat", unknown);
    EXPECT_EQ(anonymous.rfind("out.dat.tmp.unknown.100.", 0), 0u) << anonymous;
    EXPECT_FALSE(temporary_owner_of(anonymous, "out.dat", "vm"));
}

// Every name a file system of 255-byte names accepts gets a temporary name
// that fits, whose writer the clean-up still recognises; a name with room
// for the whole keeps it.
TEST(TemporaryName, EveryAcceptedNameGetsATemporaryNameThatFits) {
    writer_identity longest = self;
    longest.pid_namespace = "18446744073709551615";
    longest.pid = 4194304;
    const std::string accented = "\xc3\xa9";  // two bytes, never split
    for (const std::string& name : {std::string("out.dat"), std::string(177, 'a'), std::string(178, 'a'),
                                    std::string(255, 'a'), std::string(159, 'a') + accented + std::string(90, 'b')}) {
        SCOPED_TRACE(name.size());
        const std::string stem = temporary_stem(name, 255);
        const std::string temporary = new_temporary_name("dir/" + name, longest, 255).substr(4);
        EXPECT_LE(temporary.size(), 255u);
        EXPECT_EQ(temporary.rfind(stem + ".tmp.", 0), 0u);
        EXPECT_EQ(stem == name, name.size() <= 177);
        const auto owner = temporary_owner_of(temporary, stem, "vm");
        ASSERT_TRUE(owner);
        EXPECT_EQ(owner->pid, 4194304);
        if (stem != name) {
            ASSERT_EQ(stem.substr(stem.size() - 17, 1), "~");
            const std::size_t kept = stem.size() - 17;
            EXPECT_EQ(name.substr(0, kept), stem.substr(0, kept));
            EXPECT_NE(static_cast<unsigned char>(name[kept]) & 0xC0, 0x80) << "a character split at " << kept;
        }
    }
    // Names that share their beginning get stems of their own.
    EXPECT_NE(temporary_stem(std::string(200, 'a') + "1", 255), temporary_stem(std::string(200, 'a') + "2", 255));
}

}  // namespace
}  // namespace o3avk
