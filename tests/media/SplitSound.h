#pragma once
// Media whose sound a copy cannot take whole: a file's streams copied into
// an AVI file with the sound split into packets less than a millisecond
// apart, as other writers store them. Our writer keeps whole milliseconds
// and refuses the second packet of each pair.

#include <QString>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstring>

namespace mediatest {

/// Copies \a from into an AVI file at \a to with its sound split into
/// packets of \a frames sample frames each. Without \a finished the file is
/// left as a killed writer leaves it: no index, no stated duration.
inline bool SplitSoundIntoAvi(const QString& from, const QString& to, int frames, bool finished = true)
{
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, from.toUtf8().constData(), nullptr, nullptr) < 0)
        return false;
    AVFormatContext* out = nullptr;
    bool ok = avformat_find_stream_info(in, nullptr) >= 0
              && avformat_alloc_output_context2(&out, nullptr, "avi", to.toUtf8().constData()) >= 0;
    for (unsigned i = 0; ok && i < in->nb_streams; ++i) {
        AVStream* stream = avformat_new_stream(out, nullptr);
        ok = stream && avcodec_parameters_copy(stream->codecpar, in->streams[i]->codecpar) >= 0;
        if (ok)
            stream->codecpar->codec_tag = 0;
    }
    ok = ok && avio_open(&out->pb, to.toUtf8().constData(), AVIO_FLAG_WRITE) >= 0
         && avformat_write_header(out, nullptr) >= 0;
    AVPacket* packet = av_packet_alloc();
    AVPacket* piece = av_packet_alloc();
    while (ok && av_read_frame(in, packet) >= 0) {
        const AVStream* source = in->streams[packet->stream_index];
        const AVStream* target = out->streams[packet->stream_index];
        if (source->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
            av_packet_rescale_ts(packet, source->time_base, target->time_base);
            ok = av_interleaved_write_frame(out, packet) >= 0;
            continue;
        }
        const AVRational sampleUnits{1, source->codecpar->sample_rate};
        const int align = source->codecpar->ch_layout.nb_channels * 2;
        const int64_t first = av_rescale_q(packet->pts, source->time_base, sampleUnits);
        for (int at = 0; ok && at < packet->size; at += frames * align) {
            const int bytes = std::min(frames * align, packet->size - at);
            ok = av_new_packet(piece, bytes) >= 0;
            if (!ok)
                break;
            std::memcpy(piece->data, packet->data + at, size_t(bytes));
            piece->stream_index = packet->stream_index;
            piece->pts = piece->dts = av_rescale_q(first + at / align, sampleUnits, target->time_base);
            piece->duration = av_rescale_q(bytes / align, sampleUnits, target->time_base);
            piece->flags = AV_PKT_FLAG_KEY;
            ok = av_interleaved_write_frame(out, piece) >= 0;
        }
        av_packet_unref(packet);
    }
    if (finished)
        ok = ok && av_write_trailer(out) >= 0;
    else
        ok = ok && av_interleaved_write_frame(out, nullptr) >= 0;
    av_packet_free(&piece);
    av_packet_free(&packet);
    if (out) {
        avio_closep(&out->pb);
        avformat_free_context(out);
    }
    avformat_close_input(&in);
    return ok;
}

} // namespace mediatest
