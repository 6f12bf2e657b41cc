#pragma once
// What the recording model asks of the application. The application object
// implements it and registers itself at start-up; tests register their own.

#include "platform/COleDateTime.h"
#include "platform/WinTypes.h"

#include <QString>
#include <QStringList>

#include <memory>

class CFileSummary;
class DurableQueue;
class ClipCutter;
class CVmDrv;
class CXmlNode;
class MediaProbe;
class MontageDialogs;
class QObject;
class Recorder;

class AppServices
{
public:
    AppServices();
    virtual ~AppServices();

    /// The electrode's point on the head picture, 0..100 in both axes;
    /// (0, 0) when the name has no place.
    virtual CPoint GetElectrodePlace(const QString& name) const = 0;
    /// True while the service mode is on.
    virtual bool IsMasterMode() const = 0;
    /// Updates every view of every open record with \a hint.
    virtual void UpdateAllDocViews(QObject* sender, int hint) = 0;

    /// The current acquisition driver, no reference taken; null when there
    /// is none.
    virtual CVmDrv* GetDriver() const { return nullptr; }
    /// True when a driver exists and its state is ready.
    virtual bool IsDeviceReady() const { return false; }
    /// The application clock: the driver's clock while a device is ready,
    /// else the system clock. This default is the system clock. Documents
    /// ask for it on the record index's thread too.
    virtual COleDateTime GetTime() const;
    /// The record cache folder, where chunk, sync, journal and video files
    /// live: "Main"/"RecCachePath", by default "RecCache" in the
    /// application-data folder.
    virtual QString GetRecCachePath() const;
    /// Megabytes the disk keeps free: "ReservedDiskSpace", 100..4000.
    virtual int GetReservedDiskSpace() const { return 200; }
    /// True when the file system of \a folder (empty: the record cache
    /// folder) has more than the reserved megabytes free.
    virtual bool CheckFreeDiskSpace(const QString& folder = {}) const;
    /// Bytes free for the user on the file system holding \a path; 0 when
    /// unknown.
    virtual ULONGLONG GetDiskFreeSpace(const QString& path) const;
    /// "Version %d.%d Rev.%d" of the program.
    virtual QString GetVersionString() const;
    /// The application's one recorder; null when there is none.
    virtual Recorder* GetRecorder() const { return nullptr; }
    /// The thread on which the record's files and the undo journals are
    /// made durable, one step at a time in the order asked: an entry of a
    /// journal that names a chunk file is durable only after the chunk's
    /// own steps. Its users share it, and it ends with the last of them,
    /// once its steps ran; the steps ask nothing of the services.
    std::shared_ptr<DurableQueue> GetDurableQueue() const { return m_pDurableQueue; }
    /// Tells the user in the main window's status bar how what is written
    /// is made durable: \a text stays there while \a lasting (until the next
    /// notice), else it shows for a while.
    virtual void ShowDurabilityNotice(const QString& text, bool lasting)
    {
        Q_UNUSED(text);
        Q_UNUSED(lasting);
    }
    /// The lossless video cutter of the playback subsystem; null when there
    /// is none (trimmed video is then saved whole, with its trim).
    virtual ClipCutter* GetClipCutter() const { return nullptr; }
    /// Reads the length and frame rate of media files; null when there is
    /// none (old video records are then left as they are).
    virtual MediaProbe* GetMediaProbe() const { return nullptr; }
    /// Adds the codecs and streams of the video stream stored in [offset,
    /// offset + size) of \a path (size 0: to the file's end) to \a node;
    /// nothing when it cannot be read or there is no media layer.
    virtual void DumpVideoStream(const QString& path, ULONGLONG offset, ULONGLONG size,
                                 CXmlNode* node) const
    {
        Q_UNUSED(path);
        Q_UNUSED(offset);
        Q_UNUSED(size);
        Q_UNUSED(node);
    }
    /// "VideoCapture"/"SyncFlash": seconds between the capture windows'
    /// sync flashes, 0 for none.
    virtual int GetSyncFlashPeriod() const { return 0; }
    /// Marks the EEG and flashes the photic device, so that the video
    /// shows a flash at a known EEG time.
    virtual void SyncFlash() {}
    /// The montage editor and the trace dialog; null when there are none
    /// (their commands are then greyed).
    virtual MontageDialogs* GetMontageDialogs() const { return nullptr; }

    // What records open, save and name their files by.

    /// The default folder of records: "EegDir"; this default reads it from
    /// the settings.
    virtual QString GetEegDir() const;
    /// 1: proposed file names end in the record's start date
    /// ("FileNameTemplate").
    virtual int GetFileNameTemplate() const;
    /// The further folders searched for a record's video files, in order.
    virtual QStringList GetVideoFolders() const { return {}; }
    /// Adds a file to the recently used files.
    virtual void AddToRecentFileList(const QString&) {}
    /// Adds or refreshes an opened record, a document, in the record file
    /// index.
    virtual void UpdateFileListItem(QObject*) {}
    /// True while the Control key is held down.
    virtual bool IsControlKeyDown() const { return false; }
    /// Shows the patient-data dialog on \a summary; \a startTime, when
    /// given, is the record's start as editable text. False when cancelled
    /// (or when there is no dialog).
    virtual bool EditPatientInfo(CFileSummary&, QString*) { return false; }

private:
    std::shared_ptr<DurableQueue> m_pDurableQueue;
};

/// "Version %d.%d Rev.%d" of this build, in the current language.
QString ProgramVersionText();

/// The application clock for code outside the application object (camera,
/// sound and writer threads): the registered services' time, else the
/// system's. Any thread.
void GetAppTime(COleDateTime& out);

/// The registered services, or null before the application registered.
AppServices* GetAppServices();
/// IsMasterMode of the registered services; false before they registered.
bool AppIsMasterMode();
/// Registers \a services (null to unregister); the caller keeps ownership.
void SetAppServices(AppServices* services);

/// GetTime of the registered services; the system clock before the
/// application registered.
COleDateTime AppGetTime();
/// GetVersionString of the registered services, or of these defaults.
QString AppGetVersionString();
