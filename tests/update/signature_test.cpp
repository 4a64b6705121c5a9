#include <openssl/evp.h>

#include "config/builtin_config.h"
#include "update/minisign.h"
#include "update_fixture.h"

namespace qelm::update::testing {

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
    MinisignPublicKey impostor = *b;
    impostor.key_id = a->key_id;
    Status verified = verify_minisign(file_bytes("pkg.bin"), read_file(world().file("pkg.sig")), impostor);
    ASSERT_FALSE(verified.ok());
    EXPECT_EQ(verified.error(), "the update's signature does not match the package");
}

TEST(MinisignSignatures, MalformedKeysAndSignatures) {
    std::string key_file = world().key_a();
    std::string base64_line = key_file.substr(key_file.find('\n') + 1);
    auto from_line = parse_minisign_public_key(base64_line);
    ASSERT_TRUE(from_line);
    // The whole file as base64, as the build settings carry it.
    std::string encoded(4 * ((key_file.size() + 2) / 3), '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                    reinterpret_cast<const unsigned char*>(key_file.data()), static_cast<int>(key_file.size()));
    auto from_encoded_file = parse_minisign_public_key(encoded);
    ASSERT_TRUE(from_encoded_file) << encoded;
    EXPECT_EQ(from_encoded_file->key, from_line->key);
    EXPECT_EQ(from_encoded_file->key_id, from_line->key_id);
    // The key that this build ships with.
    EXPECT_TRUE(parse_minisign_public_key(config::builtin_config().updater.pubkey));
    for (const char* bad : {"", "untrusted comment: x\n", "RWQ=", "not base64 at all!"}) {
        auto key = parse_minisign_public_key(bad);
        ASSERT_FALSE(key) << bad;
        EXPECT_EQ(key.error(), "the update public key is not a minisign public key");
    }

    auto key = parse_minisign_public_key(key_file);
    std::string good = read_file(world().file("pkg.sig"));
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
        Status verified = verify_minisign(file_bytes("pkg.bin"), c.signature, *key);
        ASSERT_FALSE(verified.ok()) << c.signature;
        EXPECT_EQ(verified.error(), c.error);
    }
}

}  // namespace
}  // namespace qelm::update::testing
