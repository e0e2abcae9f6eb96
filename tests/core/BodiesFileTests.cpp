/*
 * Pins down how the JSON bodies of file events turn into a detail line, field rows and paths. A
 * table pairs an event type and a body with the wanted result, and one parameterised test sends
 * each entry through BodyTest::decode() and on to BodyTest::expectMatches(). The same table is
 * handed out by BodyTest::fileCases(), so a changed entry reaches the callers of that function
 * too. Entries with an empty or partial body fix what is shown when keys are missing, which
 * differs between event types.
 */
#include "BodyTestSupport.h"

namespace {

using BodyTest::Case;

// File bodies. The process tree reads "Modified" of close; the per-type
// checks read "Mode" of setmode, "Attribute" of deleteextattr and the paths
// in order (the destination last).
const Case kCases[] = {
    {"open", "open", R"({"file":{"path":"/etc/hosts"},"fflag":513})",
        {.detail = "/etc/hosts (read, create)",
            .fields = {{"Flags", "read, create"}},
            .paths = {"/etc/hosts"}}},
    {"open_unnamed_flags", "open", R"({"file":{"path":"/p"},"fflag":4})",
        {.detail = "/p (0x4)", .fields = {{"Flags", "0x4"}}, .paths = {"/p"}}},
    {"open_empty", "open", R"({})", {.detail = " (0x0)", .fields = {{"Flags", "0x0"}}}},
    {"close_modified", "close", R"({"target":{"path":"/tmp/f"},"modified":true,"was_mapped_writable":true})",
        {.detail = "/tmp/f (modified)",
            .fields = {{"Modified", "yes"}, {"Was mapped writable", "yes"}},
            .paths = {"/tmp/f"}}},
    {"close_without_modified", "close", R"({"target":"/tmp/g"})",
        {.detail = "/tmp/g", .fields = {{"Modified", "no"}}, .paths = {"/tmp/g"}}},
    {"close_empty", "close", R"({"modified":false,"was_mapped_writable":false})",
        {.fields = {{"Modified", "no"}}}},
    {"create_new_path", "create",
        R"({"destination_type":1,"destination":{"new_path":{"dir":{"path":"/tmp"},"filename":"new.txt","mode":420}}})",
        {.detail = "/tmp/new.txt", .fields = {{"Mode", "644"}}, .paths = {"/tmp/new.txt"}}},
    {"create_existing_file", "create",
        R"({"destination":{"existing_file":{"path":"/tmp/a"},"new_path":{"filename":"x","mode":384}}})",
        {.detail = "/tmp/a", .fields = {{"Mode", "600"}}, .paths = {"/tmp/a"}}},
    {"create_lone_name", "create", R"({"destination":{"new_path":{"filename":"x"}}})",
        {.detail = "/x", .paths = {"/x"}}},
    {"create_dir_with_slash", "create", R"({"destination":{"new_path":{"dir":"/","filename":"y","mode":0}}})",
        {.detail = "/y", .fields = {{"Mode", "0"}}, .paths = {"/y"}}},
    {"create_empty", "create", R"({})", {}},
    {"write", "write", R"({"target":{"path":"/tmp/w"}})", {.detail = "/tmp/w", .paths = {"/tmp/w"}}},
    {"truncate", "truncate", R"({"target":{"path":"/var/log/system.log"}})",
        {.detail = "/var/log/system.log", .paths = {"/var/log/system.log"}}},
    {"readdir", "readdir", R"({"target":{"path":"/Users"}})", {.detail = "/Users", .paths = {"/Users"}}},
    {"fsgetpath", "fsgetpath", R"({"target":{"path":"/a"}})", {.detail = "/a", .paths = {"/a"}}},
    {"dup", "dup", R"({"target":{"path":"/dev/null"}})", {.detail = "/dev/null", .paths = {"/dev/null"}}},
    {"stat", "stat", R"({"target":{"file_path":"/b"}})", {.detail = "/b", .paths = {"/b"}}},
    {"listextattr", "listextattr", R"({"target":{"path":"/c"}})", {.detail = "/c", .paths = {"/c"}}},
    {"setattrlist", "setattrlist", R"({"target":{"path":"/d"}})", {.detail = "/d", .paths = {"/d"}}},
    {"getattrlist", "getattrlist", R"({"target":{"path":"/e"}})", {.detail = "/e", .paths = {"/e"}}},
    {"searchfs", "searchfs", R"({"target":{"path":"/"}})", {.detail = "/", .paths = {"/"}}},
    {"unlink", "unlink", R"({"target":{"path":"/tmp/u"},"parent_dir":{"path":"/tmp"}})",
        {.detail = "/tmp/u", .paths = {"/tmp/u"}}},
    {"unlink_without_target", "unlink", R"({"target":7})", {}},
    {"utimes", "utimes", R"({"target":{"path":"/f"}})", {.detail = "/f", .paths = {"/f"}}},
    {"readlink", "readlink", R"({"source":{"path":"/var"}})", {.detail = "/var", .paths = {"/var"}}},
    {"rename_new_path", "rename",
        R"({"source":{"path":"/tmp/a"},"destination_type":1,"destination":{"new_path":{"dir":{"path":"/tmp"},"filename":"b"}}})",
        {.detail = "/tmp/a → /tmp/b", .paths = {"/tmp/a", "/tmp/b"}}},
    {"rename_existing_file", "rename",
        R"({"source":"/tmp/a","destination":{"existing_file":{"path":"/tmp/c"}}})",
        {.detail = "/tmp/a → /tmp/c", .paths = {"/tmp/a", "/tmp/c"}}},
    {"rename_without_destination", "rename", R"({"source":{"path":"/tmp/a"}})",
        {.detail = "/tmp/a", .paths = {"/tmp/a"}}},
    {"link", "link", R"({"source":{"path":"/tmp/a"},"target_dir":{"path":"/tmp/"},"target_filename":"h"})",
        {.detail = "/tmp/a ⇒ /tmp/h", .paths = {"/tmp/a", "/tmp/h"}}},
    {"link_name_only", "link", R"({"source":{"path":"/tmp/a"},"target_filename":"h"})",
        {.detail = "/tmp/a ⇒ h", .paths = {"/tmp/a", "h"}}},
    {"clone", "clone", R"({"source":{"path":"/a"},"target_dir":{"path":"/b"},"target_name":"c"})",
        {.detail = "/a → /b/c", .paths = {"/a", "/b/c"}}},
    {"clone_empty_name", "clone", R"({"source":{"path":"/a"},"target_dir":{"path":"/b"},"target_name":""})",
        {.detail = "/a → /b", .paths = {"/a", "/b"}}},
    {"copyfile_target_file", "copyfile",
        R"({"source":{"path":"/a"},"target_file":{"path":"/t"},"target_dir":{"path":"/d"},"target_name":"n","mode":493})",
        {.detail = "/a → /t", .fields = {{"Mode", "755"}}, .paths = {"/a", "/t"}}},
    {"copyfile_target_dir", "copyfile",
        R"({"source":{"path":"/a"},"target_dir":{"path":"/d"},"target_name":"n"})",
        {.detail = "/a → /d/n", .paths = {"/a", "/d/n"}}},
    {"exchangedata", "exchangedata", R"({"file1":{"path":"/x"},"file2":{"path":"/y"}})",
        {.detail = "/x ⇄ /y", .paths = {"/x", "/y"}}},
    {"exchangedata_one_file", "exchangedata", R"({"file2":{"path":"/y"}})",
        {.detail = "/y", .paths = {"/y"}}},
    {"setmode", "setmode", R"({"target":{"path":"/tmp/x"},"mode":420})",
        {.detail = "chmod 644 /tmp/x", .fields = {{"Mode", "644"}}, .paths = {"/tmp/x"}}},
    {"setmode_setuid", "setmode", R"({"target":{"path":"/tmp/x"},"mode":2541})",
        {.detail = "chmod 4755 /tmp/x", .fields = {{"Mode", "4755"}}, .paths = {"/tmp/x"}}},
    {"setmode_empty", "setmode", R"({})", {.detail = "chmod 0 ", .fields = {{"Mode", "0"}}}},
    {"setowner", "setowner", R"({"target":{"path":"/tmp/x"},"uid":0,"gid":20})",
        {.detail = "chown root:20 /tmp/x",
            .fields = {{"Owner", "root (0) : staff (20)"}},
            .paths = {"/tmp/x"}}},
    {"setowner_unknown_ids", "setowner", R"({"target":{"path":"/p"},"uid":7301,"gid":7302})",
        {.detail = "chown 7301:7302 /p", .fields = {{"Owner", "7301 : 7302"}}, .paths = {"/p"}}},
    {"setowner_unset_uid", "setowner", R"({"target":{"path":"/p"},"uid":4294967295,"gid":0})",
        {.detail = "chown —:0 /p", .fields = {{"Owner", "unset (-1) : wheel (0)"}}, .paths = {"/p"}}},
    {"setowner_empty", "setowner", R"({})",
        {.detail = "chown root:0 ", .fields = {{"Owner", "root (0) : wheel (0)"}}}},
    {"setflags", "setflags", R"({"target":{"path":"/f"},"flags":32768})",
        {.detail = "/f", .fields = {{"Flags", "0x8000"}}, .paths = {"/f"}}},
    {"setacl_clear", "setacl", R"({"target":{"path":"/f"},"set_or_clear":1})",
        {.detail = "/f", .fields = {{"Operation", "clear"}}, .paths = {"/f"}}},
    {"setacl_set", "setacl", R"({"target":{"path":"/f"},"set_or_clear":0})",
        {.detail = "/f", .fields = {{"Operation", "set"}}, .paths = {"/f"}}},
    {"setacl_empty", "setacl", R"({})", {.fields = {{"Operation", "set"}}}},
    {"setextattr", "setextattr", R"({"target":{"path":"/f"},"extattr":"com.apple.quarantine"})",
        {.detail = "/f [com.apple.quarantine]",
            .fields = {{"Attribute", "com.apple.quarantine"}},
            .paths = {"/f"}}},
    {"deleteextattr_empty", "deleteextattr", R"({})", {.detail = " [?]", .fields = {{"Attribute", "?"}}}},
    {"getextattr", "getextattr", R"({"target":{"path":"/g"},"extattr":"x"})",
        {.detail = "/g [x]", .fields = {{"Attribute", "x"}}, .paths = {"/g"}}},
    {"access", "access", R"({"target":{"path":"/f"},"mode":4})",
        {.detail = "/f", .fields = {{"Mode", "4"}}, .paths = {"/f"}}},
    {"access_empty", "access", R"({})", {}},
    {"lookup", "lookup", R"({"source_dir":{"path":"/"},"relative_target":"Library/x"})",
        {.detail = "/Library/x", .paths = {"/Library/x"}}},
    {"lookup_without_name", "lookup", R"({"source_dir":{"path":"/usr"}})",
        {.detail = "/usr", .paths = {"/usr"}}},
    {"fcntl", "fcntl", R"({"target":{"path":"/f"},"cmd":50})",
        {.detail = "/f", .fields = {{"Command", "50"}}, .paths = {"/f"}}},
    {"file_provider_materialize", "file_provider_materialize",
        R"({"instigator":{"executable":{"path":"/usr/libexec/fileproviderd"},"audit_token":{"pid":5}},
         "source":{"path":"/s"},"target":{"path":"/t"}})",
        {.detail = "/s", .paths = {"/s", "/t"}, .instigatorPID = 5}},
    {"file_provider_update", "file_provider_update", R"({"source":{"path":"/s"},"target_path":"/t"})",
        {.detail = "/s", .paths = {"/s", "/t"}}},
};

// Numbers in the table's bodies are decimal, but modes are wanted in octal: 420 becomes 644, 493
// becomes 755, and 2541, which is 2048 + 493, keeps its setuid bit as 4755. The flags of setflags
// are wanted in hex, 32768 as 0x8000. For open, 513 is 512 + 1 and reads "read, create", while 4
// has no name and falls back to 0x4. The command of fcntl stays decimal.
class FileBodies : public ::testing::TestWithParam<Case> { };

// The table also fixes how destinations are put together. Directory and name are joined by a
// single slash, so "/tmp/" with "h" gives /tmp/h and "/" with "y" gives /y. For create,
// existing_file wins over new_path for the path, yet the mode still comes from new_path (384,
// shown as 600). For copyfile, target_file wins over target_dir and target_name. Without a
// directory, create wants "/x" but link keeps the bare "h".
TEST_P(FileBodies, Decodes)
{
    // Members that an entry leaves out of its wanted result keep their defaults, so an entry
    // ending in {} describes a body that yields no detail text, fields or paths.
    const Case& c = GetParam();
    // Missing and zero are not the same for all types. Create shows no Mode row without a mode but
    // "0" for mode 0, while setmode and setowner read missing numbers as 0, so an empty setowner
    // wants root:0. A uid of 4294967295 is -1 in 32 bits and is wanted as a dash in the detail and
    // "unset (-1)" in the field. Close wants its Modified row even for an empty body, but "Was
    // mapped writable" just when it is true.
    BodyTest::expectMatches(BodyTest::decode(c.type, c.body), c.want);
}

// ValuesIn takes the whole array, so a new entry becomes a test without further changes. The names
// that caseName returns must be unique and hold just letters, digits and underscores, or gtest
// refuses them when it registers the tests.
INSTANTIATE_TEST_SUITE_P(Table, FileBodies, ::testing::ValuesIn(kCases), BodyTest::caseName);

} // namespace

// The table has internal linkage, so other files reach it through this function. The length of the
// span comes from the array type, which leaves no count to keep in step when entries are added.
std::span<const BodyTest::Case> BodyTest::fileCases()
{
    // A view, not a copy: the array has static storage, so the span stays valid for the whole run.
    // Callers elsewhere should wait until main has started, because the order in which globals of
    // different files are initialised is not fixed and the entries might not be built yet.
    return kCases;
}
