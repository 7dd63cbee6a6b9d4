// velmo-bench-installer-signature: what checking an installer's signature
// costs before the shell starts it. The check reads the whole file and hashes
// it with BLAKE2b-512; its floors, measured in the same run, are reading the
// same file in the same blocks without hashing, and hashing as many bytes
// from memory without reading. The page cache is warm: the file was just
// written, and one check runs before the timed ones.
//
//   velmo-bench-installer-signature [--mib N] [--runs R] [--json]
//
// Signs a file of random bytes with a key made for the run, in minisign's
// prehashed form, in a fresh directory under $TMPDIR (or /tmp) that it
// removes afterwards.

#include "BenchFigures.h"
#include "commands/update/InstallerSignature.h"
#include "os/FileReader.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace velmo;
using Clock = std::chrono::steady_clock;

struct Options {
    std::size_t mib = 100;
    std::size_t runs = 10;
    bool json = false;
};

[[noreturn]] void give_up(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

class ScratchDirectory {
public:
    ScratchDirectory()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/velmo-bench.XXXXXX";
        if (!::mkdtemp(pattern.data()))
            give_up("mkdtemp failed");
        m_path = pattern;
    }
    ~ScratchDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::string file(const char* name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Bytes as minisign lays them out, in a string for appending.
using Bytes = std::string;

template <class Range>
void append(Bytes& to, const Range& bytes)
{
    to.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string to_base64(const Bytes& bytes)
{
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.pop_back(); // the terminating NUL
    return text;
}

// A key pair of the run, as minisign lays it out: the public key's base64
// line and a signer of .minisig texts.
class RunKey {
public:
    RunKey()
    {
        crypto_sign_keypair(m_public.data(), m_secret.data());
        randombytes_buf(m_id.data(), m_id.size());
    }

    std::string public_line() const
    {
        Bytes tagged = "Ed";
        append(tagged, m_id);
        append(tagged, m_public);
        return to_base64(tagged);
    }

    // The .minisig text for a file with this BLAKE2b-512 digest.
    std::string signature_text(const std::array<unsigned char, crypto_generichash_BYTES_MAX>& digest) const
    {
        const std::string comment = "bench installer";
        const Bytes signature = sign(digest);
        Bytes tagged = "ED";
        append(tagged, m_id);
        append(tagged, signature);
        return "untrusted comment: signature of the benchmark\n" + to_base64(tagged) + "\ntrusted comment: " + comment
            + "\n" + to_base64(sign(signature + comment)) + "\n";
    }

private:
    template <class Range>
    Bytes sign(const Range& message) const
    {
        std::array<unsigned char, crypto_sign_BYTES> signature;
        crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                             message.size(), m_secret.data());
        Bytes bytes;
        append(bytes, signature);
        return bytes;
    }

    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> m_public;
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> m_secret;
    std::array<unsigned char, 8> m_id;
};

// Writes `size` random bytes a block at a time, never holding the file, and
// returns their BLAKE2b-512 digest.
std::array<unsigned char, crypto_generichash_BYTES_MAX> write_installer(const std::string& path, std::uint64_t size)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        give_up("cannot create " + path);
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::mt19937_64 generator(20240611);
    std::vector<std::uint64_t> block(8192);
    for (std::uint64_t written = 0; written < size;) {
        for (auto& word : block)
            word = generator();
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(block.size() * 8, size - written));
        if (std::fwrite(block.data(), 1, count, out) != count)
            give_up("cannot write " + path);
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(block.data()), count);
        written += count;
    }
    if (std::fclose(out) != 0)
        give_up("cannot write " + path);
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest;
    crypto_generichash_final(&state, digest.data(), digest.size());
    return digest;
}

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The check reads in blocks of this size.
constexpr std::size_t kBlockBytes = 256 * 1024;

// A floor: the file read as the check reads it, and nothing done with it.
void read_through(int fd, std::uint64_t size)
{
    std::vector<char> block(kBlockBytes);
    for (std::uint64_t offset = 0; offset <= size;) {
        Result<std::size_t, int> got = os::read_fully_at(os::system_file_reader(), fd, block.data(), block.size(),
                                                         offset);
        if (!got)
            give_up("reading failed");
        if (*got == 0)
            break;
        offset += *got;
    }
}

// The other floor: hashing `size` bytes that are already in memory.
void hash_alone(std::uint64_t size)
{
    std::vector<unsigned char> block(kBlockBytes, 0x5a);
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    for (std::uint64_t hashed = 0; hashed < size; hashed += block.size())
        crypto_generichash_update(&state, block.data(), std::min<std::uint64_t>(block.size(), size - hashed));
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest;
    crypto_generichash_final(&state, digest.data(), digest.size());
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!bench::parse_counts(argc, argv, options.json, {{"--mib", &options.mib}, {"--runs", &options.runs}})) {
        std::fprintf(stderr, "usage: %s [--mib N] [--runs R] [--json]\n", argv[0]);
        return 2;
    }
    if (sodium_init() < 0)
        give_up("libsodium could not initialise");

    const ScratchDirectory scratch;
    const std::string path = scratch.file("bench.AppImage");
    const std::uint64_t size = options.mib << 20;
    const RunKey run_key;
    const std::string signature = run_key.signature_text(write_installer(path, size));
    const commands::UpdatePublicKey key = commands::UpdatePublicKey::parse(run_key.public_line()).value();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        give_up("cannot open " + path);

    auto check = [&] {
        Result<std::string> verdict = commands::verify_installer_signature(key, signature, fd, size,
                                                                           os::system_file_reader());
        if (!verdict)
            give_up("the check failed: " + verdict.error());
    };
    check(); // warms the page cache
    std::vector<double> checks, reads, hashes;
    for (std::size_t i = 0; i < options.runs; ++i) {
        auto start = Clock::now();
        check();
        checks.push_back(milliseconds(Clock::now() - start));
        start = Clock::now();
        read_through(fd, size);
        reads.push_back(milliseconds(Clock::now() - start));
        start = Clock::now();
        hash_alone(size);
        hashes.push_back(milliseconds(Clock::now() - start));
    }
    ::close(fd);

    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const double check_ms = bench::percentile(checks, 0.5);
    const double read_ms = bench::percentile(reads, 0.5);
    const double hash_ms = bench::percentile(hashes, 0.5);
    const double ratio = check_ms / (read_ms + hash_ms);
    const double mb_per_s = static_cast<double>(size) / 1e6 / (check_ms / 1e3);
    const double peak_rss_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (options.json) {
        std::printf("{\"bytes\":%llu,\"runs\":%zu,\"check_median_ms\":%.2f,\"check_mb_per_s\":%.0f,"
                    "\"read_median_ms\":%.2f,\"hash_median_ms\":%.2f,\"ratio\":%.3f,\"peak_rss_mib\":%.1f}\n",
                    static_cast<unsigned long long>(size), options.runs, check_ms, mb_per_s, read_ms, hash_ms, ratio,
                    peak_rss_mib);
    } else {
        std::printf("signature check of a %llu MiB installer, page cache warm, median of %zu runs:\n"
                    "  check %.1f ms (%.0f MB/s)\n"
                    "  floors: reading alone %.1f ms, hashing alone %.1f ms; check / (reading + hashing) %.3f\n"
                    "  peak resident set of the whole run %.1f MiB\n",
                    static_cast<unsigned long long>(options.mib), options.runs, check_ms, mb_per_s, read_ms, hash_ms,
                    ratio, peak_rss_mib);
    }
    return 0;
}
