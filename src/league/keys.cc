/*
 * Makes, stores, loads and uses the league's Ed25519 keys through libsodium, with the hex coding
 * they are written in. make_key_file writes the secret key as hex; load_secret_key reads it back,
 * checks the file's mode and the key's two halves, and only then hands it to the caller for sign
 * and public_key_of. Those two do not start libsodium themselves, so sodium_ready must have
 * succeeded before them, as it has once a key was loaded.
 */
#include "league/keys.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>

#include "platform/files/file_io.h"
#include "platform/unique_fd.h"

namespace zarn::league {
namespace {

// The value 0 to 15 of a hex digit in either case, or -1 for any other character.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool sodium_ready() {
  // sodium_init gives 0 on the first start, 1 when already started and -1 on failure. The static
  // keeps the first answer, so a failure is remembered as well and not tried again.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::string to_hex(const std::uint8_t* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    // High half first: the byte 0xAF becomes "af".
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

// Defined here and not in the header, so callers can link only the sizes instantiated below; a new
// size needs its own line there.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> from_hex(std::string_view text) {
  if (text.size() != 2 * N) return std::nullopt;
  std::array<std::uint8_t, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    const int hi = hex_value(text[2 * i]);
    const int lo = hex_value(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return out;
}
template std::optional<PublicKey> from_hex<32>(std::string_view);
template std::optional<SecretKey> from_hex<64>(std::string_view);

bool make_key_file(const std::string& path, PublicKey* key, std::string* err) {
  if (!sodium_ready()) return fail(err, "libsodium could not start");
  PublicKey pk{};
  SecretKey sk{};
  crypto_sign_keypair(pk.data(), sk.data());
  const std::string text = to_hex(sk) + "\n";
  sodium_memzero(sk.data(), sk.size());
  // O_EXCL: an existing key is never replaced, not even by a race.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd) {
    return fail(err, errno == EEXIST ? path + ": a key file is already there; it is kept as it is" : os_error(path));
  }
  ::fchmod(fd.get(), 0600);  // whatever the umask
  // write may take only part of the text, so the loop goes on from `done`, and a call broken off
  // by a signal is repeated. On a real failure the file is removed: a partial one left behind
  // would make the next keygen stop at O_EXCL.
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::unlink(path.c_str());
      return fail(err, os_error(path));
    }
    done += static_cast<std::size_t>(n);
  }
  // The public key is handed out only once the secret is synced, so the caller never gets the
  // public half of a key that failed to be stored.
  if (::fsync(fd.get()) != 0) {
    const std::string why = os_error(path);
    ::unlink(path.c_str());
    return fail(err, why);
  }
  *key = pk;
  return true;
}

bool load_secret_key(const std::string& path, SecretKey* out, std::string* err) {
  if (!sodium_ready()) return fail(err, "libsodium could not start");
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(err, os_error(path));
  // 077 covers the group's and others' read, write and execute bits: mode 0640 leaves 040 and is
  // refused, 0600 leaves 0.
  if ((st.st_mode & 077) != 0) {
    return fail(err, path + ": the secret key may be read by others; make it mode 0600 (chmod 600)");
  }
  FileFailure failure;
  std::optional<std::string> text = read_whole_file(path, &failure);
  if (!text) return fail(err, std::move(failure.reason));
  std::string_view line(*text);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  std::optional<SecretKey> key = from_hex<64>(line);
  // `line` points into this text, so the digits are decoded first and `line` must not be read
  // after this.
  sodium_memzero(text->data(), text->size());
  if (!key) {
    return fail(err, path + ": not a key file of zarnkrow league keygen (one line of 128 hex digits)");
  }
  // The secret key holds its public half: a damaged file must not sign.
  std::array<std::uint8_t, crypto_sign_SEEDBYTES> seed{};
  PublicKey derived{};
  SecretKey again{};
  crypto_sign_ed25519_sk_to_seed(seed.data(), key->data());
  crypto_sign_seed_keypair(derived.data(), again.data(), seed.data());
  sodium_memzero(seed.data(), seed.size());
  sodium_memzero(again.data(), again.size());
  // The first 32 bytes are the seed, the last 32 the public key. Deriving the public key from the
  // seed again and comparing shows damage in either half.
  if (sodium_memcmp(derived.data(), key->data() + 32, 32) != 0) {
    wipe_secret(*key);
    return fail(err, path + ": the key file is damaged (its two halves do not match)");
  }
  *out = *key;
  wipe_secret(*key);
  return true;
}

void wipe_secret(SecretKey& secret) { sodium_memzero(secret.data(), secret.size()); }

PublicKey public_key_of(const SecretKey& secret) {
  PublicKey pk{};
  crypto_sign_ed25519_sk_to_pk(pk.data(), secret.data());
  return pk;
}

Signature sign(std::string_view message, const SecretKey& secret) {
  // No length is asked for (the null pointer), as an Ed25519 signature is 64 bytes whatever the
  // message.
  Signature sig{};
  crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       secret.data());
  return sig;
}

bool verify(std::string_view message, const Signature& signature, const PublicKey& key) {
  // A library that cannot start counts as a signature that does not match; the caller sees no
  // difference.
  if (!sodium_ready()) return false;
  return crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), key.data()) == 0;
}

std::string digest_hex(std::string_view bytes) {
  // The output length is an input to BLAKE2b, so these 16 bytes are not the front of a longer
  // digest of the same data.
  std::array<std::uint8_t, 16> out{};
  crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                     nullptr, 0);
  return to_hex(out);
}

}  // namespace zarn::league
