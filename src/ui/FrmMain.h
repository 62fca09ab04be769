#pragma once
// The main window: the drawing area, the parameter sliders and the animation cycle.

#include "Balls.h"

#include <QWidget>

#include <memory>

class QFrame;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

class TFormBalls : public QWidget {
public:
    TFormBalls();
    ~TFormBalls() override;

    // Controls, owned by the window.
    QTimer* Timer1;
    QFrame* PanelBalls;
    QWidget* PaintBox;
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
    void BitBtnExitClick();
    void BitBtnResetClick();
    void SpeedButtonRecordClick();
    void TrackBarBallCountChange();
    void TrackBarSpeedRangeChange();
    void TrackBarSizeRangeChange();
    void TrackBarHeatChange();
    void TrackBarDampingChange();
    void TrackBarGravConstChange();

    const TBalls& Balls() const { return *FBalls; }

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void CreateControls();
    void CreateParameterControls();

    void ResetWorld();
    void Repopulate();
    void AdvanceFrame();

    void SetBallCount(int32_t Value);
    void SetSpeedRange(double Value);
    void SetSizeRange(int32_t Value);
    void SetHeat(double Value);
    void SetDamping(double Value);
    void SetGravityConstant(double Value);
    void LoadSettings();
    void SaveSettings();

    void SetRecording(bool Value);

    std::unique_ptr<TBalls> FBalls;
    bool FRestartPending = false;
    bool FRecording = false;
    int32_t FBallCount = 0;
    double FSpeedRange = 0;
    int32_t FSizeRange = 0;
    double FHeat = 0;
    double FDamping = 0;
    double FGravityConstant = 0;
};
