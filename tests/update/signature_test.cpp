/*
 * Checks the two steps that an update's signature goes through. verify_minisign ties the package
 * bytes and the trusted comment to a public key; check_signed_version then ties the version named
 * in that comment to the offered one and demands that it be newer than the running one. The second
 * step does not verify the signature, so its answer means something only after the first has
 * succeeded. Keys, packages and signatures are files of one UpdateWorld that all tests share and
 * read by name.
 */
#include <openssl/evp.h>

#include "config/builtin_config.h"
#include "update/minisign.h"
#include "update/signed_version.h"
#include "update_fixture.h"

namespace qelm::update::testing {

// Registered during static initialization, so that GoogleTest sets it up before the first test.
// GoogleTest owns the object and deletes it, so it must not be deleted here.
UpdateWorld* the_world = static_cast<UpdateWorld*>(::testing::AddGlobalTestEnvironment(new UpdateWorld));
UpdateWorld& world() { return *the_world; }

namespace {

Bytes file_bytes(const std::string& name) {
    std::string text = read_file(world().file(name));
    return Bytes(text.begin(), text.end());
}

TEST(MinisignSignatures, ChecksThePackageAndTheTrustedComment) {
    auto key = parse_minisign_public_key(world().key_a());
    ASSERT_TRUE(key) << key.error();
    Bytes package = file_bytes("pkg.bin");
    Bytes flipped = file_bytes("pkg-flipped.bin");
    // Each kind of failure has its own message. The edited comment comes with the unchanged
    // package, so the signature over the package still matches, and only the second one, which
    // covers the trusted comment, can reveal the edit.
    struct Case {
        const Bytes* data;
        const char* signature;
        const char* error;  // nullptr: valid
    } cases[] = {
        {&package, "pkg.sig", nullptr},
        {&package, "pkg.legacy.sig", nullptr},
        {&flipped, "pkg.sig", "the update's signature does not match the package"},
        {&flipped, "pkg.legacy.sig", "the update's signature does not match the package"},
        {&package, "pkg.other-key.sig", "the update is signed with another key"},
        {&package, "pkg.edited-comment.sig", "the update signature's trusted comment does not verify"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signature);
        Status verified = verify_minisign(*c.data, read_file(world().file(c.signature)), *key);
        if (!c.error) {
            EXPECT_TRUE(verified.ok()) << verified.error();
        } else {
            ASSERT_FALSE(verified.ok());
            EXPECT_EQ(verified.error(), c.error);
        }
    }
}

TEST(MinisignSignatures, AnotherKeyWithTheSameIdDoesNotVerify) {
    // Key b's public key under key a's id: the id matches, the key does not.
    auto a = parse_minisign_public_key(world().key_a());
    auto b = parse_minisign_public_key(world().key_b());
    ASSERT_TRUE(a && b);
    // The id only tells which key a signature claims to be from. With equal ids the refusal has to
    // come from the signature check itself, so the message speaks of the package and not of
    // another key.
    MinisignPublicKey impostor = *b;
    impostor.key_id = a->key_id;
    Status verified = verify_minisign(file_bytes("pkg.bin"), read_file(world().file("pkg.sig")), impostor);
    ASSERT_FALSE(verified.ok());
    EXPECT_EQ(verified.error(), "the update's signature does not match the package");
}

TEST(SignedVersion, TheTrustedCommentMustCarryTheOfferedNewerVersion) {
    // The version is taken from the one word that starts with "version:", where blanks, tabs and a
    // carriage return end a word: "release version:0.2.0" gives 0.2.0. No such word, an empty
    // version or two such words all count as no version. The comparison with the offered version
    // comes before the test for a newer one, so 0.1.5 against an offered 0.2.0 is reported as a
    // mismatch. A prerelease ranks below its release, which makes 0.1.4-rc.1 older than the
    // running 0.1.4.
    struct Case {
        std::string comment;
        const char* offered;
        const char* error;  // nullptr: accepted
    } cases[] = {
        {"version:0.2.0", "0.2.0", nullptr},
        {"timestamp:1798761600\tversion:0.2.0 file:pkg.bin", "0.2.0", nullptr},
        {"version:0.2.0\r", "0.2.0", nullptr},
        {"version:0.1.5", "0.2.0", "the update is signed for version 0.1.5, not 0.2.0"},
        {"version:0.2.0-rc.1", "0.2.0", "the update is signed for version 0.2.0-rc.1, not 0.2.0"},
        {"qelm80z update 0.2.0", "0.2.0", "the update signature carries no version"},
        {"version:", "0.2.0", "the update signature carries no version"},
        {"version:0.2.0 version:0.1.0", "0.2.0", "the update signature carries no version"},
        {"release version:0.2.0", "0.2.0", nullptr},
        {"version:0.1.4", "0.1.4", "the update's version 0.1.4 is not newer than the running 0.1.4"},
        {"version:0.1.4-rc.1", "0.1.4-rc.1", "the update's version 0.1.4-rc.1 is not newer than the running 0.1.4"},
        {"version:latest", "latest", "the update signature's version is not a valid version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.comment);
        // Has the four lines of a signature file, but the second and fourth hold no real
        // signatures; the accepted cases show that this check reads only the trusted comment.
        std::string signature = "untrusted comment: x\nRUQ=\ntrusted comment: " + c.comment + "\nAAAA\n";
        Status checked = check_signed_version(signature, c.offered, "0.1.4");
        if (!c.error) {
            EXPECT_TRUE(checked.ok()) << checked.error();
        } else {
            ASSERT_FALSE(checked.ok());
            EXPECT_EQ(checked.error(), c.error);
        }
    }
    // The untrusted comment never counts.
    Status untrusted = check_signed_version("untrusted comment: version:0.2.0\nRUQ=\ntrusted comment: x\nAAAA\n",
                                            "0.2.0", "0.1.4");
    // Minisign's signatures do not cover the untrusted comment, so it can be changed without any
    // of them failing, and a version found there proves nothing.
    ASSERT_FALSE(untrusted.ok());
    EXPECT_EQ(untrusted.error(), "the update signature carries no version");
}

TEST(MinisignSignatures, MalformedKeysAndSignatures) {
    std::string key_file = world().key_a();
    // Everything after the first line break: the key without its comment line.
    std::string base64_line = key_file.substr(key_file.find('\n') + 1);
    auto from_line = parse_minisign_public_key(base64_line);
    ASSERT_TRUE(from_line);
    // The whole file as base64, as the build settings carry it.
    std::string encoded(4 * ((key_file.size() + 2) / 3), '\0');
    // Writes four characters for every three bytes begun, so 4 bytes give 8 characters, and then a
    // terminating zero. That zero falls on the string's own terminator, so the string needs no
    // extra room for it.
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                    reinterpret_cast<const unsigned char*>(key_file.data()), static_cast<int>(key_file.size()));
    auto from_encoded_file = parse_minisign_public_key(encoded);
    ASSERT_TRUE(from_encoded_file) << encoded;
    EXPECT_EQ(from_encoded_file->key, from_line->key);
    EXPECT_EQ(from_encoded_file->key_id, from_line->key_id);
    // The key that this build ships with.
    EXPECT_TRUE(parse_minisign_public_key(config::builtin_config().updater.pubkey));
    // These fail at different points: an empty text, a comment with no key after it, base64 of
    // only two bytes, and text that is not base64.
    for (const char* bad : {"", "untrusted comment: x\n", "RWQ=", "not base64 at all!"}) {
        auto key = parse_minisign_public_key(bad);
        ASSERT_FALSE(key) << bad;
        EXPECT_EQ(key.error(), "the update public key is not a minisign public key");
    }

    auto key = parse_minisign_public_key(key_file);
    std::string good = read_file(world().file("pkg.sig"));
    // Changing two characters for two others keeps the block's length and leaves it valid base64,
    // so the refusal has to come from the algorithm check and not from the decoding.
    std::string unknown_algorithm = good;
    // The block starts "RUQ" (the bytes "ED"); "RXQ" reads as "Et".
    unknown_algorithm.replace(good.find('\n') + 1, 2, "RX");
    struct Case {
        std::string signature;
        const char* error;
    } cases[] = {
        {"", "the update signature is malformed"},
        {good.substr(0, good.find("trusted comment")), "the update signature is malformed"},
        {"untrusted comment: x\n!!!!\ntrusted comment: y\nAAAA\n", "the update signature is malformed"},
        {unknown_algorithm, "the update signature uses an unknown algorithm"},
    };
    for (const auto& c : cases) {
        // The package and the key are good in every case, so the signature text alone decides the
        // message.
        Status verified = verify_minisign(file_bytes("pkg.bin"), c.signature, *key);
        ASSERT_FALSE(verified.ok()) << c.signature;
        EXPECT_EQ(verified.error(), c.error);
    }
}

}  // namespace
}  // namespace qelm::update::testing
