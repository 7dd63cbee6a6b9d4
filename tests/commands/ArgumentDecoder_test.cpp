/*
 * Checks how a command's payload becomes its argument struct: JSON text goes through the payload
 * parser into an ArgumentDecoder, and the command's decode function returns either the struct or
 * an error text. Failures are compared as whole strings, successes field by field. The payloads
 * are mostly parsed from text rather than built in code, because the outcome for a number depends
 * on how it was written: as an integer, as one too long for 64 bits, or with a fraction or
 * exponent.
 */
#include "commands/ArgumentDecoder.h"

#include "api/JsonParser.h"
#include "commands/speech/SpeechArguments.h"
#include "commands/update/UpdateArguments.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

namespace velmo::commands {
namespace {

using nlohmann::json;

// As the shell reads a page's payload.
api::Payload json_payload(const std::string& text)
{
    // An ASSERT cannot be used in a function that returns a value, so a text that does not parse
    // is recorded as a failure and becomes JSON null. That keeps the empty optional from being
    // read, and the rest of the table still runs.
    auto value = api::parse_json_payload(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value ? std::move(*value) : json();
}

// `inner` held by `depth` arrays.
std::string nested(std::size_t depth, std::string_view inner)
{
    // nested(2, "1") gives [[1]]. With a depth above zero the outermost value is an array, which
    // is why the deep value of a named key is reported as a sequence.
    return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

// Not JSON, so no key can be looked up in it: the first key a command asks for fails, which is
// `text`, `filename` or `data` depending on the command.
const api::Payload bytes_payload = api::Bytes {0x7b, 0x7d, 0x00, 0xff};

// Runs one command's decoding and yields its failure text, or "" on success.
using Decode = std::function<std::string(const api::Payload&)>;

// Drops the struct, so that commands with different argument types fit the one Decode signature. A
// decode that succeeds by mistake still fails its row, since no expected text in the table is
// empty.
template <class Arguments>
std::string failure_of(const Result<Arguments>& result)
{
    return result ? std::string() : result.error();
}

// Each under the name the table gives it.
Result<SpeakArguments> decode_speak(const api::Payload& p)
{
    // The name passed here is the one quoted in the error text, so it has to match the expected
    // strings below.
    return decode_speak_arguments(ArgumentDecoder("tts_speak", p));
}
Result<UpdateBeginArguments> decode_begin(const api::Payload& p)
{
    return decode_update_begin_arguments(ArgumentDecoder("velmo_update_begin", p));
}

// Wrapped as Decode objects so that a table row can carry its command along with its payload.
const Decode speak = [](const api::Payload& p) { return failure_of(decode_speak(p)); };
const Decode begin = [](const api::Payload& p) { return failure_of(decode_begin(p)); };
const Decode chunk = [](const api::Payload& p) {
    return failure_of(decode_update_chunk_arguments(ArgumentDecoder("velmo_update_chunk", p)));
};

// `name` is printed when a row fails. The payload is held by value, so each row keeps its own
// parsed document for as long as the table lives.
struct FailureCase {
    const char* name;
    Decode decode;
    api::Payload payload;
    const char* expected;
};

// Keys are decoded in a fixed order and the first failure ends the decoding: with `text` false and
// `rate` "fast", only `text` is reported. For numbers the wording follows the written form. -1 is
// an integer outside u64, hence "invalid value"; 1e3 is whole but floating point, hence "invalid
// type", and is shown as `1000.0` because the parsed number is printed. An integer too long for 64
// bits is shown digit for digit as it was sent.
TEST(ArgumentDecoder, RejectsWithTheExactText)
{
    const FailureCase cases[] = {
        {"missing text", speak, json_payload("{}"),
         "invalid args `text` for command `tts_speak`: command tts_speak missing required key text"},
        {"keys are case-sensitive", speak, json_payload(R"({"Text": "hi"})"),
         "invalid args `text` for command `tts_speak`: command tts_speak missing required key text"},
        {"a non-object payload has no keys", speak, json_payload(R"(["text", "hi"])"),
         "invalid args `text` for command `tts_speak`: command tts_speak missing required key text"},
        {"number for text", speak, json_payload(R"({"text": 5})"),
         "invalid args `text` for command `tts_speak`: invalid type: integer `5`, expected a string"},
        {"null text is the wrong kind, not missing", speak, json_payload(R"({"text": null})"),
         "invalid args `text` for command `tts_speak`: invalid type: null, expected a string"},
        {"first failure wins", speak, json_payload(R"({"text": false, "rate": "fast"})"),
         "invalid args `text` for command `tts_speak`: invalid type: boolean `false`, expected a string"},
        {"lang not a string", speak, json_payload(R"({"text": "hi", "lang": ["fa"]})"),
         "invalid args `lang` for command `tts_speak`: invalid type: sequence, expected a string"},
        {"rate as a word", speak, json_payload(R"({"text": "hi", "rate": "fast"})"),
         "invalid args `rate` for command `tts_speak`: invalid type: string \"fast\", expected f32"},
        {"rate as a map", speak, json_payload(R"({"text": "hi", "rate": {}})"),
         "invalid args `rate` for command `tts_speak`: invalid type: map, expected f32"},
        {"quotes in a received string stay readable", speak, json_payload(R"({"text": "hi", "rate": "a\"b\n"})"),
         "invalid args `rate` for command `tts_speak`: invalid type: string \"a\\\"b\\n\", expected f32"},
        {"bytes payload fails the first key", speak, bytes_payload,
         "invalid args `text` for command `tts_speak`: command tts_speak expected a value for key text"
         " but the IPC call used a bytes payload"},
        {"missing filename", begin, json_payload(R"({"total": 5})"),
         "invalid args `filename` for command `velmo_update_begin`: command velmo_update_begin missing "
         "required key filename"},
        {"negative total", begin, json_payload(R"({"filename": "a.deb", "total": -1})"),
         "invalid args `total` for command `velmo_update_begin`: invalid value: integer `-1`, expected u64"},
        {"fraction in total", begin, json_payload(R"({"filename": "a.deb", "total": 1024.5})"),
         "invalid args `total` for command `velmo_update_begin`: invalid type: floating point `1024.5`, "
         "expected u64"},
        {"whole total in exponent form", begin, json_payload(R"({"filename": "a.deb", "total": 1e3})"),
         "invalid args `total` for command `velmo_update_begin`: invalid type: floating point `1000.0`, "
         "expected u64"},
        {"whole total with a fraction part", begin, json_payload(R"({"filename": "a.deb", "total": 2.0})"),
         "invalid args `total` for command `velmo_update_begin`: invalid type: floating point `2.0`, "
         "expected u64"},
        // A negative integer is the wrong value however long it is; so is one
        // past the range. Written with an exponent or a fraction it is the
        // wrong kind, whatever its value.
        {"total at the least 64-bit integer", begin,
         json_payload(R"({"filename": "a.deb", "total": -9223372036854775808})"),
         "invalid args `total` for command `velmo_update_begin`: invalid value: integer "
         "`-9223372036854775808`, expected u64"},
        {"total below the 64-bit range", begin,
         json_payload(R"({"filename": "d.deb", "total": -10000000000000000000})"),
         "invalid args `total` for command `velmo_update_begin`: invalid value: integer "
         "`-10000000000000000000`, expected u64"},
        {"total past the u64 range", begin, json_payload(R"({"filename": "a.deb", "total": 18446744073709551616})"),
         "invalid args `total` for command `velmo_update_begin`: invalid value: integer "
         "`18446744073709551616`, expected u64"},
        {"total below the 64-bit range in exponent form", begin,
         json_payload(R"({"filename": "a.deb", "total": -1e19})"),
         "invalid args `total` for command `velmo_update_begin`: invalid type: floating point "
         "`-1e+19`, expected u64"},
        {"total below the 64-bit range with a fraction part", begin,
         json_payload(R"({"filename": "a.deb", "total": -10000000000000000000.0})"),
         "invalid args `total` for command `velmo_update_begin`: invalid type: floating point "
         "`-1e+19`, expected u64"},
        {"a long integer for a string", speak, json_payload(R"({"text": -10000000000000000000})"),
         "invalid args `text` for command `tts_speak`: invalid type: integer `-10000000000000000000`, "
         "expected a string"},
        // However deep an ignored key nests, the keys named still decode;
        // a named key's own value is judged by its kind.
        {"deep ignored key, named key missing", speak, json_payload(R"({"voice": )" + nested(100000, "1") + "}"),
         "invalid args `text` for command `tts_speak`: command tts_speak missing required key text"},
        {"deep value of a named key", speak, json_payload(R"({"text": )" + nested(100000, "1") + "}"),
         "invalid args `text` for command `tts_speak`: invalid type: sequence, expected a string"},
        {"total as a string", begin, json_payload(R"({"filename": "a.deb", "total": "5"})"),
         "invalid args `total` for command `velmo_update_begin`: invalid type: string \"5\", expected u64"},
        {"bytes payload for begin", begin, bytes_payload,
         "invalid args `filename` for command `velmo_update_begin`: command velmo_update_begin expected a "
         "value for key filename but the IPC call used a bytes payload"},
        {"null data", chunk, json_payload(R"({"data": null})"),
         "invalid args `data` for command `velmo_update_chunk`: invalid type: null, expected a string"},
        {"bytes payload for chunk", chunk, bytes_payload,
         "invalid args `data` for command `velmo_update_chunk`: command velmo_update_chunk expected a value "
         "for key data but the IPC call used a bytes payload"},
    };
    // EXPECT rather than ASSERT, so one changed text does not hide the rows after it.
    for (const FailureCase& c : cases)
        EXPECT_EQ(c.decode(c.payload), c.expected) << c.name;
}

// `lang` is optional here because a missing or null key must stay distinct from an empty string,
// which is passed on as "".
struct SpeakCase {
    const char* payload;
    std::optional<std::string> lang;
    float rate;
};

// An optional key that is absent or null takes its default, no `lang` and a `rate` of 1, whereas
// null for the required `text` is an error. Keys the command does not name are ignored whatever
// their kind: `voice` as a number does no harm, and `Rate` as a string is not taken for `rate`.
TEST(ArgumentDecoder, SpeakDefaultsAndNumberKinds)
{
    // A rate too large for a float becomes infinity instead of an error, as 1e300 does. Others
    // round to the nearest float: 16777217 is 2^24 + 1, halfway between the floats 16777216 and
    // 16777218, and the tie goes to the even one, 16777216. Integers past 64 bits are accepted
    // too, since a float has room for their size.
    const float infinity = std::numeric_limits<float>::infinity();
    const SpeakCase cases[] = {
        {R"({"text": "hi"})", std::nullopt, 1.0f},
        {R"({"text": "hi", "lang": null, "rate": null})", std::nullopt, 1.0f},
        {R"({"text": "hi", "lang": "", "voice": 3, "Rate": "x"})", "", 1.0f},
        {R"({"text": "hi", "lang": "fa-IR", "rate": 2})", "fa-IR", 2.0f},
        {R"({"text": "hi", "rate": -1})", std::nullopt, -1.0f},
        {R"({"text": "hi", "rate": 1.065})", std::nullopt, 1.065f},
        {R"({"text": "hi", "rate": 5e-1})", std::nullopt, 0.5f},
        {R"({"text": "hi", "rate": 16777217})", std::nullopt, 16777216.0f},
        {R"({"text": "hi", "rate": 1e300})", std::nullopt, infinity},
        {R"({"text": "hi", "rate": -1e300})", std::nullopt, -infinity},
        {R"({"text": "hi", "rate": -10000000000000000000})", std::nullopt, -1e19f},
        {R"({"text": "hi", "rate": 100000000000000000000})", std::nullopt, 1e20f},
    };
    for (const SpeakCase& c : cases) {
        auto decoded = decode_speak(json_payload(c.payload));
        // Ends the test on a row that does not decode, since the checks below read the struct and
        // there would be none. The error text is evaluated only in that case.
        ASSERT_TRUE(decoded) << c.payload << ": " << decoded.error();
        EXPECT_EQ(decoded->text, "hi") << c.payload;
        EXPECT_EQ(decoded->lang, c.lang) << c.payload;
        // Compared exactly, without a tolerance: the conversion must give the very float the
        // compiler gives for the literal, and an infinity equals itself.
        EXPECT_EQ(decoded->rate, c.rate) << c.payload;
    }
}

// A missing or null `total` reads as 0, so a caller cannot tell it from a 0 that was sent. -0 is
// accepted because its value is 0, although -1 is refused. 18446744073709551615 is 2^64 - 1, the
// last value that fits; one more is an error in the table of failures.
TEST(ArgumentDecoder, TotalAcceptsTheWholeU64Range)
{
    const std::pair<const char*, std::uint64_t> cases[] = {
        {R"({"filename": "a.deb"})", 0},
        {R"({"filename": "a.deb", "total": null})", 0},
        {R"({"filename": "a.deb", "total": 1024})", 1024},
        {R"({"filename": "a.deb", "total": -0})", 0},
        {R"({"filename": "a.deb", "total": 18446744073709551615})", std::numeric_limits<std::uint64_t>::max()},
    };
    for (const auto& [payload, total] : cases) {
        auto decoded = decode_begin(json_payload(payload));
        ASSERT_TRUE(decoded) << payload << ": " << decoded.error();
        EXPECT_EQ(decoded->filename, "a.deb");
        EXPECT_EQ(decoded->total, total) << payload;
    }
}

// A JSON document built in code rather than read from text carries signed
// integers for ordinary literals; a whole non-negative one is still a count.
TEST(ArgumentDecoder, TotalFromABuiltDocument)
{
    // The library stores the literal 7 as a signed integer, while a 7 read from text comes out
    // unsigned. A decoder that took only the unsigned kind would refuse this one.
    auto decoded = decode_begin(json {{"filename", "a.deb"}, {"total", 7}});
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->total, 7u);
}

// Rounding to float by hand needs an exact limit, because C++ leaves a cast from a double outside
// the float range undefined.
TEST(ArgumentDecoder, NearestFloatAtTheEdgeOfTheRange)
{
    // FLT_MAX is (2 - 2^-23) * 2^127 and the next step up would be 2^128. This is the midpoint, (2
    // - 2^-24) * 2^127, which a double holds exactly.
    const double half_ulp_past_max = std::ldexp(2.0 - std::ldexp(1.0, -24), 127);
    // The double just below the midpoint still rounds down to FLT_MAX. The midpoint itself is a
    // tie, and as the last bit of FLT_MAX is odd, the tie goes outward to infinity; the next check
    // shows this on the negative side.
    EXPECT_EQ(nearest_float(std::nextafter(half_ulp_past_max, 0.0)), FLT_MAX);
    EXPECT_EQ(nearest_float(-half_ulp_past_max), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(nearest_float(0.1), 0.1f);
}

} // namespace
} // namespace velmo::commands
