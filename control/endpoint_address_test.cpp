/*
 * Checks the parser through two tables: values it takes, with the host, port and text they give,
 * and values it refuses, with the part of the message that names the fault. Each row runs under a
 * trace of its text, so a failure tells which value caused it.
 */
#include "control/endpoint_address.h"

#include <gtest/gtest.h>

namespace {

TEST(EndpointAddressTest, ReadsAPortWithOrWithoutItsHost) {
    struct Case {
        const char* text;
        const char* host;
        int port;
        const char* shown;
    };
    // The last column shows the way back: a bare port gains the default host, and brackets, absent
    // from host, return in text().
    const Case cases[] = {
        {"9000", "127.0.0.1", 9000, "127.0.0.1:9000"},
        {"0", "127.0.0.1", 0, "127.0.0.1:0"},
        {"65535", "127.0.0.1", 65535, "127.0.0.1:65535"},
        {"0.0.0.0:9000", "0.0.0.0", 9000, "0.0.0.0:9000"},
        {"192.168.1.20:57120", "192.168.1.20", 57120, "192.168.1.20:57120"},
        {"localhost:8000", "localhost", 8000, "localhost:8000"},
        {"[::1]:9000", "::1", 9000, "[::1]:9000"},
        {"[::]:9000", "::", 9000, "[::]:9000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EndpointAddress address;
        std::string expected;
        ASSERT_TRUE(parseEndpointAddress(c.text, &address, &expected)) << expected;
        EXPECT_EQ(address.host, c.host);
        EXPECT_EQ(address.port, c.port);
        EXPECT_EQ(address.text(), c.shown);
    }
}

TEST(EndpointAddressTest, RefusesMalformedValuesSayingWhatIsWrong) {
    struct Case {
        const char* text;
        const char* says;
    };
    const Case cases[] = {
        {"", "the port a number from 0 to 65535"},
        {"65536", "the port a number from 0 to 65535"},
        {"900000", "the port a number from 0 to 65535"},
        {"-1", "the port a number from 0 to 65535"},
        {"+9000", "the port a number from 0 to 65535"},
        {"9000 ", "the port a number from 0 to 65535"},
        {"osc", "the port a number from 0 to 65535"},
        {"127.0.0.1:", "the port a number from 0 to 65535"},
        {"127.0.0.1", "the port a number from 0 to 65535"},
        {":9000", "with a host before the ':'"},
        {"::1:9000", "an IPv6 host in brackets"},
        {"[::1]9000", "an IPv6 host in brackets"},
        {"[::1", "an IPv6 host in brackets"},
        {"my host:9000", "a host without blanks or slashes"},
        {"http://x:9000", "a host without blanks or slashes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Neither value comes from a row of the table, so a write to the address before the
        // refusal would show.
        EndpointAddress address{"untouched", 7};
        std::string expected;
        EXPECT_FALSE(parseEndpointAddress(c.text, &address, &expected));
        // Both halves of the message are looked for: the general form, which each refusal starts
        // with, and then the row's own reason.
        EXPECT_NE(expected.find("[HOST:]PORT such as 9000 or 0.0.0.0:9000"), std::string::npos)
            << expected;
        EXPECT_NE(expected.find(c.says), std::string::npos) << expected;
        EXPECT_EQ(address.host, "untouched");
    }
}

}  // namespace
