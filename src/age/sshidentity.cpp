#include "age/sshidentity.h"

#include <libssh/libssh.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "age/ageerror.h"
#include "age/agecrypto.h"
#include "age/base64.h"
#include "age/opensslcalls.h"
#include "age/sshwire.h"

namespace {
constexpr std::string_view kOpenSshBegin = "-----BEGIN OPENSSH PRIVATE KEY-----";
constexpr std::string_view kOpenSshEnd = "-----END OPENSSH PRIVATE KEY-----";
constexpr std::string_view kPemBegin = "-----BEGIN ";
constexpr std::string_view kContainerMagic{"openssh-key-v1\0", 15};
constexpr std::string_view kUnencrypted = "none";
constexpr std::size_t kEd25519Bytes = 32;

AgeError BadKey(std::string message)
{
    return {AgeFailure::BadKey, std::move(message)};
}

AgeError Damaged()
{
    return BadKey("an SSH private key file that is damaged");
}

std::string KeyName(const SshPublicKey& key)
{
    return "the " + std::string(SshTypeName(key.type)) + " key " + SshFingerprint(key);
}

// The bytes of OpenSSH's container: the base64 between its armor lines.
SecretBytes ContainerBytes(std::string_view text)
{
    const std::size_t begin = text.find(kOpenSshBegin);
    const std::size_t end = text.find(kOpenSshEnd, begin);
    if (begin == std::string_view::npos || end == std::string_view::npos) throw Damaged();
    SecretBytes base64;
    for (const char c : text.substr(begin + kOpenSshBegin.size(), end - begin - kOpenSshBegin.size()))
        if (c != '\n' && c != '\r' && c != ' ' && c != '\t') base64.push_back(static_cast<std::uint8_t>(c));
    auto decoded = DecodeBase64(AsText(base64), true);
    if (!decoded) throw Damaged();
    SecretBytes bytes(decoded->begin(), decoded->end());
    SecureFill(decoded->data(), decoded->size(), 0);
    return bytes;
}

struct Container {
    std::string cipher;
    SshPublicKey publicKey;
    std::span<const std::uint8_t> privateSection;  // encrypted unless cipher is "none"
};

Container ParseContainer(const SecretBytes& bytes)
{
    SshWireReader reader(bytes);
    if (!reader.Expect(AsBytes(kContainerMagic))) throw Damaged();
    const auto cipher = reader.Text();
    reader.Text();    // the KDF's name
    reader.String();  // its options
    const auto count = reader.Uint32();
    const auto publicWire = reader.String();
    const auto privateSection = reader.String();
    if (!privateSection || count != 1u) throw Damaged();
    const auto key = SshPublicKeyOfWire(*publicWire);
    if (!key) {
        const auto type = SshWireReader(*publicWire).Text();
        throw BadKey("an SSH private key of type " + std::string(type.value_or("?")) +
                     ", which cannot open age files (only ssh-ed25519 and ssh-rsa can)");
    }
    return {std::string(*cipher), *key, *privateSection};
}

// The secret of an unencrypted private section, which must be the key's.
SshPrivateKey PrivateOf(const SshPublicKey& key, std::span<const std::uint8_t> section)
{
    SshWireReader reader(section);
    const auto check1 = reader.Uint32(), check2 = reader.Uint32();
    if (!check1 || check1 != check2 || reader.Text() != SshTypeName(key.type)) throw Damaged();
    if (key.type == SshKeyType::Ed25519) {
        const auto publicKey = reader.String(), secret = reader.String();
        const auto own = Ed25519KeyOf(key);
        if (!secret || publicKey->size() != kEd25519Bytes || secret->size() != 2 * kEd25519Bytes ||
            !std::equal(own.begin(), own.end(), publicKey->begin()) ||
            !std::equal(own.begin(), own.end(), secret->begin() + kEd25519Bytes))
            throw Damaged();
        const SecretBytes seed(secret->begin(), secret->begin() + kEd25519Bytes);
        return {X25519ScalarOfEd25519(seed, own), nullptr};
    }
    const auto n = reader.String(), e = reader.String(), d = reader.String(), iqmp = reader.String(),
               p = reader.String(), q = reader.String();
    const RsaPublicParts parts = RsaPartsOf(key);
    if (!q || !std::ranges::equal(*n, parts.n) || !std::ranges::equal(*e, parts.e)) throw Damaged();
    const auto secret = [](std::span<const std::uint8_t> number) { return SecretBytes(number.begin(), number.end()); };
    return {{}, RsaKeyFromNumbers(*n, *e, {secret(*d), secret(*iqmp), secret(*p), secret(*q)})};
}

// A copy that ends in NUL, for the C interfaces that take strings.
SecretBytes WithNul(const SecretBytes& bytes)
{
    SecretBytes copy(bytes.begin(), bytes.end());
    copy.push_back(0);
    return copy;
}

// libssh unlocks OpenSSH's protected container (bcrypt-pbkdf and its cipher) and writes it
// again unencrypted, in memory; nullopt for a wrong passphrase. It does so for Ed25519 keys only.
std::optional<SecretBytes> UnlockedByLibssh(const SecretBytes& text, const SecretBytes& passphrase)
{
    const SecretBytes textC = WithNul(text), passphraseC = WithNul(passphrase);
    ssh_key key = nullptr;
    if (ssh_pki_import_privkey_base64(reinterpret_cast<const char*>(textC.data()),
                                      reinterpret_cast<const char*>(passphraseC.data()), nullptr, nullptr,
                                      &key) != SSH_OK)
        return std::nullopt;
    char* exported = nullptr;
    const int result = ssh_pki_export_privkey_base64(key, nullptr, nullptr, nullptr, &exported);
    ssh_key_free(key);
    if (result != SSH_OK || !exported) throw ZorvantaError("libssh failed to export an unlocked key");
    const SecretBytes unlocked = ToSecretBytes(exported);
    SecureFill(exported, std::strlen(exported), 0);
    ssh_string_free_char(exported);
    return unlocked;
}

bool PemProtected(std::string_view text)
{
    return text.find("Proc-Type: 4,ENCRYPTED") != std::string_view::npos ||
           text.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string_view::npos;
}

// OpenSSL asks this for a protected PEM key's passphrase.
int GivePassphrase(char* buffer, int size, int, void* passphrase)
{
    const auto* bytes = static_cast<const SecretBytes*>(passphrase);
    if (!bytes || bytes->size() > static_cast<std::size_t>(size)) return -1;
    std::copy(bytes->begin(), bytes->end(), buffer);
    return static_cast<int>(bytes->size());
}

// A PEM key through OpenSSL; nullptr when it does not read (a wrong passphrase, most likely).
PkeyPtr ReadPem(const SecretBytes& text, const SecretBytes* passphrase)
{
    const std::unique_ptr<BIO, OpenSslDeleter<BIO, BIO_free_all>> bio(
        BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    if (!bio) ThrowLibraryFailure("BIO_new_mem_buf");
    PkeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, GivePassphrase, const_cast<SecretBytes*>(passphrase)));
    ERR_clear_error();
    return key;
}

struct PemKey {
    SshPublicKey publicKey;
    SshPrivateKey secret;
};

PemKey PemKeyOf(PkeyPtr key)
{
    if (EVP_PKEY_is_a(key.get(), "RSA")) {
        RsaPrivateKey rsa = AdoptRsaKey(key.release());
        return {PublicKeyOf(rsa), {{}, std::move(rsa)}};
    }
    if (EVP_PKEY_is_a(key.get(), "ED25519")) {
        SecretBytes seed(kEd25519Bytes);
        std::array<std::uint8_t, kEd25519Bytes> publicKey{};
        std::size_t seedLength = seed.size(), publicLength = publicKey.size();
        Require(EVP_PKEY_get_raw_private_key(key.get(), seed.data(), &seedLength), "Ed25519 private key");
        Require(EVP_PKEY_get_raw_public_key(key.get(), publicKey.data(), &publicLength), "Ed25519 public key");
        return {Ed25519PublicKey(publicKey), {X25519ScalarOfEd25519(seed, publicKey), nullptr}};
    }
    throw BadKey("a PEM private key of a type that cannot open age files (only RSA and Ed25519 can)");
}
}  // namespace

bool IsSshPrivateKey(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    return start != std::string_view::npos && text.substr(start).starts_with(kPemBegin) &&
           text.find("PRIVATE KEY-----") != std::string_view::npos;
}

struct SshIdentity::State {
    SecretBytes text;
    KeyPassphrase passphrase;
    bool openSsh = false, isProtected = false;
    std::optional<SshPublicKey> publicKey;
    std::mutex mutex;
    std::optional<SshPrivateKey> unlocked;

    SecretBytes AskPassphrase() const
    {
        std::optional<SecretBytes> given = passphrase ? passphrase() : std::nullopt;
        if (!given) {
            const std::string key = publicKey ? KeyName(*publicKey) : "the SSH key";
            throw AgeError(AgeFailure::NoIdentityMatched, key + " is protected, and no passphrase was given");
        }
        return std::move(*given);
    }

    AgeError WrongPassphrase() const
    {
        const std::string key = publicKey ? KeyName(*publicKey) : "the SSH key";
        return {AgeFailure::IncorrectPassphrase, "the passphrase of " + key + " is wrong"};
    }

    SshPrivateKey UnlockOpenSsh() const
    {
        const SecretBytes bytes = ContainerBytes(AsText(text));
        const Container container = ParseContainer(bytes);
        if (container.cipher == kUnencrypted) return PrivateOf(*publicKey, container.privateSection);
        if (publicKey->type == SshKeyType::Rsa)
            throw BadKey(KeyName(*publicKey) + " is protected in OpenSSH's own format, which libssh unlocks only "
                         "for Ed25519 keys; use a copy converted with ssh-keygen -p -m PKCS8 -f COPY");
        const auto exported = UnlockedByLibssh(text, AskPassphrase());
        if (!exported) throw WrongPassphrase();
        const SecretBytes unlockedBytes = ContainerBytes(AsText(*exported));
        const Container plain = ParseContainer(unlockedBytes);
        if (plain.cipher != kUnencrypted || plain.publicKey != *publicKey) throw Damaged();
        return PrivateOf(*publicKey, plain.privateSection);
    }

    PemKey UnlockPem() const
    {
        const std::optional<SecretBytes> given = isProtected ? std::optional(AskPassphrase()) : std::nullopt;
        PkeyPtr key = ReadPem(text, given ? &*given : nullptr);
        if (!key) throw isProtected ? WrongPassphrase() : Damaged();
        PemKey pem = PemKeyOf(std::move(key));
        if (publicKey && pem.publicKey != *publicKey)
            throw BadKey("the public key beside the private key (NAME.pub) is of another key");
        return pem;
    }
};

SshIdentity::SshIdentity(const SecretBytes& text, KeyPassphrase passphrase, std::optional<std::string_view> publicLine)
    : state_(std::make_shared<State>())
{
    State& state = *state_;
    state.text = text;
    state.passphrase = std::move(passphrase);
    state.openSsh = AsText(text).find(kOpenSshBegin) != std::string_view::npos;
    if (state.openSsh) {
        const SecretBytes bytes = ContainerBytes(AsText(text));
        const Container container = ParseContainer(bytes);
        state.publicKey = container.publicKey;
        state.isProtected = container.cipher != kUnencrypted;
        return;
    }
    state.isProtected = PemProtected(AsText(text));
    if (state.isProtected && publicLine) {
        state.publicKey = ParseSshPublicKey(*publicLine);
        return;
    }
    // Its public half shows only once it is read.
    PemKey pem = state.UnlockPem();
    state.publicKey = pem.publicKey;
    state.unlocked = std::move(pem.secret);
}

const SshPublicKey& SshIdentity::PublicKey() const
{
    return *state_->publicKey;
}

bool SshIdentity::Locked() const
{
    const std::lock_guard lock(state_->mutex);
    return state_->isProtected && !state_->unlocked;
}

const SshPrivateKey& SshIdentity::Unlock() const
{
    State& state = *state_;
    const std::lock_guard lock(state.mutex);
    if (!state.unlocked) state.unlocked = state.openSsh ? state.UnlockOpenSsh() : state.UnlockPem().secret;
    return *state.unlocked;
}
