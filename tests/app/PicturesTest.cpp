/*
 * Inspects the compiled-in pictures at the byte level. It checks that each resource exists under
 * both ":/pics/" and ":pics/" and is stored uncompressed, that the still pictures carry PNG
 * headers of the expected size, bit depth and colour type, that the icon's directory lists the
 * expected sizes and depths, and that the processing icon is an endlessly looping GIF. Each
 * picture is also read through Qt's image readers, so that a well-formed header over unreadable
 * data still fails.
 */
#include <QFile>
#include <QImageReader>
#include <QMovie>
#include <QResource>

#include <cstdint>
#include <set>
#include <utility>

#include <gtest/gtest.h>

namespace {

QByteArray ResourceBytes(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Reads four bytes as a big-endian number, as PNG stores them: 00 00 03 C0 gives 960.
uint32_t BigEndian32(const QByteArray& bytes, int at)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// Reads two bytes, least significant first, as ICO and GIF store them: 18 00 gives 24.
uint16_t LittleEndian16(const QByteArray& bytes, int at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

const char* const kResources[] = {"bkg", "icon", "status_idle", "status_pending", "status_processing",
                                  "status_success", "status_fail"};

TEST(Pictures, AllSevenAreCompiledInUncompressedUnderBothPathForms)
{
    for (const char* name : kResources) {
        SCOPED_TRACE(name);
        QResource withSlash(QStringLiteral(":/pics/") + QLatin1String(name));
        QResource withoutSlash(QStringLiteral(":pics/") + QLatin1String(name));
        ASSERT_TRUE(withSlash.isValid());
        ASSERT_TRUE(withoutSlash.isValid());
        // With no compression, the stored bytes are the picture files themselves, which the header
        // checks below read directly.
        EXPECT_EQ(withSlash.compressionAlgorithm(), QResource::NoCompression);
        EXPECT_EQ(withSlash.uncompressedData(), withoutSlash.uncompressedData());
    }
}

TEST(Pictures, StillPicturesArePngsOf8BitRgba)
{
    const std::pair<const char*, uint32_t> pictures[] = {{":pics/bkg", 960},
                                                         {":pics/status_idle", 24},
                                                         {":pics/status_pending", 24},
                                                         {":pics/status_success", 24},
                                                         {":pics/status_fail", 24}};
    for (const auto& [path, width] : pictures) {
        SCOPED_TRACE(path);
        const QByteArray png = ResourceBytes(QLatin1String(path));
        // 33 bytes cover the 8-byte signature, the IHDR chunk's length and type, its 13 data bytes
        // and its CRC.
        ASSERT_GE(png.size(), 33);
        EXPECT_EQ(png.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
        // The chunk type comes after the signature and a 4-byte length, so it starts at byte 12,
        // with the width at 16 and the height at 20.
        EXPECT_EQ(png.mid(12, 4), QByteArray("IHDR"));
        EXPECT_EQ(BigEndian32(png, 16), width);
        // Only the background is 960 wide, and it must be 540 high; the status icons must be 24
        // high.
        EXPECT_EQ(BigEndian32(png, 20), width == 960 ? 540u : 24u);
        EXPECT_EQ(static_cast<uint8_t>(png[24]), 8) << "bits per channel";
        EXPECT_EQ(static_cast<uint8_t>(png[25]), 6) << "colour type RGBA";
        EXPECT_FALSE(QImage(QLatin1String(path)).isNull());
    }
}

// Every size and depth the icon is listed with: 16, 32 and 48 pixels at 4, 8
// and 32 bits per pixel, and 256 pixels at 32 bits.
TEST(Pictures, IconHoldsEveryListedSizeAndDepthAndQtReadsThemAll)
{
    const std::set<std::pair<int, int>> expected = {{16, 4}, {32, 4}, {48, 4}, {16, 8},  {32, 8},
                                                    {48, 8}, {16, 32}, {32, 32}, {48, 32}, {256, 32}};
    const QByteArray ico = ResourceBytes(QStringLiteral(":/pics/icon"));
    const int count = static_cast<int>(expected.size());
    // A 6-byte header is followed by one 16-byte entry per image, so ten entries need at least 166
    // bytes.
    ASSERT_GE(ico.size(), 6 + count * 16);
    EXPECT_EQ(LittleEndian16(ico, 0), 0);
    EXPECT_EQ(LittleEndian16(ico, 2), 1) << "icon, not cursor";
    ASSERT_EQ(LittleEndian16(ico, 4), count);

    std::set<std::pair<int, int>> entries;  // size, bits per pixel
    for (int i = 0; i < count; ++i) {
        const int at = 6 + 16 * i;
        // One byte cannot hold 256, so a width byte of 0 stands for it. The entry's bits per pixel
        // sit at offset 6.
        const int size = static_cast<uint8_t>(ico[at]) == 0 ? 256 : static_cast<uint8_t>(ico[at]);
        EXPECT_EQ(static_cast<uint8_t>(ico[at + 1]), static_cast<uint8_t>(ico[at])) << "square";
        entries.insert({size, LittleEndian16(ico, at + 6)});
    }
    EXPECT_EQ(entries, expected);

    QImageReader reader(QStringLiteral(":/pics/icon"));
    EXPECT_EQ(reader.format(), "ico");
    EXPECT_EQ(reader.imageCount(), count);
    std::set<int> sizes;
    for (int i = 0; i < reader.imageCount(); ++i) {
        ASSERT_TRUE(reader.jumpToImage(i));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << "image " << i << ": " << reader.errorString().toStdString();
        sizes.insert(image.width());
    }
    // Width alone merges the depths, so the ten images give four distinct sizes.
    EXPECT_EQ(sizes, (std::set<int>{16, 32, 48, 256}));
}

TEST(Pictures, ProcessingIconIsAnEndlessGifOfFourHalfSecondFrames)
{
    const QByteArray gif = ResourceBytes(QStringLiteral(":pics/status_processing"));
    EXPECT_EQ(gif.left(6), QByteArray("GIF89a"));
    // The logical screen width and height follow the 6-byte signature.
    EXPECT_EQ(LittleEndian16(gif, 6), 24);
    EXPECT_EQ(LittleEndian16(gif, 8), 24);

    // Each frame's graphic control extension gives its delay in 1/100 s.
    QList<int> delays;
    // After these three bytes come a packed flags byte and then the delay, hence at + 4. A delay
    // of 50 hundredths is half a second.
    for (int at = gif.indexOf("\x21\xF9\x04"); at >= 0; at = gif.indexOf("\x21\xF9\x04", at + 1))
        delays.append(LittleEndian16(gif, at + 4));
    EXPECT_EQ(delays, QList<int>({50, 50, 50, 50}));

    QImageReader reader(QStringLiteral(":pics/status_processing"));
    EXPECT_EQ(reader.format(), "gif");
    EXPECT_EQ(reader.loopCount(), -1) << "repeats without end";
    int frames = 0;
    while (reader.canRead()) {
        const QImage frame = reader.read();
        ASSERT_FALSE(frame.isNull());
        EXPECT_EQ(frame.size(), QSize(24, 24));
        ++frames;
    }
    // The reader must return exactly four frames, each 24×24.
    EXPECT_EQ(frames, 4);
    EXPECT_TRUE(QMovie(QStringLiteral(":pics/status_processing")).isValid());
}

}  // namespace
