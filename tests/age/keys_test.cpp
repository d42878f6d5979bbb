// Identities and recipients in their text forms, against the keys age-keygen made, and the
// files that list them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "age/ageerror.h"
#include "age/recipients.h"
#include "agefile.h"

namespace {
std::string IdentityLine(const std::string& keyFile)
{
    const Bytes bytes = AgeData(keyFile);
    const std::string_view text = TextOf(bytes);
    const std::size_t start = text.find("AGE-SECRET-KEY-1");
    return std::string(text.substr(start, text.find('\n', start) - start));
}

// The BadKey message for text, or "" when it is accepted.
template <class Parse>
std::string Refusal(Parse parse)
{
    try {
        parse();
    } catch (const AgeError& error) {
        EXPECT_EQ(error.failure(), AgeFailure::BadKey);
        return error.what();
    }
    return "";
}
}  // namespace

TEST(Keys, StoredIdentitiesGiveThePrintedRecipientsAndFormatBack)
{
    for (const char* keyFile : {"key1.txt", "key2.txt", "key3.txt"}) {
        const auto identities = ParseIdentityFile(AgeSecretData(keyFile));
        ASSERT_EQ(identities.size(), 1u);
        const X25519Recipient recipient = RecipientOf(identities[0]);
        EXPECT_EQ(FormatRecipient(recipient), PrintedRecipient(keyFile)) << keyFile;
        EXPECT_EQ(ParseRecipient(PrintedRecipient(keyFile)), recipient) << keyFile;
        EXPECT_EQ(AsText(FormatIdentity(identities[0])), IdentityLine(keyFile)) << keyFile;
    }
}

TEST(Keys, GeneratedIdentitiesAreFreshAndReadBack)
{
    const X25519Identity first = GenerateX25519Identity();
    const X25519Identity second = GenerateX25519Identity();
    EXPECT_NE(first.secret, second.secret);
    const SecretBytes text = FormatIdentity(first);
    EXPECT_TRUE(AsText(text).starts_with("AGE-SECRET-KEY-1"));
    const auto readBack = ParseIdentityFile(text);
    ASSERT_EQ(readBack.size(), 1u);
    EXPECT_EQ(readBack[0].secret, first.secret);
    EXPECT_TRUE(FormatRecipient(RecipientOf(first)).starts_with("age1"));
}

TEST(Keys, FilesListKeysBetweenCommentsAndBlankLines)
{
    const std::string recipients = "# team\n\n" + PrintedRecipient("key1.txt") + "\r\n  " +
                                   PrintedRecipient("key2.txt") + "\t\n#\n" + PrintedRecipient("key3.txt");
    const auto parsed = ParseRecipientList(recipients);
    ASSERT_EQ(parsed.recipients.size(), 3u);
    EXPECT_TRUE(parsed.warnings.empty());
    EXPECT_EQ(FormatAnyRecipient(parsed.recipients[1]), PrintedRecipient("key2.txt"));
    EXPECT_EQ(FormatAnyRecipient(parsed.recipients[2]), PrintedRecipient("key3.txt"));

    SecretBytes identities;
    for (const char* keyFile : {"key1.txt", "key2.txt", "key3.txt"}) {
        const SecretBytes file = AgeSecretData(keyFile);
        identities.insert(identities.end(), file.begin(), file.end());
    }
    const auto parsedIdentities = ParseIdentityFile(identities);
    ASSERT_EQ(parsedIdentities.size(), 3u);
    EXPECT_EQ(FormatRecipient(RecipientOf(parsedIdentities[2])), PrintedRecipient("key3.txt"));
}

TEST(Keys, RecipientRefusalsNameTheLineAndTheFaultButNeverTheText)
{
    const std::string good = PrintedRecipient("key1.txt");
    // The key's base64 cut short by one character.
    const std::string ssh = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIPLU/La3EYHhAHr4t+FzRszOYlqsntpy1wCqLTBU8E2 me@host";
    const std::string identity = IdentityLine("key1.txt");
    std::string lower = identity;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::string plugin = "age1yubikey1qwt50d05nh5vutpdzmlg5wn80xq5negm4uj9ghv0snvdd3yysf5yw3rhl3t";
    const std::string secret = " holds a secret key, not a public key";
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {good + "\n# ssh\n" + ssh + "\n", "line 3 is an ssh-ed25519 key whose base64 part is damaged or of another type"},
        {good.substr(0, 40), "line 1 is not an age public key (age1...)"},
        {"\n\n" + plugin, "line 3 is of a type zorvanta cannot use"},
        // A secret key anywhere in a line, in any letter case.
        {identity, "line 1" + secret},
        {good + "\nKEY=\"" + identity + "\"\n", "line 2" + secret},
        {"\xEF\xBB\xBF" + lower, "line 1" + secret},
        {"'" + identity.substr(0, 20), "line 1" + secret},
        {"# nobody\n\n", "no recipient found"},
        {"", "no recipient found"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(Refusal([&] { ParseRecipientList(text); }), message);
    EXPECT_EQ(Refusal([&] { ParseRecipient("age1"); }), "the recipient is not an age public key (age1...)");
    EXPECT_EQ(Refusal([&] { ParseRecipient("\t" + identity); }), "the recipient" + secret);
}

TEST(Keys, IdentityRefusalsNameTheLineButNeverTheKey)
{
    std::string changed = IdentityLine("key2.txt");
    changed[20] = changed[20] == 'Q' ? 'P' : 'Q';
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"# mine\n\n" + changed + "\n", "line 3 is not an age secret key (AGE-SECRET-KEY-1...)"},
        {IdentityLine("key1.txt") + "\n" + PrintedRecipient("key1.txt"),
         "line 2 is not an age secret key (AGE-SECRET-KEY-1...)"},
        {"AGE-PLUGIN-YUBIKEY-1QQQQQQQ", "line 1 is a plugin identity, which zorvanta cannot use"},
        {"-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQ\n",
         "line 1 is not an age secret key (AGE-SECRET-KEY-1...)"},
        {"# created: today\n", "no identity found"},
    };
    for (const auto& [text, message] : cases)
        EXPECT_EQ(Refusal([&] { ParseIdentityFile(ToSecretBytes(text)); }), message);
}
