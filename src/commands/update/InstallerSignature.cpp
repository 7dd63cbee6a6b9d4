#include "commands/update/InstallerSignature.h"

#include "os/SystemError.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace velmo::commands {

namespace {

using Signature = std::array<unsigned char, crypto_sign_BYTES>;
using Digest = std::array<unsigned char, crypto_generichash_BYTES_MAX>;
using AlgorithmTag = std::array<unsigned char, 2>;

// minisign's tags: "Ed" before a public key, and before a signature of the
// file's bytes themselves (the legacy form); "ED" before a signature of the
// file's BLAKE2b-512 digest.
constexpr AlgorithmTag kPublicKeyTag = {'E', 'd'};
constexpr AlgorithmTag kPrehashedTag = {'E', 'D'};

constexpr std::string_view kUntrustedCommentPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";

// Large enough that a read costs little next to hashing it, small enough to
// hold whatever the installer's size.
constexpr std::size_t kReadBlockBytes = 256 * 1024;

// The four lines of a .minisig file, decoded.
struct SignatureFile {
    AlgorithmTag algorithm;
    UpdatePublicKey::Id key_id;
    Signature file_signature;
    std::string_view trusted_comment;
    Signature comment_signature;
};

void start_sodium()
{
    if (sodium_init() < 0)
        broken_invariant("libsodium could not initialise");
}

// Standard base64 with its padding and nothing around it, decoding to
// exactly `out.size()` bytes.
template <std::size_t N>
bool decode_base64_exactly(std::string_view text, std::array<unsigned char, N>& out)
{
    std::size_t decoded = 0;
    return sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &decoded, nullptr,
                             sodium_base64_VARIANT_ORIGINAL)
        == 0
        && decoded == out.size();
}

// Cuts decoded bytes into the fields they hold, in order.
template <std::size_t N, std::size_t... M>
void split(const std::array<unsigned char, N>& bytes, std::array<unsigned char, M>&... fields)
{
    static_assert((M + ...) == N);
    std::size_t offset = 0;
    ((std::memcpy(fields.data(), bytes.data() + offset, M), offset += M), ...);
}

// The next line of `text`, as minisign reads its files: up to a line feed,
// less the carriage returns before it. A missing line is empty.
std::string_view take_line(std::string_view& text)
{
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view {} : text.substr(end + 1);
    while (line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}

// The untrusted comment is not signed and is not read. Whatever follows the
// fourth line is ignored, as minisign ignores it.
std::optional<SignatureFile> parse_signature_file(std::string_view text)
{
    const std::string_view untrusted = take_line(text);
    const std::string_view signature = take_line(text);
    const std::string_view trusted = take_line(text);
    const std::string_view comment_signature = take_line(text);
    if (!untrusted.starts_with(kUntrustedCommentPrefix) || !trusted.starts_with(kTrustedCommentPrefix))
        return std::nullopt;

    // The signature line holds the tag, the key id and the signature.
    std::array<unsigned char, 2 + 8 + crypto_sign_BYTES> tagged;
    SignatureFile file;
    if (!decode_base64_exactly(signature, tagged) || !decode_base64_exactly(comment_signature, file.comment_signature))
        return std::nullopt;
    split(tagged, file.algorithm, file.key_id, file.file_signature);
    file.trusted_comment = trusted.substr(kTrustedCommentPrefix.size());
    return file;
}

bool verifies(const UpdatePublicKey& key, const Signature& signature, const unsigned char* message, std::size_t size)
{
    return crypto_sign_verify_detached(signature.data(), message, size, key.key().data()) == 0;
}

// The comment's signature covers the file's signature followed by the
// comment, so that neither can be paired with another.
bool comment_verifies(const UpdatePublicKey& key, const SignatureFile& file)
{
    std::vector<unsigned char> message(file.file_signature.begin(), file.file_signature.end());
    message.insert(message.end(), file.trusted_comment.begin(), file.trusted_comment.end());
    return verifies(key, file.comment_signature, message.data(), message.size());
}

// BLAKE2b-512 of the file's `size` bytes, which must be all it holds: the
// installer that is started afterwards is the whole file.
Result<Digest> installer_digest(int fd, std::uint64_t size, os::FileReader& reader)
{
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, Digest {}.size());
    std::vector<char> block(kReadBlockBytes);
    for (std::uint64_t offset = 0; offset < size;) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - offset));
        Result<std::size_t, int> got = os::read_fully_at(reader, fd, block.data(), wanted, offset);
        if (!got)
            return fail(os::system_error_text(got.error()));
        if (*got < wanted)
            return fail(std::string(kBadSignature));
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(block.data()), wanted);
        offset += wanted;
    }
    Result<std::size_t, int> beyond = os::read_fully_at(reader, fd, block.data(), 1, size);
    if (!beyond)
        return fail(os::system_error_text(beyond.error()));
    if (*beyond != 0)
        return fail(std::string(kBadSignature));

    Digest digest;
    crypto_generichash_final(&state, digest.data(), digest.size());
    return digest;
}

} // namespace

Result<UpdatePublicKey> UpdatePublicKey::parse(std::string_view base64_line)
{
    start_sodium();
    std::array<unsigned char, 2 + 8 + crypto_sign_PUBLICKEYBYTES> tagged;
    if (!decode_base64_exactly(base64_line, tagged))
        return fail(std::string("a minisign public key is 56 characters of standard base64 (42 bytes)"));
    AlgorithmTag algorithm;
    Id id;
    Key key;
    split(tagged, algorithm, id, key);
    if (algorithm != kPublicKeyTag)
        return fail(std::string("not a minisign public key: its algorithm tag is not \"Ed\""));
    if (!crypto_core_ed25519_is_valid_point(key.data()))
        return fail(std::string("not a usable Ed25519 public key"));
    return UpdatePublicKey(id, key);
}

Result<std::string> verify_installer_signature(const UpdatePublicKey& key, std::optional<std::string_view> signature,
                                               int installer_fd, std::uint64_t size, os::FileReader& reader)
{
    if (!signature)
        return fail(std::string(kSignatureRequired));
    start_sodium();
    // The legacy form signs the whole file at once, which would have to be
    // held in memory to be checked; minisign has not written it by default
    // since 0.10, and `minisign -V -H` refuses it the same way.
    std::optional<SignatureFile> file = parse_signature_file(*signature);
    if (!file || file->algorithm != kPrehashedTag || file->key_id != key.id() || !comment_verifies(key, *file))
        return fail(std::string(kBadSignature));

    // Only now the file: a text that does not verify costs no reading.
    Result<Digest> digest = installer_digest(installer_fd, size, reader);
    if (!digest)
        return fail(digest.error());
    if (!verifies(key, file->file_signature, digest->data(), digest->size()))
        return fail(std::string(kBadSignature));
    return std::string(file->trusted_comment);
}

} // namespace velmo::commands
