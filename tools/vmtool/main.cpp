// vmtool: developer commands. "vmtool" alone lists them.

#include "tools/vmtool/Commands.h"
#include "tools/vmtool/ConsolePrompts.h"

#include <QApplication>

#include <cstdio>
#include <iterator>

namespace {

// Finds the command named by the first argument in a table and runs its handler with the arguments
// that follow. The same table supplies the help text, so a command's name, usage and handler stay
// together in one row. main sets up Qt before the lookup, and the handler's result becomes the
// exit code of the process. With no command or an unknown one, the list of commands goes to the
// error stream and the exit code is 2.
struct Command {
    // Compared with the first argument as a whole and with case, so "render" does not select
    // "render-demo" and "Wave" selects nothing.
    const char* name;
    // Printed as it stands, without the name field in front, so the text itself has to begin with
    // the command's name. Alternative forms are separated by a bar, and three spaces set off the
    // description.
    const char* usage;
    // Receives only what follows the command's name and returns the exit code of the process. For
    // "vmtool wave in --device NAME OUT.raw" the list starts with "in".
    int (*run)(const QStringList& args);
};

// The order of the rows is the order of the printed list. main takes the first row whose name
// matches, so names must be unique for every row to be reachable. A new command needs a row here
// and a handler declared above it; neither Usage nor main changes. The compiler joins neighbouring
// string pieces without adding anything, so a piece that continues on the next line must carry its
// own space at the join.
const Command kCommands[] = {
    {"acq",
     "acq --driver demo|null|rs232 [--port PATH] [--speed N] [--seconds S] [--registry FILE] | "
     "acq --sim hid4|hid4-50 [--fault KIND@SECONDS]... [--photic same|other] [--speed N] [--seconds S] | "
     "acq --sim modela|modela-1|modela-old [--fault KIND@SECONDS]... [--photic same|other] [--speed N] "
     "[--seconds S] | acq --sim nrf24|radio [--seconds S]   runs a driver",
     AcquireCommand},
    {"impedance",
     "impedance --sim hid4|hid4-50 [--z KOHM,...] [--seconds S] [--png OUT] [--registry FILE]   "
     "the impedance window on a simulated amplifier: each electrode's value and colour",
     ImpedanceCommand},
    {"devsim",
     "devsim rs232 [--bios B] [--channels N] [--fault KIND@SECONDS]... [--link PATH] [--seconds S]   "
     "runs a simulated device",
     DevSimCommand},
    {"record",
     "record --driver demo|null [--seconds S] [--cache DIR] [--registry FILE] [--progress] "
     "[--save FILE] [--camera NAME]... [--split S]   records through the recorder (with cameras 0 and 1, "
     "their files following one another every S seconds rather than 15 minutes); "
     "record --sim hid4|hid4-50|modela|modela-1|modela-old|nrf24|radio|rs232 [--fault unplug@SECONDS]...   "
     "from a simulated device",
     RecordCommand},
    {"dump",
     "dump FILE   prints a chunk file's header, a sync file's records, a record container's "
     "blocks, save history, chunks, events, intervals and montages, an older record, or an "
     "amplifier configuration (.rom), or the streams of a video file (.wmv)",
     DumpCommand},
    {"rebuild",
     "rebuild CACHE   rebuilds the records of the journals left in a record cache folder as the "
     "workstation's start does (it changes the folder: give it a copy where the journals' files were) and "
     "prints per journal its result and the seconds of EEG, chunks, events, video segments and pictures "
     "each record holds",
     RebuildCommand},
    {"print",
     "print FILE.tarvik_eeg --pdf OUT.pdf [--range whole|page] [--speed MM_S] [--sens UV_MM] [--dpi N]   "
     "prints a record to a PDF file as the workstation prints it",
     PrintCommand},
    {"render",
     "render FILE.tarvik_eeg [--at SECONDS] [--speed MM_S] [--sens UV_MM] [--lp HZ] [--hp HZ] "
     "[--size WxH] [--strip [--scale PERCENT] [--marker FRACTION]] OUT.png   draws a page of a record as "
     "the EEG view shows it, or the EEG strip of a video clip's frame",
     RenderCommand},
    {"wave",
     "wave in --device NAME [--rate R] [--channels C] [--block BYTES] [--blocks N] OUT.raw | "
     "wave out --device NAME [--rate R] [--channels C] [--speed X] [--volume V] IN.raw   "
     "records or plays sound through the sound layer",
     WaveCommand},
    {"eeprom",
     "eeprom FILE   reads a raw HID amplifier memory image as the driver does and prints its "
     "configuration text; a 328-byte model A image prints the record the driver takes",
     EepromCommand},
    {"media",
     "media make OUT [--seconds S] [--size WxH] [--fps F] [--jitter MS] [--sound RATE] "
     "[--realtime] | list FILE [--offset B --size B] [--decode] | probe FILE | copy IN OUT   "
     "makes, lists, probes and copies video files",
     MediaCommand},
    {"video",
     "video write --cache DIR [--seconds S] [--jitter MS] [--gap MS] [--sound RATE]   records "
     "test pictures in real time through the video writer and checks each frame's time | "
     "video cut IN OUT --start MS [--length MS] [--offset B --size B]   cuts a segment of a video "
     "file without re-encoding, as saving a trimmed record does | "
     "video play FILE [--camera 0|1] [--from S] [--speed X] [--seconds S] [--step] [--filter 0|1]   "
     "plays a record's video as the player does, printing the picture shown at every tick | "
     "video flashes FILE.tarvik_eeg   the flash camera's white pictures beside the EEG samples | "
     "video export RECORD OUT.wmv --from S --to S [--fps F] [--size WxH] [--quality Q] [--cancel-after N]   "
     "exports a stretch of a record's video as a clip through the clip export window",
     VideoCommand},
    {"camera",
     "camera list | camera grab --device NAME [--seconds S] [--size WxH] [--sound RATE] [--sound-out FILE]   "
     "lists the local cameras, or takes pictures and sound from one as the capture window does",
     CameraCommand},
    {"capture",
     "capture shot --device NAME [--frames N] [--size WxH] [--toolbar 0|1] [--record] [--registry FILE] OUT.png   "
     "the capture window on a camera after N pictures, with its strip and meters",
     CaptureCommand},
    {"hid", "hid list [--sysfs ROOT] [--dev DIR]   lists the known USB devices found: name, node, host controller",
     HidCommand},
    {"render-demo", "render-demo OUT.png   draws traces, lines, pictures and text for a look",
     RenderDemoCommand},
    {"netcam",
     "netcam video|listen|talk|ptz|probe --address HOST[:PORT] ...   takes a network camera's pictures or "
     "sound, sends it sound, turns it or asks its kind as the capture window does, with the login of the "
     "camera's settings",
     NetCamCommand},
    {"stim",
     "stim sound [--device NAME] [--type tone|clicks|file] [--file WAV] [--rate R] [--amount N]   "
     "plays a sound stimulus and prints its period, loops and events",
     StimCommand},
    {"videodlg",
     "videodlg OUT_FOLDER   saves pictures of the speed and volume sliders with their tip and of the "
     "camera setup, camera login, video adjust and latency dialogs in English and Russian",
     VideoDialogsCommand},
    {"desktop-files",
     "desktop-files SHARE_FOLDER PROGRAM   writes the desktop entry, the record file type and the "
     "icons below an install prefix's share folder",
     DesktopFilesCommand},
};

// Returns the exit code along with printing, so main can end with it both when no command is given
// and after its unknown command message. The error stream keeps the list out of output that a
// script reads.
int Usage()
{
    std::fprintf(stderr, "usage: vmtool COMMAND [ARGS]\ncommands:\n");
    for (const Command& command : kCommands)
        std::fprintf(stderr, "  %s\n", command.usage);
    return 2;
}

} // namespace

// The order of the setup matters. The platform variable is set first because Qt reads it while the
// application object is built; a value already in the environment is kept, so a caller can still
// choose another platform. The argument list is read from the application object, so that object
// has to exist before the lookup.
int main(int argc, char** argv)
{
    // Text, pictures and the views drawn offscreen need the widget
    // module, never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Lives until main returns, because handlers rely on it: wave capture, for one, runs its event
    // loop and quits through it. Qt also takes the options it knows itself, such as -platform, out
    // of the arguments here, so commands do not see them.
    QApplication app(argc, argv);
    // Has a name so that it lasts through the whole command; an unnamed temporary would be gone at
    // the end of this line. Being declared after app, it is destroyed before it.
    const ConsolePrompts prompts;
    QStringList args = QApplication::arguments();
    // Drops the program's own name, which leaves the command first.
    args.removeFirst();
    if (args.isEmpty())
        return Usage();
    // Needs a list that is not empty, which the test above ensures. Taking the name out leaves
    // exactly the arguments the handler expects.
    const QString name = args.takeFirst();
    // A plain search from the top is enough for a table this short, and the handler runs inside
    // the loop, so a match never reaches the message below.
    for (const Command& command : kCommands) {
        if (name == QLatin1String(command.name))
            return command.run(args);
    }
    // Names the rejected word before the list, which would otherwise look the same as the answer
    // to a call without arguments.
    std::fprintf(stderr, "vmtool: unknown command \"%s\"\n", qPrintable(name));
    return Usage();
}
