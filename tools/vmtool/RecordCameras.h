#pragma once
// The capture windows of vmtool record --camera: offscreen, owned by a
// stand-in of the view that hands their segments to the record.

#include <QObject>
#include <QStringList>

#include <memory>

class CVmDoc;

class RecordCameras
{
public:
    /// Cameras 0, 1... named by \a names; their segments go into \a doc
    /// when given. With \a progress a line per camera twice a second.
    RecordCameras(const QStringList& names, CVmDoc* doc, bool progress);
    ~RecordCameras();
    RecordCameras(const RecordCameras&) = delete;
    RecordCameras& operator=(const RecordCameras&) = delete;

    /// Each camera's files follow one another after \a seconds rather
    /// than 15 minutes; before Open.
    void SetSplitSeconds(double seconds);
    /// Opens the windows; false when one shows no picture source.
    bool Open();
    void SetRecord(bool on);
    /// Ends the files and waits until they are written.
    void Finish();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

/// Takes "--camera NAME" from \a args (at most twice) into \a names; false
/// with a message for a third one.
bool TakeCameraOptions(QStringList& args, QStringList& names);
