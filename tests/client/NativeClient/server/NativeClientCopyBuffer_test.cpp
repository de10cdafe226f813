#include "client/NativeClient/server/NativeClientCopyBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv {
namespace {

using Result = NativeClientCopyBuffer::Result;

struct Fragment {
    int number;
    int total;
    std::string data;
};

struct Case {
    const char* name;
    std::vector<Fragment> fragments;
    std::vector<Result> results;
    std::vector<std::string> completed;  // the texts completed, in order
};

TEST(NativeClientCopyBuffer, FragmentsMustFollowOneAnotherUnderOneTotal) {
    const std::vector<Case> cases = {
        {"single", {{1, 1, "abc"}}, {Result::Complete}, {"abc"}},
        {"three in order", {{1, 3, "a"}, {2, 3, "b"}, {3, 3, "c"}}, {Result::Taken, Result::Taken, Result::Complete},
         {"abc"}},
        {"one lost", {{1, 3, "a"}, {3, 3, "c"}, {1, 1, "x"}}, {Result::Taken, Result::Refused, Result::Complete},
         {"x"}},
        {"repeated", {{1, 2, "a"}, {1, 2, "a"}, {2, 2, "b"}}, {Result::Taken, Result::Taken, Result::Complete},
         {"ab"}},
        {"repeated middle", {{1, 3, "a"}, {2, 3, "b"}, {2, 3, "b"}, {3, 3, "c"}},
         {Result::Taken, Result::Taken, Result::Refused, Result::Refused}, {}},
        {"late first", {{2, 2, "b"}, {1, 2, "a"}, {2, 2, "b"}}, {Result::Refused, Result::Taken, Result::Complete},
         {"ab"}},
        {"total changes", {{1, 2, "a"}, {2, 3, "b"}}, {Result::Taken, Result::Refused}, {}},
        {"above total", {{1, 1, "a"}, {2, 1, "b"}}, {Result::Complete, Result::Refused}, {"a"}},
        {"total zero", {{1, 0, "a"}}, {Result::Refused}, {}},
        {"number zero drops", {{1, 2, "a"}, {0, 2, ""}, {2, 2, "b"}}, {Result::Taken, Result::Refused, Result::Refused},
         {}},
        {"empty text", {{1, 2, ""}, {2, 2, "b"}}, {Result::Taken, Result::Complete}, {"b"}},
    };
    for (const Case& c : cases) {
        NativeClientCopyBuffer buffer;
        std::vector<std::string> completed;
        ASSERT_EQ(c.fragments.size(), c.results.size()) << c.name;
        for (std::size_t i = 0; i < c.fragments.size(); ++i) {
            std::string text;
            const Fragment& f = c.fragments[i];
            EXPECT_EQ(buffer.add(f.number, f.total, f.data, text), c.results[i]) << c.name << " #" << i;
            if (c.results[i] == Result::Complete) completed.push_back(text);
        }
        EXPECT_EQ(completed, c.completed) << c.name;
        EXPECT_EQ(buffer.size(), 0u) << c.name << ": a refused or completed transfer leaves nothing behind";
    }
}

}  // namespace
}  // namespace orv
