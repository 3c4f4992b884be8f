// Test videos made with ffmpeg's lavfi sources, and a look at the page's video element.
import { execFile } from "node:child_process";
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);
const FPS = 25;

/** One frame of `file` at `atSec`, scaled to `width` x `height`, as raw `pixFmt` bytes. */
export async function frameBytes(file, atSec, { width, height, pixFmt }) {
  const { stdout } = await run(
    "ffmpeg",
    [
      "-v",
      "error",
      "-ss",
      String(atSec),
      "-i",
      file,
      "-frames:v",
      "1",
      "-vf",
      `scale=${width}:${height}`,
      "-pix_fmt",
      pixFmt,
      "-f",
      "rawvideo",
      "-",
    ],
    { encoding: "buffer", maxBuffer: 16 * width * height },
  );
  return stdout;
}

/** An H.264 video with a tone (AAC unless `sound` names another codec), keyframes every `gopSeconds`. */
export async function makeVideo(
  file,
  { size, seconds, gopSeconds, sound = "aac" },
) {
  await mkdir(path.dirname(file), { recursive: true });
  await run("ffmpeg", [
    "-loglevel",
    "error",
    "-y",
    "-f",
    "lavfi",
    "-i",
    `testsrc2=size=${size}:rate=${FPS}`,
    "-f",
    "lavfi",
    "-i",
    "sine=frequency=440:sample_rate=48000",
    "-t",
    String(seconds),
    "-c:v",
    "libx264",
    "-preset",
    "veryfast",
    "-pix_fmt",
    "yuv420p",
    "-g",
    String(gopSeconds * FPS),
    "-keyint_min",
    String(gopSeconds * FPS),
    "-c:a",
    sound,
    ...(file.endsWith(".mp4") ? ["-movflags", "+faststart"] : []),
    "-f",
    file.endsWith(".mov") ? "mov" : "mp4",
    file,
  ]);
}

/** The page's video element as the player left it. */
export function playerProbe(studio) {
  return studio.evaluate(
    `const el = document.querySelector("video");
     return { currentTime: el.currentTime, paused: el.paused, readyState: el.readyState,
              error: el.error ? el.error.code : null, src: el.currentSrc };`,
  );
}
