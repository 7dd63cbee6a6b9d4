#pragma once

// Installers signed with minisign: the vendor's public key, and the check of
// an installer against the text of its .minisig file.

#include "base/Result.h"
#include "os/FileReader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::commands {

inline constexpr std::string_view kSignatureRequired = "signature required";
inline constexpr std::string_view kBadSignature = "bad signature";

// The vendor's minisign public key: the id that signatures name it by, and
// its Ed25519 key.
class UpdatePublicKey {
public:
    using Id = std::array<unsigned char, 8>;
    using Key = std::array<unsigned char, 32>;

    // Reads the base64 line of a minisign.pub file, exactly (no comment line,
    // no white space). Refuses a text that is not standard base64 with its
    // padding, that does not decode to 42 bytes, whose algorithm tag is not
    // minisign's "Ed", or whose key is not a point of Ed25519 that can verify
    // anything. The error says which, for whoever set the key.
    static Result<UpdatePublicKey> parse(std::string_view base64_line);

    const Id& id() const { return m_id; }
    const Key& key() const { return m_key; }

private:
    UpdatePublicKey(const Id& id, const Key& key) : m_id(id), m_key(key) {}

    Id m_id;
    Key m_key;
};

// The update key the program was built with (VELMO_UPDATE_PUBLIC_KEY),
// parsed at start; none when the build has none. Start-up registers it as
// managed state beside the UpdateSlot: a program that did not stops at its
// first install, rather than start what it was sent unchecked.
struct UpdateKeySetting {
    std::optional<UpdatePublicKey> key;
};

// Says whether the installer open at `installer_fd` is signed by `key`:
// `signature` is the text of its .minisig file, `size` the number of bytes
// the file must hold. Checks the algorithm tag of the prehashed form, the key
// id, the signature of the trusted comment and the signature of the file's
// bytes, which it reads from offset 0 with pread, a block at a time, leaving
// the descriptor's offset where it was. Returns the trusted comment.
//
// Fails with "signature required" when no signature is given, "bad
// signature" when the text does not parse or does not verify or the file is
// not `size` bytes long, and the system's error text when reading fails.
Result<std::string> verify_installer_signature(const UpdatePublicKey& key, std::optional<std::string_view> signature,
                                               int installer_fd, std::uint64_t size, os::FileReader& reader);

} // namespace velmo::commands
