// The parts of a camera's stream and the decoding of its pictures, without
// a network: reads are given as a list of pieces.

#include "capture/JpegFrame.h"
#include "capture/MultipartReader.h"
#include "simulators/SimNetCamera.h"
#include "tests/netcam/NetCamTestSupport.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

// Checks how a camera's multipart stream is cut into pictures and how those pictures are decoded
// to pixels. Byte pieces held in memory stand in for the network: a read function passes them to
// the reader, which is asked for one part after another until it returns a result other than a
// part. The piece boundaries matter as much as the bytes, since they decide where a read breaks
// off. The later tests take generated JPEG pictures, whole or damaged, and compare the size,
// pixels and input state that come out.
const QByteArray kFirst = "--myboundary\r\nContent-Type: image/jpeg\r\nContent-Length: ";
// The second kind differs in its boundary line, has no Content-Type line and spells the length
// header with a lower-case l. Both constants stop just before the number, so each test appends its
// own length, blank line and data.
const QByteArray kSecond = "--video boundary--\r\nContent-length: ";

// Hands out the pieces in turn, each no longer than asked for; then the end.
class Pieces
{
public:
    explicit Pieces(std::initializer_list<QByteArray> pieces) : m_pieces(pieces) {}
    qsizetype operator()(char* buffer, qsizetype max)
    {
        ++reads;
        // Once the pieces are used up, each further call gives the same answer: 0 for an orderly
        // end, or -1 for a failed read. An empty piece in the list would also return 0 and so look
        // like the end.
        if (m_pieces.empty())
            return failAtEnd ? -1 : 0;
        QByteArray& piece = m_pieces.front();
        const qsizetype count = std::min(max, piece.size());
        std::memcpy(buffer, piece.constData(), size_t(count));
        // What did not fit stays at the front for the next call, so one long piece may take many
        // reads, while two pieces are never joined into one read.
        piece.remove(0, count);
        if (piece.isEmpty())
            m_pieces.pop_front();
        return count;
    }
    bool Empty() const { return m_pieces.empty(); }
    int reads = 0;
    bool failAtEnd = false;

private:
    std::deque<QByteArray> m_pieces;
};

// The parts a reader finds in the pieces, and how it ended.
MultipartReader::Result ReadAll(MultipartReader& reader, Pieces& pieces, QList<QByteArray>& parts)
{
    // The lambda refers to the caller's pieces rather than copying them, so the test can still ask
    // afterwards what is left.
    const MultipartReader::ReadFunction read = [&pieces](char* buffer, qsizetype max) { return pieces(buffer, max); };
    while (true) {
        const MultipartReader::Result result = reader.Next(read);
        if (result != MultipartReader::Result::Part)
            return result;
        // The bytes are copied before the next call to Next, so the collected parts don't depend
        // on what the reader does with its memory.
        parts.append(QByteArray(reader.PartData(), reader.PartLength()));
    }
}

TEST(MultipartReader, FindsPartsOfBothKinds)
{
    const struct {
        const char* name;
        bool secondKind;
        // Each element is at least one read of its own. In the row split in its number, the first
        // read ends after "1" and the next begins with "2", so the length must come out as 12;
        // taking the 1 at once would yield the part "0".
        std::initializer_list<QByteArray> pieces;
        QList<QByteArray> parts;
    } cases[] = {
        {"one read", false, {kFirst + "5\r\n\r\nABCDE"}, {"ABCDE"}},
        {"header split in its text", false, {kFirst.left(20), kFirst.mid(20) + "5\r\n\r\nABCDE"}, {"ABCDE"}},
        {"header split in its number", false, {kFirst + "1", "2\r\n\r\n0123456789AB"}, {"0123456789AB"}},
        {"blank line comes later", false, {kFirst + "3\r\n", "\r", "\nxyz"}, {"xyz"}},
        {"more header lines", false, {kFirst + "2\r\nX-Frame: 7\r\n\r\nok"}, {"ok"}},
        {"garbage and a boundary first", false, {"junk\r\n" + kFirst + "2\r\n\r\nab\r\n"}, {"ab"}},
        {"two parts in one read", false, {kFirst + "3\r\n\r\nabc\r\n" + kFirst + "2\r\n\r\nde"}, {"abc", "de"}},
        {"second kind, lower-case length", true, {kSecond + "3\r\n\r\nxyz", kSecond + "1\r\n\r\nq"}, {"xyz", "q"}},
        {"second kind ignores the first kind's header", true, {kFirst + "3\r\n\r\nxyz"}, {}},
        {"first kind ignores the second kind's header", false, {kSecond + "3\r\n\r\nxyz"}, {}},
        {"first kind needs Content-Length", false,
         {"--myboundary\r\nContent-Type: image/jpeg\r\nContent-length: 3\r\n\r\nxyz"}, {}},
        {"empty part", false, {kFirst + "0\r\n\r\n" + kFirst + "1\r\n\r\nz"}, {"", "z"}},
    };
    for (const auto& c : cases) {
        MultipartReader reader(c.secondKind);
        Pieces pieces(c.pieces);
        QList<QByteArray> parts;
        // Headers of the wrong kind are passed over, not refused, so those rows also finish with
        // End and simply yield no parts.
        EXPECT_EQ(ReadAll(reader, pieces, parts), MultipartReader::Result::End) << c.name;
        EXPECT_EQ(parts, c.parts) << c.name;
    }
}

TEST(MultipartReader, TakesNothingOfTheNextPartEarly)
{
    // The picture's bytes are read exactly: the read that completes it ends
    // at its last byte.
    MultipartReader reader(false);
    // The first header is 64 bytes and its picture 2000, so the first part ends at byte 2064,
    // beyond the initial 2000-byte buffer. The 62 bytes of the second part follow in the same
    // piece and could be handed out along with it.
    Pieces pieces({kFirst + "2000\r\n\r\n" + QByteArray(2000, 'p') + kFirst + "1\r\n\r\nq"});
    const MultipartReader::ReadFunction read = [&pieces](char* buffer, qsizetype max) { return pieces(buffer, max); };
    ASSERT_EQ(reader.Next(read), MultipartReader::Result::Part);
    EXPECT_EQ(QByteArray(reader.PartData(), reader.PartLength()), QByteArray(2000, 'p'));
    // Bytes must still be waiting here; had the reader asked for more than the rest of its
    // picture, it could have emptied the piece.
    ASSERT_FALSE(pieces.Empty());
    ASSERT_EQ(reader.Next(read), MultipartReader::Result::Part);
    EXPECT_EQ(QByteArray(reader.PartData(), reader.PartLength()), "q");
}

TEST(MultipartReader, GrowsItsBufferToTwiceThePart)
{
    // A 70-byte header (five stray bytes, then 65 of header) and 30000
    // bytes of picture: the 2000-byte buffer becomes 2 x 30070.
    MultipartReader reader(false);
    EXPECT_EQ(reader.BufferSize(), 2000);
    const QByteArray header = "\r\n\r\n-" + kFirst + "30000\r\n\r\n";
    // The expected buffer size below rests on this length, so a change to the shared header text
    // shows up here first.
    ASSERT_EQ(header.size(), 70);
    Pieces pieces({header + QByteArray(30000, '\x5A')});
    QList<QByteArray> parts;
    ReadAll(reader, pieces, parts);
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts[0].size(), 30000);
    EXPECT_EQ(reader.BufferSize(), 60140);
}

TEST(MultipartReader, WindowStaysSmallWithoutAHeader)
{
    // A camera that sends a page instead of pictures: the window is moved
    // on, never grown, and the stream's end is reported.
    MultipartReader reader(false);
    // That is fifty times the initial buffer, so a reader that kept everything while looking for a
    // header would have to grow.
    Pieces pieces({QByteArray(100000, 'h')});
    QList<QByteArray> parts;
    EXPECT_EQ(ReadAll(reader, pieces, parts), MultipartReader::Result::End);
    EXPECT_TRUE(parts.isEmpty());
    EXPECT_EQ(reader.BufferSize(), 2000);
}

TEST(MultipartReader, RefusesBadLengthsAndReportsReadFailure)
{
    const struct {
        const char* length;
        // 1 means a complete header, 0 that more bytes are needed, and -1 that the length is
        // refused. An overflowing number is refused even before its end is seen, whereas "123"
        // must wait, as more digits may follow.
        int parsed;
    } lengths[] = {
        {"16777216\r\n\r\n", 1},                          // 16 MB: the largest taken
        {"16777217\r\n\r\n", -1},                         // above it
        {"123456789012345678901234567890\r\n\r\n", -1},   // digits that overflow any integer
        {"99999999999999999999", -1},                     // overflowing before the number ends
        {"x\r\n\r\n", -1},                                // no digits
        {"123", 0},                                       // the number may go on
        {"123\r\n", 0},                                   // no blank line yet
    };
    for (const auto& c : lengths) {
        const QByteArray text = kFirst + c.length;
        qsizetype offset = 0, length = 0;
        EXPECT_EQ(MultipartReader::ParseMultipartHeader(text.constData(), text.size(), false, offset, length), c.parsed)
            << c.length;
        // Only the row with the largest length gets here. Its text stops right after the blank
        // line, so the offset where the data would begin equals the size of the text.
        if (c.parsed == 1) {
            EXPECT_EQ(length, MultipartReader::kMaxPartLength);
            EXPECT_EQ(offset, text.size());
        }
    }
    MultipartReader oversized(false);
    Pieces big({kFirst + "17000000\r\n\r\n" + QByteArray(600, 'x')});
    QList<QByteArray> parts;
    EXPECT_EQ(ReadAll(oversized, big, parts), MultipartReader::Result::BadHeader);
    // The refusal has to come before any memory is set aside for the announced 17000000 bytes.
    EXPECT_EQ(oversized.BufferSize(), 2000);

    MultipartReader cut(false);
    // Ten bytes are announced and three arrive before the read fails, so the incomplete part must
    // not be delivered.
    Pieces failing({kFirst + "10\r\n\r\nabc"});
    failing.failAtEnd = true;
    EXPECT_EQ(ReadAll(cut, failing, parts), MultipartReader::Result::ReadFailed);
    EXPECT_TRUE(parts.isEmpty());
}

// The camera's picture with its frame header's bytes changed.
QByteArray Patched(QByteArray jpeg, int offset, std::initializer_list<uint8_t> bytes)
{
    // The search starts behind the two-byte start marker and looks for FF C0, the baseline frame
    // header. Counted from the FF, the sample precision is at offset 4, the height at 5 and 6, and
    // the width at 7 and 8; the loop bound keeps all of these inside the array. Without a match
    // the picture comes back unchanged.
    for (qsizetype at = 2; at + 9 < jpeg.size(); ++at) {
        if (uint8_t(jpeg[at]) == 0xFF && uint8_t(jpeg[at + 1]) == 0xC0) {
            int i = 0;
            for (uint8_t byte : bytes)
                jpeg[at + offset + i++] = char(byte);
            break;
        }
    }
    return jpeg;
}

TEST(JpegFrame, DecodesTopDownBgrWithTheInputState)
{
    const FrameFormat format{160, 120};
    const QByteArray jpeg = SimNetCamera::MakePicture(77, format.width, format.height, 1, false);
    FrameFormat read;
    ASSERT_EQ(ReadJpegFormat(jpeg.constData(), jpeg.size(), read), JpegResult::Ok);
    EXPECT_EQ(read, format);

    QByteArray frame(format.ImageSize(), '\0');
    // Starting from 0 shows that the 1 expected below was taken from the picture.
    int io = 0;
    ASSERT_EQ(DecodeJpegFrame(jpeg.constData(), jpeg.size(), frame.data(), format, io), JpegResult::Ok);
    EXPECT_EQ(io, 1);
    // Red on top, blue at the bottom, in the order blue, green, red.
    EXPECT_TRUE(netcamtest::PixelNear(frame, 0, 0, 0, 255));
    // The last row starts at byte 119 * 160 * 3 = 57120, which holds blue only if the rows run
    // from top to bottom.
    EXPECT_TRUE(netcamtest::PixelNear(frame, qsizetype(format.height - 1) * format.width * 3, 255, 0, 0));
    EXPECT_EQ(netcamtest::PictureNumber(frame, format.width, format.height), 77);

    const QByteArray white = SimNetCamera::MakePicture(3, format.width, format.height, 0, true);
    // The same frame and input state are used again, so this decoding must overwrite the old
    // pixels and turn the state from 1 back to 0.
    ASSERT_EQ(DecodeJpegFrame(white.constData(), white.size(), frame.data(), format, io), JpegResult::Ok);
    EXPECT_EQ(io, 0);
    EXPECT_TRUE(netcamtest::PixelNear(frame, 0, 255, 255, 255));
    EXPECT_EQ(netcamtest::PictureNumber(frame, format.width, format.height), 3);
}

TEST(JpegFrame, BrokenPicturesAreReportedAndKeepTheInputState)
{
    const FrameFormat format{160, 120};
    const QByteArray jpeg = SimNetCamera::MakePicture(5, format.width, format.height, 1, false);
    const QByteArray other = SimNetCamera::MakePicture(5, 80, 60, 1, false);
    const struct {
        const char* name;
        QByteArray bytes;
        JpegResult decoded;
        // Reading the format needs only the header, so a picture cut to two thirds still gives its
        // size although decoding fails. In the 5000 x 5000 row the bytes 0x13 0x88 make 5000 for
        // height and width: the format reader calls that too large, while the decoder reports a
        // size other than the 160 x 120 it was given.
        JpegResult format;
    } cases[] = {
        {"cut short", jpeg.left(jpeg.size() * 2 / 3), JpegResult::Failed, JpegResult::Ok},
        {"header only", jpeg.left(200), JpegResult::Failed, JpegResult::Failed},
        {"sample precision 7", Patched(jpeg, 4, {7}), JpegResult::Failed, JpegResult::Failed},
        {"another size", other, JpegResult::OtherSize, JpegResult::Ok},
        {"5000 x 5000", Patched(jpeg, 5, {0x13, 0x88, 0x13, 0x88}), JpegResult::OtherSize, JpegResult::TooLarge},
        {"not a JPEG", QByteArray(3000, 'x'), JpegResult::Failed, JpegResult::Failed},
        {"empty", QByteArray(), JpegResult::Failed, JpegResult::Failed},
        {"first two bytes", jpeg.left(2), JpegResult::Failed, JpegResult::Failed},
    };
    for (const auto& c : cases) {
        QByteArray frame(format.ImageSize(), '\0');
        // The pictures made here carry input state 1, so a decoder that stored the state before
        // failing would be caught by the check for 0.
        int io = 0;
        QString error;
        EXPECT_EQ(DecodeJpegFrame(c.bytes.constData(), c.bytes.size(), frame.data(), format, io, &error), c.decoded)
            << c.name;
        EXPECT_EQ(io, 0) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        FrameFormat read;
        EXPECT_EQ(ReadJpegFormat(c.bytes.constData(), c.bytes.size(), read), c.format) << c.name;
    }
}

} // namespace
