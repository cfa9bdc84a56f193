/*
 * Builds error chains, from an innermost message outwards, and checks how they print, how their
 * causes link and how they travel through Result. The plain format shows the outermost message
 * alone, while the alternate format and chain() join the messages with ": ". The Result tests
 * check that a success passes through the context helpers with its value and that a failure gains
 * one outer message.
 */
#include "whorl/error.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using whorl::Error;
using whorl::Result;

// Takes the messages in the order they print and wraps from the back: {"a", "b", "c"} starts as c,
// then gains b, then a. The list must hold at least one message, since back() of an empty vector
// is undefined.
Error chain_of(const std::vector<std::string>& outer_first) {
    Error e(outer_first.back());
    for (auto it = outer_first.rbegin() + 1; it != outer_first.rend(); ++it)
        e = std::move(e).context(*it);
    return e;
}

TEST(ErrorFormat, PlainShowsMessageAlternateShowsWholeChain) {
    struct Case {
        std::vector<std::string> messages;  // outermost first
        std::string plain;
        std::string alternate;
    };
    // The last case shows that an empty message is still a link: it prints as nothing, but its
    // separator stays.
    const Case cases[] = {
        {{"file not found"}, "file not found", "file not found"},
        {{"reading a.json", "file not found"}, "reading a.json", "reading a.json: file not found"},
        {{"loading map", "parsing m.json", "expected ',' at 3:14"},
         "loading map",
         "loading map: parsing m.json: expected ',' at 3:14"},
        {{"", "inner"}, "", ": inner"},
    };
    for (const auto& c : cases) {
        const Error e = chain_of(c.messages);
        EXPECT_EQ(fmt::format("{}", e), c.plain);
        EXPECT_EQ(fmt::format("{:#}", e), c.alternate);
        EXPECT_EQ(e.chain(), c.alternate);
        // Two placeholders in one string check that the alternate flag of the first does not carry
        // over to the second, and that the text around them is kept.
        EXPECT_EQ(fmt::format("<{:#}|{}>", e, e), "<" + c.alternate + "|" + c.plain + ">");
    }
}

TEST(ErrorFormat, RejectsOtherFormatOptions) {
    const Error e("x");
    // With a literal, fmt can check the format string at compile time and a bad option would stop
    // the build; fmt::runtime puts the check off until the call, where it throws.
    EXPECT_THROW((void)fmt::format(fmt::runtime("{:>10}"), e), fmt::format_error);
    EXPECT_THROW((void)fmt::format(fmt::runtime("{:#x}"), e), fmt::format_error);
}

TEST(ErrorChain, CauseLinksEndWithNullAndRootCauseIsInnermost) {
    const Error e = chain_of({"a", "b", "c"});
    ASSERT_NE(e.cause(), nullptr);
    ASSERT_NE(e.cause()->cause(), nullptr);
    EXPECT_EQ(e.cause()->message(), "b");
    EXPECT_EQ(e.cause()->cause()->message(), "c");
    EXPECT_EQ(e.cause()->cause()->cause(), nullptr);
    // Addresses are compared, not texts: root_cause() refers to the innermost link itself, not to
    // a copy of it.
    EXPECT_EQ(&e.root_cause(), e.cause()->cause());

    const Error single("only");
    EXPECT_EQ(single.cause(), nullptr);
    EXPECT_EQ(&single.root_cause(), &single);
}

TEST(ErrorChain, ContextOnConstLeavesTheOriginalUntouched) {
    const Error inner("inner");
    // The original is const, so this wraps without moving from it, unlike the std::move in
    // chain_of.
    const Error outer = inner.context("outer");
    EXPECT_EQ(inner.chain(), "inner");
    EXPECT_EQ(inner.cause(), nullptr);
    EXPECT_EQ(outer.chain(), "outer: inner");

    // Wrapping the same error twice gives two independent chains.
    const Error other = inner.context("other");
    EXPECT_EQ(other.chain(), "other: inner");
    EXPECT_EQ(outer.chain(), "outer: inner");
}

TEST(ErrorChain, CopiesShareTheirCauses) {
    const Error e = chain_of({"a", "b", "c"});
    const Error copy = e;  // NOLINT(performance-unnecessary-copy-initialization)
    // Equal pointers mean that the copy refers to the same cause object, so copying an error does
    // not duplicate the links below it.
    EXPECT_EQ(copy.cause(), e.cause());
    EXPECT_EQ(copy.chain(), e.chain());
    // A copy keeps the chain alive after the original is gone.
    auto original = std::make_unique<Error>(chain_of({"x", "y", "z"}));
    const Error survivor = *original;
    original.reset();
    EXPECT_EQ(survivor.chain(), "x: y: z");
}

TEST(ErrorResult, ContextPassesValuesThroughAndWrapsFailures) {
    const Result<int> ok = whorl::context(Result<int>(7), "reading x");
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(*ok, 7);

    const Result<int> bad =
        whorl::context(Result<int>(std::unexpected(Error("no such file"))), "reading x");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().chain(), "reading x: no such file");

    // Twice, as a loader stack does it.
    const auto twice = whorl::context(
        whorl::context(Result<int>(std::unexpected(Error("eof"))), "parsing"), "loading");
    EXPECT_EQ(twice.error().chain(), "loading: parsing: eof");
}

TEST(ErrorResult, ContextWorksForVoidAndMoveOnlyValues) {
    EXPECT_TRUE(whorl::context(Result<void>(), "writing").has_value());
    const auto bad = whorl::context(Result<void>(std::unexpected(Error("disk full"))), "writing");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(fmt::format("{:#}", bad.error()), "writing: disk full");

    // A unique_ptr cannot be copied, so this compiles only if the value is moved all the way
    // through.
    auto p = whorl::context(Result<std::unique_ptr<int>>(std::make_unique<int>(3)), "making");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(**p, 3);
}

TEST(ErrorResult, WithContextBuildsTheMessageOnlyOnFailure) {
    // Counts the calls of the message builder: none on success, one on failure, so callers can
    // format costly messages without paying for them when nothing goes wrong.
    int built = 0;
    auto message = [&] {
        ++built;
        return fmt::format("parsing {}", "m.json");
    };
    EXPECT_EQ(*whorl::with_context(Result<int>(1), message), 1);
    EXPECT_EQ(built, 0);
    const auto bad = whorl::with_context(Result<int>(std::unexpected(Error("bad"))), message);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(bad.error().chain(), "parsing m.json: bad");
}

}  // namespace
