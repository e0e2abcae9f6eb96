#pragma once

// The per-type body decoders, by family, as the dispatch table in
// BodyDispatch.cpp lists them. Several types share one decoder where their
// bodies differ only in a key or a word taken from the type name.
// Each runs on a parser worker, one event at a time, and keeps no state.

#include <optional>
#include <span>
#include <string>
#include <string_view>

class BodyDecoder;

namespace Bodies {

// Process (BodiesProcess.cpp)
void exec(BodyDecoder& d);
void fork(BodyDecoder& d);
void exit(BodyDecoder& d);
void signal(BodyDecoder& d);
void getTask(BodyDecoder& d); // get_task, get_task_read, get_task_inspect, get_task_name
void targetOnly(BodyDecoder& d); // trace, remote_thread_create
void procCheck(BodyDecoder& d);
void procSuspendResume(BodyDecoder& d);
void setID(BodyDecoder& d); // setuid, seteuid, setgid, setegid
void setREID(BodyDecoder& d); // setreuid, setregid
void directory(BodyDecoder& d); // chdir, chroot
void pty(BodyDecoder& d); // pty_grant, pty_close

// Memory (BodiesProcess.cpp)
void mmap(BodyDecoder& d);
void mprotect(BodyDecoder& d);

// File (BodiesFile.cpp)
void open(BodyDecoder& d);
void close(BodyDecoder& d);
void create(BodyDecoder& d);
void targetPath(BodyDecoder& d); // write, truncate, readdir, … , unlink, utimes
void readlink(BodyDecoder& d);
void rename(BodyDecoder& d);
void link(BodyDecoder& d);
void clone(BodyDecoder& d);
void copyfile(BodyDecoder& d);
void exchangedata(BodyDecoder& d);
void setmode(BodyDecoder& d);
void setowner(BodyDecoder& d);
void setflags(BodyDecoder& d);
void setacl(BodyDecoder& d);
void extattr(BodyDecoder& d); // setextattr, deleteextattr, getextattr
void access(BodyDecoder& d);
void lookup(BodyDecoder& d);
void fcntl(BodyDecoder& d);
void fileProviderMaterialize(BodyDecoder& d);
void fileProviderUpdate(BodyDecoder& d);

// Authentication and login (BodiesAuth.cpp)
void authentication(BodyDecoder& d);
void loginLogin(BodyDecoder& d);
void loginLogout(BodyDecoder& d);
void opensshLogin(BodyDecoder& d);
void opensshLogout(BodyDecoder& d);
void lwSession(BodyDecoder& d); // lw_session_login, _logout, _lock, _unlock
void screensharingAttach(BodyDecoder& d);
void screensharingDetach(BodyDecoder& d);
void su(BodyDecoder& d);
void sudo(BodyDecoder& d);
void authorizationPetition(BodyDecoder& d);
void authorizationJudgement(BodyDecoder& d);

// Open Directory accounts (BodiesAuth.cpp)
void odUser(BodyDecoder& d); // od_create_user, od_delete_user, od_disable_user, od_enable_user
void odGroup(BodyDecoder& d); // od_create_group, od_delete_group
void odGroupMember(BodyDecoder& d); // od_group_add, od_group_remove
void odGroupSet(BodyDecoder& d);
void odModifyPassword(BodyDecoder& d);
void odAttribute(BodyDecoder& d); // od_attribute_value_add, od_attribute_value_remove, od_attribute_set

// Security (BodiesSecurity.cpp)
void btmLaunchItem(BodyDecoder& d); // btm_launch_item_add, btm_launch_item_remove
void tccModify(BodyDecoder& d);
void gatekeeperUserOverride(BodyDecoder& d);
void xpMalware(BodyDecoder& d); // xp_malware_detected, xp_malware_remediated
void profile(BodyDecoder& d); // profile_add, profile_remove
void csInvalidated(BodyDecoder& d);

// System (BodiesSecurity.cpp)
void kext(BodyDecoder& d); // kextload, kextunload
void mount(BodyDecoder& d); // mount, unmount, remount
void settime(BodyDecoder& d);
void iokitOpen(BodyDecoder& d);

// IPC (BodiesSecurity.cpp)
void uipcBind(BodyDecoder& d);
void uipcConnect(BodyDecoder& d);
void xpcConnect(BodyDecoder& d);
void bootstrap(BodyDecoder& d); // bootstrap_check_in, bootstrap_look_up

// The path of a URL text as a file-system path: the path component with its
// percent escapes decoded and a trailing slash dropped ("file:///a%20b/"
// gives "/a b"); absent when the text is not a well-formed URL.
std::optional<std::string> urlPath(std::string_view text);

// Every type name the dispatch table knows, in ascending order.
std::span<const std::string_view> decodedTypes();

} // namespace Bodies
