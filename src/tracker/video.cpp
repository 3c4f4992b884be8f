/*
 * Opens video files with FFmpeg and delivers decoded pictures as luma and interleaved chroma
 * planes, timed in seconds from the stream's start. openVideo() describes a file, and that
 * description sets the output size of the decoders opened later. A FrameReader walks a time range
 * with its own decoder, while copyFrameAt() reads single pictures through one shared decoder kept
 * between calls. Both use the same steps: open, seek, receive, convert. The last description, the
 * kept decoder and the last cached frame each have their own mutex.
 */
#include "tracker/video.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "tracker/output.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

namespace {

// The FFmpeg call takes the pointer's address and nulls it; here that is the deleter's own copy.
struct FormatCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};

using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;

// Returns an open file with its best video stream's index in stream, or null when any step fails.
FormatPtr openFormat(const std::string& path, int& stream) {
  AVFormatContext* raw = nullptr;
  // The file: prefix keeps any name from being read as another protocol.
  if (avformat_open_input(&raw, ("file:" + path).c_str(), nullptr, nullptr) < 0) return nullptr;
  // Owned from here on, so the early returns below close the file.
  FormatPtr fmt(raw);
  if (avformat_find_stream_info(fmt.get(), nullptr) < 0) return nullptr;
  stream = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (stream < 0) return nullptr;
  return fmt;
}

// FFmpeg reports the angle counterclockwise, hence the minus sign; a matrix that yields no angle
// counts as unrotated.
double rotationOf(const AVStream* st) {
  const uint8_t* m = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
  if (!m) return 0;
  double r = av_display_rotation_get(reinterpret_cast<const int32_t*>(m));
  return std::isnan(r) ? 0 : -r;  // clockwise degrees
}

// Guards the three values below, which form a one-entry cache and must change together.
std::mutex gFrameLock;
std::string gFrameKey;
FramePtr gFrameSB;
TrkVideoInfo gFrameVI;

}  // namespace

TrkVideoInfo videoInfoFor(double width, double height, double fps, double durationSec,
                          double rotationDegrees) {
  TrkVideoInfo info;
  info.width = width;
  info.height = height;
  info.fps = fps > 0 ? fps : 25;
  info.durationSec = durationSec;
  long quarter = std::lround(rotationDegrees / 90.0);
  // C++ remainders keep the sign, so 4 is added: -90 degrees gives quarter -1, then 3, which
  // becomes orientation 8.
  quarter = ((quarter % 4) + 4) % 4;
  info.orientation = quarter == 1 ? 6 : quarter == 2 ? 3 : quarter == 3 ? 8 : 1;
  info.rotated = info.orientation == 6 || info.orientation == 8;
  double L = std::max(width, height);
  // Sizes up to 1920 leave the decode size unset, and openDecoder() then uses the stream's own.
  // 2560x1440 gets s = 0.5 and decodes at 1280x720; the floor keeps both sides even.
  if (L > 1920) {
    double s = 1280 / L;
    info.decodeWidth = 2 * std::floor(width * s / 2);
    info.decodeHeight = 2 * std::floor(height * s / 2);
  }
  return info;
}

namespace {

// Changes when the file is modified or resized under the same path. An empty result means the file
// could not be examined, and callers treat it as matching nothing.
std::string fileKey(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "";
  char tail[96];
  std::snprintf(tail, sizeof tail, "|%lld.%09ld|%lld", static_cast<long long>(st.st_mtim.tv_sec),
                st.st_mtim.tv_nsec, static_cast<long long>(st.st_size));
  return path + tail;
}

// The description of the last video opened, for the next click on the same file.
std::mutex gOpenedLock;
std::string gOpenedFile;
OpenedVideo gOpened;

}  // namespace

OpenResult openVideo(const std::string& path) {
  // The decoder's own chatter is not ours to pass on; failures are reported as events.
  av_log_set_level(AV_LOG_ERROR);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return {std::nullopt, "video file not found"};
  // Taken before the file is opened: if it is replaced meanwhile, the stored key is the old one
  // and the next call opens it again.
  std::string file = fileKey(path);
  {
    // Held for the comparison and copy alone, so a slow open does not block other threads.
    std::lock_guard lock(gOpenedLock);
    if (!file.empty() && file == gOpenedFile) return {gOpened, ""};
  }
  int index = -1;
  FormatPtr fmt = openFormat(path, index);
  if (!fmt) return {std::nullopt, "no readable video track"};
  const AVStream* s = fmt->streams[index];
  // The average rate comes first, then the stream's base rate; if neither is usable, 0 makes
  // videoInfoFor() assume 25.
  double fps = 0;
  if (s->avg_frame_rate.num > 0 && s->avg_frame_rate.den > 0)
    fps = av_q2d(s->avg_frame_rate);
  else if (s->r_frame_rate.num > 0 && s->r_frame_rate.den > 0)
    fps = av_q2d(s->r_frame_rate);
  double duration = 0;
  // The container's duration counts in AV_TIME_BASE units, the stream's in its own time base.
  if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0)
    duration = fmt->duration / static_cast<double>(AV_TIME_BASE);
  else if (s->duration != AV_NOPTS_VALUE)
    duration = s->duration * av_q2d(s->time_base);
  OpenedVideo v{
      path, videoInfoFor(s->codecpar->width, s->codecpar->height, fps, duration, rotationOf(s))};
  std::lock_guard lock(gOpenedLock);
  gOpenedFile = file;
  gOpened = v;
  return {v, ""};
}

// The state of one decoder and of the range it is reading. Opening fills the handles and sizes
// once; seekRange() resets the range fields for each new range.
struct FrameReader::Impl {
  FormatPtr fmt;
  std::unique_ptr<AVCodecContext, CodecCloser> codec;
  std::unique_ptr<AVFrame, FrameFree> frame{av_frame_alloc()};
  std::unique_ptr<AVPacket, PacketFree> packet{av_packet_alloc()};
  std::unique_ptr<SwsContext, SwsFree> sws;
  int stream = -1;
  AVRational timeBase{1, 1};
  // The stream's first timestamp, subtracted so that times start at 0 even when the file's do not.
  int64_t startPts = 0;
  double start = 0, end = 0;
  int outW = 0, outH = 0;
  FramePtr held;  // the latest frame before start, delivered first
  // startDone: a frame past the start has been seen. drained: next() decodes no more. flushing:
  // the file is read out and the decoder is giving up its delayed pictures.
  bool startDone = false, drained = false, flushing = false;
};

FrameReader::FrameReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, as unique_ptr needs that to delete it.
FrameReader::~FrameReader() = default;

namespace {

// The file's decoder, ready for the first seek.
std::unique_ptr<FrameReader::Impl> openDecoder(const OpenedVideo& video) {
  auto impl = std::make_unique<FrameReader::Impl>();
  impl->fmt = openFormat(video.path, impl->stream);
  if (!impl->fmt || !impl->frame || !impl->packet) return nullptr;
  AVStream* st = impl->fmt->streams[impl->stream];
  const AVCodec* dec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!dec) return nullptr;
  impl->codec.reset(avcodec_alloc_context3(dec));
  if (!impl->codec || avcodec_parameters_to_context(impl->codec.get(), st->codecpar) < 0)
    return nullptr;
  // Zero lets FFmpeg choose the number of threads.
  impl->codec->thread_count = 0;
  if (avcodec_open2(impl->codec.get(), dec, nullptr) < 0) return nullptr;
  impl->timeBase = st->time_base;
  impl->startPts = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  impl->outW =
      video.info.decodeWidth > 0 ? static_cast<int>(video.info.decodeWidth) : st->codecpar->width;
  impl->outH = video.info.decodeHeight > 0 ? static_cast<int>(video.info.decodeHeight)
                                           : st->codecpar->height;
  if (impl->outW <= 0 || impl->outH <= 0) return nullptr;
  return impl;
}

// Places the decoder before the range; false when the range holds no frame.
bool seekRange(FrameReader::Impl& r, const OpenedVideo& video, double start, double end,
               bool afterOpen) {
  r.start = std::max(start, 0.0);
  // A range that begins after the last frame holds no frame (a time past the end).
  if (video.info.durationSec > 0 && r.start >= video.info.durationSec) return false;
  // An end at or before the start means the end of the video: start 2, end 1 and duration 10 read
  // from 2 to 10. The next line makes the range at least 0.05 s long.
  r.end = end > r.start ? end : video.info.durationSec;
  r.end = r.start + std::max(r.end - r.start, 0.05);
  r.held.reset();
  r.startDone = r.drained = r.flushing = false;
  // A newly opened file already stands at its beginning, so a start of 0 needs no seek.
  if (r.start > 0 || !afterOpen) {
    // Seconds become stream ticks: 2 s at a time base of 1/12800 is 25600, plus startPts. The
    // backward flag lands on a key frame at or before that, so earlier pictures may come out first
    // and the caller must pass over them.
    int64_t ts = r.startPts + static_cast<int64_t>(r.start / av_q2d(r.timeBase));
    if (av_seek_frame(r.fmt.get(), r.stream, ts, AVSEEK_FLAG_BACKWARD) < 0)
      av_seek_frame(r.fmt.get(), r.stream, r.startPts, AVSEEK_FLAG_BACKWARD);
  }
  // Drops pictures left from the earlier position, and lets a decoder that had reached the end
  // take packets again.
  if (!afterOpen) avcodec_flush_buffers(r.codec.get());
  return true;
}

}  // namespace

std::unique_ptr<FrameReader> FrameReader::make(const OpenedVideo& video, double start, double end) {
  auto impl = openDecoder(video);
  if (!impl || !seekRange(*impl, video, start, end, true)) return nullptr;
  return std::unique_ptr<FrameReader>(new FrameReader(std::move(impl)));
}

namespace {

// One decoded picture, in presentation order, converted to the tracker's frame format.
FramePtr decodeOne(FrameReader::Impl& r, std::string& error);

}  // namespace

// Delivers the frame showing at the start, then those in the range, then one beyond it, then null.
// With a range of 1.00 to 1.06 and frames at 0.96, 1.00, 1.04 and 1.08, it holds 0.96, replaces it
// with 1.00, and returns that once 1.04 arrives. From then on it runs one frame behind, returning
// 1.04 and finally 1.08.
FramePtr FrameReader::next() {
  Impl& r = *impl_;
  while (true) {
    if (r.drained) {
      // The move empties held, so the last frame is delivered once and later calls return null.
      FramePtr h = std::move(r.held);
      return h;
    }
    FramePtr f = decodeOne(r, error_);
    // End of file and a decoding error both end the reader; after an error, error_ holds the text
    // and the held frame is still delivered.
    if (!f) {
      r.drained = true;
      continue;
    }
    if (f->pts > r.end) {
      // The first frame beyond the range is delivered too, so a caller sees the range end.
      r.drained = true;
      r.startDone = true;
      if (r.held) {
        FramePtr h = std::move(r.held);
        r.held = std::move(f);
        return h;
      }
      return f;
    }
    if (!r.startDone) {
      // The millisecond of slack lets a timestamp rounded just above the start count as the start
      // frame.
      if (f->pts <= r.start + 0.001) {
        r.held = std::move(f);
        continue;
      }
      r.startDone = true;
      if (r.held) {
        FramePtr h = std::move(r.held);
        r.held = std::move(f);
        return h;
      }
      // Nothing came at or before the start, so held stays empty and later frames in the range are
      // returned without the one-frame delay.
      return f;
    }
    if (r.held) {
      FramePtr h = std::move(r.held);
      r.held = std::move(f);
      return h;
    }
    return f;
  }
}

namespace {

// Prefers FFmpeg's best-effort time, which can fill in for a missing timestamp; with neither, the
// picture gets time 0.
double ptsOf(const FrameReader::Impl& r, const AVFrame* in) {
  int64_t pts = in->best_effort_timestamp != AV_NOPTS_VALUE ? in->best_effort_timestamp : in->pts;
  return pts == AV_NOPTS_VALUE ? 0 : (pts - r.startPts) * av_q2d(r.timeBase);
}

// A 4:2:0 planar picture of the frame's own size: the luma rows as they are and the two
// chroma planes interleaved, the same bytes the scaler would write, without its passes.
void copyPlanar(const AVFrame* in, Frame& f) {
  // Copied row by row, since the decoder's row stride can differ from the frame's.
  for (int row = 0; row < f.height; ++row)
    std::copy_n(in->data[0] + static_cast<ptrdiff_t>(row) * in->linesize[0], f.width,
                &f.y[static_cast<size_t>(row) * f.yStride]);
  // Rounded up for odd sizes: a width of 5 has 3 chroma samples, 6 bytes when interleaved, which
  // the padded stride has room for.
  const int cw = (f.width + 1) / 2;
  for (int row = 0; row < (f.height + 1) / 2; ++row) {
    const uint8_t* u = in->data[1] + static_cast<ptrdiff_t>(row) * in->linesize[1];
    const uint8_t* v = in->data[2] + static_cast<ptrdiff_t>(row) * in->linesize[2];
    uint8_t* out = &f.c[static_cast<size_t>(row) * f.cStride];
    for (int k = 0; k < cw; ++k) out[2 * k] = u[k], out[2 * k + 1] = v[k];
  }
}

// Copies a decoded picture into a new Frame at the output size. The result shares no memory with
// the decoder, so the caller may release the input at once.
FramePtr convert(FrameReader::Impl& r, const AVFrame* in) {
  const bool planar =
      in->format == AV_PIX_FMT_YUV420P && in->width == r.outW && in->height == r.outH;
  if (!planar) {
    // The call reuses the old scaler if the parameters match, otherwise it frees it and makes
    // another. Ownership is released first so that the old one is not freed twice.
    r.sws.reset(sws_getCachedContext(r.sws.release(), in->width, in->height,
                                     static_cast<AVPixelFormat>(in->format), r.outW, r.outH,
                                     AV_PIX_FMT_NV12, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!r.sws) return nullptr;
  }
  auto f = std::make_shared<Frame>();
  f->width = r.outW;
  f->height = r.outH;
  // Rounds up to a multiple of 32: 1270 becomes 1280. Interleaved chroma has half the samples but
  // two bytes for each, so it uses the same stride.
  f->yStride = (r.outW + 31) & ~31;
  f->cStride = f->yStride;
  f->y.resize(static_cast<size_t>(f->yStride) * r.outH);
  f->c.resize(static_cast<size_t>(f->cStride) * ((r.outH + 1) / 2));
  if (planar) {
    copyPlanar(in, *f);
  } else {
    uint8_t* dst[4] = {f->y.data(), f->c.data(), nullptr, nullptr};
    int dstStride[4] = {f->yStride, f->cStride, 0, 0};
    sws_scale(r.sws.get(), in->data, in->linesize, 0, in->height, dst, dstStride);
  }
  f->pts = ptsOf(r, in);
  return f;
}

// The next decoded picture into r.frame, still in the decoder's format.
bool receiveOne(FrameReader::Impl& r, std::string& error) {
  // Asks for a picture first and feeds a packet when the decoder wants more input, as one packet
  // may yield no picture or several.
  while (true) {
    int rc = avcodec_receive_frame(r.codec.get(), r.frame.get());
    if (rc == 0) return true;
    // A normal end leaves error untouched, which tells it from a failure.
    if (rc == AVERROR_EOF) return false;
    if (rc != AVERROR(EAGAIN)) {
      char text[128];
      av_strerror(rc, text, sizeof text);
      error = text;
      return false;
    }
    if (r.flushing) return false;
    rc = av_read_frame(r.fmt.get(), r.packet.get());
    if (rc < 0) {
      // A failed read counts as the end of the file. The null packet puts the decoder into
      // draining, so its delayed pictures still come out.
      r.flushing = true;
      avcodec_send_packet(r.codec.get(), nullptr);
      continue;
    }
    if (r.packet->stream_index == r.stream) avcodec_send_packet(r.codec.get(), r.packet.get());
    // Packets of other streams are released here too, before the next read reuses the packet.
    av_packet_unref(r.packet.get());
  }
}

FramePtr decodeOne(FrameReader::Impl& r, std::string& error) {
  if (!receiveOne(r, error)) return nullptr;
  FramePtr f = convert(r, r.frame.get());
  av_frame_unref(r.frame.get());
  if (!f) error = "could not convert a decoded frame";
  return f;
}

// The decoder of the last video a single frame was read from: clicks on one video seek it
// instead of opening the file and starting a decoder again.
std::mutex gKeptLock;
// The fileKey() of the file gKept has open; a changed file no longer matches, so its old decoder
// is not used.
std::string gKeptFile;
std::unique_ptr<FrameReader::Impl> gKept;

}  // namespace

// Returns the last picture at or before t, or the first one decoded if all are later. With frames
// at 1.96, 2.00 and 2.04 and t = 2.00, it keeps 1.96, replaces it with 2.00 and stops at 2.04. The
// lock is held throughout, so calls from several threads take turns.
FramePtr copyFrameAt(const OpenedVideo& video, double t) {
  std::lock_guard lock(gKeptLock);
  std::string file = fileKey(video.path);
  bool fresh = !gKept || file.empty() || file != gKeptFile;
  if (fresh) {
    // Closed before the next one is opened, so two decoders are not alive together.
    gKept.reset();
    gKept = openDecoder(video);
    gKeptFile = gKept ? file : "";
    logLine("opened a decoder for %s\n", video.path.c_str());
  }
  // The range places the seek and rejects times past the end; the loop below stops by t, not by
  // the range's end.
  if (!gKept || !seekRange(*gKept, video, t - 0.6, t + 0.6, fresh)) return nullptr;
  FrameReader::Impl& r = *gKept;
  // Only the frame on screen is converted: the ones decoded on the way stay as they are.
  std::unique_ptr<AVFrame, FrameFree> kept(av_frame_alloc());
  if (!kept) return nullptr;
  bool have = false;
  std::string error;
  while (receiveOne(r, error)) {
    double pts = ptsOf(r, r.frame.get());
    // A first picture later than t is taken as well, but the loop then ends.
    if (pts <= t + 0.001 || !have) {
      // The older picture must be released first, as moving a reference into a frame does not free
      // what it held.
      av_frame_unref(kept.get());
      av_frame_move_ref(kept.get(), r.frame.get());
      have = true;
      if (pts <= t + 0.001) continue;
    }
    av_frame_unref(r.frame.get());
    break;
  }
  if (!have) {
    gKept.reset();  // a decoder that failed starts afresh next time
    return nullptr;
  }
  return convert(r, kept.get());
}

// Waits for a running copyFrameAt() to finish; the next one opens its file again.
void releaseKeptDecoder() {
  std::lock_guard lock(gKeptLock);
  gKept.reset();
  gKeptFile.clear();
}

// The time is rounded to four decimals, so 1.00001 and 1.00004 share a key. A file that cannot be
// examined gets zeros for its time and size.
std::string frameKey(const std::string& path, double t) {
  struct stat st {};
  double mtime = 0;
  unsigned long long size = 0;
  if (::stat(path.c_str(), &st) == 0) {
    mtime = st.st_mtim.tv_sec + st.st_mtim.tv_nsec / 1e9;
    size = static_cast<unsigned long long>(st.st_size);
  }
  char tail[96];
  std::snprintf(tail, sizeof tail, "|%.0f|%llu|%.4f", mtime, size, t);
  return path + tail;
}

// Replaces the single entry; the frame is shared by pointer, so its pixels are not copied.
void cacheStore(const std::string& key, const FramePtr& frame, const TrkVideoInfo& info) {
  std::lock_guard lock(gFrameLock);
  gFrameKey = key;
  gFrameSB = frame;
  gFrameVI = info;
}

std::optional<CachedFrame> cacheLookup(const std::string& key) {
  std::lock_guard lock(gFrameLock);
  // The whole key must match, so another time or a modified file misses.
  if (!gFrameSB || gFrameKey != key) return std::nullopt;
  return CachedFrame{gFrameSB, gFrameVI};
}
