/*
 * Opens a lavfi graph as if it were an input file and decodes its first stream. Open must succeed
 * before Next, which works on the demuxer, decoder and packet set up there.
 */
#include "platform/media/synth/LavfiSource.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

#include <mutex>

LavfiSource::~LavfiSource()
{
    avformat_close_input(&m_format);
}

bool LavfiSource::Open(const QString& graph)
{
    static std::once_flag registered;
    std::call_once(registered, [] { avdevice_register_all(); });
    const AVInputFormat* lavfi = av_find_input_format("lavfi");
    if (!lavfi || avformat_open_input(&m_format, graph.toUtf8().constData(), lavfi, nullptr) < 0
        || avformat_find_stream_info(m_format, nullptr) < 0 || m_format->nb_streams < 1)
        return false;
    const AVCodecParameters* par = m_format->streams[0]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    m_decoder.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
    m_packet.reset(av_packet_alloc());
    return m_decoder && m_packet && avcodec_parameters_to_context(m_decoder.get(), par) >= 0
           && avcodec_open2(m_decoder.get(), codec, nullptr) >= 0;
}

bool LavfiSource::Next(AVFrame* frame)
{
    for (;;) {
        // Asked first, since a packet may yield more than one frame; another packet is read only
        // when no frame comes out.
        if (avcodec_receive_frame(m_decoder.get(), frame) >= 0)
            return true;
        if (av_read_frame(m_format, m_packet.get()) < 0)
            return false;
        const int sent = avcodec_send_packet(m_decoder.get(), m_packet.get());
        // Released whether or not the send worked, so the one packet can be reused for the next
        // read.
        av_packet_unref(m_packet.get());
        if (sent < 0)
            return false;
    }
}
