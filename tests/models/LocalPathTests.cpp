#include "Store/LocalPath.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <string_view>

namespace {

struct PathCase {
    std::string_view name;
    std::string_view bytes;
    bool validUtf8;
};

const PathCase kPathCases[] = {
    {"Ascii", "/tmp/capture.json", true},
    {"Utf8", "/tmp/caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x93\x81.json", true},
    {"Latin1", "/tmp/caf\xE9.json", false},
    {"LoneContinuationBytes", "/tmp/\x80\xBF\xFF", false},
    {"CutSequence", "/tmp/a\xE2\x80", false},
    {"Overlong", "/tmp/\xC0\xAF", false},
    {"EncodedSurrogate", "/tmp/\xED\xB2\x80", false},
    {"BeyondUnicode", "/tmp/\xF4\x90\x80\x80", false},
    {"BytesNextToAPair", "/tmp/\xF0\x9F\x93\x81\xE9\xF0\x9F\x93\x81", false},
};

class LocalPathRoundTrip : public ::testing::TestWithParam<PathCase> { };

// Every path comes back as exactly its bytes, through the text the program
// handles and through the form the session bus carries; valid UTF-8 reads
// as it is and goes over the bus unchanged.
TEST_P(LocalPathRoundTrip, KeepsEveryByte)
{
    const PathCase& c = GetParam();
    const QByteArray bytes(c.bytes.data(), static_cast<qsizetype>(c.bytes.size()));
    const QString text = LocalPath::fromBytes(bytes);
    EXPECT_EQ(LocalPath::toBytes(text), bytes);
    EXPECT_EQ(text.startsWith(QStringLiteral("/tmp/")), true);
    const QString handed = LocalPath::toTransport(text);
    EXPECT_EQ(LocalPath::fromTransport(handed), text);
    EXPECT_EQ(QString::fromUtf8(handed.toUtf8()), handed); // survives UTF-8
    if (c.validUtf8) {
        EXPECT_EQ(text, QString::fromUtf8(bytes));
        EXPECT_EQ(handed, text);
    } else {
        EXPECT_TRUE(handed.startsWith(QStringLiteral("file:///tmp/"))) << handed.toStdString();
    }
    EXPECT_EQ(
        LocalPath::toBytes(LocalPath::fromUrl(QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/")))),
        bytes);
}

INSTANTIATE_TEST_SUITE_P(LocalPath, LocalPathRoundTrip, ::testing::ValuesIn(kPathCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
