// vmtool videodlg: the sliders of the video windows, dragged with their tip
// showing, and the camera and video dialogs, saved as pictures.

#include "tools/vmtool/Commands.h"

#include "capture/ui/CCameraLoginDlg.h"
#include "capture/ui/CIpCameraSetupDlg.h"
#include "capture/ui/CVideoAdjustDlg.h"
#include "capture/ui/CVideoLatencyDlg.h"
#include "core/strings/StringTable.h"
#include "core/ui/SpeedSlider.h"
#include "core/ui/VolumeSlider.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSlider>
#include <QThread>

#include <cstdio>

namespace {

// Five rounds with 10 ms sleeps give shown windows and posted events about 50 ms to settle before
// a picture is taken.
void Pump()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

bool Save(const QImage& image, const QString& path)
{
    if (!image.save(path)) {
        std::fprintf(stderr, "vmtool: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s %dx%d\n", qPrintable(path), image.width(), image.height());
    return true;
}

// Delivers the event straight to the widget and returns once it is handled; the position is in the
// widget's own coordinates.
void Mouse(QWidget* widget, QEvent::Type type, QPoint at)
{
    // As in a real drag, a move names no changed button but holds the left one, and a release
    // holds none.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The screen around \a window and the tip above it.
QImage ScreenAround(QWidget* window, int above)
{
    const QRect area = window->frameGeometry().adjusted(0, -above, 0, 0);
    QImage shot = window->screen()->grabWindow(0).toImage();
    return shot.copy(area);
}

// Both sliders; \a volumeTip: the volume slider's tip shows, else the speed slider's.
bool SaveSliders(const QString& path, bool volumeTip)
{
    QWidget frame;
    frame.setWindowTitle(QStringLiteral("sliders"));
    frame.setGeometry(200, 200, 360, 80);
    SpeedSlider speed;
    speed.Create(QRect(10, 10, 200, 30), &frame, 1);
    VolumeSlider volume;
    // With a range up to 2 * 0xFFFF, position 0xFFFF puts the thumb in the middle, leaving room to
    // drag right.
    volume.Create(QRect(230, 10, 120, 28), &frame, 2, 2 * 0xFFFF);
    volume.SetPos(0xFFFF);
    frame.show();
    Pump();
    if (volumeTip) {
        const QPoint start = volume.GetThumbRect().center();
        Mouse(&volume, QEvent::MouseButtonPress, start);
        // No release follows in either branch: the drag is still under way when the screen is
        // grabbed, so the tip is showing.
        Mouse(&volume, QEvent::MouseMove, QPoint(volume.width() - 5, start.y()));
    } else {
        const QRect thumb = speed.GetPartRect(SpeedSlider::kThumb2);
        const QPoint start(thumb.center().x(), thumb.bottom() - 1);
        Mouse(&speed, QEvent::MouseButtonPress, start);
        // Stop positions are added to the track's left edge, so index 5 drags the second thumb to
        // the sixth stop.
        const int x = speed.GetPartRect(SpeedSlider::kTrack).left() + SpeedSlider::StopPositions()[5];
        Mouse(&speed, QEvent::MouseMove, QPoint(x, start.y()));
        speed.SetValue(0.5, SpeedSlider::kThumb1);
    }
    Pump();
    // The strip of 40 pixels above the frame makes room for the tip, which a grab of the frame
    // alone would miss.
    return Save(ScreenAround(&frame, 40), path);
}

// Shows the dialog without a modal loop, so the command goes on by itself; it is hidden again even
// when saving fails.
bool SaveDialog(QWidget& dialog, const QString& path)
{
    dialog.show();
    Pump();
    const bool ok = Save(dialog.grab().toImage(), path);
    dialog.hide();
    return ok;
}

// Builds every dialog anew on each call, so the texts can follow the language the caller has just
// set. The suffix keeps the runs apart: "-en" gives "camera-login-en.png".
bool SaveDialogs(const QString& folder, const QString& suffix)
{
    CIpCameraSetupDlg setup;
    setup.m_Rotation = QStringLiteral("0");
    setup.m_Compression = QStringLiteral("30");
    setup.m_Resolution = QStringLiteral("704x576");
    setup.m_MicLevel = 6;
    CCameraLoginDlg login;
    login.m_UserName = QStringLiteral("root");
    login.m_Password = QStringLiteral("camera");
    CVideoLatencyDlg latency(1);
    latency.m_VideoLatency = 120;
    latency.m_AudioLatency = 40;
    // Declared before adjust, so it is destroyed after the window it owns.
    QWidget owner;
    owner.setGeometry(100, 100, 300, 200);
    CVideoAdjustDlg adjust;
    adjust.Create(&owner);
    adjust.m_Brightness = 150;
    adjust.BrightnessSlider()->setValue(150);
    bool ok = SaveDialog(setup, folder + QStringLiteral("/ipcamera-setup%1.png").arg(suffix));
    // The save stands left of the &&, so a failed picture does not keep the later ones from being
    // written.
    ok = SaveDialog(login, folder + QStringLiteral("/camera-login%1.png").arg(suffix)) && ok;
    ok = SaveDialog(latency, folder + QStringLiteral("/video-latency%1.png").arg(suffix)) && ok;
    // This window is opened through its own Show rather than SaveDialog, after its field and
    // slider were both set to 150.
    adjust.Show(1);
    Pump();
    ok = Save(adjust.grab().toImage(), folder + QStringLiteral("/video-adjust%1.png").arg(suffix)) && ok;
    return ok;
}

} // namespace

// Returns 2 for wrong arguments, 1 when the folder or at least one picture could not be written,
// and 0 otherwise.
int VideoDialogsCommand(const QStringList& args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: vmtool videodlg OUT_FOLDER\n");
        return 2;
    }
    const QString folder = args.first();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "vmtool: cannot make %s\n", qPrintable(folder));
        return 1;
    }
    bool ok = SaveSliders(folder + QStringLiteral("/sliders-speed-tip.png"), false);
    ok = SaveSliders(folder + QStringLiteral("/sliders-volume-tip.png"), true) && ok;
    // The language must be set before SaveDialogs constructs its dialogs; the Russian one stays in
    // force when the command returns.
    SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT);
    ok = SaveDialogs(folder, QStringLiteral("-en")) && ok;
    SetUILanguage(LANG_RUSSIAN, SUBLANG_DEFAULT);
    ok = SaveDialogs(folder, QStringLiteral("-ru")) && ok;
    return ok ? 0 : 1;
}
