#include "common/virtualhere/VhArguments.h"

#include <gtest/gtest.h>

#include "support/CapturingLogger.h"

namespace orv {
namespace {

TEST(VhArguments, EachKindAcceptsAndRejectsAsItsRuleSays) {
    struct Case {
        std::string text;
        int kind;
        bool accepted;
    };
    const std::string longest(VH_ARGUMENT_MAX_LENGTH, 'a');
    const Case cases[] = {
        {"bind", VH_ARG_COMMAND, true},
        {std::string(32, 'x'), VH_ARG_COMMAND, true},
        {std::string(33, 'x'), VH_ARG_COMMAND, false},
        {"bind1", VH_ARG_COMMAND, false},
        {"bind;rm", VH_ARG_COMMAND, false},
        {"", VH_ARG_COMMAND, false},
        {"usbhost.114", VH_ARG_DEVICE_ADDRESS, true},
        {"", VH_ARG_DEVICE_ADDRESS, true},
        {"a b$(x)`;|&", VH_ARG_DEVICE_ADDRESS, true},  // printable: passed on only as data
        {"usb\thost", VH_ARG_SERVER_NAME, false},
        {"line\nbreak", VH_ARG_PRETTY_NAME, false},
        {std::string("nul\0x", 5), VH_ARG_DEVICE_PATH, false},
        {"caf\xc3\xa9", VH_ARG_PRETTY_NAME, false},
        {"\x7f", VH_ARG_CLIENT_IP, false},
        {longest, VH_ARG_DISCONNECT_REASON, true},
        {longest + "a", VH_ARG_DISCONNECT_REASON, false},
    };
    for (const Case& c : cases) {
        test::CapturingLogger log;
        EXPECT_EQ(c.accepted, validateVHArgument(c.text, c.kind)) << c.kind << " '" << c.text << "'";
        EXPECT_EQ(!c.accepted, log.contains("Rejecting potentially corrupted input, ")) << c.text;
    }
}

TEST(VhArguments, ARejectionDoesNotEchoTheText) {
    test::CapturingLogger log;
    EXPECT_FALSE(validateVHArgument("secret\x01name", VH_ARG_SERVER_NAME));
    EXPECT_FALSE(log.contains("secret"));
    EXPECT_TRUE(log.contains("server name of 11 characters"));
}

}  // namespace
}  // namespace orv
