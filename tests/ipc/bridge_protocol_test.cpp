/*
 * Exercises the text protocol between page and launcher in both directions, together with the
 * store that carries large byte arrays beside it. A message is one line of JSON with the token,
 * the command and references to byte arrays, followed by the arguments text; read_invocation turns
 * it into a command with its arguments. On the way back reply_text turns a result into the JSON
 * the page reads. Arrays up to kLargeByteArray travel as base64 inside the text, while larger ones
 * wait in StagedBytes under an id that can be taken once.
 */
#include "ipc/bridge_protocol.h"

#include <gtest/gtest.h>

#include <string>

#include "base/base64.h"
#include "ipc/arguments.h"

namespace qelm::ipc {
namespace {

// Builds the text of an object with distinct keys; a count of 2 gives {"k0":0,"k1":0}.
std::string object_with_keys(std::size_t count) {
    std::string text = "{";
    for (std::size_t i = 0; i < count; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
    return text + "}";
}

TEST(BridgeArguments, ReadsTheArgumentsObject) {
    auto args = read_arguments_text(R"({"sha256":"ab","bytes":[0,255],"labels":[]})", "qelm_install_map");
    ASSERT_TRUE(args.ok()) << args.error();
    EXPECT_EQ(args->at("sha256"), "ab");
    EXPECT_EQ(args->at("bytes"), Json({0, 255}));
    EXPECT_EQ(args->at("labels"), Json::array());
}

TEST(BridgeArguments, KeepsValuesThatAreNoObjectForTheArgumentLayer) {
    for (const char* text : {"\"not an object\"", "null", "[1,2]", "7"}) {
        auto args = read_arguments_text(text, "qelm_engine_log");
        ASSERT_TRUE(args.ok()) << text;
        EXPECT_FALSE(args->is_object()) << text;
    }
}

TEST(BridgeArguments, TextThatIsNoJsonIsRejectedAsNoObject) {
    // The rows are an empty text, a cut-off object, a missing value, a broken word and a complete
    // object with something after it. All get the same answer as a value that is no object.
    for (const char* text : {"", "{", "{\"a\":}", "nul", "{\"a\":1}x"}) {
        auto args = read_arguments_text(text, "qelm_status");
        ASSERT_FALSE(args.ok()) << text;
        EXPECT_EQ(args.error(), arguments_not_object_text("qelm_status")) << text;
    }
}

TEST(BridgeArguments, KeyCountAndNestingAreLimited) {
    // The limit is inclusive: exactly kMaxArgumentsKeys keys pass, and a later test has one more
    // refused.
    EXPECT_TRUE(read_arguments_text(object_with_keys(kMaxArgumentsKeys), "c").ok());
    // 80,000 keys: refused by counting, before any object is built.
    auto many = read_arguments_text(object_with_keys(80000), "c");
    ASSERT_FALSE(many.ok());
    EXPECT_EQ(many.error(), kArgumentsTooLargeText);

    // The brackets are balanced and the text is valid JSON, so only its depth, one level too many,
    // can be the reason for the refusal.
    std::string deep(kMaxArgumentsDepth + 1, '[');
    deep += std::string(kMaxArgumentsDepth + 1, ']');
    EXPECT_EQ(read_arguments_text(deep, "c").error(), kArgumentsTooLargeText);
    // Colons and brackets inside strings count for nothing.
    std::string quoted = "{\"text\":\"" + std::string(100000, ':') + std::string(100, '[') + "\\\"\"}";
    // The text ends in an escaped quote. A scan that took it for the end of the string would lose
    // track of what is inside and what is outside.
    EXPECT_TRUE(read_arguments_text(quoted, "c").ok());
}

TEST(BridgeArguments, LargeArraysOfNumbersStayWithinTheLimits) {
    std::string text = "{\"bytes\":[";
    // These are 1,048,576 numbers under a single key. The limits are on keys and nesting, so the
    // count of array elements must not trip them.
    for (int i = 0; i < (1 << 20); ++i) text += i ? ",255" : "255";
    text += "]}";
    auto args = read_arguments_text(text, "qelm_write_settings");
    ASSERT_TRUE(args.ok()) << args.error();
    EXPECT_EQ(args->at("bytes").size(), 1u << 20);
}

TEST(PageJson, ByteVectorsBecomeArraysOfNumbersAndTextIsRepaired) {
    // The byte 0xFF cannot occur in UTF-8 and is replaced by U+FFFD, whose encoding is EF BF BD.
    Json value = {{"b", Json::binary({31, 139, 8})}, {"t", std::string("a\xff")}};
    EXPECT_EQ(page_json_text(value, false), "{\"b\":[31,139,8],\"t\":\"a\xEF\xBF\xBD\"}");
    // E2 80 A8 is the line separator U+2028. With the flag set it is written as an escape, while
    // </script> stays as it is.
    EXPECT_EQ(page_json_text(Json("\xE2\x80\xA8</script>"), true), "\"\\u2028</script>\"");
    EXPECT_EQ(page_json_text(Json::binary({}), false), "[]");
}

}  // namespace
}  // namespace qelm::ipc

namespace qelm::ipc {
namespace {

// Messages carry this token and the tests hand the same one to read_invocation, so a message is
// refused for its token only where a test changes it.
constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

// A message as the injected script makes it.
struct Message {
    // The defaults already form a complete message with empty arguments, so a test changes only
    // the part it is about.
    Json fields = {{"t", kToken}, {"c", "qelm_status"}};
    std::string arguments = "{}";

    Message& command(std::string text) { return set("c", std::move(text)); }
    Message& args(std::string text) {
        arguments = std::move(text);
        return *this;
    }
    Message& set(const char* name, Json value) {
        fields[name] = std::move(value);
        return *this;
    }
    // k and b are parallel lists: the name at one position in k belongs to the base64 text at the
    // same position in b. The first push_back turns the absent field into an array.
    Message& inline_bytes(const std::string& key, const Bytes& bytes) {
        fields["k"].push_back(key);
        fields["b"].push_back(encode_base64(bytes));
        return *this;
    }
    // Pairs sk with si in the same way, but si holds ids from StagedBytes::stage and the bytes
    // themselves stay out of the message.
    Message& staged_bytes(const std::string& key, const std::string& id) {
        fields["sk"].push_back(key);
        fields["si"].push_back(id);
        return *this;
    }
    // dump() escapes newlines inside strings, so the first real newline ends the header. The
    // arguments are appended without parsing, which lets a test send broken ones.
    std::string text() const { return fields.dump() + "\n" + arguments; }
};

// A fixed sequence starting 7, 38, 69, in which neighbouring bytes differ, so a lost, doubled or
// shifted byte shows up in a comparison.
Bytes pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t(i * 31 + 7);
    return bytes;
}

TEST(BridgeMessages, ReadsTheCommandAndItsArguments) {
    StagedBytes staged;
    auto invocation = read_invocation(
        Message().command("qelm_spawn").args(R"({"spawnIni":"[S]","gameId":""})").text(), kToken, staged);
    ASSERT_TRUE(invocation.ok()) << invocation.error();
    EXPECT_EQ(invocation->command, "qelm_spawn");
    EXPECT_EQ(invocation->args.at("spawnIni"), "[S]");
    EXPECT_EQ(invocation->args.at("gameId"), "");

    // Names are kept over their whole length, NUL characters included.
    auto odd = read_invocation(Message().command(std::string("qelm_status\0x", 13)).text(), kToken, staged);
    // The length 13 covers the 11 characters of qelm_status, the NUL and the x. Without it the
    // string would end before the NUL.
    ASSERT_TRUE(odd.ok());
    EXPECT_EQ(odd->command, std::string("qelm_status\0x", 13));
}

TEST(BridgeMessages, MessagesNotMadeByTheBridgeAreForeign) {
    StagedBytes staged;
    // Each of these fails in the header line, its token or its command before the arguments
    // matter. They share one error text, so the answer does not tell a wrong token from a
    // malformed header.
    const std::string cases[] = {
        "",
        "qelm_status",
        "[]\n{}",
        "\"text\"\n{}",
        Message().fields.dump(),
        Message().set("t", "guess").text(),
        Message().set("t", 7).text(),
        Message().set("t", nullptr).text(),
        Message().set("c", Json::array()).text(),
        [] { Message m; m.fields.erase("t"); return m.text(); }(),
        [] { Message m; m.fields.erase("c"); return m.text(); }(),
        Message().fields.dump() + "x\n{}",
        // Nesting or keys beyond the header's own fields.
        Message().set("x", Json::parse(std::string(40, '[') + std::string(40, ']'))).text(),
        Message().set("x", Json::parse(object_with_keys(50))).text(),
    };
    for (const std::string& text : cases) {
        auto invocation = read_invocation(text, kToken, staged);
        ASSERT_FALSE(invocation.ok()) << text;
        EXPECT_EQ(invocation.error(), kForeignInvocationText) << text;
    }
}

TEST(BridgeMessages, ArgumentsAreJudgedAsTheArgumentLayerDoes) {
    StagedBytes staged;
    struct Case {
        Message message;
        std::string error;
    };
    // Token and command are right here. "!!" is no base64, and a name in k without a partner in b
    // leaves the pair incomplete; both are answered as arguments that are no object. An unknown
    // staged id instead gets an error that names its key.
    const Case cases[] = {
        {Message().command("qelm_engine_log").args("{\"lines\":"), arguments_not_object_text("qelm_engine_log")},
        {Message().command("qelm_install_map").args("[1]").inline_bytes("bytes", {1}),
         arguments_not_object_text("qelm_install_map")},
        {Message().command("qelm_install_map").inline_bytes("bytes", {1}).set("b", Json::array({"!!"})),
         arguments_not_object_text("qelm_install_map")},
        {Message().command("qelm_install_map").set("k", Json::array({"bytes"})).set("b", Json::array()),
         arguments_not_object_text("qelm_install_map")},
        {Message().command("qelm_install_map").staged_bytes("bytes", "no-such-id"),
         argument_error_text("qelm_install_map", "bytes", "the byte array did not arrive")},
        {Message().args(object_with_keys(kMaxArgumentsKeys + 1)), kArgumentsTooLargeText},
        // The arguments are everything after the header's line.
        {Message().args("{}\n{}"), arguments_not_object_text("qelm_status")},
    };
    for (const Case& c : cases) {
        auto invocation = read_invocation(c.message.text(), kToken, staged);
        // Only the first 200 characters are printed, since one of the cases carries more than
        // kMaxArgumentsKeys keys.
        ASSERT_FALSE(invocation.ok()) << c.message.text().substr(0, 200);
        EXPECT_EQ(invocation.error(), c.error) << c.message.text().substr(0, 200);
    }
}

TEST(BridgeMessages, HugeKeyCountsAreRefusedBeforeAnythingIsBuilt) {
    StagedBytes staged;
    // 200,000 keys in the arguments, then as many small byte arrays: each is
    // refused as too large rather than built key by key.
    auto keys = read_invocation(Message().args(object_with_keys(200000)).text(), kToken, staged);
    ASSERT_FALSE(keys.ok());
    EXPECT_EQ(keys.error(), kArgumentsTooLargeText);

    Message arrays;
    arrays.fields["k"] = Json::array();
    arrays.fields["b"] = Json::array();
    // The arguments text stays {} and all 200,000 names sit in the header's lists, so counting the
    // keys of the arguments alone would let them through.
    for (int i = 0; i < 200000; ++i) {
        arrays.fields["k"].push_back("k" + std::to_string(i));
        arrays.fields["b"].push_back("AA==");
    }
    auto many = read_invocation(arrays.text(), kToken, staged);
    ASSERT_FALSE(many.ok());
    EXPECT_EQ(many.error(), kArgumentsTooLargeText);
}

TEST(BridgeMessages, ByteArraysOfEverySizeArriveUnchanged) {
    // The sizes are the two smallest, the largest that still goes inline, the first that is
    // staged, and 8 MiB. A new store for each size lets the final check see that nothing is left
    // in it.
    for (std::size_t size : {std::size_t(0), std::size_t(1), kLargeByteArray, kLargeByteArray + 1, std::size_t(8) << 20}) {
        StagedBytes staged;
        Bytes bytes = pattern(size);
        Message message;
        message.command("qelm_install_map").args(R"({"sha256":"ab"})");
        // The script sends arrays above the limit through the byte channel.
        if (size > kLargeByteArray) message.staged_bytes("bytes", staged.stage(bytes));
        else message.inline_bytes("bytes", bytes);

        auto invocation = read_invocation(message.text(), kToken, staged);
        ASSERT_TRUE(invocation.ok()) << size << ": " << invocation.error();
        EXPECT_EQ(invocation->args.at("sha256"), "ab");
        // Both routes have to end in a binary value under the key, so a command cannot tell which
        // way its bytes came.
        ASSERT_TRUE(invocation->args.at("bytes").is_binary()) << size;
        EXPECT_TRUE(static_cast<const Bytes&>(invocation->args.at("bytes").get_binary()) == bytes) << size;
        EXPECT_EQ(staged.size(), 0u) << "a staged array is taken once";
    }
}

TEST(BridgeReplies, ByteVectorsOfEverySizeGoBackUnchanged) {
    for (std::size_t size : {std::size_t(0), std::size_t(1), kLargeByteArray, kLargeByteArray + 1, std::size_t(8) << 20}) {
        StagedBytes staged;
        Bytes bytes = pattern(size);
        Json reply = Json::parse(reply_text(Json::binary(bytes), staged));
        // A large result leaves just an id under f in the reply, and its bytes wait in the store.
        // A small one is base64 under b and never enters the store.
        if (size > kLargeByteArray) {
            ASSERT_TRUE(reply.contains("f")) << size;
            EXPECT_EQ(reply.size(), 1u);
            EXPECT_EQ(staged.take(reply["f"].get<std::string>()), bytes) << size;
            EXPECT_EQ(staged.take(reply["f"].get<std::string>()), std::nullopt) << "taken once";
        } else {
            ASSERT_TRUE(reply.contains("b")) << size;
            EXPECT_EQ(decode_base64(reply["b"].get<std::string>()), bytes) << size;
            EXPECT_EQ(staged.size(), 0u);
        }
    }
}

TEST(BridgeReplies, ValuesAndErrorsAsThePageReadsThem) {
    StagedBytes staged;
    // A value goes under v and an error under e. Bytes nested inside a value are spelled out as
    // numbers; only a result that is itself a byte array uses b or f. Invalid UTF-8 in an error
    // text is repaired, so the reply stays valid JSON.
    const std::pair<Result<Json>, std::string> cases[] = {
        {Json(nullptr), R"({"v":null})"},
        {Json(true), R"({"v":true})"},
        {Json("r\xC3\xA9plique"), "{\"v\":\"r\xC3\xA9plique\"}"},
        {Json({{"b", Json::binary({31, 139, 8})}}), R"({"v":{"b":[31,139,8]}})"},
        {fail("no executable configured"), R"({"e":"no executable configured"})"},
        {fail("invalid_map"), R"({"e":"invalid_map"})"},
        {fail("cannot open /tmp/\xff"), "{\"e\":\"cannot open /tmp/\xEF\xBF\xBD\"}"},
    };
    for (const auto& [answer, text] : cases) EXPECT_EQ(reply_text(answer, staged), text);
}

TEST(StagedBytesStore, ArraysNobodyTakesAreDroppedAfterTheirLifetime) {
    StagedBytes staged;
    // Times are passed in, so the test can move past the lifetime without waiting.
    auto start = StagedBytes::Clock::now();
    std::string old_id = staged.stage({1}, start);
    std::string new_id = staged.stage({2}, start + StagedBytes::kLifetime);
    EXPECT_NE(old_id, new_id);
    // At this moment the first array is one second older than kLifetime and the second is one
    // second old, so only the first may be dropped.
    staged.drop_stale(start + StagedBytes::kLifetime + std::chrono::seconds(1));
    EXPECT_EQ(staged.take(old_id), std::nullopt);
    EXPECT_EQ(staged.take(new_id), Bytes{2});
}

}  // namespace
}  // namespace qelm::ipc
