// The ordinary life of the sample Mac around the incident: a developer's
// periodic work and a little system noise in every step, so the analysis has
// normal activity to tell the intrusion apart from.

#include "Sample/SampleGenerator.h"

#include <fmt/format.h>

#include <array>

namespace SampleIncident {

namespace {

constexpr std::string_view kMdworker = "/System/Library/Frameworks/CoreServices.framework/Frameworks/"
                                       "Metadata.framework/Versions/A/Support/mdworker_shared";

// background() picks an entry with draw() modulo the array size, so adding, removing or reordering
// entries changes the capture even with the same seed.
constexpr std::array<std::string_view, 4> kOnDemandServices = {
    "/usr/libexec/trustd",
    "/System/Library/PrivateFrameworks/CloudKitDaemon.framework/Support/cloudd",
    "/usr/libexec/nsurlsessiond",
    "/System/Library/CoreServices/iconservicesagent",
};

// An absolute prefix; background() appends a number from 1000 to 9999.
constexpr std::string_view kSafariTemp
    = "/private/var/folders/zz/zyxvpxvq6csfxvn_n0000000000000/T/com.apple.Safari/tmp.";
// Relative to the home directory, which routine() puts in front.
constexpr std::string_view kSafariRecords
    = "/Library/Caches/com.apple.Safari/WebKitCache/Version 17/Records/";

// The window-manager app that the user approves in step 19.
constexpr std::string_view kAppName = "Tilewright";
// The bundle ID and team ID go into both the Gatekeeper event and the signature of the started
// app, and the bundle ID into the privacy grant, so that the three can be matched.
constexpr std::string_view kAppBundleID = "io.tilewright.Tilewright";
constexpr std::string_view kAppTeamID = "K4T9W2QZ7M";

constexpr std::string_view kGitHost = "git@github.com";

// Steps whose one-off activity happens once per capture. None of them is a
// periodic remainder (19, 21 and 68 mod 23 = 22), so a step has at most one
// activity.
constexpr std::int64_t kWindowManagerStep = 19;
constexpr std::int64_t kSoftwareUpdateStep = 21;
constexpr std::int64_t kScreenLockStep = 68;

} // namespace

// Plays whole steps until the clock reaches the given instant. The limit is tested only between
// steps, so t can end beyond it, by twenty minutes or more if the last step holds the screen lock.
// The step counter is not reset here, so a later call goes on with the 23-step cycle where the
// previous one stopped.
void Generator::routine(Instant until)
{
    // The do loop tests its condition last and would otherwise play one step even with no time
    // left.
    if (t >= until)
        return;

    const std::string project = home + "/Developer/weather-app";
    // The owner's Terminal shell is the parent of the developer commands. value() throws while it
    // is unset, so openTerminalLogin() has to run before the first call.
    const Proc& user = shell.value();
    do {
        ++step;
        background();

        // Five of the 23 remainders carry an activity; the other steps hold background noise and
        // the closing pause, apart from the one-off steps below. Step 3 runs git status, for
        // example, and so does step 26, since 26 % 23 = 3.
        switch (step % 23) {
        case 3: {
            const Proc g = spawn(user, "/usr/bin/git", {"git", "status"}, {.cwd = project});
            tick(0.005, 0.05);
            const std::string index = project + "/.git/index";
            open(g, index, 1);
            close(g, index, false);
            tick(0.01, 0.3);
            exit(g, 0);
            break;
        }
        case 7: {
            const Proc s = spawn(user, "/usr/bin/swift", {"swift", "build"}, {.cwd = project});
            tick(1.0, 3.0);
            const std::string binary = project + "/.build/arm64-apple-macosx/debug/weather-app";
            // The build writes to a temporary name and then renames it, so the binary appears
            // under its final path only through the rename event.
            const std::string temporary = binary + ".tmp";
            create(s, temporary, 493);
            write(s, temporary, 1900000);
            close(s, temporary, true);
            rename(s, temporary, binary);
            exit(s, 0);
            tick(0.5, 1.0);
            // The fresh binary is started by the shell, not by swift, and carries an ad hoc
            // signature. It gives the capture a normal case of a program that runs right after it
            // was written.
            const Proc w
                = spawn(user, binary, {binary, "--city", "Lisbon"}, {.sign = Sign::adhoc("weather-app")});
            // Two pauses with nothing between them, the same pair that command() takes. Merging
            // them would change the number of draws and so shift all random values after this
            // point.
            tick(0.005, 0.05);
            tick(0.01, 0.3);
            exit(w, 0);
            break;
        }
        case 11: {
            const Proc j = spawn(user, "/opt/homebrew/Cellar/jq/1.7.1/bin/jq",
                {"jq", ".current.temp", "forecast.json"}, {.sign = Sign::adhoc("jq")});
            tick(0.005, 0.05);
            tick(0.01, 0.3);
            exit(j, 0);
            break;
        }
        case 13: {
            const Proc& browser = safari.value();
            for (int i = 0; i < 3; ++i) {
                // The mask keeps 24 bits, so the eight-digit hexadecimal name starts with 00, as
                // in 00a1b2c3.
                const std::string file
                    = home + std::string(kSafariRecords) + fmt::format("{:08x}", draw() & 0xFFFFFF);
                // 900 plus a remainder of 0 to 89100 gives 900 to 90000 bytes.
                const auto size = static_cast<std::int64_t>(900 + draw() % 89101);
                writeNewFile(browser, file, 420, size);
                tick(0.1, 0.8);
            }
            break;
        }
        case 17: {
            const Proc k = spawn(user, "/usr/bin/ssh", {"ssh", "-T", std::string(kGitHost)});
            tick(0.005, 0.05);
            // A private key read by the very tool it is meant for, in contrast to the credential
            // files that the dropper reads in the story.
            const std::string key = home + "/.ssh/id_ed25519";
            open(k, key, 1);
            close(k, key, false);
            tick(0.01, 0.3);
            exit(k, 0);
            break;
        }
        default:
            break;
        }

        // The order tells one installation: Gatekeeper override, first start, login item,
        // Accessibility grant. The app has to be spawned before the last two events, because both
        // embed its process object.
        if (step == kWindowManagerStep) {
            const std::string bundle = "/Applications/" + std::string(kAppName) + ".app";
            const std::string executable = bundle + "/Contents/MacOS/" + std::string(kAppName);
            const std::string loginItem
                = bundle + "/Contents/Library/LoginItems/" + std::string(kAppName) + "Launcher.app";
            emit(finder.value(), "gatekeeper_user_override", 146,
                Json::object({
                    {"file_type", 1},
                    {"file", fileJSON(bundle, FileKind::regular)},
                    {"sha256", nullptr},
                    {"signing_info",
                        Json::object({
                            {"signing_id", kAppBundleID},
                            {"team_id", kAppTeamID},
                            {"cdhash", cdhash(executable)},
                        })},
                }));
            tick(1.0, 2.0);
            const Proc a = spawn(launchd.value(), executable, {executable},
                {.sign = Sign::developer(std::string(kAppBundleID), std::string(kAppTeamID))});
            tick(2.0, 4.0);
            // Built after the pause, so that its file times match the event's time, and used for
            // both members. The privacy event below comes after another pause and serialises the
            // process again.
            const Json app = procJSON(a);
            emit(btmAgent.value(), "btm_launch_item_add", 124,
                Json::object({
                    {"instigator", app},
                    {"app", app},
                    {"item",
                        Json::object({
                            {"item_type", 2},
                            {"legacy", false},
                            {"managed", false},
                            {"uid", 501},
                            {"item_url", "file://" + loginItem + "/"},
                            {"app_url", "file://" + bundle + "/"},
                        })},
                    {"executable_path", loginItem + "/Contents/MacOS/" + std::string(kAppName) + "Launcher"},
                }));
            tick(3.0, 6.0);
            emit(tccd.value(), "tcc_modify", 147,
                Json::object({
                    {"service", "kTCCServiceAccessibility"},
                    {"identity", kAppBundleID},
                    {"identity_type", 0},
                    {"update_type", 1},
                    {"instigator_token", token(a)},
                    {"instigator", procJSON(a)},
                    {"responsible_token", nullptr},
                    {"responsible", nullptr},
                    {"right", 2},
                    {"reason", 3},
                }));
        } else if (step == kSoftwareUpdateStep) {
            // sudo itself runs with uid 0; who called it shows in the event's from_uid, 501. The
            // granted command is then spawned as a child of sudo.
            const Proc u = spawn(user, "/usr/bin/sudo", {"sudo", "softwareupdate", "-l"}, {.uid = 0u});
            tick(3.0, 5.0);
            emit(u, "sudo", 131,
                Json::object({
                    {"success", true},
                    {"reject_info", nullptr},
                    {"has_from_uid", true},
                    {"from_uid", Json::object({{"uid", 501}})},
                    {"from_username", kUserName},
                    {"has_to_uid", true},
                    {"to_uid", Json::object({{"uid", 0}})},
                    {"to_username", "root"},
                    {"command", "/usr/sbin/softwareupdate -l"},
                }));
            const Proc v = spawn(u, "/usr/sbin/softwareupdate", {"softwareupdate", "-l"}, {.uid = 0u});
            tick(0.005, 0.05);
            tick(0.01, 0.3);
            // The child ends before its parent, as sudo waits for the command it runs.
            exit(v, 0);
            exit(u, 0);
        } else if (step == kScreenLockStep) {
            const Proc& login = loginwindow.value();
            const Json session = Json::object({{"username", kUserName}, {"graphical_session_id", 257}});
            emit(login, "lw_session_lock", 116, session);
            // The screen stays locked for 20 to 25 minutes, during which no event is written.
            tick(1200, 1500);
            // One failed password, a few seconds, then the right one. No tick follows the success,
            // so the unlock event carries the same timestamp.
            for (const bool success : {false, true}) {
                emit(login, "authentication", 111,
                    Json::object({
                        {"success", success},
                        {"type", 0},
                        {"data",
                            Json::object({{"od",
                                Json::object({
                                    {"instigator", procJSON(login)},
                                    {"record_type", "Users"},
                                    {"record_name", kUserName},
                                    {"node_name", "/Local/Default"},
                                    {"db_path", "/var/db/dslocal/nodes/Default"},
                                })}})},
                    }));
                if (!success)
                    tick(3.0, 5.0);
            }
            emit(login, "lw_session_unlock", 117, session);
        }

        // Moves the clock in every step, which also guarantees that the loop ends.
        tick(25, 70);
    } while (t < until);
}

// One short-lived Spotlight worker on each call, at times an on-demand service and at times a
// temporary Safari file. guessSSHPasswords() calls it as well, to mix noise into the attack. It
// leaves the step counter alone.
void Generator::background()
{
    const Proc& root = launchd.value();

    const Proc m = spawn(root, kMdworker,
        {std::string(kMdworker), "-s", "mdworker", "-c", "MDSImporterWorker", "-m",
            "com.apple.mdworker.shared"});
    tick(0.2, 2.0);
    exit(m, 0);

    // One call in three on average. The second draw is taken only inside the branch, so the result
    // here decides how many random numbers the call uses.
    if (draw() % 3 == 0) {
        const std::string_view service = kOnDemandServices[draw() % kOnDemandServices.size()];
        const Proc x
            = spawn(root, "/usr/libexec/xpcproxy", {"xpcproxy", std::string(lastComponent(service))});
        tick(0.01, 0.03);

        // xpcproxy turns into the service in place: same pid, no fork.
        Proc s;
        s.pid = x.pid;
        // The pid stays with the process through an exec, so only the new pidversion tells the
        // service apart from xpcproxy.
        s.pv = ++nextPV;
        s.ppid = root.pid;
        s.parentPV = root.pv;
        s.path = std::string(service);
        Sign::platform().apply(s, service);
        // The service belongs to the logged-in user although launchd, its parent, is root. The ids
        // are therefore set by hand.
        s.uid = 501;
        s.auid = 501;
        s.gid = 20;
        s.asid = 100008;
        s.start = t;
        s.esClient = false;
        // gatherCast() sets no responsible process for launchd, so this falls back to its pid, 1.
        s.responsible = root.responsible.value_or(root.pid);
        // The acting process is still xpcproxy; the service it becomes is the target. No exit
        // follows, so the service stays running.
        emit(x, "exec", 9,
            Json::object({
                {"target", procJSON(s)},
                {"args", Json::array({service})},
                {"env", Json::array({})},
                {"cwd", fileJSON("/", FileKind::directory)},
                {"script", nullptr},
                {"dyld_exec_path", service},
                {"last_fd", 2},
                {"image_cputype", 16777228},
                {"image_cpusubtype", 2},
                {"fds", Json::array({})},
            }));
    }

    // One call in four on average: a file of 100 to 4000 bytes that is deleted again within about
    // a second, the ordinary form of create and delete.
    if (draw() % 4 == 0) {
        const Proc& browser = safari.value();
        const std::string file = std::string(kSafariTemp) + std::to_string(1000 + draw() % 9000);
        const auto size = static_cast<std::int64_t>(100 + draw() % 3901);
        writeNewFile(browser, file, 420, size);
        tick(0.2, 1.0);
        unlink(browser, file);
    }
}

} // namespace SampleIncident
