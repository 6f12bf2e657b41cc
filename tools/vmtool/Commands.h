#pragma once
// The subcommands of vmtool. Each lives in a source file of its own and has
// one line in the table of main.cpp.

#include <QList>
#include <QPair>
#include <QStringList>

// Every command gets its own arguments (without its name) and returns the
// process exit code.
int RenderDemoCommand(const QStringList& args);
// vmtool acq: runs an acquisition driver and reports what it delivered.
int AcquireCommand(const QStringList& args);
// vmtool impedance: the impedance window on a simulated amplifier.
int ImpedanceCommand(const QStringList& args);
// vmtool devsim DEVICE: runs a simulated device.
int DevSimCommand(const QStringList& args);
// The simulated serial amplifier of devsim.
int DevSimRs232(const QStringList& args);
// vmtool record: records a driver's frames through the recorder.
int RecordCommand(const QStringList& args);
// vmtool render FILE OUT.png: a page of a record as the EEG view shows it.
int RenderCommand(const QStringList& args);
// vmtool print FILE --pdf OUT.pdf: a record printed to a PDF file.
int PrintCommand(const QStringList& args);
// vmtool wave in|out: sound capture and playback through the sound layer.
int WaveCommand(const QStringList& args);
// vmtool desktop-files SHARE PROGRAM: the desktop's files of an install.
int DesktopFilesCommand(const QStringList& args);
// vmtool hid list: the known USB devices the discovery finds.
int HidCommand(const QStringList& args);
// vmtool dump FILE: prints what is read from a stored file of any kind.
int DumpCommand(const QStringList& args);
// vmtool rebuild CACHE: the start-up recovery of a record cache folder.
int RebuildCommand(const QStringList& args);
// The part of dump for older compound record files.
int DumpLegacyFile(const QString& path);
// Prints what the record container at \a path holds; the exit code.
int DumpContainer(const QString& path);
// vmtool eeprom FILE: a raw amplifier memory image read as the driver reads it.
int EepromCommand(const QStringList& args);
// The part of dump for amplifier configuration files (".rom").
int DumpRomFile(const QString& path);
// Prints a configuration text with plain line ends.
void PrintConfigText(const QString& text);
// vmtool media make|list|probe|copy: test media, samples, probe and copy.
int MediaCommand(const QStringList& args);
// vmtool video write|cut: a recording through the video writer, checked;
// the lossless cut of a segment over a file.
int VideoCommand(const QStringList& args);
// vmtool video cut.
int VideoCutCommand(const QStringList& args);
// vmtool video play: a record's video through the player's engine.
int VideoPlayCommand(const QStringList& args);
// vmtool video export: a selection's clip through the clip export window.
int VideoExportCommand(const QStringList& args);
// vmtool video flashes: the flash camera's white pictures beside the EEG.
int VideoFlashesCommand(const QStringList& args);
// The part of dump for video files: the description of their streams.
int DumpVideoFile(const QString& path);
// vmtool camera list|grab: the local cameras through the capture code.
int CameraCommand(const QStringList& args);
// vmtool capture shot: a picture of the capture window on a camera.
int CaptureCommand(const QStringList& args);
// vmtool netcam video: a network camera's pictures through the receiver.
int NetCamCommand(const QStringList& args);
// vmtool stim sound: the sound stimulator synthesised, played and stopped.
int StimCommand(const QStringList& args);
// vmtool videodlg OUT_FOLDER: pictures of the sliders and video dialogs.
int VideoDialogsCommand(const QStringList& args);
// Splits \a args into plain arguments and --options; \a flags take no
// value. False when an option lacks its value.
bool SplitOptions(const QStringList& args, const QStringList& flags, QStringList& plain,
                  QList<QPair<QString, QString>>& options);
