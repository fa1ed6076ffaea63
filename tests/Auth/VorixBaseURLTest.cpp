/*
 * Checks how a typed base URL is cleaned up or refused, which IPv4 hosts count as private, and how
 * a host is extracted for comparison. The tables pair an input with its expected result and run in
 * a loop, with the input printed on failure. In short, https is accepted for public hosts too,
 * while plain http passes only for local or private ones.
 */
#include "Core/Auth/VorixBaseURL.h"

#include <gtest/gtest.h>

TEST(VorixBaseURL, NormalizesAndValidates)
{
    const struct
    {
        const char* raw;
        const char* expected;
    } cases[] = {
        { "", "" },
        { " \n\t ", "" },
        { "  https://10.1.2.3:8443/app/  ", "https://10.1.2.3:8443" },
        { "https://10.1.2.3/api/", "https://10.1.2.3/api" },
        { "https://10.1.2.3/app/app/", "https://10.1.2.3/app" },
        { "https://10.1.2.3///", "https://10.1.2.3/" },
        { "http://localhost:8000/", "http://localhost:8000" },
        { "HTTP://LocalHost:8000", "HTTP://LocalHost:8000" },
        { "http://127.0.0.1:8000", "http://127.0.0.1:8000" },
        { "http://127.0.0.2:8000", "" },
        { "http://10.0.0.5", "http://10.0.0.5" },
        { "http://100.64.0.1", "http://100.64.0.1" },
        { "http://100.127.255.255", "http://100.127.255.255" },
        { "http://172.16.0.1", "http://172.16.0.1" },
        { "http://172.31.9.9", "http://172.31.9.9" },
        { "http://192.168.1.20", "http://192.168.1.20" },
        { "http://100.128.0.1", "" },
        { "http://172.15.0.1", "" },
        { "http://172.32.0.1", "" },
        { "http://192.169.0.1", "" },
        { "http://169.254.1.1", "" },
        { "http://11.0.0.1", "" },
        { "http://8.8.8.8", "" },
        { "https://api.example.com/app", "https://api.example.com" },
        // "/app" is dropped from the path only: a host named "app" stays.
        { "https://app", "https://app" },
        { "https://app/app/", "https://app" },
        { "http://localhost:8000/app", "http://localhost:8000" },
        { "https://8.8.8.8", "https://8.8.8.8" },
        { "https:///path", "" },
        { "ftp://10.0.0.1", "" },
        { "ws://10.0.0.1", "" },
        { "10.0.0.1:8000", "" },
        { "https://exa mple.com", "" },
        { "http://[::1]:8000", "http://[::1]:8000" },
        // The host as the network stack reads it: 010 is octal (8.1.2.3, public), 0x0a is 10.
        { "http://010.1.2.3:8000", "" },
        { "http://0x0a.0.0.1", "http://0x0a.0.0.1" },
        { "http://10.1", "http://10.1" },
        // A trailing dot makes the host a name for the resolver, not an address.
        { "http://10.0.0.1./", "" },
        { "http://printer.local", "" },
        { "http://[::ffff:10.0.0.1]", "" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VorixBaseURL::normalize(QString::fromUtf8(c.raw)), QString::fromUtf8(c.expected))
            << c.raw;
    }
    // No value at all gives the same empty string as a refused one.
    EXPECT_EQ(VorixBaseURL::normalize(std::nullopt), QString());

    // A stored result is normalized again at the next start: it must still be accepted.
    for (const auto& c : cases) {
        const QString normalized = VorixBaseURL::normalize(QString::fromUtf8(c.raw));
        if (!normalized.isEmpty()) {
            EXPECT_FALSE(VorixBaseURL::normalize(normalized).isEmpty()) << c.raw;
        }
    }
}

TEST(VorixBaseURL, PrivateIPv4HostRule)
{
    const struct
    {
        const char* host;
        bool expected;
    } cases[] = {
        { "10.0.0.1", true },
        { "010.1.2.3", true },
        { "10.0.0.1.", true },
        { "10.0.0.x", false },
        { "10.0.0.1.5", false },
        { "10.0.0", false },
        { "+10.0.0.1", true },
        { "10.256.0.1", false },
        { "-1.0.0.1", false },
        { "172.16.0.0", true },
        { "172.31.255.255", true },
        { "172.32.0.0", false },
        { "192.168.0.1", true },
        { "192.167.0.1", false },
        { "100.64.0.0", true },
        { "100.63.0.0", false },
        { "127.0.0.1", false },
        { "0.0.0.0", false },
        { "localhost", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(VorixBaseURL::isPrivateIPv4Host(QString::fromUtf8(c.host)), c.expected) << c.host;
}

TEST(VorixBaseURL, NormalizedHost)
{
    // The host comes back in lower case, whereas normalize keeps the case as typed.
    EXPECT_EQ(VorixBaseURL::normalizedHost(QStringLiteral("HTTPS://Api.Example.COM/x")),
        QStringLiteral("api.example.com"));
    // A missing host is nullopt here, not the empty string that normalize returns.
    EXPECT_EQ(VorixBaseURL::normalizedHost(QString()), std::nullopt);
    EXPECT_EQ(VorixBaseURL::normalizedHost(QStringLiteral("https:///path")), std::nullopt);
    EXPECT_EQ(VorixBaseURL::normalizedHost(QStringLiteral("http://a b")), std::nullopt);
}
