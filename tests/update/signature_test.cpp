#include "ipc/update/minisign.h"
#include "update_fixture.h"

namespace qelm::update::testing {

UpdateWorld* the_world = static_cast<UpdateWorld*>(::testing::AddGlobalTestEnvironment(new UpdateWorld));
UpdateWorld& world() { return *the_world; }

namespace {

Bytes file_bytes(const std::string& name) {
    std::string text = read_text(world().file(name));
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
        Status verified = verify_minisign(*c.data, read_text(world().file(c.signature)), *key);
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
    Status verified = verify_minisign(file_bytes("pkg.bin"), read_text(world().file("pkg.sig")), impostor);
    ASSERT_FALSE(verified.ok());
    EXPECT_EQ(verified.error(), "the update's signature does not match the package");
}

TEST(MinisignSignatures, MalformedKeysAndSignatures) {
    std::string key_file = world().key_a();
    std::string base64_line = key_file.substr(key_file.find('\n') + 1);
    EXPECT_TRUE(parse_minisign_public_key(base64_line));
    for (const char* bad : {"", "untrusted comment: x\n", "RWQ=", "not base64 at all!"}) {
        auto key = parse_minisign_public_key(bad);
        ASSERT_FALSE(key) << bad;
        EXPECT_EQ(key.error(), "the update public key is not a minisign public key");
    }

    auto key = parse_minisign_public_key(key_file);
    std::string good = read_text(world().file("pkg.sig"));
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
