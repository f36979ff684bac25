#!/usr/bin/env bash
# Writes the seeds of fuzz_media_demux into a corpus folder: one short, small clip per playable
# container, made by the ffmpeg command line (nothing of it is checked in). Then:
#
#   fuzz/media_demux_corpus.sh CORPUS
#   build-fuzz/fuzz/fuzz_media_demux CORPUS -rss_limit_mb=2048 -max_len=65536 -max_total_time=300
set -euo pipefail
corpus=${1:?usage: media_demux_corpus.sh CORPUS}
mkdir -p "$corpus"
command -v ffmpeg >/dev/null || { echo "media_demux_corpus: ffmpeg is missing (scripts/install-deps)" >&2; exit 2; }

video=(-f lavfi -i testsrc=size=64x48:rate=10:duration=0.5)
audio=(-f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.5)
clip() { # NAME ARGUMENTS...: the clip CORPUS/NAME
  local name=$1
  shift
  ffmpeg -hide_banner -loglevel error -nostdin -y "$@" "$corpus/$name"
}

clip seed.mp3 "${audio[@]}" -c:a libmp3lame -b:a 16k
clip seed.wav "${audio[@]}" -c:a pcm_s16le
clip seed.flac "${audio[@]}" -c:a flac
clip seed.opus "${audio[@]}" -ar 48000 -c:a libopus -b:a 12k
clip seed.ogv "${video[@]}" -c:v libtheora -q:v 1
clip seed.wma "${audio[@]}" -ar 22050 -c:a wmav2 -b:a 32k
clip seed.wmv "${video[@]}" -c:v wmv2 -b:v 50k
clip seed.mkv "${video[@]}" "${audio[@]}" -c:v mpeg4 -c:a flac -shortest
clip seed.webm "${video[@]}" "${audio[@]}" -ar 48000 -c:v libvpx -b:v 50k -c:a libopus -shortest
clip seed.mp4 "${video[@]}" "${audio[@]}" -c:v mpeg4 -c:a aac -b:a 16k -shortest
clip seed.mov "${video[@]}" -c:v mjpeg -q:v 20
clip seed.3gp "${video[@]}" -s 128x96 -c:v h263 -b:v 50k
clip seed.avi "${video[@]}" "${audio[@]}" -c:v mpeg4 -c:a libmp3lame -b:a 16k -shortest
clip seed.mpg "${video[@]}" "${audio[@]}" -r 25 -c:v mpeg1video -c:a mp2 -ar 32000 -b:a 32k -shortest
clip seed.flv "${video[@]}" "${audio[@]}" -c:v flv1 -c:a libmp3lame -ar 11025 -b:a 16k -shortest
clip seed.mts "${video[@]}" "${audio[@]}" -r 25 -c:v mpeg2video -c:a mp2 -ar 32000 -b:a 32k -shortest -f mpegts
ls -l "$corpus"
