#include "ipc/bridge_protocol.h"

#include <gtest/gtest.h>

#include <string>

#include "ipc/arguments.h"

namespace qelm::ipc {
namespace {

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
    for (const char* text : {"", "{", "{\"a\":}", "nul", "{\"a\":1}x"}) {
        auto args = read_arguments_text(text, "qelm_status");
        ASSERT_FALSE(args.ok()) << text;
        EXPECT_EQ(args.error(), arguments_not_object_text("qelm_status")) << text;
    }
}

TEST(BridgeArguments, KeyCountAndNestingAreLimited) {
    EXPECT_TRUE(read_arguments_text(object_with_keys(kMaxArgumentsKeys), "c").ok());
    // 80,000 keys: refused by counting, before any object is built.
    auto many = read_arguments_text(object_with_keys(80000), "c");
    ASSERT_FALSE(many.ok());
    EXPECT_EQ(many.error(), kArgumentsTooLargeText);

    std::string deep(kMaxArgumentsDepth + 1, '[');
    deep += std::string(kMaxArgumentsDepth + 1, ']');
    EXPECT_EQ(read_arguments_text(deep, "c").error(), kArgumentsTooLargeText);
    // Colons and brackets inside strings count for nothing.
    std::string quoted = "{\"text\":\"" + std::string(100000, ':') + std::string(100, '[') + "\\\"\"}";
    EXPECT_TRUE(read_arguments_text(quoted, "c").ok());
}

TEST(BridgeArguments, LargeArraysOfNumbersStayWithinTheLimits) {
    std::string text = "{\"bytes\":[";
    for (int i = 0; i < (1 << 20); ++i) text += i ? ",255" : "255";
    text += "]}";
    auto args = read_arguments_text(text, "qelm_write_settings");
    ASSERT_TRUE(args.ok()) << args.error();
    EXPECT_EQ(args->at("bytes").size(), 1u << 20);
}

TEST(PageJson, ByteVectorsBecomeArraysOfNumbersAndTextIsRepaired) {
    Json value = {{"b", Json::binary({31, 139, 8})}, {"t", std::string("a\xff")}};
    EXPECT_EQ(page_json_text(value, false), "{\"b\":[31,139,8],\"t\":\"a\xEF\xBF\xBD\"}");
    EXPECT_EQ(page_json_text(Json("\xE2\x80\xA8</script>"), true), "\"\\u2028</script>\"");
    EXPECT_EQ(page_json_text(Json::binary({}), false), "[]");
}

}  // namespace
}  // namespace qelm::ipc
