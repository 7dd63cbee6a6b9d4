#pragma once

// Fixtures shared by the tests of the installer download and hand-off.

#include "FakeApplication.h"
#include "TestSettings.h"

#include "base/Result.h"
#include "commands/update/InstallerSignature.h"
#include "os/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace velmo::testing {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        set(value);
    }
    ~ScopedEnv() { set(m_old); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(m_name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

    std::string m_name;
    std::optional<std::string> m_old;
};

// A fresh directory, removed with everything in it at the end.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmo-test.XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// TMPDIR pointed at a fresh directory, and a known umask, for one test.
class DownloadEnvironment {
public:
    DownloadEnvironment() : m_tmpdir("TMPDIR", m_root.path()), m_old_umask(::umask(022)) {}
    ~DownloadEnvironment() { ::umask(m_old_umask); }

    const TempDir& root() const { return m_root; }
    std::string directory() const { return m_root / "velmo-update"; }
    std::string installer(const std::string& name) const { return directory() + "/" + name; }

private:
    TempDir m_root;
    ScopedEnv m_tmpdir;
    mode_t m_old_umask;
};

// A result's failure text, so that an unexpected success fails the check
// instead of aborting the test run.
template <class T>
std::string error_of(const Result<T>& result)
{
    return result.ok() ? std::string("(succeeded)") : result.error();
}

template <class T>
std::optional<T> value_of(const Result<T>& result)
{
    if (!result.ok())
        return std::nullopt;
    return *result;
}

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

inline void write_file(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

inline mode_t permission_bits(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return static_cast<mode_t>(-1);
    return status.st_mode & 07777;
}

// Standard base64 with padding.
inline std::string encode_base64(std::string_view bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            group |= static_cast<unsigned char>(bytes[i + 2]);
        text.push_back(alphabet[(group >> 18) & 63]);
        text.push_back(alphabet[(group >> 12) & 63]);
        text.push_back(i + 1 < bytes.size() ? alphabet[(group >> 6) & 63] : '=');
        text.push_back(i + 2 < bytes.size() ? alphabet[group & 63] : '=');
    }
    return text;
}

// A file of the signature fixture (data/installer-signature): an installer,
// its .minisig texts and the public keys, made by the minisign tool.
inline std::string signature_fixture(const std::string& name)
{
    const std::string path = std::string(test::kSignatureFixture) + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The base64 line of one of the fixture's minisign.pub files.
inline std::string fixture_public_key_line(const std::string& name)
{
    const std::string text = signature_fixture(name);
    const std::size_t start = text.find('\n') + 1;
    return text.substr(start, text.find('\n', start) - start);
}

// The key the fixture's installer is signed with.
inline commands::UpdatePublicKey fixture_update_key()
{
    return commands::UpdatePublicKey::parse(fixture_public_key_line("update-key.pub")).value();
}

// A FakeApplication whose exit requests may arrive from another thread.
class ExitRecordingApplication : public FakeApplication {
public:
    bool request_exit(int status) override
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back({status, std::chrono::steady_clock::now()});
        m_changed.notify_all();
        return loop_running;
    }

    struct Request {
        int status;
        std::chrono::steady_clock::time_point at;
    };

    // The first request, waiting for it as long as `patience` (a guard
    // against a hang, not a deadline under test).
    std::optional<Request> wait_for_request(std::chrono::milliseconds patience = std::chrono::seconds(30))
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, patience, [&] { return !m_requests.empty(); });
        if (m_requests.empty())
            return std::nullopt;
        return m_requests.front();
    }

    std::size_t request_count()
    {
        std::lock_guard lock(m_mutex);
        return m_requests.size();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Request> m_requests;
};

// Time that moves only when the test moves it, so that no case waits out a
// real delay. A sleeper wakes once the clock has reached its deadline; one
// whose clock is never moved sleeps until the process ends.
class ManualClock final : public os::Clock {
public:
    TimePoint now() override
    {
        std::lock_guard lock(m_mutex);
        ++m_reads;
        return m_now;
    }

    void sleep_until(TimePoint deadline) override
    {
        std::unique_lock lock(m_mutex);
        m_deadlines.push_back(deadline);
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_now >= deadline; });
    }

    void advance(std::chrono::milliseconds by)
    {
        std::lock_guard lock(m_mutex);
        m_now += by;
        m_changed.notify_all();
    }

    // The deadline of the first sleeper, waiting for one as long as
    // `patience` (a guard against a hang, not a deadline under test).
    std::optional<TimePoint> wait_for_sleeper(std::chrono::milliseconds patience = std::chrono::seconds(30))
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, patience, [&] { return !m_deadlines.empty(); });
        if (m_deadlines.empty())
            return std::nullopt;
        return m_deadlines.front();
    }

    // How often the time was read: a timer reads it once, as it starts.
    std::size_t reads()
    {
        std::lock_guard lock(m_mutex);
        return m_reads;
    }

    // Where the clock stood when it was made.
    static constexpr TimePoint kStart {std::chrono::hours(1)};

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    TimePoint m_now = kStart;
    std::size_t m_reads = 0;
    std::vector<TimePoint> m_deadlines;
};

} // namespace velmo::testing
