// SPDX-License-Identifier: MIT
#pragma once
// The main window: the drawing area, the parameter sliders and the animation cycle.

#include "balls/Balls.h"
#include "gfx/Canvas.h"
#include "scene/Replay.h"
#include "scene/Scene.h"
#include "worms/Worms.h"
#include "movie/mk_avi.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

// The movie's name in the movie folder, and the name of the replay written beside it.
inline constexpr const char* MovieFileName = "tmp.avi";
inline constexpr const char* ReplayFileName = "tmp.replay";

class QFrame;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

// The drawing area. Each paint is composed on an off-screen surface, then shown in one copy, so
// nothing flickers and the picture stays at hand after the paint.
class TPaintBox : public QWidget {
public:
    TPaintBox(QWidget* Parent, std::function<void()> OnPaint);

    TSurface& Surface() { return FSurface; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    TSurface FSurface;
    std::function<void()> FOnPaint;
};

class TFormBalls : public QWidget {
public:
    TFormBalls();
    ~TFormBalls() override;

    // Controls, owned by the window.
    QTimer* Timer1;
    QFrame* PanelBalls;
    TPaintBox* PaintBox;
    QPushButton* BitBtnExit;
    QPushButton* BitBtnReset;
    QLabel* LabelFrameCounter;
    QPushButton* SpeedButtonRecord;
    QFrame* PanelMain;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QSlider* TrackBarBallCount;
    QSlider* TrackBarSpeedRange;
    QSlider* TrackBarHeat;
    QSlider* TrackBarDamping;
    QSlider* TrackBarGravConst;
    QSlider* TrackBarSizeRange;
    QLabel* LabelBallCount;
    QLabel* LabelSizeVariation;
    QLabel* LabelHeat;
    QLabel* LabelDamping;
    QLabel* LabelGravityConstant;

    // Event handlers.
    void FormCreate();
    void FormShow();
    void FormHide();
    void FormDestroy();
    void FormClose();
    void Timer1Timer();
    void PaintBoxPaint();
    void BitBtnExitClick();
    void BitBtnResetClick();
    void SpeedButtonRecordClick();
    void TrackBarBallCountChange();
    void TrackBarSpeedRangeChange();
    void TrackBarSizeRangeChange();
    void TrackBarHeatChange();
    void TrackBarDampingChange();
    void TrackBarGravConstChange();

    const TBalls& Balls() const { return FRun->Balls(); }
    const TWorm& Worm() const { return FRun->Worm(); }
    const TBitmapList& Frames() const { return *FFrames; }
    // Where the recording's memory guard learns how many bytes are still free; tests give their own.
    void SetMemoryBudget(std::function<int64_t()> Budget) { FMemoryBudget = std::move(Budget); }

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void CreateControls();
    void CreateParameterControls();

    void ApplyWormSettings();
    void ResetWorld();
    void Repopulate();
    void AdvanceFrame();
    void DrawScene(TSurface& Surface);
    void TakePicture();

    void SetBallCount(int32_t Value);
    void SetSpeedRange(double Value);
    void SetSizeRange(int32_t Value);
    void SetHeat(double Value);
    void SetDamping(double Value);
    void SetGravityConstant(double Value);
    TSceneSettings Settings() const;
    void LoadSettings();
    void SaveSettings();

    void SetRecording(bool Value);
    void ShowRecording(bool Value);
    void ClearFrames();
    void SaveMovie();
    void AddFrame();
    std::unique_ptr<TBitmap> CaptureFrame();
    void StopRecordingForMemory();

    // The worm FWorm and the world FBalls, with the restart pending between ticks.
    std::unique_ptr<TSceneRun> FRun;
    // What the last tick shows: every paint until the next tick paints it again.
    std::optional<TScenePicture> FPicture;
    std::unique_ptr<TBitmapList> FFrames;
    // The recipe of the frames held; it watches FRun, so it goes first.
    std::unique_ptr<TReplayRecorder> FReplay;
    bool FRecording = false;
    std::function<int64_t()> FMemoryBudget;
    int32_t FBallCount = 0;
    double FSpeedRange = 0;
    int32_t FSizeRange = 0;
    double FHeat = 0;
    double FDamping = 0;
    double FGravityConstant = 0;
};
