/*
 * Sorts file paths into the categories that detections ask about: unusual places to run from,
 * developer tools, persistence points, logs and private data. The classifiers test from top to
 * bottom and return at the first match, so the order of the tests is part of the result, and a
 * path that matches nothing gives an empty optional or false. Beside them stand small helpers that
 * word an event for a message or parse a mode, and lookup tables of names. The tables are
 * constant, so the functions share no changing state and can be called in any order.
 */
#include "Analysis/DetectionPass.h"

#include <array>
#include <limits>

// Path classifiers and lookup sets. Every test is exact and case-sensitive.

namespace Detections {

using detail::contains;

namespace {

template <std::size_t N> bool containsAny(std::string_view text, const std::array<std::string_view, N>& parts)
{
    for (std::string_view part : parts) {
        if (contains(text, part))
            return true;
    }
    return false;
}

template <std::size_t N>
bool endsWithAny(std::string_view text, const std::array<std::string_view, N>& suffixes)
{
    for (std::string_view suffix : suffixes) {
        if (text.ends_with(suffix))
            return true;
    }
    return false;
}

// Tested at the start of the path. "/Applications/Xcode" has no closing slash, so a renamed or
// beta copy such as /Applications/Xcode-beta.app matches as well.
constexpr std::array<std::string_view, 6> kDeveloperPrefixes = {
    "/opt/homebrew/",
    "/usr/local/",
    "/opt/local/",
    "/nix/",
    "/Library/Developer/",
    "/Applications/Xcode",
};

// Tested anywhere in the path, which covers tools kept in home folders and projects. "/miniconda"
// and "/anaconda" are left open at the end to take in numbered folders such as /miniconda3/.
constexpr std::array<std::string_view, 27> kDeveloperFragments = {
    "/.cargo/",
    "/.rustup/",
    "/.nvm/",
    "/.pyenv/",
    "/.rbenv/",
    "/.volta/",
    "/.bun/",
    "/.deno/",
    "/go/bin/",
    "/.local/bin/",
    "/node_modules/",
    "/DerivedData/",
    "/.build/",
    "/target/debug/",
    "/target/release/",
    "/build/",
    "/Library/Developer/",
    "/.swiftpm/",
    "/venv/",
    "/.venv/",
    "/miniconda",
    "/anaconda",
    "/.orbstack/",
    "/.docker/",
    "/.vscode/",
    "/.cursor/",
    "/.claude/",
};

// Tested as endings. The dot names therefore match in any home folder, and the /etc entries also
// match the /private/etc spelling of the same file.
constexpr std::array<std::string_view, 11> kShellStartupFiles = {
    ".zshrc",
    ".zprofile",
    ".zshenv",
    ".zlogin",
    ".bash_profile",
    ".bashrc",
    ".profile",
    "/etc/zshenv",
    "/etc/zprofile",
    "/etc/profile",
    "/etc/zshrc",
};

// The slashes on both sides pin the whole bundle name but not where it is installed, and a helper
// program nested inside the bundle matches too.
constexpr std::array<std::string_view, 18> kParentAppMarkers = {
    "/Safari.app/",
    "/Google Chrome.app/",
    "/Firefox.app/",
    "/Microsoft Edge.app/",
    "/Brave Browser.app/",
    "/Mail.app/",
    "/Microsoft Word.app/",
    "/Microsoft Excel.app/",
    "/Microsoft PowerPoint.app/",
    "/Microsoft Outlook.app/",
    "/Preview.app/",
    "/Pages.app/",
    "/Numbers.app/",
    "/Keynote.app/",
    "/Messages.app/",
    "/Slack.app/",
    "/Discord.app/",
    "/Telegram.app/",
};

struct StoreOwner {
    std::string_view owner; // in the process path
    std::string_view store; // in the opened path
};

// An owner without a closing slash also covers related bundles: "/Google Chrome" is found in a
// path through "/Google Chrome Helper.app/". Owner and store belong together row by row.
constexpr std::array<StoreOwner, 13> kStoreOwners = {{
    {"/Google Chrome", "/Google/Chrome/"},
    {"/Brave Browser", "/BraveSoftware/"},
    {"/Microsoft Edge", "/Microsoft Edge/"},
    {"/Firefox.app/", "/Firefox/"},
    {"/Arc.app/", "/Arc/"},
    {"/Safari", "/Cookies/"},
    {"/usr/bin/ssh", "/.ssh/"},
    {"/Messages.app/", "/Messages/"},
    {"/Notes.app/", "/group.com.apple.notes/"},
    {"/1Password", "/Keychains/"},
    {"/Exodus.app/", "/Exodus/"},
    {"/Electrum.app/", "/Electrum/"},
    {"/Ledger Live.app/", "/Ledger Live/"},
}};

} // namespace

// The returned text is a literal, so it stays valid after the path is gone.
std::optional<std::string_view> suspiciousLocation(std::string_view path)
{
    // Drops the 8 characters of "/private" and keeps the next slash: /private/tmp/x becomes
    // /tmp/x, so one set of prefixes serves both spellings.
    if (path.starts_with("/private/"))
        path.remove_prefix(8);
    if (path.starts_with("/tmp/") || path.starts_with("/var/tmp/"))
        return "/tmp";
    // A path excluded here is not cleared: it goes on to the tests below, so a dot file in a
    // com.apple. temporary folder still comes out as "hidden path".
    if (path.starts_with("/var/folders/") && !contains(path, ".app/") && !contains(path, "/com.apple.")
        && !contains(path, "/Xcode"))
        return "temporary folder";
    if (path.starts_with("/Users/Shared/"))
        return "/Users/Shared";
    // Placed before the volume test, so /Volumes/USB/Downloads/x is reported as "Downloads".
    if (contains(path, "/Downloads/"))
        return "Downloads";
    if (path.starts_with("/Volumes/") && !contains(path, ".app/"))
        return "mounted volume";
    if (contains(path, "/Library/Caches/") && !contains(path, ".app/") && !contains(path, "/com.apple."))
        return "Caches";
    // Only the last non-empty component counts: a program inside a hidden folder is not itself hidden.
    std::string_view last = path;
    // Without this, /Users/me/.cfg/ would leave an empty last component instead of ".cfg".
    while (!last.empty() && last.back() == '/')
        last.remove_suffix(1);
    if (const auto slash = last.rfind('/'); slash != std::string_view::npos)
        last.remove_prefix(slash + 1);
    // The length test keeps a lone "." from counting as a hidden name.
    if (last.size() > 1 && last.front() == '.')
        return "hidden path";
    return std::nullopt;
}

bool isDeveloperLocation(std::string_view path)
{
    // /usr/local/bin/git matches here by prefix; /Users/me/.cargo/bin/rg matches through the
    // fragments below.
    for (std::string_view prefix : kDeveloperPrefixes) {
        if (path.starts_with(prefix))
            return true;
    }
    return containsAny(path, kDeveloperFragments);
}

// The first matching test fixes severity, technique and explanation together, so a new test has to
// be placed with regard to those above it. Most tests look for a fragment or an ending rather than
// a prefix, which makes /etc and /private/etc, or /Library and a home folder's Library, give the
// same answer.
std::optional<PersistenceLocation> persistenceLocation(std::string_view path)
{
    using S = Severity;
    // The ending leaves out other files in the folder: /Library/LaunchDaemons/a.plist matches,
    // /Library/LaunchDaemons/a.tmp does not.
    if (contains(path, "/LaunchDaemons/") && path.ends_with(".plist"))
        return PersistenceLocation{S::high, "T1543.004", "Launch daemons run as root at boot.", true};
    if (contains(path, "/LaunchAgents/") && path.ends_with(".plist"))
        return PersistenceLocation{S::medium, "T1543.001", "Launch agents run at user login.", true};
    if (contains(path, "/StartupItems/"))
        return PersistenceLocation{S::high, "T1037.005", "Startup items run at boot.", false};
    if (contains(path, "/etc/periodic/") || contains(path, "/var/at/tabs/")
        || contains(path, "/usr/lib/cron/tabs/"))
        return PersistenceLocation{
            S::medium, "T1053.003", "Cron/periodic jobs provide scheduled execution.", true};
    // The main file must match to its last letter, so /etc/sudoers.tmp is not taken for it,
    // whereas everything inside sudoers.d counts.
    if (path.ends_with("/etc/sudoers") || contains(path, "/etc/sudoers.d/"))
        return PersistenceLocation{
            S::high, "T1548.003", "sudoers changes can grant passwordless root.", false};
    if (contains(path, "/etc/pam.d/"))
        return PersistenceLocation{
            S::high, "T1556.003", "PAM modules can capture or bypass authentication.", false};
    if (contains(path, "/SecurityAgentPlugins/") || contains(path, "/Library/Security/SecurityAgentPlugins/"))
        return PersistenceLocation{S::high, "T1547.002", "Authorization plugins run during login.", false};
    if (path.ends_with("/etc/rc.common") || path.ends_with("/etc/rc.local") || path.ends_with("/etc/emond.d/")
        || contains(path, "/etc/emond.d/rules/"))
        return PersistenceLocation{S::high, "T1037.004", "rc scripts and emond rules run at boot.", false};
    if (endsWithAny(path, kShellStartupFiles))
        return PersistenceLocation{
            S::medium, "T1546.004", "Shell start-up files execute on every new shell.", false};
    if (path.ends_with("com.apple.loginwindow.plist") && !contains(path, "/Preferences/ByHost/"))
        return PersistenceLocation{
            S::low, "T1037.002", "loginwindow preferences can hold LoginHook/LogoutHook scripts.", true};
    // Background Task Management keeps its own records here; its writes are the registrations
    // that the background-item rule already reports.
    if (contains(path, "/Library/Application Support/com.apple.backgroundtaskmanagementagent/"))
        return std::nullopt;
    if (path.ends_with("/.ssh/authorized_keys") || path.ends_with("/.ssh/authorized_keys2"))
        return PersistenceLocation{
            S::high, "T1098.004", "authorized_keys grants passwordless SSH access.", false};
    // Comes last with low severity, so a path that also fits a more specific test above gets that
    // answer.
    if (contains(path, "/Library/Input Methods/") || contains(path, "/Library/Screen Savers/")
        || contains(path, "/Library/QuickLook/") || contains(path, "/Library/Spotlight/")
        || contains(path, "/Library/ColorPickers/"))
        return PersistenceLocation{S::low, "T1547", "Plug-in folders load code into system processes.", true};
    return std::nullopt;
}

std::optional<LogArtifact> logArtifact(std::string_view path)
{
    if (contains(path, "/var/audit/"))
        return LogArtifact{"T1070.002", "Deleting BSM trails destroys audit evidence."};
    // Compressed logs are what routine rotation leaves behind and later removes, so they do not
    // count: /var/log/system.log matches, /var/log/system.log.0.gz does not.
    if (contains(path, "/var/log/") && !path.ends_with(".gz") && !path.ends_with(".bz2")
        && !contains(path, "/var/log/com.apple.xpc.launchd/"))
        return LogArtifact{"T1070.002", "Removing system logs is a common anti-forensics step."};
    if (contains(path, "/var/db/diagnostics/") || contains(path, "/var/db/uuidtext/"))
        return LogArtifact{
            "T1070.002", "The unified log store lives here; deleting it erases system history."};
    // The leading slash and the ending pin the exact file name, so the shell's own
    // /Users/me/.zsh_history.LOCK is not taken for the history.
    if (path.ends_with("/.zsh_history") || path.ends_with("/.bash_history") || path.ends_with("/.sh_history"))
        return LogArtifact{"T1070.003", "Shell history removal hides interactive commands."};
    return std::nullopt;
}

std::optional<std::string_view> sensitiveData(std::string_view path)
{
    // Compared as endings with the slash included, so the whole file name must fit:
    // Default/Cookies matches, Default/Cookies-journal does not.
    static constexpr std::array<std::string_view, 6> kBrowserStores = {
        "/Cookies.binarycookies",
        "/Cookies",
        "/Login Data",
        "/logins.json",
        "/key4.db",
        "/Web Data",
    };
    // Folder fragments, unlike the file names above: any file below such a folder matches.
    static constexpr std::array<std::string_view, 5> kWallets = {
        "/Library/Application Support/Exodus/",
        "/Electrum/wallets/",
        "/Ledger Live/",
        "/atomic/Local Storage/",
        "/Coinomi/",
    };
    if (path.ends_with("/TCC.db"))
        return "TCC.db stores privacy permissions; reading or altering it is uncommon outside tccd.";
    // Both folder and extension are needed, so other files kept beside the keychains do not match.
    if (contains(path, "/Keychains/") && (path.ends_with(".keychain-db") || path.ends_with(".keychain")))
        return "Keychain files hold saved credentials.";
    if (path.ends_with("/etc/master.passwd") || contains(path, "/var/db/dslocal/nodes/Default/users/")
        || contains(path, "/var/db/shadow/"))
        return "Local account databases contain password hashes.";
    if (endsWithAny(path, kBrowserStores))
        return "Browser credential and session stores are the main target of Mac infostealers.";
    // The public half of a key pair is no secret: /.ssh/id_ed25519 matches, /.ssh/id_ed25519.pub
    // does not.
    if (contains(path, "/.ssh/id_") && !path.ends_with(".pub"))
        return "SSH private keys allow logging in to other systems.";
    if (containsAny(path, kWallets))
        return "Cryptocurrency wallet data is a primary target of Mac stealers.";
    if (path.ends_with("/NoteStore.sqlite") || path.ends_with("/Messages/chat.db"))
        return "Private messages and notes.";
    return std::nullopt;
}

// Tells whether a program is opening its own data. Both halves must match in the same row: Chrome
// on a path with /Google/Chrome/ gives true, Chrome on a path with /Firefox/ gives false.
bool ownsSensitive(std::string_view processPath, std::string_view openedPath)
{
    for (const StoreOwner& pair : kStoreOwners) {
        if (contains(processPath, pair.owner) && contains(openedPath, pair.store))
            return true;
    }
    return false;
}

bool isParentApp(std::string_view parentPath)
{
    return containsAny(parentPath, kParentAppMarkers);
}

// A type without a wording comes back as it was passed in, so "unlink" stays "unlink". That result
// views the caller's text and must not outlive it, unlike the literals.
std::string_view verb(std::string_view type)
{
    if (type == "create")
        return "created";
    if (type == "rename")
        return "moved to";
    if (type == "write")
        return "wrote";
    if (type == "copyfile" || type == "clone")
        return "copied to";
    if (type == "link")
        return "linked";
    if (type == "setmode")
        return "chmod'd";
    if (type == "setowner")
        return "chown'd";
    return type;
}

// The leading space lets the result be appended straight to a sentence, as in " by bash (512)";
// without an instigator it is empty and the sentence stays unchanged.
std::string instigatorSuffix(const ESEvent& event)
{
    if (!event.instigator)
        return {};
    return " by " + std::string(event.instigator->name()) + " (" + std::to_string(event.instigator->pid)
        + ")";
}

// Reads an optional sign and octal digits, and nothing else: "755" gives 493, while "", "+",
// "0o755" and "8" give no value. A number outside the 64-bit range gives no value either, instead
// of wrapping.
std::optional<std::int64_t> parseOctalMode(std::string_view text)
{
    bool negative = false;
    // One sign at most is consumed; in "+-7" the second one reaches the digit loop and fails
    // there.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // Accumulated as a negative number so INT64_MIN (-0o1000000000000000000000) still fits.
    std::int64_t value = 0;
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    for (char c : text) {
        if (c < '0' || c > '7')
            return std::nullopt;
        // Checked before multiplying, because signed overflow is undefined behaviour. The limit
        // divides exactly: a value of kMin / 8 times 8 is kMin itself, which still fits.
        if (value < kMin / 8)
            return std::nullopt;
        value *= 8;
        const int digit = c - '0';
        // Guards the subtraction in the same way: at kMin a further digit 0 passes and a 1 is
        // refused.
        if (value < kMin + digit)
            return std::nullopt;
        // For "755" the value runs -7, -61, -493, and the sign is turned at the end.
        value -= digit;
    }
    if (!negative) {
        // The positive counterpart of kMin is one more than the largest 64-bit value, so negating
        // it would overflow.
        if (value == kMin)
            return std::nullopt;
        value = -value;
    }
    return value;
}

const std::unordered_set<std::string_view>& authTypes()
{
    // Built once on first use and kept for the rest of the program, so callers may hold the
    // reference. The keys view literals, and a lookup by string_view allocates nothing.
    static const std::unordered_set<std::string_view> kSet = {
        "openssh_login",
        "authentication",
        "login_login",
        "screensharing_attach",
        "su",
        "sudo",
    };
    return kSet;
}

const std::unordered_set<std::string_view>& systemWriters()
{
    // Bare program names, matched whole: looking up a full path such as /usr/libexec/smd finds
    // nothing.
    static const std::unordered_set<std::string_view> kSet = {
        "installd",
        "system_installd",
        "package_script_service",
        "mdmclient",
        "launchd",
        "backgroundtaskmanagementd",
        "cfprefsd",
        "softwareupdated",
        "storedownloadd",
        "Installer",
        "smd",
        "ManagedClient",
        "periodic-wrapper",
        "fseventsd",
    };
    return kSet;
}

const std::unordered_set<std::string_view>& childInterpreters()
{
    // Whole names again, so python3 is found but a versioned name such as python3.12 is not.
    static const std::unordered_set<std::string_view> kSet = {
        "sh",
        "bash",
        "zsh",
        "dash",
        "osascript",
        "python3",
        "python",
        "perl",
        "ruby",
        "curl",
        "nc",
        "ncat",
        "base64",
        "openssl",
        "launchctl",
    };
    return kSet;
}

const std::unordered_map<std::string_view, std::string_view>& sensitiveTCC()
{
    // Keys are service names without the "kTCCService" prefix that macOS puts before them, so a
    // name must be looked up in its short form. The map is constant and a service may be absent:
    // use find, since at throws for a missing key.
    static const std::unordered_map<std::string_view, std::string_view> kMap = {
        {"SystemPolicyAllFiles",
            "Full Disk Access lets an app read almost every file, including mail, messages and browser "
            "data."},
        {"Accessibility",
            "Accessibility lets an app observe and control other apps — keylogging and UI automation."},
        {"ScreenCapture", "Screen Recording lets an app capture everything on screen."},
        {"ListenEvent", "Input Monitoring lets an app read keystrokes."},
        {"PostEvent", "Posting events lets an app synthesise keyboard and mouse input."},
        {"AppleEvents", "Automation lets an app script other apps, including Finder and Terminal."},
        {"SystemPolicySysAdminFiles", "Administrator file access."},
        {"Microphone", "Microphone access."},
        {"Camera", "Camera access."},
        {"EndpointSecurityClient",
            "Endpoint Security access lets a tool observe or block all process and file activity."},
        {"DeveloperTool", "Developer Tools lets apps run software that bypasses Gatekeeper checks."},
        {"SystemPolicyDesktopFolder", "Access to the Desktop folder."},
        {"SystemPolicyDocumentsFolder", "Access to the Documents folder."},
        {"SystemPolicyDownloadsFolder", "Access to the Downloads folder."},
        {"AddressBook", "Access to contacts."},
        {"Photos", "Access to the photo library."},
        {"Calendar", "Access to calendars."},
        {"RemoteDesktop", "Remote desktop control."},
    };
    return kMap;
}

} // namespace Detections
