// SPDX-License-Identifier: MIT
#include "gfx/Canvas.h"

#include "base/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Draws small pictures through TSurface and TCanvas and compares them with expected pictures
// written as text, one letter per pixel. A test draws on a surface it builds itself, PictureOf
// turns the pixels into letters through Legend, Joined gives the expected rows the same form, and
// the two strings are compared. Tables of cases feed the parameterised suites for rectangles,
// ellipses, lines, clipping and copying. Other tests look at the stored words or single pixels
// directly, where a picture would hide byte order, guard words or symmetry. The tests share only
// constants, so they can run in any order.
constexpr TColour Black = 0x000000;
constexpr TColour White = 0xFFFFFF;
constexpr TColour Pen = 0x0040C0;    // red and blue differ in every colour below, so a swap shows
constexpr TColour Brush = 0xC08000;

// One character per pixel, so that an expected picture can be written out literally.
const std::map<char, TColour> Legend = {
    {'.', Black}, {'P', Pen}, {'B', Brush}, {'w', White}, {'r', 0x0000FF}, {'g', 0x00FF00}, {'b', 0xFF0000}, {'#', 0x804020},
};

using TPicture = std::vector<std::string>;

// Rows joined with a leading line break, so that a failure prints the two pictures one under the other.
std::string Joined(const TPicture& Rows) {
    std::string Text;
    for (const std::string& Row : Rows) Text += "\n" + Row;
    return Text;
}

// Reads the surface back through Pixel and returns the same joined form as Joined, so one string
// comparison covers both the size and every pixel.
std::string PictureOf(const TSurface& Surface) {
    TPicture Rows(Surface.Height());
    for (int32_t Y = 0; Y < Surface.Height(); ++Y)
        for (int32_t X = 0; X < Surface.Width(); ++X) {
            // A colour that is not in Legend stays '?'. No expected picture contains that letter,
            // so a stray colour fails the comparison instead of passing for a known one.
            char Shown = '?';
            // The colours in Legend are all different, so at most one letter matches. If two
            // letters shared a colour, the later one in key order would win and expected pictures
            // using the other would fail.
            for (const auto& [Letter, Colour] : Legend)
                if (Surface.Pixel(X, Y) == Colour) Shown = Letter;
            Rows[Y] += Shown;
        }
    return Joined(Rows);
}

// Sets up a surface from letters. Rows needs at least as many rows and columns as the surface, as
// the indexing is unchecked; a letter missing from Legend makes at() throw.
void Paint(TSurface& Surface, const TPicture& Rows) {
    TCanvas Canvas(Surface);
    for (int32_t Y = 0; Y < Surface.Height(); ++Y)
        for (int32_t X = 0; X < Surface.Width(); ++X) {
            Canvas.SetPenColour(Legend.at(Rows[Y][X]));
            // A rectangle one pixel in size is all outline, so the pen colour alone decides the
            // pixel and the brush never shows.
            Canvas.Rectangle({X, Y, X + 1, Y + 1});
        }
}

// A canvas drawing in Pen and Brush, so that pictures show which of the two each pixel took.
struct TCanvasOn {
    explicit TCanvasOn(TSurface& Surface) : Canvas(Surface) {
        Canvas.SetPenColour(Pen);
        Canvas.SetBrushColour(Brush);
    }
    // Drawing goes to the surface passed in, so that surface must outlive this object. A temporary
    // TCanvasOn lasts to the end of its statement, long enough for a single shape.
    TCanvas Canvas;
};

}  // namespace

TEST(CanvasSurface, StartsBlackWithOpaqueBitsInRowOrder) {
    TSurface Surface(3, 2);
    EXPECT_EQ(PictureOf(Surface), Joined({"...", "..."}));
    // Index 5 is the last pixel of 3 x 2: row 1 times width 3, plus column 2. The top byte is 0xFF
    // although the colour itself is black.
    EXPECT_EQ(Surface.Bits()[5], 0xFF000000u);
    EXPECT_EQ(Surface.BoundsRect(), (TRect{0, 0, 3, 2}));
}

TEST(CanvasSurface, StoresRedAndBlueSwappedAndGivesThemBack) {
    TSurface Surface(3, 2);
    Surface.Fill(0x00FF8000);
    EXPECT_EQ(Surface.Pixel(2, 1), 0x00FF8000u);
    // In a TColour red is the lowest byte, so 0xFF8000 is blue FF, green 80, red 00. The stored
    // word has red above green above blue, which gives 00 80 FF below the opaque top byte.
    EXPECT_EQ(Surface.Bits()[5], 0xFF0080FFu);

    TCanvas Canvas(Surface);
    Canvas.SetPenColour(0x00123456);
    // Fill and the shapes are checked separately, since each has to convert the colour: here 12 34
    // 56 must be stored as 56 34 12.
    Canvas.Rectangle({1, 1, 2, 2});
    EXPECT_EQ(Surface.Bits()[4], 0xFF563412u) << "row 1, column 1";
    EXPECT_EQ(Surface.Pixel(1, 1), 0x00123456u);
}

TEST(CanvasSurface, OverTheCallersPixelsDrawsThereAndNowhereElse) {
    // Guard words before and after the 3 x 2 pixels, and the pixels as the caller left them.
    std::vector<uint32_t> Words(8, 0x12345678);
    // Starting one word in leaves Words[0] and Words[7] as guards around the six pixels in
    // Words[1] to Words[6].
    TSurface Surface(3, 2, Words.data() + 1);
    EXPECT_EQ(Surface.Bits(), Words.data() + 1);
    // Reading drops the top byte 0x12 and swaps the outer two of 34 56 78, giving 78 56 34.
    EXPECT_EQ(Surface.Pixel(0, 0), 0x785634u) << "the caller's pixels, not cleared";

    // The caller's initial value has no letter in Legend, so without this fill the untouched
    // column would print as '?'.
    Surface.Fill(Black);
    TCanvasOn(Surface).Canvas.Rectangle({1, 0, 3, 2});
    EXPECT_EQ(PictureOf(Surface), Joined({".PP", ".PP"}));
    EXPECT_EQ(Words[0], 0x12345678u);
    EXPECT_EQ(Words[7], 0x12345678u);
    // Row 1, column 2 is pixel 5, and the guard shifts it to word 6. Pen 0x0040C0 is stored there
    // as C0 40 00 under the opaque byte.
    EXPECT_EQ(Words[6], 0xFFC04000u) << "row 1, column 2 in the caller's words";
}

// A copy of a surface with pixels of its own gets pixels of its own; one over the caller's pixels
// draws there too.
TEST(CanvasSurface, ACopyDrawsWhereItsOriginalsPixelsAre) {
    TSurface Own(3, 2);
    TSurface Copy(Own);
    // Starts at a different size, so the assignment has to take over the 3 x 2 dimensions as well
    // as the pixels.
    TSurface Assigned(1, 1);
    Assigned = Own;
    TCanvasOn(Copy).Canvas.Rectangle({0, 0, 3, 2});
    TCanvasOn(Assigned).Canvas.Rectangle({0, 0, 1, 1});
    // Own must still be black after both copies were drawn on; shared pixels would show up here.
    EXPECT_EQ(PictureOf(Own), Joined({"...", "..."}));
    EXPECT_EQ(PictureOf(Copy), Joined({"PPP", "PPP"}));
    EXPECT_EQ(PictureOf(Assigned), Joined({"P..", "..."}));
    TSurface Moved(std::move(Copy));
    EXPECT_EQ(PictureOf(Moved), Joined({"PPP", "PPP"}));

    std::vector<uint32_t> Words(6, 0);
    TSurface Outer(3, 2, Words.data());
    TSurface OuterCopy(Outer);
    // Equal addresses prove the sharing without drawing anything.
    EXPECT_EQ(OuterCopy.Bits(), Words.data());
}

// The fill stores four pixels at a time from a 16-byte boundary on: every start and length around
// those boundaries sets exactly its own pixels.
TEST(CanvasFillPixels, SetsItsRunAndNothingAroundIt) {
    constexpr uint32_t Around = 0x11111111;
    constexpr uint32_t Value = 0xFF2060C0;
    // The alignment puts word 0 on a 16-byte boundary, so Start modulo 4 is the distance past a
    // boundary, and starts 0 to 7 meet each distance twice.
    alignas(16) uint32_t Words[48];
    for (int32_t Start = 0; Start < 8; ++Start)
        for (int32_t Length = 0; Length <= 33; ++Length) {
            // The words are reset before every run, otherwise values left by an earlier run would
            // hide a missing write or look like an overrun.
            std::fill(std::begin(Words), std::end(Words), Around);
            FillPixels(Words + Start, Words + Start + Length, Value);
            for (int32_t I = 0; I < static_cast<int32_t>(std::size(Words)); ++I)
                ASSERT_EQ(Words[I], I >= Start && I < Start + Length ? Value : Around)
                    << "word " << I << " of a run of " << Length << " from word " << Start;
        }
}

TEST(CanvasSurface, RejectsNegativeSizesAndAllowsAnEmptyOne) {
    EXPECT_THROW(TSurface(-1, 5), ERangeError);
    EXPECT_THROW(TSurface(5, -1), ERangeError);
    const TSurface Empty(0, 0);
    EXPECT_TRUE(Empty.BoundsRect().IsEmpty());
}

TEST(CanvasSurface, PixelOutsideIsARangeError) {
    const TSurface Surface(3, 2);
    // Columns run from 0 to 2, so 3 is the first one past the right edge; the next check goes
    // above the top edge.
    EXPECT_THROW(Surface.Pixel(3, 0), ERangeError);
    EXPECT_THROW(Surface.Pixel(0, -1), ERangeError);
}

TEST(CanvasIntersectRect, KeepsTheCommonPart) {
    // The result takes the larger left and top and the smaller right and bottom: 5 from 0 and 5, 0
    // from 0 and -5, 10 from 10 and 20, 8 from 10 and 8.
    EXPECT_EQ(IntersectRect({0, 0, 10, 10}, {5, -5, 20, 8}), (TRect{5, 0, 10, 8}));
    EXPECT_EQ(IntersectRect({2, 2, 4, 4}, {0, 0, 10, 10}), (TRect{2, 2, 4, 4}));
    EXPECT_TRUE(IntersectRect({0, 0, 5, 5}, {5, 0, 10, 5}).IsEmpty()) << "touching edges share no pixel";
    // Here the larger left, 7, lies beyond the smaller right, 5, so the rectangles are apart
    // rather than just touching, and the result must still count as empty.
    EXPECT_TRUE(IntersectRect({0, 0, 5, 5}, {7, 8, 9, 9}).IsEmpty());
}

TEST(Canvas, StartsWithBlackThinPenWhiteBrushAndTheWholeSurface) {
    TSurface Surface(8, 6);
    TCanvas Canvas(Surface);
    EXPECT_EQ(Canvas.PenColour(), Black);
    EXPECT_EQ(Canvas.PenWidth(), 1);
    EXPECT_EQ(Canvas.BrushColour(), White);
    EXPECT_EQ(Canvas.ClipRect(), (TRect{0, 0, 8, 6}));
    Canvas.Rectangle({0, 0, 3, 3});
    // The default black outline cannot be told from the black surface, so only the white brush
    // pixel in the middle of the 3 x 3 rectangle shows.
    EXPECT_EQ(PictureOf(Surface), Joined({"........", ".w......", "........", "........", "........", "........"}));
}

TEST(Canvas, ClipRectIsKeptInsideTheSurface) {
    TSurface Surface(8, 6);
    TCanvas Canvas(Surface);
    Canvas.SetClipRect({-5, 2, 4, 100});
    EXPECT_EQ(Canvas.ClipRect(), (TRect{0, 2, 4, 6}));
}

// One row of the rectangle and ellipse tables. Expected must hold six rows of eight letters,
// because PictureDrawnBy always draws on an 8 x 6 surface.
struct TShapeCase {
    std::string Name;
    TRect Rect;
    int32_t PenWidth;
    TRect Clip;
    TPicture Expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const TShapeCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

// Covers the whole 8 x 6 surface used by the tables, so a case with this clip is cut only by the
// surface edge.
const TRect Whole{0, 0, 8, 6};

// Takes the shape as a member pointer so that Rectangle and Ellipse, which have the same
// signature, run through identical setup. Pen width and clip are set before the shape is drawn, as
// they affect only later drawing.
std::string PictureDrawnBy(void (TCanvas::*Shape)(const TRect&), const TShapeCase& Case) {
    TSurface Surface(8, 6);
    TCanvasOn On(Surface);
    On.Canvas.SetPenWidth(Case.PenWidth);
    On.Canvas.SetClipRect(Case.Clip);
    (On.Canvas.*Shape)(Case.Rect);
    return PictureOf(Surface);
}

// Right and bottom are exclusive, and the outline lies wholly inside the rectangle. With a pen of
// 2, {1, 0, 7, 6} leaves the brush {3, 2, 5, 4}, a 2 x 2 block; with the same pen, {0, 0, 3, 3}
// would leave {2, 2, 1, 1}, which is empty, so all is pen. Clipping only hides pixels: {-2, -2, 3,
// 3} shows its right and bottom edges and none along the surface edge.
const std::vector<TShapeCase> RectangleCases = {
    {"EmptyDrawsNothing", {3, 3, 3, 3}, 1, Whole,
     {"........", "........", "........", "........", "........", "........"}},
    {"TwoByTwoIsAllPen", {2, 2, 4, 4}, 1, Whole,
     {"........", "........", "..PP....", "..PP....", "........", "........"}},
    {"BorderAroundBrush", {0, 0, 5, 4}, 1, Whole,
     {"PPPPP...", "PBBBP...", "PBBBP...", "PPPPP...", "........", "........"}},
    {"PenWidthZeroIsThin", {0, 0, 3, 3}, 0, Whole,
     {"PPP.....", "PBP.....", "PPP.....", "........", "........", "........"}},
    {"PenTwoWide", {1, 0, 7, 6}, 2, Whole,
     {".PPPPPP.", ".PPPPPP.", ".PPBBPP.", ".PPBBPP.", ".PPPPPP.", ".PPPPPP."}},
    {"PenWiderThanHalfLeavesNoBrush", {0, 0, 3, 3}, 2, Whole,
     {"PPP.....", "PPP.....", "PPP.....", "........", "........", "........"}},
    {"OverTheSurfaceEdgeShowsOnlyItsOwnEdges", {-2, -2, 3, 3}, 1, Whole,
     {"BBP.....", "BBP.....", "PPP.....", "........", "........", "........"}},
    {"ClipCutsOffTheBorder", {0, 0, 8, 6}, 1, {2, 1, 6, 5},
     {"........", "..BBBB..", "..BBBB..", "..BBBB..", "..BBBB..", "........"}},
    {"ClipKeepsWhatLiesInside", {0, 2, 4, 6}, 1, {2, 1, 6, 5},
     {"........", "........", "..PP....", "..BP....", "..BP....", "........"}},
};

class RectangleTest : public testing::TestWithParam<TShapeCase> {};

TEST_P(RectangleTest, DrawsThePicture) {
    EXPECT_EQ(PictureDrawnBy(&TCanvas::Rectangle, GetParam()), Joined(GetParam().Expected));
}

// The case name becomes part of the test name, so names within a table must be unique and made of
// letters and digits only.
INSTANTIATE_TEST_SUITE_P(Canvas, RectangleTest, testing::ValuesIn(RectangleCases),
                         [](const auto& Info) { return Info.param.Name; });

TEST(Canvas, RectangleClippedByTheCallerIsOutlinedAlongTheClipEdge) {
    TSurface Surface(8, 6);
    TCanvasOn On(Surface);
    On.Canvas.SetClipRect({2, 1, 6, 5});
    // Intersecting first makes {2, 1, 5, 4} a rectangle in its own right, with an outline on all
    // four sides and one brush pixel at (3, 2). The clip alone would leave the cut sides without
    // an outline.
    On.Canvas.Rectangle(IntersectRect({0, 0, 5, 4}, On.Canvas.ClipRect()));
    EXPECT_EQ(PictureOf(Surface), Joined({"........", "..PPP...", "..PBP...", "..PPP...", "........", "........"}));
}

// A pixel belongs to the ellipse when its centre does. In OddCircle the radius is 2.5 and the
// centres of row 0 lie 2 above the middle, so the half width is 1.5 and the row spans 1.0 to 4.0,
// covering columns 1 to 3. One row lower the half width is about 2.29, and all five columns are
// in. The narrow case is 12 rows tall, so only its upper half is on the surface.
const std::vector<TShapeCase> EllipseCases = {
    {"RadiusZeroDrawsNothing", {5, 5, 5, 5}, 1, Whole,
     {"........", "........", "........", "........", "........", "........"}},
    {"ZeroWidthDrawsNothing", {2, 1, 2, 5}, 1, Whole,
     {"........", "........", "........", "........", "........", "........"}},
    {"Circle", {1, 0, 7, 6}, 1, Whole,
     {"..PPPP..", ".PPBBPP.", ".PBBBBP.", ".PBBBBP.", ".PPBBPP.", "..PPPP.."}},
    {"OddCircle", {0, 0, 5, 5}, 1, Whole,
     {".PPP....", "PBBBP...", "PBBBP...", "PBBBP...", ".PPP....", "........"}},
    {"OddWidthEvenHeight", {0, 1, 7, 5}, 1, Whole,
     {"........", ".PPPPP..", "PBBBBBP.", "PBBBBBP.", ".PPPPP..", "........"}},
    {"NarrowKeepsAnUnbrokenOutline", {2, 0, 5, 12}, 1, Whole,
     {"...P....", "...P....", "..PBP...", "..PBP...", "..PBP...", "..PBP..."}},
    {"PenTwoWide", {0, -1, 8, 7}, 2, Whole,
     {".PPPPPP.", "PPPBBPPP", "PPBBBBPP", "PPBBBBPP", "PPPBBPPP", ".PPPPPP."}},
    {"ClipShowsOnlyWhatLiesInside", {1, 0, 7, 6}, 1, {0, 0, 4, 3},
     {"..PP....", ".PPB....", ".PBB....", "........", "........", "........"}},
};

class EllipseTest : public testing::TestWithParam<TShapeCase> {};

TEST_P(EllipseTest, DrawsThePicture) {
    EXPECT_EQ(PictureDrawnBy(&TCanvas::Ellipse, GetParam()), Joined(GetParam().Expected));
}

INSTANTIATE_TEST_SUITE_P(Canvas, EllipseTest, testing::ValuesIn(EllipseCases),
                         [](const auto& Info) { return Info.param.Name; });

TEST(Canvas, EllipsesAreSymmetricInsideTheirRectAndTheirBrushNeverTouchesTheOutside) {
    // The sizes mix odd and even, wide and tall, and one fills the surface completely, which puts
    // pixels right at its border.
    const std::vector<TRect> Rects = {{0, 0, 6, 6}, {1, 1, 8, 8}, {2, 3, 17, 12}, {0, 0, 20, 20}, {5, 0, 11, 20}, {4, 4, 7, 16}, {0, 8, 20, 12}};
    for (const TRect& Rect : Rects)
        for (int32_t PenWidth : {1, 3}) {
            SCOPED_TRACE(testing::Message() << "rect " << Rect.Left << "," << Rect.Top << "," << Rect.Right << ","
                                            << Rect.Bottom << " pen " << PenWidth);
            TSurface Surface(20, 20);
            TCanvasOn On(Surface);
            On.Canvas.SetPenWidth(PenWidth);
            On.Canvas.Ellipse(Rect);
            // Pixel throws outside the surface, and the neighbours of a border pixel can lie
            // there. Answering Black makes the area beyond the surface count as outside the
            // ellipse.
            const auto At = [&](int32_t X, int32_t Y) {
                return X < 0 || X >= 20 || Y < 0 || Y >= 20 ? Black : Surface.Pixel(X, Y);
            };
            for (int32_t Y = 0; Y < 20; ++Y)
                for (int32_t X = 0; X < 20; ++X) {
                    const bool Inside = X >= Rect.Left && X < Rect.Right && Y >= Rect.Top && Y < Rect.Bottom;
                    if (!Inside) {
                        ASSERT_EQ(At(X, Y), Black) << X << "," << Y;
                        continue;
                    }
                    // The mirror column uses Right - 1 because Right is exclusive: for {1, 1, 8,
                    // 8}, column 1 pairs with 1 + 8 - 1 - 1 = 7.
                    ASSERT_EQ(At(X, Y), At(Rect.Left + Rect.Right - 1 - X, Y)) << X << "," << Y;
                    ASSERT_EQ(At(X, Y), At(X, Rect.Top + Rect.Bottom - 1 - Y)) << X << "," << Y;
                    if (At(X, Y) != Brush) continue;
                    // Neither pen nor brush is black, so a black neighbour means a gap in the
                    // outline. Only the four direct neighbours count; touching the outside
                    // diagonally is allowed.
                    for (const auto& [Nx, Ny] : {std::pair{X - 1, Y}, {X + 1, Y}, {X, Y - 1}, {X, Y + 1}})
                        ASSERT_NE(At(Nx, Ny), Black) << X << "," << Y << " touches " << Nx << "," << Ny;
                }
        }
}

TEST(Canvas, EllipsesWithFarCoordinatesNeedNoOverflow) {
    TSurface Surface(8, 6);
    TCanvasOn On(Surface);
    // Its box reaches the surface, but the ellipse itself passes far away.
    On.Canvas.Ellipse({-2000000000, -2000000000, 8, 6});
    // The box contains the whole surface, so testing the box against the clip does not rule the
    // shape out. The surface sits in the box's bottom right corner, which the curve leaves empty.
    EXPECT_EQ(PictureOf(Surface), Joined({"........", "........", "........", "........", "........", "........"}));
    // The surface lies near the centre of this one.
    On.Canvas.Ellipse({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
    EXPECT_EQ(PictureOf(Surface), Joined({"BBBBBBBB", "BBBBBBBB", "BBBBBBBB", "BBBBBBBB", "BBBBBBBB", "BBBBBBBB"}));
}

struct TPoint {
    int32_t X;
    int32_t Y;
};

struct TLineCase {
    std::string Name;
    std::vector<TPoint> Points;  // a move to the first, then a line to each of the others
    int32_t PenWidth;
    TRect Clip;
    TPicture Expected;
};

void PrintTo(const TLineCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

// A line includes its first point and leaves out its last: {1, 2} to {6, 2} covers columns 1 to 5.
// On the shallow line the row is the nearest to 2/7 of the column, so column 1 (0.29) stays in row
// 0 and column 2 (0.57) moves to row 1. In FarEndPoints the exact heights at columns 0 and 1 are
// just inside -0.5 and 0.5, so both round to row 0; a slightly inexact slope could shift the step.
const std::vector<TLineCase> LineCases = {
    {"Horizontal", {{1, 2}, {6, 2}}, 1, Whole,
     {"........", "........", ".PPPPP..", "........", "........", "........"}},
    {"Vertical", {{3, 0}, {3, 5}}, 1, Whole,
     {"...P....", "...P....", "...P....", "...P....", "...P....", "........"}},
    {"Diagonal", {{0, 0}, {5, 5}}, 1, Whole,
     {"P.......", ".P......", "..P.....", "...P....", "....P...", "........"}},
    {"DiagonalBackwards", {{7, 5}, {2, 0}}, 1, Whole,
     {"........", "...P....", "....P...", ".....P..", "......P.", ".......P"}},
    {"Shallow", {{0, 0}, {7, 2}}, 1, Whole,
     {"PP......", "..PPPP..", "......P.", "........", "........", "........"}},
    {"ToTheCurrentPositionDrawsNothing", {{3, 3}, {3, 3}}, 1, Whole,
     {"........", "........", "........", "........", "........", "........"}},
    {"EachLineStartsWhereTheLastEnded", {{1, 1}, {5, 1}, {5, 4}}, 1, Whole,
     {"........", ".PPPPP..", ".....P..", ".....P..", "........", "........"}},
    {"PenTwoWideCoversRightAndBelow", {{1, 1}, {5, 1}}, 2, Whole,
     {"........", ".PPPPP..", ".PPPPP..", "........", "........", "........"}},
    {"PenThreeWideIsCentred", {{2, 2}, {2, 4}}, 3, Whole,
     {"........", ".PPP....", ".PPP....", ".PPP....", ".PPP....", "........"}},
    {"Clipped", {{0, 0}, {8, 8}}, 1, {2, 1, 6, 5},
     {"........", "........", "..P.....", "...P....", "....P...", "........"}},
    {"BesideTheClipDrawsNothing", {{0, 0}, {1, 6}}, 1, {2, 0, 8, 6},
     {"........", "........", "........", "........", "........", "........"}},
    {"PenSquaresClipped", {{0, 5}, {8, 5}}, 3, {0, 0, 8, 5},
     {"........", "........", "........", "........", "PPPPPPPP", "........"}},
    // 2 × 2e9 × 4e9 does not fit 64 bits; the stair lies where the exact slope puts it.
    {"FarEndPoints", {{-2000000000, -2000000000}, {2000000001, 2000000000}}, 1, Whole,
     {"PP......", "..P.....", "...P....", "....P...", ".....P..", "......P."}},
};

class LineTest : public testing::TestWithParam<TLineCase> {};

TEST_P(LineTest, DrawsThePicture) {
    TSurface Surface(8, 6);
    TCanvasOn On(Surface);
    On.Canvas.SetPenWidth(GetParam().PenWidth);
    On.Canvas.SetClipRect(GetParam().Clip);
    On.Canvas.MoveTo(GetParam().Points[0].X, GetParam().Points[0].Y);
    // Each LineTo goes on from where the last one ended, so the loop starts at index 1. The point
    // a line leaves out is drawn as the first pixel of the next, which keeps corners closed.
    for (size_t I = 1; I < GetParam().Points.size(); ++I) On.Canvas.LineTo(GetParam().Points[I].X, GetParam().Points[I].Y);
    EXPECT_EQ(PictureOf(Surface), Joined(GetParam().Expected));
}

INSTANTIATE_TEST_SUITE_P(Canvas, LineTest, testing::ValuesIn(LineCases),
                         [](const auto& Info) { return Info.param.Name; });

// Each shape drawn shifted by (-OffsetX, -OffsetY) on a small clipped surface must show exactly
// the pixels it has on a large surface, inside the clip, and nothing outside it.
struct TClippedCase {
    std::string Name;
    // The offset is subtracted from every coordinate, so the same shape can be drawn whole on one
    // surface and shifted on another.
    std::function<void(TCanvas&, int32_t OffsetX, int32_t OffsetY)> Draw;
};

void PrintTo(const TClippedCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

const std::vector<TClippedCase> ClippedCases = {
    {"Rectangle", [](TCanvas& Canvas, int32_t Dx, int32_t Dy) { Canvas.Rectangle({4 - Dx, 4 - Dy, 16 - Dx, 16 - Dy}); }},
    {"Circle", [](TCanvas& Canvas, int32_t Dx, int32_t Dy) { Canvas.Ellipse({2 - Dx, 3 - Dy, 18 - Dx, 19 - Dy}); }},
    {"Ellipse", [](TCanvas& Canvas, int32_t Dx, int32_t Dy) { Canvas.Ellipse({5 - Dx, 5 - Dy, 16 - Dx, 12 - Dy}); }},
    {"SteepLine",
     [](TCanvas& Canvas, int32_t Dx, int32_t Dy) {
         // With the offset (6, 7) this line starts at (-4, 12), off the small surface, so its
         // steps must still be counted from the true start and not from the first visible pixel.
         Canvas.MoveTo(2 - Dx, 19 - Dy);
         Canvas.LineTo(13 - Dx, 0 - Dy);
     }},
    {"ShallowLine",
     [](TCanvas& Canvas, int32_t Dx, int32_t Dy) {
         Canvas.MoveTo(19 - Dx, 4 - Dy);
         Canvas.LineTo(0 - Dx, 13 - Dy);
     }},
};

class ClippedTest : public testing::TestWithParam<TClippedCase> {};

TEST_P(ClippedTest, ShowsTheUnclippedPixelsInsideTheClipOnly) {
    TSurface Large(20, 20);
    TCanvasOn OnLarge(Large);
    OnLarge.Canvas.SetPenWidth(2);
    // The unshifted drawing is the reference. Its pen width has to match the one set on the small
    // canvas, or the comparison means nothing.
    GetParam().Draw(OnLarge.Canvas, 0, 0);

    TSurface Small(8, 6);
    TCanvasOn OnSmall(Small);
    OnSmall.Canvas.SetPenWidth(2);
    const TRect Clip{1, 1, 7, 5};
    OnSmall.Canvas.SetClipRect(Clip);
    GetParam().Draw(OnSmall.Canvas, 6, 7);  // the small surface shows the large one from (6, 7)

    for (int32_t Y = 0; Y < 6; ++Y)
        for (int32_t X = 0; X < 8; ++X) {
            // Columns 1 to 6 and rows 1 to 4 are inside, one pixel short of the surface on every
            // side, so drawing past the clip would land on real pixels and be seen.
            const bool InClip = X >= Clip.Left && X < Clip.Right && Y >= Clip.Top && Y < Clip.Bottom;
            EXPECT_EQ(Small.Pixel(X, Y), InClip ? Large.Pixel(X + 6, Y + 7) : Black) << X << "," << Y;
        }
}

INSTANTIATE_TEST_SUITE_P(Canvas, ClippedTest, testing::ValuesIn(ClippedCases),
                         [](const auto& Info) { return Info.param.Name; });

struct TCopyCase {
    std::string Name;
    TRect Dest;
    TRect SourceRect;
    TRect Clip;
    TPicture Expected;
};

void PrintTo(const TCopyCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

// The source is sampled under the centre of each destination pixel. Shrinking 4 x 3 to 2 x 1 puts
// the centres at columns 1 and 3 and row 1, which reads "Br". A clip does not change the scale: on
// the doubled picture, columns 3 to 5 still read source columns 1, 2 and 2. Pixels that map
// outside the source keep what the destination had, as with source column -1.
const std::vector<TCopyCase> CopyCases = {
    {"SameSize", {2, 1, 5, 3}, {1, 0, 4, 2}, Whole,
     {"########", "##gbw###", "##B.r###", "########", "########", "########"}},
    {"WholeSourceIntoTheCorner", {4, 3, 8, 6}, {0, 0, 4, 3}, Whole,
     {"########", "########", "########", "####rgbw", "####PB.r", "####bwgP"}},
    {"StretchedTwice", {0, 0, 4, 2}, {0, 0, 2, 1}, Whole,
     {"rrgg####", "rrgg####", "########", "########", "########", "########"}},
    {"ShrunkSamplesUnderThePixelCentres", {0, 0, 2, 1}, {0, 0, 4, 3}, Whole,
     {"Br######", "########", "########", "########", "########", "########"}},
    {"Clipped", {0, 0, 4, 3}, {0, 0, 4, 3}, {1, 1, 3, 3},
     {"########", "#B.#####", "#wg#####", "########", "########", "########"}},
    {"StretchedAndClipped", {0, 0, 8, 6}, {0, 0, 4, 3}, {3, 2, 6, 4},
     {"########", "########", "###B..##", "###B..##", "########", "########"}},
    {"NothingIsReadOutsideTheSource", {0, 0, 3, 2}, {-1, 1, 2, 3}, Whole,
     {"#PB#####", "#bw#####", "########", "########", "########", "########"}},
    {"StretchedPartlyOutsideTheSource", {0, 0, 4, 4}, {-1, 2, 1, 4}, Whole,
     {"##bb####", "##bb####", "########", "########", "########", "########"}},
    {"EmptySourceCopiesNothing", {0, 0, 2, 2}, {1, 1, 1, 3}, Whole,
     {"########", "########", "########", "########", "########", "########"}},
    {"EmptyDestCopiesNothing", {2, 2, 2, 5}, {0, 0, 2, 2}, Whole,
     {"########", "########", "########", "########", "########", "########"}},
};

class CopyRectTest : public testing::TestWithParam<TCopyCase> {};

TEST_P(CopyRectTest, CopiesThePicture) {
    TSurface Source(4, 3);
    Paint(Source, {"rgbw", "PB.r", "bwgP"});
    TSurface Dest(8, 6);
    // '#' does not occur in the source, so any pixel still showing it was not written, while a '.'
    // is a black pixel that was really copied.
    Dest.Fill(Legend.at('#'));
    TCanvas Canvas(Dest);
    Canvas.SetClipRect(GetParam().Clip);
    // The source canvas is a temporary that lives until this call returns. The clip set above
    // belongs to the destination canvas.
    Canvas.CopyRect(GetParam().Dest, TCanvas(Source), GetParam().SourceRect);
    EXPECT_EQ(PictureOf(Dest), Joined(GetParam().Expected));
}

INSTANTIATE_TEST_SUITE_P(Canvas, CopyRectTest, testing::ValuesIn(CopyCases),
                         [](const auto& Info) { return Info.param.Name; });
