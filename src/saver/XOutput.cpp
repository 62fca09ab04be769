// SPDX-License-Identifier: MIT
#include "saver/XOutput.h"

#include "base/Errors.h"
#include "scene/Scene.h"

#include <X11/Xutil.h>
#include <X11/extensions/render.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

// The box's pixels are 32-bit words 0xFFRRGGBB; the pictures take them as they are.
static_assert(std::endian::native == std::endian::little, "pixels are copied as little-endian words");

namespace {

const char* const Title = "tumblewisp-saver";
constexpr unsigned long RedMask = 0xFF0000;
constexpr unsigned long GreenMask = 0x00FF00;
constexpr unsigned long BlueMask = 0x0000FF;
constexpr int PixelBits = 32;
constexpr int TextMargin = 6;
constexpr int OwnerOnly = 0600;
// A band of a frame: 8 MB of pixels, which a server touching them for the first time takes some
// tens of milliseconds over, so a stop request waits for one band and never for a whole frame.
constexpr int64_t BandPixels = int64_t{1} << 21;

// What the error handler saw. Xlib calls it inside its own calls, where nothing may throw, so the
// errors are kept here and raised by the next Show.
bool Trapping = false;
bool TrappedError = false;
bool TargetGone = false;
std::string FirstError;
// RENDER's first error code on this display, once it is used.
int RenderErrors = -1;

int OnXError(Display* Display, XErrorEvent* Error) {
    if (Trapping) {
        TrappedError = true;
    } else if (Error->error_code == BadWindow || Error->error_code == BadDrawable
               || (RenderErrors >= 0 && Error->error_code == RenderErrors + BadPicture)) {
        // Only the target and its picture can vanish: the saver's pixmaps and pictures are its own.
        TargetGone = true;
    } else if (FirstError.empty()) {
        char Text[256];
        XGetErrorText(Display, Error->error_code, Text, sizeof Text);
        FirstError = std::string("X error: ") + Text;
    }
    return 0;
}

// Xlib ends the process when this returns; it ends it here with the saver's own words.
int OnIOError(Display*) {
    static const char Message[] = "tumblewisp-saver: lost the connection to the X server\n";
    [[maybe_unused]] const ssize_t Written = write(STDERR_FILENO, Message, sizeof Message - 1);
    _exit(EXIT_FAILURE);
}

// Runs Request and waits for the server's answer; true when it raised no error.
template <typename TRequest>
bool WithoutErrors(Display* Display, TRequest Request) {
    Trapping = true;
    TrappedError = false;
    Request();
    XSync(Display, False);
    Trapping = false;
    return !TrappedError;
}

// The rows of Width pixels in a band, a multiple of Multiple.
int BandRows(int Width, int Multiple) {
    return static_cast<int>(std::max<int64_t>(1, BandPixels / (int64_t{std::max(Width, 1)} * Multiple))) * Multiple;
}

std::string Hex(unsigned long Id) {
    char Text[32];
    std::snprintf(Text, sizeof Text, "0x%lx", Id);
    return Text;
}

} // namespace

TXImage::TXImage(Display* Display, Visual* Visual, int Depth, int Width, int Height) : FDisplay(Display) {
    if (XShmQueryExtension(FDisplay)) AttachShared(Visual, Depth, Width, Height);
    if (!FImage) CreatePlain(Visual, Depth, Width, Height);
    if (FImage->bits_per_pixel != PixelBits) {
        Release();
        throw Exception("the window's pixels are not 32 bits wide");
    }
}

TXImage::~TXImage() {
    Release();
}

void TXImage::Release() {
    if (!FImage) return;
    if (FShared) {
        XShmDetach(FDisplay, &FSegment);
        XSync(FDisplay, False);
        shmdt(FSegment.shmaddr);
        FImage->data = nullptr;
    }
    XDestroyImage(FImage);
    FImage = nullptr;
}

void TXImage::AttachShared(Visual* Visual, int Depth, int Width, int Height) {
    XImage* Image = XShmCreateImage(FDisplay, Visual, Depth, ZPixmap, nullptr, &FSegment, Width, Height);
    if (!Image) return;
    const size_t Size = static_cast<size_t>(Image->bytes_per_line) * Height;
    FSegment.shmid = shmget(IPC_PRIVATE, Size, IPC_CREAT | OwnerOnly);
    void* Address = FSegment.shmid < 0 ? reinterpret_cast<void*>(-1) : shmat(FSegment.shmid, nullptr, 0);
    const bool Mapped = Address != reinterpret_cast<void*>(-1);
    FSegment.shmaddr = Image->data = Mapped ? static_cast<char*>(Address) : nullptr;
    FSegment.readOnly = False;
    // A server on another machine cannot reach the segment and says so with an error.
    const bool Attached = Mapped && WithoutErrors(FDisplay, [&] { XShmAttach(FDisplay, &FSegment); });
    // Marked for removal at once, the segment goes when the server and the saver have both let go.
    if (FSegment.shmid >= 0) shmctl(FSegment.shmid, IPC_RMID, nullptr);
    if (!Attached) {
        if (Mapped) shmdt(Address);
        Image->data = nullptr;
        XDestroyImage(Image);
        return;
    }
    FImage = Image;
    FShared = true;
}

void TXImage::CreatePlain(Visual* Visual, int Depth, int Width, int Height) {
    FImage = XCreateImage(FDisplay, Visual, Depth, ZPixmap, 0, nullptr, Width, Height, PixelBits, 0);
    if (!FImage) throw std::bad_alloc();
    // Xlib reorders the bytes on the way when the server wants them the other way round.
    FImage->byte_order = LSBFirst;
    FImage->data = static_cast<char*>(std::calloc(static_cast<size_t>(FImage->bytes_per_line), Height));
    if (!FImage->data) {
        XDestroyImage(FImage);
        FImage = nullptr;
        throw std::bad_alloc();
    }
}

void TXImage::Put(Drawable Target, GC Gc, int Left, int Top, int FirstRow, int EndRow) {
    const auto Width = static_cast<unsigned>(FImage->width);
    const auto Rows = static_cast<unsigned>(EndRow - FirstRow);
    if (FShared)
        XShmPutImage(FDisplay, Target, Gc, FImage, 0, FirstRow, Left, Top + FirstRow, Width, Rows, False);
    else
        XPutImage(FDisplay, Target, Gc, FImage, 0, FirstRow, Left, Top + FirstRow, Width, Rows);
}

TXServerBox::TXServerBox(Display* Display, Drawable Window, int Depth, XRenderPictFormat* Format, int Width,
                         int Height)
    : FDisplay(Display), FWidth(Width), FHeight(Height),
      FPixels(XCreatePixmap(Display, Window, static_cast<unsigned>(Width), static_cast<unsigned>(Height),
                            static_cast<unsigned>(Depth))),
      FPicture(XRenderCreatePicture(Display, FPixels, Format, 0, nullptr)) {
    // Each window pixel takes the box pixel it falls in: whole blocks, no blending.
    XRenderSetPictureFilter(FDisplay, FPicture, FilterNearest, nullptr, 0);
}

TXServerBox::~TXServerBox() {
    XRenderFreePicture(FDisplay, FPicture);
    XFreePixmap(FDisplay, FPixels);
}

void TXServerBox::DrawEnlarged(Picture Target, int Enlarge, int Left, int Top, int FirstRow, int EndRow) {
    if (Enlarge != FEnlarge) {
        // Window point (x, y) shows box point (x, y) / Enlarge: an affine transform, which the
        // server scales on its fast path. Rounded to 16.16 fixed point, 1 / Enlarge still picks the
        // right box pixel for every window pixel of any layout's picture (an 8K screen's at most).
        const auto Scale = static_cast<XFixed>(std::lround(65536.0 / Enlarge));
        XTransform Shrink{{{Scale, 0, 0}, {0, Scale, 0}, {0, 0, XDoubleToFixed(1)}}};
        XRenderSetPictureTransform(FDisplay, FPicture, &Shrink);
        FEnlarge = Enlarge;
    }
    // The source's point is the window's, before the transform: a band starts at its own row.
    XRenderComposite(FDisplay, PictOpSrc, FPicture, 0, Target, 0, FirstRow, 0, 0, Left, Top + FirstRow,
                     static_cast<unsigned>(FWidth * Enlarge), static_cast<unsigned>(EndRow - FirstRow));
}

TXOutput::TXOutput(const TSaverOptions& Options) : FDisplay(XOpenDisplay(nullptr)) {
    if (!FDisplay) {
        const char* Name = std::getenv("DISPLAY");
        throw Exception(std::string("cannot open display \"") + (Name ? Name : "") + "\"");
    }
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnIOError);
    try {
        FWindow = TargetWindow(Options);
        XWindowAttributes Attributes;
        if (!XGetWindowAttributes(FDisplay, FWindow, &Attributes))
            throw Exception("there is no window " + Hex(FWindow));
        if (Attributes.c_class == InputOnly)
            throw Exception("window " + Hex(FWindow) + " is an input-only window: it shows no picture");
        const Visual* Visual = Attributes.visual;
        if (Visual->c_class != TrueColor || Visual->red_mask != RedMask || Visual->green_mask != GreenMask
            || Visual->blue_mask != BlueMask)
            throw Exception("window " + Hex(FWindow) + " does not show 24-bit TrueColor");
        FVisual = Attributes.visual;
        FDepth = Attributes.depth;
        FWidth = Attributes.width;
        FHeight = Attributes.height;
        // Only what every client may ask for: no input, so keyboard and mouse stay with their owners.
        XSelectInput(FDisplay, FWindow, StructureNotifyMask);
        FGc = XCreateGC(FDisplay, FWindow, 0, nullptr);
        XSetForeground(FDisplay, FGc, RedMask | GreenMask | BlueMask);
        XSetBackground(FDisplay, FGc, 0);
        PrepareEnlarging();
        if (FOwnWindow) XMapWindow(FDisplay, FWindow);
        XSync(FDisplay, False);
        if (TargetGone) throw Exception("there is no window " + Hex(FWindow));
    } catch (...) {
        XCloseDisplay(FDisplay);
        throw;
    }
}

TXOutput::~TXOutput() {
    FImageBox.reset();
    FImage.reset();
    FServerBox.reset();
    if (FWindowPicture) XRenderFreePicture(FDisplay, FWindowPicture);
    if (FGc) XFreeGC(FDisplay, FGc);
    if (FOwnWindow && !FClosed) XDestroyWindow(FDisplay, FWindow);
    XCloseDisplay(FDisplay);
}

Window TXOutput::TargetWindow(const TSaverOptions& Options) {
    switch (Options.Target) {
    case TTarget::GivenWindow: return Options.WindowId;
    case TTarget::Root: return DefaultRootWindow(FDisplay);
    case TTarget::OwnWindow: break;
    // Layer surfaces are Wayland's: the command line never sends them here.
    case TTarget::Background:
    case TTarget::Overlay:
    case TTarget::Idle: break;
    }
    return CreateOwnWindow();
}

Window TXOutput::CreateOwnWindow() {
    const int Screen = DefaultScreen(FDisplay);
    const Window Own = XCreateSimpleWindow(FDisplay, RootWindow(FDisplay, Screen), 0, 0, Scene::Width,
                                           Scene::Height, 0, BlackPixel(FDisplay, Screen),
                                           BlackPixel(FDisplay, Screen));
    FOwnWindow = true;
    XStoreName(FDisplay, Own, Title);
    XClassHint Class{const_cast<char*>(Title), const_cast<char*>(Title)};
    XSetClassHint(FDisplay, Own, &Class);
    FDeleteWindow = XInternAtom(FDisplay, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(FDisplay, Own, &FDeleteWindow, 1);
    return Own;
}

void TXOutput::PrepareEnlarging() {
    int Events = 0;
    int Errors = 0;
    if (!XRenderQueryExtension(FDisplay, &Events, &Errors)) return;
    FFormat = XRenderFindVisualFormat(FDisplay, FVisual);
    if (!FFormat) return;
    RenderErrors = Errors;
    FWindowPicture = XRenderCreatePicture(FDisplay, FWindow, FFormat, 0, nullptr);
}

int TXOutput::ConnectionFd() const {
    return ConnectionNumber(FDisplay);
}

bool TXOutput::HandleEvents() {
    while (XPending(FDisplay)) {
        XEvent Event;
        XNextEvent(FDisplay, &Event);
        if (Event.type == ConfigureNotify && Event.xconfigure.window == FWindow) {
            FWidth = Event.xconfigure.width;
            FHeight = Event.xconfigure.height;
        } else if (Event.type == DestroyNotify && Event.xdestroywindow.window == FWindow) {
            FClosed = true;
        } else if (Event.type == ClientMessage && FOwnWindow
                   && static_cast<Atom>(Event.xclient.data.l[0]) == FDeleteWindow) {
            FClosed = true;
        }
    }
    return !FClosed && !TargetGone;
}

TXImage& TXOutput::Image(int Width, int Height) {
    if (!FImage || FImage->Width() != Width || FImage->Height() != Height) {
        FImageBox.reset();
        FImage.reset();
        FImage = std::make_unique<TXImage>(FDisplay, FVisual, FDepth, Width, Height);
        FFreshPictures = true;
    }
    return *FImage;
}

bool TXOutput::HandsOverBox(const TSceneLayout& Layout) const {
    return Layout.Reduce == 1 && (Layout.Enlarge == 1 || ServerEnlarges());
}

TSurface& TXOutput::Box(const TSceneLayout& Layout) {
    if (HandsOverBox(Layout)) {
        FOwnBox.reset();
        TXImage& Shown = Image(Layout.BoxWidth, Layout.BoxHeight);
        // Rows of 32-bit pixels end on a 32-bit boundary: the picture's rows lie back to back.
        auto* Pixels = reinterpret_cast<uint32_t*>(Shown.Data());
        if (!FImageBox) FImageBox = std::make_unique<TSurface>(Shown.Width(), Shown.Height(), Pixels);
        return *FImageBox;
    }
    if (!FOwnBox || FOwnBox->Width() != Layout.BoxWidth || FOwnBox->Height() != Layout.BoxHeight)
        FOwnBox = std::make_unique<TSurface>(Layout.BoxWidth, Layout.BoxHeight);
    return *FOwnBox;
}

TXServerBox& TXOutput::ServerBox(int Width, int Height) {
    if (!FServerBox || FServerBox->Width() != Width || FServerBox->Height() != Height) {
        FServerBox.reset();
        FServerBox = std::make_unique<TXServerBox>(FDisplay, FWindow, FDepth, FFormat, Width, Height);
        FFreshPictures = true;
    }
    return *FServerBox;
}

void TXOutput::Show(const TSceneLayout& Layout, const std::string& Overlay, const TStopCheck& Stopped) {
    const bool ServerEnlarging = Layout.Enlarge > 1 && ServerEnlarges();
    if (ServerEnlarging)
        FImage->Put(ServerBox(FImage->Width(), FImage->Height()).Pixels(), FGc, 0, 0, 0, FImage->Height());
    else if (!HandsOverBox(Layout))
        Image(Layout.PictureWidth(), Layout.PictureHeight());  // the picture the box is scaled into
    // Whole box rows, so that each band is enlarged from its own.
    const int Rows = FFreshPictures ? BandRows(Layout.PictureWidth(), Layout.Enlarge) : Layout.PictureHeight();
    for (int Row = 0; Row < Layout.PictureHeight(); Row += Rows) {
        const int End = std::min(Row + Rows, Layout.PictureHeight());
        if (ServerEnlarging) {
            FServerBox->DrawEnlarged(FWindowPicture, Layout.Enlarge, Layout.Left, Layout.Top, Row, End);
        } else {
            if (!HandsOverBox(Layout)) ScaleRows(Layout, Row, End);
            FImage->Put(FWindow, FGc, Layout.Left, Layout.Top, Row, End);
        }
        if (StopAfterServer(Stopped)) return;
    }
    if (FillAround(Layout, Stopped)) return;
    if (!Overlay.empty())
        XDrawImageString(FDisplay, FWindow, FGc, TextMargin, FHeight - TextMargin, Overlay.data(),
                         static_cast<int>(Overlay.size()));
    XSync(FDisplay, False);
    FFreshPictures = false;
    if (!FirstError.empty()) throw Exception(FirstError);
}

void TXOutput::ScaleRows(const TSceneLayout& Layout, int FirstRow, int EndRow) {
    const int BoxTop = FirstRow * Layout.Reduce / Layout.Enlarge;
    const int BoxBottom = EndRow * Layout.Reduce / Layout.Enlarge;
    const TSurface Band(Layout.BoxWidth, BoxBottom - BoxTop,
                        FOwnBox->Bits() + static_cast<size_t>(BoxTop) * static_cast<size_t>(Layout.BoxWidth));
    TSceneLayout BandLayout = Layout;
    BandLayout.BoxHeight = BoxBottom - BoxTop;
    ShowScaled(Band, BandLayout, FImage->Data() + FImage->BytesPerLine() * static_cast<size_t>(FirstRow),
               FImage->BytesPerLine());
}

// Black in the strips of the window around the picture; the server clips what lies off screen.
bool TXOutput::FillAround(const TSceneLayout& Layout, const TStopCheck& Stopped) {
    const int Left = Layout.Left;
    const int Top = Layout.Top;
    const int Right = Left + Layout.PictureWidth();
    const int Bottom = Top + Layout.PictureHeight();
    XSetForeground(FDisplay, FGc, 0);
    const bool Ended = FillInBands(0, 0, FWidth, Top, Stopped) || FillInBands(0, Bottom, FWidth, FHeight, Stopped)
                       || FillInBands(0, Top, Left, Bottom, Stopped)
                       || FillInBands(Right, Top, FWidth, Bottom, Stopped);
    XSetForeground(FDisplay, FGc, RedMask | GreenMask | BlueMask);
    return Ended;
}

bool TXOutput::FillInBands(int Left, int Top, int Right, int Bottom, const TStopCheck& Stopped) {
    if (Left >= Right) return false;
    const int Rows = FFreshPictures ? BandRows(Right - Left, 1) : Bottom - Top;
    for (int Row = Top; Row < Bottom; Row += Rows) {
        XFillRectangle(FDisplay, FWindow, FGc, Left, Row, static_cast<unsigned>(Right - Left),
                       static_cast<unsigned>(std::min(Rows, Bottom - Row)));
        if (StopAfterServer(Stopped)) return true;
    }
    return false;
}

bool TXOutput::StopAfterServer(const TStopCheck& Stopped) {
    if (!FFreshPictures) return false;
    XSync(FDisplay, False);
    return Stopped();
}
