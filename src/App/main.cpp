#include "WindowEntry.h"

#include "Analysis/CLIAnalysis.h"
#include "ES/UserResolver.h"
#include "Live/ESLoggerHelper.h"
#include "Model/Screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kUsage
    = "usage: quessabrin --analyse <capture file, \"-\" for the sample incident, or --stream-test>\n"
      "       quessabrin --write-sample <path>\n"
      "       quessabrin --eslogger-helper <fifo path> <application pid> <event names>\n"
      "       quessabrin [--screen <name>] [--sample] [capture file ...]\n"
      "       quessabrin --help\n";

// The usage, then the raw names that --screen takes, each with the screen's
// title and, for the first nine, its key in the window.
std::string helpText()
{
    std::string text = kUsage;
    text += "\nscreens (--screen <name>):\n";
    int position = 0;
    for (const Screen screen : kAllScreens) {
        std::string line = "  ";
        line += rawValue(screen);
        line.resize(14, ' ');
        line += title(screen);
        if (++position <= 9) {
            line.resize(36, ' ');
            line += "Ctrl+" + std::to_string(position);
        }
        text += line + '\n';
    }
    return text;
}

// A mode or option named without the value it needs. It must not fall
// through to the window: without a display Qt would abort.
bool isIncompleteMode(const std::vector<std::string>& arguments)
{
    if (arguments.size() < 2)
        return false;
    const std::string& mode = arguments[1];
    if (mode == "--analyse" || mode == "--write-sample")
        return arguments.size() < 3;
    if (mode == "--eslogger-helper")
        return true; // complete, it never returns from runIfRequested
    // The window reads the name after the first "--screen".
    const auto screen = std::find(arguments.begin() + 1, arguments.end(), "--screen");
    return screen != arguments.end() && screen + 1 == arguments.end();
}

bool asksForHelp(const std::vector<std::string>& arguments)
{
    return std::any_of(arguments.begin() + std::min<std::size_t>(1, arguments.size()), arguments.end(),
        [](const std::string& argument) { return argument == "--help" || argument == "-h"; });
}

// The Qt platform the window would use: "-platform <name>" on the command
// line, else QT_QPA_PLATFORM; its first entry, without options. Empty when
// neither names one.
std::string_view platformName(const std::vector<std::string>& arguments)
{
    std::string_view name;
    const auto flag = std::find(
        arguments.begin() + std::min<std::size_t>(1, arguments.size()), arguments.end(), "-platform");
    if (flag != arguments.end() && flag + 1 != arguments.end()) {
        name = *(flag + 1);
    } else if (const char* variable = std::getenv("QT_QPA_PLATFORM")) {
        name = variable;
    }
    return name.substr(0, name.find_first_of(":;"));
}

bool environmentSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Whether a window can open. Without an X or Wayland server to reach, Qt
// aborts the process from inside QApplication; the platforms that draw into
// memory or onto a framebuffer need none.
bool displayAvailable(const std::vector<std::string>& arguments)
{
    const std::string_view platform = platformName(arguments);
    if (!platform.empty() && platform != "xcb" && !platform.starts_with("wayland"))
        return true;
    return environmentSet("DISPLAY") || environmentSet("WAYLAND_DISPLAY");
}

// The window opens on the Overview when the name after "--screen" is no
// screen's; the terminal hears why.
void noteUnknownScreen(const std::vector<std::string>& arguments)
{
    const auto flag = std::find(
        arguments.begin() + std::min<std::size_t>(1, arguments.size()), arguments.end(), "--screen");
    if (flag == arguments.end() || flag + 1 == arguments.end() || screenFromRaw(*(flag + 1)))
        return;
    std::fprintf(stderr, "quessabrin: no screen is named \u201c%s\u201d; the window opens on the Overview\n",
        (flag + 1)->c_str());
}

// The folder of the running executable, as the system names it; empty when
// it cannot tell.
std::string executableFolder()
{
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        if (static_cast<std::size_t>(length) < buffer.size()) {
            const std::string path(buffer.data(), static_cast<std::size_t>(length));
            return path.substr(0, path.rfind('/'));
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The window lives in a module beside the executable, loaded only here: the
// headless modes then start without loading Qt and the libraries it brings,
// whose relocations took about 50 ms of every run on a virtual machine.
int runWindow(int& argc, char** argv)
{
    std::string folder = executableFolder();
    if (folder.empty() && argc > 0) {
        const std::string self = argv[0];
        const auto slash = self.rfind('/');
        folder = slash == std::string::npos ? "." : self.substr(0, slash);
    }
    const std::string path = folder + "/" + QUESSABRIN_WINDOW_MODULE;
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto* entry = module != nullptr ? reinterpret_cast<WindowEntry*>(::dlsym(module, kWindowEntry)) : nullptr;
    if (entry == nullptr) {
        std::fprintf(stderr, "cannot load the window: %s\n", ::dlerror());
        return 1;
    }
    return entry(&argc, argv);
}

} // namespace

int main(int argc, char* argv[])
{
    // Root helper mode comes first; it returns only when not asked for.
    ESLoggerHelper::runIfRequested(argc, argv);

    const std::vector<std::string> arguments(argv, argv + argc);

    if (isIncompleteMode(arguments)) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    // The headless modes need no display and never load Qt.
    // Arguments after the second are ignored.
    if (arguments.size() >= 3) {
        if (arguments[1] == "--write-sample")
            return CLIAnalysis::writeSample(arguments[2]);
        if (arguments[1] == "--analyse")
            return CLIAnalysis::run(
                arguments[2], UserResolver::shared(), stdout, stderr, CLIAnalysis::Ending::exitProcess);
    }

    if (asksForHelp(arguments)) {
        std::fputs(helpText().c_str(), stdout);
        return 0;
    }
    if (!displayAvailable(arguments)) {
        std::fputs(kUsage, stderr);
        std::fputs("quessabrin: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set): the window "
                   "cannot open, the headless modes need none\n",
            stderr);
        return 2;
    }
    noteUnknownScreen(arguments);
    return runWindow(argc, argv);
}
