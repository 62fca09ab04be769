// SPDX-License-Identifier: MIT
#include "ui/FrmMain.h"
#include "balls/Colours.h"

#include "base/Errors.h"
#include "support/FFmpeg.h"
#include "support/FileEvents.h"
#include "support/ResourceLimits.h"
#include "system/ProgramFiles.h"
#include "base/Random.h"
#include "support/RecordingApplication.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sys/stat.h>

namespace fs = std::filesystem;

// Texts in failure messages as text, not as the bytes of their characters.
void PrintTo(const QString& Text, std::ostream* Out) {
    *Out << '"' << Text.toStdString() << '"';
}

namespace {

// The text that closing writes when no slider has been moved: six keys in the order of
// SliderPositions, with the values 2, 0, 1, 0, 0, 0. It serves both as the expected output of a
// save and as the input of a start.
const char* const DesignSettings =
    "[Settings]\nBallCount=2\nSpeedRange=0\nSizeRange=1\nHeat=0\nDamping=0\nGravConst=0\n";

// The stream is a temporary, so it is flushed and closed at the end of the statement and the file
// is complete before a window reads it. Binary mode keeps the line ends as given, which the
// byte-for-byte comparisons after a save rely on.
void WriteFile(const std::string& Name, const std::string& Text) {
    std::ofstream(Name, std::ios::binary) << Text;
}

// The canvas's 0x00BBGGRR form of a shown pixel.
TColour ShownColour(const QImage& Picture, int X, int Y) {
    const QRgb Pixel = Picture.pixel(X, Y);
    // Red goes to the low byte and blue to the third. Red 0x12, green 0x34 and blue 0x56 give
    // 0x563412.
    return static_cast<TColour>(qRed(Pixel) | qGreen(Pixel) << 8 | qBlue(Pixel) << 16);
}

// Returns a copy of the genes, so a snapshot taken before a tick keeps its values while the worm
// goes on mutating.
std::vector<uint8_t> GenesOf(const TWorm& Worm) {
    std::vector<uint8_t> Genes;
    for (int32_t I = 0; I < Worm.GetGeneCount(); ++I) Genes.push_back(Worm.Gene(I));
    return Genes;
}

// The movie beside the test program, where the window writes it, and its replay.
std::string MovieName() {
    return JoinPath({GetExeFolder(), "tmp.avi"});
}

// A test may put a folder under this name to make the write fail, which is why the fixture clears
// it with remove_all.
std::string ReplayName() {
    return JoinPath({GetExeFolder(), "tmp.replay"});
}

// A shown picture as a movie frame holds it: each colour through the frames' palette, then as
// red, green and blue bytes from the top row down.
std::string AsMovieFrame(const QImage& Picture) {
    std::string Bytes;
    for (int Y = 0; Y < Picture.height(); ++Y)
        for (int X = 0; X < Picture.width(); ++X) {
            // The movie stores palette entries, not the exact colours of the window. The expected
            // picture takes the same way through the palette, so decoded frames can be compared
            // byte for byte without a tolerance.
            const TColour Colour = FramePalette().Colour(FramePalette().IndexOf(ShownColour(Picture, X, Y)));
            // The casts keep the low eight bits, so the 0x00BBGGRR value comes out as red, green,
            // blue, the order of the decoder's rgb24 output.
            Bytes += {static_cast<char>(Colour), static_cast<char>(Colour >> 8), static_cast<char>(Colour >> 16)};
        }
    return Bytes;
}

// Runs the decoder as a child process and cuts its output into pictures of 640 * 480 * 3 = 921600
// bytes. One buffer is refilled for each picture and push_back copies it; the loop ends when Read
// reports no further picture.
std::vector<std::string> DecodedMovieFrames() {
    TChildProcess Decoder(DecodeArguments(MovieName(), "rgb24"));
    std::vector<std::string> Frames;
    std::string Frame(640 * 480 * 3, '\0');
    while (Decoder.Read(Frame.data(), Frame.size())) Frames.push_back(Frame);
    return Frames;
}

// Black is 0 in the canvas's colour form too, so a single pixel of another colour ends the search
// with false.
bool AllBlack(const QImage& Picture) {
    for (int Y = 0; Y < Picture.height(); ++Y)
        for (int X = 0; X < Picture.width(); ++X)
            if (ShownColour(Picture, X, Y) != 0) return false;
    return true;
}

} // namespace

// Each test starts without a settings file beside the test program, then opens the window.
class FormBallsTest : public testing::Test {
protected:
    // Cleans up before the test as well as after it, because an aborted run may have left files
    // behind. The error list and the default locale are shared by all tests of the process, so
    // both are put back to a known state here.
    void SetUp() override {
        RemoveSettings();
        fs::remove(MovieName());
        fs::remove_all(ReplayName());
        App().Errors.clear();
        QLocale::setDefault(QLocale::c());
    }
    void TearDown() override {
        // The window goes first, so that it no longer exists when the files it reads and writes
        // are removed.
        Form.reset();
        RemoveSettings();
        fs::remove(MovieName());
        fs::remove_all(ReplayName());
    }

    static void RemoveSettings() {
        // A test may leave the file read-only, so write permission is restored first. Without a
        // file chmod fails and its result is ignored, so the call is allowed whether or not
        // settings exist.
        chmod(GetIniFileName().c_str(), 0644);
        // remove_all also copes with a folder or a FIFO in place of the file, and with nothing
        // there at all.
        fs::remove_all(GetIniFileName());
    }

    // An empty text means that the file is left as it is, not that an empty one is written; this
    // lets a test prepare something unusual under that name first. The new window is built before
    // the assignment destroys an old one, so loops reset Form before they call this again.
    TFormBalls& Open(const std::string& Settings = "") {
        if (!Settings.empty()) WriteFile(GetIniFileName(), Settings);
        Form = std::make_unique<TFormBalls>();
        Form->show();
        return *Form;
    }

    // Five labels for six sliders: the speed range has none in this list.
    QStringList ValueLabels() const {
        return {Form->LabelBallCount->text(), Form->LabelSizeVariation->text(), Form->LabelHeat->text(),
                Form->LabelDamping->text(), Form->LabelGravityConstant->text()};
    }

    // The order is that of the keys in the saved file. Test cases pick a slider by its index here,
    // for example 3 for Heat and 5 for GravConst.
    std::vector<int> SliderPositions() const {
        return {Form->TrackBarBallCount->value(), Form->TrackBarSpeedRange->value(), Form->TrackBarSizeRange->value(),
                Form->TrackBarHeat->value(),      Form->TrackBarDamping->value(),    Form->TrackBarGravConst->value()};
    }

    // Sends a real press and release to the button, so the click takes the same way as one from
    // the user.
    void ClickRecord() { QTest::mouseClick(Form->SpeedButtonRecord, Qt::LeftButton); }

    // One paint of the drawing area, and the picture it showed.
    QImage Paint() { return Form->PaintBox->grab().toImage(); }

    // Null until Open. Tests call its timer handler directly, which makes ticks happen at exact
    // points without waiting for the event loop.
    std::unique_ptr<TFormBalls> Form;
};

TEST_F(FormBallsTest, FirstStartWithoutSettingsTakesTheDesignPositions) {
    Open();
    // The design positions are not all zero: the count starts at 2 and the size range at 1.
    EXPECT_EQ(SliderPositions(), (std::vector<int>{2, 0, 1, 0, 0, 0}));
    EXPECT_EQ(ValueLabels(), (QStringList{"2", "1", "0", "0", "0"}));
    EXPECT_EQ(Form->Balls().FHeat, 0.0);
    EXPECT_EQ(Form->Balls().FDamping, 0.0);
    EXPECT_EQ(Form->Balls().FGravityConstant, 0.0);
}

TEST_F(FormBallsTest, ClosingWritesTheSliderPositions) {
    Open();
    Form->close();
    EXPECT_EQ(FileContents(GetIniFileName()), DesignSettings);
    EXPECT_TRUE(App().Errors.isEmpty());
}

// A slider set to the value it already has sends no change signal, so labels filled only from that
// signal would stay unset when the stored values equal the design positions.
TEST_F(FormBallsTest, StoredDesignPositionsStillSetTheLabels) {
    Open(DesignSettings);
    EXPECT_EQ(ValueLabels(), (QStringList{"2", "1", "0", "0", "0"}));
}

TEST_F(FormBallsTest, StoredValuesAreReadLeniently) {
    struct Case {
        const char* Name;
        const char* Key;
        const char* Stored;
        // Index into SliderPositions of the slider that the stored key belongs to.
        int SliderIndex;
        int Expected;
    };
    // Numbers outside a slider's range move to its nearest end, while text that is no usable
    // number leaves the default. The hexadecimal cases reach the upper ends: 0x7D0 is 7 * 256 + 13
    // * 16 = 2000, and $3E8 is 3 * 256 + 14 * 16 + 8 = 1000.
    const Case Cases[] = {
        {"above range clamps", "BallCount", "5000", 0, 2000},
        {"below range clamps", "BallCount", "1", 0, 2},
        {"negative clamps", "Heat", "-5", 3, 0},
        {"text keeps the default", "BallCount", "abc", 0, 2},
        {"empty keeps the default", "SizeRange", "", 2, 1},
        {"too long keeps the default", "BallCount", "99999999999999999999", 0, 2},
        {"hexadecimal with 0x", "BallCount", "0x7D0", 0, 2000},
        {"hexadecimal with $", "Heat", "$3E8", 3, 1000},
        {"blanks around", "Heat", "  250  ", 3, 250},
        {"key in other case", "gravconst", "7", 5, 7},
        {"speed range", "SpeedRange", "55", 1, 55},
        {"damping", "Damping", "1000", 4, 1000},
    };
    for (const auto& C : Cases) {
        // The section name is in lower case here, so every case also needs the section to be found
        // regardless of case.
        Open(std::string("[settings]\n") + C.Key + "=" + C.Stored + "\n");
        EXPECT_EQ(SliderPositions()[C.SliderIndex], C.Expected) << C.Name;
        // Each case needs a fresh window and no file, or the sliders could show what the previous
        // case stored.
        Form.reset();
        RemoveSettings();
    }
}

TEST_F(FormBallsTest, ClampedValueIsWrittenBack) {
    Open("[Settings]\nBallCount=5000\n");
    Form->close();
    // The line end belongs to the search text: without it a value such as 20000 would match as
    // well.
    EXPECT_NE(FileContents(GetIniFileName()).find("BallCount=2000\n"), std::string::npos);
}

TEST_F(FormBallsTest, FractionLabelsShowScaledValues) {
    // Each slider has its own divisor: 250 / 100 = 2.5 for heat, 50 / 1000 = 0.05 for damping and
    // 1 / 10000 = 0.0001 for gravity.
    Open("[Settings]\nHeat=250\nDamping=50\nGravConst=1\n");
    EXPECT_EQ(Form->LabelHeat->text(), "2.5");
    EXPECT_EQ(Form->LabelDamping->text(), "0.05");
    EXPECT_EQ(Form->LabelGravityConstant->text(), "0.0001");
    // These are exact comparisons of doubles, so the window has to arrive at the very value of the
    // literal, not just one that prints the same.
    EXPECT_EQ(Form->Balls().FHeat, 2.5);
    EXPECT_EQ(Form->Balls().FDamping, 0.05);
    EXPECT_EQ(Form->Balls().FGravityConstant, 0.0001);

    Form->TrackBarHeat->setValue(1000);
    Form->TrackBarDamping->setValue(70);
    // 1000 / 100 is whole, and the label then shows neither a separator nor trailing zeros.
    EXPECT_EQ(Form->LabelHeat->text(), "10");
    EXPECT_EQ(Form->LabelDamping->text(), "0.07");
}

TEST_F(FormBallsTest, FractionLabelsUseTheLocaleDecimalSeparator) {
    // Set before the window is built, so the labels are already filled under this locale. SetUp of
    // the next test goes back to the C locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Open("[Settings]\nHeat=250\n");
    EXPECT_EQ(Form->LabelHeat->text(), "2,5");
}

// No tick is run here: the new values must reach the world from the sliders' change handlers, as
// 120 / 100, 300 / 1000 and 42 / 10000.
TEST_F(FormBallsTest, ParameterSlidersActOnTheRunningWorldAtOnce) {
    Open();
    Form->TrackBarHeat->setValue(120);
    Form->TrackBarDamping->setValue(300);
    Form->TrackBarGravConst->setValue(42);
    EXPECT_EQ(Form->Balls().FHeat, 1.2);
    EXPECT_EQ(Form->Balls().FDamping, 0.3);
    EXPECT_EQ(Form->Balls().FGravityConstant, 0.0042);
}

TEST_F(FormBallsTest, ArrowAndPageKeysMoveTheFocusedSlider) {
    Open("[Settings]\nBallCount=100\n");
    Form->activateWindow();
    Form->TrackBarBallCount->setFocus();
    // An arrow key moves by one and a page key by ten, so 100 becomes 101 and then 111.
    QTest::keyClick(Form->TrackBarBallCount, Qt::Key_Right);
    EXPECT_EQ(Form->LabelBallCount->text(), "101");
    QTest::keyClick(Form->TrackBarBallCount, Qt::Key_PageUp);
    EXPECT_EQ(Form->LabelBallCount->text(), "111");
}

TEST_F(FormBallsTest, FirstTickBuildsTheWorldThenTicksEvery55ms) {
    Open("[Settings]\nBallCount=300\nSpeedRange=20\nSizeRange=40\n");
    EXPECT_TRUE(Form->Timer1->isActive());
    // The short first interval only bridges the time until the world is built; the first tick then
    // changes it to 55.
    EXPECT_EQ(Form->Timer1->interval(), 10);
    EXPECT_EQ(Form->Balls().Count(), 63);  // the new world's balls, not yet replaced

    Form->Timer1Timer();
    const TBalls& World = Form->Balls();
    EXPECT_EQ(World.Count(), 300);
    EXPECT_EQ(Form->Timer1->interval(), 55);
    EXPECT_EQ(std::vector<int>({World.FWidth, World.FHeight, World.FDepth}), (std::vector<int>{640, 480, 560}));
    // The speed slider counts tenths, so 20 becomes 2.0, while the size range is taken over
    // unscaled and is the upper limit for each ball's size.
    EXPECT_EQ(World.FSpeedRange, 2.0);
    EXPECT_EQ(World.FSizeRange, 40);
    for (int32_t I = 0; I < World.Count(); ++I) ASSERT_LE(World.Items(I).Size(), 40);
}

TEST_F(FormBallsTest, CountSliderWaitsForReset) {
    Open("[Settings]\nBallCount=300\n");
    Form->Timer1Timer();
    Form->TrackBarBallCount->setValue(500);
    // This tick shows that moving the slider alone does not change a running world. The new count
    // is used when a tick rebuilds the world after Reset.
    Form->Timer1Timer();
    EXPECT_EQ(Form->Balls().Count(), 300);

    QTest::mouseClick(Form->BitBtnReset, Qt::LeftButton);
    Form->Timer1Timer();
    EXPECT_EQ(Form->Balls().Count(), 500);
}

TEST_F(FormBallsTest, HidingStopsTheCycleAndShowingRestartsIt) {
    Open("[Settings]\nBallCount=300\n");
    Form->Timer1Timer();
    Form->hide();
    EXPECT_FALSE(Form->Timer1->isActive());

    // Written after hide, so nothing that hiding does with the settings can replace the 700.
    // Showing the same window again has to read the file anew.
    WriteFile(GetIniFileName(), "[Settings]\nBallCount=700\n");
    Form->show();
    EXPECT_TRUE(Form->Timer1->isActive());
    // The interval stays at 55 on a second showing; the short interval of 10 belongs to the first
    // start.
    EXPECT_EQ(Form->Timer1->interval(), 55);
    Form->Timer1Timer();
    EXPECT_EQ(Form->Balls().Count(), 700);
}

TEST_F(FormBallsTest, SavingKeepsTheRestOfTheFile) {
    // Heat exists already and keeps its place when saved. The five missing keys are added at the
    // end of the section in the window's usual order, after the unknown Colour line, and the
    // comment and the foreign section stay as they are.
    Open("; my toys\n[Window]\nLeft=5\n[Settings]\nHeat=250\nColour=blue\n");
    Form->TrackBarDamping->setValue(5);
    Form->close();
    EXPECT_EQ(FileContents(GetIniFileName()),
              "; my toys\n[Window]\nLeft=5\n[Settings]\nHeat=250\nColour=blue\nBallCount=2\nSpeedRange=0\n"
              "SizeRange=1\nDamping=5\nGravConst=0\n");
}

// The six positions go to disk together: one replacement of the file, not one each.
TEST_F(FormBallsTest, SavingReplacesTheFileOnce) {
    Open("[Settings]\nHeat=250\n");
    const fs::path Settings = GetIniFileName();
    // Watching starts after Open has written its own file and before close, so the count covers
    // the save alone.
    TFileEvents Replacements(Settings.parent_path(), Settings.filename(), FileReplaced);
    Form->close();
    EXPECT_EQ(Replacements.Count(), 1);
    EXPECT_EQ(FileContents(GetIniFileName()),
              "[Settings]\nHeat=250\nBallCount=2\nSpeedRange=0\nSizeRange=1\nDamping=0\nGravConst=0\n");
}

// Many editors start a UTF-8 file with a byte-order mark; it hides nothing and stays.
TEST_F(FormBallsTest, SettingsAfterAUtf8MarkAreReadAndTheMarkKept) {
    // A hexadecimal escape takes in every hexadecimal digit that follows, so the mark can stand
    // directly before the text just because the bracket is not such a digit.
    Open("\xEF\xBB\xBF[Settings]\nBallCount=60\n");
    EXPECT_EQ(Form->TrackBarBallCount->value(), 60);
    Form->close();
    EXPECT_EQ(FileContents(GetIniFileName()),
              "\xEF\xBB\xBF[Settings]\nBallCount=60\nSpeedRange=0\nSizeRange=1\nHeat=0\nDamping=0\nGravConst=0\n");
}

TEST_F(FormBallsTest, UnwritableSettingsAreReportedAndTheWindowStillCloses) {
    struct Case {
        const char* Name;
        // A plain function pointer suffices because the lambdas in the table capture nothing.
        void (*Break)();
        const char* Reason;
    };
    const Case Cases[] = {
        {"a folder in place of the file", [] { fs::create_directory(GetIniFileName()); }, "Is a directory"},
        {"a read-only file", [] {
             WriteFile(GetIniFileName(), "[Settings]\nHeat=3\n");
             chmod(GetIniFileName().c_str(), 0444);
         }, "Read-only file"},
        // Reading it must not wait for a writer, nor writing replace it.
        {"a FIFO in place of the file", [] { mkfifo(GetIniFileName().c_str(), 0644); }, "Not a regular file"},
    };
    for (const auto& C : Cases) {
        C.Break();
        // The old contents are read from a regular file alone: opening the FIFO here for reading
        // would block until a writer came.
        const std::string Before = fs::is_regular_file(GetIniFileName()) ? FileContents(GetIniFileName()) : "";
        // Called without a text, so that whatever Break put in place of the file stays there.
        Open();
        Form->close();
        // Comparing the whole list also proves that the failure is reported once and not once for
        // each key.
        EXPECT_EQ(App().Errors, QStringList{QString::fromStdString("Unable to write to " + GetIniFileName() + ": " + C.Reason)})
            << C.Name;
        EXPECT_FALSE(Form->isVisible()) << C.Name;
        if (!Before.empty()) {
            EXPECT_EQ(FileContents(GetIniFileName()), Before) << C.Name;
        }
        Form.reset();
        RemoveSettings();
        // The list belongs to the application and outlives the window, so the next case would
        // otherwise find this case's message in it.
        App().Errors.clear();
    }
}

TEST_F(FormBallsTest, RecordButtonShowsTheRecordingState) {
    Open();
    // Both lambdas ask the button anew at each call, so the same names serve before and after
    // every click.
    const auto Caption = [&] { return Form->SpeedButtonRecord->text(); };
    const auto Colour = [&] { return Form->SpeedButtonRecord->palette().color(QPalette::ButtonText); };
    EXPECT_EQ(Caption(), "Record");
    EXPECT_EQ(Colour(), QColor(Qt::red));
    EXPECT_FALSE(Form->SpeedButtonRecord->isChecked());

    QTest::mouseClick(Form->SpeedButtonRecord, Qt::LeftButton);
    EXPECT_EQ(Caption(), "Stop");
    EXPECT_EQ(Colour(), Form->palette().color(QPalette::WindowText));
    EXPECT_TRUE(Form->SpeedButtonRecord->isChecked());

    QTest::mouseClick(Form->SpeedButtonRecord, Qt::LeftButton);
    EXPECT_EQ(Caption(), "Record");
    EXPECT_FALSE(Form->SpeedButtonRecord->isChecked());
}

TEST_F(FormBallsTest, ControlsStandWhereTheLayoutPutsThem) {
    Open();
    struct Case {
        const char* Name;
        QWidget* Control;
        QRect Expected;
    };
    // geometry() is relative to the parent widget. The numbers fit together: PanelMain starts at
    // 645 and is 167 wide, which ends at 812, the width of the window, and its height of 517 is
    // the window's height.
    const Case Cases[] = {
        {"PanelBalls", Form->PanelBalls, {2, 2, 640, 480}},
        {"PaintBox", Form->PaintBox, {0, 0, 640, 480}},
        {"BitBtnExit", Form->BitBtnExit, {8, 488, 121, 25}},
        {"BitBtnReset", Form->BitBtnReset, {136, 488, 121, 25}},
        {"SpeedButtonRecord", Form->SpeedButtonRecord, {264, 488, 121, 25}},
        {"PanelMain", Form->PanelMain, {645, 0, 167, 517}},
        {"LabelBallCount", Form->LabelBallCount, {88, 16, 64, 13}},
        {"TrackBarBallCount", Form->TrackBarBallCount, {8, 32, 150, 45}},
        {"TrackBarGravConst", Form->TrackBarGravConst, {8, 352, 150, 45}},
    };
    for (const auto& C : Cases) EXPECT_EQ(C.Control->geometry(), C.Expected) << C.Name;
    EXPECT_EQ(Form->windowTitle(), "FormBalls");
    EXPECT_EQ(Form->size(), QSize(812, 517));
    EXPECT_EQ(Form->LabelFrameCounter->pos(), QPoint(416, 496));
    EXPECT_EQ(Form->TrackBarSizeRange->maximum(), 100);
    EXPECT_EQ(Form->TrackBarHeat->pageStep(), 10);
}

TEST_F(FormBallsTest, DrawingAreaStaysBlackUntilTheFirstTickThenShowsTheSwarm) {
    Open("[Settings]\nBallCount=40\nSizeRange=30\nSpeedRange=20\n");
    EXPECT_TRUE(AllBlack(Form->PaintBox->grab().toImage()));

    // The seed must be set before the tick that builds the world, so that the same swarm is tested
    // in each run.
    SeedRandom(8);
    Form->Timer1Timer();
    const QImage Picture = Form->PaintBox->grab().toImage();
    ASSERT_EQ(Picture.size(), QSize(640, 480));
    EXPECT_FALSE(AllBlack(Picture));
    // The nearest ball that shows is drawn last: its top-left corner has its shaded pen colour.
    const TBalls& World = Form->Balls();
    for (int32_t I = World.Count() - 1; I >= 0; --I) {
        const TBall& Ball = World.Items(I);
        const TRect Square = Ball.Square();
        // Balls of size 0 and those whose corner lies off the left or top edge have no pixel to
        // look at, so the search goes on to the one drawn before.
        if (Ball.Size() == 0 || Square.Left < 0 || Square.Top < 0) continue;
        EXPECT_EQ(ShownColour(Picture, Square.Left, Square.Top),
                  ShadeColour(ColourTable[Ball.PenIndex()], Ball.Position().Z, 510));
        // Balls drawn earlier may be partly covered by this one, so their corners prove nothing.
        break;
    }
}

// An expose between ticks shows the tick's picture again, with the worm's circles in the same colours.
TEST_F(FormBallsTest, RepaintWithoutATickShowsTheSamePicture) {
    Open("[Settings]\nBallCount=40\nSizeRange=30\n");
    Form->Timer1Timer();
    const QImage First = Paint();
    EXPECT_FALSE(AllBlack(First));
    // A second paint must not use up random numbers or advance the world, or this picture would
    // differ.
    EXPECT_EQ(Paint(), First);
    Form->Timer1Timer();
    EXPECT_NE(Paint(), First);
}

TEST_F(FormBallsTest, EachTickAfterTheFirstStepsTheSwarm) {
    Open("[Settings]\nBallCount=10\nSpeedRange=20\n");
    const auto Positions = [this] {
        std::vector<double> Xs;
        for (int32_t I = 0; I < Form->Balls().Count(); ++I) Xs.push_back(Form->Balls().Items(I).Position().X);
        // Sorted, so that a mere change of order in the world's list does not count as movement.
        std::sort(Xs.begin(), Xs.end());
        return Xs;
    };
    Form->Timer1Timer();
    const std::vector<double> First = Positions();
    Form->Timer1Timer();
    EXPECT_NE(Positions(), First);
}

TEST_F(FormBallsTest, ResetBlanksTheDrawingAreaUntilTheNextTick) {
    Open("[Settings]\nBallCount=40\nSizeRange=30\n");
    Form->Timer1Timer();
    // Reset leaves nothing of the old swarm to paint; the world returns with the next tick.
    Form->BitBtnReset->click();
    EXPECT_TRUE(AllBlack(Form->PaintBox->grab().toImage()));
}

// No tick is run, so all of these values must be in place once the window is shown.
TEST_F(FormBallsTest, ShowingGivesTheWormItsLookInTheDrawingArea) {
    Open();
    const TWorm& Worm = Form->Worm();
    EXPECT_EQ(Worm.Width(), 640);
    EXPECT_EQ(Worm.Height(), 480);
    EXPECT_EQ(Worm.PenColour(), 0x808080u);
    EXPECT_EQ(Worm.BrushColour(), 0xFFFFFFu);
    EXPECT_FALSE(Worm.ShowPath());
    EXPECT_EQ(Worm.CircleSize(), 100);
    EXPECT_EQ(Worm.PenWidth(), 2);
    EXPECT_EQ(Worm.Margin(), 110);
    EXPECT_EQ(Worm.MutationStep(), 5);
    EXPECT_EQ(Worm.MutationRate(), 50);
    EXPECT_EQ(Worm.GetGeneCount(), 500);
}

TEST_F(FormBallsTest, WormMutatesEveryTickAndIsRedrawnAtRestart) {
    Open();
    Form->Timer1Timer();
    std::vector<uint8_t> Before = GenesOf(Form->Worm());
    Form->Timer1Timer();
    std::vector<uint8_t> After = GenesOf(Form->Worm());
    int32_t Changed = 0;
    for (size_t I = 0; I < Before.size(); ++I) Changed += Before[I] != After[I];
    // About half the genes are picked, and a picked gene keeps its value one time in eleven.
    EXPECT_GT(Changed, 150);
    EXPECT_LT(Changed, 300);
    for (size_t I = 0; I < Before.size(); ++I) {
        // Genes are bytes and wrap around, so the difference is taken modulo 256. A gene going
        // from 2 to 254 gives 252, which stands for a change of -4 and passes as at least 251.
        const int Change = (After[I] - Before[I] + 256) % 256;
        EXPECT_TRUE(Change <= 5 || Change >= 251) << "gene " << I;
    }

    Form->BitBtnReset->click();
    Before = GenesOf(Form->Worm());
    Form->Timer1Timer();
    After = GenesOf(Form->Worm());
    Changed = 0;
    for (size_t I = 0; I < Before.size(); ++I) Changed += Before[I] != After[I];
    // A mutation changes about 227 genes, whereas in a newly drawn genome nearly all differ, so
    // 450 tells the two apart.
    EXPECT_GT(Changed, 450) << "a fresh genome, not a mutation";
}

TEST_F(FormBallsTest, WormLiesUnderTheBalls) {
    Open("[Settings]\nBallCount=2\nSizeRange=1\n");
    Form->Timer1Timer();
    const QImage Picture = Form->PaintBox->grab().toImage();
    // The last and largest circle, radius 50, has a grey rim two pixels wide.
    const std::vector<TRealPoint> Path = Form->Worm().Path();
    const int32_t X = RoundToInt32(Path[499].X);
    const int32_t Y = RoundToInt32(Path[499].Y);
    // A circle 100 pixels wide reaches from X - 50 to X + 49, so these two are its outermost
    // pixels on the middle row. The tiny balls of this test leave the rim practically free.
    EXPECT_EQ(ShownColour(Picture, X - 50, Y), 0x808080u);
    EXPECT_EQ(ShownColour(Picture, X + 49, Y), 0x808080u);
    // Balls are drawn after the worm: each shows its own pen colour over whatever lies under it.
    const TBalls& World = Form->Balls();
    for (int32_t I = 0; I < World.Count(); ++I) {
        const TBall& Ball = World.Items(I);
        const TRect Square = Ball.Square();
        // The right and bottom edges are checked too, because pixel() is defined just for
        // positions inside the 640 by 480 picture.
        if (Ball.Size() == 0 || Square.Left < 0 || Square.Top < 0 || Square.Left >= 640 || Square.Top >= 480) continue;
        EXPECT_EQ(ShownColour(Picture, Square.Left, Square.Top),
                  ShadeColour(ColourTable[Ball.PenIndex()], Ball.Position().Z, 510));
    }
}

TEST_F(FormBallsTest, RecordingTakesAFramePerPaintAndStopWritesThemAsTheMovie) {
    Open("[Settings]\nBallCount=60\nSizeRange=20\nSpeedRange=20\n");
    Form->Timer1Timer();
    ClickRecord();
    std::vector<QImage> Shown;
    for (int Tick = 0; Tick < 3; ++Tick) {
        Form->Timer1Timer();
        Shown.push_back(Paint());
    }
    // The counter is refreshed by a tick, not by a paint. This fourth tick shows the three frames
    // painted so far and adds none itself.
    Form->Timer1Timer();
    EXPECT_EQ(Form->LabelFrameCounter->text(), "3");
    // Frames are held in memory while recording, so no movie exists before Stop.
    EXPECT_FALSE(fs::exists(MovieName()));

    ClickRecord();
    EXPECT_EQ(Form->Frames().Count(), 0);
    TProbe Probe = ProbeVideo(MovieName());
    EXPECT_EQ(Probe.Fields["width"], "640");
    EXPECT_EQ(Probe.Fields["height"], "480");
    EXPECT_EQ(Probe.Fields["pix_fmt"], "pal8");
    // A tick every 55 ms makes 1000 / 55, about 18.2 pictures a second, which the movie rounds to
    // 18.
    EXPECT_EQ(Probe.Fields["r_frame_rate"], "18/1");
    EXPECT_EQ(Probe.Fields["nb_read_frames"], "3");
    const std::vector<std::string> Decoded = DecodedMovieFrames();
    ASSERT_EQ(Decoded.size(), 3u);
    // Compared inside EXPECT_TRUE, so that a difference does not print two strings of 921600 bytes
    // each.
    for (size_t I = 0; I < 3; ++I) EXPECT_TRUE(Decoded[I] == AsMovieFrame(Shown[I])) << "frame " << I;

    Form->Timer1Timer();
    EXPECT_EQ(Form->LabelFrameCounter->text(), "0");
}

// Beside the movie, its replay: as many frames, the first and the last as the window painted them,
// through the slider moves, the repaint and the Reset between.
TEST_F(FormBallsTest, StopWritesTheReplayOfTheMovieBesideIt) {
    Open("[Settings]\nBallCount=60\nSizeRange=20\nSpeedRange=20\nHeat=50\n");
    Form->Timer1Timer();
    ClickRecord();
    for (int Tick = 0; Tick < 3; ++Tick) {
        Form->Timer1Timer();
        Paint();
    }
    // The heat acts at once but the new ball count waits for Reset, so the replay has to hold both
    // the moves and the moment at which each takes effect.
    Form->TrackBarHeat->setValue(400);
    Form->TrackBarBallCount->setValue(90);
    Form->Timer1Timer();
    Paint();
    // A repaint without a tick is a frame of its own, in the movie as well as in the replay.
    Paint();
    QTest::mouseClick(Form->BitBtnReset, Qt::LeftButton);
    Paint();
    Form->Timer1Timer();
    Paint();
    ClickRecord();
    ASSERT_EQ(App().Errors, QStringList{});

    const TReplay Replay = ReadReplayFile(ReplayName());
    EXPECT_EQ(std::to_string(Replay.FrameCount), ProbeVideo(MovieName()).Fields["nb_read_frames"]);
    // The run starts from the state stored in the file and not from the window, so the replay has
    // to be complete in itself.
    TSceneRun Run(Replay.Start);
    int32_t Played = 0;
    EXPECT_NO_THROW(PlayReplay(Replay, Run, [&](TScenePicture) { ++Played; }));
    // Three paints in the loop, two after the slider moves, one blank after Reset and one after
    // the next tick make seven.
    EXPECT_EQ(Played, 7);
    EXPECT_EQ(Run.Balls().Count(), 90);
}

// Stop, Exit or a memory stop writes both files or neither: the frames stay held for another try.
TEST_F(FormBallsTest, ReplayThatCannotBeWrittenKeepsBothUnsaved) {
    Open();
    Form->Timer1Timer();
    ClickRecord();
    Paint();
    // A folder under the replay's name makes its write fail, while the movie's name stays free.
    // The movie must still not appear.
    fs::create_directory(ReplayName());
    ClickRecord();
    const std::string Expected = "Could not write replay " + ReplayName() + ": Is a directory";
    EXPECT_EQ(App().Errors, QStringList{QString::fromStdString(Expected)});
    EXPECT_FALSE(fs::exists(MovieName()));
    EXPECT_EQ(Form->SpeedButtonRecord->text(), "Stop");

    fs::remove(ReplayName());
    Paint();
    ClickRecord();
    // Two frames: the one held through the failed Stop and the one painted after it, since
    // recording went on.
    EXPECT_EQ(ProbeVideo(MovieName()).Fields["nb_read_frames"], "2");
    EXPECT_EQ(ReadReplayFile(ReplayName()).FrameCount, 2);
}

TEST_F(FormBallsTest, StartAndStopWithoutAPaintWritesNothing) {
    Open();
    ClickRecord();
    ClickRecord();
    EXPECT_FALSE(fs::exists(MovieName()));
    // The counter label changes on a tick, so one is needed to see that no frames are held.
    Form->Timer1Timer();
    EXPECT_EQ(Form->LabelFrameCounter->text(), "0");
}

TEST_F(FormBallsTest, PaintBeforeTheWorldIsBuiltStillAddsAFrame) {
    Open();
    ClickRecord();
    // The black picture before the first tick counts as a frame too, since each paint while
    // recording adds one.
    EXPECT_TRUE(AllBlack(Paint()));
    EXPECT_EQ(Form->Frames().Count(), 1);
}

TEST_F(FormBallsTest, SecondRecordingReplacesTheFirst) {
    Open();
    Form->Timer1Timer();
    // The longer recording comes first, so frames left over from it would show up in the second
    // movie.
    for (int Frames : {3, 1}) {
        ClickRecord();
        for (int I = 0; I < Frames; ++I) Paint();
        ClickRecord();
    }
    EXPECT_EQ(ProbeVideo(MovieName()).Fields["nb_read_frames"], "1");
}

TEST_F(FormBallsTest, ExitWritesTheMovieOnlyWhileRecording) {
    // The run without recording has to come first: the movie and the replay are not removed
    // between the runs, and the second one leaves both behind.
    for (bool Recording : {false, true}) {
        Open();
        Form->Timer1Timer();
        if (Recording) ClickRecord();
        Paint();
        Paint();
        QTest::mouseClick(Form->BitBtnExit, Qt::LeftButton);
        EXPECT_FALSE(Form->isVisible());
        EXPECT_TRUE(fs::exists(GetIniFileName()));
        EXPECT_EQ(fs::exists(MovieName()), Recording);
        EXPECT_EQ(fs::exists(ReplayName()), Recording);
        if (Recording) {
            EXPECT_EQ(ProbeVideo(MovieName()).Fields["nb_read_frames"], "2");
        }
        Form.reset();
    }
}

// Closing the window differs from the Exit button here: the settings are saved in both cases, but
// Exit also writes the movie.
TEST_F(FormBallsTest, CloseBoxWhileRecordingDiscardsTheFrames) {
    Open();
    Form->Timer1Timer();
    ClickRecord();
    Paint();
    Form->close();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_TRUE(fs::exists(GetIniFileName()));
    EXPECT_FALSE(fs::exists(MovieName()));
}

// The disk fills after the first frame: the error is shown, the movie plays the frame written, and
// recording goes on with every frame held, so that Stop saves them all once there is room.
TEST_F(FormBallsTest, FailedSaveOnStopReportsAndKeepsRecording) {
    Open();
    Form->Timer1Timer();
    ClickRecord();
    for (int I = 0; I < 3; ++I) Paint();
    {
        // A frame has one byte per pixel, 640 * 480 = 307200 in all, so the limit leaves room for
        // one frame but not for two, which need 614400. The limit ends with the block, so the
        // later Stop has room again.
        const TFileSizeLimit DiskFull(500'000);
        ClickRecord();
    }
    EXPECT_EQ(App().Errors, QStringList{"Could not add frame"});
    EXPECT_EQ(Form->SpeedButtonRecord->text(), "Stop");
    EXPECT_TRUE(Form->SpeedButtonRecord->isChecked());
    EXPECT_EQ(ProbeVideo(MovieName()).Fields["nb_read_frames"], "1");
    Paint();
    Form->Timer1Timer();
    // The three frames from before the failed Stop and the one painted after it are all held.
    EXPECT_EQ(Form->LabelFrameCounter->text(), "4");

    ClickRecord();
    // Still the one message from the first try: the second save reports nothing.
    EXPECT_EQ(App().Errors.size(), 1);
    EXPECT_EQ(Form->SpeedButtonRecord->text(), "Record");
    EXPECT_FALSE(Form->SpeedButtonRecord->isChecked());
    EXPECT_EQ(Form->Frames().Count(), 0);
    EXPECT_EQ(ProbeVideo(MovieName()).Fields["nb_read_frames"], "4");
}

// A movie that cannot be created is reported with its full name and the reason; nothing is lost.
TEST_F(FormBallsTest, MovieThatCannotBeCreatedIsReportedAndRecordingGoesOn) {
    Open();
    Form->Timer1Timer();
    ClickRecord();
    Paint();
    Paint();
    fs::create_directory(MovieName());
    ClickRecord();
    const std::string Expected = "Could not write movie " + MovieName() + ": Is a directory";
    EXPECT_EQ(App().Errors, QStringList{QString::fromStdString(Expected)});
    // Both files are written or neither, so a movie that cannot be created must not leave a replay
    // behind.
    EXPECT_FALSE(fs::exists(ReplayName())) << "a replay without its movie";
    EXPECT_EQ(Form->SpeedButtonRecord->text(), "Stop");
    Form->Timer1Timer();
    EXPECT_EQ(Form->LabelFrameCounter->text(), "2");

    fs::remove(MovieName());
    QTest::mouseClick(Form->BitBtnExit, Qt::LeftButton);
    EXPECT_FALSE(Form->isVisible());
    // Exit saves as Stop does, and takes the two frames kept since the failed try.
    EXPECT_EQ(ProbeVideo(MovieName()).Fields["nb_read_frames"], "2");
}

TEST_F(FormBallsTest, FailedSaveOnExitKeepsTheWindowRecordingUntilExitSucceeds) {
    Open();
    Form->Timer1Timer();
    ClickRecord();
    Paint();
    Paint();
    {
        const TFileSizeLimit DiskFull(500'000);
        QTest::mouseClick(Form->BitBtnExit, Qt::LeftButton);
    }
    EXPECT_EQ(App().Errors, QStringList{"Could not add frame"});
    // Closing now would lose the held frames, so Exit leaves the window open after a failed save
    // and may be pressed again.
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Form->SpeedButtonRecord->text(), "Stop");

    QTest::mouseClick(Form->BitBtnExit, Qt::LeftButton);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(ProbeVideo(MovieName()).Fields["nb_read_frames"], "2");
}

// The window's handlers catch at their own edge: a click that arrives as no event (a shortcut, an
// accessibility tool) still reports the failed save, and nothing unwinds into the caller.
TEST_F(FormBallsTest, HandlersReportTheirErrorsThemselves) {
    Open();
    Form->Timer1Timer();
    Form->SpeedButtonRecord->click();
    for (int I = 0; I < 3; ++I) Paint();
    {
        const TFileSizeLimit DiskFull(500'000);
        // click() calls the handler directly from here, so an exception leaving the handler would
        // arrive in this statement.
        EXPECT_NO_THROW(Form->SpeedButtonRecord->click());
    }
    EXPECT_EQ(App().Errors, QStringList{"Could not add frame"});
    EXPECT_EQ(Form->SpeedButtonRecord->text(), "Stop");  // recording stays on, the frames kept for another try
}

// Memory for a given number of frames: each held frame uses up a megabyte of what is left.
struct TRoomForFrames {
    const char* Name;
    // How many frames the budget has room for, and so how many the movie must hold when recording
    // stops by itself.
    int Frames;
    const char* Message;
};

// Without this overload googletest would print the bytes of the struct, pointers included, as the
// parameter's value.
void PrintTo(const TRoomForFrames& Room, std::ostream* Out) {
    *Out << Room.Name;
}

// Adds the parameter to the fixture, so each budget runs with the same clean start and clean-up as
// the other tests.
class FormBallsMemoryTest : public FormBallsTest, public testing::WithParamInterface<TRoomForFrames> {};

// Recording stops by itself when the next frame would not fit: the movie holds every frame
// captured, one message says so, and the window goes on animating and saves its settings on Exit.
TEST_P(FormBallsMemoryTest, RecordingStopsBeforeMemoryRunsOutAndKeepsEveryFrame) {
    const TRoomForFrames& Room = GetParam();
    Open("[Settings]\nBallCount=60\nSizeRange=20\nSpeedRange=20\n");
    // The budget is computed anew at each call from the frames held at that moment. With room for
    // one frame it reports the reserve plus 1.5 megabytes at first and plus 0.5 once that frame is
    // held, at which point recording has to stop.
    Form->SetMemoryBudget([&] {
        const int64_t Left = Room.Frames - Form->Frames().Count();
        return TBitmapList::RecordingReserve + 512 * 1024 + Left * 1024 * 1024;
    });
    Form->Timer1Timer();
    ClickRecord();
    std::vector<QImage> Shown;
    // Two ticks more than there is room for, so the paints go on after the budget is used up and
    // must add nothing. Shown therefore holds more pictures than the movie.
    for (int Tick = 0; Tick < Room.Frames + 2; ++Tick) {
        Form->Timer1Timer();
        Shown.push_back(Paint());
    }
    EXPECT_EQ(Form->Frames().Count(), Room.Frames);
    // The paint that finds too little memory saves and reports nothing itself; that work is posted
    // to run after it.
    EXPECT_TRUE(App().Errors.isEmpty());

    // Delivers the posted stop by hand, as no event loop runs here. Only then is the movie
    // written, the message shown and the button released.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(App().Errors, QStringList{Room.Message});
    EXPECT_EQ(Form->SpeedButtonRecord->text(), "Record");
    EXPECT_FALSE(Form->SpeedButtonRecord->isChecked());
    EXPECT_EQ(Form->Frames().Count(), 0);
    // With no frame captured there is nothing to save, so no movie may appear.
    if (Room.Frames == 0) {
        EXPECT_FALSE(fs::exists(MovieName()));
    } else {
        EXPECT_EQ(ProbeVideo(MovieName()).Fields["nb_read_frames"], std::to_string(Room.Frames));
        const std::vector<std::string> Decoded = DecodedMovieFrames();
        ASSERT_EQ(Decoded.size(), static_cast<size_t>(Room.Frames));
        for (int I = 0; I < Room.Frames; ++I) EXPECT_TRUE(Decoded[I] == AsMovieFrame(Shown[I])) << "frame " << I;
    }

    const std::vector<uint8_t> Genes = GenesOf(Form->Worm());
    Form->Timer1Timer();
    // The worm mutates on each tick, so changed genes show that the animation goes on after
    // recording has stopped.
    EXPECT_NE(GenesOf(Form->Worm()), Genes);
    EXPECT_EQ(Form->LabelFrameCounter->text(), "0");
    QTest::mouseClick(Form->BitBtnExit, Qt::LeftButton);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_TRUE(fs::exists(GetIniFileName()));
    // Recording is off by now, so Exit has no frames to save and adds no second message.
    EXPECT_EQ(App().Errors.size(), 1);
}

// The three budgets cover the three wordings of the message: no movie, one frame and several
// frames. The names become part of the test names, so they may consist of letters, digits and
// underscores alone.
INSTANTIATE_TEST_SUITE_P(Budgets, FormBallsMemoryTest,
    testing::Values(
        TRoomForFrames{"RoomForNone", 0, "Recording stopped: memory is running out. No movie was written."},
        TRoomForFrames{"RoomForOne", 1, "Recording stopped: memory is running out. tmp.avi holds 1 frame."},
        TRoomForFrames{"RoomForFive", 5, "Recording stopped: memory is running out. tmp.avi holds 5 frames."}),
    [](const testing::TestParamInfo<TRoomForFrames>& Info) { return std::string(Info.param.Name); });
