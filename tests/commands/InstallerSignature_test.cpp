/*
 * Checks verify_installer_signature() and UpdatePublicKey against signatures made with minisign.
 * One table of altered signature texts and installers drives two parameterised tests: the first
 * asks the verifier, the second runs the minisign tool on the same bytes, so a row states both
 * verdicts. The remaining tests hand the verifier a scripted reader or a descriptor of their own,
 * to reach short, interrupted and failed reads, a wrong size and the descriptor's offset. Rows
 * start from a fresh copy of the fixture, so no alteration carries over into another.
 */
#include "commands/update/InstallerSignature.h"

#include "TestSettings.h"
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. run_minisign() passes it on, so the tool runs in
// the test's own environment.
extern char** environ;

namespace velmo::commands {
namespace {

using namespace velmo::testing;

// The fixture (data/installer-signature) is made by its make-fixture.sh with
// the minisign tool: an installer, its signature in the prehashed form, in
// the legacy form and by another key, and both public keys. Its trusted
// comment:
constexpr std::string_view kTrustedComment = "velmo-desktop 1.2.0 x86_64";

// Decodes strictly: no characters are set to be ignored and no end pointer is given, so a space or
// anything left over after the base64 is an error. Throwing makes a broken fixture stop the test
// instead of passing as a refused signature.
std::string from_base64(const std::string& text)
{
    // Four symbols hold three bytes, so the length of the text is more than enough room. The
    // string is cut to the decoded size afterwards.
    std::string bytes(text.size(), '\0');
    std::size_t size = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                          nullptr, &size, nullptr, sodium_base64_VARIANT_ORIGINAL)
        != 0)
        throw std::runtime_error("not base64: " + text);
    bytes.resize(size);
    return bytes;
}

// A .minisig text line by line, to be altered: the untrusted comment, the
// signature (tag, key id, signature), the trusted comment and the comment's
// signature.
struct SignatureLines {
    explicit SignatureLines(const std::string& text)
    {
        // The loop ends once start reaches the end of the text, so a final line feed adds no empty
        // line: "a\nb\n" gives two lines, as does "a\nb". In the latter, end is npos and substr()
        // takes what is left.
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = text.find('\n', start);
            lines.push_back(text.substr(start, end - start));
            start = end == std::string::npos ? text.size() : end + 1;
        }
    }

    // Every line gets the line end, the last one too, so a text that ended in a line feed comes
    // back unchanged.
    std::string text(std::string_view line_end = "\n") const
    {
        std::string joined;
        for (const auto& line : lines)
            joined.append(line).append(line_end);
        return joined;
    }

    // An index past the last line throws, so an edit cannot miss its target unnoticed. Returning
    // the object lets a row alter and join in one expression.
    SignatureLines& set(std::size_t index, std::string line)
    {
        lines.at(index) = std::move(line);
        return *this;
    }

    // The decoded signature line, altered by `edit`.
    SignatureLines& edit_signature(const std::function<void(std::string&)>& edit)
    {
        // The line holds 74 bytes: two of tag, eight of key id and 64 of signature. Encoding them
        // again after the edit keeps the base64 well formed, so such a row is refused for its
        // bytes and not for its spelling.
        std::string bytes = from_base64(lines.at(1));
        edit(bytes);
        return set(1, encode_base64(bytes));
    }

    // Indexes 0 to 3 follow the order given above. Line feeds are stripped, but a carriage return
    // would stay part of its line.
    std::vector<std::string> lines;
};

// Reads the fixture anew on each call, so a caller may alter the result freely.
SignatureLines signed_lines()
{
    return SignatureLines(signature_fixture("installer.AppImage.minisig"));
}

// Changes the lowest bit, which is sure to give a different byte while the length stays the same.
void flip_bit(std::string& bytes, std::size_t index)
{
    bytes.at(index) = static_cast<char>(bytes.at(index) ^ 1);
}

// What `minisign -V -H` prints for a signature that verifies. -H makes it
// refuse the legacy form, as the shell does.
constexpr const char* kVerified = "Signature and comment signature verified";

// The text and the installer are functions because googletest collects the table before any test
// runs. The fixture is then read, and a failure to read it reported, inside the test that needs
// it.
struct SignatureCase {
    const char* name;
    std::function<std::string()> text;
    // When true, the verifier must return the trusted comment. When false, it must fail with "bad
    // signature".
    bool shell_accepts;
    // What minisign prints for the same signature and installer; kVerified
    // when it accepts them. Differs from the shell's verdict only where the
    // case says so.
    const char* minisign_says;
    // Only the rows that alter the installer give this fifth value. The others get the installer
    // that was signed.
    std::function<std::string()> installer = [] { return signature_fixture("installer.AppImage"); };
};

// Removes one symbol from the signature line and two from the comment signature: 74 bytes leave
// two over after groups of three, 64 bytes leave one.
std::string without_padding(std::string line)
{
    while (line.ends_with('='))
        line.pop_back();
    return line;
}

// The last symbol before the padding with its unused low bit set: the same
// bytes to a lenient decoder.
std::string with_stray_bits(std::string line)
{
    // The symbols stand in the order of their values, so a position in this string is the value
    // itself.
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    char& last = line.at(line.find('=') - 1);
    // The last two of the 74 bytes are 16 bits in three symbols of six, which leaves the two
    // lowest bits of the third unused and zero. Setting one of them turns an even value into the
    // next odd one, as 'A' (0) into 'B' (1), and leaves the decoded bytes as they were. The line
    // must still have its padding, or at() above throws.
    last = alphabet.at(alphabet.find(last) | 1);
    return line;
}

const std::vector<SignatureCase>& signature_cases()
{
    static const std::vector<SignatureCase> cases = {
        // Accepted: the text as minisign writes it, and what minisign reads past.
        {"as written", [] { return signed_lines().text(); }, true, kVerified},
        {"CRLF line ends", [] { return signed_lines().text("\r\n"); }, true, kVerified},
        {"several carriage returns after each comment",
         [] {
             // The expected trusted comment has no carriage return, so those at the end of the
             // line must be dropped before the comment's signature is checked. One inside the
             // comment counts as signed text, as a later row shows.
             SignatureLines lines = signed_lines();
             lines.lines.at(0) += "\r\r";
             lines.lines.at(2) += "\r\r";
             return lines.text();
         },
         true, kVerified},
        {"no line feed after the last line",
         [] {
             // The fourth line is then ended by the end of the text alone.
             std::string text = signed_lines().text();
             text.pop_back();
             return text;
         },
         true, kVerified},
        {"lines after the fourth", [] { return signed_lines().text() + "untrusted comment: more\nx\n"; }, true,
         kVerified},
        {"another untrusted comment", [] { return signed_lines().set(0, "untrusted comment: hello").text(); }, true,
         kVerified},
        {"an empty untrusted comment", [] { return signed_lines().set(0, "untrusted comment: ").text(); }, true,
         kVerified},
        {"a carriage return inside the untrusted comment",
         [] { return signed_lines().set(0, "untrusted comment: a\rb").text(); }, true, kVerified},

        // The layout.
        {"empty text", [] { return std::string(); }, false, "Error while reading the signature file"},
        {"a blank line first", [] { return "\n" + signed_lines().text(); }, false,
         "Untrusted signature comment should start with"},
        {"a byte order mark first", [] { return "\xEF\xBB\xBF" + signed_lines().text(); }, false,
         "Untrusted signature comment should start with"},
        {"untrusted comment capitalised",
         [] { return signed_lines().set(0, "Untrusted comment: signature from minisign secret key").text(); }, false,
         "Untrusted signature comment should start with"},
        {"untrusted comment without the space",
         [] { return signed_lines().set(0, "untrusted comment:signature").text(); }, false,
         "Untrusted signature comment should start with"},
        {"trusted comment without the space",
         [] { return signed_lines().set(2, "trusted comment:" + std::string(kTrustedComment)).text(); }, false,
         "Trusted signature comment should start with"},
        {"lone carriage returns for line ends", [] { return signed_lines().text("\r"); }, false,
         "Untrusted signature comment too long"},
        {"signature and comment signature swapped",
         [] {
             // The lines decode to 74 and 64 bytes, so after the swap neither has the length its
             // place calls for.
             SignatureLines lines = signed_lines();
             std::swap(lines.lines.at(1), lines.lines.at(3));
             return lines.text();
         },
         false, "base64 conversion failed"},

        // Cut short.
        {"cut after the first line",
         [] {
             // The line that is kept still has its line feed, so whole lines are missing here and
             // not a part of one.
             SignatureLines lines = signed_lines();
             lines.lines.resize(1);
             return lines.text();
         },
         false, "Error while reading the signature file"},
        {"cut after the second line",
         [] {
             SignatureLines lines = signed_lines();
             lines.lines.resize(2);
             return lines.text();
         },
         false, "Trusted comment not present"},
        {"cut after the third line",
         [] {
             SignatureLines lines = signed_lines();
             lines.lines.resize(3);
             return lines.text();
         },
         false, "Error while reading the signature file"},
        {"cut inside the signature line", [] { return signed_lines().text().substr(0, 100); }, false,
         "Signature too long"},
        {"cut inside the comment signature",
         [] {
             // The 20 bytes are the line feed and the last 19 of the line's 88 symbols. The 69
             // left over are not a whole number of groups of four.
             std::string text = signed_lines().text();
             return text.substr(0, text.size() - 20);
         },
         false, "base64 conversion failed"},
        {"last symbol of the comment signature missing",
         [] {
             SignatureLines lines = signed_lines();
             std::string& last = lines.lines.at(3);
             // The line ends in two padding symbols, so the third from the end is the last one
             // that carries data.
             last.erase(last.size() - 3, 1);
             return lines.text();
         },
         false, "base64 conversion failed"},

        // The base64 of the two signature lines.
        {"signature without its padding",
         [] { return signed_lines().set(1, without_padding(signed_lines().lines[1])).text(); }, false,
         "base64 conversion failed"},
        {"comment signature without its padding",
         [] { return signed_lines().set(3, without_padding(signed_lines().lines[3])).text(); }, false,
         "base64 conversion failed"},
        {"comment signature with one padding symbol more",
         [] { return signed_lines().set(3, signed_lines().lines[3] + "=").text(); }, false, "base64 conversion failed"},
        {"a space after the signature", [] { return signed_lines().set(1, signed_lines().lines[1] + " ").text(); },
         false, "base64 conversion failed"},
        {"a space before the signature", [] { return signed_lines().set(1, " " + signed_lines().lines[1]).text(); },
         false, "base64 conversion failed"},
        {"a tab after the comment signature",
         [] { return signed_lines().set(3, signed_lines().lines[3] + "\t").text(); }, false,
         "base64 conversion failed"},
        {"a space inside the signature",
         [] {
             // The space stands between valid symbols, where a decoder that skips blanks would
             // still find the right bytes.
             std::string line = signed_lines().lines[1];
             return signed_lines().set(1, line.insert(10, " ")).text();
         },
         false, "base64 conversion failed"},
        {"the URL-safe alphabet",
         [] {
             std::string line = signed_lines().lines[1];
             // The two alphabets differ in these two symbols only, so the row depends on the
             // fixture's signature having at least one of them. Otherwise the text would stay
             // valid and the row would fail.
             for (char& c : line)
                 c = c == '+' ? '-' : c == '/' ? '_' : c;
             return signed_lines().set(1, line).text();
         },
         false, "base64 conversion failed"},
        {"signature one byte short", [] { return signed_lines().edit_signature([](auto& b) { b.pop_back(); }).text(); },
         false, "base64 conversion failed"},
        {"signature one byte long",
         [] { return signed_lines().edit_signature([](auto& b) { b.push_back('\0'); }).text(); }, false,
         "base64 conversion failed"},

        // What is signed.
        {"trusted comment altered",
         [] { return signed_lines().set(2, "trusted comment: velmo-desktop 9.9.9 x86_64").text(); }, false,
         "Comment signature verification failed"},
        {"a space after the trusted comment",
         [] { return signed_lines().set(2, signed_lines().lines[2] + " ").text(); }, false,
         "Comment signature verification failed"},
        {"a carriage return inside the trusted comment",
         [] { return signed_lines().set(2, "trusted comment: velmo-desktop\r 1.2.0 x86_64").text(); }, false,
         "Comment signature verification failed"},
        {"comment signature altered",
         [] {
             // The line still decodes to 64 bytes, so it is the check of the signature over the
             // comment that has to refuse it.
             std::string bytes = from_base64(signed_lines().lines[3]);
             flip_bit(bytes, 0);
             return signed_lines().set(3, encode_base64(bytes)).text();
         },
         false, "Comment signature verification failed"},
        {"signature altered", [] { return signed_lines().edit_signature([](auto& b) { flip_bit(b, 40); }).text(); },
         false, "Signature verification failed"},
        {"unknown algorithm tag",
         [] { return signed_lines().edit_signature([](auto& b) { b.replace(0, 2, "XX"); }).text(); }, false,
         "Unsupported signature algorithm"},
        {"legacy tag on a prehashed signature",
         [] { return signed_lines().edit_signature([](auto& b) { b.replace(0, 2, "Ed"); }).text(); }, false,
         "Legacy (non-prehashed) signature found"},
        {"legacy form", [] { return signature_fixture("installer.AppImage.legacy.minisig"); }, false,
         "Legacy (non-prehashed) signature found"},
        {"another key id", [] { return signed_lines().edit_signature([](auto& b) { flip_bit(b, 2); }).text(); }, false,
         "Signature key id"},
        {"signed by another key", [] { return signature_fixture("installer.AppImage.other-key.minisig"); }, false,
         "Signature key id"},
        {"signed by another key, under this key's id",
         [] {
             // The key id is the eight bytes after the two of the tag. Putting it on the other
             // key's signature gets the text past the comparison of ids, which leaves the
             // cryptographic check to refuse it.
             const std::string this_id = from_base64(signed_lines().lines[1]).substr(2, 8);
             return SignatureLines(signature_fixture("installer.AppImage.other-key.minisig"))
                 .edit_signature([&](auto& b) { b.replace(2, 8, this_id); })
                 .text();
         },
         false, "Signature verification failed"},

        // The installer's bytes.
        {"one byte of the installer changed", [] { return signed_lines().text(); }, false,
         "Signature verification failed",
         [] {
             // The length stays the same, so no comparison of sizes can catch this one. The hash
             // has to.
             std::string bytes = signature_fixture("installer.AppImage");
             flip_bit(bytes, 12);
             return bytes;
         }},
        {"one byte more in the installer", [] { return signed_lines().text(); }, false, "Signature verification failed",
         [] { return signature_fixture("installer.AppImage") + "\n"; }},
        {"the installer's last byte missing", [] { return signed_lines().text(); }, false,
         "Signature verification failed",
         [] {
             // SignedInstaller takes the size from these shortened bytes, so the verifier is told
             // the true size and has to find the difference in the content.
             std::string bytes = signature_fixture("installer.AppImage");
             bytes.pop_back();
             return bytes;
         }},
        {"an empty installer", [] { return signed_lines().text(); }, false, "Signature verification failed",
         [] { return std::string(); }},

        // Where the shell and minisign part. minisign reads through a lenient
        // base64 decoder and C strings in fixed line buffers; the shell uses
        // libsodium's strict decoder and sees every byte. Neither difference
        // is in a text that minisign writes.
        {"stray low bits in the last base64 symbol (minisign accepts)",
         [] { return signed_lines().set(1, with_stray_bits(signed_lines().lines[1])).text(); }, false, kVerified},
        {"a NUL after the comment signature (minisign stops reading at it)",
         [] { return signed_lines().set(3, signed_lines().lines[3] + std::string(1, '\0')).text(); }, false, kVerified},
        {"several carriage returns after the signature (more than minisign's line buffer holds)",
         [] { return signed_lines().set(1, signed_lines().lines[1] + "\r\r").text(); }, true, "Signature too long"},
        {"an untrusted comment of 2000 bytes (longer than minisign's line buffer)",
         [] { return signed_lines().set(0, "untrusted comment: " + std::string(2000, 'a')).text(); }, true,
         "Untrusted signature comment too long"},
    };
    return cases;
}

// googletest finds this function through the namespace of its argument. Without it a failure would
// show the struct as raw bytes.
void PrintTo(const SignatureCase& c, std::ostream* out)
{
    *out << c.name;
}

// Test names may hold only letters, digits and underscores, so "CRLF line ends" becomes
// CRLF_line_ends. They must also differ within the suite, so two rows must not have names that
// differ in punctuation alone.
std::string case_name(const ::testing::TestParamInfo<SignatureCase>& info)
{
    std::string name;
    // isalnum() is undefined for negative values, which a plain char outside ASCII can have, hence
    // the cast.
    for (const char* c = info.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

// The caller has to close the descriptor.
int open_read_only(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path);
    return fd;
}

// An installer and its signature text written side by side.
class SignedInstaller {
public:
    // The size comes from the bytes in memory, so verify() always tells the verifier the length
    // that was written. Wrong sizes are tested through verify_from() instead.
    SignedInstaller(const std::string& installer, const std::string& signature) : m_size(installer.size())
    {
        write_file(installer_path(), installer);
        write_file(signature_path(), signature);
    }

    // Reads the signature text back from disk, so the verifier judges the same files that
    // run_minisign() names to the tool. The verdict is kept in a variable so that the descriptor
    // is closed before it is returned, whether it is a success or an error.
    Result<std::string> verify(const UpdatePublicKey& key, os::FileReader& reader = os::system_file_reader()) const
    {
        const int fd = open_read_only(installer_path());
        Result<std::string> verdict = verify_installer_signature(key, read_file(signature_path()), fd, m_size, reader);
        ::close(fd);
        return verdict;
    }

    std::string installer_path() const { return m_dir / "installer.AppImage"; }
    std::string signature_path() const { return m_dir / "installer.AppImage.minisig"; }

private:
    TempDir m_dir;
    std::uint64_t m_size;
};

// Both TEST_P bodies below run once for each row.
class SignatureText : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(SignatureText, IsJudgedAsTheCaseSays)
{
    const SignatureCase& c = GetParam();
    const SignedInstaller signed_installer(c.installer(), c.text());
    const Result<std::string> verdict = signed_installer.verify(fixture_update_key());
    if (c.shell_accepts) {
        // What is streamed into an assertion is evaluated only when it fails, so error() is asked
        // for only when there is an error, and the value in the other branch only when there is a
        // value.
        ASSERT_TRUE(verdict.ok()) << verdict.error();
        EXPECT_EQ(*verdict, kTrustedComment);
    } else {
        ASSERT_FALSE(verdict.ok()) << "accepted, with the trusted comment " << *verdict;
        // Every refusal in the table has this same text, whichever check failed. Only minisign's
        // column tells the reasons apart.
        EXPECT_EQ(verdict.error(), "bad signature");
    }
}

// What minisign itself prints: exit status and output.
struct ToolRun {
    // The exit status, or -1 when the tool could not be started or did not exit normally.
    int status;
    std::string output;
};

// Runs the tool found through PATH, with both output streams going to a file in `dir`, and waits
// for it to end. A file needs no reading while the child runs, as a pipe would once it filled up.
ToolRun run_minisign(const SignedInstaller& signed_installer, const TempDir& dir)
{
    const std::string key = fixture_public_key_line("update-key.pub");
    const std::string output_path = dir / "output";
    std::vector<std::string> argv = {
        "minisign",
        "-V",
        "-H",
        "-P",
        key,
        "-m",
        signed_installer.installer_path(),
        "-x",
        signed_installer.signature_path()};
    // These pointers lead into the strings of argv, so argv must not change or go away until the
    // process has been started.
    std::vector<char*> args;
    for (auto& arg : argv)
        args.push_back(arg.data());
    // The null pointer marks the end of the argument list.
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The order matters: descriptor 1 is opened on the file first, and 2 is then made a copy of
    // it. The two share one offset, so messages and errors follow each other in the file instead
    // of overwriting one another.
    posix_spawn_file_actions_addopen(&actions, 1, output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    // The error number is the return value and errno need not be set, which is why strerror() is
    // given `spawned` below.
    const int spawned = posix_spawnp(&pid, "minisign", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return {-1, "cannot start minisign: " + std::string(std::strerror(spawned))};
    int status = 0;
    // A signal can interrupt the wait while the child still runs. Going on then would read an
    // unfinished output and a status that was never filled in.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The exit code means something only after a normal exit. A child ended by a signal gets -1,
    // which the test counts as not accepted.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(output_path)};
}

// Looks through PATH as the start of the tool will, so that a machine without minisign skips the
// test and does not fail it.
bool minisign_installed()
{
    const char* path = std::getenv("PATH");
    // An unset PATH becomes an empty text, for which the loop does not run and the answer is no.
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t end = rest.find(':');
        const std::string candidate = std::string(rest.substr(0, end)) + "/minisign";
        if (::access(candidate.c_str(), X_OK) == 0)
            return true;
        // With "/usr/bin:/bin" the first round leaves "/bin". The second finds no colon, and the
        // empty rest ends the loop.
        rest = end == std::string_view::npos ? std::string_view {} : rest.substr(end + 1);
    }
    return false;
}

// Keeps the table honest: its minisign column is what the real tool says.
TEST_P(SignatureText, IsJudgedByMinisignAsTheCaseSays)
{
    if (!minisign_installed())
        GTEST_SKIP() << "minisign is not installed (scripts/install-deps.sh --test installs it)";
    const SignatureCase& c = GetParam();
    const SignedInstaller signed_installer(c.installer(), c.text());
    // A directory of its own for the output, apart from the installer and its signature.
    const TempDir scratch;
    const ToolRun run = run_minisign(signed_installer, scratch);
    // Only a part of the output is looked for, since minisign adds details such as key ids to some
    // of its messages.
    EXPECT_NE(run.output.find(c.minisign_says), std::string::npos) << run.output;
    // Exit status 0 must go together with the accepting message and with no other. The string_view
    // makes this a comparison of text and not of pointers.
    EXPECT_EQ(run.status == 0, c.minisign_says == std::string_view(kVerified)) << run.output;
}

// Instantiates the suite once for both of its tests. case_name() supplies the part of the test
// name after the slash.
INSTANTIATE_TEST_SUITE_P(Table, SignatureText, ::testing::ValuesIn(signature_cases()), case_name);

TEST(InstallerSignature, AcceptsTheOtherKeysSignatureUnderTheOtherKey)
{
    // So that "signed by another key" fails for the key, not the fixture.
    const SignedInstaller signed_installer(signature_fixture("installer.AppImage"),
                                           signature_fixture("installer.AppImage.other-key.minisig"));
    // The same verifier as in the table, given the public key that belongs to this signature.
    const Result<std::string> verdict = signed_installer.verify(
        UpdatePublicKey::parse(fixture_public_key_line("other-key.pub")).value());
    ASSERT_TRUE(verdict.ok()) << verdict.error();
    EXPECT_EQ(*verdict, kTrustedComment);
}

// Serves the installer from memory, in reads of at most `most_per_read`
// bytes, failing where it is told to.
class ScriptedReader final : public os::FileReader {
public:
    explicit ScriptedReader(std::string bytes) : m_bytes(std::move(bytes)) {}

    // Answers as pread() does: the count of bytes copied, 0 at or past the end, or an errno value.
    // The descriptor is ignored.
    Result<std::size_t, int> read_at(int, char* buffer, std::size_t size, std::uint64_t offset) override
    {
        // Counted before the error is looked up, so failed calls count too and the first call is
        // number 1.
        ++calls;
        if (auto error = errors.find(calls); error != errors.end())
            return fail(error->second);
        // Also guards the subtraction below, which would wrap round for an offset past the end.
        if (offset >= m_bytes.size())
            return std::size_t {0};
        // The smallest of what was asked for, the cap and what is left. With 37 bytes, a cap of 10
        // and offset 30, a request for 4096 gets 7.
        const std::size_t count = std::min({size, most_per_read, m_bytes.size() - static_cast<std::size_t>(offset)});
        std::copy_n(m_bytes.data() + offset, count, buffer);
        return count;
    }

    // No cap unless a test sets one.
    std::size_t most_per_read = SIZE_MAX;
    std::map<int, int> errors; // call number → errno
    int calls = 0;

private:
    std::string m_bytes;
};

// Passes -1 as the descriptor, so the bytes can come only from the given reader. The size is that
// of the fixture's installer unless a test wants to tell another, and an empty optional means that
// there is no signature at all.
Result<std::string> verify_from(ScriptedReader& reader, std::optional<std::string_view> signature,
                                std::uint64_t size = signature_fixture("installer.AppImage").size())
{
    return verify_installer_signature(fixture_update_key(), signature, -1, size, reader);
}

TEST(InstallerSignature, ReadsOnThroughShortAndInterruptedReads)
{
    ScriptedReader reader(signature_fixture("installer.AppImage"));
    reader.most_per_read = 3;
    // An interrupted read has to be repeated at the same offset, or bytes would be missing from
    // the hash. Calls 1 and 2 fail in a row before any byte has come, call 5 after two good reads
    // of three bytes each.
    reader.errors = {{1, EINTR}, {2, EINTR}, {5, EINTR}};
    const std::string text = signed_lines().text();

    const Result<std::string> verdict = verify_from(reader, text);
    ASSERT_TRUE(verdict.ok()) << verdict.error();
    EXPECT_EQ(*verdict, kTrustedComment);
    EXPECT_GT(reader.calls, 13); // the 37 bytes really came three at a time
}

TEST(InstallerSignature, ReportsAFailedReadWithTheSystemsText)
{
    ScriptedReader reader(signature_fixture("installer.AppImage"));
    // The first read brings 10 of the 37 bytes and the second fails, so the error strikes in the
    // middle of the file. It must come out as a read error and not as "bad signature".
    reader.most_per_read = 10;
    reader.errors = {{2, EIO}};
    const std::string text = signed_lines().text();
    const Result<std::string> verdict = verify_from(reader, text);
    ASSERT_FALSE(verdict.ok());
    EXPECT_EQ(verdict.error(), "Input/output error (os error 5)");
}

TEST(InstallerSignature, RefusesAFileThatIsNotTheSizeItWasToldOf)
{
    const std::string installer = signature_fixture("installer.AppImage");
    const std::string text = signed_lines().text();
    // The signed bytes followed by more: what would be started is not what was signed.
    ScriptedReader longer(installer + "#");
    EXPECT_EQ(verify_from(longer, text, installer.size()).error(), "bad signature");
    // Fewer bytes than told: the file changed since its size was taken.
    ScriptedReader shorter(installer);
    EXPECT_EQ(verify_from(shorter, text, installer.size() + 1).error(), "bad signature");
}

TEST(InstallerSignature, ReadsNothingWithoutAVerifiedSignatureText)
{
    // The one reader serves all three calls, so the count of 0 at the end shows that none of them
    // touched the installer.
    ScriptedReader reader(signature_fixture("installer.AppImage"));
    EXPECT_EQ(verify_from(reader, std::nullopt).error(), "signature required");
    EXPECT_EQ(verify_from(reader, "").error(), "bad signature");
    // Only the trusted comment is changed, so the refusal has to come from the signature over the
    // comment, before the installer is read and hashed.
    const std::string forged = signed_lines().set(2, "trusted comment: anything").text();
    EXPECT_EQ(verify_from(reader, forged).error(), "bad signature");
    EXPECT_EQ(reader.calls, 0);
}

TEST(InstallerSignature, LeavesTheDescriptorsOffsetWhereItWas)
{
    const SignedInstaller signed_installer(signature_fixture("installer.AppImage"), signed_lines().text());
    const int fd = open_read_only(signed_installer.installer_path());
    // An offset other than 0 shows two things: a verifier that read from the current position
    // would miss the first five bytes and refuse, and one that rewound the descriptor would leave
    // it at another place.
    ASSERT_EQ(::lseek(fd, 5, SEEK_SET), 5);
    const Result<std::string> verdict = verify_installer_signature(
        fixture_update_key(), signed_lines().text(), fd, signature_fixture("installer.AppImage").size(),
        os::system_file_reader());
    EXPECT_TRUE(verdict.ok()) << verdict.error();
    // Moving by 0 from the current position only reports it.
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 5);
    ::close(fd);
}

TEST(InstallerSignature, ReportsADescriptorThatCannotBeReadWithTheSystemsText)
{
    const TempDir dir;
    // A directory can be opened for reading, but read calls on it fail with EISDIR, which is 21 on
    // Linux. The signature text is good and the size is not 0, so the verifier gets as far as
    // reading.
    const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const Result<std::string> verdict = verify_installer_signature(fixture_update_key(), signed_lines().text(), fd, 37,
                                                                   os::system_file_reader());
    ::close(fd);
    ASSERT_FALSE(verdict.ok());
    EXPECT_EQ(verdict.error(), "Is a directory (os error 21)");
}

struct KeyCase {
    const char* name;
    std::string line;
    bool parses;
};

// The 42 bytes of the key: two of tag, eight of key id and 32 of the key itself. As 42 divides by
// three, the line has 56 symbols and no padding.
std::string key_bytes()
{
    return from_base64(fixture_public_key_line("update-key.pub"));
}

TEST(UpdatePublicKey, ParsesTheBase64LineOfAMinisignPublicKeyOnly)
{
    const std::string line = fixture_public_key_line("update-key.pub");
    std::string url_safe = line;
    for (char& c : url_safe)
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    // Without one of the two symbols the URL-safe row would equal the valid line, and its expected
    // refusal would be wrong.
    ASSERT_NE(url_safe, line) << "the fixture's key has no + or / to change";
    // The rows that go through encode_base64() are well-formed base64, so they have to be refused
    // for what they hold: 41 or 43 bytes in place of 42, another tag, or a key of zeros.
    const std::vector<KeyCase> cases = {
        {"the line itself", line, true},
        {"empty", "", false},
        {"the whole minisign.pub file", signature_fixture("update-key.pub"), false},
        {"with a line feed", line + "\n", false},
        {"with a leading space", " " + line, false},
        {"last symbol missing", line.substr(0, line.size() - 1), false},
        {"one symbol more", line + "A", false},
        {"with padding after it", line + "=", false},
        {"URL-safe alphabet", url_safe, false},
        {"one byte short", encode_base64(key_bytes().substr(0, 41)), false},
        {"one byte long", encode_base64(key_bytes() + "x"), false},
        {"a signature's tag", encode_base64("ED" + key_bytes().substr(2)), false},
        {"a secret key's tag", encode_base64("Sc" + key_bytes().substr(2)), false},
        {"a key of zero bytes, which verifies nothing",
         encode_base64(key_bytes().substr(0, 10) + std::string(32, '\0')), false},
    };
    for (const auto& c : cases) {
        const Result<UpdatePublicKey> key = UpdatePublicKey::parse(c.line);
        // error() is asked for only when parsing failed, since a parsed key has none.
        EXPECT_EQ(key.ok(), c.parses) << c.name << (key.ok() ? "" : ": " + key.error());
    }
}

TEST(UpdatePublicKey, KeepsTheKeyIdThatSignaturesNameItBy)
{
    // minisign prints the id as a little-endian number: 35C30221A57B6A44.
    const UpdatePublicKey key = fixture_update_key();
    // The bytes in the order they have in the key line, which is the printed number read from its
    // end: 44 comes first and 35 last.
    const UpdatePublicKey::Id expected = {0x44, 0x6A, 0x7B, 0xA5, 0x21, 0x02, 0xC3, 0x35};
    EXPECT_EQ(key.id(), expected);
}

} // namespace
} // namespace velmo::commands
