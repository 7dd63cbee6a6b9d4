// velmo-e2e-installer: an installer for the self-update tests that is an ELF
// program, as a real AppImage is, so that the shell starts it from the
// descriptor it checked. It writes its argument vector, each argument ended
// by a NUL, to "$FAKE_LOG.elf-installer.argv", whole or not at all, and exits.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    const char* log = std::getenv("FAKE_LOG");
    if (!log)
        return 2;
    std::string record;
    for (int i = 0; i < argc; ++i)
        record.append(argv[i]).push_back('\0');
    const std::string path = std::string(log) + ".elf-installer.argv";
    const std::string partial = path + ".new";
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    if (!out)
        return 1;
    const bool written = std::fwrite(record.data(), 1, record.size(), out) == record.size();
    if (std::fclose(out) != 0 || !written || std::rename(partial.c_str(), path.c_str()) != 0)
        return 1;
    return 0;
}
