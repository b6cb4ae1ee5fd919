/*
 * Tests of the custom-data format, in which data blocks are appended to a file, each followed by a
 * 64-byte trailer. ListCustomData walks the trailers from the end of the file backwards.
 * GetCustomData returns the newest block of a type. AddCustomData writes a copy that replaces the
 * last block of a type and appends the new one. The helpers build files byte by byte,
 * independently of the code under test, and each test uses its own temporary directory. Failures
 * surface as runtime_error pointers.
 */
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/CustomData.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The 64-byte trailer as the file format lays it out, written here byte by
// byte: length (little-endian), name in 40 zero-padded bytes, type, signature.
Bytes Trailer(uint32_t dataLength, const std::string& name, uint32_t type, const char* signature = nullptr)
{
    // The 16 signature bytes used when no other signature is passed.
    static const uint8_t kSignature[16] = {'Q', 'Z', '_', 'C', 'u', 's', 't', 'o',
                                           'm', 'D', 'a', 't', 'a', 0,   'C', 'o'};
    Bytes trailer(64, 0);
    for (int i = 0; i < 4; ++i) {
        // Length and type are written low byte first. For example, dataLength 18 gives 18, 0, 0, 0
        // in bytes 0 to 3.
        trailer[i] = static_cast<uint8_t>(dataLength >> (8 * i));
        trailer[44 + i] = static_cast<uint8_t>(type >> (8 * i));
    }
    // At most 40 name bytes are copied, and the rest stay zero. A 40-byte name therefore has no
    // terminator.
    memcpy(&trailer[4], name.data(), std::min<size_t>(name.size(), 40));
    memcpy(&trailer[48], signature ? reinterpret_cast<const uint8_t*>(signature) : kSignature, 16);
    return trailer;
}

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes Block(const std::string& data, uint32_t type, const std::string& name = "Block")
{
    Bytes block = Text(data);
    // The trailer's length is the size of the data it follows.
    Bytes trailer = Trailer(static_cast<uint32_t>(data.size()), name, type);
    block.insert(block.end(), trailer.begin(), trailer.end());
    return block;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Stand-in for the executable's own bytes.
const Bytes kProgram = Text(std::string(300, 'P') + "\x7F" "ELF program bytes");

class CustomDataTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The directory name holds the process id and the test name, so concurrent runs and tests
        // do not share files. It is emptied before the test and removed after it.
        dir_ = std::filesystem::temp_directory_path() /
               ("customdata-" + std::to_string(getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Write(const std::string& name, const Bytes& bytes)
    {
        const std::string path = (dir_ / name).string();
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before its path is returned.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    static Bytes Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path dir_;
};

// Runs f and returns the text of the runtime error it throws by pointer.
template <typename F>
std::string ThrownText(F f)
{
    try {
        f();
    } catch (std::runtime_error* error) {
        std::string text = error->what();
        delete error;
        return text;
    }
    return "(nothing thrown)";
}

std::string NameOf(const CustomDataRecord& record)
{
    // strnlen is bounded by the field size, because a 40-byte name has no terminator.
    return std::string(record.trailer.name, strnlen(record.trailer.name, sizeof record.trailer.name));
}

TEST_F(CustomDataTest, ListsBlocksFromTheEndOfTheFileBackwards)
{
    const std::string path =
        Write("tool", Concat({kProgram, Block("first", 1, "One"), Block("", 7, "Empty"), Block("third!", 2, "Three")}));

    // Records come back last-appended first, each with the file offset of its data.
    const std::vector<CustomDataRecord> records = ListCustomData(path.c_str());

    ASSERT_EQ(records.size(), 3u);
    const uint32_t program = static_cast<uint32_t>(kProgram.size());
    struct Expected {
        std::string name;
        uint32_t type, length, offset;
    } expected[] = {
        {"Three", 2, 6, program + 5 + 64 + 0 + 64},
        {"Empty", 7, 0, program + 5 + 64},
        {"One", 1, 5, program},
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(NameOf(records[i]), expected[i].name);
        EXPECT_EQ(records[i].trailer.type, expected[i].type);
        EXPECT_EQ(records[i].trailer.dataLength, expected[i].length);
        EXPECT_EQ(records[i].dataOffset, expected[i].offset);
        EXPECT_EQ(memcmp(records[i].trailer.signature, "QZ_CustomData\0Co", 16), 0);
    }
}

TEST_F(CustomDataTest, AFileWithoutTrailerHasNoBlocks)
{
    // A file without any trailer gives an empty list, not an error.
    EXPECT_TRUE(ListCustomData(Write("tool", kProgram).c_str()).empty());
}

TEST_F(CustomDataTest, EveryByteOfTheSignatureCounts)
{
    // "Cx" for "Co", a blank for the zero byte, a changed first byte.
    const char* signatures[] = {"QZ_CustomData\0Cx", "QZ_CustomData Co", "qZ_CustomData\0Co"};
    for (const char* signature : signatures) {
        Bytes file = Concat({kProgram, Text("data"), Trailer(4, "Name", 1, signature)});
        // A single differing byte is enough for the trailer not to be recognised.
        EXPECT_TRUE(ListCustomData(Write("tool", file).c_str()).empty()) << std::string(signature, 16);
    }
}

TEST_F(CustomDataTest, FilesOf64BytesOrFewerHaveNoBlocks)
{
    // A whole trailer of 64 bytes would lie at position 0, where none is looked for.
    const Bytes trailer = Trailer(0, "Whole", 1);
    // The three files are a bare 64-byte trailer, 63 bytes, and 1 byte.
    const Bytes files[] = {trailer, Bytes(trailer.begin() + 1, trailer.end()), Text("x")};
    for (const Bytes& file : files)
        EXPECT_TRUE(ListCustomData(Write("small", file).c_str()).empty()) << file.size() << " bytes";
}

TEST_F(CustomDataTest, ALengthReachingBeforeTheFileStartEndsTheWalk)
{
    // The last trailer claims one byte more than lies before it: nothing is
    // listed, not even the valid block in front of it.
    Bytes front = Concat({kProgram, Block("valid", 1)});
    // The data would begin one byte before the file's start.
    Bytes file = Concat({front, Trailer(static_cast<uint32_t>(front.size()) + 1, "Bad", 1)});
    EXPECT_TRUE(ListCustomData(Write("tool", file).c_str()).empty());

    // A length of exactly the trailer's position is data from the first byte.
    file = Concat({front, Trailer(static_cast<uint32_t>(front.size()), "All", 3)});
    const std::vector<CustomDataRecord> records = ListCustomData(Write("tool", file).c_str());
    ASSERT_EQ(records.size(), 1u);
    // The data offset is 0 and the walk stops there, so the valid block inside is not listed
    // separately.
    EXPECT_EQ(records[0].dataOffset, 0u);
    EXPECT_EQ(NameOf(records[0]), "All");
}

TEST_F(CustomDataTest, ALengthNearTheTopOfItsRangeEndsTheWalk)
{
    // A length larger than the whole file also yields an empty list.
    const Bytes file = Concat({kProgram, Text("data"), Trailer(0xFFFFFFFFu, "Huge", 1)});
    EXPECT_TRUE(ListCustomData(Write("tool", file).c_str()).empty());
}

TEST_F(CustomDataTest, AnEmptyOrMissingFileCannotBeRead)
{
    ScopedVirtualClock clock;  // the missing file is retried for a virtual minute
    StdoutCapture out;
    // A file that exists but is empty fails with the same message as a missing one.
    const std::string empty = Write("empty", {});
    const std::string missing = Path("missing");

    EXPECT_EQ(ThrownText([&] { ListCustomData(empty.c_str()); }), "Cannot open Binary File for reading");
    EXPECT_EQ(ThrownText([&] { ListCustomData(missing.c_str()); }), "Cannot open Binary File for reading");
    EXPECT_EQ(ThrownText([&] { GetCustomData(missing.c_str(), 1); }), "Cannot open Binary File for reading");
    // The path of the missing file is printed between angle brackets.
    EXPECT_NE(out.finish().find("Could not open the file <" + missing + ">"), std::string::npos);
}

TEST_F(CustomDataTest, GetReturnsTheBlockOfTheTypeAppendedLast)
{
    const std::string path =
        Write("tool", Concat({kProgram, Block("older picture", 1), Block("other", 2), Block("newer", 1)}));
    // With two type-1 blocks, the one appended later is returned.
    EXPECT_EQ(GetCustomData(path.c_str(), 1), Text("newer"));
    EXPECT_EQ(GetCustomData(path.c_str(), 2), Text("other"));
    // A type with no block throws rather than returning empty data.
    EXPECT_EQ(ThrownText([&] { GetCustomData(path.c_str(), 3); }), "Custom Data with specified type not found.");
}

TEST_F(CustomDataTest, AddAppendsDataAndTrailerToAFileWithoutBlocks)
{
    const std::string in = Write("tool", kProgram);
    const std::string picture = Write("picture.png", Text("\x89PNG picture bytes"));
    const std::string out = Path("branded");

    EXPECT_EQ(AddCustomData(in.c_str(), out.c_str(), picture.c_str(), "BrandingBackground", 1), 0);

    // The trailer's length, 18, is the size of the picture file, and its name is the one passed
    // in.
    const Bytes expected = Concat({kProgram, Text("\x89PNG picture bytes"), Trailer(18, "BrandingBackground", 1)});
    EXPECT_EQ(Read(out), expected);
    EXPECT_EQ(Read(in), kProgram);
    // "BrandingBackground" and 22 zero bytes.
    const Bytes written = Read(out);
    // The name field runs from 60 to 20 bytes before the end, which is trailer bytes 4 to 43.
    EXPECT_EQ(Bytes(written.end() - 60, written.end() - 20), Concat({Text("BrandingBackground"), Bytes(22, 0)}));
}

TEST_F(CustomDataTest, NamesAreCutTo40CharactersWithoutTerminator)
{
    const std::string in = Write("tool", kProgram);
    const std::string data = Write("data", Text("d"));
    const std::string out = Path("out");
    // One name of exactly 40 characters and one of 49; both must be stored as the same 40 bytes.
    for (const std::string& name : {std::string(40, 'N'), std::string(45, 'N') + "tail"}) {
        AddCustomData(in.c_str(), out.c_str(), data.c_str(), name.c_str(), 5);
        const std::vector<CustomDataRecord> records = ListCustomData(out.c_str());
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(std::string(records[0].trailer.name, 40), std::string(40, 'N'));
        const Bytes written = Read(out);
        // Byte 43 of the trailer is the last name byte, and byte 44 starts the type with no
        // terminator in between.
        EXPECT_EQ(written[written.size() - 64 + 43], 'N') << "the name field's last byte";
        EXPECT_EQ(written[written.size() - 64 + 44], 5) << "the type follows directly";
    }
}

TEST_F(CustomDataTest, AddReplacesTheLastBlockOfTheTypeAndKeepsLaterBlocksInOrder)
{
    const std::string in =
        Write("tool", Concat({kProgram, Block("first one", 1), Block("old picture", 1), Block("aa", 2), Block("bbb", 3)}));
    const std::string picture = Write("picture", Text("new picture"));
    const std::string out = Path("out");

    // Only "old picture", the last type-1 block, is removed. "first one" keeps its place, and the
    // new block goes at the end.
    AddCustomData(in.c_str(), out.c_str(), picture.c_str(), "BrandingBackground", 1);

    const Bytes expected = Concat({kProgram, Block("first one", 1), Block("aa", 2), Block("bbb", 3),
                                   Block("new picture", 1, "BrandingBackground")});
    EXPECT_EQ(Read(out), expected);
}

TEST_F(CustomDataTest, AddCanWriteOverItsInputFile)
{
    const std::string path = Write("tool", Concat({kProgram, Block("old", 1)}));
    const std::string picture = Write("picture", Text("new"));

    // Input and output are the same path. The second run replaces the block written by the first,
    // so only one remains.
    AddCustomData(path.c_str(), path.c_str(), picture.c_str(), "BrandingBackground", 1);
    AddCustomData(path.c_str(), path.c_str(), picture.c_str(), "BrandingBackground", 1);

    EXPECT_EQ(Read(path), Concat({kProgram, Block("new", 1, "BrandingBackground")}));
}

TEST_F(CustomDataTest, AddReportsAnUnreadableDataFile)
{
    ScopedVirtualClock clock;
    StdoutCapture out;
    const std::string in = Write("tool", kProgram);
    const std::string empty = Write("empty", {});
    // An empty data file and a missing one give the same message.
    for (const std::string& data : {empty, Path("missing")}) {
        EXPECT_EQ(ThrownText([&] { AddCustomData(in.c_str(), Path("out").c_str(), data.c_str(), "x", 1); }),
                  "Cannot open Custom Data File for reading");
    }
    // A missing input binary is reported with its own message, distinct from that of the data
    // file.
    EXPECT_EQ(ThrownText([&] { AddCustomData(Path("nothing").c_str(), Path("out").c_str(), in.c_str(), "x", 1); }),
              "Cannot open Binary File for reading");
}

TEST_F(CustomDataTest, AddReportsAnOutputThatCannotBeWritten)
{
    const std::string in = Write("tool", kProgram);
    const std::string data = Write("data", Text("d"));
    // A folder where the output file should be.
    std::filesystem::create_directories(Path("folder"));
    // A directory at the output path cannot be written as a file.
    EXPECT_EQ(ThrownText([&] { AddCustomData(in.c_str(), Path("folder").c_str(), data.c_str(), "x", 1); }),
              "Cannot write Binary File");
}

}  // namespace
