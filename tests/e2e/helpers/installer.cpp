// velmo-e2e-installer: an installer for the self-update tests that is an ELF
// program, as a real AppImage is, so that the shell starts it from the
// descriptor it checked. It writes its argument vector to
// "$FAKE_LOG.elf-installer.argv" and its environment to
// "$FAKE_LOG.elf-installer.environ", each entry ended by a NUL, each file
// whole or not at all, and exits.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern char** environ;

namespace {

bool write_whole(const std::string& path, const std::string& record)
{
    const std::string partial = path + ".new";
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(record.data(), 1, record.size(), out) == record.size();
    return std::fclose(out) == 0 && written && std::rename(partial.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    const char* log = std::getenv("FAKE_LOG");
    if (!log)
        return 2;
    std::string arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(argv[i]).push_back('\0');
    std::string environment;
    for (char** entry = environ; *entry; ++entry)
        environment.append(*entry).push_back('\0');
    const std::string base = std::string(log) + ".elf-installer";
    return write_whole(base + ".environ", environment) && write_whole(base + ".argv", arguments) ? 0 : 1;
}
