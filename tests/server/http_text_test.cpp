// The texts of the servers: numbers as printf prints them in the "C"
// locale, requests as the network may send them, dates with English names.

#include "server/HttpRequest.h"
#include "server/ImpedancePage.h"
#include "server/LiveText.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>


#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <limits>

// Checks the functions that write and read the servers' text directly, with no socket in between.
// Number formatting is held against snprintf as the reference, while requests, header lines and
// impedance arrays are compared with fixed literals. The cases share no state; where the locale
// could change a result, a scoped one is set for that test alone.
TEST(LiveText, FormatsValuesAsPrintfInTheCLocale)
{
    vmtest::ScopedLocale russian("ru_RU.UTF-8", QLocale(QLocale::Russian), LC_ALL);
    for (const double v : {0.0, -0.0, 0.05, 0.15, 0.25, -0.04, 1.45, 2.5, -123.456, 99999.95, 1e12, -3.4e38,
                           1e-300, std::nan(""), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()}) {
        QByteArray text;
        livetext::AppendFixed1(text, v);
        // The longest "%.1f" of a double has 309 digits plus sign, point and decimal, so 400 bytes
        // cannot cut the reference short.
        char expected[400];
        std::snprintf(expected, sizeof expected, "%.1f", v);
        // Under the Russian locale snprintf writes a decimal comma, so the reference gets a point
        // before the comparison. If the locale could not be set, the comma is not expected;
        // infinities and NaN have no separator.
        if (russian.IsSet() && std::isfinite(v))
            std::replace(expected, expected + std::strlen(expected), ',', '.');
        EXPECT_EQ(text, QByteArray(expected)) << v;
    }
}

TEST(LiveText, WritesSamplesAsPrintfDoes)
{
    // Ties of the tenths, values just below and above them, signs, and the
    // largest and smallest floats.
    std::vector<float> values = {0.25f, -0.25f, 0.35f, 0.05f, -0.04f, -0.0f, 1.45f, 2.55f, 1e-30f, 3.4e38f,
                                 -3.4e38f, 16777216.5f, 123456.75f, std::nanf(""), INFINITY, -INFINITY};
    std::uint32_t bits = 12345;
    for (int i = 0; i < 20000; ++i) {
        // Unsigned arithmetic wraps, so the fixed start value gives the same sequence in every run
        // and a failure can be repeated.
        bits = bits * 1664525u + 1013904223u;
        // Dividing by a power of two from 1 to 2^23 spreads the values over many magnitudes and
        // makes exact ties likely: 0.25 prints as 0.2, 0.75 as 0.8.
        values.push_back(float(std::int32_t(bits)) / float(1 << (bits % 24)));
    }
    for (const float v : values) {
        char text[64];
        char* end = livetext::WriteFixed1(text, v);
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.1f", double(v));
        ASSERT_EQ(std::string(text, end), std::string(expected)) << v;
    }
}

TEST(HttpRequestText, ParsesWhatTheNetworkSends)
{
    struct Case {
        QByteArray request;
        bool valid;
        QByteArray method;
        QByteArray path;
        bool keepAlive;
    };
    // The root path is expected as an empty string, and so is the path of a POST. Blanks in a
    // later header line must not complete a short request line. The last row gives its lengths
    // explicitly, because a C string would end at the zero byte.
    const Case cases[] = {
        {"GET / HTTP/1.0\r\n\r\n", true, "GET", "", false},
        {"GET /adc HTTP/1.1\r\nCONNECTION: Keep-Alive\r\n\r\n", true, "GET", "/adc", true},
        {"GET /x HTTP/1.0\r\nX-Connection: keep-alive\r\n\r\n", true, "GET", "/x", false},
        {"POST /adc HTTP/1.0\r\n\r\n", true, "POST", "", false},
        {"GET\r\nHost: a b\r\n\r\n", false, "", "", false},
        {"GET /adc\r\nHost: a b\r\n\r\n", false, "GET", "", false},
        {"NOBLANKS\r\n\r\n", false, "", "", false},
        {QByteArray("GET /\0x HTTP/1.0\r\n\r\n", 20), true, "GET", QByteArray("/\0x", 3), false},
    };
    for (const Case& k : cases) {
        const HttpRequest r = ParseHttpRequest(k.request);
        EXPECT_EQ(r.valid, k.valid) << k.request.constData();
        if (!k.valid)
            continue;
        EXPECT_EQ(r.method, k.method) << k.request.constData();
        EXPECT_EQ(r.path, k.path) << k.request.constData();
        EXPECT_EQ(r.keepAlive, k.keepAlive) << k.request.constData();
    }
    // The request takes 14 bytes plus the 4 of the empty line; the "GET" behind it belongs to the
    // next one. An unfinished empty line gives 0.
    EXPECT_EQ(HttpRequestLength("GET / HTTP/1.0\r\n\r\nGET"), 18);
    EXPECT_EQ(HttpRequestLength("GET / HTTP/1.0\r\n\r"), 0);
}

TEST(HttpRequestText, ReadsTheCountAfterThePathWithinAnInt)
{
    const QByteArray prefix = "/impedance_values";
    const std::pair<const char*, int> cases[] = {
        {"/impedance_values", 0},           {"/impedance_values7", 7},
        {"/impedance_values 12x", 12},      {"/impedance_values-3", -3},
        {"/impedance_valuesabc", 0},        {"/impedance_values99999999999999999999", INT_MAX},
        {"/impedance_values-99999999999", INT_MIN}, {"/other7", 0},
    };
    for (const auto& [path, count] : cases)
        EXPECT_EQ(ParseCountAfter(path, prefix), count) << path;
}

TEST(HttpRequestText, DatesTheAnswerInEnglishWhateverTheLocale)
{
    vmtest::ScopedLocale russian("ru_RU.UTF-8", QLocale(QLocale::Russian), LC_ALL);
    const QDateTime t(QDate(2026, 12, 13), QTime(4, 5, 6), Qt::UTC);
    EXPECT_EQ(HttpDate(t), "Sun, 13 Dec 2026 04:05:06 GMT");
    EXPECT_EQ(HttpHeader("200 OK", 12, true, "text/plain", t),
              "HTTP/1.0 200 OK\r\nDate: Sun, 13 Dec 2026 04:05:06 GMT\r\nServer: QuilletWebServer/0.1b\r\n"
              "Accept-Ranges: bytes\r\nContent-Length: 12\r\nConnection: Keep-Alive\r\n"
              "Content-Type: text/plain\r\n\r\n");
}

TEST(ImpedanceText, ValuesAreTruncatedAndMissingOnesAreMinusOne)
{
    // Five values for six electrodes: 12.9 is cut to 12, NaN and the absent sixth become -1, 1e300
    // is held at the largest int, and the counter 42 closes the array.
    EXPECT_EQ(FormatImpedanceValues({12.9, -1.0, std::nan(""), 1e300, 0.0}, 6, 42), "[12,-1,-1,2147483647,0,-1,42]");
    EXPECT_EQ(FormatImpedanceValues({}, 0, 0), "[0]");
}

TEST(ImpedanceText, NamesCannotBreakOutOfThePageScript)
{
    // The template is nothing but the marker, so the result shows the escaping alone: quote and
    // backslash get a backslash, and "<" becomes \x3c so that the HTML parser sees no closing
    // script tag.
    const QByteArray page = BuildImpedancePage("/*set_cell*/", {{QStringLiteral("a\"b\\</script>"), 1.0f, 0.0f, 0, 0}}, 1, 1);
    EXPECT_EQ(page, "set_cell(0, 0, \"a\\\"b\\\\\\x3c/script>\", data[i++]);\r\n");
}
