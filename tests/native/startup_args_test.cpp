/*
 * Runs decideStartupFile and decideHidden over the same argument lists, then checks that the
 * shared StartupFileSlot hands out a stored value once.
 */
#include "lib/startup.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

TEST(StartupArgs, StartupFileAndHiddenFlag)
{
    const struct Case {
        const char *name;
        Args args;
        // nullopt means no file was named, while an empty argument counts as one: {"q", "",
        // "/tmp/a.md"} gives "", not /tmp/a.md.
        std::optional<std::string> file;
        bool hidden;
    } kCases[] = {
        {"no arguments", {"/usr/bin/quillbook"}, std::nullopt, false},
        {"hidden only", {"q", "--hidden"}, std::nullopt, true},
        {"file then hidden", {"q", "notes.md", "--hidden"}, "notes.md", true},
        {"hidden then file", {"q", "--hidden", "/tmp/a.md"}, "/tmp/a.md", true},
        {"dash option skipped", {"q", "--hiden", "a.md"}, "a.md", false},
        {"single dash skipped", {"q", "-x", "b.md"}, "b.md", false},
        {"empty argument wins", {"q", "", "/tmp/a.md"}, "", false},
        {"only the first file", {"q", "a.md", "b.md"}, "a.md", false},
        {"hidden in other case", {"q", "--Hidden"}, std::nullopt, false},
        {"hidden with value", {"q", "--hidden=1"}, std::nullopt, false},
        {"program path counts for hidden", {"--hidden"}, std::nullopt, true},
        {"lone dash is an option", {"q", "-"}, std::nullopt, false},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qb::decideStartupFile(c.args), c.file);
        // Only the exact word counts, at any position, even index 0, which is never taken as the
        // file.
        EXPECT_EQ(qb::decideHidden(c.args), c.hidden);
    }
}

TEST(StartupArgs, SlotIsTakenOnce)
{
    auto &slot = qb::StartupFileSlot::instance();
    slot.set(std::string("/tmp/x.md"));
    EXPECT_EQ(slot.take(), std::optional<std::string>("/tmp/x.md"));
    // The first take empties the slot, which also keeps this process-wide object from passing the
    // value on.
    EXPECT_EQ(slot.take(), std::nullopt);
    // An empty string is a stored value, distinct from an empty slot.
    slot.set(std::string());
    EXPECT_EQ(slot.take(), std::optional<std::string>(""));
}

} // namespace
