/*
 * Feeds JSON bodies of process and memory events through the decoder and compares each decoded
 * event with a wanted result. Every row of the table becomes one parameterised test, which passes
 * the row's type and body to BodyTest::decode and hands the event to BodyTest::expectMatches. The
 * same table leaves through processCases(), so that the dispatch tests can check type and label
 * coverage against it. A new row therefore counts in both places.
 */
#include "BodyTestSupport.h"

namespace {

using BodyTest::Case;

// Process and memory bodies. The process tree reads "Status" of exit; the
// per-type checks read "Signal", "Type" and the setuid detail.
const Case kCases[] = {
    {"exec_full", "exec",
        R"({"target":{"executable":{"path":"/bin/ls"},"audit_token":{"pid":41}},
         "args":["ls","-l"],"env":["PATH=/usr/bin","DYLD_INSERT_LIBRARIES=/tmp/x.dylib"],
         "cwd":{"path":"/tmp"},"dyld_exec_path":"/bin/ls","script":null})",
        {.detail = "ls -l",
            .fields = {{"Working directory", "/tmp"}, {"dyld exec path", "/bin/ls"},
                {"DYLD environment", "DYLD_INSERT_LIBRARIES=/tmp/x.dylib"}, {"Environment", "2 variables"}},
            .paths = {"/bin/ls"},
            .args = {"ls", "-l"},
            .dyldEnv = {"DYLD_INSERT_LIBRARIES=/tmp/x.dylib"},
            .cwd = "/tmp",
            .targetPID = 41}},
    {"exec_script_and_mixed_env", "exec",
        R"({"target":{"executable":{"path":"/bin/sh"},"audit_token":{"pid":5}},
         "args":["sh","/tmp/run.sh"],"script":{"path":"/tmp/run.sh"},
         "env":[1,"A=b","DYLD_X=1","dyld_lower=1",null,"DYLD_Y=2"],"cwd":"/Users/x"})",
        {.detail = "sh /tmp/run.sh",
            .fields = {{"Script", "/tmp/run.sh"}, {"Working directory", "/Users/x"},
                {"DYLD environment", "DYLD_X=1 DYLD_Y=2"}, {"Environment", "4 variables"}},
            .paths = {"/bin/sh", "/tmp/run.sh"},
            .args = {"sh", "/tmp/run.sh"},
            .dyldEnv = {"DYLD_X=1", "DYLD_Y=2"},
            .cwd = "/Users/x",
            .targetPID = 5}},
    {"exec_without_target_shows_script", "exec", R"({"script":{"path":"/tmp/s.sh"},"env":"PATH=/bin"})",
        {.detail = "/tmp/s.sh", .fields = {{"Script", "/tmp/s.sh"}}, .paths = {"/tmp/s.sh"}}},
    {"exec_target_without_args", "exec",
        R"({"target":{"executable":{"path":"/bin/date"},"audit_token":{"pid":9}},"args":[]})",
        {.detail = "/bin/date", .paths = {"/bin/date"}, .targetPID = 9}},
    {"exec_empty", "exec", R"({})", {}},
    {"fork", "fork", R"({"child":{"executable":{"path":"/bin/zsh"},"audit_token":{"pid":77}}})",
        {.detail = "child pid 77", .targetPID = 77}},
    {"fork_without_child", "fork", R"({})", {.detail = "child pid 0"}},
    {"exit_code", "exit", R"({"stat":256})", {.detail = "exit 1", .fields = {{"Status", "exit 1"}}}},
    {"exit_without_stat", "exit", R"({})", {.detail = "exit 0", .fields = {{"Status", "exit 0"}}}},
    {"exit_killed", "exit", R"({"stat":9})",
        {.detail = "killed by SIGKILL", .fields = {{"Status", "killed by SIGKILL"}}}},
    {"exit_core_dumped", "exit", R"({"stat":139})",
        {.detail = "killed by SIGSEGV (core dumped)",
            .fields = {{"Status", "killed by SIGSEGV (core dumped)"}}}},
    {"exit_stopped", "exit", R"({"stat":4991})", {.detail = "stopped", .fields = {{"Status", "stopped"}}}},
    {"signal", "signal",
        R"({"sig":9,"target":{"executable":{"path":"/bin/sleep"},"audit_token":{"pid":40}},
         "instigator":{"executable":{"path":"/bin/kill"},"audit_token":{"pid":3}}})",
        {.detail = "SIGKILL → sleep (40)",
            .fields = {{"Signal", "SIGKILL (9)"}},
            .targetPID = 40,
            .instigatorPID = 3}},
    {"signal_without_target", "signal", R"({"sig":15})",
        {.detail = "SIGTERM → ?", .fields = {{"Signal", "SIGTERM (15)"}}}},
    {"signal_empty", "signal", R"({"sig":"9"})",
        {.detail = "signal 0 → ?", .fields = {{"Signal", "signal 0 (0)"}}}},
    {"get_task", "get_task",
        R"({"type":0,"target":{"executable":{"path":"/usr/bin/vim"},"audit_token":{"pid":12}}})",
        {.detail = "task_for_pid → vim (12)", .fields = {{"Type", "task_for_pid"}}, .targetPID = 12}},
    {"get_task_read", "get_task_read", R"({"type":2})",
        {.detail = "identity_token → ?", .fields = {{"Type", "identity_token"}}}},
    {"get_task_inspect_without_type", "get_task_inspect", R"({})",
        {.detail = "— → ?", .fields = {{"Type", "—"}}}},
    {"get_task_name_out_of_table", "get_task_name", R"({"type":7})",
        {.detail = "7 → ?", .fields = {{"Type", "7"}}}},
    {"trace_unnamed_target", "trace", R"({"target":{"audit_token":{"pid":8}}})",
        {.detail = "→ ? (8)", .targetPID = 8}},
    {"remote_thread_create", "remote_thread_create",
        R"({"target":{"executable":{"path":"/Applications/Foo.app/Contents/MacOS/Foo"},"audit_token":{"pid":300}}})",
        {.detail = "→ Foo (300)", .targetPID = 300}},
    {"remote_thread_create_without_target", "remote_thread_create", R"({})", {.detail = "→ ?"}},
    {"proc_check", "proc_check",
        R"({"type":2,"flavor":0,"target":{"executable":{"path":"/bin/ps"},"audit_token":{"pid":5}}})",
        {.detail = "→ ps (5)", .fields = {{"Type", "2"}, {"Flavor", "0"}}, .targetPID = 5}},
    {"proc_check_empty", "proc_check", R"({})", {.detail = "→ ?"}},
    {"proc_suspend_resume", "proc_suspend_resume",
        R"({"type":0,"target":{"executable":{"path":"/opt/edr/agent"},"audit_token":{"pid":9}}})",
        {.detail = "suspend → agent (9)", .fields = {{"Type", "suspend"}}, .targetPID = 9}},
    {"proc_suspend_resume_without_type", "proc_suspend_resume", R"({})",
        {.detail = "— → ?", .fields = {{"Type", "—"}}}},
    {"proc_suspend_resume_out_of_table", "proc_suspend_resume", R"({"type":5})",
        {.detail = "5 → ?", .fields = {{"Type", "5"}}}},
    {"setuid", "setuid", R"({"uid":0})", {.detail = "setuid(0)", .fields = {{"UID", "0"}}}},
    {"seteuid_reads_uid", "seteuid", R"({"uid":501})",
        {.detail = "seteuid(501)", .fields = {{"EUID", "501"}}}},
    {"seteuid_prefers_euid", "seteuid", R"({"euid":7,"uid":3})",
        {.detail = "seteuid(7)", .fields = {{"EUID", "7"}}}},
    {"setgid", "setgid", R"({"uid":5,"gid":20})", {.detail = "setgid(20)", .fields = {{"GID", "20"}}}},
    {"setegid_reads_uid_before_gid", "setegid", R"({"uid":5,"gid":20})",
        {.detail = "setegid(5)", .fields = {{"EGID", "5"}}}},
    {"setegid_empty", "setegid", R"({})", {.detail = "setegid(0)", .fields = {{"EGID", "0"}}}},
    {"setreuid", "setreuid", R"({"ruid":501,"euid":0})", {.detail = "setreuid(501, 0)"}},
    {"setregid_empty", "setregid", R"({"ruid":3})", {.detail = "setregid(0, 0)"}},
    {"setregid", "setregid", R"({"rgid":20,"egid":80})", {.detail = "setregid(20, 80)"}},
    {"chdir", "chdir", R"({"target":{"path":"/tmp"}})", {.detail = "/tmp", .paths = {"/tmp"}}},
    {"chroot_empty", "chroot", R"({})", {}},
    {"pty_grant", "pty_grant", R"({"dev":268435458})", {.fields = {{"Device", "0x10000002"}}}},
    {"pty_grant_without_dev", "pty_grant", R"({})", {}},
    {"pty_close", "pty_close", R"({"dev":0})", {.fields = {{"Device", "0x0"}}}},
    {"mmap", "mmap",
        R"({"source":{"path":"/usr/lib/libz.dylib"},"protection":5,"max_protection":7,"flags":2})",
        {.detail = "r-x /usr/lib/libz.dylib",
            .fields = {{"Protection", "r-x"}, {"Max protection", "rwx"}, {"Flags", "0x2"}},
            .paths = {"/usr/lib/libz.dylib"}}},
    {"mmap_empty", "mmap", R"({})", {.detail = "--- ", .fields = {{"Protection", "---"}}}},
    {"mprotect", "mprotect", R"({"protection":3,"address":4096,"size":16384})",
        {.detail = "rw- at 0x1000",
            .fields = {{"Protection", "rw-"}, {"Address", "0x1000"}, {"Size", "16384 bytes"}}}},
    {"mprotect_high_address", "mprotect", R"({"protection":7,"address":18446744073709551615})",
        {.detail = "rwx at 0xffffffffffffffff",
            .fields = {{"Protection", "rwx"}, {"Address", "0xffffffffffffffff"}}}},
    {"mprotect_empty", "mprotect", R"({})", {.detail = "--- at ?", .fields = {{"Protection", "---"}}}},
};

// Each run takes one row of kCases. The rows name only the members of the wanted result that they
// care about, and the rest keep their default values. Because these are designated initializers, a
// new row must name its members in their declared order: detail, fields, paths, args, dyldEnv,
// cwd, targetPID, instigatorPID. Many types have a second row with an empty body, which fixes what
// the decoder yields when nothing is there: exit gives "exit 0", pty_grant gives no row at all,
// and mmap gives "--- " with its trailing space because the path is empty.
class ProcessBodies : public ::testing::TestWithParam<Case> { };

// Some rows pin down choices that are easy to break. In exec_script_and_mixed_env the env list has
// six entries, but the number and the null are skipped, so the count is 4; only the entries
// starting with upper-case DYLD_ reach dyldEnv, so dyld_lower=1 is counted but not listed. seteuid
// prefers euid to uid, and setegid takes uid before gid, so uid 5 with gid 20 gives 5, while
// setgid reads gid and gives 20.
TEST_P(ProcessBodies, Decodes)
{
    // Numbers in the bodies must be JSON numbers: signal_empty sends "9" as a string and expects
    // signal 0. Large values must stay unsigned, since mprotect_high_address sends
    // 18446744073709551615, the highest 64-bit value, and expects sixteen hex f digits.
    const Case& c = GetParam();
    // A zero and a missing number are different for some types: pty_close with dev 0 wants the row
    // "0x0", while pty_grant without dev wants no row. The status 139 is 128 + 11, the core-dump
    // bit plus SIGSEGV, and 4991 is 0x137f, whose low seven bits are all set and mean stopped.
    BodyTest::expectMatches(BodyTest::decode(c.type, c.body), c.want);
}

// GoogleTest needs the names from caseName to be unique within the suite and made of letters,
// digits and underscores, so the first member of each row has to follow that rule.
INSTANTIATE_TEST_SUITE_P(Table, ProcessBodies, ::testing::ValuesIn(kCases), BodyTest::caseName);

} // namespace

// Defined outside the unnamed namespace because other test files call it, while kCases itself
// stays private to this one. The span refers to an array with static storage, so it stays valid
// until the program ends. Call it from test bodies, not from another file's static initializers,
// which may run before kCases is built.
std::span<const BodyTest::Case> BodyTest::processCases()
{
    return kCases;
}
