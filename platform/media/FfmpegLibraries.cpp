// The FFmpeg functions the program calls, each opening its library on the
// first call: a record without video, and the start, never map FFmpeg and
// the hundred and more libraries it pulls in.

#include "platform/media/MediaLibraries.h"

#include "platform/LazyLibrary.h"

#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

// The library's file name is put together at compile time from adjacent string literals. #name
// takes the argument's text as written, while major goes through AV_STRINGIFY, which expands the
// version macro to its number before quoting it; a # on major here would give the macro's name
// instead. With a header major of 7, for example, avutil becomes "libavutil.so.7". Only the major
// number is in the name, since that is what changes when a library's binary interface does.
#define VM_FFMPEG_SONAME(name, major) "lib" #name ".so." AV_STRINGIFY(major)

// Each name carries the major version of the headers this program was compiled with. That match
// matters because the sources read and write fields of FFmpeg's structures directly, such as width
// and linesize of an AVFrame, and another major may lay them out differently. constinit makes the
// compiler reject any of these objects that would need code run at start, so a lazy function
// called from another file's static initializer finds its library object ready. The other FFmpeg
// libraries themselves depend on avutil.
constinit LazyLibrary ffmpegAvutil(VM_FFMPEG_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR));
// Packets belong to this library as well as codecs: av_packet_alloc and av_new_packet are exported
// here, not by avutil, whatever their prefix suggests.
constinit LazyLibrary ffmpegAvcodec(VM_FFMPEG_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR));
// Holds the containers and the custom I/O contexts. av_find_input_format is here too, also when
// the format looked up is a capture device of avdevice.
constinit LazyLibrary ffmpegAvformat(VM_FFMPEG_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR));
// Behind BgrConverter, which needs it for every picture it converts.
constinit LazyLibrary ffmpegSwscale(VM_FFMPEG_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR));
// Behind S16Converter, which calls it only for sound that is not already interleaved 16-bit.
constinit LazyLibrary ffmpegSwresample(VM_FFMPEG_SONAME(swresample, LIBSWRESAMPLE_VERSION_MAJOR));
// Not among the libraries OpenMediaLibraries opens, so a program that never builds a filter graph
// does not open it through this object.
constinit LazyLibrary ffmpegAvfilter(VM_FFMPEG_SONAME(avfilter, LIBAVFILTER_VERSION_MAJOR));
// Left out of OpenMediaLibraries too; the first avdevice call opens it. avdevice_register_all has
// to run before av_find_input_format can find a device format such as "video4linux2", because
// until then avformat does not know the devices.
constinit LazyLibrary ffmpegAvdevice(VM_FFMPEG_SONAME(avdevice, LIBAVDEVICE_VERSION_MAJOR));

#undef VM_FFMPEG_SONAME

} // namespace

// Opens ahead of need the five libraries that reading, decoding, converting and writing media use,
// so that the wait does not fall on the first call. It runs on the thread of MediaLibrariesAhead,
// where another thread may make its first FFmpeg call meanwhile; both then reach the same
// LazyLibrary object, which has to bear that. Nothing is returned, so a caller cannot learn from
// here whether a library opened.
void OpenMediaLibraries()
{
    // The list holds pointers because the objects loaded must be the very ones the functions below
    // go through; copies would leave those untouched. avutil stands first as the others depend on
    // it. A library added above is opened early only if it is added here too.
    for (LazyLibrary* library : {&ffmpegAvutil, &ffmpegAvcodec, &ffmpegAvformat, &ffmpegSwscale, &ffmpegSwresample})
        library->Load();
}

// Starts the opening on a thread of its own and returns without waiting for it. Calls made before
// it is done still work, as each function opens its library itself; the thread only saves time and
// is no precondition for using FFmpeg.
MediaLibrariesAhead::MediaLibrariesAhead()
{
    // The catch covers starting the thread and nothing more. An exception leaving
    // OpenMediaLibraries would arise on the new thread, out of reach of this block, and would end
    // the program.
    try {
        // When the std::thread constructor throws, the assignment does not happen and m_thread
        // stays without a thread, which is the state the destructor tests for.
        m_thread = std::thread(OpenMediaLibraries);
    } catch (const std::system_error&) {
        // No thread to spare: the libraries open at their first call.
    }
}

// Waits for the thread, so destroying the object soon after making it can block until all five
// libraries are open. In return no opening started here goes on after the object is gone, for
// instance while the program is shutting down.
MediaLibrariesAhead::~MediaLibrariesAhead()
{
    // Joining a thread that never started would throw, and destroying a std::thread that is still
    // joinable would call std::terminate; hence both the test and the join.
    if (m_thread.joinable())
        m_thread.join();
}

// Each entry gives the library, the return type, the function's name, its parameters and the same
// parameters as arguments. The two lists stand in parentheses so that their commas do not split
// the macro's arguments. To call a further FFmpeg function, add an entry with exactly the
// signature of FFmpeg's header, under the library that exports it; the prefix is no guide, as
// av_read_frame belongs to avformat and av_buffersink_get_frame to avfilter. A function with
// variable arguments does not fit this form, because its arguments cannot be listed by name.
VM_LAZY_FUNCTION(ffmpegAvutil, int, av_channel_layout_compare,
                 (const AVChannelLayout* a, const AVChannelLayout* b), (a, b))
VM_LAZY_FUNCTION(ffmpegAvutil, int, av_channel_layout_copy, (AVChannelLayout* a, const AVChannelLayout* b), (a, b))
VM_LAZY_FUNCTION(ffmpegAvutil, void, av_channel_layout_default, (AVChannelLayout* a, int b), (a, b))
VM_LAZY_FUNCTION(ffmpegAvutil, void, av_channel_layout_uninit, (AVChannelLayout* a), (a))
VM_LAZY_FUNCTION(ffmpegAvutil, AVRational, av_d2q, (double a, int b), (a, b))
VM_LAZY_FUNCTION(ffmpegAvutil, void, av_dict_free, (AVDictionary** a), (a))
VM_LAZY_FUNCTION(ffmpegAvutil, AVDictionaryEntry*, av_dict_get,
                 (const AVDictionary* a, const char* b, const AVDictionaryEntry* c, int d), (a, b, c, d))
VM_LAZY_FUNCTION(ffmpegAvutil, int, av_dict_set, (AVDictionary** a, const char* b, const char* c, int d), (a, b, c, d))
VM_LAZY_FUNCTION(ffmpegAvutil, AVFrame*, av_frame_alloc, (), ())
VM_LAZY_FUNCTION(ffmpegAvutil, void, av_frame_free, (AVFrame** a), (a))
VM_LAZY_FUNCTION(ffmpegAvutil, int, av_frame_get_buffer, (AVFrame* a, int b), (a, b))
VM_LAZY_FUNCTION(ffmpegAvutil, int, av_frame_make_writable, (AVFrame* a), (a))
VM_LAZY_FUNCTION(ffmpegAvutil, void, av_frame_move_ref, (AVFrame* a, AVFrame* b), (a, b))
VM_LAZY_FUNCTION(ffmpegAvutil, void, av_frame_unref, (AVFrame* a), (a))
VM_LAZY_FUNCTION(ffmpegAvutil, void, av_free, (void* a), (a))
VM_LAZY_FUNCTION(ffmpegAvutil, void, av_freep, (void* a), (a))
VM_LAZY_FUNCTION(ffmpegAvutil, enum AVPixelFormat, av_get_pix_fmt, (const char* a), (a))
VM_LAZY_FUNCTION(ffmpegAvutil, int, av_image_check_size, (unsigned int a, unsigned int b, int c, void* d), (a, b, c, d))
VM_LAZY_FUNCTION(ffmpegAvutil, void*, av_malloc, (size_t a), (a))
VM_LAZY_FUNCTION(ffmpegAvutil, int64_t, av_rescale_q, (int64_t a, AVRational b, AVRational c), (a, b, c))
VM_LAZY_FUNCTION(ffmpegAvutil, int64_t, av_rescale_q_rnd,
                 (int64_t a, AVRational b, AVRational c, enum AVRounding d), (a, b, c, d))
VM_LAZY_FUNCTION(ffmpegAvutil, int64_t, av_rescale_rnd,
                 (int64_t a, int64_t b, int64_t c, enum AVRounding d), (a, b, c, d))
VM_LAZY_FUNCTION(ffmpegAvutil, int, av_strerror, (int a, char* b, size_t c), (a, b, c))
VM_LAZY_FUNCTION(ffmpegAvcodec, int, av_get_bits_per_sample, (enum AVCodecID a), (a))
VM_LAZY_FUNCTION(ffmpegAvcodec, int, av_new_packet, (AVPacket* a, int b), (a, b))
VM_LAZY_FUNCTION(ffmpegAvcodec, AVPacket*, av_packet_alloc, (), ())
VM_LAZY_FUNCTION(ffmpegAvcodec, void, av_packet_free, (AVPacket** a), (a))
VM_LAZY_FUNCTION(ffmpegAvcodec, void, av_packet_unref, (AVPacket* a), (a))
VM_LAZY_FUNCTION(ffmpegAvcodec, AVCodecContext*, avcodec_alloc_context3, (const AVCodec* a), (a))
VM_LAZY_FUNCTION(ffmpegAvcodec, const AVCodec*, avcodec_find_decoder, (enum AVCodecID a), (a))
VM_LAZY_FUNCTION(ffmpegAvcodec, const AVCodec*, avcodec_find_decoder_by_name, (const char* a), (a))
VM_LAZY_FUNCTION(ffmpegAvcodec, const AVCodec*, avcodec_find_encoder, (enum AVCodecID a), (a))
VM_LAZY_FUNCTION(ffmpegAvcodec, void, avcodec_flush_buffers, (AVCodecContext* a), (a))
VM_LAZY_FUNCTION(ffmpegAvcodec, void, avcodec_free_context, (AVCodecContext** a), (a))
VM_LAZY_FUNCTION(ffmpegAvcodec, const char*, avcodec_get_name, (enum AVCodecID a), (a))
VM_LAZY_FUNCTION(ffmpegAvcodec, int, avcodec_open2, (AVCodecContext* a, const AVCodec* b, AVDictionary** c), (a, b, c))
VM_LAZY_FUNCTION(ffmpegAvcodec, AVCodecParameters*, avcodec_parameters_alloc, (), ())
VM_LAZY_FUNCTION(ffmpegAvcodec, int, avcodec_parameters_copy,
                 (AVCodecParameters* a, const AVCodecParameters* b), (a, b))
VM_LAZY_FUNCTION(ffmpegAvcodec, void, avcodec_parameters_free, (AVCodecParameters** a), (a))
VM_LAZY_FUNCTION(ffmpegAvcodec, int, avcodec_parameters_from_context,
                 (AVCodecParameters* a, const AVCodecContext* b), (a, b))
VM_LAZY_FUNCTION(ffmpegAvcodec, int, avcodec_parameters_to_context,
                 (AVCodecContext* a, const AVCodecParameters* b), (a, b))
VM_LAZY_FUNCTION(ffmpegAvcodec, int, avcodec_receive_frame, (AVCodecContext* a, AVFrame* b), (a, b))
VM_LAZY_FUNCTION(ffmpegAvcodec, int, avcodec_receive_packet, (AVCodecContext* a, AVPacket* b), (a, b))
VM_LAZY_FUNCTION(ffmpegAvcodec, int, avcodec_send_frame, (AVCodecContext* a, const AVFrame* b), (a, b))
VM_LAZY_FUNCTION(ffmpegAvcodec, int, avcodec_send_packet, (AVCodecContext* a, const AVPacket* b), (a, b))
VM_LAZY_FUNCTION(ffmpegAvformat, const AVInputFormat*, av_find_input_format, (const char* a), (a))
VM_LAZY_FUNCTION(ffmpegAvformat, const AVOutputFormat*, av_guess_format,
                 (const char* a, const char* b, const char* c), (a, b, c))
VM_LAZY_FUNCTION(ffmpegAvformat, int, av_interleaved_write_frame, (AVFormatContext* a, AVPacket* b), (a, b))
VM_LAZY_FUNCTION(ffmpegAvformat, int, av_read_frame, (AVFormatContext* a, AVPacket* b), (a, b))
VM_LAZY_FUNCTION(ffmpegAvformat, int, av_seek_frame, (AVFormatContext* a, int b, int64_t c, int d), (a, b, c, d))
VM_LAZY_FUNCTION(ffmpegAvformat, int, av_write_trailer, (AVFormatContext* a), (a))
VM_LAZY_FUNCTION(ffmpegAvformat, AVFormatContext*, avformat_alloc_context, (), ())
VM_LAZY_FUNCTION(ffmpegAvformat, int, avformat_alloc_output_context2,
                 (AVFormatContext** a, const AVOutputFormat* b, const char* c, const char* d), (a, b, c, d))
VM_LAZY_FUNCTION(ffmpegAvformat, void, avformat_close_input, (AVFormatContext** a), (a))
VM_LAZY_FUNCTION(ffmpegAvformat, int, avformat_find_stream_info, (AVFormatContext* a, AVDictionary** b), (a, b))
VM_LAZY_FUNCTION(ffmpegAvformat, void, avformat_free_context, (AVFormatContext* a), (a))
VM_LAZY_FUNCTION(ffmpegAvformat, AVStream*, avformat_new_stream, (AVFormatContext* a, const AVCodec* b), (a, b))
VM_LAZY_FUNCTION(ffmpegAvformat, int, avformat_open_input,
                 (AVFormatContext** a, const char* b, const AVInputFormat* c, AVDictionary** d), (a, b, c, d))
VM_LAZY_FUNCTION(ffmpegAvformat, int, avformat_write_header, (AVFormatContext* a, AVDictionary** b), (a, b))
VM_LAZY_FUNCTION(ffmpegAvformat, AVIOContext*, avio_alloc_context,
                 (unsigned char* a, int b, int c, void* d, int (*e)(void*, uint8_t*, int),
                  int (*f)(void*, uint8_t*, int), int64_t (*g)(void*, int64_t, int)),
                 (a, b, c, d, e, f, g))
VM_LAZY_FUNCTION(ffmpegAvformat, void, avio_context_free, (AVIOContext** a), (a))
VM_LAZY_FUNCTION(ffmpegAvformat, int, avio_feof, (AVIOContext* a), (a))
VM_LAZY_FUNCTION(ffmpegAvformat, void, avio_flush, (AVIOContext* a), (a))
VM_LAZY_FUNCTION(ffmpegSwscale, void, sws_freeContext, (struct SwsContext* a), (a))
VM_LAZY_FUNCTION(ffmpegSwscale, struct SwsContext*, sws_getCachedContext,
                 (struct SwsContext* a, int b, int c, enum AVPixelFormat d, int e, int f, enum AVPixelFormat g,
                  int h, SwsFilter* i, SwsFilter* j, const double* k),
                 (a, b, c, d, e, f, g, h, i, j, k))
VM_LAZY_FUNCTION(ffmpegSwscale, struct SwsContext*, sws_getContext,
                 (int a, int b, enum AVPixelFormat c, int d, int e, enum AVPixelFormat f, int g, SwsFilter* h,
                  SwsFilter* i, const double* j),
                 (a, b, c, d, e, f, g, h, i, j))
VM_LAZY_FUNCTION(ffmpegSwscale, int, sws_scale,
                 (struct SwsContext* a, const uint8_t* const* b, const int* c, int d, int e, uint8_t* const* f,
                  const int* g),
                 (a, b, c, d, e, f, g))
VM_LAZY_FUNCTION(ffmpegSwresample, int, swr_alloc_set_opts2,
                 (struct SwrContext** a, AVChannelLayout* b, enum AVSampleFormat c, int d, AVChannelLayout* e,
                  enum AVSampleFormat f, int g, int h, void* i),
                 (a, b, c, d, e, f, g, h, i))
VM_LAZY_FUNCTION(ffmpegSwresample, int, swr_convert,
                 (struct SwrContext* a, uint8_t** b, int c, const uint8_t** d, int e), (a, b, c, d, e))
VM_LAZY_FUNCTION(ffmpegSwresample, void, swr_free, (struct SwrContext** a), (a))
VM_LAZY_FUNCTION(ffmpegSwresample, int, swr_get_out_samples, (struct SwrContext* a, int b), (a, b))
VM_LAZY_FUNCTION(ffmpegSwresample, int, swr_init, (struct SwrContext* a), (a))
VM_LAZY_FUNCTION(ffmpegAvfilter, int, av_buffersink_get_frame, (AVFilterContext* a, AVFrame* b), (a, b))
VM_LAZY_FUNCTION(ffmpegAvfilter, AVRational, av_buffersink_get_time_base, (const AVFilterContext* a), (a))
VM_LAZY_FUNCTION(ffmpegAvfilter, int, av_buffersrc_add_frame_flags, (AVFilterContext* a, AVFrame* b, int c), (a, b, c))
VM_LAZY_FUNCTION(ffmpegAvfilter, const AVFilter*, avfilter_get_by_name, (const char* a), (a))
VM_LAZY_FUNCTION(ffmpegAvfilter, AVFilterGraph*, avfilter_graph_alloc, (), ())
VM_LAZY_FUNCTION(ffmpegAvfilter, int, avfilter_graph_config, (AVFilterGraph* a, void* b), (a, b))
VM_LAZY_FUNCTION(ffmpegAvfilter, int, avfilter_graph_create_filter,
                 (AVFilterContext** a, const AVFilter* b, const char* c, const char* d, void* e, AVFilterGraph* f),
                 (a, b, c, d, e, f))
VM_LAZY_FUNCTION(ffmpegAvfilter, void, avfilter_graph_free, (AVFilterGraph** a), (a))
VM_LAZY_FUNCTION(ffmpegAvfilter, int, avfilter_link,
                 (AVFilterContext* a, unsigned int b, AVFilterContext* c, unsigned int d), (a, b, c, d))
VM_LAZY_FUNCTION(ffmpegAvdevice, void, avdevice_free_list_devices, (AVDeviceInfoList** a), (a))
VM_LAZY_FUNCTION(ffmpegAvdevice, int, avdevice_list_input_sources,
                 (const AVInputFormat* a, const char* b, AVDictionary* c, AVDeviceInfoList** d), (a, b, c, d))
VM_LAZY_FUNCTION(ffmpegAvdevice, void, avdevice_register_all, (), ())
