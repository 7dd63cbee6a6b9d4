/*
 * Checks that a responder delivers one reply to its sink: the first answer given, or a rejection
 * when it is destroyed unanswered. The responder owns the sink, which therefore writes into a
 * vector shared with the test, so the replies can still be read once the responder's scope has
 * closed.
 */
#include "api/Invocation.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace velmo::api {
namespace {

struct Sent {
    bool ok;
    std::string json;
};

class CollectingSink : public ReplySink {
public:
    explicit CollectingSink(std::shared_ptr<std::vector<Sent>> sent) : m_sent(std::move(sent)) {}
    void send(bool ok, std::string json) override { m_sent->push_back({ok, std::move(json)}); }

private:
    std::shared_ptr<std::vector<Sent>> m_sent;
};

TEST(InvocationResponder, AnswersOnceAndTheFirstAnswerStands)
{
    auto sent = std::make_shared<std::vector<Sent>>();
    {
        InvocationResponder responder(std::make_unique<CollectingSink>(sent), "tts_stop");
        responder.resolve(nullptr);
        responder.reject("too late");
        responder.resolve(true);
    }
    // Counted after the scope has closed, so a second reply sent by the destructor would show here
    // as well.
    ASSERT_EQ(sent->size(), 1u);
    EXPECT_TRUE((*sent)[0].ok);
    EXPECT_EQ((*sent)[0].json, "null");
}

TEST(InvocationResponder, AForgottenAnswerRejectsInsteadOfHanging)
{
    auto sent = std::make_shared<std::vector<Sent>>();
    {
        InvocationResponder responder(std::make_unique<CollectingSink>(sent), "tts_speak");
        InvocationResponder moved = std::move(responder); // the moved-from one owes nothing
    }
    // Both destructors have run by now, `moved` first and then `responder`, yet one reply arrived.
    ASSERT_EQ(sent->size(), 1u);
    EXPECT_FALSE((*sent)[0].ok);
    EXPECT_EQ((*sent)[0].json, "\"command tts_speak did not answer\"");
}

TEST(InvocationResponder, WritesCompactJsonAndNeverThrowsOnBadUtf8)
{
    auto sent = std::make_shared<std::vector<Sent>>();
    InvocationResponder(std::make_unique<CollectingSink>(sent), "x")
        .resolve(nlohmann::json {{"a", 1}, {"b", {true, "c"}}});
    // A lone 0xFF makes the JSON library's default dump throw; here it must come out as U+FFFD,
    // the bytes EF BF BD.
    InvocationResponder(std::make_unique<CollectingSink>(sent), "x").reject(std::string("bad \xff byte"));
    ASSERT_EQ(sent->size(), 2u);
    EXPECT_EQ((*sent)[0].json, R"({"a":1,"b":[true,"c"]})");
    EXPECT_EQ((*sent)[1].json, "\"bad \xEF\xBF\xBD byte\"");
}

} // namespace
} // namespace velmo::api
