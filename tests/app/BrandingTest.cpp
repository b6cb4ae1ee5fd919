/*
 * Tests of branded copies: a copy of an executable with a picture and a 64-byte trailer appended.
 * The first three tests call WriteBrandedCopy directly on files in a temporary directory. They
 * check the byte layout and mode, that a second branding replaces the background, and the error
 * texts and left-over files of failing calls. The last three drive the main window started with
 * "-brand". A DialogScript queues the answers for each file dialog and message box in order and
 * records each one as "title|text".
 */
#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "DialogScript.h"
#include "PackageWriter.h"
#include "WindowTestSupport.h"
#include "app/BrandedCopy.h"
#include "app/CustomData.h"

using PackageTesting::TempDirectory;

namespace {

const QString ConfirmText =
    "The background image has been applied. Are you satisfied with the results? To accept the changes, click Yes. "
    "Otherwise, click No to return without saving the changes.";
// The thrown message is appended to this prefix in the error box.
const QString ErrorPrefix = "There was an error creating the branded application:\r\n";

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Reads four bytes starting at offset, building from the highest byte down, so the value is
// little-endian. For example, the bytes 12 00 00 00 give 18.
uint32_t LE32(const QByteArray& bytes, qsizetype offset)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(bytes[offset + i]);
    return value;
}

// The text of the runtime-error pointer that a branded-copy step throws.
template <typename Step>
std::string ThrownText(Step step)
{
    // Branded-copy steps throw std::runtime_error by pointer. The catch owns the object and
    // deletes it after copying its text.
    try {
        step();
    } catch (std::runtime_error* error) {
        std::string text = error->what();
        delete error;
        return text;
    }
    return "(nothing thrown)";
}

class BrandingTest : public WindowTest {
protected:
    QString Write(const std::string& name, const QByteArray& bytes)
    {
        const std::string path = dir.file(name);
        PackageTesting::WriteBytes(path, std::vector<char>(bytes.begin(), bytes.end()));
        return QString::fromStdString(path);
    }
    QString Path(const std::string& name) const { return QString::fromStdString(dir.file(name)); }
    // Counts every entry in the temporary directory, so left-over or partial files show up in the
    // count.
    size_t Files() const
    {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir.path()),
                                                 std::filesystem::directory_iterator()));
    }
    // Counts only the records whose trailer type is the background type, across all custom-data
    // blocks of the file.
    static int TypeOneBlocks(const QString& path)
    {
        int count = 0;
        for (const CustomDataRecord& record : ListCustomData(path.toUtf8().constData()))
            count += record.trailer.type == CUSTOM_DATA_TYPE_BACKGROUND;
        return count;
    }
    // Renders the window into an image, so backgrounds can be compared pixel by pixel.
    static QImage Shown(MainWindow& window) { return window.grab().toImage(); }

    TempDirectory dir;
    DialogScript script;
    const QByteArray program = QByteArray(4000, 'P');
    // The red picture has the default size of 960 by 540. The green one is 320 by 200, so the two
    // also differ in size.
    const QByteArray red = PngBytes(Qt::red);
    const QByteArray green = PngBytes(Qt::green, QSize(320, 200));
};

TEST_F(BrandingTest, CopyIsTheExecutableThePictureAndOneTrailer)
{
    const QString executable = Write("tool", program);
    const QString picture = Write("red.png", red);
    WriteBrandedCopy(executable, Path("branded"), picture);

    const QByteArray copy = ReadAll(Path("branded"));
    // The size is the executable, then the picture, then one 64-byte trailer, with nothing in
    // between.
    ASSERT_EQ(copy.size(), program.size() + red.size() + 64);
    EXPECT_EQ(copy.left(program.size()), program);
    EXPECT_EQ(copy.mid(program.size(), red.size()), red);
    const QByteArray trailer = copy.right(64);
    // Trailer layout: data length at 0, 40-byte zero-padded name at 4, type at 44, 16-byte
    // signature at 48.
    EXPECT_EQ(LE32(trailer, 0), static_cast<uint32_t>(red.size()));
    EXPECT_EQ(trailer.mid(4, 40), QByteArray("BrandingBackground") + QByteArray(22, '\0'));
    EXPECT_EQ(LE32(trailer, 44), 1u);
    EXPECT_EQ(memcmp(trailer.constData() + 48, CustomDataSignature, 16), 0);

    struct stat info;
    ASSERT_EQ(stat(Path("branded").toUtf8().constData(), &info), 0);
    // Only the permission bits are compared; the copy must be executable.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_EQ(ReadAll(executable), program) << "the executable is only read";
    // The three files are the executable, the picture and the copy.
    EXPECT_EQ(Files(), 3u) << "nothing else is left beside the copy";
}

TEST_F(BrandingTest, BrandingABrandedCopyLeavesExactlyOneBackground)
{
    WriteBrandedCopy(Write("tool", program), Path("first"), Write("red.png", red));
    // The first copy is the input here, so it already carries a red background block.
    WriteBrandedCopy(Path("first"), Path("second"), Write("green.png", green));
    // The earlier background is replaced rather than kept, so exactly one type-one block remains.
    EXPECT_EQ(TypeOneBlocks(Path("second")), 1);
    const std::vector<uint8_t> data = GetCustomData(Path("second").toUtf8().constData(), CUSTOM_DATA_TYPE_BACKGROUND);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size())), green);
    EXPECT_EQ(ReadAll(Path("second")).left(program.size()), program);

    // A copy shows its own picture when it starts.
    EXPECT_EQ(Pixels(LoadWindowBackground(Path("second")).toImage()), Pixels(QImage::fromData(green)));
}

TEST_F(BrandingTest, FailedCopiesLeaveNoPartialFileAndAnExistingOneUntouched)
{
    const QString executable = Write("tool", program);
    const QString picture = Write("red.png", red);
    const QString existing = Write("existing", "keep me");
    // Captures what the failing calls print, keeping it out of the test output.
    StdoutCapture retries;

    EXPECT_EQ(ThrownText([&] { WriteBrandedCopy(executable, Path("no-such-folder/copy"), picture); }),
              "Cannot write Binary File");
    EXPECT_EQ(ThrownText([&] { WriteBrandedCopy(executable, existing, Path("missing.png")); }),
              "Cannot open Custom Data File for reading");
    EXPECT_EQ(ThrownText([&] { WriteBrandedCopy(Path("missing-tool"), existing, picture); }),
              "Cannot open File for reading");
    // A directory at the output path fails the same way as a missing folder.
    EXPECT_EQ(ThrownText([&] { WriteBrandedCopy(executable, QString::fromStdString(dir.path()), picture); }),
              "Cannot write Binary File") << "the output is a folder";

    EXPECT_EQ(ReadAll(existing), "keep me");
    // Only the executable, the picture and "existing" remain.
    EXPECT_EQ(Files(), 3u) << "no partial copy is left behind";
}

// The branding-mode window: pick a picture, preview it, confirm and save.
TEST_F(BrandingTest, WindowWritesACopyOfItselfWithThePicture)
{
    // The "-brand" argument starts the window in branding mode.
    ScopedArguments arguments({"tool", "-brand"});
    MainWindow window;
    window.show();
    const QImage own = Shown(window);
    const QString picture = Write("red.png", red);
    QColor previewed;
    // The queued steps, in order: pick the picture, look at the preview and press Yes in the
    // confirmation, choose the output path, then acknowledge the success box.
    script.chooseFile(picture);
    script.handle([&](QWidget* box) {
        // The pixel is read while the confirmation is open, which is the time the preview is
        // behind the form.
        previewed = Shown(window).pixelColor(5, 5);
        for (QPushButton* button : box->findChildren<QPushButton*>())
            if (button->text() == "&Yes")
                button->click();
    });
    script.chooseFile(Path("branded"));
    script.answer("OK");
    // In branding mode, this button starts the branding steps.
    Find<QPushButton>(window, "btnUpdateFirmware")->click();

    EXPECT_TRUE(script.finished());
    ASSERT_EQ(script.seen.size(), 4);
    EXPECT_EQ(script.seen[0], "Select Background Image|Supported Images (*.bmp *.png);;All Files (*.*)");
    EXPECT_EQ(script.seen[1], "Confirm Background Image|" + ConfirmText);
    EXPECT_TRUE(script.seen[2].startsWith("Save Branded Application As|"));
    EXPECT_EQ(script.seen[3], "Success|Branding process has completed successfully.");
    EXPECT_EQ(previewed, QColor(Qt::red)) << "the picture is previewed behind the form";
    EXPECT_EQ(Shown(window), own) << "and the window returns to its own background";

    const QByteArray copy = ReadAll(Path("branded"));
    // The window brands the running test program itself, so the expected size uses that file's
    // size.
    const qint64 executableSize = QFileInfo(QCoreApplication::applicationFilePath()).size();
    EXPECT_EQ(copy.size(), executableSize + red.size() + 64);
    EXPECT_EQ(TypeOneBlocks(Path("branded")), 1);
}

TEST_F(BrandingTest, NoOrACancelledSaveWritesNothing)
{
    ScopedArguments arguments({"tool", "-brand"});
    MainWindow window;
    window.show();
    const QImage own = Shown(window);
    const QString picture = Write("red.png", red);

    // Three rounds are queued: No, Escape, and Yes followed by a cancelled save dialog.
    script.chooseFile(picture);
    script.answer("&No");
    script.chooseFile(picture);
    script.answer("");  // Escape means No
    script.chooseFile(picture);
    script.answer("&Yes");
    script.chooseFile("");
    // One click per queued round.
    for (int i = 0; i < 3; ++i)
        Find<QPushButton>(window, "btnUpdateFirmware")->click();
    EXPECT_TRUE(script.finished());
    EXPECT_FALSE(script.seen.join("\n").contains("unexpected")) << script.seen.join("\n").toStdString();
    EXPECT_EQ(Files(), 1u) << "only the picture";
    EXPECT_EQ(Shown(window), own);

    // Cancelling the picture dialog shows nothing more.
    script.chooseFile("");
    Find<QPushButton>(window, "btnUpdateFirmware")->click();
    // The count is eight: two dialogs in each of the first two rounds, three in the third, and the
    // picture dialog of this last click.
    EXPECT_EQ(script.seen.size(), 8);
}

TEST_F(BrandingTest, UnwritableOutputGivesTheErrorBox)
{
    ScopedArguments arguments({"tool", "-brand"});
    MainWindow window;
    script.chooseFile(Write("red.png", red));
    script.answer("&Yes");
    script.chooseFile(Path("no-such-folder/branded"));
    script.answer("OK");
    Find<QPushButton>(window, "btnUpdateFirmware")->click();
    EXPECT_TRUE(script.finished());
    // The last box shows the prefix followed by the message thrown for the missing folder.
    EXPECT_EQ(script.seen.last(), "Error|" + ErrorPrefix + "Cannot write Binary File");
}

}  // namespace
