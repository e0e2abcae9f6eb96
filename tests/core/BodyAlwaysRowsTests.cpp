// The rows a type always has: present whatever the body holds, with an empty
// value when the body gives an empty string, and with their stand-in text when
// it gives nothing. Detections and screens look them up by label, so a row
// that vanished for an empty value would read as "absent".

#include "BodyTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace {

// One expected row of one decoded event. A body that must yield two rows appears twice under
// different names, as with GroupAddEmptyGroup and GroupAddEmptyMember, so a failure points at a
// single label. The views refer to string literals, so nothing here owns text.
struct AlwaysCase {
    // Becomes the test's name, so it must be unique in the table and hold only letters, digits and
    // underscores.
    std::string_view name;
    std::string_view type;
    std::string_view body;
    std::string_view label;
    // An empty string here demands a row whose value is empty, which is not the same as no row.
    std::string_view value;
};

constexpr std::string_view kDash = "\u2014";

const AlwaysCase kAlwaysCases[] = {
    // Process and memory events.
    {"ExitStatus", "exit", R"({})", "Status", "exit 0"},
    {"Signal", "signal", R"({})", "Signal", "signal 0 (0)"},
    {"GetTaskType", "get_task", R"({})", "Type", kDash},
    {"GetTaskReadType", "get_task_read", R"({})", "Type", kDash},
    {"GetTaskInspectType", "get_task_inspect", R"({})", "Type", kDash},
    {"GetTaskNameType", "get_task_name", R"({})", "Type", kDash},
    {"SuspendResumeType", "proc_suspend_resume", R"({})", "Type", kDash},
    {"MmapProtection", "mmap", R"({})", "Protection", "---"},
    {"MprotectProtection", "mprotect", R"({})", "Protection", "---"},
    // File events.
    {"OpenFlags", "open", R"({})", "Flags", "0x0"},
    {"CloseModified", "close", R"({})", "Modified", "no"},
    {"SetmodeMode", "setmode", R"({})", "Mode", "0"},
    {"SetownerOwner", "setowner", R"({"uid":4294967295,"gid":3999999991})", "Owner",
        "unset (-1) : 3999999991"},
    {"SetaclOperation", "setacl", R"({})", "Operation", "set"},
    {"SetextattrEmptyAttribute", "setextattr", R"({"extattr":""})", "Attribute", ""},
    {"DeleteextattrEmptyAttribute", "deleteextattr", R"({"extattr":""})", "Attribute", ""},
    {"GetextattrEmptyAttribute", "getextattr", R"({"extattr":""})", "Attribute", ""},
    {"GetextattrNoAttribute", "getextattr", R"({})", "Attribute", "?"},
    // Authentication and account events.
    {"AuthenticationMethod", "authentication", R"({})", "Method", kDash},
    {"OpensshResult", "openssh_login", R"({})", "Result", kDash},
    {"GroupAddEmptyGroup", "od_group_add", R"({"group_name":"","member":{"member_value":{"name":""}}})",
        "Group", ""},
    {"GroupAddEmptyMember", "od_group_add", R"({"group_name":"","member":{"member_value":{"name":""}}})",
        "Member", ""},
    {"GroupRemoveEmptyGroup", "od_group_remove", R"({"group_name":"","member":{"member_value":""}})", "Group",
        ""},
    {"GroupRemoveEmptyMember", "od_group_remove", R"({"group_name":"","member":{"member_value":""}})",
        "Member", ""},
    {"GroupAddNoMember", "od_group_add", R"({})", "Member", "?"},
    {"GroupSetEmptyGroup", "od_group_set", R"({"group_name":""})", "Group", ""},
    {"AttributeAddEmptyName", "od_attribute_value_add", R"({"attribute_name":""})", "Attribute", ""},
    {"AttributeRemoveEmptyName", "od_attribute_value_remove", R"({"attribute_name":""})", "Attribute", ""},
    {"AttributeSetEmptyName", "od_attribute_set", R"({"attribute_name":""})", "Attribute", ""},
    {"AttributeSetNoName", "od_attribute_set", R"({})", "Attribute", "?"},
    // Security, system and IPC events.
    {"BtmAddItemType", "btm_launch_item_add", R"({})", "Item type", kDash},
    {"BtmRemoveItemType", "btm_launch_item_remove", R"({"item":{}})", "Item type", kDash},
    {"MalwareDetectedEmpty", "xp_malware_detected", R"({"malware_identifier":""})", "Malware", ""},
    {"MalwareRemediatedEmpty", "xp_malware_remediated", R"({"malware_identifier":""})", "Malware", ""},
    {"ProfileAddEmptyName", "profile_add", R"({"profile":{"display_name":"","identifier":"x"}})", "Profile",
        ""},
    {"ProfileRemoveNoProfile", "profile_remove", R"({})", "Profile", "?"},
    {"ProfileSource", "profile_add", R"({})", "Source", kDash},
    {"KextloadEmptyIdentifier", "kextload", R"({"identifier":""})", "Identifier", ""},
    {"KextunloadEmptyIdentifier", "kextunload", R"({"identifier":""})", "Identifier", ""},
    {"MountEmptySource", "mount", R"({"statfs":{"f_mntfromname":""}})", "Mounted from", ""},
    {"UnmountEmptySource", "unmount", R"({"statfs":{"f_mntfromname":""}})", "Mounted from", ""},
    {"RemountNoStatfs", "remount", R"({})", "Mounted from", "?"},
    {"IokitEmptyClass", "iokit_open", R"({"user_client_class":""})", "User client class", ""},
    {"XpcEmptyService", "xpc_connect", R"({"service_name":""})", "Service", ""},
    {"CheckInEmptyService", "bootstrap_check_in", R"({"service_name":""})", "Service", ""},
    {"LookUpEmptyService", "bootstrap_look_up", R"({"service_name":""})", "Service", ""},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// AlwaysCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const AlwaysCase& c, std::ostream* os)
{
    *os << c.type << " " << c.body;
}

class BodyAlwaysRows : public ::testing::TestWithParam<AlwaysCase> { };

// Checks presence first and the value second, so a vanished row and a wrong text give different
// failures. Other rows of the event are not looked at.
TEST_P(BodyAlwaysRows, RowIsThereWithItsValue)
{
    const AlwaysCase& c = GetParam();
    const ESEvent event = BodyTest::decode(c.type, c.body);
    const auto value = event.field(c.label);
    // Has to be an ASSERT: it leaves the test before the next line dereferences an empty optional.
    ASSERT_TRUE(value.has_value()) << c.type << " " << c.body << " has no " << c.label << " row";
    EXPECT_EQ(*value, c.value);
}

// Copies the name into a std::string, the type GoogleTest expects from a name generator.
INSTANTIATE_TEST_SUITE_P(Bodies, BodyAlwaysRows, ::testing::ValuesIn(kAlwaysCases),
    [](const ::testing::TestParamInfo<AlwaysCase>& info) { return std::string(info.param.name); });

} // namespace
