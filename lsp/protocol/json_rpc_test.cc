/*
 * Tests the JSON-RPC helpers on small literal messages: classification by members, refusal of
 * malformed text, encoding of broken UTF-8 and the typed readers. Inputs mostly pass through
 * parse_json first, so the classification and reader tests lean on it as well.
 */
#include "lsp/protocol/json_rpc.h"

#include <gtest/gtest.h>

namespace tabulon {
namespace {

TEST(ClassifyMessage, TellsRequestsNotificationsResponsesAndTheRest) {
  struct Case {
    const char* text;
    MessageKind kind;
  };
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize"})", MessageKind::request},
      {R"({"jsonrpc":"2.0","id":"a","method":"x","params":{}})", MessageKind::request},
      {R"({"jsonrpc":"2.0","method":"exit"})", MessageKind::notification},
      {R"({"jsonrpc":"2.0","id":3,"result":null})", MessageKind::response},
      {R"({"jsonrpc":"2.0","id":3,"error":{"code":1,"message":"m"}})", MessageKind::response},
      {R"({"jsonrpc":"2.0","id":1.5,"method":"x"})", MessageKind::invalid},
      {R"({"jsonrpc":"2.0","id":null,"method":"x"})", MessageKind::invalid},
      {R"({"jsonrpc":"2.0","id":[1],"method":"x"})", MessageKind::invalid},
      {R"({"jsonrpc":"2.0","method":7})", MessageKind::invalid},
      {R"({"jsonrpc":"2.0","id":4})", MessageKind::invalid},
      {R"([1,2])", MessageKind::invalid},
      {R"("text")", MessageKind::invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Json message = parse_json(c.text);
    // A discarded value is no object and would classify as invalid, so without this check a typo
    // in a case's text could pass as an expected invalid.
    ASSERT_FALSE(message.is_discarded());
    EXPECT_EQ(c.kind, classify_message(message));
  }
}

TEST(ParseJson, NeverThrowsOnBadText) {
  // The list includes empty text, cut-off values, bytes that are no UTF-8 and a complete object
  // followed by a stray brace, which must fail because the whole text has to be one value.
  const char* bad[] = {"", "{", "{\"a\":}", "[1,", "\xff\xfe", "nul", "{\"a\":1}}"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(parse_json(text).is_discarded());
    EXPECT_FALSE(is_json(text));
  }
}

TEST(EncodeJson, ReplacesInvalidUtf8InsteadOfFailing) {
  Json value = Json::object();
  // The literal is split because a hex escape takes every hex digit after it, and b is one.
  value["text"] = std::string("a\xff" "b");
  EXPECT_EQ("{\"text\":\"a\xEF\xBF\xBD" "b\"}", encode_json(value));
}

TEST(CheckedAccessors, AnswerNothingForTheWrongType) {
  const Json value = parse_json(R"({"s":"x","n":5,"b":true,"o":{"p":{"q":1}},"a":[]})");
  EXPECT_EQ("x", string_member(value, "s").value());
  EXPECT_FALSE(string_member(value, "n").has_value());
  EXPECT_EQ(5, integer_member(value, "n").value());
  EXPECT_FALSE(integer_member(value, "s").has_value());
  EXPECT_TRUE(bool_member(value, "b").value());
  EXPECT_EQ(nullptr, object_member(value, "a"));
  EXPECT_NE(nullptr, array_member(value, "a"));
  EXPECT_EQ(1, member_at(value, "o.p.q")->get<int>());
  EXPECT_EQ(nullptr, member_at(value, "o.x.q"));
  // Here s exists but is a string, so the step to t has no object to look in.
  EXPECT_EQ(nullptr, member_at(value, "s.t"));
  EXPECT_EQ(nullptr, member(Json(3), "s"));
}

}  // namespace
}  // namespace tabulon
