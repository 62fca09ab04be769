// SPDX-License-Identifier: MIT
#include "ui/FrmMain.h"

#include "ui/Application.h"
#include "base/Errors.h"
#include "system/ProgramFiles.h"
#include "system/IniFile.h"
#include "system/MemoryBudget.h"
#include "system/ReplacingFile.h"
#include "base/Random.h"
#include "scene/Replay.h"
#include "scene/FrameCapture.h"
#include "scene/SceneSettings.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

namespace {

// The outer frame's top-left corner on the screen, and the size of the area inside the frame.
const QPoint FramePosition(93, 186);
const QSize ClientSize(812, 517);
const QSize DrawingArea(Scene::Width, Scene::Height);
const int FontPointSize = 8;
const int FirstTickInterval = 10;  // ms after the timer is first enabled
const int32_t MovieRate = 18;  // frames a second, with a scale of 1
const int32_t MovieScale = 1;

const QString RecordCaptions[2] = {"Record", "Stop"};

// Why recording stopped by itself, and what the movie holds.
std::string MemoryStopMessage(int32_t Frames) {
    const std::string Why = "Recording stopped: memory is running out. ";
    if (Frames == 0) return Why + "No movie was written.";
    return Why + MovieFileName + " holds " + std::to_string(Frames) + (Frames == 1 ? " frame." : " frames.");
}

// Slider positions per unit of each scaled parameter.
const double SpeedRangeScale = SliderSettings[1].Scale;
const double HeatScale = SliderSettings[3].Scale;
const double DampingScale = SliderSettings[4].Scale;
const double GravityConstantScale = SliderSettings[5].Scale;

// Fractions as the labels show them: up to 15 significant digits, no trailing zeros.
QString FractionText(double Value) {
    return QLocale().toString(Value, 'g', 15);
}

// A fraction's slider and label follow its value; the slider already stands there, so it stays quiet.
void ShowFraction(QSlider* Slider, QLabel* Label, double Value, double Scale) {
    Slider->setValue(RoundToInt32(Value * Scale));
    Label->setText(FractionText(Value));
}

QLabel* MakeLabel(QWidget* Parent, int Left, int Top, const QString& Caption) {
    auto* Label = new QLabel(Caption, Parent);
    Label->move(Left, Top);
    Label->adjustSize();
    return Label;
}

// A value label keeps its box and aligns its text to the right edge.
QLabel* MakeValueLabel(QWidget* Parent, int Left, int Top) {
    auto* Label = new QLabel("1000", Parent);
    Label->setGeometry(Left, Top, 64, 13);
    Label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return Label;
}

// Setting is the slider's entry in the settings table, which gives its range.
QSlider* MakeSlider(QWidget* Parent, int Top, const TSliderSetting& Setting, int TickInterval) {
    auto* Slider = new QSlider(Qt::Horizontal, Parent);
    Slider->setGeometry(8, Top, 150, 45);
    Slider->setRange(Setting.Min, Setting.Max);  // the range clamps the position to Min, the design position
    Slider->setTickPosition(QSlider::TicksBelow);
    Slider->setTickInterval(TickInterval);
    Slider->setPageStep(10);
    Slider->setSingleStep(1);
    return Slider;
}

QPushButton* MakeButton(QWidget* Parent, int Left, const QString& Caption) {
    auto* Button = new QPushButton(Caption, Parent);
    Button->setGeometry(Left, 488, 121, 25);
    return Button;
}

// Each slider and its change handler, in the order of the settings file's keys.
struct TSliderBinding {
    QSlider* TFormBalls::*Slider;
    void (TFormBalls::*Change)();
};

const TSliderBinding SliderBindings[] = {
    {&TFormBalls::TrackBarBallCount, &TFormBalls::TrackBarBallCountChange},
    {&TFormBalls::TrackBarSpeedRange, &TFormBalls::TrackBarSpeedRangeChange},
    {&TFormBalls::TrackBarSizeRange, &TFormBalls::TrackBarSizeRangeChange},
    {&TFormBalls::TrackBarHeat, &TFormBalls::TrackBarHeatChange},
    {&TFormBalls::TrackBarDamping, &TFormBalls::TrackBarDampingChange},
    {&TFormBalls::TrackBarGravConst, &TFormBalls::TrackBarGravConstChange},
};
static_assert(std::size(SliderBindings) == SliderSettings.size());

} // namespace

TPaintBox::TPaintBox(QWidget* Parent, std::function<void()> OnPaint)
    : QWidget(Parent), FSurface(DrawingArea.width(), DrawingArea.height()), FOnPaint(std::move(OnPaint)) {
    setGeometry(QRect(QPoint(0, 0), DrawingArea));
    // Every paint covers its whole rectangle, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPaintBox::paintEvent(QPaintEvent* Event) {
    // The edge of our paint handler; its error box opens once the paint is over.
    try {
        FOnPaint();
    } catch (...) {
        ReportExceptionLater();
    }
    const QRect Area = Event->rect();
    const QImage Picture(reinterpret_cast<const uchar*>(FSurface.Bits()), FSurface.Width(), FSurface.Height(),
                         FSurface.Width() * 4, QImage::Format_RGB32);
    QPainter(this).drawImage(Area, Picture, Area);
}

TFormBalls::TFormBalls() : QWidget(nullptr), FMemoryBudget(AvailableMemory) {
    CreateControls();
    FormCreate();
}

TFormBalls::~TFormBalls() {
    FormDestroy();
}

// Layout

void TFormBalls::CreateControls() {
    setWindowTitle("FormBalls");
    setFont(QFont("Sans Serif", FontPointSize));
    // move places the frame that the window manager adds; without one, frame and client coincide.
    move(FramePosition);
    // A fixed size: no sizing border.
    setFixedSize(ClientSize);

    Timer1 = new QTimer(this);
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(FirstTickInterval);
    connect(Timer1, &QTimer::timeout, this, Guarded(this, &TFormBalls::Timer1Timer));

    PanelBalls = new QFrame(this);
    PanelBalls->setGeometry(2, 2, 640, 480);
    PaintBox = new TPaintBox(PanelBalls, [this] { PaintBoxPaint(); });

    BitBtnExit = MakeButton(this, 8, "E&xit");
    connect(BitBtnExit, &QPushButton::clicked, this, Guarded(this, &TFormBalls::BitBtnExitClick));
    BitBtnReset = MakeButton(this, 136, "&Reset");
    connect(BitBtnReset, &QPushButton::clicked, this, Guarded(this, &TFormBalls::BitBtnResetClick));
    SpeedButtonRecord = MakeButton(this, 264, "Rec/Stop");
    SpeedButtonRecord->setCheckable(true);
    SpeedButtonRecord->setFocusPolicy(Qt::NoFocus);
    connect(SpeedButtonRecord, &QPushButton::clicked, this, Guarded(this, &TFormBalls::SpeedButtonRecordClick));
    LabelFrameCounter = MakeLabel(this, 416, 496, "0");

    CreateParameterControls();
}

void TFormBalls::CreateParameterControls() {
    PanelMain = new QFrame(this);
    PanelMain->setGeometry(645, 0, 167, 517);
    PanelMain->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    Label1 = MakeLabel(PanelMain, 8, 16, "Ball count");
    LabelBallCount = MakeValueLabel(PanelMain, 88, 16);
    TrackBarBallCount = MakeSlider(PanelMain, 32, SliderSettings[0], 20);
    Label2 = MakeLabel(PanelMain, 8, 80, "Initial speed variation");
    TrackBarSpeedRange = MakeSlider(PanelMain, 96, SliderSettings[1], 10);
    Label7 = MakeLabel(PanelMain, 8, 144, "Size variation");
    LabelSizeVariation = MakeValueLabel(PanelMain, 88, 144);
    TrackBarSizeRange = MakeSlider(PanelMain, 160, SliderSettings[2], 10);
    Label4 = MakeLabel(PanelMain, 8, 208, "Heat");
    LabelHeat = MakeValueLabel(PanelMain, 88, 208);
    TrackBarHeat = MakeSlider(PanelMain, 224, SliderSettings[3], 10);
    Label5 = MakeLabel(PanelMain, 8, 272, "Damping");
    LabelDamping = MakeValueLabel(PanelMain, 88, 272);
    TrackBarDamping = MakeSlider(PanelMain, 288, SliderSettings[4], 10);
    Label6 = MakeLabel(PanelMain, 8, 336, "Gravity constant");
    LabelGravityConstant = MakeValueLabel(PanelMain, 88, 336);
    TrackBarGravConst = MakeSlider(PanelMain, 352, SliderSettings[5], 10);

    for (const TSliderBinding& Binding : SliderBindings)
        connect(this->*Binding.Slider, &QSlider::valueChanged, this, Guarded(this, Binding.Change));
}

// Window events

void TFormBalls::showEvent(QShowEvent* Event) {
    // Restoring a minimised window is no new showing.
    if (!Event->spontaneous()) RunHandler([this] { FormShow(); });
}

void TFormBalls::hideEvent(QHideEvent* Event) {
    if (!Event->spontaneous()) RunHandler([this] { FormHide(); });
}

void TFormBalls::closeEvent(QCloseEvent*) {
    RunHandler([this] { FormClose(); });
}

void TFormBalls::FormCreate() {
    FRecording = true;
    SetRecording(false);
    FFrames = std::make_unique<TBitmapList>();
    SeedRandom();
    // The run creates the worm, then the world, with a restart marked.
    FRun = std::make_unique<TSceneRun>();
    TakePicture();
}

void TFormBalls::FormShow() {
    ApplyWormSettings();
    LoadSettings();
    Timer1->start();
    ResetWorld();
}

void TFormBalls::FormHide() {
    Timer1->stop();
    FRun->MarkRestart();
}

void TFormBalls::FormDestroy() {
    FReplay.reset();
    FFrames.reset();
    FPicture.reset();
    // The world goes first, then the worm.
    FRun.reset();
}

void TFormBalls::FormClose() {
    SaveSettings();
}

void TFormBalls::BitBtnExitClick() {
    if (FRecording) SaveMovie();
    close();
}

void TFormBalls::BitBtnResetClick() {
    ResetWorld();
}

// Animation cycle

void TFormBalls::ApplyWormSettings() {
    FRun->FitArea(PaintBox->width(), PaintBox->height());
}

void TFormBalls::ResetWorld() {
    FRun->Reset(Settings());
    TakePicture();
    PaintBox->update();
}

// A new population and, with it, a new worm genome.
void TFormBalls::Repopulate() {
    FRun->Restart();
}

void TFormBalls::Timer1Timer() {
    if (FRun->RestartPending()) {
        Repopulate();
        Timer1->setInterval(Scene::TickInterval);
    }
    AdvanceFrame();
    LabelFrameCounter->setText(QString::number(FFrames->Count()));
    LabelFrameCounter->adjustSize();
}

void TFormBalls::AdvanceFrame() {
    FRun->Advance();
    TakePicture();
    PaintBox->update();
}

// The tick's picture, with its random circle colours, taken once however often it is painted.
void TFormBalls::TakePicture() {
    FPicture.emplace(FRun->TakePicture());
}

void TFormBalls::PaintBoxPaint() {
    DrawScene(PaintBox->Surface());
    if (!FRecording) return;
    const int64_t FrameBytes = int64_t{PaintBox->width()} * PaintBox->height();
    if (TBitmapList::NextFrameFits(FMemoryBudget(), FrameBytes))
        AddFrame();
    else
        // The save and its message come as the next event, once this paint is shown.
        QMetaObject::invokeMethod(this, Guarded(this, &TFormBalls::StopRecordingForMemory), Qt::QueuedConnection);
}

void TFormBalls::DrawScene(TSurface& Surface) {
    FPicture->Paint(Surface);
}

// Parameters

void TFormBalls::SetBallCount(int32_t Value) {
    FBallCount = Value;
    TrackBarBallCount->setValue(Value);
    LabelBallCount->setText(QString::number(Value));
    // The next restart, on the next tick after a reset, takes this many balls.
    FRun->SetSettings(Settings());
}

void TFormBalls::SetSpeedRange(double Value) {
    FSpeedRange = Value;
    TrackBarSpeedRange->setValue(RoundToInt32(Value * SpeedRangeScale));
}

void TFormBalls::SetSizeRange(int32_t Value) {
    FSizeRange = Value;
    TrackBarSizeRange->setValue(Value);
    LabelSizeVariation->setText(QString::number(Value));
}

void TFormBalls::SetHeat(double Value) {
    FHeat = Value;
    ShowFraction(TrackBarHeat, LabelHeat, Value, HeatScale);
    FRun->SetSettings(Settings());
}

void TFormBalls::SetDamping(double Value) {
    FDamping = Value;
    ShowFraction(TrackBarDamping, LabelDamping, Value, DampingScale);
    FRun->SetSettings(Settings());
}

void TFormBalls::SetGravityConstant(double Value) {
    FGravityConstant = Value;
    ShowFraction(TrackBarGravConst, LabelGravityConstant, Value, GravityConstantScale);
    FRun->SetSettings(Settings());
}

TSceneSettings TFormBalls::Settings() const {
    return {FBallCount, FSpeedRange, FSizeRange, FHeat, FDamping, FGravityConstant};
}

void TFormBalls::TrackBarBallCountChange() {
    SetBallCount(TrackBarBallCount->value());
}

void TFormBalls::TrackBarSpeedRangeChange() {
    SetSpeedRange(TrackBarSpeedRange->value() / SpeedRangeScale);
}

void TFormBalls::TrackBarSizeRangeChange() {
    SetSizeRange(TrackBarSizeRange->value());
}

void TFormBalls::TrackBarHeatChange() {
    SetHeat(TrackBarHeat->value() / HeatScale);
}

void TFormBalls::TrackBarDampingChange() {
    SetDamping(TrackBarDamping->value() / DampingScale);
}

void TFormBalls::TrackBarGravConstChange() {
    SetGravityConstant(TrackBarGravConst->value() / GravityConstantScale);
}

// Settings file

void TFormBalls::LoadSettings() {
    TSliderPositions Shown;
    for (size_t I = 0; I < SliderSettings.size(); ++I) Shown[I] = (this->*SliderBindings[I].Slider)->value();
    const TSliderPositions Read = ReadSliderPositions(TIniFile(GetIniFileToRead()), Shown);
    for (size_t I = 0; I < SliderSettings.size(); ++I) {
        QSlider* Slider = this->*SliderBindings[I].Slider;
        {
            // The handler runs exactly once below, whether or not the position changes.
            const QSignalBlocker Quiet(Slider);
            Slider->setValue(Read[I]);
        }
        (this->*SliderBindings[I].Change)();
    }
}

void TFormBalls::SaveSettings() {
    CreateIniFolder();
    TIniFile::TIntegers Positions;
    for (size_t I = 0; I < SliderSettings.size(); ++I)
        Positions.emplace_back(SliderSettings[I].Key, (this->*SliderBindings[I].Slider)->value());
    TIniFile(GetIniFileName()).WriteIntegers(SettingsSection, Positions);
}

// Recording

void TFormBalls::SetRecording(bool Value) {
    if (Value == FRecording) return;
    ShowRecording(Value);
    if (Value) {
        ClearFrames();
        // The replay starts from the run as it is now, and from a picture of its own.
        FReplay = std::make_unique<TReplayRecorder>(*FRun, SystemSeed());
        TakePicture();
        return;
    }
    try {
        SaveMovie();
    } catch (...) {
        // Recording goes on with every frame held, so that Stop or Exit saves them once there is room.
        ShowRecording(true);
        throw;
    }
}

void TFormBalls::ShowRecording(bool Value) {
    FRecording = Value;
    SpeedButtonRecord->setChecked(Value);
    SpeedButtonRecord->setText(RecordCaptions[Value]);
    QPalette Colours = SpeedButtonRecord->palette();
    Colours.setColor(QPalette::ButtonText, Value ? palette().color(QPalette::WindowText) : QColor(Qt::red));
    SpeedButtonRecord->setPalette(Colours);
}

void TFormBalls::SpeedButtonRecordClick() {
    SetRecording(SpeedButtonRecord->isChecked());
}

void TFormBalls::ClearFrames() {
    if (FFrames) FFrames->Clear();
    FReplay.reset();
}

void TFormBalls::SaveMovie() {
    // Nothing recorded: no movie, and no replay of it.
    if (!FFrames || FFrames->Count() <= 0) return ClearFrames();
    const std::string Folder = GetMovieFolder();
    // Written before the movie and put in place after it, so that a failure keeps both unsaved.
    try {
        TReplacingFile Replay(JoinPath({Folder, ReplayFileName}));
        Replay.Write(SaveReplay(FReplay->Replay()));
        WriteAviFile(JoinPath({Folder, MovieFileName}), *FFrames, MovieRate, MovieScale);
        Replay.Commit();
    } catch (const EFileNotReplaced& Error) {
        throw Exception("Could not write replay " + JoinPath({Folder, ReplayFileName}) + ": " + Error.Reason());
    }
    ClearFrames();
}

// The frame as painted, held in the list, its digest in the replay.
void TFormBalls::AddFrame() {
    auto Frame = CaptureFrame();
    const TFrameDigest Digest = DigestOf(*Frame);
    FFrames->Add(std::move(Frame));
    FReplay->AddFrame(Digest);
}

// Stops as the Stop button does, writing the movie, then says why and what it holds.
void TFormBalls::StopRecordingForMemory() {
    if (!FRecording) return;
    const int32_t Frames = FFrames->Count();
    SetRecording(false);
    throw Exception(MemoryStopMessage(Frames));
}

// An 8-bit copy of the drawing area as last painted.
std::unique_ptr<TBitmap> TFormBalls::CaptureFrame() {
    auto Frame = MakeFrame(PaintBox->width(), PaintBox->height());
    CaptureInto(*Frame, PaintBox->Surface());
    return Frame;
}
