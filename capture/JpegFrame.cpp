/*
 * Reads the size of a JPEG held in memory and decodes it with libjpeg into rows the caller
 * provides. Both entry points follow one pattern: SetUp installs the error handlers, setjmp marks
 * the way back, and only then is the decoder created, because creating it can already raise an
 * error. A fatal error jumps back to that mark, where the decoder is destroyed and the stored
 * message passed on. Warnings don't jump; they set a flag that DecodeJpegFrame checks once all
 * rows are read.
 */
#include "capture/JpegFrame.h"

#include <algorithm>
#include <cstdio>
#include <csetjmp>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// A picture's decoder may not take more than this, whatever its header says.
constexpr long kMaxDecoderMemory = 256L * 1024 * 1024;

struct ErrorManager
{
    // Must stay the first member: the handlers cast the library's pointer to it back to
    // ErrorManager.
    jpeg_error_mgr base;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool damaged; // a warning that the data is cut or broken
};

// Replaces the library's handler, which would exit the process. The message is formatted before
// the jump, since the decoder is destroyed right after it.
[[noreturn]] void OnFatal(j_common_ptr info)
{
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

// Negative levels are warnings, others are trace output and ignored. Only the first warning's text
// is kept, as later ones tend to follow from it.
void OnMessage(j_common_ptr info, int level)
{
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    // Stray bytes before a marker are harmless; every other warning means
    // rows made up by the library.
    if (level < 0 && info->err->msg_code != JWRN_EXTRANEOUS_DATA && !manager->damaged) {
        manager->damaged = true;
        (*info->err->format_message)(info, manager->message);
    }
}

void SetUp(jpeg_decompress_struct& info, ErrorManager& manager)
{
    info.err = jpeg_std_error(&manager.base);
    manager.base.error_exit = &OnFatal;
    manager.base.emit_message = &OnMessage;
    manager.message[0] = 0;
    manager.damaged = false;
}

void Report(const ErrorManager& manager, QString* error)
{
    if (error)
        *error = QString::fromLatin1(manager.message);
}

// The digit after "IO0:" in a text comment (0x0A 0x03 first), -1 when none.
int FindInputState(const jpeg_decompress_struct& info)
{
    static constexpr char kTag[] = "IO0:";
    constexpr unsigned kTagLength = sizeof(kTag) - 1;
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        if (marker->marker != JPEG_COM || marker->data_length <= 2 || marker->data[0] != 0x0A ||
            marker->data[1] != 0x03)
            continue;
        const JOCTET* text = marker->data;
        // The strict bound guarantees a byte after the tag. The comment 0x0A 0x03 "IO0:1" has 7
        // bytes: the tag matches at 2, 2 + 4 is below 7, and byte 6 gives 1.
        for (unsigned at = 2; at + kTagLength < marker->data_length; ++at) {
            if (std::memcmp(text + at, kTag, kTagLength) == 0)
                return int(text[at + kTagLength]) - '0';
        }
    }
    return -1;
}

bool CheckSize(const jpeg_decompress_struct& info, ErrorManager& manager)
{
    if (info.image_width == 0 || info.image_height == 0 || info.image_width > unsigned(kMaxJpegSide) ||
        info.image_height > unsigned(kMaxJpegSide)) {
        std::snprintf(manager.message, sizeof manager.message, "Picture of %ux%u is too large", info.image_width,
                      info.image_height);
        return false;
    }
    return true;
}

} // namespace

JpegResult ReadJpegFormat(const char* data, qsizetype length, FrameFormat& out, QString* error)
{
    jpeg_decompress_struct info{};
    ErrorManager manager{};
    SetUp(info, manager);
    // Returns 0 when first passed and 1 when OnFatal jumps here. Because info was zeroed,
    // destroying it is valid even if creation failed early.
    if (setjmp(manager.jump)) {
        jpeg_destroy_decompress(&info);
        Report(manager, error);
        return JpegResult::Failed;
    }
    jpeg_create_decompress(&info);
    if (!data || length <= 0) {
        jpeg_destroy_decompress(&info);
        if (error)
            *error = QStringLiteral("Empty picture");
        return JpegResult::Failed;
    }
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data), static_cast<unsigned long>(length));
    // TRUE makes a stream that holds only tables and no picture a fatal error.
    jpeg_read_header(&info, TRUE);
    const bool ok = CheckSize(info, manager);
    if (ok)
        out = FrameFormat{int(info.image_width), int(info.image_height)};
    jpeg_destroy_decompress(&info);
    if (!ok)
        Report(manager, error);
    return ok ? JpegResult::Ok : JpegResult::TooLarge;
}

JpegResult DecodeJpegFrame(const char* data, qsizetype length, char* destination, const FrameFormat& format,
                           int& ioState, QString* error)
{
    jpeg_decompress_struct info{};
    ErrorManager manager{};
    SetUp(info, manager);
    // Written only before the jump or after the last longjmp-able call.
    volatile JpegResult result = JpegResult::Failed;
    if (setjmp(manager.jump)) {
        jpeg_destroy_decompress(&info);
        Report(manager, error);
        return JpegResult::Failed;
    }
    jpeg_create_decompress(&info);
    if (!data || length <= 0 || !destination) {
        jpeg_destroy_decompress(&info);
        if (error)
            *error = QStringLiteral("Empty picture");
        return JpegResult::Failed;
    }
    info.mem->max_memory_to_use = kMaxDecoderMemory;
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data), static_cast<unsigned long>(length));
    // Has to precede reading the header, since the library discards comments it wasn't told to
    // keep.
    jpeg_save_markers(&info, JPEG_COM, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    // The destination is sized for format, so a picture of any other size must not reach the row
    // loop, where it could write past the end.
    if (int(info.image_width) != format.width || int(info.image_height) != format.height) {
        std::snprintf(manager.message, sizeof manager.message, "Picture of %ux%u in a stream of %dx%d",
                      info.image_width, info.image_height, format.width, format.height);
        result = JpegResult::OtherSize;
    } else {
        const int input = FindInputState(info);
        // Output settings belong between reading the header, which fills in defaults, and starting
        // decompression, which fixes them.
        info.out_color_space = JCS_EXT_BGR;
        info.dct_method = JDCT_IFAST;
        jpeg_start_decompress(&info);
        // Rows are packed without padding: 640 pixels take 1920 bytes.
        const size_t stride = size_t(format.width) * 3;
        JSAMPROW rows[16];
        // The library may deliver fewer rows than asked for, so each round starts again from
        // output_scanline. A height of 100 needs at least seven rounds, as the last asks for 4.
        while (info.output_scanline < info.output_height) {
            const unsigned first = info.output_scanline;
            const unsigned count = std::min(16u, info.output_height - first);
            for (unsigned i = 0; i < count; ++i)
                rows[i] = reinterpret_cast<JSAMPROW>(destination + (first + i) * stride);
            jpeg_read_scanlines(&info, rows, count);
        }
        jpeg_finish_decompress(&info);
        // A damaged picture has already filled the destination, but the result stays Failed and
        // ioState is left alone.
        if (!manager.damaged) {
            result = JpegResult::Ok;
            if (input >= 0)
                ioState = input;
        }
    }
    jpeg_destroy_decompress(&info);
    if (result != JpegResult::Ok)
        Report(manager, error);
    return result;
}
