#pragma once
// The league's keys: Ed25519 (libsodium), a public key written as 64 hex
// digits, the secret key file as one line of 128 hex digits, mode 0600.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarn::league {

using PublicKey = std::array<std::uint8_t, 32>;
using SecretKey = std::array<std::uint8_t, 64>;
using Signature = std::array<std::uint8_t, 64>;

/// Starts libsodium once; false when it cannot start.
bool sodium_ready();

/// Lower-case hex of the bytes.
std::string to_hex(const std::uint8_t* bytes, std::size_t size);
template <std::size_t N>
std::string to_hex(const std::array<std::uint8_t, N>& bytes) {
  return to_hex(bytes.data(), N);
}
/// Exactly 2 * N hex digits (either case) to bytes.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> from_hex(std::string_view text);

/// Makes a key pair and writes the secret key to `path` with mode 0600; a file
/// already there is never replaced. The public half in `key`; false with the
/// reason in `err`.
bool make_key_file(const std::string& path, PublicKey* key, std::string* err);

/// Reads the secret key file into `key` (left as it was on a failure);
/// refuses one that others may read. False with the reason in `err`.
bool load_secret_key(const std::string& path, SecretKey* key, std::string* err);

/// Overwrites a secret key no longer needed.
void wipe_secret(SecretKey& secret);

/// The public half of a secret key.
PublicKey public_key_of(const SecretKey& secret);

/// The detached signature of `message`.
Signature sign(std::string_view message, const SecretKey& secret);

/// True when `signature` is `key`'s over `message`.
bool verify(std::string_view message, const Signature& signature, const PublicKey& key);

/// A short digest (16 bytes of BLAKE2b) as 32 hex digits, for file names and
/// for telling contents apart.
std::string digest_hex(std::string_view bytes);

}  // namespace zarn::league
