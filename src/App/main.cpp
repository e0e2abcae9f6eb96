#include "WindowEntry.h"

#include "Analysis/CLIAnalysis.h"
#include "ES/UserResolver.h"
#include "Live/ESLoggerHelper.h"

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kUsage
    = "usage: quessabrin --analyse <capture file, \"-\" for the sample incident, or --stream-test>\n"
      "       quessabrin --write-sample <path>\n"
      "       quessabrin --eslogger-helper <fifo path> <application pid> <event names>\n"
      "       quessabrin [--screen <name>] [--sample] [capture file ...]\n";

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

    return runWindow(argc, argv);
}
